/*
 * Describes each compressor's own settings as options, each a list of named choices, and holds a
 * user's picks as CodecChoices: one index per option, in the option order of CodecOptionsOf. That
 * order is why every function that edits or reads choices first checks that their count matches
 * the handler's options. SetCodecChoice changes one pick by its names, and CodecOptionInEffect
 * decides whether a pick applies, given its dependency on another option or on the quality
 * setting. CodecStateOf saves the picks as the handler code, a version and "name=choice" text.
 * ReadCodecState starts from the defaults and takes back only the pairs that still match, so an
 * unknown name or choice falls back to the default instead of failing.
 */
#include "CodecOptions.h"

#include <algorithm>
#include <map>

#include "ByteBuilder.h"
#include "LittleEndian.h"

namespace avi {
namespace {

// ReadCodecState ignores a state with any other version and returns the defaults.
constexpr std::uint16_t kStateVersion = 1;
// A four-byte handler code plus a two-byte version gives 6; the text follows directly.
constexpr std::size_t kStateHeaderSize = 6;  // four-character code and version

// x264 without B-frames (the encoder is always told so: AVI has no
// presentation times) and without the 10-bit and 4:4:4 profiles, which
// common players do not decode.
std::vector<CodecOption> H264Options() {
    std::vector<CodecChoice> presets;
    for (const char* preset : {"ultrafast", "superfast", "veryfast", "faster", "fast", "medium",
                               "slow", "slower", "veryslow"}) {
        std::string label = preset;
        // Each name starts with a lowercase letter, which becomes uppercase in the label: "medium"
        // becomes "Medium".
        label[0] = static_cast<char>(label[0] - 'a' + 'A');
        presets.push_back({preset, label, std::string("preset=") + preset, {}});
    }
    // "none" comes first and has empty text, so choosing it adds no tune setting.
    std::vector<CodecChoice> tunes = {{"none", "None", "", {}}};
    for (const char* tune : {"film", "animation", "grain", "stillimage", "psnr", "ssim",
                             "fastdecode", "zerolatency"}) {
        std::string label = tune;
        label[0] = static_cast<char>(label[0] - 'a' + 'A');
        tunes.push_back({tune, label, std::string("tune=") + tune, {}});
    }
    // defaultChoice 5 counts from ultrafast at 0 and lands on "medium". withQuality makes
    // CodecOptionInEffect treat ratecontrol as in effect only while qualityInEffect is true.
    return {
        {.name = "preset", .label = "Speed &preset:", .choices = presets, .defaultChoice = 5},
        {.name = "tune", .label = "&Tune:", .choices = tunes},
        // High is what x264 picks by itself when nothing restricts it.
        {.name = "profile",
         .label = "P&rofile:",
         .choices = {{"high", "High", "", {}},
                     {"main", "Main", "profile=main", {}},
                     {"baseline", "Baseline", "profile=baseline", {}}}},
        {.name = "ratecontrol",
         .label = "&Quality held by:",
         .choices = {{"crf", "Constant rate factor (CRF)", "", QualityScale::ConstantRateFactor},
                     {"qp", "Constant quantiser (QP)", "", QualityScale::ConstantQuantiser}},
         .withQuality = true},
    };
}

// Versions 0, 1 and 3 are the standardised ones; 2 was experimental.
// Version 3 cuts each frame into slices, each with a CRC, which threads code
// and decode side by side; their count comes from the frame size unless
// chosen here, never from the machine, so the file is the same everywhere.
// Versions 0 and 1 code a frame as one slice on one thread.
std::vector<CodecOption> Ffv1Options() {
    // These are indices: option 0 is "version", and choice 2 within it is "3". Because slices and
    // slicecrc list them as their requirement, those two options are in effect only while version
    // 3 is chosen.
    constexpr int kVersionOption = 0;
    constexpr int kVersion3 = 2;
    // "auto" comes first with empty text, which leaves the slice count unset.
    std::vector<CodecChoice> slices = {{"auto", "Chosen from the frame size", "", {}}};
    // No 4: it is what the frame size gives the smaller frames (the presets'
    // among them), where it would change nothing.
    for (const char* count : {"6", "9", "12", "16", "24"}) {
        slices.push_back({count, count, std::string("slices=") + count, {}});
    }
    return {
        {.name = "version",
         .label = "&Version:",
         .choices = {{"0", "0 (one slice, on one thread)", "level=0:slices=0", {}},
                     {"1", "1 (one slice, on one thread)", "level=1:slices=0", {}},
                     {"3", "3 (slices with CRCs, on every core)", "level=3", {}}},
         .defaultChoice = kVersion3},
        {.name = "coder",
         .label = "&Coder:",
         .choices = {{"rice", "Golomb-Rice", "", {}},
                     {"range", "Range coder, default table", "coder=range_def", {}},
                     {"rangetable", "Range coder, custom table", "coder=range_tab", {}}}},
        {.name = "context",
         .label = "Context &model:",
         .choices = {{"small", "Small", "", {}}, {"large", "Large", "context=1", {}}}},
        {.name = "slices",
         .label = "&Slices:",
         .choices = slices,
         .requiredOption = kVersionOption,
         .requiredChoices = {kVersion3}},
        {.name = "slicecrc",
         .label = "Slice C&RCs:",
         .choices = {{"on", "On", "", {}}, {"off", "Off", "slicecrc=0", {}}},
         .requiredOption = kVersionOption,
         .requiredChoices = {kVersion3}},
    };
}

// libavcodec refuses the median predictor for RGB HuffYUV.
std::vector<CodecOption> HuffYuvOptions() {
    return {{.name = "predictor",
             .label = "&Predictor:",
             .choices = {{"left", "Left", "", {}}, {"plane", "Plane", "pred=plane", {}}}}};
}

// This libavcodec's Ut Video encoder has no gradient prediction.
std::vector<CodecOption> UtVideoOptions() {
    // defaultChoice 1 is "left", the choice with empty text.
    return {{.name = "prediction",
             .label = "&Prediction:",
             .choices = {{"none", "None", "pred=none", {}},
                         {"left", "Left", "", {}},
                         {"median", "Median", "pred=median", {}}},
             .defaultChoice = 1}};
}

std::vector<CodecOption> Mpeg4Options() {
    return {
        {.name = "motion",
         .label = "&Motion estimation:",
         .choices = {{"normal", "Normal", "", {}},
                     {"high",
                      "High (SATD compare, bit-count decisions)",
                      "cmp=satd:subcmp=satd:mbd=bits",
                      {}},
                     {"highest",
                      "Highest (rate-distortion decisions)",
                      "cmp=satd:subcmp=satd:mbd=rd",
                      {}}}},
        {.name = "trellis",
         .label = "&Trellis quantisation:",
         .choices = {{"off", "Off", "", {}}, {"on", "On", "trellis=1", {}}}},
    };
}

// The map is built once, on the first call, and is keyed by the codes from MakeFourCc.
const std::map<FourCc, std::vector<CodecOption>>& AllOptions() {
    static const std::map<FourCc, std::vector<CodecOption>> options = {
        {MakeFourCc("H264"), H264Options()},    {MakeFourCc("FFV1"), Ffv1Options()},
        {MakeFourCc("HFYU"), HuffYuvOptions()}, {MakeFourCc("ULRG"), UtVideoOptions()},
        {MakeFourCc("XVID"), Mpeg4Options()},
    };
    return options;
}

// Returns the first exact, case-sensitive match, or -1 when there is none.
int IndexOfChoice(const CodecOption& option, std::string_view name) {
    for (std::size_t i = 0; i < option.choices.size(); ++i) {
        if (option.choices[i].name == name) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

int IndexOfOption(const std::vector<CodecOption>& options, std::string_view name) {
    for (std::size_t i = 0; i < options.size(); ++i) {
        if (options[i].name == name) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

// Joins the choices with ", ", for example "left, plane" for HuffYUV.
std::string ChoiceNames(const CodecOption& option) {
    std::string names;
    for (const CodecChoice& choice : option.choices) {
        names += (names.empty() ? "" : ", ") + choice.name;
    }
    return names;
}

// Applies "name=choice" pairs separated by ';', skipping what handler lacks.
void ReadPairs(const std::vector<CodecOption>& options, std::string_view text,
               CodecChoices& choices) {
    while (!text.empty()) {
        // end is the position of the next ';', or the text's length for the last pair.
        // remove_prefix then drops the pair and its separator, or the whole remaining text when no
        // ';' is left.
        const std::size_t end = std::min(text.find(';'), text.size());
        const std::string_view pair = text.substr(0, end);
        text.remove_prefix(std::min(end + 1, text.size()));
        const std::size_t equals = pair.find('=');
        // A pair with no '=', an unknown option or an unknown choice is skipped, and that option
        // keeps its earlier value. For H264, "preset=slow;tune=x" sets preset to 6 and leaves tune
        // unchanged. A later duplicate of a pair overrides an earlier one.
        if (equals == std::string_view::npos) {
            continue;
        }
        const int option = IndexOfOption(options, pair.substr(0, equals));
        if (option < 0) {
            continue;
        }
        const int choice =
            IndexOfChoice(options[static_cast<std::size_t>(option)], pair.substr(equals + 1));
        if (choice >= 0) {
            choices[static_cast<std::size_t>(option)] = choice;
        }
    }
}

}  // namespace

// A handler without options gets a static empty vector, so the returned reference stays valid.
const std::vector<CodecOption>& CodecOptionsOf(FourCc handler) {
    static const std::vector<CodecOption> none;
    const auto found = AllOptions().find(handler);
    return found != AllOptions().end() ? found->second : none;
}

CodecChoices DefaultCodecChoices(FourCc handler) {
    CodecChoices choices;
    for (const CodecOption& option : CodecOptionsOf(handler)) {
        choices.push_back(option.defaultChoice);
    }
    return choices;
}

// Returns false for an option index out of range or choices of the wrong length. An option with no
// requirement (requiredOption < 0) is always in effect. Otherwise the pick of the required option
// must be among requiredChoices: for FFV1, slices with version choice 0 gives false.
bool CodecOptionInEffect(FourCc handler, const CodecChoices& choices, std::size_t option,
                         bool qualityInEffect) {
    const std::vector<CodecOption>& options = CodecOptionsOf(handler);
    if (option >= options.size() || choices.size() != options.size()) {
        return false;
    }
    const CodecOption& it = options[option];
    if (it.withQuality && !qualityInEffect) {
        return false;
    }
    if (it.requiredOption < 0) {
        return true;
    }
    const int required = choices[static_cast<std::size_t>(it.requiredOption)];
    return std::find(it.requiredChoices.begin(), it.requiredChoices.end(), required) !=
           it.requiredChoices.end();
}

std::string SetCodecChoice(FourCc handler, std::string_view name, std::string_view choice,
                           CodecChoices& choices) {
    const std::vector<CodecOption>& options = CodecOptionsOf(handler);
    // Choices of the wrong length are replaced by the defaults first, so the indices below line up
    // with options.
    if (choices.size() != options.size()) {
        choices = DefaultCodecChoices(handler);
    }
    const int option = IndexOfOption(options, name);
    // An empty return means success; otherwise the message lists what exists, e.g. "no setting
    // \"x\" (there are predictor)".
    if (option < 0) {
        std::string names;
        for (const CodecOption& it : options) {
            names += (names.empty() ? "" : ", ") + it.name;
        }
        return options.empty()
                   ? "the compressor has no settings of its own"
                   : "no setting \"" + std::string(name) + "\" (there are " + names + ")";
    }
    const CodecOption& it = options[static_cast<std::size_t>(option)];
    const int index = IndexOfChoice(it, choice);
    if (index < 0) {
        return "no " + it.name + " \"" + std::string(choice) + "\" (there are " + ChoiceNames(it) +
               ")";
    }
    choices[static_cast<std::size_t>(option)] = index;
    return {};
}

// For FFV1 with choices {2,0,0,0,0} the text is
// "version=3;coder=rice;context=small;slices=auto;slicecrc=on". It follows the handler's code as
// U32 and version 1 as U16, with no terminator. Names are stored instead of indices, so reordering
// an option's choices keeps saved states meaning the same picks.
CodecState CodecStateOf(FourCc handler, const CodecChoices& choices) {
    const std::vector<CodecOption>& options = CodecOptionsOf(handler);
    std::string text;
    for (std::size_t i = 0; i < options.size() && i < choices.size(); ++i) {
        const auto& available = options[i].choices;
        const int choice = choices[i];
        // An out-of-range pick is left out of the text, so reading the state back gives that
        // option its default.
        if (choice < 0 || static_cast<std::size_t>(choice) >= available.size()) {
            continue;  // not a choice: left to its default
        }
        text += (text.empty() ? "" : ";") + options[i].name + "=" +
                available[static_cast<std::size_t>(choice)].name;
    }
    return ByteBuilder().U32(handler).U16(kStateVersion).Bytes(text.data(), text.size()).Data();
}

CodecChoices ReadCodecState(FourCc handler, const void* state, std::size_t size) {
    CodecChoices choices = DefaultCodecChoices(handler);
    const auto* bytes = static_cast<const std::uint8_t*>(state);
    // A null, too-short, other-handler or other-version state yields the defaults unchanged.
    if (bytes == nullptr || size < kStateHeaderSize || ReadU32(bytes) != handler ||
        ReadU16(bytes + 4) != kStateVersion) {
        return choices;
    }
    // The text spans every byte after the header and needs no terminator; it points into the
    // caller's buffer only for the length of this call.
    const std::string_view text(reinterpret_cast<const char*>(bytes + kStateHeaderSize),
                                size - kStateHeaderSize);
    ReadPairs(CodecOptionsOf(handler), text, choices);
    return choices;
}

}  // namespace avi
