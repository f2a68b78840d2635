/*
 * Keeps no copy of either record: each getter asks the diary controller afresh, and the
 * controller's change signal is passed on so that bound properties are read again. The one change
 * made here goes back through replaceRecord().
 */
#include "field_diary_comparison.h"

#include "diary_rules.h"
#include "technician_diary_controller.h"

#include <QJsonDocument>

FieldDiaryComparison::FieldDiaryComparison(TechnicianDiaryController *diary)
    : QObject(diary)
    , m_diary(diary)
{
    connect(diary, &TechnicianDiaryController::changed, this, &FieldDiaryComparison::changed);
}

bool FieldDiaryComparison::showsComparison() const
{
    const std::optional<Record> server = m_diary->serverCopy();
    // The server copy is passed as a list of one, so the shared rule still checks that its id
    // matches the record's.
    return server && diary::showsComparison({*server}, m_diary->record());
}

QString FieldDiaryComparison::serverNotes() const
{
    const std::optional<Record> server = m_diary->serverCopy();
    return QStringLiteral("Server notes: ") + (server ? fieldText(*server, QStringLiteral("conditions")) : QString());
}

QString FieldDiaryComparison::yourNotes() const
{
    return QStringLiteral("Your notes: ") + m_diary->conditions();
}

QString FieldDiaryComparison::serverJson() const
{
    const std::optional<Record> server = m_diary->serverCopy();
    return server ? QString::fromUtf8(QJsonDocument(*server).toJson(QJsonDocument::Compact)) : QString();
}

bool FieldDiaryComparison::serverIsDraft() const
{
    const std::optional<Record> server = m_diary->serverCopy();
    return server && fieldText(*server, QStringLiteral("status")) == QLatin1String("Draft");
}

void FieldDiaryComparison::applyReviewedChanges()
{
    const std::optional<Record> server = m_diary->serverCopy();
    if (!server)
        return;
    // The device's content is kept; the version stamp, conflict mark and resolution note are what
    // change.
    m_diary->replaceRecord(diary::applyReviewed(m_diary->record(), *server));
}
