#include "tests/writer/WriterFixture.h"

#include <stdlib.h>

#include <algorithm>
#include <fstream>
#include <sstream>

#include "platform/avifile/SaveOptions.h"
#include "writer/AviWriter_Single_Compressed.h"

namespace writertest {

void WriterFixture::SetUp() {
    std::string pattern = (std::filesystem::temp_directory_path() / "writer-test-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    folder_ = pattern;
    Bitmaps.Clear();
    ChooseCompressor(0);
}

void WriterFixture::TearDown() {
    FinalizeAviWriter();
    avifile::SetCompressorChooser({});
    Bitmaps.Clear();
    std::filesystem::remove_all(folder_);
}

std::vector<std::string> WriterFixture::FolderContents() const {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder_)) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

void WriterFixture::ChooseCompressor(FOURCC handler) {
    avifile::SetCompressorChooser([this, handler](HWND, UINT, AVICOMPRESSOPTIONS& options) {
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

std::string ReadWholeFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream content;
    content << in.rdbuf();
    return content.str();
}

void WriteWholeFile(const std::string& path, const std::string& content) {
    std::ofstream(path, std::ios::binary) << content;
}

}  // namespace writertest
