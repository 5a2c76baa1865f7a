/*
 * Turns the parsed arguments into a WriteRequest: the output name, the picture list, the frame
 * choices, the compressor settings, the frame rate and the quiet and overwrite flags.
 * ReadWriteRequest runs the readers one after another, so the first value that cannot be taken
 * raises UsageError and nothing after it is read. Numbers must be plain digits inside a range, and
 * a frame rate must be an exact fraction. Pictures come either from a preset set or from list
 * files and picture arguments interleaved in the order given.
 */
#include "WriteRequestReading.h"

#include <QRegularExpression>
#include <QStringList>
#include <memory>
#include <numeric>
#include <optional>
#include <utility>

#include "FrameChoicesReading.h"
#include "app/inputs/PictureInputs.h"
#include "app/inputs/Presets.h"
#include "platform/avifile_dialog/SaveOptionsControls.h"

namespace {

// Bounds each term, N and D, of a frame rate N/D.
constexpr std::uint32_t kLargestRateTerm = 2147483647;  // libavcodec keeps them as int
// The AVI main header holds the frame duration in whole microseconds, 32 bits.
constexpr double kLongestFrameMicroseconds = 4294967295.0;

// A whole number from low to high, digits only.
int Number(const QString& text, int low, int high, const QString& what) {
    // Nine digits at most keep toInt below 2147483647. Anything else, such as a sign, a space or a
    // tenth digit, becomes -1 and fails the range, since every caller's low is at least 0. For
    // example, "007" is read as 7.
    static const QRegularExpression digits(QStringLiteral("^[0-9]{1,9}$"));
    const int value = digits.match(text).hasMatch() ? text.toInt() : -1;
    if (value < low || value > high) {
        throw UsageError{QStringLiteral("%1 '%2' is not a whole number from %3 to %4")
                             .arg(what, text)
                             .arg(low)
                             .arg(high)};
    }
    return value;
}

std::optional<int> NumberOption(const Arguments& arguments, Option option, int low, int high,
                                const QString& what) {
    // An absent option gives nullopt, so the setting stays unset; a given value outside the range
    // raises rather than being dropped.
    const std::optional<QString> value = arguments.ValueIfSet(option);
    if (!value) {
        return std::nullopt;
    }
    return Number(*value, low, high, what);
}

// "29.97" as 2997/100, "2.5" as 5/2, "30000/1001" and "25" as they are;
// {0, 0} for anything else. Exact: no binary fraction in between.
std::pair<qint64, qint64> RateFraction(const QString& text) {
    static const QRegularExpression pattern(
        QStringLiteral("^(?:([0-9]{1,10})/([0-9]{1,10})|([0-9]{1,10})(?:\\.([0-9]{1,9}))?)$"));
    const QRegularExpressionMatch match = pattern.match(text);
    if (!match.hasMatch()) {
        return {0, 0};
    }
    if (match.hasCaptured(1)) {
        return {match.captured(1).toLongLong(), match.captured(2).toLongLong()};
    }
    // For "2.5": scale 10, rate 2*10+5 = 25, gcd 5, so 5/2. For "25": no decimals, so scale 1 and
    // the empty decimals add 0, giving 25/1. The N/D form above is returned unreduced.
    const QString decimals = match.captured(4);
    qint64 scale = 1;
    for (qsizetype i = 0; i < decimals.size(); ++i) {
        scale *= 10;
    }
    qint64 rate = match.captured(3).toLongLong() * scale + decimals.toLongLong();
    const qint64 common = std::gcd(rate, scale);
    if (common > 1) {
        rate /= common;
        scale /= common;
    }
    return {rate, scale};
}

void ReadFrameRate(const QString& text, WriteRequest& request) {
    const auto [rate, scale] = RateFraction(text);
    // Catches both the {0, 0} of a text that does not match and a zero term such as "0/5" or
    // "0.0".
    if (rate < 1 || scale < 1) {
        throw UsageError{
            QStringLiteral("frame rate '%1' is not N, N.N or N/D frames per second").arg(text)};
    }
    // A frame lasts 1e6 x scale / rate microseconds. 1/4294 gives 4.294e9 and fits; 1/4295 gives
    // 4.295e9, which is above 4294967295, and is refused.
    const bool fits =
        rate <= kLargestRateTerm && scale <= kLargestRateTerm &&
        1e6 * static_cast<double>(scale) / static_cast<double>(rate) <= kLongestFrameMicroseconds;
    if (!fits) {
        throw UsageError{QStringLiteral("frame rate '%1' is out of range: at most %2 frames per "
                                        "second, a frame at most 4294 seconds long, and N and D "
                                        "at most %2 each")
                             .arg(text)
                             .arg(kLargestRateTerm)};
    }
    // Both terms were just checked to lie from 1 to 2147483647, so the casts keep their values.
    request.rate = static_cast<std::uint32_t>(rate);
    request.scale = static_cast<std::uint32_t>(scale);
}

PresetSet SetNamed(const QString& text) {
    for (const auto& [name, set] :
         {std::pair{"color", PresetSet::Colour}, std::pair{"bw", PresetSet::BlackAndWhite},
          std::pair{"all", PresetSet::All}}) {
        // Case-insensitive, so "Color" and "BW" are taken too.
        if (text.compare(QLatin1String(name), Qt::CaseInsensitive) == 0) {
            return set;
        }
    }
    throw UsageError{QStringLiteral("unknown set '%1' (color, bw or all)").arg(text)};
}

PictureList PresetPictures(const Arguments& arguments) {
    // A preset set stands alone: any picture argument or --list with it is refused.
    if (arguments.HasPictures() || arguments.IsSet(Option::List)) {
        throw UsageError{QStringLiteral("--set and PICTURE arguments exclude each other")};
    }
    PictureList pictures;
    for (const QString& resource : PresetSetResources(SetNamed(arguments.Value(Option::Set)))) {
        pictures.AddEmbedded(resource);
    }
    return pictures;
}

// The one line that says how --sort ordered the pictures.
QString OrderNote(PictureOrder order, const SortCount& sorted) {
    if (sorted.pictures == 0) {
        return QStringLiteral(
            "--sort: no folder, pattern or picture names to order (--list "
            "files keep their order)");
    }
    if (order == PictureOrder::Time) {
        return QStringLiteral("%1 pictures ordered by their files' modification times")
            .arg(sorted.pictures);
    }
    // With 10 pictures, 7 of them with EXIF capture times, this reads "10 pictures ordered by
    // capture time: 7 by their EXIF data, 3 by their file's modification time".
    return QStringLiteral(
               "%1 pictures ordered by capture time: %2 by their EXIF data, %3 by "
               "their file's modification time")
        .arg(sorted.pictures)
        .arg(sorted.withCaptureTime)
        .arg(sorted.pictures - sorted.withCaptureTime);
}

// The --list files and PICTURE arguments, in the order given.
PictureList ReadPictures(const Arguments& arguments) {
    // With --set, the null, sort and start-number options are never read.
    if (arguments.IsSet(Option::Set)) {
        return PresetPictures(arguments);
    }
    InputRules rules;
    rules.nulSeparated = arguments.IsSet(Option::Null);
    rules.order = ReadPictureOrder(arguments);
    // Under --quiet, note stays unset, which also skips the order note below.
    if (!arguments.IsSet(Option::Quiet)) {
        rules.note = Complain;
    }
    rules.startNumber =
        NumberOption(arguments, Option::StartNumber, 0, 999999999, QStringLiteral("start number"));
    SortCount sorted;
    rules.sorted = &sorted;
    PictureList pictures;
    try {
        // Each run of picture arguments is added before the next list file, so "a b --list L c"
        // gives a, b, L's entries, then c. std::exchange hands over the run and leaves it empty
        // for the next one.
        QStringList run;  // picture arguments since the last list
        for (const Argument& argument : arguments.InOrder()) {
            if (argument.option == Option::List) {
                AddArguments(pictures, std::exchange(run, {}), rules);
                AddListFile(pictures, argument.value, rules);
            } else if (!argument.option) {
                run.append(argument.value);
            }
        }
        AddArguments(pictures, run, rules);
    } catch (const InputFailure& failure) {
        throw UsageError{failure.message,
                         failure.kind == InputFailure::Kind::Usage ? kExitUsage : kExitNotWritten};
    }
    if (rules.note && rules.order != PictureOrder::Name) {
        rules.note(OrderNote(rules.order, sorted));
    }
    // Reached when the arguments and lists together yield no picture at all.
    if (pictures.Empty()) {
        throw UsageError{
            QStringLiteral("no picture given: name pictures, a folder, a pattern or "
                           "a --list, or a preset --set (see --help)")};
    }
    return pictures;
}

DialogSettings ReadDialogSettings(const Arguments& arguments) {
    DialogSettings settings;
    QString problem;
    // Without --compressor, "DIB" is asked for; an unknown name gives nullptr together with its
    // reason in problem.
    settings.compressor = CompressorNamed(
        arguments.ValueIfSet(Option::Compressor).value_or(QStringLiteral("DIB")), &problem);
    if (settings.compressor == nullptr) {
        throw UsageError{problem};
    }
    settings.qualityPercent =
        NumberOption(arguments, Option::Quality, 0, 100, QStringLiteral("quality"));
    settings.keyFrameEvery =
        NumberOption(arguments, Option::KeyFrameEvery, 1, avifile::kMaxKeyFrameEvery,
                     QStringLiteral("key-frame interval"));
    settings.kilobytesPerSecond =
        NumberOption(arguments, Option::DataRate, 1, avifile::kMaxKilobytesPerSecond,
                     QStringLiteral("data rate"));
    // Checked only after all three numeric settings are read, because it is given the settings as
    // a whole.
    problem = UnusedSettingProblem(settings);
    if (!problem.isEmpty()) {
        throw UsageError{problem};
    }
    // Every --codec-option is kept, in command-line order.
    for (const Argument& argument : arguments.InOrder()) {
        if (argument.option == Option::CodecOption) {
            settings.codecOptions.append(argument.value);
        }
    }
    // Called here only for the problem it reports; its result is not kept.
    CodecChoicesOf(settings, &problem);
    if (!problem.isEmpty()) {
        throw UsageError{problem};
    }
    return settings;
}

}  // namespace

// The output is checked before any picture is read. Without --fps, the request keeps its own rate
// and scale.
WriteRequest ReadWriteRequest(const Arguments& arguments) {
    WriteRequest request;
    request.output = arguments.Value(Option::Output);
    if (request.output.isEmpty()) {
        throw UsageError{QStringLiteral("no output file: give one with -o FILE (see --help)")};
    }
    request.pictures = std::make_shared<const PictureList>(ReadPictures(arguments));
    request.choices = ReadFrameChoices(arguments);
    request.settings = ReadDialogSettings(arguments);
    if (const std::optional<QString> fps = arguments.ValueIfSet(Option::Fps)) {
        ReadFrameRate(*fps, request);
    }
    request.quiet = arguments.IsSet(Option::Quiet);
    if (arguments.IsSet(Option::Overwrite) && arguments.IsSet(Option::NoOverwrite)) {
        throw UsageError{QStringLiteral("--overwrite and --no-overwrite exclude each other")};
    }
    // Overwriting is the default; only --no-overwrite turns it off, and giving it together with
    // --overwrite is refused above.
    request.overwrite = !arguments.IsSet(Option::NoOverwrite);
    return request;
}
