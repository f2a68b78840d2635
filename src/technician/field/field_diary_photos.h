#pragma once

#include "foundation/model/json.h"

#include <QCoroTask>
#include <QImage>
#include <QList>
#include <QObject>
#include <QUrl>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

class RowModel;
class TechnicianDiaryController;
Q_MOC_INCLUDE("ui/row_model.h")

// The technician diary's "Photographs": up to six pending photographs with
// their captions, and the runs that prepare chosen files and camera pictures
// off the main thread. The photographs live in the controller (they go with
// its device draft and its submission); this object reads and changes them
// through it. The company editor's DiaryPhotoQueue keeps apart: it queues
// photographs of its own beside the form and sends them with the company's
// photo records.
class FieldDiaryPhotos : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Held by the technician diary controller.")

    Q_PROPERTY(bool photoPreparing READ photoPreparing NOTIFY photoPreparingChanged)
    Q_PROPERTY(QString photoProgress READ photoProgress NOTIFY photoPreparingChanged)
    // roles image, caption, number, error
    Q_PROPERTY(RowModel *photoRows READ photoRows CONSTANT)
    Q_PROPERTY(bool canAddPhotos READ canAddPhotos NOTIFY changed)
    Q_PROPERTY(int photoSelectionLimit READ photoSelectionLimit NOTIFY changed)
    // Why the last photo run added no photograph (or not all it was given),
    // shown beside the controls that started it; cleared when the next run starts.
    Q_PROPERTY(QString photoError READ photoError NOTIFY photoErrorChanged)

public:
    explicit FieldDiaryPhotos(TechnicianDiaryController *diary);

    bool photoPreparing() const { return m_photoPreparing; }
    QString photoProgress() const { return m_photoProgress; }
    RowModel *photoRows() const { return m_photoRows; }
    bool canAddPhotos() const;
    int photoSelectionLimit() const;
    QString photoError() const { return m_photoError; }

    Q_INVOKABLE void setCaption(int index, const QString &caption);
    Q_INVOKABLE void removePhoto(int index);
    // Appends a prepared photograph (JPEG bytes) with an empty caption;
    // false with "Choose up to six new photographs." when six are pending.
    bool appendPreparedPhoto(const QByteArray &jpeg);

    // A library run: each chosen file is read, prepared off the main thread
    // and appended, in order; the first failure stops the run.
    Q_INVOKABLE void addPhotoFiles(const QList<QUrl> &files);
    QCoro::Task<void> runLibrary(QList<QUrl> files);
    // A camera run with the picture as the camera took it (a QImage).
    Q_INVOKABLE void addCameraPicture(const QVariant &picture);
    QCoro::Task<void> runCamera(QImage picture);

    // The rows drawn, after the photographs or the field errors changed.
    void refresh();

signals:
    void changed();
    void photoPreparingChanged();
    void photoErrorChanged();

private:
    void setPhotoPreparing(bool preparing, const QString &progress = {});
    void setPhotoError(const QString &error);
    // The end of every photo run: preparation off, a draft revision counted.
    void endPhotoRun();

    TechnicianDiaryController *m_diary;
    RowModel *m_photoRows;
    bool m_photoPreparing = false;
    QString m_photoProgress;
    QString m_photoError;
};
