// The window's choices kept from one run to the next in a settings file:
// the compressor with its settings (the dialog's and its Configure
// dialog's), the output name and the preset set. The file is outside
// input: each field is checked as it is read, and one that is broken (an
// unknown compressor, a value out of range, garbage) is ignored on its own,
// with one warning in the log for the whole file, so that a damaged file
// never costs more than the fields it damaged.
#pragma once

#include <QString>
#include <memory>
#include <optional>

#include "app/inputs/Presets.h"
#include "platform/avifile/AviFile.h"

class QSettings;

struct KeptChoices {
    // A record as the compression dialog confirms it; absent: the dialog's
    // defaults.
    std::optional<AVICOMPRESSOPTIONS> compressor;
    std::optional<QString> outputName;
    std::optional<PresetSet> set;
};

KeptChoices ReadKeptChoices(QSettings& settings);
void WriteKeptChoices(QSettings& settings, const KeptChoices& choices);

// The user's settings file: aviwriter/aviwriter.ini in the user's config
// folder ($XDG_CONFIG_HOME, ~/.config by default).
std::unique_ptr<QSettings> UserSettings();
