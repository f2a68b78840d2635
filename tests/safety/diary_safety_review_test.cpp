// The diary safety review: reading it from a diary row, its content test, the
// JSA PDF limits, the check before a save or a submission, and the document
// address.

#include "foundation/model/tarvel_error.h"
#include "registers/diary_safety_review.h"

#include <gtest/gtest.h>

namespace {

// Checks the diary's safety review through its functions alone, with no service or screen
// involved. Short JSON texts become records and go straight into the function under test. A thrown
// TarvelError is turned into its description, so acceptance and refusal are both compared as
// strings, with "" for acceptance. The expected refusals are taken from the constants in
// diarysafety, so rewording a sentence there does not break the tables here.
Record object(const char *json)
{
    return json::parseObject(QByteArray(json));
}

// What validateDiarySafety says: "" when it passes.
std::string verdict(const Record &review, bool submitting, bool supported)
{
    // Only TarvelError is caught. Another kind of exception leaves the helper and fails the test,
    // instead of passing for a refusal.
    try {
        validateDiarySafety(review, submitting, supported);
        return "";
    } catch (const TarvelError &error) {
        return error.errorDescription().toStdString();
    }
}

// On acceptance the helper also checks that the name is kept as given and that the base64 decodes
// to the same bytes, so the accepted rows of the table test the round trip too. These checks are
// EXPECT because ASSERT cannot be used in a function that returns a value.
std::string attachmentVerdict(const QByteArray &bytes, const QString &name)
{
    try {
        const Record attachment = jsaAttachment(bytes, name);
        EXPECT_EQ(attachment.value("filename").toString(), name);
        EXPECT_EQ(QByteArray::fromBase64(attachment.value("base64").toString().toLatin1()), bytes);
        return "";
    } catch (const TarvelError &error) {
        return error.errorDescription().toStdString();
    }
}

// Gives exactly the asked size, signature included: pdf(7) is "%PDF-xx". A size below five would
// cut into the signature itself.
QByteArray pdf(qsizetype size)
{
    QByteArray bytes("%PDF-");
    bytes.append(QByteArray(size - bytes.size(), 'x'));
    return bytes.left(size);
}

} // namespace

