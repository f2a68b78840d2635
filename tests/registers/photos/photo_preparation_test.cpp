/*
 * Checks how photographs become JPEGs of bounded size, starting from encoded bytes, an image in
 * memory or a chosen file, and how thumbnails are made. The input is built on the spot: halves
 * paints a two-coloured image, encoded writes it as PNG or JPEG, and withOrientation splices a tag
 * into the JPEG. Results are read back through decoded, which leaves an orientation tag unapplied,
 * so sizes and colours are compared as they are stored. The plain functions are called directly,
 * while those of PhotoPreparer go through runTask to get their result.
 */
#include "foundation/model/tarvel_error.h"
#include "registers/photos/photo_preparation.h"
#include "support/test_support.h"

#include <QBuffer>
#include <QFile>
#include <QImageReader>
#include <QImageWriter>
#include <QPainter>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sys/stat.h>

using namespace photos;

namespace {

// A failed write is recorded without stopping, so the caller still gets whatever bytes reached the
// buffer.
QByteArray encoded(const QImage &image, const char *format)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    EXPECT_TRUE(writer.write(image)) << writer.errorString().toStdString();
    return bytes;
}

QImage decoded(const QByteArray &bytes, QByteArray *format = nullptr)
{
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    // With the transform on, the sideways picture would come back as 200×400 and the check of its
    // stored size could not hold.
    reader.setAutoTransform(false);
    // Asked before read(), while the device still stands at the start of the data from which the
    // format is detected.
    if (format)
        *format = reader.format();
    return reader.read();
}

// A picture whose left half is red and right half blue.
QImage halves(QSize size)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(Qt::blue);
    // The painter is a temporary that ends with this statement, so painting is finished before the
    // image is returned.
    QPainter(&image).fillRect(QRect(0, 0, size.width() / 2, size.height()), Qt::red);
    return image;
}

// A JPEG carrying an orientation tag: 6 means "turn 90 degrees clockwise to
// show it upright", as cameras held upright write it.
QByteArray withOrientation(const QByteArray &jpeg, quint8 orientation)
{
    // The orientation goes in as one raw byte between two fixed runs of hex; 6 becomes the byte
    // 06.
    const QByteArray tiff = QByteArray::fromHex("4d4d002a00000008" "0001" "011200030000000100") + char(orientation)
        + QByteArray::fromHex("0000" "00000000");
    // The explicit size keeps the two zero bytes; without it the array would end after "Exif".
    const QByteArray payload = QByteArray("Exif\0\0", 6) + tiff;
    QByteArray segment = QByteArray::fromHex("ffe1");
    // The length counts its own two bytes but not the marker before it. Here the payload is 6 + 26
    // = 32 bytes, so the length is 34, written high byte first as 00 22.
    const int length = int(payload.size()) + 2;
    segment.append(char(length >> 8)).append(char(length & 0xff)).append(payload);
    // The segment goes straight after the two bytes that open a JPEG; the rest follows unchanged.
    return jpeg.left(2) + segment + jpeg.mid(2);
}

// The bytes this process has read from files, pipes and the like so far
// (every thread's), as the system counts them.
qint64 bytesReadSoFar()
{
    QFile io(QStringLiteral("/proc/self/io"));
    EXPECT_TRUE(io.open(QIODevice::ReadOnly));
    for (const QByteArray &line : io.readAll().split('\n')) {
        // The prefix is six characters long, so mid(6) leaves the number with its leading space,
        // which trimmed() removes.
        if (line.startsWith("rchar:"))
            return line.mid(6).trimmed().toLongLong();
    }
    ADD_FAILURE() << "no rchar in /proc/self/io";
    return 0;
}

// JPEG is lossy, so colours are compared per channel with some slack: for an expected 255, 232
// still passes and 231 does not.
bool near(QColor actual, QColor expected)
{
    return std::abs(actual.red() - expected.red()) < 24 && std::abs(actual.green() - expected.green()) < 24
        && std::abs(actual.blue() - expected.blue()) < 24;
}

} // namespace

