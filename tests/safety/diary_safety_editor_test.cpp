// The diary safety editor: which SWMS versions it offers, how its edits change
// the review (and only the keys it owns), the JSA PDF chooser's checks, and the
// document button's local copy.

#include "registers/diary_safety_review.h"
#include "registers/diary_safety_summary.h"
#include "safety/diary_safety_editor_controller.h"
#include "ui/row_model.h"
#include "support/test_support.h"
#include "ui/row_columns.h"

#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QUrl>
#include <gtest/gtest.h>

namespace {

Record object(const char *json)
{
    return json::parseObject(QByteArray(json));
}

QJsonArray array(const char *json)
{
    return json::parse(QByteArray(json)).toArray();
}

// Two versions belong to site p-kp and one to p-sf, so choosing a site must filter them. The first
// alone has a review date and a count, which gives the others' texts their missing parts.
const char *options = R"([
    {"ref":"swms-kp-3","project_id":"p-kp","title":"Mulching","version":"3","review_date":"2026-02-01T00:00:00Z","acknowledged_count":4},
    {"ref":"swms-sf-1","project_id":"p-sf","title":"Foreshore","version":"1"},
    {"ref":"swms-kp-5","project_id":"p-kp","title":"Chainsaw","version":"5"}
])";

} // namespace

TEST(DiarySafetyEditor, AVersionsTextsLeaveOutWhatIsMissingAndKeepTheirWordsForOne)
{
    DiarySafetyEditorController editor;
    // No project is set and these options name none, so all four are offered. The count comes once
    // as a number and once as a string, and both must read the same.
    editor.setOptions(array(R"([
        {"ref":"a","title":"Mulching","version":"3","acknowledged_count":1},
        {"ref":"b","title":"Edging","acknowledged_count":"1"},
        {"ref":"c","version":"2","acknowledged_count":0},
        {"ref":"d"}
    ])"));
    // A missing part takes its separator with it: "Edging" has no " · v", and "v2" stands alone. A
    // count of 0 is still written, while a missing count drops the whole first sentence.
    const struct {
        const char *label;
        const char *acknowledgements;
        const char *readLabel;
    } rows[] = {
        {"Mulching · v3", "1 recorded acknowledgements. Check individual crew sign-on in Safety.", "Read SWMS · version 3"},
        {"Edging", "1 recorded acknowledgements. Check individual crew sign-on in Safety.", "Read SWMS"},
        {"v2", "0 recorded acknowledgements. Check individual crew sign-on in Safety.", "Read SWMS · version 2"},
        {"", "Check individual crew sign-on in Safety.", "Read SWMS"},
    };
    ASSERT_EQ(editor.versions()->count(), int(std::size(rows)));
    for (int i = 0; i < int(std::size(rows)); ++i) {
        EXPECT_EQ(editor.versions()->value(i, "label").toString(), QString::fromUtf8(rows[i].label)) << i;
        EXPECT_EQ(editor.versions()->value(i, "acknowledgements").toString(), QString::fromUtf8(rows[i].acknowledgements)) << i;
        EXPECT_EQ(editor.versions()->value(i, "readLabel").toString(), QString::fromUtf8(rows[i].readLabel)) << i;
    }
}

