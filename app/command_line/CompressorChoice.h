// The compressor and its settings as the command line names them, turned
// into the choice a person would make in the "Video Compression" dialog.
#pragma once

#include <QString>
#include <QStringList>
#include <optional>

#include "avi/CodecOptions.h"
#include "avi/Compressors.h"
#include "platform/avifile_dialog/SaveOptions.h"

// The compressor that text names: its four-character code in any letter
// case ("ffv1", "MJPG", "DIB" for Full Frames), or a case-insensitive
// prefix of its name in the dialog's list that fits no other entry. nullptr
// with why in *problem otherwise.
const avi::CompressorInfo* CompressorNamed(const QString& text, QString* problem);

// The code as typed on the command line: the four characters without the
// spaces that pad shorter codes ("DIB").
QString CompressorCode(const avi::CompressorInfo& compressor);

// One line of --list-compressors: code, name, lossless or lossy, and the
// options it takes.
QString CompressorListLine(const avi::CompressorInfo& compressor);

// What the command line sets in the dialog; unset fields stay as the dialog
// opens them.
struct DialogSettings {
    const avi::CompressorInfo* compressor = nullptr;
    std::optional<int> qualityPercent;      // 0..100, the slider
    std::optional<int> keyFrameEvery;       // checks "Key frame every" and fills it
    std::optional<int> kilobytesPerSecond;  // checks "Data rate" and fills it
    // What Configure would set, "name=choice" each; applied in turn.
    QStringList codecOptions;
};

// The compressor's own settings after codecOptions, from its defaults;
// raises nothing: why an option cannot be set goes to *problem, and the
// choices are then meaningless.
avi::CodecChoices CodecChoicesOf(const DialogSettings& settings, QString* problem);

// Why the compressor takes no such setting (as the dialog greys it out);
// empty when it takes every setting given.
QString UnusedSettingProblem(const DialogSettings& settings);

// A chooser for avifile::SetCompressorChooser that answers the dialog as a
// person would: open on the record, set these controls, press OK.
avifile::CompressorChooser ChooserFor(const DialogSettings& settings);
