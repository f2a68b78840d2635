/*
 * Reads, measures and checks the safety review held in a diary record. safetyReview takes the
 * review out of the row, and hasSafetyContent tells whether it carries anything, which
 * validateDiarySafety uses to refuse a server without support. Lengths are counted in grapheme
 * clusters, not UTF-16 units, so they match what a reader sees. Refusals are thrown as
 * TarvelError, while a review text that does not parse becomes an empty review.
 */
#include "diary_safety_review.h"

#include "foundation/model/tarvel_error.h"
#include "foundation/transport/query.h"

#include <QJsonArray>
#include <QTextBoundaryFinder>

namespace diarysafety {

int limitOf(const QString &key)
{
    static const QHash<QString, int> limits{
        {QStringLiteral("step"), stepLimit},
        {QStringLiteral("hazards"), hazardsLimit},
        {QStringLiteral("controls"), controlsLimit},
        {QStringLiteral("responsible"), responsibleLimit},
        {QStringLiteral("prepared_by"), preparedByLimit},
        {QStringLiteral("changes"), notesLimit},
        {QStringLiteral("briefing"), notesLimit},
    };
    return limits.value(key, 0);
}

int perceivedLength(const QString &text)
{
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    int count = 0;
    // toNextBoundary gives -1 after the last boundary, which ends the loop; an e followed by a
    // combining accent counts as one.
    while (finder.toNextBoundary() > 0)
        ++count;
    return count;
}

QString cutToLimit(const QString &text, int limit)
{
    // A cluster takes at least one UTF-16 unit, so a text this short cannot exceed the limit and
    // needs no scan.
    if (text.size() <= limit)
        return text;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    int count = 0;
    qsizetype end = 0;
    while (count < limit) {
        const qsizetype next = finder.toNextBoundary();
        if (next < 0)
            return text;
        // With limit 1 and a text of e, combining accent and x, the first boundary is 2, so the
        // cut keeps the accent with its letter.
        end = next;
        ++count;
    }
    return text.left(end);
}

} // namespace diarysafety

namespace {

bool filledText(const QString &text)
{
    return !text.trimmed().isEmpty();
}

QString member(const JSONValue &object, const char *key)
{
    return json::text(json::lookup(object, QLatin1String(key)));
}

} // namespace

Record safetyReview(const Record &diary)
{
    // The key decides, not its value: a null safety_review gives an empty review even when
    // safety_review_json holds text.
    if (diary.contains(QLatin1String("safety_review"))) {
        const JSONValue object = diary.value(QLatin1String("safety_review"));
        return object.isObject() ? object.toObject() : Record();
    }
    const QString text = json::text(diary.value(QLatin1String("safety_review_json")));
    if (text.isEmpty())
        return {};
    try {
        return json::parseObject(text.toUtf8());
    } catch (const TarvelError &) {
        return {};
    }
}

bool hasSafetyContent(const Record &review)
{
    if (!review.value(QLatin1String("swms_refs")).toArray().isEmpty())
        return true;
    if (!review.value(QLatin1String("steps")).toArray().isEmpty())
        return true;
    if (!review.value(QLatin1String("attachment")).toObject().isEmpty())
        return true;
    for (const char *key : {"changes", "briefing", "prepared_by"})
        if (!member(review, key).isEmpty())
            return true;
    return false;
}

Record jsaAttachment(const QByteArray &bytes, const QString &fileName)
{
    // The size limit applies to the raw bytes; 1,048,576 of them become 1,398,104 Base64
    // characters.
    const bool accepted = bytes.size() >= 8 && bytes.size() <= diarysafety::jsaMaximumBytes
                          && bytes.startsWith("%PDF-") && fileName.toLower().endsWith(QLatin1String(".pdf"))
                          && diarysafety::perceivedLength(fileName) <= diarysafety::fileNameLimit;
    if (!accepted)
        throw TarvelError::message(diarysafety::jsaFileText);
    return Record{{QStringLiteral("filename"), fileName},
                  {QStringLiteral("base64"), QString::fromLatin1(bytes.toBase64())}};
}

void validateDiarySafety(const Record &review, bool submitting, bool supported)
{
    // Comes before the submitting test, so a draft with safety content is also refused when
    // support is missing.
    if (!supported && hasSafetyContent(review))
        throw TarvelError::message(diarysafety::unsupportedText);
    if (!submitting)
        return;
    const QJsonArray steps = review.value(QLatin1String("steps")).toArray();
    for (const JSONValue &step : steps)
        for (const char *key : {"step", "hazards", "controls", "responsible"})
            if (!filledText(member(step, key)))
                throw TarvelError::message(diarysafety::incompleteStepText);
    // With neither steps nor a PDF no preparer is asked for; linked SWMS refs alone do not require
    // one.
    if (steps.isEmpty() && review.value(QLatin1String("attachment")).toObject().isEmpty())
        return;
    if (!filledText(member(review, "prepared_by")))
        throw TarvelError::message(diarysafety::preparedByText);
}

QString diarySafetyURL(const QString &name, const QString &value, bool worker)
{
    QString url = QStringLiteral("/api/diary-safety?") + encodeQueryValue(name) + QLatin1Char('=')
                  + encodeQueryValue(value);
    if (worker)
        url += QStringLiteral("&worker=1");
    return url;
}
