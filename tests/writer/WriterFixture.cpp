/*
 * Gives each writer test a new scratch folder and an empty bitmap list, and answers the compressor
 * dialog through a scripted chooser. ChooseCompressor and CancelDialog each replace the chooser.
 * Both record every options record they are handed in dialogInputs_. TearDown finalises the writer
 * before it clears the chooser and deletes the folder.
 */
#include "tests/writer/WriterFixture.h"

#include <stdlib.h>

#include <algorithm>
#include <fstream>
#include <sstream>

#include "platform/avifile_dialog/SaveOptions.h"
#include "writer/AviWriter_Single_Compressed.h"

namespace writertest {

void WriterFixture::SetUp() {
    scratch_ = std::make_unique<testsupport::ScratchFolder>("writer-test");
    folder_ = scratch_->Path();
    Bitmaps.Clear();
    // By default the chooser answers with handler 0 and OK, so a test that picks no compressor
    // still opens.
    ChooseCompressor(0);
}

void WriterFixture::TearDown() {
    FinalizeAviWriter();
    avifile::SetCompressorChooser({});
    Bitmaps.Clear();
    scratch_.reset();
}

std::vector<std::string> WriterFixture::FolderContents() const {
    return scratch_->Names();
}

void WriterFixture::ChooseCompressor(FOURCC handler) {
    avifile::SetCompressorChooser([this, handler](HWND, UINT, AVICOMPRESSOPTIONS& options) {
        // The record is saved before it is changed, so dialogInputs_ holds what the writer passed
        // in.
        dialogInputs_.push_back(options);
        options.fccType = mmioStringToFOURCCA("vids", 0);
        options.fccHandler = handler;
        options.dwFlags |= AVICOMPRESSF_VALID;
        return INT_PTR{1};
    });
}

void WriterFixture::CancelDialog() {
    avifile::SetCompressorChooser([this](HWND, UINT, AVICOMPRESSOPTIONS& options) {
        dialogInputs_.push_back(options);
        return INT_PTR{0};
    });
}

}  // namespace writertest
