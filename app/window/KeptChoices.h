// The window's choices kept from one run to the next in a settings file:
// the compressor with its settings (the dialog's and its Configure
// dialog's), the output name, the preset set and the frame choices for the
// user's own pictures. The file is outside
// input: each field is checked as it is read, and one that is broken (an
// unknown compressor, a value out of range, garbage) is ignored on its own,
// with one warning in the log for the whole file, so that a damaged file
// never costs more than the fields it damaged.
#pragma once

#include <QString>
#include <optional>

#include "app/frames/FrameChoices.h"
#include "app/inputs/Presets.h"
#include "platform/avifile/AviFile.h"

struct KeptChoices {
    // A record as the compression dialog confirms it; absent: the dialog's
    // defaults.
    std::optional<AVICOMPRESSOPTIONS> compressor;
    std::optional<QString> outputName;
    std::optional<PresetSet> set;
    // Every field of the frame choices; a broken one has its default.
    std::optional<FrameChoices> frames = std::nullopt;
};

// The choices the file at path holds; none when it is absent. A file that
// cannot be used at all (not a regular file, too large, unreadable) gives
// none, with one warning naming it and why.
KeptChoices ReadKeptChoices(const QString& path);

// Saves choices over what the file holds; a choice absent here keeps the
// file's. The file is written anew with only this program's settings: a
// damaged or foreign one becomes a clean one. Where it cannot be saved (a
// device, FIFO or socket, a link to one or to nothing, a full disk), one
// warning, and nothing is changed.
void WriteKeptChoices(const QString& path, const KeptChoices& choices);

// Whether this build has the compressor a kept record names; false with one
// warning naming the file when it has not (the dialog then opens on its
// default). Loads the compressors: for after the window has shown.
bool CheckKeptCompressor(const QString& path, const AVICOMPRESSOPTIONS& record);

// --reset-settings: the file is left empty, with the same care.
void ForgetKeptChoices(const QString& path);

// The user's settings file: aviwriter/aviwriter.ini in the user's config
// folder ($XDG_CONFIG_HOME, ~/.config by default).
QString UserSettingsPath();
