#pragma once

#include "foundation/model/json.h"
#include "foundation/schema/crew_preview.h"

#include <QObject>
#include <QtQml/qqmlregistration.h>
#include <optional>

class RowModel;
class TechnicianDiaryController;
Q_MOC_INCLUDE("ui/row_model.h")

// The technician diary's "Crew attendance": the crew rows, the menu of crew
// members without a row yet, and the import of the planned crew, the visit's
// crew or the previous visit's crew, shown as a preview before it is added.
// The attendance rows live in the controller (they go with its device draft);
// this object reads and changes them through it. The company editor's
// DiaryCrew keeps apart: its rows start without an employee, its menu lists
// the whole crew and its import picks the previous visit by another rule.
class FieldDiaryCrew : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Held by the technician diary controller.")

    Q_PROPERTY(QString importDate READ importDate WRITE setImportDate NOTIFY importDateChanged)
    Q_PROPERTY(bool hasVisit READ hasVisit NOTIFY changed)
    Q_PROPERTY(QString visitLine READ visitLine NOTIFY changed)
    Q_PROPERTY(QString previousCrewLabel READ previousCrewLabel NOTIFY changed)
    Q_PROPERTY(bool hasPreview READ hasPreview NOTIFY previewChanged)
    Q_PROPERTY(QString previewSummary READ previewSummary NOTIFY previewChanged)
    Q_PROPERTY(QString previewTotal READ previewTotal NOTIFY previewChanged)
    Q_PROPERTY(QString previewSplit READ previewSplit NOTIFY previewChanged)
    // role line
    Q_PROPERTY(RowModel *previewRows READ previewRows CONSTANT)
    // roles title, start, finish, breakText, and startInError, finishInError,
    // breakInError: a save refused that time or break
    Q_PROPERTY(RowModel *crewRows READ crewRows CONSTANT)
    // roles id, title: crew members without a row yet
    Q_PROPERTY(RowModel *crewMenu READ crewMenu CONSTANT)

public:
    explicit FieldDiaryCrew(TechnicianDiaryController *diary);

    QString importDate() const { return m_importDate; }
    void setImportDate(const QString &date);
    bool hasVisit() const;
    QString visitLine() const;
    QString previousCrewLabel() const;
    bool hasPreview() const { return m_preview.has_value(); }
    const std::optional<DiaryCrewPreview> &preview() const { return m_preview; }
    QString previewSummary() const;
    QString previewTotal() const;
    QString previewSplit() const;
    RowModel *previewRows() const { return m_previewRows; }
    RowModel *crewRows() const { return m_crewRows; }
    RowModel *crewMenu() const { return m_crewMenu; }

    // A field of attendance row `index`; numeric fields store the text read
    // as a number, 0 when it does not read. A write outside the list is ignored.
    Q_INVOKABLE QString rowText(int index, const QString &key) const;
    Q_INVOKABLE void setRowText(int index, const QString &key, const QString &text, bool numeric);
    Q_INVOKABLE void addCrewMember(const QString &employeeID);
    Q_INVOKABLE void removeCrewMember(int index);
    Q_INVOKABLE void previewPlannedCrew();
    Q_INVOKABLE void previewVisitCrew();
    Q_INVOKABLE void previewPreviousCrew();
    Q_INVOKABLE void addPreviewedCrew();

    // The rows drawn, after the attendance or the profile changed.
    void refresh();

signals:
    void changed();
    void importDateChanged();
    void previewChanged();

private:
    void setPreview(const std::optional<DiaryCrewPreview> &preview);
    void showPreview(const QList<Record> &rows, const std::optional<Record> &visit);

    TechnicianDiaryController *m_diary;
    QString m_importDate;
    std::optional<DiaryCrewPreview> m_preview;
    RowModel *m_previewRows;
    RowModel *m_crewRows;
    RowModel *m_crewMenu;
};
