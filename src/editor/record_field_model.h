#pragma once

#include <QAbstractListModel>
#include <QList>
#include <QString>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

// One schema field as the record editor draws it.
struct EditorFieldRow {
    QString key;
    QString label;
    // "lookup", "select", "date", "time", "textarea", "number" or "text".
    QString control;
    // The stored value's text.
    QString text;
    // The label line of a text entry: the label, plus " · optional" unless required.
    QString entryLabel;
    // {id, title} entries of a menu.
    QVariantList choices;
    // The field's message from the last save, "" for none.
    QString error;
    bool locked = false;

    bool operator==(const EditorFieldRow &) const = default;
};

// The fields of one section of the record editor, in schema order. Setting
// rows with the same keys updates them in place, so that an entry keeps its
// focus while the member types.
class RecordFieldModel : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Fields belong to a record editor.")
    Q_PROPERTY(int count READ count NOTIFY countChanged)

public:
    enum Role { KeyRole = Qt::UserRole + 1, LabelRole, ControlRole, TextRole, EntryLabelRole, ChoicesRole, ErrorRole, LockedRole };

    using QAbstractListModel::QAbstractListModel;

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    int count() const { return int(m_rows.size()); }
    const QList<EditorFieldRow> &rows() const { return m_rows; }
    // The row of a key, or null.
    const EditorFieldRow *row(const QString &key) const;
    void setRows(const QList<EditorFieldRow> &rows);

signals:
    void countChanged();

private:
    QList<EditorFieldRow> m_rows;
};
