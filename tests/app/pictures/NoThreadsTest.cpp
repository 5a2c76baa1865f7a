// The decode takes no thread from Qt's pool: with the pool's only thread
// held, every kind of picture still decodes and fits to the frame. Where
// no thread can be made, a decode that waited for one would wait for ever.
#include <gtest/gtest.h>

#include <QImage>
#include <QSemaphore>
#include <QThreadPool>
#include <atomic>

#include "app/pictures/FrameFit.h"
#include "app/pictures/PictureDecode.h"
#include "app/pictures/PictureFile.h"
#include "tests/support/TestFiles.h"

namespace {

// Holds the global pool's one thread until released, or until the
// longest any decode here could take has passed many times over.
class HeldPool {
  public:
    HeldPool() : pool_(*QThreadPool::globalInstance()), threads_(pool_.maxThreadCount()) {
        pool_.setMaxThreadCount(1);
        pool_.start([this] {
            started_.release();
            timedOut_ = !release_.tryAcquire(1, 60000);
        });
        started_.acquire();
    }
    ~HeldPool() {
        Release();
        pool_.setMaxThreadCount(threads_);
    }
    HeldPool(const HeldPool&) = delete;
    HeldPool& operator=(const HeldPool&) = delete;

    // True when the pool was still held: nothing had waited for it.
    bool Release() {
        release_.release();
        pool_.waitForDone();
        return !timedOut_;
    }

  private:
    QThreadPool& pool_;
    int threads_;
    QSemaphore started_;
    QSemaphore release_;
    std::atomic<bool> timedOut_{false};
};

QImage Picture(QImage::Format format) {
    QImage image(700, 500, format);
    if (format == QImage::Format_Indexed8) {
        image.setColorTable({qRgb(10, 20, 30), qRgb(200, 100, 50)});
    }
    image.fill(1);
    for (int x = 0; x < image.width(); x += 7) {
        image.setPixel(x, x % image.height(), format == QImage::Format_Indexed8 ? 0 : 0xff102030);
    }
    return image;
}

TEST(NoThreadsTest, EveryDepthDecodesAndFitsWithThePoolHeld) {
    const testsupport::ScratchFolder folder("no-threads");
    for (const QImage::Format format :
         {QImage::Format_RGBA64, QImage::Format_Grayscale16, QImage::Format_ARGB32,
          QImage::Format_RGB32, QImage::Format_Indexed8, QImage::Format_Grayscale8}) {
        const std::string path = folder.File("picture" + std::to_string(format) + ".png");
        const QImage written = Picture(format);
        ASSERT_TRUE(written.save(QString::fromStdString(path)));
        HeldPool held;
        const DecodedPicture decoded = DecodePicture(UserPicture(QString::fromStdString(path)));
        const DecodedPicture padded =
            FitToFrame(DecodePicture(UserPicture(QString::fromStdString(path))), QSize(800, 600),
                       FrameFit::Pad, qRgb(0, 0, 0));
        EXPECT_TRUE(held.Release()) << "format " << format << " waited for the pool";
        EXPECT_EQ(decoded.Width(), 700);
        EXPECT_EQ(padded.Width(), 800);
    }
}

}  // namespace
