// A raw video stream of a given frame size and rate in a scratch file, as
// the writer module has one when it calls AVISaveOptions. The file is discarded at the end.
#pragma once

#include <gtest/gtest.h>

#include "platform/avifile/AviFile.h"
#include "tests/support/TestFiles.h"

namespace dialogtest {

class ScratchStream {
  public:
    ScratchStream(int width, int height, DWORD framesPerSecond = 25) {
        AVIFileInit();
        const std::string path = folder_.File("stream.avi");
        EXPECT_EQ(AVIFileOpenA(&file_, path.c_str(), OF_WRITE | OF_CREATE, nullptr), AVIERR_OK);
        AVISTREAMINFOA info{};
        info.fccType = mmioStringToFOURCCA("vids", 0);
        info.dwScale = 1;
        info.dwRate = framesPerSecond;
        info.rcFrame = {0, 0, width, height};
        EXPECT_EQ(AVIFileCreateStreamA(file_, &stream_, &info), AVIERR_OK);
    }
    ~ScratchStream() {
        if (stream_ != nullptr) {
            AVIStreamRelease(stream_);
        }
        if (file_ != nullptr) {
            AVIFileDiscard(file_);
            AVIFileRelease(file_);
        }
        AVIFileExit();
    }
    ScratchStream(const ScratchStream&) = delete;
    ScratchStream& operator=(const ScratchStream&) = delete;

    PAVISTREAM Stream() const { return stream_; }

  private:
    testsupport::ScratchFolder folder_{"dialog"};
    PAVIFILE file_ = nullptr;
    PAVISTREAM stream_ = nullptr;
};

}  // namespace dialogtest
