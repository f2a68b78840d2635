#include "foundation/storage/draft_vault.h"
#include "registers/photos/camera_device.h"
#include "registers/photos/photo_evidence.h"
#include "registers/photos/photo_preparation.h"
#include "registers/photos/protected_photo.h"
#include "workspace/record_list_model.h"
#include "workspace/workspace_fixture.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QTemporaryDir>
#include <sys/stat.h>

namespace {

const QString greenline = QStringLiteral("c-greenline");

// One flat colour makes the result repeatable: the same colour and size give the same pixels,
// which the repeated upload test relies on.
QImage picture(QColor colour, QSize size = {320, 240})
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(colour);
    return image;
}

// The company's sample data, a member of it signed in, and device drafts in a
// private folder.
class PhotoEvidenceTest : public WorkspaceTest {
protected:
    // The vault is kept as a member as well as shared, so that draftOf and draftExists look where
    // the controllers write. No camera is available by default; pictures are handed in directly.
    void SetUp() override
    {
        WorkspaceTest::SetUp();
        vault = std::make_shared<DraftVault>(draftFolder.path());
        DraftVault::setShared(vault);
        setCameraFactory([] { return std::make_unique<StillCamera>(false); });
    }

    // Controllers go first, while the vault and workspace they work with still exist.
    void TearDown() override
    {
        sections.clear();
        setCameraFactory({});
        DraftVault::setShared(nullptr);
        WorkspaceTest::TearDown();
    }

    // Opens the photo section of a record as its page would: workspace, entity and record are set
    // before appear. The record must exist in the sample data, since the result of the lookup is
    // dereferenced unchecked. The reference stays valid as more sections are added, because the
    // vector moves only the pointers, and ends with sections.clear().
    PhotoEvidenceController &section(const QString &entity, const QString &id)
    {
        auto controller = std::make_unique<PhotoEvidenceController>();
        controller->setWorkspace(workspace.get());
        controller->setEntity(entity);
        controller->setRecord(*workspace->record(entity, id));
        controller->appear();
        sections.push_back(std::move(controller));
        return *sections.back();
    }

    // Opens the sealed draft as the signed-in member, so a member must be signed in. Callers that
    // dereference the result directly have first made sure that a draft was written.
    std::optional<DraftEnvelope> draftOf(const PhotoEvidenceController &s)
    {
        return runTask(vault->load(*workspace->user(), QStringLiteral("photos"), s.draftRecord()));
    }

    // Looks only for the file and does not open it, which makes it cheap enough to poll inside
    // waitUntil.
    bool draftExists(const PhotoEvidenceController &s)
    {
        const WorkspaceUser &user = *workspace->user();
        return QFile::exists(vault->fileURL(user.id, user.company_id, QStringLiteral("photos"), s.draftRecord()));
    }

    QTemporaryDir draftFolder;
    std::shared_ptr<DraftVault> vault;
    std::vector<std::unique_ptr<PhotoEvidenceController>> sections;
};

} // namespace

TEST(PhotoEvidenceRules, ListsAndLinksPhotographsByTheRecordsEntity)
{
    const QJsonObject site = fixture::object(R"({"id": "p-1"})");
    // The id is a number here and the text "7" in the photographs, so a match shows that ids are
    // compared as text.
    const QJsonObject defect = fixture::object(R"({"id": 7, "project_id": "p-1"})");
    const QJsonObject photoOfDefect = fixture::object(R"({"id": "ph", "project_id": "p-1", "defect_id": "7"})");
    const QJsonObject photoOfTask = fixture::object(R"({"id": "ph", "project_id": "p-1", "task_id": "7"})");

    EXPECT_TRUE(PhotoEvidenceController::belongsTo(photoOfDefect, "projects", site));
    EXPECT_TRUE(PhotoEvidenceController::belongsTo(photoOfTask, "projects", site));
    EXPECT_TRUE(PhotoEvidenceController::belongsTo(photoOfDefect, "defects", defect));
    // The number alone is not enough: this photograph has 7 as its task_id, so the defect with id
    // 7 must not claim it.
    EXPECT_FALSE(PhotoEvidenceController::belongsTo(photoOfTask, "defects", defect));

    // The caption goes through with its spaces, and a site gets no link beyond project_id.
    EXPECT_EQ(PhotoEvidenceController::photoFields("projects", site, " Bed 3 "),
              fixture::object(R"({"project_id": "p-1", "caption": " Bed 3 "})"));
    EXPECT_EQ(PhotoEvidenceController::photoFields("defects", defect, "Kerb"),
              fixture::object(R"({"project_id": "p-1", "caption": "Kerb", "defect_id": "7"})"));
    // A record without a project gives an empty project_id and not a missing field, and a local id
    // is passed on unchanged.
    EXPECT_EQ(PhotoEvidenceController::photoFields("diaries", fixture::object(R"({"id": "local:A"})"), "x"),
              fixture::object(R"({"project_id": "", "caption": "x", "diary_id": "local:A"})"));
}

