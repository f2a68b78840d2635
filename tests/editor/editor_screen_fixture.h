/*
 * Loads the editor sheet from a small QML snippet and hands back its RecordEditor, so a test can
 * change the editor and read the drawn items side by side. A test signs in first, then calls
 * show(), which returns once the editor has loaded and the sheet is open; items are then looked up
 * by object name. Draft files go to a temporary folder that SetUp installs as the shared vault and
 * TearDown takes away again.
 */
#pragma once

// The record editor sheet over the sample company, signed in against the
// stand-in service, drawn in every look.

#include "editor/record_editor.h"
#include "foundation/storage/draft_vault.h"
#include "ui/screen_harness.h"
#include "ui/theme.h"
#include "workspace/workspace_fixture.h"

#include <QQuickItem>
#include <QTemporaryDir>
#include <algorithm>
#include <functional>
#include <memory>

// The editor is drawn at the largest text size, where its wrapped rows are
// hardest to lay out.
inline constexpr ScreenLook editorLooks[] = {
    {"-light", Theme::Light, Theme::Large},
    {"-dark", Theme::Dark, Theme::Large},
    {"-large-text", Theme::Light, Theme::Accessibility3},
    {"-small-window", Theme::Light, Theme::Accessibility3, smallWindow},
};

class EditorScreenTest : public WorkspaceTest {
public:
    QQuickItem *shown(const QString &name) const { return ui->findShown(name); }
    // A missing item gives a marker with its name instead of a null dereference, so a failed
    // comparison says which item was absent.
    QString textOf(const QString &name) const
    {
        QQuickItem *item = shown(name);
        return item ? item->property("text").toString() : QStringLiteral("<not shown> ") + name;
    }

    Workspace &member(const char *email)
    {
        clock = QDateTime::currentDateTimeUtc();
        return signIn(QString::fromUtf8(email));
    }
    Workspace &manager() { return member("manager@greenline.example"); }

    // The sheet for the destination, opened and loaded.
    RecordEditor *show(Workspace &w, const EditorDestination &destination)
    {
        // Qt.callLater puts off open() until control is back in the event loop, after the host is
        // complete. The sheet is therefore not open yet when loadSnippet returns.
        root = ui->loadSnippet("Item { id: host; property Workspace workspace; property editorDestination destination\n"
                               "RecordEditorSheet { objectName: \"sheet\"; workspace: host.workspace; destination: host.destination\n"
                               "Component.onCompleted: Qt.callLater(open) } }",
                               {{"workspace", QVariant::fromValue<QObject *>(&w)},
                                {"destination", QVariant::fromValue(destination)}},
                               "import Pellard.Workspace\nimport Pellard.Editor");
        // ASSERT macros need a void function, so failures are only recorded here and a null may be
        // returned. Callers check the result before using it.
        EXPECT_TRUE(root) << ui->errors().toStdString();
        QObject *sheet = root ? root->findChild<QObject *>("sheet") : nullptr;
        auto *editor = sheet ? qvariant_cast<RecordEditor *>(sheet->property("editor")) : nullptr;
        EXPECT_TRUE(editor);
        EXPECT_TRUE(waitUntil([&] { return editor && editor->initialised() && sheet->property("opened").toBool(); }));
        ui->settle();
        return editor;
    }

    // Scrolls the form so that the item's top shows.
    void scrollTo(const QString &name)
    {
        QQuickItem *form = shown(QStringLiteral("editorForm"));
        QQuickItem *item = ui->find(name);
        ASSERT_TRUE(form && item) << name.toStdString();
        const QPointF at = item->mapToItem(form->property("contentItem").value<QQuickItem *>(), QPointF(0, 0));
        // The item's top lands 8 below the form's edge, within the scroll range. With content 1500
        // high in a form of 900, an item at 700 asks for 692 and gets 600. The inner max keeps the
        // upper bound at 0 when the content is shorter than the form, as std::clamp needs ordered
        // bounds.
        form->setProperty("contentY", std::clamp(at.y() - 8, 0.0, std::max(0.0, form->property("contentHeight").toDouble() - form->height())));
        ui->settle();
    }

    // Draws the sheet in every look, running `check` in each, and fails on
    // any layout fault or QML warning.
    void drawEveryStyle(const QString &name, const std::function<void()> &check = {})
    {
        const QSize own = ui->view()->size();
        for (const ScreenLook &look : editorLooks) {
            ui->theme()->setColorScheme(look.scheme);
            ui->theme()->setTextSize(look.size);
            ui->view()->resize(look.windowOr(own));
            ui->settle();
            // Runs before the screenshot, so any scrolling done by the check is in the picture.
            if (check)
                check();
            EXPECT_FALSE(ui->saveScreenshot(name + QString::fromLatin1(look.suffix)).isEmpty());
            EXPECT_EQ(ui->layoutFaults(), "") << name.toStdString() << look.suffix;
        }
        ui->view()->resize(own);
        ui->settle();
        EXPECT_EQ(ui->warningText(), "") << name.toStdString();
    }

protected:
    void SetUp() override
    {
        WorkspaceTest::SetUp();
        DraftVault::setShared(std::make_shared<DraftVault>(drafts.path()));
        clock = QDateTime::currentDateTimeUtc();
    }
    void TearDown() override
    {
        // The sheet and its editor go first, while the vault and workspace they use still exist.
        ui.reset();
        DraftVault::setShared(nullptr);
        WorkspaceTest::TearDown();
    }

    QTemporaryDir drafts;
    std::unique_ptr<ScreenHarness> ui = std::make_unique<ScreenHarness>(QSize(900, 1100));
    QQuickItem *root = nullptr;
};
