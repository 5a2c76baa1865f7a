// The command line's soundtrack options (--audio, --audio-codec, --shortest,
// --audio-offset), read into the writer's soundtrack, and what this build
// offers for sound, for --list-compressors.
#pragma once

#include <QString>

#include "Arguments.h"
#include "writer/AviWriter_Single_Compressed.h"

// The soundtrack the options ask for (none without --audio). Raises
// UsageError when they ask for something impossible.
AviSoundtrack ReadSoundtrack(const Arguments& arguments);

// The sound part of --list-compressors: the codings and what this build reads.
QString SoundCodingList();
