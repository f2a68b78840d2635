/*
 * Turns the bytes of a plan's file into something drawable, working on a reader shared by all
 * calls. A plan marked as an image is tried as a picture first; if that gives nothing, or for any
 * other plan, the bytes go through the feature parser. A parser failure ends as text in the
 * result, so the waiting caller looks at which field of PlanContent is filled.
 */
#include "plan_features.h"

#include "foundation/model/tarvel_error.h"
#include "foundation/storage/serial_executor.h"

Record prepareSourceFeatures(const Record &plan, const QByteArray &bytes)
{
    const JSONValue root = json::parse(bytes);
    const QJsonArray features = json::lookup(root, QStringLiteral("features")).toArray();
    QJsonArray prepared;
    int position = 0;
    for (const JSONValue &element : features) {
        // Named elements use up a number too: in the list "A", unnamed, "B" the middle one becomes
        // "Plan feature 2".
        ++position;
        const Record feature = element.toObject();
        const Record properties = feature.value(QLatin1String("properties")).toObject();
        QString name = json::text(properties.value(QLatin1String("name")));
        if (name.isEmpty())
            name = QStringLiteral("Plan feature ") + QString::number(position);
        // An element without a geometry keeps its place with a default value here; drawables
        // leaves it out later if that does not parse.
        const JSONValue geometry = feature.contains(QLatin1String("geometry"))
            ? feature.value(QLatin1String("geometry")) : JSONValue();
        prepared.append(Record{{QStringLiteral("name"), name}, {QStringLiteral("geometry"), geometry}});
    }
    Record copy = plan;
    copy.insert(QStringLiteral("_source_features"), prepared);
    return copy;
}

Record jsonObject(const QString &text)
{
    try {
        return json::parse(text.toUtf8()).toObject();
    } catch (const TarvelError &) {
        return {};
    }
}

bool isImagePlan(const Record &plan)
{
    return fieldText(plan, QStringLiteral("source_type")) == QLatin1String("image");
}

QCoro::Task<PlanContent> readPlanContent(Record plan, QByteArray bytes)
{
    // One reader for every plan: plans are opened one at a time.
    static SerialExecutor reader;
    // The task owns its record and bytes, so it does not depend on the caller's variables while it
    // runs.
    return reader.run([plan = std::move(plan), bytes = std::move(bytes)] {
        PlanContent content;
        if (isImagePlan(plan)) {
            content.image = QImage::fromData(bytes);
            if (!content.image.isNull())
                return content;
        }
        try {
            content.prepared = prepareSourceFeatures(plan, bytes);
        } catch (const std::exception &failure) {
            content.error = errorText(failure);
        }
        return content;
    });
}
