// Codec modules of other builds, for the loader's refusals: each hands over
// the stamp of a table that is not this build's, and nothing after it: the
// loader reads nothing further of a table it refuses. STALE_BUILD: another
// hash; STALE_LAYOUT: this build's name over types of other sizes;
// otherwise a module of the seam before the stamp, whose table started with
// the bare version and went on with functions.
#include <array>

#include "avi/CodecModule.h"
#include "avi/CodecModuleBuild.h"

namespace {

#if defined(STALE_BUILD) || defined(STALE_LAYOUT)
constexpr std::array<std::uint32_t, 16> Layout() {
    std::array<std::uint32_t, 16> layout = avi::SeamLayout();
#if defined(STALE_LAYOUT)
    layout[2] += 8;  // a string of another size
#endif
    return layout;
}

#if defined(STALE_BUILD)
const avi::CodecModuleStamp kStamp{.build = "1.1.0+0000000000000000", .layout = Layout()};
#else
const avi::CodecModuleStamp kStamp{.build = AVIWRITER_CODEC_BUILD, .layout = Layout()};
#endif
const void* const kEntry = &kStamp;
#else
struct EarlierTable {
    const char* programVersion;
    void (*functions[7])();
};
const EarlierTable kEarlier{"1.1.0", {}};
const void* const kEntry = &kEarlier;
#endif

}  // namespace

extern "C" __attribute__((visibility("default"))) const avi::CodecModuleTable*
aviwriter_codec_module() {
    return static_cast<const avi::CodecModuleTable*>(kEntry);
}
