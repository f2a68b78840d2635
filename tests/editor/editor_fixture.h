#pragma once

#include "editor/record_editor.h"
#include "editor/record_field_model.h"
#include "foundation/storage/draft_vault.h"
#include "workspace/workspace_fixture.h"

#include <QDir>
#include <QFile>
#include <chrono>

// The delay of the draft write, driven by hand: a test sees each restart and
// decides when the half second has passed.
class ManualDelay : public EditorDelay {
public:
    void start(std::chrono::milliseconds delay, std::function<void()> fire) override
    {
        ++starts;
        last = delay;
        m_fire = std::move(fire);
        pending = true;
    }
    void stop() override { pending = false; }
    // The delay passes: the write starts.
    void pass()
    {
        if (!pending)
            return;
        pending = false;
        m_fire();
    }

    int starts = 0;
    bool pending = false;
    std::chrono::milliseconds last{0};

private:
    std::function<void()> m_fire;
};

// A record editor over a workspace of the fixture, a draft vault in a private
// folder, a hand-driven delay and the fixture's clock.
class EditorTest : public WorkspaceTest {
protected:
    void SetUp() override
    {
        WorkspaceTest::SetUp();
        vault = std::make_shared<DraftVault>(draftFolder.path() + QStringLiteral("/TarvelDrafts"));
        drafts = vault;
    }

    std::unique_ptr<RecordEditor> open(Workspace &w, const EditorDestination &destination, bool load = true)
    {
        auto editor = std::make_unique<RecordEditor>();
        auto manual = std::make_unique<ManualDelay>();
        delay = manual.get();
        editor->setDelay(std::move(manual));
        editor->setVault(vault);
        editor->setClock([this] { return clock; });
        editor->setWorkspace(&w);
        editor->setDestination(destination);
        QObject::connect(editor.get(), &RecordEditor::closed, editor.get(), [this] { ++closings; });
        closings = 0;
        if (load)
            runTask(editor->loadEditorState());
        return editor;
    }

    // The delayed write runs to its end.
    void passDelay(RecordEditor &editor)
    {
        const auto before = editor.deviceSavedAt();
        const QString error = editor.error();
        delay->pass();
        waitUntil([&] { return editor.deviceSavedAt() != before || editor.error() != error; });
    }

    QString draftFile(const WorkspaceUser &user, const QString &module, const QString &record) const
    {
        return vault->fileURL(user.id, user.company_id, module, record);
    }

    std::optional<DraftEnvelope> storedDraft(const WorkspaceUser &user, const QString &module, const QString &record)
    {
        return runTask(vault->load(user, module, record));
    }

    QList<QJsonObject> bodiesTo(const QByteArray &path) const
    {
        QList<QJsonObject> bodies;
        for (const standin::LoggedRequest &request : requestsTo(path))
            bodies.append(json::parseObject(request.body));
        return bodies;
    }

    QTemporaryDir draftFolder;
    std::shared_ptr<DraftVault> vault;
    ManualDelay *delay = nullptr;
    int closings = 0;
};
