#pragma once

#include "foundation/storage/serial_executor.h"

#include <QByteArray>
#include <QCoroTask>
#include <QImage>
#include <QSize>
#include <QString>
#include <QUrl>
#include <memory>
#include <optional>

// Every photograph taken or chosen in the application is kept and uploaded in
// one form: an upright, opaque JPEG (quality 80) of at most 2048 pixels on its
// longest side and at most 5,242,880 bytes, redrawn from the pixels alone so
// that nothing of the source file's metadata (location, camera, orientation
// tag) is carried over.
namespace photos {

inline constexpr int longestSide = 2048;
inline constexpr qsizetype byteLimit = 5242880;
inline constexpr int jpegQuality = 80;
// The longest side of a pending photograph's thumbnail.
inline constexpr int thumbnailSide = 192;
// A chosen file longer than this is refused as too large before it is
// decoded; read no more than one byte past it (readAtMost).
inline constexpr qint64 sourceByteLimit = 64 * 1024 * 1024;

// Why a preparation gave no photograph. Each screen words these its own way.
enum class PhotoFault {
    None,
    // The bytes are not a picture the decoders read.
    Unreadable,
    // The picture could not be redrawn or encoded.
    NotPrepared,
    // The JPEG came out longer than byteLimit.
    TooLarge,
};

struct PreparedPhoto {
    QByteArray jpeg; // empty unless fault is None
    PhotoFault fault = PhotoFault::None;
    bool ok() const { return fault == PhotoFault::None; }
};

// The pixel size a picture of `size` is redrawn at: scaled so that its
// longest side is at most longestSide, never enlarged, aspect ratio kept.
// An empty size stays as it is.
QSize preparedSize(QSize size);

// None for JPEG bytes within the limit (exactly byteLimit passes), TooLarge
// above it, NotPrepared for no bytes at all.
PhotoFault checkPreparedBytes(const QByteArray &jpeg);

// Redraws the picture (upright as given) at preparedSize on white and encodes
// it. Transparent areas come out white.
PreparedPhoto renderPhoto(const QImage &picture);

// Decodes the bytes of a picture file upright (its orientation tag applied),
// at no more than preparedSize, and renders it.
PreparedPhoto preparePhotoData(const QByteArray &fileBytes);

// What a chosen photograph file gave: its preparation; or, when the file
// could not be read, the sentence why (readChosenFile's) and no preparation;
// or neither, for an empty file.
struct ChosenPhoto {
    std::optional<PreparedPhoto> prepared;
    QString failure;
};

// Reads a chosen photograph file (readChosenFile: a regular file only) and
// prepares it, on the thread it is called on. A file the system says is
// longer than sourceByteLimit is TooLarge before a byte of it is read (one
// that grew past it meanwhile, once read).
ChosenPhoto preparePhotoFile(const QString &path);

// The thumbnail of a photograph's bytes: decoded upright at a scaled size
// whose longest side is at most thumbnailSide (a 4:3 photograph gives
// 192 × 144), never enlarged, encoded as JPEG. Empty when the bytes do not
// decode.
QByteArray thumbnailData(const QByteArray &imageBytes);

// The company screens' sentence for a photograph that cannot be made within
// the limits.
QString tooLargeText();
// The sentence for a chosen file that is not a picture.
QString unreadableText();

// renderPhoto for the company screens: the JPEG bytes, or TarvelError
// tooLargeText() for every failure.
QByteArray preparePhoto(const QImage &picture);

// Runs preparations away from the main thread, one at a time, on one thread
// of its own. Await the tasks from the main thread.
class PhotoPreparer {
public:
    static std::shared_ptr<PhotoPreparer> shared();

    // preparePhotoFile of a chosen file's address (a local file, else the
    // address's text as a path), queued behind the preparations.
    QCoro::Task<ChosenPhoto> prepareFile(QUrl file);
    QCoro::Task<PreparedPhoto> prepareImage(QImage picture);
    // thumbnailData, queued behind the preparations.
    QCoro::Task<QByteArray> thumbnail(QByteArray imageBytes);

private:
    SerialExecutor m_executor;
};

} // namespace photos
