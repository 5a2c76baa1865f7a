// The platform's records in the core's terms and back: the stream
// description, and the compression options with what the chosen compressor
// makes of them. Internal to the AVI library.
#pragma once

#include "AviFile.h"
#include "avi/AviRecords.h"
#include "avi/Compressors.h"
#include "avi/FrameCompressor.h"

// Refuses what the core cannot write: another type than video or sound, a
// zero rate or scale, a frame rectangle beyond 16 bits.
avi::StreamDescription DescribeStream(const AVISTREAMINFOA& info);

AVISTREAMINFOA InfoOf(const avi::StreamDescription& stream);

// The compressor a record's handler names: Full Frames for 0 and for
// handlers this build lacks. Refuses when there are no compressors at all
// (the codec module is missing), with the reason.
const avi::CompressorInfo& CompressorFor(FOURCC handler);

// Records without AVICOMPRESSF_KEYFRAMES ask for no key frames but the
// compressor's own; the compressor's settings come from lpParms when they
// are its own.
avi::CompressionSettings ReadSettings(const AVICOMPRESSOPTIONS& options,
                                      const avi::CompressorInfo& compressor,
                                      const avi::StreamDescription& stream);

// Refuses what the compressor would not code as asked, before any frame.
void RequireCompressorTakes(const avi::CompressorInfo& compressor,
                            const avi::CompressionSettings& settings,
                            const avi::StreamDescription& stream);