TEST_F(PhotoEvidenceTest, ShowsTheRecordsPhotographsAndControlsOnlyToWriters)
{
    signIn(QStringLiteral("viewer@greenline.example"));
    EXPECT_EQ(section("tasks", "t-1").title(), "Photo evidence · 2");
    EXPECT_EQ(section("tasks", "t-2").title(), "Photo evidence · 0");
    // A site lists the photographs of its records as well, so its count is larger than that of the
    // single task.
    EXPECT_EQ(section("projects", "p-kings-park").photos()->count(), 4);
    EXPECT_FALSE(sections.front()->canWrite());

    workspace.reset();
    signIn(QStringLiteral("supervisor@greenline.example"));
    EXPECT_TRUE(section("tasks", "t-1").canWrite());
}

TEST_F(PhotoEvidenceTest, StoredPhotographIsFetchedForTheMembersCompanyOnly)
{
    signIn(QStringLiteral("supervisor@greenline.example"));
    ProtectedPhotoController photo;
    photo.setWorkspace(workspace.get());
    photo.setCompany(greenline);
    photo.setPhotoId(QStringLiteral("ph-1"));
    ASSERT_TRUE(waitUntil([&] { return photo.hasImage(); })) << photo.error().toStdString();
    EXPECT_EQ(photo.image().size(), QSize(640, 420));
    const standin::LoggedRequest request = requestsTo("/api/photo").last();
    EXPECT_EQ(request.method, "GET");
    EXPECT_EQ(request.target, "/api/photo?id=ph-1");
    EXPECT_EQ(request.header("X-Company-ID"), greenline.toUtf8());

    // Every query value is encoded; an unknown photograph shows the service's words.
    photo.setPhotoId(QStringLiteral("ph 9&x=1"));
    // A new id drops the old picture at once, before any answer, so one photograph never stands
    // under another's id.
    EXPECT_FALSE(photo.hasImage());
    ASSERT_TRUE(waitUntil([&] { return !photo.error().isEmpty(); }));
    // The space becomes %20, & becomes %26 and = becomes %3D; left as they are, the last two would
    // add a second query parameter x.
    EXPECT_EQ(requestsTo("/api/photo").last().target, "/api/photo?id=ph%209%26x%3D1");
    EXPECT_EQ(photo.error(), "This photograph is not available.");

    // A picture answered for another company than the member's is never shown.
    standin::ScriptedReply answer;
    answer.status = 200;
    QImage other = picture(Qt::red);
    QByteArray bytes;
    {
        // The block closes the buffer before its bytes are copied into the answer.
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        other.save(&buffer, "PNG");
    }
    answer.body = bytes;
    answer.contentType = "image/png";
    // The answer is a valid PNG with status 200, so a picture that fails to show cannot be blamed
    // on a bad reply.
    service->scriptReply(QStringLiteral("/api/photo"), answer);
    ProtectedPhotoController foreign;
    foreign.setWorkspace(workspace.get());
    foreign.setCompany(QStringLiteral("c-harbourside"));
    foreign.setPhotoId(QStringLiteral("ph-1"));
    const qsizetype before = requestsTo("/api/photo").size();
    // Waits for the request to be logged first; otherwise the check below could pass simply
    // because nothing had been asked for yet.
    ASSERT_TRUE(waitUntil([&] { return requestsTo("/api/photo").size() > before; }));
    QCoreApplication::processEvents();
    // This wait is meant to run out: for 300 ms neither a picture nor an error may appear.
    EXPECT_FALSE(waitUntil([&] { return foreign.hasImage() || !foreign.error().isEmpty(); }, 300));
}

