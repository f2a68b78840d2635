#pragma once

#include "commercial/commercial_model.h"
#include "workspace/workspace_fixture.h"

#include <QLocale>
#include <memory>

// A member of the sample company signed in against the stand-in service, with
// a commercial model over the workspace and the money shown in en_AU.
class CommercialTest : public WorkspaceTest {
protected:
    static inline const QString manager = QStringLiteral("manager@greenline.example");
    static inline const QString admin = QStringLiteral("admin@greenline.example");
    static inline const QString owner = QStringLiteral("owner@greenline.example");
    static inline const QString company = QStringLiteral("c-greenline");

    void SetUp() override
    {
        WorkspaceTest::SetUp();
        QLocale::setDefault(QLocale(QLocale::English, QLocale::Australia));
    }

    void TearDown() override
    {
        model.reset();
        WorkspaceTest::TearDown();
    }

    // Signed in, with a model whose state is loaded.
    CommercialModel &loaded(const QString &email = manager)
    {
        Workspace &w = signIn(email);
        model = std::make_unique<CommercialModel>();
        model->setWorkspace(&w);
        runTask(model->load());
        service->clearRequests();
        return *model;
    }

    QList<standin::LoggedRequest> commercialRequests(const QByteArray &method) const
    {
        QList<standin::LoggedRequest> found;
        for (const standin::LoggedRequest &request : requestsTo("/api/commercial"))
            if (request.method == method)
                found.append(request);
        return found;
    }

    // The signed-in member moved to another company, or to another role.
    void changeMember(const QString &role, const QString &companyID)
    {
        WorkspaceUser user = *workspace->user();
        user.role = role;
        user.company_id = companyID;
        WorkspaceTestAccess::setUser(*workspace, user);
    }

    std::unique_ptr<CommercialModel> model;
};
