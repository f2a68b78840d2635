#pragma once

#include "foundation/storage/pending_writes.h"
#include "technician/field/autosave_timer.h"
#include "technician/field/field_diary_comparison.h"
#include "technician/field/field_diary_crew.h"
#include "technician/field/field_diary_photos.h"
#include "technician/field/field_diary_safety.h"
#include "technician/field/field_diary_work.h"
#include "technician/field/technician_diary_controller.h"
#include "technician/store/technician_flow_fixture.h"

#include <QBuffer>
#include <QImage>
#include <memory>

// An autosave wait that passes only when the test says so.
class ManualAutosaveTimer : public AutosaveTimer {
public:
    void start(int milliseconds) override
    {
        ++starts;
        lastInterval = milliseconds;
        active = true;
    }
    void stop() override { active = false; }
    bool isActive() const override { return active; }
    // The quiet period passed: the device save runs.
    void fire()
    {
        ASSERT_TRUE(active);
        active = false;
        emit timeout();
    }

    int starts = 0;
    int lastInterval = 0;
    bool active = false;
};

// The record sent by the worker's command `action` from another device,
// straight to the service: someone else's change of the record a form edits.
inline void saveElsewhere(TechnicianWorkspace &w, const QString &action, const Record &record)
{
    const worker::Request request = worker::directCommand(worker::envelope(action, record),
                                                          QStringLiteral("elsewhere-") + fieldText(record, "id"));
    runTask(w.client()->send(request.path, request.method, request.body, request.headers, Transfer::Sync));
}

// The form's last save, queued as the worker's command `action`: refused as
// the conflict it is when someone else changed the record meanwhile, else
// confirmed.
template <class Form>
void expectSavedAgain(TechnicianWorkspace &w, const Form &form, const QString &action, bool changedByAnother)
{
    const WorkerPendingCommand last = w.offlinePacket()->pending.last();
    ASSERT_EQ(last.action, action);
    if (changedByAnother) {
        EXPECT_EQ(last.state, worker::stateNeedsReview);
        EXPECT_EQ(form.error(), QStringLiteral("Saved on this device and needs review: Someone else changed this "
                                               "record. Review the latest copy."));
    } else {
        EXPECT_EQ(last.state, worker::stateConfirmed) << last.error.toStdString();
        EXPECT_EQ(form.error(), QString());
    }
}

// A diary editor over Ava's technician workspace on the stand-in service,
// with the autosave wait in the test's hands.
class DiaryEditorTest : public TechnicianFlowTest {
protected:
    void TearDown() override
    {
        editor.reset();
        TechnicianFlowTest::TearDown();
    }

    TechnicianDiaryController &open(TechnicianWorkspace &w, const Record &source = {}, bool quick = true)
    {
        // The editor left behind stores its last edits first.
        editor.reset();
        finishPendingWrites();
        editor = std::make_unique<TechnicianDiaryController>();
        timer = new ManualAutosaveTimer;
        editor->setAutosaveTimer(timer);
        editor->setClock([this] { return clock; });
        editor->setWorkspace(&w);
        editor->setSource(source);
        editor->setQuick(quick);
        editor->load();
        return *editor;
    }

    // Lets the autosave wait pass and waits for the device save to end.
    void autosaveNow()
    {
        timer->fire();
        waitUntil([&] { return editor->saveStatus() != QLatin1String("Saving"); });
    }

    std::optional<Record> draft(TechnicianWorkspace &w, const QString &id)
    {
        if (!w.offlinePacket() || !w.offlinePacket()->fieldDrafts)
            return std::nullopt;
        const auto found = w.offlinePacket()->fieldDrafts->constFind(QStringLiteral("diary:") + id);
        if (found == w.offlinePacket()->fieldDrafts->constEnd())
            return std::nullopt;
        return *found;
    }

    static QByteArray smallJpeg()
    {
        QImage image(40, 30, QImage::Format_RGB32);
        image.fill(QColor(60, 120, 60));
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "JPEG", 80);
        return bytes;
    }

    std::unique_ptr<TechnicianDiaryController> editor;
    ManualAutosaveTimer *timer = nullptr;
};
