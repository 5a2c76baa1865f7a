// One input through the command line's whole picture path: the check before
// writing, the decode, and the load into the toolkit's bitmap that the
// writer draws from. A refusal (PictureError) is the expected outcome for
// most inputs; anything else that escapes, or any fault the sanitizers see,
// is a finding.
#include <sys/mman.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QString>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "app/pictures/PictureCheck.h"
#include "app/pictures/PictureDecode.h"
#include "app/pictures/PictureError.h"
#include "app/pictures/PictureFile.h"
#include "app/pictures/PictureToBitmap.h"
#include "platform/vcl/Graphics.h"

namespace {

// Pictures the limit allows but that take long to decode (a screen of
// 16384 x 16384 around one GIF pixel) are checked but not decoded: the
// fuzzer looks for faults, not for the time a legal picture takes.
constexpr std::int64_t kLargestDecodedPixels = 1 << 22;

// The input as a file of the file system that the readers open by name,
// as they open the user's pictures: one in-memory file, rewritten each run.
class InputFile {
  public:
    InputFile() : descriptor_(memfd_create("picture", MFD_CLOEXEC)) {
        if (descriptor_ < 0) {
            std::abort();
        }
        path_ = "/proc/self/fd/" + std::to_string(descriptor_);
    }
    const std::string& Put(const std::uint8_t* data, std::size_t size) {
        if (ftruncate(descriptor_, 0) != 0 ||
            pwrite(descriptor_, data, size, 0) != static_cast<ssize_t>(size)) {
            std::abort();
        }
        return path_;
    }

  private:
    int descriptor_;
    std::string path_;
};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    // Qt finds its image plugins through the application's library paths.
    static QCoreApplication application(*argc, *argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static InputFile input;
    static TBitmap bitmap;
    const PictureFile picture = UserPicture(QString::fromStdString(input.Put(data, size)));
    try {
        const PictureHeader header = CheckPicture(picture);
        if (std::int64_t{header.width} * header.height > kLargestDecodedPixels) {
            return 0;
        }
        LoadIntoBitmap(DecodePicture(picture), bitmap);
    } catch (const PictureError&) {
        // A refusal that names the picture: what hostile input should get.
    }
    return 0;
}
