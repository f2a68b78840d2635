#pragma once

#include "workspace/workspace_fixture.h"

// The queue fixture with the helpers the Sync Centre tests share.
class SyncFixture : public QueueTest {
protected:
    // Queues work and has the service refuse it, so that it needs review.
    void queueRefused(Workspace &w, const QString &entity, const Record &record, const QString &key,
                      const QByteArray &error = R"({"error":"Check the values and resubmit."})")
    {
        queue(w, entity, record, key);
        service->scriptReply("/api/offline/commands", {.status = 422, .body = error, .contentType = "application/json"});
        runTask(w.flushSubmissions());
        service->clearScripts();
        service->clearRequests();
        ASSERT_EQ(find(w, key).state, SubmissionState::needsReview);
    }

    // Stores a copy of a submission under another id with changes, as if it
    // had been saved so.
    void storeCopy(Workspace &w, const QString &from, const QString &id, const std::function<void(LocalSubmission &)> &change)
    {
        LocalSubmission copy = find(w, from);
        copy.id = id;
        change(copy);
        runTask(store->saveCommand(copy, *w.user(), w.originText()));
        runTask(w.reloadLocalWork());
    }

    // `count` King's Park tasks of the member's role, ids `prefix`0 upwards
    // and names "`title` 0" upwards, in one state, set as the workspace's
    // queue.
    void setTasks(Workspace &w, int count, const QString &prefix, const QString &title, const QString &state)
    {
        QList<LocalSubmission> queue;
        for (int i = 0; i < count; ++i) {
            LocalSubmission s;
            s.id = prefix + QString::number(i);
            s.role = w.user()->role;
            s.project = kingsPark;
            s.entity = "tasks";
            s.record = site();
            s.record.insert(QStringLiteral("name"), title + QStringLiteral(" %1").arg(i));
            s.state = state;
            queue.append(s);
        }
        WorkspaceTestAccess::setSubmissions(w, queue);
    }

    // The record without the editor's own keys, as the editor saves it.
    static Record withoutBookkeeping(Record record)
    {
        for (const QString &key : record.keys())
            if (key.startsWith(QLatin1Char('_')))
                record.remove(key);
        return record;
    }
};
