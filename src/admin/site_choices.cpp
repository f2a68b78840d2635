/*
 * Keeps the site rows and the set of chosen ids apart, so that replacing the rows leaves the
 * choice as it was. Views read both through data(), while a form takes the choice from
 * sortedSelection(). The selection setters tell the affected rows first and then send
 * selectionChanged.
 */
#include "admin/site_choices.h"

#include <algorithm>

SiteChoiceModel::SiteChoiceModel(QObject *parent) : QAbstractListModel(parent) {}

int SiteChoiceModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_sites.size());
}

QVariant SiteChoiceModel::data(const QModelIndex &index, int role) const
{
    // Past this check the row lies inside m_sites, which at() requires.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const Site &site = m_sites.at(index.row());
    switch (role) {
    case IDRole:
        return site.id;
    case TitleRole:
    case Qt::DisplayRole:
        return site.title;
    case SelectedRole:
        return m_selection.contains(site.id);
    default:
        return {};
    }
}

QHash<int, QByteArray> SiteChoiceModel::roleNames() const
{
    return {{IDRole, "siteID"}, {TitleRole, "title"}, {SelectedRole, "selected"}};
}

void SiteChoiceModel::setSites(const QList<Record> &sites, bool demoSuffix)
{
    beginResetModel();
    const qsizetype before = m_sites.size();
    m_sites.clear();
    for (const Record &site : sites) {
        QString title = recordTitle(site);
        if (demoSuffix && fieldNumber(site, QStringLiteral("demo")) == 1)
            title += QStringLiteral(" · Demo");
        m_sites.append({recordID(site), title});
    }
    endResetModel();
    // Announced after the reset has ended, when rowCount() already gives the new number.
    if (before != m_sites.size())
        emit countChanged();
}

void SiteChoiceModel::setSelection(const QSet<QString> &ids)
{
    if (ids == m_selection)
        return;
    m_selection = ids;
    // With no rows the last index would be row -1, so only selectionChanged is sent.
    if (!m_sites.isEmpty())
        emit dataChanged(index(0), index(int(m_sites.size()) - 1), {SelectedRole});
    emit selectionChanged();
}

QStringList SiteChoiceModel::sortedSelection() const
{
    QStringList ids(m_selection.begin(), m_selection.end());
    // A QSet has no fixed order; sorting gives equal choices equal lists. The order is that of
    // text, so "10" comes before "9".
    std::sort(ids.begin(), ids.end());
    return ids;
}

void SiteChoiceModel::setSelected(const QString &id, bool selected)
{
    if (m_selection.contains(id) == selected)
        return;
    if (selected)
        m_selection.insert(id);
    else
        m_selection.remove(id);
    // An id without a row matches nothing here, yet the choice has changed and is still announced.
    for (qsizetype row = 0; row < m_sites.size(); ++row)
        if (m_sites.at(row).id == id)
            emit dataChanged(index(int(row)), index(int(row)), {SelectedRole});
    emit selectionChanged();
}

QList<Record> offeredSites(const QList<Record> &projects)
{
    QList<Record> offered;
    for (const Record &project : projects)
        if (fieldText(project, QStringLiteral("status")) != u"Archived")
            offered.append(project);
    return offered;
}