// The selection survives the application being stopped between choosing and
// uploading, and a retry after a failed upload carries the same key.
TEST_F(PhotoEvidenceTest, DraftSealsTheSelectionAndTheRetryKeyAcrossARestart)
{
    signIn(QStringLiteral("supervisor@greenline.example"));
    PhotoEvidenceController &first = section("tasks", "t-1");
    first.useCapturedPhoto(QVariant::fromValue(picture(Qt::darkGreen, {4032, 3024})));
    ASSERT_TRUE(first.hasPhoto());
    // The longer side is brought to 2048 and the other follows: 3024 × 2048 / 4032 = 1536.
    EXPECT_EQ(QImage::fromData(*first.photo()).size(), QSize(2048, 1536));
    // Only spaces and a line break: a caption without visible text does not count as one.
    first.setCaption(QStringLiteral(" \n "));
    EXPECT_FALSE(first.canSave());
    first.setCaption(QStringLiteral("  Western beds  "));
    EXPECT_TRUE(first.canSave());
    // Nothing asks for a save here; the draft is written by itself some time after the last
    // change.
    ASSERT_TRUE(waitUntil([&] { return draftExists(first); }));

    // The site lease cannot be renewed: the upload fails, the selection stays.
    standin::ScriptedReply refused;
    refused.status = 403;
    refused.body = R"({"error":"Your access to this site has ended."})";
    refused.contentType = "application/json";
    // The refusal is scripted on the lease request and not on the photo path, so the upload ends
    // before the photograph is sent.
    service->scriptReply(QStringLiteral("/api/offline/bootstrap"), refused);
    runTask(first.uploadNow());
    EXPECT_EQ(first.error(), "Your access to this site has ended.");
    EXPECT_TRUE(first.hasPhoto());
    EXPECT_FALSE(first.busy());
    const std::optional<DraftEnvelope> sealed = draftOf(first);
    // The ticket is already in the draft although the upload failed, and that is what lets a later
    // run reuse its key.
    ASSERT_TRUE(sealed && sealed->ticket);
    const QString key = sealed->ticket->key;
    EXPECT_EQ(json::text(sealed->values.value("caption")), "  Western beds  ");
    // A copy, since the controller that holds these bytes is destroyed below.
    const QByteArray photo = *first.photo();

    // Stopped without warning, started again.
    sections.clear();
    workspace.reset();
    signIn(QStringLiteral("supervisor@greenline.example"));
    PhotoEvidenceController &second = section("tasks", "t-1");
    ASSERT_TRUE(waitUntil([&] { return second.showRestore(); }));
    second.restoreDraft();
    EXPECT_FALSE(second.showRestore());
    ASSERT_TRUE(second.hasPhoto());
    EXPECT_EQ(*second.photo(), photo);
    EXPECT_EQ(second.caption(), "  Western beds  ");

    // Empties the log so that the count below covers this upload alone.
    service->clearRequests();
    runTask(second.uploadNow());
    EXPECT_EQ(second.error(), "");
    const QList<standin::LoggedRequest> uploads = requestsTo("/api/photo");
    ASSERT_EQ(uploads.size(), 1);
    // The key from before the restart: had the first attempt reached the service, this one would
    // be recognised as the same request.
    EXPECT_EQ(uploads.first().header("Idempotency-Key"), key.toUtf8());
    EXPECT_FALSE(second.hasPhoto());
    EXPECT_EQ(second.caption(), "");
    EXPECT_FALSE(draftExists(second));
    // The new photograph joins the two that the sample task starts with.
    EXPECT_EQ(second.title(), "Photo evidence · 3");
    const QJsonArray stored = service->records(greenline, "photos");
    const QJsonObject added = stored.last().toObject();
    EXPECT_EQ(added.value("caption"), "  Western beds  ");
    EXPECT_EQ(added.value("task_id"), "t-1");
    EXPECT_EQ(added.value("project_id"), "p-kings-park");

    // The uploaded bytes are what the service gives back.
    ProtectedPhotoController shown;
    shown.setWorkspace(workspace.get());
    shown.setCompany(greenline);
    shown.setPhotoId(json::text(added.value("id")));
    ASSERT_TRUE(waitUntil([&] { return shown.hasImage(); }));
    EXPECT_EQ(shown.image().size(), QSize(2048, 1536));
}

