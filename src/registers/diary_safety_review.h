#pragma once

#include "foundation/model/json.h"

#include <QByteArray>
#include <QString>

// The safety review a site diary carries: linked SWMS versions ("swms_refs",
// and "swms" as the server keeps them), JSA steps, a JSA PDF ("attachment")
// and three daily notes. Plain functions over values, shared by the diary
// editors, the record page and the technician diary screens.
namespace diarysafety {

// What the texts of a review and of its steps may hold, in characters as a
// reader counts them.
inline constexpr int stepLimit = 2000;
inline constexpr int hazardsLimit = 2000;
inline constexpr int controlsLimit = 4000;
inline constexpr int responsibleLimit = 200;
inline constexpr int preparedByLimit = 200;
inline constexpr int notesLimit = 4000; // "changes" and "briefing"
inline constexpr qsizetype jsaMaximumBytes = 1048576;
inline constexpr int fileNameLimit = 200;
inline constexpr int maximumSteps = 30;

inline const QString jsaFileText = QStringLiteral("Choose a JSA PDF up to 1 MB.");
inline const QString unsupportedText
    = QStringLiteral("This server does not yet support diary safety. Your device draft is retained. Connect to the "
                     "updated workspace before saving it.");
inline const QString incompleteStepText
    = QStringLiteral("Complete each JSA step, hazard, control and responsible person, or remove the empty step.");
inline const QString preparedByText = QStringLiteral("Record who prepared or reviewed the JSA before submitting.");

// The limit of a step member ("step", "hazards", "controls", "responsible") or
// of a review note ("prepared_by", "changes", "briefing"); 0 for other keys.
int limitOf(const QString &key);

// Characters as a reader counts them (grapheme clusters).
int perceivedLength(const QString &text);
// The text cut to its first `limit` characters as a reader counts them.
QString cutToLimit(const QString &text, int limit);

} // namespace diarysafety

// A diary's review: its "safety_review" member when the row has that key (an
// empty review unless it is an object), else its "safety_review_json" text
// read as a JSON object; an empty review when there is none or it does not
// read as an object.
Record safetyReview(const Record &diary);

// Whether the review holds anything worth keeping: a linked ref, a step (even
// an empty one), an attachment with a member, or a note that is not empty
// (spaces count).
bool hasSafetyContent(const Record &review);

// The attachment of a chosen JSA PDF: {"filename": the name as chosen,
// "base64": all bytes}. The file must have 8 to 1,048,576 bytes beginning
// "%PDF-", and a name of at most 200 characters ending ".pdf" in any case;
// otherwise throws TarvelError "Choose a JSA PDF up to 1 MB.".
Record jsaAttachment(const QByteArray &bytes, const QString &fileName);

// The check run before a diary is saved (submitting false) or submitted
// (true); `supported` tells whether the server takes diary safety at all.
// Throws TarvelError with the reason; returns when the review may go.
void validateDiarySafety(const Record &review, bool submitting, bool supported);

// "/api/diary-safety?<name>=<value>", with "&worker=1" for a field worker's
// request; the value goes through the strict query encoder.
QString diarySafetyURL(const QString &name, const QString &value, bool worker);
