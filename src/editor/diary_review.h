#pragma once

#include "foundation/model/json.h"

#include <QObject>
#include <QStringList>
#include <QtQml/qqmlregistration.h>
#include <optional>

class RecordEditor;
class RowModel;
Q_MOC_INCLUDE("ui/row_model.h")

// The two parts of the diary editor that look back over the visit: the notes
// of the previous submitted visit of the site (with the carry-forward of its
// next-visit notes), and the review stage's summary of the whole diary with
// the label and state of its submit button. Everything is derived from the
// editor and its workspace whenever either changes.
class DiaryReview : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Held by the record editor.")

    Q_PROPERTY(bool showsPreviousVisit READ showsPreviousVisit NOTIFY changed)
    Q_PROPERTY(QString previousVisitTitle READ previousVisitTitle NOTIFY changed)
    Q_PROPERTY(QString previousTomorrow READ previousTomorrow NOTIFY changed)
    Q_PROPERTY(QString previousProblems READ previousProblems NOTIFY changed)
    // Title/value rows: title, value.
    Q_PROPERTY(RowModel *summary READ summary CONSTANT)
    Q_PROPERTY(QStringList crewLines READ crewLines NOTIFY changed)
    // One per work activity: line, notes.
    Q_PROPERTY(RowModel *activities READ activities CONSTANT)
    Q_PROPERTY(bool showsSubmittedWarning READ showsSubmittedWarning NOTIFY changed)
    Q_PROPERTY(QString submitLabel READ submitLabel NOTIFY changed)
    Q_PROPERTY(bool submitEnabled READ submitEnabled NOTIFY changed)

public:
    explicit DiaryReview(RecordEditor *editor);

    // The site's latest submitted visit before this diary's date (the crew
    // stage imports its crew from it), whatever form is open.
    std::optional<Record> previousSubmittedVisit() const;
    // The same, for a diary only.
    std::optional<Record> previousVisit() const;
    bool showsPreviousVisit() const;
    QString previousVisitTitle() const;
    QString previousTomorrow() const;
    QString previousProblems() const;
    // This diary's next-visit notes and the previous visit's, the empty ones
    // dropped, joined by a line break.
    static QString carriedNotes(const QString &current, const QString &previous);
    // Appends the previous visit's next-visit notes to this diary's.
    Q_INVOKABLE void carryForwardNotes();

    RowModel *summary() const { return m_summary; }
    QStringList crewLines() const;
    RowModel *activities() const { return m_activities; }
    bool showsSubmittedWarning() const;
    QString submitLabel() const;
    bool submitEnabled() const;
    // The rows of the summary, in order, as {title, value}.
    QList<QVariantMap> summaryRows() const;
    QList<QVariantMap> activityRows() const;

    void refresh();

signals:
    void changed();

private:
    bool editsSubmittedDiary() const;

    RecordEditor *m_editor;
    RowModel *m_summary;
    RowModel *m_activities;
};
