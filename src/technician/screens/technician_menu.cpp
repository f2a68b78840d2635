/*
 * Builds the two row lists of the diary screen and forwards signing out to the workspace. Each
 * workspace update rebuilds both lists in full: device drafts come from the offline packet, server
 * diaries from the profile, and both pass the same site filter. Without a workspace the code still
 * runs to its end with no packet and an undefined profile, so earlier rows are replaced and not
 * left standing.
 */
#include "technician/screens/technician_menu.h"

#include "foundation/model/dates.h"
#include "foundation/model/display_text.h"
#include "registers/diary_safety_review.h"
#include "technician/screens/technician_rules.h"
#include "technician/store/technician_workspace.h"

namespace {

QString text(const Record &record, const char *key) { return json::text(record.value(QLatin1String(key))); }

// A record kept for the working site, or any while none is chosen.
bool ofSite(const Record &record, const QString &site) { return site.isEmpty() || text(record, "project_id") == site; }

} // namespace

void TechnicianMoreController::signOut()
{
    if (workspace())
        workspace()->signOut();
}

TechnicianDiariesController::TechnicianDiariesController(QObject *parent)
    : TechnicianScreen(parent)
    , m_drafts(new RowModel({"key", "label", "record", "quick"}, this))
    , m_diaries(new RowModel({"key", "label", "editable", "diary"}, this))
{
}

// Recording needs a chosen site, whereas the lists also work without one.
bool TechnicianDiariesController::recordEnabled() const { return workspace() && !workspace()->selectedSite().isEmpty(); }

void TechnicianDiariesController::workspaceUpdated()
{
    const QString site = workspace() ? workspace()->selectedSite() : QString();
    const JSONValue profile = workspace() ? workspace()->profileValue() : JSONValue(QJsonValue::Undefined);

    // QMap keeps the keys in plain ascending order.
    QList<QVariantMap> drafts;
    // The conditional yields its own optional, and the const reference keeps it alive until the
    // function returns, so the iterators below stay valid.
    const auto &packet = workspace() ? workspace()->offlinePacket() : std::nullopt;
    if (packet && packet->fieldDrafts)
        for (auto entry = packet->fieldDrafts->cbegin(); entry != packet->fieldDrafts->cend(); ++entry) {
            if (!entry.key().startsWith(QLatin1String("diary:")) || !ofSite(entry.value(), site))
                continue;
            drafts.append({
                {QStringLiteral("key"), entry.key()},
                {QStringLiteral("label"), joinShown({QStringLiteral("Continue diary"), displayDate(text(entry.value(), "date")),
                                                     diarysafety::cutToLimit(text(entry.value(), "conditions"), 40)})},
                {QStringLiteral("record"), entry.value().toVariantMap()},
                {QStringLiteral("quick"), entry.value().value(QLatin1String("_quick")) == QJsonValue(true)},
            });
        }
    // Reached even without a packet; the empty list then removes the rows of earlier drafts.
    m_drafts->setRows(drafts);

    QList<QVariantMap> diaries;
    for (const Record &diary : technician::fieldList(profile, QStringLiteral("diaries"))) {
        if (!ofSite(diary, site))
            continue;
        // Only a JSON true counts: a missing field, the text "true" or the number 1 gives false,
        // and the label then lacks its "Continue draft" prefix.
        const bool editable = diary.value(QLatin1String("editable")) == QJsonValue(true);
        const QString label = joinShown({displayDate(text(diary, "date")), text(diary, "project_name")});
        diaries.append({
            {QStringLiteral("key"), recordID(diary)},
            {QStringLiteral("label"), editable ? QStringLiteral("Continue draft · ") + label : label},
            {QStringLiteral("editable"), editable},
            {QStringLiteral("diary"), diary.toVariantMap()},
        });
    }
    m_diaries->setRows(diaries);
}
