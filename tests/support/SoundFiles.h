// Sound files of every kind a soundtrack may come from, made for tests by
// libavformat and libavcodec directly (not through the tool's code): FLAC,
// MP3 (libmp3lame), Ogg Vorbis, AAC in M4A...
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace testsupport {

// Encodes samples (16-bit, channels interleaved) with libavcodec's encoder
// of that name into path, the container chosen by its suffix. False when
// this build's libavcodec lacks the encoder; throws std::runtime_error when
// libav fails otherwise.
bool EncodeSoundFile(const std::string& path, const std::string& encoder, int sampleRate,
                     int channels, const std::vector<std::int16_t>& samples);

}  // namespace testsupport