TEST(DiarySafetyEditor, OffersTheSitesVersionsThenTheKeptOnes)
{
    DiarySafetyEditorController editor;
    editor.setOptions(array(options));
    editor.setProject("p-kp");
    // "swms_refs" says what is linked and "swms" holds the details of kept versions. swms-gone is
    // linked without details, so there is nothing to list for it; swms-kp-3 has details but no
    // link, so it shows as not linked.
    editor.setReview(object(R"json({
        "swms_refs":["swms-old-2","swms-gone"],
        "swms":[{"ref":"swms-old-2","title":"Edging","version":"2"},{"ref":"swms-kp-3","title":"Mulching (kept)","version":"3"}],
        "custom":"kept"})json"));

    // The site's options in order, then the kept version no option offers;
    // a kept copy of an offered version is listed once, as the option.
    EXPECT_EQ(column(editor.versions(), "ref"), (QStringList{"swms-kp-3", "swms-kp-5", "swms-old-2"}));
    EXPECT_EQ(column(editor.versions(), "label"), (QStringList{"Mulching · v3", "Chainsaw · v5", "Edging · v2"}));
    EXPECT_EQ(column(editor.versions(), "historical"), (QStringList{"false", "false", "true"}));
    EXPECT_EQ(column(editor.versions(), "linked"), (QStringList{"false", "false", "true"}));
    EXPECT_EQ(editor.versions()->value(0, "reviewDate").toString(), "Review date · 1 Feb 2026");
    EXPECT_EQ(editor.versions()->value(1, "reviewDate").toString(), "");
    EXPECT_EQ(editor.versions()->value(0, "acknowledgements").toString(),
              "4 recorded acknowledgements. Check individual crew sign-on in Safety.");
    EXPECT_EQ(editor.versions()->value(1, "acknowledgements").toString(), "Check individual crew sign-on in Safety.");
    EXPECT_EQ(editor.versions()->value(0, "readLabel").toString(), "Read SWMS · version 3");

    // The spy is attached after the setup calls, so it counts the two link changes and nothing
    // before them.
    QSignalSpy edited(&editor, &DiarySafetyEditorController::edited);
    editor.setLinked("swms-kp-5", true);
    editor.setLinked("swms-old-2", false);
    ASSERT_EQ(edited.size(), 2);
    // Unlinking a historical version keeps it listed (its "swms" entry stays),
    // and a linked ref that nothing lists stays linked.
    EXPECT_EQ(column(editor.versions(), "ref"), (QStringList{"swms-kp-3", "swms-kp-5", "swms-old-2"}));
    EXPECT_EQ(column(editor.versions(), "linked"), (QStringList{"false", "true", "false"}));
    const Record review = editor.review();
    // Linking appends and unlinking removes in place: old-2, gone becomes old-2, gone, kp-5 and
    // then gone, kp-5. The "swms" details stay at two entries, so linking swms-kp-5 adds none.
    EXPECT_EQ(review.value("swms_refs").toArray(), array(R"(["swms-gone","swms-kp-5"])"));
    EXPECT_EQ(review.value("swms").toArray().size(), 2);
    EXPECT_EQ(review.value("custom").toString(), "kept");
    // The signal carries the whole review, not just the changed part, and it equals what review()
    // returns.
    EXPECT_EQ(edited.last().first().toJsonObject(), review);

    // Another site offers nothing of these.
    editor.setProject("p-none");
    // The review is cleared as well, because its "swms" entries are a second source of rows beside
    // the site's options.
    editor.setReview({});
    EXPECT_EQ(editor.versions()->count(), 0);
}

TEST(DiarySafetyEditor, StepsAndNotesAreEditedInPlace)
{
    DiarySafetyEditorController editor;
    // The first step is a plain string, not an object. It still counts as a step and gets a
    // heading, so the indexes match those in the stored array.
    editor.setReview(object(R"({"steps":["odd",{"step":"Dig","extra":1}],"changes":"wind"})"));
    ASSERT_EQ(editor.steps()->count(), 2);
    EXPECT_EQ(column(editor.steps(), "heading"), (QStringList{"JSA step 1", "JSA step 2"}));

    // Five edits test the limits: text one character too long for a step field (201) and for a
    // note (4001), an index past the end, an unknown step field and an unknown note name. The last
    // three must change nothing.
    editor.setStepField(0, "responsible", QString(201, u'r'));
    editor.setStepField(5, "step", "gone");
    editor.setStepField(1, "unknown", "x");
    editor.setNote("briefing", QString(4001, u'b'));
    editor.setNote("swms", "not a note");
    Record review = editor.review();
    // Editing the string step replaces it with an object that holds just the edited field, cut to
    // 200 characters. The other step keeps its "extra" key, which the editor does not know.
    EXPECT_EQ(review.value("steps").toArray().at(0).toObject(),
              (QJsonObject{{"responsible", QString(200, u'r')}}));
    EXPECT_EQ(review.value("steps").toArray().at(1).toObject(), object(R"({"step":"Dig","extra":1})"));
    EXPECT_EQ(review.value("briefing").toString().size(), 4000);
    EXPECT_FALSE(review.contains("swms"));

    // Removing the first step moves the others up, under renumbered titles.
    editor.addStep();
    editor.setStepField(2, "step", "Third");
    // The indexes shift at once: "Third" was written at index 2 and is found at index 1
    // afterwards. A step made by addStep() starts with all four fields as empty strings, which is
    // why the check below expects them.
    editor.removeStep(0);
    EXPECT_EQ(column(editor.steps(), "step"), (QStringList{"Dig", "Third"}));
    EXPECT_EQ(column(editor.steps(), "heading"), (QStringList{"JSA step 1", "JSA step 2"}));
    EXPECT_EQ(editor.review().value("steps").toArray().at(1).toObject(),
              object(R"({"step":"Third","hazards":"","controls":"","responsible":""})"));

    // Thirty steps are the limit. At that point canAddStep() turns false and a further addStep()
    // does nothing; removing the last one, index 29, makes room again.
    while (editor.canAddStep())
        editor.addStep();
    EXPECT_EQ(editor.steps()->count(), 30);
    editor.addStep();
    EXPECT_EQ(editor.steps()->count(), 30);
    editor.removeStep(29);
    EXPECT_TRUE(editor.canAddStep());
    editor.removeStep(0);
    while (editor.steps()->count() > 0)
        editor.removeStep(0);
    // toArray() gives an empty array for a missing key too, so this states that no step is left,
    // not how that is stored.
    EXPECT_EQ(editor.review().value("steps").toArray(), QJsonArray());
}