// The upload's ticket outlives its success: the same photograph with the same
// caption uploaded again is the same request, which the service applies once;
// another caption is another photograph under a new key.
TEST_F(PhotoEvidenceTest, TheSameUploadAgainIsTheSameRequest)
{
    signIn(QStringLiteral("supervisor@greenline.example"));
    PhotoEvidenceController &s = section("tasks", "t-1");
    // Counted before the first upload, so the checks below speak of added records whatever the
    // sample holds.
    const qsizetype stored = service->records(greenline, "photos").size();
    const auto upload = [&](const QString &caption) {
        // A successful upload clears the selection, so each call has to choose the picture and set
        // the caption again.
        s.useCapturedPhoto(QVariant::fromValue(picture(Qt::darkGreen)));
        s.setCaption(caption);
        ASSERT_TRUE(s.canSave());
        runTask(s.uploadNow());
        EXPECT_EQ(s.error(), "");
        EXPECT_FALSE(s.hasPhoto());
    };
    // Stored photographs are fetched from the same path, so only POST requests count as uploads.
    const auto uploads = [this] {
        QList<QByteArray> keys;
        for (const standin::LoggedRequest &request : requestsTo("/api/photo"))
            if (request.method == "POST")
                keys.append(request.header("Idempotency-Key"));
        return keys;
    };
    upload(QStringLiteral("Western beds"));
    ASSERT_EQ(uploads().size(), 1);
    const QByteArray first = uploads().first();

    upload(QStringLiteral("Western beds"));
    // Checks whatever was sent: the repeat may reach the service again, but only under the first
    // key.
    for (const QByteArray &key : uploads())
        EXPECT_EQ(key, first);
    // Two uploads, one new record; the third, with its other caption, brings the total to two.
    EXPECT_EQ(service->records(greenline, "photos").size(), stored + 1);

    upload(QStringLiteral("Western beds, north"));
    EXPECT_NE(uploads().last(), first);
    EXPECT_EQ(service->records(greenline, "photos").size(), stored + 2);
}

TEST_F(PhotoEvidenceTest, ACaptionChangeTakesANewKeyAndLeavingTheActiveStateSealsAtOnce)
{
    signIn(QStringLiteral("supervisor@greenline.example"));
    PhotoEvidenceController &s = section("defects", "df-1");
    s.useCapturedPhoto(QVariant::fromValue(picture(Qt::gray)));
    s.setCaption(QStringLiteral("Kerb"));
    // Losing the active state skips the usual pause before a draft is written, since the
    // application may be stopped next.
    s.applicationStateChanged(Qt::ApplicationInactive);
    ASSERT_TRUE(waitUntil([&] { return draftExists(s); }, 300)); // well before the pause ends
    EXPECT_EQ(json::text(draftOf(s)->values.value("caption")), "Kerb");

    standin::ScriptedReply refused;
    refused.status = 403;
    refused.body = R"({"error":"No."})";
    refused.contentType = "application/json";
    // One refusal for each of the three uploads below; each stops at the lease, so the draft and
    // its ticket remain to be compared.
    refused.times = 3;
    service->scriptReply(QStringLiteral("/api/offline/bootstrap"), refused);
    runTask(s.uploadNow());
    const QString firstKey = draftOf(s)->ticket->key;
    runTask(s.uploadNow());
    // Nothing changed between the two attempts, so the second is a retry of the same request.
    EXPECT_EQ(draftOf(s)->ticket->key, firstKey);
    s.setCaption(QStringLiteral("Kerb, north"));
    runTask(s.uploadNow());
    // The caption is part of what is sent. Under the old key, the service could take the changed
    // upload for one it had already applied.
    EXPECT_NE(draftOf(s)->ticket->key, firstKey);

    // Discarding the selection removes the draft; the error stays.
    s.discardSelection();
    EXPECT_FALSE(s.hasPhoto());
    EXPECT_TRUE(waitUntil([&] { return !draftExists(s); }));
    EXPECT_EQ(s.error(), "No.");
}

TEST_F(PhotoEvidenceTest, NoDraftIsWrittenWhileTheRestorePromptShows)
{
    signIn(QStringLiteral("supervisor@greenline.example"));
    PhotoEvidenceController &first = section("diaries", "d-1");
    first.useCapturedPhoto(QVariant::fromValue(picture(Qt::blue)));
    first.setCaption(QStringLiteral("Old"));
    ASSERT_TRUE(waitUntil([&] { return draftExists(first); }));
    // Leaves the first draft on disk for the next section of the same record to find.
    sections.clear();

    PhotoEvidenceController &second = section("diaries", "d-1");
    ASSERT_TRUE(waitUntil([&] { return second.showRestore(); }));
    // The new choice is made while the prompt is still open. Neither going to the background nor a
    // direct save may write it, because that would destroy the old draft before the member has
    // decided about it.
    second.useCapturedPhoto(QVariant::fromValue(picture(Qt::yellow)));
    second.setCaption(QStringLiteral("New"));
    second.applicationStateChanged(Qt::ApplicationSuspended);
    runTask(second.saveDeviceDraft());
    EXPECT_EQ(json::text(draftOf(second)->values.value("caption")), "Old");

    // Appearing again does not ask again; "Discard draft" removes it and
    // keeps the selection.
    second.appear();
    second.discardDraft();
    EXPECT_FALSE(second.showRestore());
    EXPECT_TRUE(waitUntil([&] { return !draftExists(second); }));
    EXPECT_TRUE(second.hasPhoto());
}

