// Runs the real executable as a child process, as a script would: no
// display (DISPLAY, WAYLAND_DISPLAY and QT_QPA_PLATFORM unset), in a scratch
// folder with pictures of its own; and the frames a file must hold, worked
// out from the pictures as Qt decodes them.
#pragma once

#include <gtest/gtest.h>

#include <QImage>
#include <QString>
#include <QStringList>
#include <functional>
#include <string>
#include <vector>

#include "tests/support/AviProbe.h"
#include "tests/support/TestFiles.h"

namespace clitest {

struct ToolRun {
    int exitCode = -1;
    bool crashed = false;
    std::string out;
    std::string err;
};

// Runs in the child between fork and exec (limits, descriptors).
using ChildSetup = std::function<void()>;

// Variables set in the child's environment, "NAME=value" each.
using Environment = QStringList;

// Runs aviwriter with arguments in folder and waits for it to end.
ToolRun RunTool(const QStringList& arguments, const std::string& folder,
                const ChildSetup& childSetup = {}, const Environment& environment = {});

// The same with another copy of the program.
ToolRun RunProgram(const QString& program, const QStringList& arguments, const std::string& folder,
                   const Environment& environment = {}, const ChildSetup& childSetup = {});

class CommandLineTest : public testing::Test {
  protected:
    ToolRun Run(const QStringList& arguments, const ChildSetup& childSetup = {},
                const Environment& environment = {}) const {
        return RunTool(arguments, scratch_.Path().string(), childSetup, environment);
    }
    std::string PathOf(const std::string& name) const { return scratch_.File(name); }
    std::vector<std::string> FolderNames() const { return scratch_.Names(); }
    // Saves image as name (format from the suffix) in the folder.
    void SavePicture(const std::string& name, const QImage& image) const;

    testsupport::ScratchFolder scratch_{"cli-test"};
};

// Pictures with content that tells frames, rows and columns apart.
QImage ColourPicture(int width, int height, int seed);   // 24 bits
QImage GreyPicture(int width, int height, int seed);     // 8 bits, grey ramp table
QImage PalettePicture(int width, int height, int seed);  // 8 bits, a few colours

// An 8-bit BMP file compressed with runs (BI_RLE8), which Windows tools
// write and the toolkit's bitmap does not take as it is.
std::string RunLengthBmp(int width, int height, int seed);

// The preset BMP files of the source tree, by preset index (Image1 = 0).
QString PresetFile(int index);

// The frames a file made of these pictures must hold: each picture drawn at
// the top-left of a frame of the first picture's size, over what the frame
// before it left.
std::vector<testsupport::BgrImage> ExpectedFrames(const QStringList& pictureFiles);

// Number of bytes in which two pictures differ; -1 when their sizes differ.
long long DifferingBytes(const testsupport::BgrImage& a, const testsupport::BgrImage& b);

// Checks that path holds these frames: exactly when psnrFloor is 0, else each
// at least that close.
void ExpectFrames(const std::string& path, const std::vector<testsupport::BgrImage>& expected,
                  double psnrFloor = 0);

}  // namespace clitest
