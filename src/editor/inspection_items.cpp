/*
 * Draws the editor's inspection items through a row model and changes them only by calling the
 * editor. Those calls end in the editor's refreshFields, which calls refresh here, so adding and
 * removing never touch the model themselves.
 */
#include "editor/inspection_items.h"

#include "editor/diary_work.h"
#include "editor/record_editor.h"
#include "ui/row_model.h"

InspectionItems::InspectionItems(RecordEditor *editor)
    : QObject(editor)
    , m_editor(editor)
    , m_itemRows(new RowModel({"label", "result", "comments"}, this))
{
    connect(editor, &RecordEditor::destinationChanged, this, &InspectionItems::shownChanged);
}

void InspectionItems::refresh()
{
    m_itemRows->setRows(editor::inspectionRows(m_editor->items()));
}

bool InspectionItems::showsInspectionItems() const
{
    return m_editor->available() && m_editor->destination().entity == QLatin1String("inspections");
}

QVariantList InspectionItems::inspectionResults() const
{
    return editor::inspectionResults();
}

void InspectionItems::addInspectionItem()
{
    m_editor->setItems(m_editor->items() + QList<Record>{editor::newInspectionItem()});
}

void InspectionItems::removeInspectionItem(int index)
{
    // The editor ignores an index outside the list, so a late click on a removed row does nothing.
    m_editor->removeRow(QStringLiteral("items"), index);
}
