#pragma once

#include "registers/record_detail.h"
#include "workspace/workspace_fixture.h"

#include <memory>

// A member of the small detail-test company (tests/registers/detail/
// record_detail_fixture.json), signed in against a stand-in service serving
// that company, and a record page over the member's workspace.
class RecordDetailTest : public WorkspaceTest {
public:
    static void SetUpTestSuite()
    {
        standin::Options options;
        options.dataFile = QStringLiteral(TARVEL_RECORD_DETAIL_FIXTURE);
        service = new standin::Service(options);
        ASSERT_TRUE(trustCertificateFile(service->certificatePath()));
    }

protected:
    static inline const QString company = QStringLiteral("c-detail");

    void TearDown() override
    {
        page.reset();
        WorkspaceTest::TearDown();
    }

    // Signs in the member of that role and opens the page of one record.
    RecordDetailController &open(const QString &role, const QString &entity, const QString &id)
    {
        page.reset();
        if (!workspace || !workspace->user() || workspace->user()->role != role) {
            workspace.reset();
            signIn(role + QStringLiteral("@detail.example"));
        }
        service->clearRequests();
        page = std::make_unique<RecordDetailController>();
        page->setEntity(entity);
        page->setRecordId(id);
        page->setWorkspace(workspace.get());
        return *page;
    }

    static QStringList keys(const DetailRows *rows)
    {
        QStringList found;
        for (const DetailRow &row : rows->rows())
            found.append(row.rowId);
        return found;
    }

    static QString valueOf(const DetailRows *rows, const QString &key)
    {
        for (const DetailRow &row : rows->rows())
            if (row.rowId == key)
                return row.value;
        return QStringLiteral("<absent>");
    }

    std::unique_ptr<RecordDetailController> page;
};
