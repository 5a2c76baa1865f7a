// Each compressor's own settings, the ones its Configure dialog offers: a
// short list of options, each a choice among fixed values. The same table
// serves the dialog, the command line, the record that carries the choice
// from one write to the next, and the encoder.
//
//   avi::CodecChoices choices = avi::DefaultCodecChoices(handler);
//   std::string why = avi::SetCodecChoice(handler, "preset", "slow", choices);
//   avi::CodecState state = avi::CodecStateOf(handler, choices);  // for lpParms
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "avi/FourCc.h"

namespace avi {

// How the record's quality (0..10000) reaches the encoder.
enum class QualityScale {
    None,                // the encoder has no quality control
    Quantiser,           // a fixed quantiser per frame, 31 (poor) to 2 (best)
    ConstantRateFactor,  // x264's crf, 40 (poor) to 10 (visually lossless)
    ConstantQuantiser,   // x264's qp, 40 (poor) to 10
};

struct CodecChoice {
    std::string name;   // the word that records and command lines use: "slow"
    std::string label;  // as the Configure dialog lists it
    // libavcodec options, "name=value" pairs separated by ':'; empty: the
    // encoder's own default.
    std::string encoderSettings;
    // Where the choice changes how the quality is passed on.
    std::optional<QualityScale> quality;
};

struct CodecOption {
    std::string name;   // "preset"
    std::string label;  // "Speed &preset", with its keyboard accelerator
    std::vector<CodecChoice> choices;
    int defaultChoice = 0;
    // In effect only while the option at requiredOption has one of
    // requiredChoices (FFV1's slices need version 3); -1: no such condition.
    int requiredOption = -1;
    std::vector<int> requiredChoices = {};
    // Steers how the quality is passed on: in effect only while the quality is.
    bool withQuality = false;
};

// The index of the chosen choice of each option, in the order of the options.
using CodecChoices = std::vector<int>;

// The options of a compressor; empty when it has nothing to configure.
const std::vector<CodecOption>& CodecOptionsOf(FourCc handler);
CodecChoices DefaultCodecChoices(FourCc handler);

// Whether the option changes what the encoder is asked to do, given the other
// choices and whether the quality is in effect (ControlsInEffectFor).
bool CodecOptionInEffect(FourCc handler, const CodecChoices& choices, std::size_t option,
                         bool qualityInEffect);

// Sets the option called name to the choice called choice; the reason when
// there is no such option or choice (then choices stay as they were).
std::string SetCodecChoice(FourCc handler, std::string_view name, std::string_view choice,
                           CodecChoices& choices);

// The settings as a record carries them: the compressor's four-character
// code, a 16-bit version, then "name=choice" pairs separated by ';'. The
// names make a state readable by later versions that add or reorder choices.
using CodecState = std::vector<std::uint8_t>;
CodecState CodecStateOf(FourCc handler, const CodecChoices& choices);

// The choices a stored state holds for handler. A state that is empty, too
// short, of another compressor or of another version is ignored as a whole
// (the defaults); an option or choice it names that handler lacks keeps its
// default.
CodecChoices ReadCodecState(FourCc handler, const void* state, std::size_t size);

}  // namespace avi
