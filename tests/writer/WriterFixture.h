// A fixture for writer tests: a private folder for the files, a scripted
// compressor choice in place of the dialog, and a writer left with nothing
// held after every test.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/avifile/AviFile.h"
#include "tests/support/TestFiles.h"

namespace writertest {

class WriterFixture : public ::testing::Test {
  protected:
    void SetUp() override;
    void TearDown() override;

    std::string PathOf(const std::string& name) const { return (folder_ / name).string(); }
    // The names in the folder, sorted.
    std::vector<std::string> FolderContents() const;

    // From now on the dialog is answered with this compressor and OK.
    void ChooseCompressor(FOURCC handler);
    // From now on the dialog is answered with Cancel.
    void CancelDialog();

    // What each dialog was handed, in order.
    std::vector<AVICOMPRESSOPTIONS> dialogInputs_;
    std::unique_ptr<testsupport::ScratchFolder> scratch_;
    std::filesystem::path folder_;
};

using testsupport::ReadWholeFile;
using testsupport::WriteWholeFile;

}  // namespace writertest
