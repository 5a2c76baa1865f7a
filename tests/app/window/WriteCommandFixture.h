// The main window with the real compression dialog and the real boxes, a
// private folder for the files it writes, and the frames each file must hold
// as the preset BMP files give them.
#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "ModalScript.h"
#include "WindowFixture.h"
#include "tests/support/AviProbe.h"
#include "tests/support/TestFiles.h"

namespace apptest {

class WriteCommandTest : public WindowTest {
  protected:
    void SetUp() override;
    void TearDown() override;

    // Clicks "Write Images to AVI File" and answers the windows it opens with
    // steps; returns what each window showed.
    std::vector<SeenWindow> PressWrite(std::vector<Step> steps,
                                       ProgressDialog progress = ProgressDialog::Ignored);

    // Clicks a control with the mouse: a radio button, for one.
    void Click(QWidget* control);
    // Replaces the text of Edit1 by typing name into it.
    void TypeFileName(const QString& name);

    std::string PathOf(const std::string& name) const { return (folder_ / name).string(); }
    // The names in the folder, sorted.
    std::vector<std::string> FolderContents() const;

    // True when the preview holds exactly the pixels of preset index.
    bool PreviewShows(int index);

    std::unique_ptr<testsupport::ScratchFolder> scratch_;
    std::filesystem::path folder_;
};

// Preset index as its BMP file decodes with Qt's own reader, converted to 24
// bits and cut to width x height at its top-left corner.
testsupport::BgrImage PresetFrame(TForm1& form, int index, int width, int height);

// Number of bytes in which two pictures of one size differ; -1 when the sizes
// differ.
long long DifferingBytes(const testsupport::BgrImage& a, const testsupport::BgrImage& b);

// A caption-and-text view of the windows, for messages that show what came up.
std::string Describe(const std::vector<SeenWindow>& windows);

using testsupport::ReadWholeFile;
using testsupport::WriteWholeFile;

}  // namespace apptest
