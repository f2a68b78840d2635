#pragma once

#include "foundation/model/json.h"

#include <QByteArray>
#include <QCoroTask>
#include <QImage>

// A geographic plan's file turned into the flat list of named features the
// plan surface draws, kept on a copy of the plan record under
// "_source_features" (never sent, never stored): one {"name", "geometry"} per
// element of the root's "features" array, in order, none skipped. An element
// without a "properties"."name" text is named "Plan feature <position>",
// counting from 1 over every element. Throws TarvelError with the parser's
// description when the bytes are not JSON.
Record prepareSourceFeatures(const Record &plan, const QByteArray &bytes);

// The members of the JSON object the text holds; an empty object for anything
// else (malformed text, an array, a number, nothing). Never fails.
Record jsonObject(const QString &text);

// A plan is an image plan exactly when the text of its "source_type" is
// "image"; any other value, a missing one included, is a geographic plan.
bool isImagePlan(const Record &plan);

// What a plan's file shows, read on a thread of its own so that a large plan
// never holds up the window: an image plan's picture, or (for any other plan,
// and an image plan whose bytes are no picture) its features prepared as
// prepareSourceFeatures prepares them, or the reason they could not be.
struct PlanContent {
    QImage image;
    Record prepared;
    QString error;
};
QCoro::Task<PlanContent> readPlanContent(Record plan, QByteArray bytes);
