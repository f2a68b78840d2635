#pragma once

#include "foundation/model/json.h"
#include "foundation/schema/crew_preview.h"

#include <QObject>
#include <QStringList>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>
#include <optional>

class CrewRowModel;
class RecordEditor;
Q_MOC_INCLUDE("editor/crew_row_model.h")

// The crew and attendance stage of the diary editor: the crew rows, the
// employee menu, and the import of the crew from the planned visits of a day
// or from the previous submitted visit, shown as a preview before it is
// added. The attendance rows themselves live in the editor (they are the
// form's, saved with its device draft); this object reads and changes them
// through it.
class DiaryCrew : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Held by the record editor.")

    Q_PROPERTY(CrewRowModel *crewRows READ crewRows CONSTANT)
    Q_PROPERTY(QVariantList employeeChoices READ employeeChoices NOTIFY changed)
    Q_PROPERTY(QString crewSourceDate READ crewSourceDate WRITE setCrewSourceDate NOTIFY changed)
    Q_PROPERTY(bool hasPreviousVisit READ hasPreviousVisit NOTIFY changed)
    Q_PROPERTY(bool crewPreviewShown READ crewPreviewShown NOTIFY crewPreviewChanged)
    Q_PROPERTY(QString crewPreviewSourceLine READ crewPreviewSourceLine NOTIFY crewPreviewChanged)
    Q_PROPERTY(QString crewPreviewCountLine READ crewPreviewCountLine NOTIFY crewPreviewChanged)
    Q_PROPERTY(bool crewPreviewEmpty READ crewPreviewEmpty NOTIFY crewPreviewChanged)
    Q_PROPERTY(QStringList crewPreviewLines READ crewPreviewLines NOTIFY crewPreviewChanged)
    Q_PROPERTY(QString crewPreviewSplitLine READ crewPreviewSplitLine NOTIFY crewPreviewChanged)

public:
    explicit DiaryCrew(RecordEditor *editor);

    CrewRowModel *crewRows() const { return m_crewRows; }
    QVariantList employeeChoices() const;
    bool hasPreviousVisit() const;
    QString crewSourceDate() const;
    void setCrewSourceDate(const QString &date);
    // "previous" for the previous submitted visit's time entries, anything
    // else for the planned assignments of the crew source date.
    DiaryCrewPreview makeCrewPreview(const QString &source) const;
    const std::optional<DiaryCrewPreview> &crewPreview() const { return m_crewPreview; }
    QString crewSource() const { return m_crewSource; }
    Q_INVOKABLE void previewCrew(const QString &source);
    Q_INVOKABLE void addPreviewedCrew();
    Q_INVOKABLE void addCrewMember();
    Q_INVOKABLE void removeCrewMember(int index);
    bool crewPreviewShown() const { return m_crewPreview.has_value(); }
    QString crewPreviewSourceLine() const;
    QString crewPreviewCountLine() const;
    bool crewPreviewEmpty() const { return m_crewPreview && m_crewPreview->total == 0; }
    QStringList crewPreviewLines() const;
    // One line per attendance row (employee, times and break), as the stages list it.
    QStringList attendanceLines(const QList<Record> &rows) const;
    QString crewPreviewSplitLine() const;

    // Hides the preview (the diary's date or site changed).
    void clearPreview() { setCrewPreview(std::nullopt); }
    // The rows drawn, after the editor's attendance changed.
    void refresh();

signals:
    void changed();
    void crewPreviewChanged();

private:
    void setCrewPreview(const std::optional<DiaryCrewPreview> &preview);
    QList<Record> attendance() const;

    RecordEditor *m_editor;
    CrewRowModel *m_crewRows;
    std::optional<DiaryCrewPreview> m_crewPreview;
    QString m_crewSource;
};
