/*
 * Moves a site SWMS between three shapes: a server item with the SWMS under "body" beside its own
 * "updated_at", the flat record the editor works on, and the device draft. An SWMS passes through
 * sourceFor and opened on the way in, and through withSteps and sent on the way out. The version
 * stamp links both ends: opened copies it to "expected_updated_at", serverCopy brings the server's
 * side up to date for showsComparison, and appliedServerVersion moves the record onto the new
 * stamp. No state is kept between calls.
 */
#include "swms_rules.h"

#include "diary_rules.h"
#include "foundation/model/display_text.h"
#include "technician/store/worker_rules.h"

#include <QJsonArray>
#include <QVariantMap>
#include <algorithm>

namespace swms {

namespace {

QString textOf(const Record &record, const char *key)
{
    return json::text(record.value(QLatin1String(key)));
}

QVariantMap choice(const QString &id, const QString &title)
{
    return {{QStringLiteral("id"), id}, {QStringLiteral("title"), title}};
}

QList<Record> items(const Record &field)
{
    return diary::records(field.value(QStringLiteral("swms")));
}

} // namespace

QString draftKey(const Record &record)
{
    return draftKind + QLatin1Char(':') + textOf(record, "id");
}

Record sourceFor(const QString &id, const Record &field, const QMap<QString, Record> &drafts)
{
    if (id.isEmpty())
        return {};
    if (const std::optional<Record> item = serverItem(field, Record{{QStringLiteral("id"), id}}))
        return *item;
    if (const auto draft = drafts.constFind(draftKind + QLatin1Char(':') + id); draft != drafts.constEnd())
        return *draft;
    // Not empty, so opened() keeps this id and skips the defaults of a new SWMS; title, site and
    // date stay unset.
    return {{QStringLiteral("id"), id}};
}

Record opened(const Record &source, const QString &site, const QString &today, const QString &newID, bool technician,
              const QMap<QString, Record> &drafts, const QList<WorkerPendingCommand> &pending)
{
    Record base = source.contains(QLatin1String("body")) ? source.value(QLatin1String("body")).toObject() : source;
    const QString sourceID = textOf(source, "id");
    // The item's own id wins over one inside its body. It also fills an empty body, so a known
    // item is not taken for a new SWMS.
    if (!sourceID.isEmpty())
        base.insert(QStringLiteral("id"), sourceID);
    if (base.isEmpty()) {
        base = {{QStringLiteral("id"), newID},
                {QStringLiteral("project_id"), site},
                {QStringLiteral("date"), today},
                {QStringLiteral("title"), QStringLiteral("Site SWMS")},
                {QStringLiteral("work"), QString()},
                {QStringLiteral("template_ref"), QString()},
                {QStringLiteral("status"), draftStatus},
                {QStringLiteral("confirmed"), false}};
    } else if (textOf(base, "id").isEmpty()) {
        base.insert(QStringLiteral("id"), newID);
    }
    // Read from the source, since a server item keeps the stamp beside its body, not in it.
    if (source.contains(QLatin1String("updated_at")))
        base.insert(QStringLiteral("expected_updated_at"), source.value(QLatin1String("updated_at")));
    // The draft replaces the whole record, stamp included: one begun on version A keeps A although
    // the item now has B. This must follow the id steps above, as the draft is looked up by base's
    // id.
    if (technician) {
        if (const auto draft = drafts.constFind(draftKey(base)); draft != drafts.constEnd())
            base = *draft;
    }
    // The opened source's status decides, not that of a draft just swapped in. Amending a
    // published SWMS needs a fresh confirmation, unless a command for it still waits to sync.
    if (textOf(source, "status") == publishedStatus) {
        const QString id = textOf(base, "id");
        const bool waiting = std::any_of(pending.cbegin(), pending.cend(), [&](const WorkerPendingCommand &command) {
            return textOf(command.record, "id") == id && command.state == QLatin1String("Waiting to sync");
        });
        if (!waiting)
            base.insert(QStringLiteral("confirmed"), false);
    }
    return base;
}

Record emptyStep()
{
    Record step;
    for (const QString &key : stepKeys)
        step.insert(key, QString());
    return step;
}

QList<Record> stepsOf(const Record &record)
{
    if (!record.contains(QLatin1String("steps")))
        return {emptyStep()};
    return diary::records(record.value(QLatin1String("steps")));
}

Record withSteps(Record record, const QList<Record> &steps)
{
    record.insert(QStringLiteral("steps"), diary::array(steps));
    return record;
}

QVariantList templateChoices(const Record &field, const Record &record)
{
    QVariantList choices{choice({}, chooseTemplateText)};
    const QString site = textOf(record, "project_id");
    const QString stored = textOf(record, "template_ref");
    // An empty reference is covered by the first choice, so nothing is added for it at the end.
    bool offered = stored.isEmpty();
    for (const Record &document : diary::records(field.value(QStringLiteral("documents")))) {
        const QString project = textOf(document, "project_id");
        // Strictly JSON true: a 1 or the text "true" does not make a template. Documents skipped
        // here do not count as offering the stored reference.
        if (document.value(QLatin1String("template")) != QJsonValue(true) || !(project.isEmpty() || project == site))
            continue;
        const QString ref = textOf(document, "ref");
        offered = offered || ref == stored;
        choices.append(choice(ref, joinShown({textOf(document, "title"), phraseShown(QStringLiteral("version "), textOf(document, "version"))})));
    }
    if (!offered)
        choices.append(choice(stored, stored + QStringLiteral(" · no longer offered")));
    return choices;
}

Record sent(Record record, bool publish, const QString &capturedAt)
{
    record.insert(QStringLiteral("status"), publish ? publishedStatus : draftStatus);
    record.insert(QStringLiteral("captured_at"), capturedAt);
    return record;
}

std::optional<Record> serverItem(const Record &field, const Record &record)
{
    return diary::serverDiary(items(field), record);
}

std::optional<Record> serverCopy(const Record &field, const Record &record, const QList<WorkerPendingCommand> &pending)
{
    static const QString bodyKey = QStringLiteral("body");
    static const QString versionKey = QStringLiteral("updated_at");
    std::optional<Record> item = serverItem(field, record);
    if (!item)
        return item;
    Record flat = item->value(bodyKey).toObject();
    flat.insert(versionKey, item->value(versionKey));
    Record confirmed = worker::withConfirmedChanges(pending, draftKey(record), flat);
    if (confirmed == flat)
        return item;
    // take() moves the stamp out of the flat record before that becomes the body, which restores
    // the item's shape: {work, updated_at} turns into "updated_at" beside {work}.
    item->insert(versionKey, confirmed.take(versionKey));
    item->insert(bodyKey, confirmed);
    return item;
}

bool showsComparison(const Record &field, const Record &record, const QList<WorkerPendingCommand> &pending)
{
    const std::optional<Record> copy = serverCopy(field, record, pending);
    return copy && diary::showsComparison({*copy}, record);
}

Record appliedServerVersion(Record record, const Record &item)
{
    const JSONValue stamp = item.value(QStringLiteral("updated_at"));
    // An item without a stamp gives an explicit null, so the old stamp does not survive.
    record.insert(QStringLiteral("expected_updated_at"), stamp.isUndefined() ? JSONValue(QJsonValue::Null) : stamp);
    record.remove(QStringLiteral("_conflict"));
    record.insert(QStringLiteral("confirmed"), false);
    return record;
}

} // namespace swms
