/*
 * Drives a CameraCapture by direct calls, with a scripted camera in place of a real one. Each test
 * installs the camera factory before it builds the capture object, then starts it, takes or
 * cancels, and reads the signals and state that remain. The factory is shared state outside the
 * object, so the fixture clears it after each test.
 */
#include "registers/photos/camera_capture.h"
#include "registers/photos/camera_device.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

namespace {

class CameraCaptureTest : public testing::Test {
protected:
    void TearDown() override { setCameraFactory({}); }

    void install(bool available, QImage picture = {}, QString failure = {})
    {
        // Captures by copy: the factory runs after install has returned, when its parameters are
        // gone.
        setCameraFactory([=] { return std::make_unique<StillCamera>(available, picture, failure); });
    }

    static QImage picture()
    {
        // A new QImage holds undefined pixels, so the fill is what makes two separate calls
        // compare equal.
        QImage image(40, 30, QImage::Format_RGB32);
        image.fill(Qt::darkGreen);
        return image;
    }
};

} // namespace

TEST_F(CameraCaptureTest, DeliversTheTakenPictureAndThenCloses)
{
    install(true, picture());
    CameraCapture camera;
    ASSERT_TRUE(camera.available());
    QStringList order;
    QImage delivered;
    QObject::connect(&camera, &CameraCapture::captured, [&](const QImage &image) {
        order << "captured";
        delivered = image;
    });
    // Both handlers append to one list, which proves the order of the signals and not just that
    // each arrived.
    QObject::connect(&camera, &CameraCapture::dismissed, [&] { order << "dismissed"; });

    camera.start();
    EXPECT_TRUE(camera.active());
    EXPECT_EQ(camera.frame(), picture()); // the viewfinder
    camera.takePicture();

    EXPECT_EQ(order, (QStringList{"captured", "dismissed"}));
    EXPECT_EQ(delivered, picture());
    EXPECT_FALSE(camera.active());
    EXPECT_TRUE(camera.frame().isNull());
}

TEST_F(CameraCaptureTest, CancelAndAFailedCaptureCloseWithoutAPicture)
{
    // The empty text stands for the cancel path; the other makes takePicture fail with that
    // message.
    for (const QString &failure : {QString(), QStringLiteral("Sensor busy")}) {
        install(true, picture(), failure);
        CameraCapture camera;
        QSignalSpy captured(&camera, &CameraCapture::captured);
        QSignalSpy dismissed(&camera, &CameraCapture::dismissed);
        camera.start();
        if (failure.isEmpty())
            camera.cancel();
        else
            camera.takePicture();
        EXPECT_EQ(captured.count(), 0);
        EXPECT_EQ(dismissed.count(), 1);
        EXPECT_FALSE(camera.active());
        camera.cancel(); // closing the closed sheet again does nothing
        EXPECT_EQ(dismissed.count(), 1);
    }
}

TEST_F(CameraCaptureTest, WithoutACameraNothingStartsAndThePlainSentenceShows)
{
    install(false);
    CameraCapture camera;
    EXPECT_FALSE(camera.available());
    QSignalSpy captured(&camera, &CameraCapture::captured);
    camera.start();
    // Taking a picture after a start that did not succeed must be harmless too.
    camera.takePicture();
    EXPECT_FALSE(camera.active());
    EXPECT_EQ(captured.count(), 0);
    EXPECT_EQ(camera.error(), CameraCapture::unavailableText());
}
