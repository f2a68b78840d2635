// Reports and the planting-batch import. GET "/api/export" answers one of the
// eight reports as UTF-8 CSV for a site ("" for all) and an inclusive date
// range, computed from the company's records; "finances" is for admins and
// managers only. POST "/api/data" with the entity "plant_import" (admins and
// managers) adds each batch of the record's "rows" to the site's "plants" and
// keeps its first successful answer per idempotency key, which a repeat gets
// again whatever its body; every other change goes on to the records area.

#include "area.h"
#include "store.h"

#include <QDate>
#include <QJsonArray>
#include <QUuid>
#include <memory>

namespace standin {

namespace {

// Numbers and strings come out as comparable text, so an id stored as the number 12 matches the
// "12" of a query. With 17 digits 1234567 stays "1234567", where Qt's default of six would give
// "1.23457e+06". Null, missing, boolean, list and object values all give an empty string.
QString text(const QJsonValue &value)
{
    return value.isDouble() ? QString::number(value.toDouble(), 'g', 17) : value.toString();
}

// Throws instead of returning, so the code after a failed check can rely on it: exportReport uses
// its report pointer with no further test.
[[noreturn]] void refuse(int status, const QString &message)
{
    throw Refusal{Reply::error(status, message)};
}

bool adminOrManager(const Session &session)
{
    return session.role == QLatin1String("admin") || session.role == QLatin1String("manager");
}

// One column: its header and the record key it shows. "project_id",
// "employee_id" and "material_id" show the linked record's name.
struct Column {
    const char *header;
    const char *key;
};

struct Report {
    // Matched exactly against the "report" query value. It must differ between entries, because
    // the lookup in exportReport does not stop at the first match.
    const char *id;
    const char *module;
    // The record date the range applies to; none: every record.
    const char *dateKey;
    QList<Column> columns;
};

const QList<Report> &reports()
{
    // Built on the first call and kept until the program ends, so exportReport may hold a pointer
    // to one of its entries.
    static const QList<Report> table = {
        {"daily", "diaries", "date",
         {{"Date", "date"}, {"Site", "project_id"}, {"Supervisor", "supervisor"}, {"Weather", "weather"},
          {"Status", "status"}, {"Summary", "summary"}}},
        {"weekly", "diaries", "date",
         {{"Date", "date"}, {"Site", "project_id"}, {"Status", "status"}, {"Conditions", "conditions"},
          {"Summary", "summary"}}},
        {"productivity", "tasks", nullptr,
         {{"Task", "name"}, {"Site", "project_id"}, {"Planned quantity", "quantity"}, {"Installed", "completed_quantity"},
          {"Unit", "unit"}, {"Hours", "actual_hours"}, {"Productivity", "productivity_status"}}},
        {"materials", "material_transactions", "date",
         {{"Date", "date"}, {"Material", "material_id"}, {"Site", "project_id"}, {"Type", "type"},
          {"Quantity", "quantity"}, {"Unit", "unit"}, {"Reference", "reference"}}},
        {"quality", "inspections", "date",
         {{"Inspection", "name"}, {"Date", "date"}, {"Site", "project_id"}, {"Status", "status"}, {"Notes", "notes"}}},
        {"performance", "projects", nullptr,
         {{"Site", "name"}, {"Status", "status"}, {"Progress %", "progress"}, {"Actual hours", "actual_hours"}}},
        {"finances", "projects", nullptr,
         {{"Site", "name"}, {"Budget", "budget"}, {"Actual cost", "actual_cost"}, {"Labour", "labour_cost"},
          {"Materials", "material_cost"}, {"Remaining", "remaining_budget"}, {"Budget status", "budget_status"}}},
        {"timesheets", "timesheets", "date",
         {{"Date", "date"}, {"Employee", "employee_id"}, {"Site", "project_id"}, {"Start", "start_time"},
          {"Finish", "finish_time"}, {"Break (min)", "break_minutes"}, {"Notes", "notes"}}},
    };
    return table;
}

QString csvField(const QString &value)
{
    // Only a comma, a quote or a line break could split or end a field early; other values go out
    // as they are.
    if (!value.contains(u',') && !value.contains(u'"') && !value.contains(u'\n') && !value.contains(u'\r'))
        return value;
    // Quotes inside the value are doubled before the outer ones go on: 5" pot, red becomes "5""
    // pot, red". The copy is needed because replace changes the string it is called on.
    return u'"' + QString(value).replace(QStringLiteral("\""), QStringLiteral("\"\"")) + u'"';
}

// Finds the record by the text form of its id and gives its name, or hands the id back when no
// record has it. The columns then show the bare id, while the site checks take getting the same id
// back as an unknown site.
QString linkedName(const QJsonObject &data, const QString &module, const QString &id)
{
    for (const QJsonValue &record : data.value(module).toArray())
        if (text(record.toObject().value(QLatin1String("id"))) == id)
            return record.toObject().value(QLatin1String("name")).toString();
    return id;
}

QDate requireDate(const Call &call, const char *name)
{
    const QDate date = QDate::fromString(call.query.queryItemValue(QLatin1String(name), QUrl::FullyDecoded), Qt::ISODate);
    // A missing parameter arrives here as an empty string, so it is refused like an impossible
    // date such as 2024-02-30.
    if (!date.isValid())
        refuse(400, QStringLiteral("Choose a valid report date range."));
    return date;
}

Reply exportReport(Store &store, const Call &call)
{
    const Session &session = store.requireCompany(call);
    const QString id = call.query.queryItemValue(QStringLiteral("report"), QUrl::FullyDecoded);
    const Report *report = nullptr;
    for (const Report &candidate : reports())
        if (id == QLatin1String(candidate.id))
            report = &candidate;
    if (!report)
        refuse(404, QStringLiteral("This report is not available."));
    if (id == QLatin1String("finances") && !adminOrManager(session))
        refuse(403, QStringLiteral("Project costs are available to administrators and managers."));
    // Both dates are required even for reports without a dateKey, although the range then filters
    // nothing.
    const QDate from = requireDate(call, "from");
    const QDate to = requireDate(call, "to");
    // Equal dates pass and give a report of one day.
    if (to < from)
        refuse(400, QStringLiteral("Choose a valid report date range."));
    const QJsonObject data = store.companyData(session.companyID);
    const QString project = call.query.queryItemValue(QStringLiteral("project"), QUrl::FullyDecoded);
    // An unknown site is refused here; without this check it would give a CSV with only the header
    // line, as if the site had no records.
    if (!project.isEmpty() && linkedName(data, QStringLiteral("projects"), project) == project)
        refuse(422, QStringLiteral("This site is not part of your company."));

    QStringList lines;
    QStringList header;
    for (const Column &column : report->columns)
        header.append(csvField(QLatin1String(column.header)));
    lines.append(header.join(u','));
    // Records of "projects" are the sites themselves, so the site filter compares their own "id";
    // records of other modules are compared by "project_id".
    const bool sites = QLatin1String(report->module) == QLatin1String("projects");
    for (const QJsonValue &value : data.value(QLatin1String(report->module)).toArray()) {
        const QJsonObject record = value.toObject();
        const QString site = text(record.value(sites ? QLatin1String("id") : QLatin1String("project_id")));
        if (!project.isEmpty() && site != project)
            continue;
        if (report->dateKey) {
            // The first ten characters are the day, so "2024-03-05T08:30:00" counts as 2024-03-05.
            // A record whose date is missing or unreadable is left out of a dated report.
            const QDate date = QDate::fromString(text(record.value(QLatin1String(report->dateKey))).left(10), Qt::ISODate);
            if (!date.isValid() || date < from || date > to)
                continue;
        }
        QStringList fields;
        for (const Column &column : report->columns) {
            const QString key = QLatin1String(column.key);
            // A member the record lacks becomes an empty field, which keeps later values under
            // their own headers.
            const QString value = text(record.value(key));
            if (key == QLatin1String("project_id"))
                fields.append(csvField(value.isEmpty() ? QString() : linkedName(data, QStringLiteral("projects"), value)));
            else if (key == QLatin1String("employee_id"))
                fields.append(csvField(linkedName(data, QStringLiteral("employees"), value)));
            else if (key == QLatin1String("material_id"))
                fields.append(csvField(linkedName(data, QStringLiteral("materials"), value)));
            else
                fields.append(csvField(value));
        }
        lines.append(fields.join(u','));
    }
    // Each line ends in CRLF, the last one too. The header line is there even when no record
    // matched.
    return {200, (lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n")).toUtf8(), "text/csv; charset=utf-8", {}};
}

// Stands in front of the handler that had POST "/api/data" before it. It answers plant imports
// itself and passes other calls on unchanged.
class ImportDesk {
public:
    explicit ImportDesk(Handler records) : m_records(std::move(records)) {}

    Reply data(Store &store, const Call &call)
    {
        const QJsonObject body = call.jsonBody();
        // Decided before the session, role and key checks below, so those apply to imports only;
        // the next handler makes its own.
        if (body.value(QLatin1String("entity")).toString() != QLatin1String("plant_import"))
            return m_records(store, call);
        const Session &session = store.requireCompany(call);
        if (!adminOrManager(session))
            refuse(403, QStringLiteral("Only administrators and managers can import planting batches."));
        const QByteArray key = call.header("Idempotency-Key");
        if (key.isEmpty())
            refuse(400, QStringLiteral("Changes must carry an idempotency key."));
        // The company is part of the slot, so two companies that happen to send the same key never
        // get each other's answer.
        const QString slot = session.companyID + QLatin1Char('|') + QString::fromUtf8(key);
        if (const auto kept = m_kept.constFind(slot); kept != m_kept.constEnd()) {
            // The header goes on a copy, so the kept answer stays unmarked and a third request
            // does not carry the header twice.
            Reply replayed = *kept;
            replayed.headers.append({QByteArray("Idempotent-Replayed"), QByteArray("true")});
            return replayed;
        }
        // A refusal leaves by exception before the insert below, so a failed import is not kept
        // and the same key can be sent again with corrected rows.
        const Reply reply = importBatches(store, session, body.value(QLatin1String("record")).toObject());
        m_kept.insert(slot, reply);
        return reply;
    }

    QJsonObject save() const { return {{QStringLiteral("kept"), savedHash(m_kept, savedReply)}}; }
    void restore(const QJsonObject &saved) { m_kept = restoredHash<Reply>(saved.value(QLatin1String("kept")), restoredReply); }

private:
    static Reply importBatches(Store &store, const Session &session, const QJsonObject &record)
    {
        const QString project = text(record.value(QLatin1String("project_id")));
        const QJsonObject data = store.companyData(session.companyID);
        // Unlike in the export, an empty site is refused, since each batch must belong to one.
        if (project.isEmpty() || linkedName(data, QStringLiteral("projects"), project) == project)
            refuse(422, QStringLiteral("Choose a site of your company for these batches."));
        // A "rows" that is missing or not a list becomes an empty array, which the count check
        // refuses.
        const QJsonArray rows = record.value(QLatin1String("rows")).toArray();
        if (rows.isEmpty() || rows.size() > 100)
            refuse(422, QStringLiteral("Import between 1 and 100 planting batches."));
        // All rows are checked before the first is stored. In a single loop, a bad row 40 would
        // leave 39 batches behind, and the corrected retry would add them again under new ids.
        for (const QJsonValue &row : rows)
            if (!row.isObject() || row.toObject().value(QLatin1String("botanical")).toString().trimmed().isEmpty())
                refuse(422, QStringLiteral("Every planting batch needs a botanical name."));
        for (const QJsonValue &row : rows) {
            QJsonObject plant = row.toObject();
            // Replaces any "id" the row brought, so an import adds plants and cannot address an
            // existing one. The id is "pl-" and the first 12 of the UUID's 32 hex digits.
            plant.insert(QStringLiteral("id"), QStringLiteral("pl-") + QUuid::createUuid().toString(QUuid::Id128).left(12));
            // Overrides a "project_id" in the row, so the batches all go to the site checked
            // above.
            plant.insert(QStringLiteral("project_id"), project);
            store.upsertRecord(session.companyID, QStringLiteral("plants"), plant);
        }
        return Reply::json({{QStringLiteral("ok"), true}, {QStringLiteral("imported"), rows.size()}});
    }

    Handler m_records;
    QHash<QString, Reply> m_kept; // company id + "|" + key -> first successful reply
};

} // namespace

void registerReportsArea(Routes &routes)
{
    routes.add("GET", QStringLiteral("/api/export"), exportReport);
    // The current handler is fetched before the desk is added under the same method and path, so
    // the area that handles these changes has to be registered before this one.
    const auto desk = std::make_shared<ImportDesk>(routes.handler("POST", QStringLiteral("/api/data")));
    routes.keep(QStringLiteral("plant-imports"), desk);
    // The lambda holds its own shared pointer, which keeps the desk and its kept answers alive as
    // long as the route.
    routes.add("POST", QStringLiteral("/api/data"),
               [desk](Store &store, const Call &call) { return desk->data(store, call); });
}

} // namespace standin
