#include "registers/photos/photo_preparation.h"
#include "support/test_support.h"
#include "technician/field/pending_thumbnail.h"

#include <QBuffer>
#include <QImage>
#include <QImageWriter>
#include <gtest/gtest.h>

namespace {

QString base64Jpeg(QSize size, Qt::GlobalColor colour)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    EXPECT_TRUE(QImageWriter(&buffer, "jpeg").write(image));
    return QString::fromLatin1(bytes.toBase64());
}

QImage shown(const PendingThumbnail &thumbnail)
{
    const QString prefix = QStringLiteral("data:image/jpeg;base64,");
    if (!thumbnail.source().startsWith(prefix))
        return {};
    return QImage::fromData(QByteArray::fromBase64(thumbnail.source().mid(prefix.size()).toLatin1()));
}

// Lets every thumbnail queued so far finish and hand its result back.
void drainThumbnails()
{
    runTask(photos::PhotoPreparer::shared()->thumbnail(QByteArray()));
    QCoreApplication::processEvents();
}

} // namespace

// The row's picture is the thumbnail made in C++ at 192 × 144 for a 4:3
// photograph; nothing shows (the spinner stays) for what does not decode, and
// a photograph replaced before its thumbnail came never shows.
TEST(PendingThumbnail, ShowsTheMadeThumbnailOfTheLatestPhotograph)
{
    PendingThumbnail thumbnail;
    EXPECT_EQ(thumbnail.source(), "");
    thumbnail.setImage(base64Jpeg({4032, 3024}, Qt::darkGreen));
    EXPECT_EQ(thumbnail.source(), "") << "made off the main thread";
    ASSERT_TRUE(waitUntil([&] { return !thumbnail.source().isEmpty(); }));
    EXPECT_EQ(shown(thumbnail).size(), QSize(192, 144));

    const struct {
        const char *name;
        QString image;
    } nothing[] = {{"not Base64", "%%%"}, {"not a picture", QString::fromLatin1(QByteArray("garbage").toBase64())}, {"empty", ""}};
    for (const auto &c : nothing) {
        SCOPED_TRACE(c.name);
        thumbnail.setImage(base64Jpeg({10, 10}, Qt::red));
        thumbnail.setImage(c.image);
        EXPECT_EQ(thumbnail.source(), "");
        drainThumbnails();
        EXPECT_EQ(thumbnail.source(), "") << "the earlier photograph's thumbnail is dropped";
    }

    thumbnail.setImage(base64Jpeg({300, 400}, Qt::blue));
    thumbnail.setImage(base64Jpeg({3024, 4032}, Qt::blue));
    drainThumbnails();
    ASSERT_TRUE(waitUntil([&] { return !thumbnail.source().isEmpty(); }));
    EXPECT_EQ(shown(thumbnail).size(), QSize(144, 192));
}
