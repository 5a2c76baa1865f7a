// Internal to the codec module: the sound readers and the MP3 encoder of
// SoundFile.h on libav, for the module's table.
#pragma once

#include <memory>
#include <string>

#include "SoundFile.h"

namespace avi {

std::unique_ptr<SoundReader> OpenSoundFileWithLibav(const std::string& path, SoundReading reading);

std::unique_ptr<SoundEncoder> MakeLibavMp3Encoder(std::uint32_t sampleRate, std::uint16_t channels);

SoundSupport LibavSoundSupport();

}  // namespace avi
