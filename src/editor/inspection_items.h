#pragma once

#include <QObject>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

class RecordEditor;
class RowModel;
Q_MOC_INCLUDE("ui/row_model.h")

// The items of an inspection in the record editor: their rows, the three
// results and adding and removing an item. The items live in the editor (they
// are the form's, saved with its device draft); this object changes them
// through it.
class InspectionItems : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Held by the record editor.")

    Q_PROPERTY(bool showsInspectionItems READ showsInspectionItems NOTIFY shownChanged)
    Q_PROPERTY(RowModel *inspectionItems READ inspectionItems CONSTANT)
    Q_PROPERTY(QVariantList inspectionResults READ inspectionResults CONSTANT)

public:
    explicit InspectionItems(RecordEditor *editor);

    // The editor's module is "inspections".
    bool showsInspectionItems() const;
    RowModel *inspectionItems() const { return m_itemRows; }
    QVariantList inspectionResults() const;
    Q_INVOKABLE void addInspectionItem();
    Q_INVOKABLE void removeInspectionItem(int index);

    // The rows drawn, after the editor's items changed.
    void refresh();

signals:
    void shownChanged();

private:
    RecordEditor *m_editor;
    RowModel *m_itemRows;
};
