#pragma once

#include "foundation/storage/serial_executor.h"

#include <QByteArray>
#include <QCoroTask>
#include <QImage>
#include <memory>

// Prepares the diary's photographs on a thread of its own, one at a time:
// the picture is decoded upright at no more than 2048 pixels on its longer
// side, flattened onto white and encoded as a JPEG of at most 5 MiB. Every
// failure is a TarvelError with the sentence the diary shows.
class FieldPhotoPreparation {
public:
    static std::shared_ptr<FieldPhotoPreparation> shared();

    // The bytes of a picture in any format the image reader knows.
    QCoro::Task<QByteArray> preparePhoto(QByteArray bytes);
    // A picture as the camera took it.
    QCoro::Task<QByteArray> prepareCapture(QImage picture);

private:
    SerialExecutor m_executor;
};

// The work itself, on the caller's thread.
QByteArray prepareFieldPhoto(const QByteArray &bytes);
QByteArray prepareCapturedPhoto(const QImage &picture);
