// The worker's photo screen over Ava's sample day on the stand-in service:
// the issues and tasks it offers, the upload it sends (directly or kept on the
// device), the limits it meets, and each uploaded photograph's own load.

#include "registers/photos/photo_preparation.h"
#include "store/technician_flow_fixture.h"
#include "technician/screens/technician_photos.h"
#include "ui/row_columns.h"

#include <QBuffer>
#include <QImage>
#include <QSignalSpy>
#include <QTemporaryDir>

using namespace flow;

namespace {

QStringList field(const QVariantList &choices, const char *key)
{
    QStringList values;
    for (const QVariant &choice : choices)
        values.append(choice.toMap().value(QString::fromLatin1(key)).toString());
    return values;
}

// A small PNG, as a picture file from the library would hold it.
QByteArray pictureFile(QColor colour = Qt::darkGreen)
{
    QImage image(64, 48, QImage::Format_RGB32);
    image.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

photos::PreparedPhoto prepared(QByteArray jpeg) { return {std::move(jpeg), photos::PhotoFault::None}; }

// One part of a logged multipart request, located by its name.
standin::LoggedRequest::Part partOf(const standin::LoggedRequest &request, const QByteArray &name)
{
    for (const standin::LoggedRequest::Part &part : request.parts)
        if (part.name == name)
            return part;
    return {"(absent)", {}, {}, "(absent)"};
}

// A real JPEG of a few pixels, as a preparation gives.
QByteArray smallJpeg()
{
    QImage image(8, 6, QImage::Format_RGB32);
    image.fill(Qt::darkGreen);
    return photos::renderPhoto(image).jpeg;
}

const QString tooLarge = QStringLiteral("This image is too large. Choose a smaller photograph.");

} // namespace

class TechnicianPhotos : public TechnicianFlowTest {
protected:
    std::unique_ptr<TechnicianPhotosController> screen(TechnicianWorkspace &w, const QString &project = {})
    {
        auto photos = std::make_unique<TechnicianPhotosController>();
        photos->setWorkspace(&w);
        photos->setProject(project);
        return photos;
    }
    // A prepared photograph held by the screen, from a picture file.
    void pick(TechnicianPhotosController &photos, QColor colour = Qt::darkGreen)
    {
        runTask(photos.preparePicked(chosenFile(QStringLiteral("picked.png"), pictureFile(colour))));
        ASSERT_TRUE(photos.hasImage());
    }
};

TEST(TechnicianPhotoTarget, SelectionNamesOneIssueOrTask)
{
    const JSONValue profile = json::parse(QByteArray(R"({
        "issues":[{"id":"7","name":"Leak","project_id":"p1"},{"id":"a:b","name":"Colon","project_id":"p1"}],
        "tasks":[{"id":"7","name":"Mow","project_id":"p2"},"not an object",{"id":"x","name":"Edge"}]})"));
    const struct {
        const char *selection;
        const char *name; // of the target; empty for none
        const char *kind;
    } cases[] = {
        {"issue:7", "Leak", "issue"},
        {"task:7", "Mow", "task"},
        {"issue:a:b", "Colon", "issue"}, // the id keeps its further colons
        {"other:x", "Edge", "task"}, // any other kind looks among the tasks
        {"issue:x", "", "issue"},
        {"issue:", "", "issue"},
        {":7", "", "task"},
        {"7", "", "task"},
        {"", "", "task"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.selection);
        const std::optional<Record> target = technician::photoTarget(profile, QString::fromUtf8(c.selection));
        EXPECT_EQ(target ? fieldText(*target, "name") : QString(), QString::fromUtf8(c.name));
        EXPECT_EQ(technician::photoKind(QString::fromUtf8(c.selection)), QString::fromUtf8(c.kind));
    }
    EXPECT_FALSE(technician::photoTarget(JSONValue(QJsonValue::Undefined), QStringLiteral("issue:7")));
}

TEST_F(TechnicianPhotos, ChoicesAndPhotographsFollowTheSite)
{
    TechnicianWorkspace &w = logIn();
    const auto all = screen(w);
    const QStringList titles = field(all->targetChoices(), "title");
    EXPECT_EQ(titles.first(), "Choose an issue or task");
    EXPECT_EQ(field(all->targetChoices(), "id").first(), "");
    EXPECT_TRUE(titles.contains("Issue · Sprinkler head snapped on bed W2 · Kings Park verge renewal"));
    EXPECT_TRUE(titles.contains("Issue · Temporary fence panel down by the path · Swan foreshore planting"));
    EXPECT_TRUE(titles.contains("Task · Hand-weed the new tube stock · Swan foreshore planting"));
    // Issues first, then tasks, each in the profile's order.
    EXPECT_LT(titles.lastIndexOf(QRegularExpression("Issue · .*")), titles.indexOf(QRegularExpression("Task · .*")));
    EXPECT_TRUE(column(all->photos(), "key").contains("ph-sf-weeds"));
    EXPECT_TRUE(column(all->photos(), "title").contains("Snapped sprinkler head, line capped"));

    // From a site's overview only that site's issues, tasks and photographs.
    const auto site = screen(w, kingsPark);
    const QStringList ids = field(site->targetChoices(), "id");
    EXPECT_TRUE(ids.contains("issue:is-kp-sprinkler"));
    EXPECT_TRUE(ids.contains("task:t-kp-edges"));
    EXPECT_FALSE(ids.contains("issue:is-sf-fence"));
    EXPECT_FALSE(ids.contains("task:t-sf-weeds"));
    EXPECT_TRUE(column(site->photos(), "key").contains("ph-kp-sprinkler"));
    EXPECT_FALSE(column(site->photos(), "key").contains("ph-sf-weeds"));
    // A target is looked up in the whole profile, whatever the site.
    site->setSelection(QStringLiteral("task:t-sf-weeds"));
    EXPECT_TRUE(site->target().has_value());
}

TEST_F(TechnicianPhotos, PickingPreparesOrReportsAndKeepsTheEarlierPhoto)
{
    TechnicianWorkspace &w = logIn();
    const auto photos = screen(w);
    QSignalSpy changes(photos.get(), &TechnicianPhotosController::formChanged);

    // A picture file is held as the prepared JPEG, its preview decoded.
    pick(*photos);
    const QByteArray first = *photos->imageData();
    EXPECT_TRUE(first.startsWith("\xff\xd8"));
    EXPECT_EQ(photos->previewValue().value<QImage>().size(), QSize(64, 48));
    EXPECT_GT(changes.count(), 0);

    // Not a picture, or nothing read: ignored without a word.
    runTask(photos->preparePicked(chosenFile(QStringLiteral("notes.jpg"), "plain text, not an image")));
    runTask(photos->preparePicked(chosenFile(QStringLiteral("empty.jpg"), QByteArray())));
    EXPECT_EQ(photos->error(), "");
    EXPECT_EQ(*photos->imageData(), first);
    EXPECT_FALSE(photos->preparing());

    // A file longer than a photograph may be is refused by its size, unread.
    const QUrl huge = chosenFile(QStringLiteral("huge.jpg"), QByteArray());
    ASSERT_TRUE(QFile::resize(huge.toLocalFile(), photos::sourceByteLimit + 1));
    runTask(photos->preparePicked(huge));
    EXPECT_EQ(photos->error(), tooLarge);
    EXPECT_EQ(*photos->imageData(), first);

    // Too large or not encoded: reported, the earlier photograph kept.
    for (const photos::PhotoFault fault : {photos::PhotoFault::TooLarge, photos::PhotoFault::NotPrepared}) {
        photos->acceptPrepared({QByteArray(), fault});
        EXPECT_EQ(photos->error(), tooLarge);
        EXPECT_EQ(*photos->imageData(), first);
    }
    // A file that cannot be read reports the reason.
    runTask(photos->preparePicked(QUrl::fromLocalFile(QStringLiteral("/nonexistent/photo.jpg"))));
    EXPECT_FALSE(photos->error().isEmpty());
    EXPECT_NE(photos->error(), tooLarge);
    // The next prepared photograph clears the error and replaces the first.
    pick(*photos, Qt::darkRed);
    EXPECT_EQ(photos->error(), "");
    EXPECT_NE(*photos->imageData(), first);
}

TEST_F(TechnicianPhotos, UploadSendsTheTargetAndKeepsItForTheNext)
{
    TechnicianWorkspace &w = logIn();
    const auto photos = screen(w, kingsPark);
    EXPECT_EQ(photos->uploadLabel(), "Upload photo");
    EXPECT_FALSE(photos->uploadEnabled());
    photos->setSelection(QStringLiteral("issue:is-kp-sprinkler"));
    pick(*photos);
    const QByteArray jpeg = *photos->imageData();
    photos->setCaption(QStringLiteral("  Head capped  "));
    EXPECT_TRUE(photos->uploadEnabled());
    service->clearRequests();

    // Unconfirmed: the error shown, everything kept, the same key on the retry.
    service->scriptReply(QStringLiteral("/api/worker/photo"), {.drop = true, .times = standin::ScriptedReply::always});
    runTask(photos->uploadPhoto());
    EXPECT_EQ(photos->error(), QStringLiteral("The server has not confirmed this change. Your draft is retained. "
                                              "Retry the same submission when connected."));
    EXPECT_TRUE(photos->hasImage());
    EXPECT_EQ(photos->caption(), "  Head capped  ");
    const QByteArray firstKey = requestsTo("/api/worker/photo").last().header("Idempotency-Key");
    service->clearScripts();
    service->clearRequests();
    runTask(photos->uploadPhoto());
    EXPECT_EQ(photos->error(), "");

    const QList<standin::LoggedRequest> uploads = requestsTo("/api/worker/photo");
    ASSERT_EQ(uploads.size(), 1);
    const standin::LoggedRequest &upload = uploads.first();
    EXPECT_EQ(upload.method, "POST");
    EXPECT_FALSE(firstKey.isEmpty());
    EXPECT_EQ(upload.header("Idempotency-Key"), firstKey);
    EXPECT_TRUE(upload.header("Content-Type").startsWith("multipart/form-data; boundary="));
    EXPECT_EQ(partOf(upload, "project_id").content, "p-kings-park");
    EXPECT_EQ(partOf(upload, "defect_id").content, "is-kp-sprinkler");
    EXPECT_EQ(partOf(upload, "task_id").content, "(absent)");
    EXPECT_EQ(partOf(upload, "caption").content, "Head capped");
    EXPECT_EQ(partOf(upload, "photo").filename, "photo.jpg");
    EXPECT_EQ(partOf(upload, "photo").contentType, "image/jpeg");
    EXPECT_EQ(partOf(upload, "photo").content, jpeg);
    EXPECT_EQ(upload.parts.size(), 4);

    // Sent: the photograph and caption cleared, the issue still chosen, and
    // the refreshed profile lists the new photograph.
    EXPECT_FALSE(photos->hasImage());
    EXPECT_EQ(photos->caption(), "");
    EXPECT_EQ(photos->selection(), "issue:is-kp-sprinkler");
    EXPECT_TRUE(column(photos->photos(), "title").contains("Head capped"));
    EXPECT_FALSE(photos->uploadEnabled());

    // The same id as a task sends the task member instead.
    photos->setSelection(QStringLiteral("task:t-kp-edges"));
    pick(*photos);
    photos->setCaption(QStringLiteral("Edges cut"));
    runTask(photos->uploadPhoto());
    EXPECT_EQ(photos->error(), "");
    EXPECT_EQ(partOf(requestsTo("/api/worker/photo").last(), "task_id").content, "t-kp-edges");
    EXPECT_EQ(partOf(requestsTo("/api/worker/photo").last(), "defect_id").content, "(absent)");
}

TEST_F(TechnicianPhotos, TheButtonNeedsATargetAPhotoACaptionAndAWayToSave)
{
    TechnicianWorkspace &w = logIn();
    const auto photos = screen(w);
    const struct {
        const char *name;
        const char *selection;
        bool photo;
        const char *caption;
        bool enabled;
    } cases[] = {
        {"complete", "task:t-kp-edges", true, "Edges cut", true},
        {"no target", "", true, "Edges cut", false},
        {"target gone", "task:t-removed", true, "Edges cut", false},
        {"no photograph", "task:t-kp-edges", false, "Edges cut", false},
        {"blank caption", "task:t-kp-edges", true, " \n\t ", false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        auto form = screen(w);
        form->setSelection(QString::fromUtf8(c.selection));
        if (c.photo)
            form->acceptPrepared(prepared(smallJpeg()));
        form->setCaption(QString::fromUtf8(c.caption));
        EXPECT_EQ(form->uploadEnabled(), c.enabled);
    }

    // Offline without downloaded work: "Save photo on device", disabled.
    photos->setSelection(QStringLiteral("task:t-kp-edges"));
    photos->acceptPrepared(prepared(smallJpeg()));
    photos->setCaption(QStringLiteral("Edges cut"));
    goOffline(w);
    EXPECT_EQ(photos->uploadLabel(), "Save photo on device");
    EXPECT_FALSE(photos->uploadEnabled());
}

TEST_F(TechnicianPhotos, OfflineTheyWaitOnTheDeviceUpToSix)
{
    TechnicianWorkspace &w = logInWithPacket();
    goOffline(w);
    const auto photos = screen(w);
    const int listed = photos->photos()->count();
    photos->setSelection(QStringLiteral("task:t-kp-edges"));
    EXPECT_EQ(photos->uploadLabel(), "Save photo on device");

    // Exactly the largest photograph is kept; one byte more is refused, the
    // form as it was.
    photos->acceptPrepared(prepared(QByteArray(photos::byteLimit + 1, 'j')));
    photos->setCaption(QStringLiteral("Photo 0"));
    runTask(photos->uploadPhoto());
    EXPECT_EQ(photos->error(), "Choose an issue or task, a caption and a photograph under 5 MB.");
    EXPECT_TRUE(photos->hasImage());
    EXPECT_EQ(photos->caption(), "Photo 0");
    photos->acceptPrepared(prepared(QByteArray(photos::byteLimit, 'j')));
    runTask(photos->uploadPhoto());
    EXPECT_EQ(photos->error(), "");
    EXPECT_FALSE(photos->hasImage());
    EXPECT_EQ(w.statusText(), "Waiting to sync · 1 saved entries");
    ASSERT_EQ(w.offlinePacket()->pending.size(), 1);
    EXPECT_EQ(w.offlinePacket()->pending.first().action, "upload_photo");
    EXPECT_EQ(w.offlinePacket()->pending.first().state, worker::stateWaiting);
    EXPECT_EQ(fieldText(w.offlinePacket()->pending.first().record, "task_id"), "t-kp-edges");
    // Waiting photographs are not listed as uploaded.
    EXPECT_EQ(photos->photos()->count(), listed);

    for (int i = 1; i < 6; ++i) {
        photos->acceptPrepared(prepared(smallJpeg()));
        photos->setCaption(QStringLiteral("Photo %1").arg(i));
        runTask(photos->uploadPhoto());
        EXPECT_EQ(photos->error(), "") << i;
    }
    EXPECT_EQ(w.statusText(), "Waiting to sync · 6 saved entries");
    photos->acceptPrepared(prepared(smallJpeg()));
    photos->setCaption(QStringLiteral("Photo 6"));
    runTask(photos->uploadPhoto());
    EXPECT_EQ(photos->error(), "Sync the six saved photos before adding another.");
    EXPECT_TRUE(photos->hasImage());
    EXPECT_EQ(photos->caption(), "Photo 6");
    EXPECT_EQ(photos->selection(), "task:t-kp-edges");
    EXPECT_TRUE(requestsTo("/api/worker/photo").isEmpty());
}

TEST_F(TechnicianPhotos, EachUploadedPhotographLoadsOnItsOwn)
{
    TechnicianWorkspace &w = logIn();
    const struct {
        const char *name;
        const char *id;
        standin::ScriptedReply script;
        const char *target;
        bool image;
        const char *error;
    } cases[] = {
        {"listed", "ph-kp-sprinkler", {}, "/api/worker/photo?id=ph-kp-sprinkler", true, ""},
        // Not among the worker's photographs: refused by the service.
        {"encoded id", "ph 1&id=2", {}, "/api/worker/photo?id=ph%201%26id%3D2", false,
         "Could not load this photo. Check your connection."},
        {"not an image", "ph-kp-sprinkler", {.status = 200, .body = "<html>", .contentType = "text/html"},
         "/api/worker/photo?id=ph-kp-sprinkler", false, "Could not display this photo."},
        {"no connection", "ph-kp-sprinkler", {.drop = true, .times = standin::ScriptedReply::always},
         "/api/worker/photo?id=ph-kp-sprinkler", false, "Could not load this photo. Check your connection."},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        service->clearScripts();
        service->clearRequests();
        if (c.script.status || c.script.drop)
            service->scriptReply(QStringLiteral("/api/worker/photo"), c.script);
        WorkerProtectedPhotoController photo;
        photo.setWorkspace(&w);
        photo.setPhotoId(QString::fromUtf8(c.id));
        ASSERT_TRUE(waitUntil([&] { return photo.hasImage() || !photo.error().isEmpty(); }));
        EXPECT_EQ(photo.hasImage(), c.image);
        EXPECT_EQ(photo.error(), QString::fromUtf8(c.error));
        const QList<standin::LoggedRequest> fetches = requestsTo("/api/worker/photo");
        ASSERT_FALSE(fetches.isEmpty());
        EXPECT_EQ(fetches.first().target, QByteArray(c.target));
        EXPECT_EQ(fetches.first().method, "GET");
    }
    service->clearScripts();

    // A new id drops the earlier picture and loads again.
    WorkerProtectedPhotoController photo;
    photo.setWorkspace(&w);
    photo.setPhotoId(QStringLiteral("ph-kp-sprinkler"));
    ASSERT_TRUE(waitUntil([&] { return photo.hasImage(); }));
    photo.setPhotoId(QStringLiteral("ph-sf-weeds"));
    EXPECT_FALSE(photo.hasImage());
    ASSERT_TRUE(waitUntil([&] { return photo.hasImage(); }));
}