TEST(DiarySafetyEditor, ChosenPDFsAreCheckedBeforeTheyReplaceTheAttachment)
{
    QTemporaryDir folder;
    // Writes a file into the temporary folder and returns its URL. The QFile closes when the
    // lambda ends, so the bytes are on disk before attachFile() reads them.
    const auto file = [&](const QString &name, const QByteArray &bytes) {
        QFile out(folder.filePath(name));
        EXPECT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(bytes);
        return QUrl::fromLocalFile(out.fileName());
    };
    DiarySafetyEditorController editor;
    editor.setReview(object(R"({"attachment":{"id":"att-1","filename":"old.pdf"}})"));
    EXPECT_EQ(editor.attachLabel(), "Replace JSA PDF");

    // Each file fails in one way: no content, too large, wrong extension despite a PDF header, and
    // not there at all. The large one is 5 + 1048572 = 1048577 bytes, one more than 1 MiB.
    const QUrl refused[] = {
        file("empty.pdf", {}),
        file("large.pdf", "%PDF-" + QByteArray(1048572, 'x')),
        file("jsa.txt", "%PDF-1.7 a text file"),
        QUrl::fromLocalFile(folder.filePath("missing.pdf")),
    };
    for (const QUrl &url : refused) {
        editor.attachFile(url);
        EXPECT_EQ(editor.error(), diarysafety::jsaFileText) << url.toString().toStdString();
        // A refused file leaves the earlier attachment in place; the error text is the sole change
        // checked here.
        EXPECT_EQ(editor.attachmentId(), "att-1");
    }

    // The extension check ignores case. A new file clears both the old error and the old id, and
    // until it has an id of its own it is pending, with its bytes held in the review as Base64.
    editor.attachFile(file("Crew JSA.PDF", "%PDF-1.7 the crew's JSA"));
    EXPECT_EQ(editor.error(), "");
    EXPECT_EQ(editor.attachmentFilename(), "Crew JSA.PDF");
    EXPECT_EQ(editor.attachmentId(), "");
    EXPECT_TRUE(editor.attachmentPending());
    EXPECT_EQ(QByteArray::fromBase64(editor.attachmentData().toLatin1()), "%PDF-1.7 the crew's JSA");

    editor.removeAttachment();
    // Removal keeps the key with an explicit null instead of dropping it, so the review still
    // records that there is no attachment.
    EXPECT_TRUE(editor.review().value("attachment").isNull());
    EXPECT_TRUE(editor.review().contains("attachment"));
    EXPECT_FALSE(editor.hasAttachment());
    EXPECT_EQ(editor.attachLabel(), "Attach JSA PDF");
}