TEST(PhotoPreparation, ScalesTheLongestSideToAtMost2048WithoutEnlarging)
{
    struct Case {
        QSize source;
        QSize prepared;
    };
    // The longer side is brought to 2048 and the other follows: 3024 × 2048 / 4032 = 1536. The
    // last two cases sit on the limit and one pixel over it.
    const Case cases[] = {
        {{4032, 3024}, {2048, 1536}}, {{3024, 4032}, {1536, 2048}}, {{640, 480}, {640, 480}},
        {{1000, 800}, {1000, 800}},   {{2048, 100}, {2048, 100}},   {{2049, 2049}, {2048, 2048}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(QStringLiteral("%1x%2").arg(c.source.width()).arg(c.source.height()).toStdString());
        EXPECT_EQ(preparedSize(c.source), c.prepared);
        // The source is a PNG, so the format check below shows that even a picture small enough to
        // keep its size is encoded again as JPEG.
        const PreparedPhoto fromFile = preparePhotoData(encoded(halves(c.source), "png"));
        ASSERT_TRUE(fromFile.ok());
        QByteArray format;
        EXPECT_EQ(decoded(fromFile.jpeg, &format).size(), c.prepared);
        EXPECT_EQ(format, "jpeg");
        EXPECT_EQ(decoded(preparePhoto(halves(c.source))).size(), c.prepared);
    }
}

TEST(PhotoPreparation, TurnsARotatedPhotographUprightAndDropsItsMetadata)
{
    const QByteArray sideways = withOrientation(encoded(halves({400, 200}), "jpeg"), 6);
    // Confirms the starting point: if the helper had already turned the picture, the 200×400 below
    // would prove nothing.
    ASSERT_EQ(decoded(sideways).size(), QSize(400, 200)); // as stored

    const PreparedPhoto prepared = preparePhotoData(sideways);
    ASSERT_TRUE(prepared.ok());
    const QImage upright = decoded(prepared.jpeg);
    ASSERT_EQ(upright.size(), QSize(200, 400));
    // The stored left half (red) is the top once turned clockwise.
    EXPECT_TRUE(near(upright.pixelColor(100, 50), Qt::red));
    // The colours meet at row 200, so rows 50 and 350 lie well clear of the blur that compression
    // leaves at the edge.
    EXPECT_TRUE(near(upright.pixelColor(100, 350), Qt::blue));
    // A tag left in place would make a viewer turn the already upright picture a second time.
    EXPECT_FALSE(prepared.jpeg.contains("Exif"));
}

TEST(PhotoPreparation, FillsTransparentAreasWithWhite)
{
    QImage image(300, 200, QImage::Format_ARGB32);
    // Qt's transparent colour is black with zero alpha, so dropping the alpha channel without a
    // white ground would give black areas.
    image.fill(Qt::transparent);
    QPainter(&image).fillRect(QRect(0, 0, 100, 200), QColor(0, 128, 0));

    // Both ways in must flatten alike: encoded bytes through preparePhotoData and an image in
    // memory through renderPhoto.
    for (const PreparedPhoto &prepared : {preparePhotoData(encoded(image, "png")), renderPhoto(image)}) {
        ASSERT_TRUE(prepared.ok());
        const QImage result = decoded(prepared.jpeg);
        EXPECT_FALSE(result.hasAlphaChannel());
        EXPECT_TRUE(near(result.pixelColor(250, 100), Qt::white));
        EXPECT_TRUE(near(result.pixelColor(50, 100), QColor(0, 128, 0)));
    }
}

TEST(PhotoPreparation, RefusesWhatIsNoPictureOrComesOutTooLarge)
{
    EXPECT_EQ(preparePhotoData("not a picture").fault, PhotoFault::Unreadable);
    EXPECT_EQ(preparePhotoData(QByteArray()).fault, PhotoFault::Unreadable);
    // Forty bytes keep the PNG signature and header but not the pixels, so recognising the format
    // is not enough to pass.
    EXPECT_EQ(preparePhotoData(encoded(halves({64, 64}), "png").left(40)).fault, PhotoFault::Unreadable);
    EXPECT_EQ(renderPhoto(QImage()).fault, PhotoFault::NotPrepared);

    // The limit itself is allowed and one byte more is not. The filler is no JPEG, so this check
    // goes by length alone.
    EXPECT_EQ(checkPreparedBytes(QByteArray(byteLimit, 'x')), PhotoFault::None);
    EXPECT_EQ(checkPreparedBytes(QByteArray(byteLimit + 1, 'x')), PhotoFault::TooLarge);
    EXPECT_EQ(checkPreparedBytes(QByteArray()), PhotoFault::NotPrepared);

    try {
        preparePhoto(QImage());
        // Reached when nothing was thrown; without it a missing exception would pass unnoticed.
        ADD_FAILURE() << "an empty picture was prepared";
    } catch (const TarvelError &error) {
        EXPECT_EQ(error.errorDescription(), "This image is too large. Choose a smaller photograph.");
    }
}

// A pending row's thumbnail is made here, at its own small size: the longest
// side at most 192 pixels (a 4:3 photograph gives 192 × 144), upright, never
// enlarged; bytes that are no picture give none.
TEST(PhotoPreparation, ThumbnailsKeepTheLongestSideWithin192)
{
    // The sideways case is stored as 400×300, stands 300×400 once turned, and so shrinks to
    // 144×192; scaling without turning would give 192×144.
    const struct {
        const char *name;
        QByteArray bytes;
        QSize size; // empty: no thumbnail
    } cases[] = {
        {"landscape 4:3", encoded(halves({4032, 3024}), "jpeg"), {192, 144}},
        {"portrait 3:4", encoded(halves({3024, 4032}), "jpeg"), {144, 192}},
        {"square", encoded(halves({2048, 2048}), "jpeg"), {192, 192}},
        {"small stays small", encoded(halves({120, 90}), "jpeg"), {120, 90}},
        {"stored sideways", withOrientation(encoded(halves({400, 300}), "jpeg"), 6), {144, 192}},
        {"no picture", QByteArray("garbage"), {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QByteArray thumbnail = thumbnailData(c.bytes);
        if (c.size.isEmpty()) {
            EXPECT_TRUE(thumbnail.isEmpty());
            continue;
        }
        QByteArray format;
        EXPECT_EQ(decoded(thumbnail, &format).size(), c.size);
        EXPECT_EQ(format, "jpeg");
        // The shared preparer must give the same bytes as the direct call, not merely a picture of
        // the same size.
        EXPECT_EQ(runTask(PhotoPreparer::shared()->thumbnail(c.bytes)), thumbnail);
    }
}

// A chosen file is read and prepared. One the system says is longer than
// the source limit is refused as too large before a byte of it is read (the
// bytes this process reads tell); an empty one gives nothing; one that
// cannot be read gives the reason and nothing else.
TEST(PhotoPreparation, ReadsAChosenFileOnlyWithinTheSourceLimit)
{
    QTemporaryDir folder;
    const auto write = [&](const char *name, const QByteArray &bytes, qint64 size) {
        QFile file(folder.filePath(QLatin1String(name)));
        // The resize comes after the write: for huge.jpg it extends the file past the limit
        // without writing that much data, and for the others it leaves the size as it is.
        EXPECT_TRUE(file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() && file.resize(size));
    };
    const QByteArray jpeg = encoded(halves({400, 300}), "jpeg");
    write("photo.jpg", jpeg, jpeg.size());
    write("notes.jpg", "not pixels", 10);
    write("empty.jpg", {}, 0);
    write("huge.jpg", jpeg, sourceByteLimit + 1); // a picture at its start
    // A pipe with no writer: an ordinary blocking open for reading would wait on it forever, so
    // its type has to be noticed first.
    ASSERT_EQ(::mkfifo(QFile::encodeName(folder.filePath("silent.jpg")).constData(), 0600), 0);
    struct Case {
        const char *name;
        // PhotoFault::None means a preparation that succeeded, which differs from having no
        // preparation at all.
        std::optional<PhotoFault> fault; // none: no preparation
        QString failure = {};
    };
    const Case cases[] = {
        {"photo.jpg", PhotoFault::None},
        {"notes.jpg", PhotoFault::Unreadable},
        {"empty.jpg", std::nullopt},
        {"huge.jpg", PhotoFault::TooLarge},
        {"silent.jpg", std::nullopt, "The file “silent.jpg” couldn’t be opened because it isn’t a regular file."},
        {"gone.jpg", std::nullopt, "The file “gone.jpg” couldn’t be opened. (No such file or directory)"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const qint64 before = bytesReadSoFar();
        const ChosenPhoto chosen = preparePhotoFile(folder.filePath(QLatin1String(c.name)));
        // The counter covers the whole process, so the bound leaves room for the small files and
        // for reading the counter itself.
        EXPECT_LT(bytesReadSoFar() - before, 1024 * 1024);
        EXPECT_EQ(chosen.prepared ? std::optional(chosen.prepared->fault) : std::nullopt, c.fault);
        EXPECT_EQ(chosen.failure, c.failure);
    }
}

TEST(PhotoPreparation, PreparesAwayFromTheMainThread)
{
    const auto preparer = PhotoPreparer::shared();
    QTemporaryDir folder;
    QFile file(folder.filePath("photo.jpg"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly) && file.write(encoded(halves({4032, 3024}), "jpeg")) > 0);
    // Closed first, so that buffered bytes are on disk before the preparer opens the file by its
    // path.
    file.close();
    const ChosenPhoto fromFile = runTask(preparer->prepareFile(QUrl::fromLocalFile(file.fileName())));
    ASSERT_TRUE(fromFile.prepared && fromFile.prepared->ok());
    EXPECT_EQ(decoded(fromFile.prepared->jpeg).size(), QSize(2048, 1536));
    const PreparedPhoto fromImage = runTask(preparer->prepareImage(halves({300, 300})));
    EXPECT_EQ(decoded(fromImage.jpeg).size(), QSize(300, 300));
    // A file that cannot be opened comes back through the task as a failure text in the result, as
    // in the direct call.
    EXPECT_EQ(runTask(preparer->prepareFile(QUrl::fromLocalFile(folder.filePath("gone.jpg")))).failure,
              "The file “gone.jpg” couldn’t be opened. (No such file or directory)");
}