TEST_F(PhotoEvidenceTest, AChosenFileIsPreparedOrRefusedInPlainWords)
{
    signIn(QStringLiteral("supervisor@greenline.example"));
    PhotoEvidenceController &s = section("inspections", "in-2");
    QTemporaryDir folder;
    const QString good = folder.filePath("bed.png");
    // A portrait picture this time, so the height is the side that is limited.
    ASSERT_TRUE(picture(Qt::darkCyan, {3024, 4032}).save(good));
    const QString bad = folder.filePath("notes.jpg");
    {
        // The block closes the file, so its text is on disk before the controller reads it.
        QFile file(bad);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("these are not pixels");
    }

    s.choosePhotoFile(QUrl::fromLocalFile(bad));
    // Waits for the end of the preparation as well as for the message, so the next choice does not
    // overlap this one.
    ASSERT_TRUE(waitUntil([&] { return !s.preparing() && !s.error().isEmpty(); }));
    EXPECT_EQ(s.error(), "This photograph could not be opened.");
    EXPECT_FALSE(s.hasPhoto());

    s.choosePhotoFile(QUrl::fromLocalFile(good));
    ASSERT_TRUE(waitUntil([&] { return s.hasPhoto(); }));
    // A successful choice also clears the message left by the bad file.
    EXPECT_EQ(s.error(), "");
    // 4032 high becomes 2048, and the width follows: 3024 × 2048 / 4032 = 1536.
    EXPECT_EQ(QImage::fromData(*s.photo()).size(), QSize(1536, 2048));

    s.choosePhotoFile(QUrl::fromLocalFile(folder.filePath("gone.jpg")));
    ASSERT_TRUE(waitUntil([&] { return !s.preparing() && !s.error().isEmpty(); }));
    EXPECT_TRUE(s.hasPhoto()); // the earlier selection stays

    // A file longer than a photograph may be is refused by its size, unread.
    const QString huge = folder.filePath("huge.jpg");
    {
        QFile file(huge);
        // One byte over the limit, the smallest size that must be refused; resize sets the length
        // without writing picture data.
        ASSERT_TRUE(file.open(QIODevice::WriteOnly) && file.resize(photos::sourceByteLimit + 1));
    }
    // The message about the missing file is still set and would end the next wait at once, before
    // the large file had been looked at.
    s.clearError();
    s.choosePhotoFile(QUrl::fromLocalFile(huge));
    ASSERT_TRUE(waitUntil([&] { return !s.preparing() && !s.error().isEmpty(); }));
    EXPECT_EQ(s.error(), "This image is too large. Choose a smaller photograph.");
    // Still the size of the earlier good picture, so the refusal left the selection alone.
    EXPECT_EQ(QImage::fromData(*s.photo()).size(), QSize(1536, 2048));
}

// A pick that is no regular file (a pipe no one writes to, whose open would
// wait for ever; a folder) is refused before it is opened; the selection
// stays.
TEST_F(PhotoEvidenceTest, APickThatIsNoRegularFileIsRefused)
{
    signIn(QStringLiteral("supervisor@greenline.example"));
    PhotoEvidenceController &s = section("inspections", "in-2");
    QTemporaryDir folder;
    ASSERT_EQ(::mkfifo(QFile::encodeName(folder.filePath("silent.jpg")).constData(), 0600), 0);
    // Both names end in .jpg, so the name gives no reason to refuse them and the kind of file has
    // to decide.
    ASSERT_TRUE(QDir(folder.path()).mkdir("folder.jpg"));
    for (const char *name : {"silent.jpg", "folder.jpg"}) {
        SCOPED_TRACE(name);
        s.choosePhotoFile(QUrl::fromLocalFile(folder.filePath(QLatin1String(name))));
        // If the pipe were opened for reading, preparing would not end and this wait would run
        // out.
        ASSERT_TRUE(waitUntil([&] { return !s.preparing() && !s.error().isEmpty(); }));
        EXPECT_EQ(s.error(), QStringLiteral("The file “%1” couldn’t be opened because it isn’t a regular file.").arg(QLatin1String(name)));
        EXPECT_FALSE(s.hasPhoto());
        // Cleared so that the next round waits for its own message and not this one.
        s.clearError();
    }
}
