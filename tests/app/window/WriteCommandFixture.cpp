/*
 * Implements the fixture behind the write-command tests. SetUp builds the window through
 * WindowTest, puts back the standard error box, makes a scratch folder and shows the window
 * active; TearDown finalizes the writer and empties Bitmaps before the base class destroys the
 * window. PressWrite sets up a ModalScript before clicking Button1, so the windows the click opens
 * are answered and recorded. The free helpers turn a preset's stored picture into a BGR frame,
 * count the bytes in which two frames differ, and list what the windows showed.
 */
#include "WriteCommandFixture.h"

#include <stdlib.h>

#include <algorithm>
#include <fstream>
#include <sstream>

#include "writer/AviWriter_Single_Compressed.h"

namespace apptest {

void WriteCommandTest::SetUp() {
    WindowTest::SetUp();
    // The standard error box, so that an error shows up as a window like the
    // result box does and the script sees it.
    Application->SetErrorBox({});
    scratch_ = std::make_unique<testsupport::ScratchFolder>("write-command");
    // folder_ caches the scratch path that PathOf joins names to.
    folder_ = scratch_->Path();
    ShowActive();
}

void WriteCommandTest::TearDown() {
    // The window and its preview bitmap go away with the test; the writer's
    // list must not point at them, nor may a write be left half done.
    FinalizeAviWriter();
    Bitmaps.Clear();
    scratch_.reset();
    WindowTest::TearDown();
}

std::vector<SeenWindow> WriteCommandTest::PressWrite(std::vector<Step> steps,
                                                     ProgressDialog progress) {
    // The script must exist before the click, because the windows the click opens are answered
    // while the click is still running.
    ModalScript script(std::move(steps), progress);
    QTest::mouseClick(form->Button1, Qt::LeftButton);
    return script.Seen();
}

void WriteCommandTest::Click(QWidget* control) {
    QTest::mouseClick(control, Qt::LeftButton);
}

void WriteCommandTest::TypeFileName(const QString& name) {
    QTest::mouseClick(form->Edit1, Qt::LeftButton);
    // Select all, then Delete, so the typed name replaces the old text instead of adding to it.
    QTest::keyClick(form->Edit1, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(form->Edit1, Qt::Key_Delete);
    QTest::keyClicks(form->Edit1, name);
}

std::vector<std::string> WriteCommandTest::FolderContents() const {
    return scratch_->Names();
}

bool WriteCommandTest::PreviewShows(int index) {
    TBitmap& preset = Preset(index);
    return Preview().Width() == preset.Width() && Preview().Height() == preset.Height() &&
           Preview().PixelFormat() == preset.PixelFormat() &&
           ImageOfBitmap(Preview()) == ImageOfBitmap(preset);
}

testsupport::BgrImage PresetFrame(TForm1& form, int index, int width, int height) {
    auto* control = form.FindComponent(QStringLiteral("Image%1").arg(index + 1));
    // The control's "Picture" property is taken as a file path and decoded with QImage.
    const QImage stored(control->property("Picture").toString());
    const QImage rgb = stored.copy(0, 0, width, height).convertToFormat(QImage::Format_RGB888);
    testsupport::BgrImage frame{width, height, {}};
    frame.pixels.resize(static_cast<std::size_t>(width) * height * 3);
    for (int y = 0; y < height; ++y) {
        const uchar* row = rgb.constScanLine(y);
        for (int x = 0; x < width; ++x) {
            std::uint8_t* out = frame.Pixel(x, y);
            // Qt's RGB bytes go out reversed: a row pixel (10,20,30) becomes (30,20,10).
            out[0] = row[x * 3 + 2];
            out[1] = row[x * 3 + 1];
            out[2] = row[x * 3];
        }
    }
    return frame;
}

long long DifferingBytes(const testsupport::BgrImage& a, const testsupport::BgrImage& b) {
    if (a.width != b.width || a.height != b.height || a.pixels.size() != b.pixels.size()) {
        return -1;
    }
    long long count = 0;
    for (std::size_t i = 0; i < a.pixels.size(); ++i) {
        count += a.pixels[i] != b.pixels[i] ? 1 : 0;
    }
    return count;
}

std::string Describe(const std::vector<SeenWindow>& windows) {
    std::string text;
    for (const SeenWindow& window : windows) {
        text += "[" + window.caption.toStdString() + "] " + window.text.toStdString() + "\n";
    }
    return text;
}

}  // namespace apptest
