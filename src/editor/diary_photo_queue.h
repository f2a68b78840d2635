#pragma once

#include "foundation/model/json.h"

#include <QCoroTask>
#include <QHash>
#include <QImage>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QUrl>
#include <QVariant>
#include <QtQml/qqmlregistration.h>
#include <optional>

class RecordEditor;
class RowModel;
class Workspace;
struct LocalSubmission;
Q_MOC_INCLUDE("ui/row_model.h")

// The new photographs of a diary in the record editor and their posting.
//
// The rows live in the editor (RecordEditor::photoRows, saved with its device
// draft): {"request_id", "image" (Base64 JPEG), "caption"}. This object adds
// rows from the picture library or the camera, prepared by the photos module,
// edits and removes them, and shows them with their upload state. Once the
// editor has written the diary ahead into its form, handOver() gives every row
// to the workspace as a photo submission linked to the diary.
class DiaryPhotoQueue : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Held by the record editor.")

    // One row per new photograph: number, requestId, image (QImage), hasImage,
    // caption, captionError, state, pictureLabel, removeLabel.
    Q_PROPERTY(RowModel *rows READ rows CONSTANT)
    // The diary's photographs already on the server: recordId, caption.
    Q_PROPERTY(RowModel *saved READ saved CONSTANT)
    Q_PROPERTY(bool canAdd READ canAdd NOTIFY rowsChanged)
    Q_PROPERTY(int selectionLimit READ selectionLimit NOTIFY rowsChanged)
    Q_PROPERTY(bool selecting READ selecting NOTIFY selectingChanged)
    Q_PROPERTY(bool cameraAvailable READ cameraAvailable CONSTANT)
    Q_PROPERTY(QString company READ company NOTIFY rowsChanged)

public:
    static constexpr int maximumRows = 6;
    // Why a save was refused for a photograph without a caption.
    static inline const QString missingCaptionText = QStringLiteral("Add a caption to every photograph.");

    explicit DiaryPhotoQueue(RecordEditor *editor);
    ~DiaryPhotoQueue() override;

    RowModel *rows() const { return m_rows; }
    RowModel *saved() const { return m_saved; }
    bool canAdd() const;
    int selectionLimit() const;
    bool selecting() const { return m_imports > 0; }
    bool cameraAvailable() const { return m_cameraAvailable; }
    QString company() const;
    // The photographs of the diary being edited that the workspace already
    // holds (none for a new diary).
    QList<Record> savedPhotos() const;
    // The diary's photographs: the new rows and the saved ones.
    int count() const;

    // Adds the chosen picture files in order until six rows stand. A file that
    // cannot be read stops the import with its description; one that is no
    // picture is skipped; one too large once prepared stops it with
    // "This image is too large. Choose a smaller photograph.".
    Q_INVOKABLE void importLibraryPhotos(const QList<QUrl> &files);
    QCoro::Task<void> importFiles(QList<QUrl> files);
    // Prepares a picture from the camera sheet and adds it as a row.
    Q_INVOKABLE void addCameraPhoto(const QVariant &picture);
    Q_INVOKABLE void removePhotoRow(int index);
    Q_INVOKABLE void setCaption(int index, const QString &caption);
    // Whether a row's caption is empty once white space and line ends are
    // trimmed from both ends: such a row refuses the save.
    static bool captionMissing(const Record &row);
    // Whether the last save was refused for a missing caption. While it was,
    // each row still without a caption shows missingCaptionText under its
    // caption (`captionError`); the refusal announces the first such row
    // (captionsRefused), to be brought into sight.
    void setCaptionsRefused(bool refused);
    // A new row for the prepared JPEG: a new upper-case request id, the
    // picture in Base64 and an empty caption.
    static Record newRow(const QByteArray &jpeg);

    // --- The posting ---------------------------------------------------------
    // The diary's id from the workspace's save reply ("result"."id"). A reply
    // without one throws: its photographs would be linked to nothing.
    static QString savedDiaryID(const JSONValue &reply);
    // The fields of a row's photo submission: the diary's site unchanged
    // (null without one), the diary id and the caption (null without one).
    static Record photoFields(const Record &diary, const QString &diaryID, const Record &row);
    // Hands every row to Workspace::savePhoto in order, the request id as key.
    // The first failure ends it; rows before it stay queued.
    static QCoro::Task<void> handOver(QPointer<Workspace> workspace, Record diary, QString diaryID, QList<Record> rows);
    // The workspace's message once the diary and its photographs are handed over.
    static QString closingMessage(const QString &diaryID, const QList<Record> &rows,
                                  const QList<LocalSubmission> &submissions);
    // The state of a row's photo submission, or "On this device".
    static QString stateText(const Record &row, const QList<LocalSubmission> &submissions);
    // The picture of a row; null when "image" is no Base64 picture.
    static QImage decodeImage(const Record &row);

    // Rebuilds the shown rows from the editor and the workspace.
    void refresh();
    // The decoded picture of a row (kept while the row stands).
    QImage picture(const Record &row) const;

signals:
    void rowsChanged();
    void selectingChanged();
    // A save was refused for a missing caption; `first` is the first row
    // without one.
    void captionsRefused(int first);

private:
    void setSelecting(int delta);
    void fail(const QString &message);
    void append(const QByteArray &jpeg);

    RecordEditor *m_editor;
    RowModel *m_rows;
    RowModel *m_saved;
    int m_imports = 0;
    bool m_captionsRefused = false;
    bool m_cameraAvailable = false;
    mutable QHash<QString, QImage> m_pictures;
};
