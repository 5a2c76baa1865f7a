// A freshly built main window per test, errors shown into a list instead of
// a box, and helpers to compare what bitmaps and controls hold.
#pragma once

#include <gtest/gtest.h>

#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <QtTest/QTest>
#include <memory>
#include <utility>
#include <vector>

#include "app/window/KeptChoices.h"
#include "app/window/Main.h"
#include "platform/vcl/BitmapToQImage.h"
#include "tests/app/frames/TestClocks.h"

class WindowTest : public ::testing::Test {
  protected:
    using Shown = std::pair<QString, QString>;  // caption, text

    void SetUp() override {
        // The choices the window keeps go to a folder of this run, never to
        // the user's own settings; each test starts without any.
        static QTemporaryDir configFolder;
        qputenv("XDG_CONFIG_HOME", configFolder.path().toLocal8Bit());
        QFile::remove(UserSettingsPath());
        Application->SetErrorBox([this](const QString& caption, const QString& text) {
            errors.emplace_back(caption, text);
        });
        form = std::make_unique<TForm1>();
        // Time stands still during a write unless a test moves it: no
        // progress dialog shows up, however slow the machine.
        form->SetWriteClock(stillClock);
    }
    void TearDown() override {
        form.reset();
        Application->SetErrorBox({});
    }

    void ShowActive() {
        form->show();
        form->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
    }

    TBitmap& Preset(int index) const {
        auto* image = qobject_cast<TImage*>(form->FindComponent(QString("Image%1").arg(index + 1)));
        return dynamic_cast<TBitmap&>(*image->Picture().Graphic());
    }
    TBitmap& Preview() const { return *form->TargetImage->Picture().Bitmap(); }

    testclocks::ManualClock stillClock;
    std::unique_ptr<TForm1> form;
    std::vector<Shown> errors;
};

// Mean difference per colour channel, 0 to 255; images of equal size.
inline double MeanDifference(const QImage& a, const QImage& b) {
    const QImage left = a.convertToFormat(QImage::Format_RGB32);
    const QImage right = b.convertToFormat(QImage::Format_RGB32);
    double sum = 0;
    for (int y = 0; y < left.height(); ++y) {
        for (int x = 0; x < left.width(); ++x) {
            const QRgb p = left.pixel(x, y);
            const QRgb q = right.pixel(x, y);
            sum += std::abs(qRed(p) - qRed(q)) + std::abs(qGreen(p) - qGreen(q)) +
                   std::abs(qBlue(p) - qBlue(q));
        }
    }
    return sum / (3.0 * left.width() * left.height());
}

// What an image control of size shows of bitmap when it stretches it.
inline QImage Stretched(TBitmap& bitmap, QSize size) {
    return ImageOfBitmap(bitmap).scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}