// A document held on this device opens without a request; one without an id
// to fetch is never asked for.
TEST(DiarySafetyEditor, DocumentButtonPrefersTheLocalCopy)
{
    int reads = 0;
    // The reader stands in for the workspace and counts its calls, so the test can tell a fetched
    // document from a local one. It is declared before the document that points to it and so
    // outlives it.
    DiarySafetyReader reader([&](QString, QString) -> QCoro::Task<QByteArray> {
        ++reads;
        co_return QByteArray("%PDF-fetched");
    });
    DiarySafetyDocument document;
    document.setReader(&reader);
    // setProperty() finds properties by name at run time. A name the class does not declare would
    // just create a dynamic property, so these strings must match the declared ones.
    document.setProperty("queryName", QStringLiteral("attachment"));
    document.setProperty("filename", QStringLiteral("Crew JSA.pdf"));

    document.setProperty("localData", QString::fromLatin1(QByteArray("%PDF-local").toBase64()));
    runTask(document.load());
    EXPECT_EQ(document.preview().data, "%PDF-local");
    EXPECT_EQ(document.preview().name, "Crew JSA.pdf");
    EXPECT_EQ(reads, 0);

    // The first preview is closed so that previewing() below reflects the second load. With no
    // local data and no queryValue, load() ends in an error without calling the reader.
    document.closePreview();
    document.setProperty("localData", QString());
    runTask(document.load());
    EXPECT_FALSE(document.previewing());
    EXPECT_EQ(document.error(), "This document is not on the workspace yet.");
    EXPECT_EQ(reads, 0);

    // An id is now present and the local copy is still empty, so the reader is called once, and
    // the earlier error is cleared.
    document.setProperty("queryValue", QStringLiteral("att-1"));
    runTask(document.load());
    EXPECT_EQ(document.preview().data, "%PDF-fetched");
    EXPECT_EQ(document.error(), "");
    EXPECT_EQ(reads, 1);

    // The summary opens a stored attachment from the workspace, a pending one
    // from its own copy.
    DiarySafetyContent content;
    // An id decides it: with one, the Base64 copy is ignored even though it is there; without one,
    // it is passed on.
    content.setReview(object(R"({"attachment":{"id":"att-1","filename":"a.pdf","base64":"JVBERi0="}})"));
    EXPECT_EQ(content.attachmentLocalData(), "");
    content.setReview(object(R"({"attachment":{"filename":"a.pdf","base64":"JVBERi0="}})"));
    EXPECT_EQ(content.attachmentLocalData(), "JVBERi0=");
}

// The summary's version rows: the title keeps " · v" without a title, and the
// count's words stay the same for one; the JSA button without a file name.
TEST(DiarySafetySummary, VersionRowsAndTheAttachmentLabel)
{
    DiarySafetyContent content;
    content.setReview(object(R"({"swms":[
        {"ref":"a","title":"Mulching","version":"3","acknowledged_count":1},
        {"ref":"b","version":"2","acknowledged_count":"2"},
        {"ref":"c","title":"Edging","version":"1"}],
        "attachment":{"id":"att-1"}})"));
    // Missing parts are handled differently from the editor's rows: the separator stays when the
    // title is missing, and without a count the sentence begins with a space. The string "2" reads
    // like a number.
    const struct {
        const char *title;
        const char *value;
    } rows[] = {
        {"Mulching · v3", "1 acknowledgements when linked. This is not a check of this diary’s crew."},
        {" · v2", "2 acknowledgements when linked. This is not a check of this diary’s crew."},
        {"Edging · v1", " acknowledgements when linked. This is not a check of this diary’s crew."},
    };
    ASSERT_EQ(content.swms()->count(), int(std::size(rows)));
    for (int i = 0; i < int(std::size(rows)); ++i) {
        EXPECT_EQ(content.swms()->rows().at(i).title, QString::fromUtf8(rows[i].title)) << i;
        EXPECT_EQ(content.swms()->rows().at(i).value, QString::fromUtf8(rows[i].value)) << i;
    }
    EXPECT_EQ(content.attachmentLabel(), "JSA PDF");
    // The label takes the file name after a separator when there is one, and is plain "JSA PDF"
    // when there is not.
    content.setReview(object(R"({"attachment":{"id":"att-1","filename":"jsa.pdf"}})"));
    EXPECT_EQ(content.attachmentLabel(), "JSA PDF · jsa.pdf");
}
