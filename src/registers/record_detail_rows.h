#pragma once

#include <QAbstractListModel>
#include <QList>
#include <QString>
#include <QtQml/qqmlregistration.h>

// One row of a section of the record page. Each section fills the members it
// shows; the others stay empty.
struct DetailRow {
    QString rowId; // identity of the row (field key, record id, position)
    QString title; // label or first line
    QString value; // value or second line
    QString note; // third line (comments, notes, date)
    QString status; // a status chip's word, "" for none
    bool flag = false; // a per-section switch: multi-line field, reversed entry, empty notes
    int index = 0; // position in the section, counted from 0

    bool operator==(const DetailRow &) const = default;
};

// The rows of one section of the record page, replaced as a whole whenever the
// workspace data they come from changes (and only then).
class DetailRows : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Rows belong to the record page.")
    Q_PROPERTY(int count READ count NOTIFY countChanged)

public:
    enum Role { RowIdRole = Qt::UserRole + 1, TitleRole, ValueRole, NoteRole, StatusRole, FlagRole, IndexRole };

    using QAbstractListModel::QAbstractListModel;

    int count() const { return int(m_rows.size()); }
    const QList<DetailRow> &rows() const { return m_rows; }
    // Resets the model when the rows differ from the current ones.
    void setRows(const QList<DetailRow> &rows);

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

signals:
    void countChanged();

private:
    QList<DetailRow> m_rows;
};