TEST(DiarySafetyReview, ReadsTheObjectOrItsJSONText)
{
    // The "safety_review" key wins even when it holds no object.
    EXPECT_TRUE(safetyReview(object(R"({"safety_review":"x","safety_review_json":"{\"briefing\":\"b\"}"})")).isEmpty());
    // A stored text that is empty, an array or broken gives an empty review, not an exception, and
    // so does a row with neither key.
    EXPECT_TRUE(safetyReview(object(R"({"safety_review_json":""})")).isEmpty());
    EXPECT_TRUE(safetyReview(object(R"({"safety_review_json":"[1,2]"})")).isEmpty());
    EXPECT_TRUE(safetyReview(object(R"({"safety_review_json":"{broken"})")).isEmpty());
    EXPECT_TRUE(safetyReview(object(R"({})")).isEmpty());
    const Record stored = safetyReview(object(R"({"safety_review_json":"{\"steps\":[],\"n\":4}"})"));
    // Numbers keep their JSON type: 4 comes back as a number, not as the text "4".
    EXPECT_TRUE(stored.value("n").isDouble());
    EXPECT_EQ(stored.value("n").toDouble(), 4);
    EXPECT_EQ(safetyReview(object(R"({"safety_review":{"briefing":"b"}})")).value("briefing").toString(), "b");
}

TEST(DiarySafetyReview, ContentCountsAnythingKept)
{
    // What counts is that something is there, not that it is useful: one empty step or a name of
    // two spaces is content. An empty attachment object is not, nor is a "swms" list without
    // "swms_refs".
    const std::pair<const char *, bool> cases[] = {
        {R"({})", false},
        {R"({"swms_refs":[],"steps":[],"attachment":null,"swms":[{"ref":"a"}]})", false},
        {R"({"attachment":{}})", false},
        {R"({"swms_refs":["a"]})", true},
        {R"({"steps":[{}]})", true},
        {R"({"attachment":{"id":"a"}})", true},
        {R"({"prepared_by":"  "})", true},
        {R"({"changes":"c"})", true},
        {R"({"briefing":"b"})", true},
    };
    for (const auto &[review, expected] : cases)
        EXPECT_EQ(hasSafetyContent(object(review)), expected) << review;
}

TEST(DiarySafetyReview, JSAFileLimitsAtTheirEdges)
{
    const std::string refused = diarysafety::jsaFileText.toStdString();
    // 196 letters and the four of ".pdf" make 200 characters, the longest name taken. The row that
    // puts a "b" in front reaches 201 and is refused.
    const QString name200 = QString(196, u'a') + QStringLiteral(".pdf");
    struct Case {
        QByteArray bytes;
        QString name;
        std::string expected;
    };
    // Both size limits are inclusive: 8 and 1048576 bytes pass, 7 and 1048577 do not. The
    // signature needs its dash, and the ending may be in capitals but must come last. The name in
    // the last row is 201 UTF-16 units long (197 for the stem, four for the ending), yet 200
    // characters.
    const Case cases[] = {
        {pdf(7), "jsa.pdf", refused},
        {pdf(8), "jsa.pdf", ""},
        {pdf(1048576), "jsa.pdf", ""},
        {pdf(1048577), "jsa.pdf", refused},
        {QByteArray(64, 'x'), "jsa.pdf", refused},
        {"%PDF" + QByteArray(60, 'x'), "jsa.pdf", refused},
        {pdf(64), "Crew JSA.PDF", ""},
        {pdf(64), "jsa.pdf.txt", refused},
        {pdf(64), "jsa", refused},
        {pdf(64), name200, ""},
        {pdf(64), QStringLiteral("b") + name200, refused},
        // Characters as a reader counts them: an accented letter written with
        // a combining mark is one.
        {pdf(64), QString(196, u'e').replace(0, 1, QStringLiteral("e\u0301")) + QStringLiteral(".pdf"), ""},
    };
    for (const Case &c : cases)
        EXPECT_EQ(attachmentVerdict(c.bytes, c.name), c.expected) << c.bytes.size() << " " << c.name.toStdString();
}

TEST(DiarySafetyReview, ValidationBeforeSavingAndSubmitting)
{
    const std::string unsupported = diarysafety::unsupportedText.toStdString();
    const std::string incomplete = diarysafety::incompleteStepText.toStdString();
    const std::string preparedBy = diarysafety::preparedByText.toStdString();
    const std::string complete = R"({"step":"Dig","hazards":"Cables","controls":"Scan","responsible":"Ava"})";
    struct Case {
        std::string review;
        bool submitting;
        bool supported;
        std::string expected;
    };
    // The rows fix the order of the checks. Without support, a review with content is refused even
    // for a plain save, while an empty one passes. Steps come before the preparer: a lone "Dig"
    // also lacks prepared_by but is reported as incomplete. Both are asked for only when
    // submitting. A preparer is needed beside steps or an attachment, not beside "changes" alone.
    // A number such as 3 fills a field, blank text does not.
    const Case cases[] = {
        {R"({})", true, false, ""},
        {R"({"prepared_by":"   "})", false, false, unsupported},
        {R"({"swms_refs":["r1"]})", true, false, unsupported},
        {R"({"steps":[{"step":"Dig"}]})", true, true, incomplete},
        {R"({"steps":[{"step":"Dig"}]})", false, true, ""},
        {R"({"steps":["not a step"],"prepared_by":"Sienna"})", true, true, incomplete},
        {R"({"steps":[)" + complete + R"(,{"step":"Cut","hazards":"Blades","controls":"Guards","responsible":" \n"}],"prepared_by":"S"})",
         true, true, incomplete},
        {R"({"steps":[)" + complete + R"(],"prepared_by":" \n"})", true, true, preparedBy},
        {R"({"steps":[)" + complete + R"(],"prepared_by":"Sienna"})", true, true, ""},
        {R"({"steps":[{"step":"Dig","hazards":3,"controls":"Scan","responsible":"Ava"}],"prepared_by":"S"})", true, true,
         ""},
        {R"({"attachment":{}})", true, true, ""},
        {R"({"attachment":{"id":"att-1"},"prepared_by":" "})", true, true, preparedBy},
        {R"({"attachment":{"id":"att-1"},"prepared_by":"Sienna"})", true, true, ""},
        {R"({"attachment":null,"steps":"x","changes":"windy"})", true, true, ""},
    };
    for (const Case &c : cases)
        EXPECT_EQ(verdict(object(c.review.c_str()), c.submitting, c.supported), c.expected)
            << c.review << " submitting " << c.submitting << " supported " << c.supported;
}

TEST(DiarySafetyReview, DocumentAddressEncodesItsValue)
{
    EXPECT_EQ(diarySafetyURL("ref", "swms-12", false), "/api/diary-safety?ref=swms-12");
    EXPECT_EQ(diarySafetyURL("attachment", "att-7", true), "/api/diary-safety?attachment=att-7&worker=1");
    // A bare "&" would start another parameter and a bare "+" could be read as a space, so both
    // are escaped. The space becomes %20, and "ü" its two UTF-8 bytes, C3 BC.
    EXPECT_EQ(diarySafetyURL("ref", "a&b=c+d e/ü", false), "/api/diary-safety?ref=a%26b%3Dc%2Bd%20e%2F%C3%BC");
}

TEST(DiarySafetyReview, TextsAreCutAtTheirLimit)
{
    EXPECT_EQ(diarysafety::cutToLimit(QString(201, u'r'), 200), QString(200, u'r'));
    EXPECT_EQ(diarysafety::cutToLimit(QStringLiteral("ab"), 200), "ab");
    // A character made of a letter and a combining mark is never split.
    const QString accented = QStringLiteral("e\u0301");
    // Three characters are six UTF-16 units here. A limit of 2 keeps two whole characters, which
    // is four units; a cut by units would keep only one.
    EXPECT_EQ(diarysafety::cutToLimit(accented + accented + accented, 2), accented + accented);
}
