#include "CommandLine.h"

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QRegularExpression>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <numeric>
#include <optional>
#include <utility>

#include "CommandLineWrite.h"
#include "CompressorChoice.h"
#include "app/inputs/PictureInputs.h"
#include "app/inputs/Presets.h"
#include "app/names/LocalNames.h"
#include "app/pictures/PictureCheck.h"
#include "platform/avifile_dialog/CodecLogging.h"
#include "platform/avifile_dialog/SaveOptionsControls.h"

namespace {

constexpr std::uint32_t kLargestRateTerm = 2147483647;  // libavcodec keeps them as int
// The AVI main header holds the frame duration in whole microseconds, 32 bits.
constexpr double kLongestFrameMicroseconds = 4294967295.0;

QtMessageHandler& DefaultHandler() {
    static QtMessageHandler handler = nullptr;
    return handler;
}

// A usage error: the message names the bad value. A list that cannot be
// read ends the same way, with the status of a picture that cannot.
struct UsageError {
    QString message;
    int status = kExitUsage;
};

const char* const kUsage = R"(Usage: aviwriter -o FILE [options] PICTURE...
       aviwriter -o FILE [options] --list FILE [PICTURE...]
       aviwriter -o FILE [options] --set color|bw|all
       aviwriter --help | --version | --list-compressors

)";

const char* const kEpilogue = R"(
A PICTURE is a picture file, a folder or a numbered pattern. A folder gives
its pictures in natural order (f2 before f10), the files ending in
  {suffixes}
A pattern such as f%05d.png (%d, %5d, %05d; %% for a %) gives its files from
--start-number on, or from the first of 0 to 4 that exists, up to the first
number missing. Lists, folders, patterns and names mix in the order given.
Without any picture, --set writes a preset set, as the window does; with
neither, nothing is written.

Pictures are read in these formats, each checked before it is decoded:
  {formats}
Other formats Qt reads are taken without that check. Every frame is stored
as 24 bits per pixel (a colour table is expanded), as the window stores it.
One picture makes one frame. The first picture fixes the frame size; how a
later picture of another size fills the frame is the --fit rule, and the
first such picture is named in a warning.

Each compressor takes only the options the compression dialog lets it have
and frame sizes it can code (see --list-compressors); others are refused.

The file is replaced only by a complete new file: when writing fails, an
earlier file of that name stays as it was and nothing else is left behind.
While more than about a second of work remains and stderr is a terminal,
progress shows there.

Exit status: 0 written, 1 the file could not be written (a picture or list
could not be read, the file not created or completed), 2 usage error (no
picture given among them). Ctrl+C, SIGTERM or SIGHUP abandon the write and
leave the earlier file; the program then ends by that signal.
)";

struct Options {
    QCommandLineOption help{{"h", "help"}, "Show this help and exit."};
    QCommandLineOption version{"version", "Show the version and exit."};
    QCommandLineOption listCompressors{
        "list-compressors",
        "List the compressors: code, name, lossless or lossy, and the options "
        "each takes."};
    QCommandLineOption output{
        {"o", "output"}, "The AVI file to write (replaced only by a complete new file).", "FILE"};
    QCommandLineOption set{"set",
                           "Write a preset set instead of PICTUREs: color, bw or all, as the "
                           "window's choices.",
                           "color|bw|all"};
    QCommandLineOption list{"list",
                            "Take the pictures named in FILE, one a line (blank lines skipped), "
                            "at this place among the PICTUREs; - reads standard input. "
                            "Repeatable.",
                            "FILE"};
    QCommandLineOption null{{"0", "null"},
                            "Names in --list files end with a NUL byte, as find -print0 writes "
                            "them, instead of a line's end."};
    QCommandLineOption startNumber{"start-number",
                                   "The first number of a numbered pattern (default: the first "
                                   "of 0 to 4 that exists).",
                                   "N"};
    QCommandLineOption fit{"fit",
                           "How a picture of another size than the first fills the frame: crop "
                           "(the default, as the window does: drawn at the top-left, cut where "
                           "larger, the previous frame left where smaller), pad (centred on "
                           "black) or scale (its aspect kept, as large as fits, centred on "
                           "black).",
                           "crop|pad|scale"};
    QCommandLineOption compressor{{"c", "compressor"},
                                  "The compressor: its code in any letter case (DIB for Full "
                                  "Frames, MJPG, FFV1, H264, ...) or a unique beginning of its "
                                  "name in the dialog's list. Default: Full Frames.",
                                  "NAME"};
    QCommandLineOption quality{
        {"q", "quality"}, "Quality, as the dialog's slider: 0 to 100 (default 75).", "0-100"};
    QCommandLineOption keyFrames{
        "key-frame-every", "A key frame every N frames, as the dialog's field (default 25).", "N"};
    QCommandLineOption dataRate{"data-rate",
                                "At most this many kilobytes per second, as the dialog's field: "
                                "a ceiling over the quality, which frames keep unless they would "
                                "exceed it.",
                                "KBPS"};
    QCommandLineOption fps{"fps",
                           "Frames per second: N, a decimal such as 29.97, or N/D such as "
                           "30000/1001 (default 25, the window's rate).",
                           "RATE"};
    QCommandLineOption codecOption{
        "codec-option",
        "One of the compressor's own settings, as its Configure dialog offers them "
        "(repeatable; the keys and values are listed when one is unknown).",
        "KEY=VALUE"};
    QCommandLineOption overwrite{{"y", "overwrite"},
                                 "Replace an existing FILE (the default), as ffmpeg's -y."};
    QCommandLineOption noOverwrite{{"n", "no-overwrite"},
                                   "Keep an existing FILE: end with status 1 instead of writing, "
                                   "as ffmpeg's -n."};
    QCommandLineOption quiet{"quiet", "Print nothing while writing, not even errors."};

    std::vector<const QCommandLineOption*> All() const {
        return {&help, &version,   &listCompressors, &output,  &list,      &null,     &startNumber,
                &set,  &fit,       &compressor,      &quality, &keyFrames, &dataRate, &codecOption,
                &fps,  &overwrite, &noOverwrite,     &quiet};
    }

    void AddTo(QCommandLineParser& parser) const {
        for (const QCommandLineOption* option : All()) {
            parser.addOption(*option);
        }
    }
};

// Prints text on stdout; the exit status says whether it got there (a full
// disk, a closed pipe: 1 with the reason).
int Print(const QString& text) {
    const QByteArray bytes = text.toUtf8();
    const std::size_t written =
        std::fwrite(bytes.constData(), 1, static_cast<std::size_t>(bytes.size()), stdout);
    if (written != static_cast<std::size_t>(bytes.size()) || std::fflush(stdout) != 0) {
        Complain(QStringLiteral("cannot write to standard output: %1")
                     .arg(QString::fromLocal8Bit(std::strerror(errno))));
        return kExitNotWritten;
    }
    return kExitWritten;
}

QString OptionSpelling(const QString& name) {
    return (name.size() == 1 ? QStringLiteral("-") : QStringLiteral("--")) + name;
}

// A whole number from low to high, digits only.
int Number(const QString& text, int low, int high, const QString& what) {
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

std::optional<int> NumberOption(const QCommandLineParser& parser, const QCommandLineOption& option,
                                int low, int high, const QString& what) {
    if (!parser.isSet(option)) {
        return std::nullopt;
    }
    return Number(parser.value(option), low, high, what);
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
    if (rate < 1 || scale < 1) {
        throw UsageError{
            QStringLiteral("frame rate '%1' is not N, N.N or N/D frames per second").arg(text)};
    }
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
    request.rate = static_cast<std::uint32_t>(rate);
    request.scale = static_cast<std::uint32_t>(scale);
}

PresetSet SetNamed(const QString& text) {
    if (text.compare(QStringLiteral("color"), Qt::CaseInsensitive) == 0) {
        return PresetSet::Colour;
    }
    if (text.compare(QStringLiteral("bw"), Qt::CaseInsensitive) == 0) {
        return PresetSet::BlackAndWhite;
    }
    if (text.compare(QStringLiteral("all"), Qt::CaseInsensitive) == 0) {
        return PresetSet::All;
    }
    throw UsageError{QStringLiteral("unknown set '%1' (color, bw or all)").arg(text)};
}

// One input in the order given: a --list file or a PICTURE argument.
struct Input {
    bool isList;
    QString value;
};

// The --list files and PICTURE arguments in the order the command line
// gives them, which the parser keeps apart: a walk over the arguments with
// the parser's own rules (compacted short options, --name=value, "--").
std::vector<Input> InputsInOrder(const QStringList& arguments, const QCommandLineParser& parser,
                                 const Options& options) {
    const auto takesValue = [&](const QString& name) {
        for (const QCommandLineOption* option : options.All()) {
            if (option->names().contains(name)) {
                return !option->valueName().isEmpty();
            }
        }
        return false;
    };
    const QString listName = options.list.names().front();
    std::vector<Input> inputs;
    bool optionsEnded = false;
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString& argument = arguments[i];
        if (optionsEnded || argument == u'-' || !argument.startsWith(u'-')) {
            inputs.push_back({false, argument});
        } else if (argument == QStringLiteral("--")) {
            optionsEnded = true;
        } else if (argument.startsWith(QStringLiteral("--"))) {
            const qsizetype equals = argument.indexOf(u'=');
            const QString name = argument.mid(2, equals < 0 ? -1 : equals - 2);
            const bool inline_ = equals >= 0;
            const QString value =
                inline_ ? argument.mid(equals + 1) : (takesValue(name) ? arguments.value(++i) : "");
            if (name == listName) {
                inputs.push_back({true, value});
            }
        } else {
            for (qsizetype at = 1; at < argument.size(); ++at) {
                if (takesValue(argument.mid(at, 1))) {
                    i += at + 1 == argument.size() ? 1 : 0;
                    break;
                }
            }
        }
    }
    // The parser's reading is the one that counts; where the walk would
    // read the arguments otherwise, its lists come first.
    QStringList pictures;
    QStringList lists;
    for (const Input& input : inputs) {
        (input.isList ? lists : pictures).append(input.value);
    }
    if (pictures != parser.positionalArguments() || lists != parser.values(options.list)) {
        inputs.clear();
        for (const QString& list : parser.values(options.list)) {
            inputs.push_back({true, list});
        }
        for (const QString& picture : parser.positionalArguments()) {
            inputs.push_back({false, picture});
        }
    }
    return inputs;
}

PictureList PresetPictures(const QCommandLineParser& parser, const Options& options) {
    if (!parser.positionalArguments().isEmpty() || parser.isSet(options.list)) {
        throw UsageError{QStringLiteral("--set and PICTURE arguments exclude each other")};
    }
    PictureList pictures;
    for (const QString& resource : PresetSetResources(SetNamed(parser.value(options.set)))) {
        pictures.AddEmbedded(resource);
    }
    return pictures;
}

PictureList ReadPictures(const QStringList& arguments, const QCommandLineParser& parser,
                         const Options& options) {
    if (parser.isSet(options.set)) {
        return PresetPictures(parser, options);
    }
    InputRules rules;
    rules.nulSeparated = parser.isSet(options.null);
    if (!parser.isSet(options.quiet)) {
        rules.note = Complain;
    }
    if (parser.isSet(options.startNumber)) {
        rules.startNumber =
            Number(parser.value(options.startNumber), 0, 999999999, QStringLiteral("start number"));
    }
    PictureList pictures;
    try {
        for (const Input& input : InputsInOrder(arguments, parser, options)) {
            if (input.isList) {
                AddListFile(pictures, input.value, rules);
            } else {
                AddArgument(pictures, input.value, rules);
            }
        }
    } catch (const InputFailure& failure) {
        throw UsageError{failure.message,
                         failure.kind == InputFailure::Kind::Usage ? kExitUsage : kExitNotWritten};
    }
    if (pictures.Empty()) {
        throw UsageError{
            QStringLiteral("no picture given: name pictures, a folder, a pattern or "
                           "a --list, or a preset --set (see --help)")};
    }
    return pictures;
}

FrameFit FitNamed(const QString& text) {
    for (const auto& [name, fit] :
         {std::pair{"crop", FrameFit::Crop}, std::pair{"pad", FrameFit::Pad},
          std::pair{"scale", FrameFit::Scale}}) {
        if (text.compare(QLatin1String(name), Qt::CaseInsensitive) == 0) {
            return fit;
        }
    }
    throw UsageError{QStringLiteral("unknown fit '%1' (crop, pad or scale)").arg(text)};
}

DialogSettings ReadDialogSettings(const QCommandLineParser& parser, const Options& options) {
    DialogSettings settings;
    QString problem;
    const QString name =
        parser.isSet(options.compressor) ? parser.value(options.compressor) : QStringLiteral("DIB");
    settings.compressor = CompressorNamed(name, &problem);
    if (settings.compressor == nullptr) {
        throw UsageError{problem};
    }
    settings.qualityPercent =
        NumberOption(parser, options.quality, 0, 100, QStringLiteral("quality"));
    settings.keyFrameEvery = NumberOption(parser, options.keyFrames, 1, avifile::kMaxKeyFrameEvery,
                                          QStringLiteral("key-frame interval"));
    settings.kilobytesPerSecond = NumberOption(
        parser, options.dataRate, 1, avifile::kMaxKilobytesPerSecond, QStringLiteral("data rate"));
    problem = UnusedSettingProblem(settings);
    if (!problem.isEmpty()) {
        throw UsageError{problem};
    }
    settings.codecOptions = parser.values(options.codecOption);
    CodecChoicesOf(settings, &problem);
    if (!problem.isEmpty()) {
        throw UsageError{problem};
    }
    return settings;
}

WriteRequest ReadWriteRequest(const QStringList& arguments, const QCommandLineParser& parser,
                              const Options& options) {
    WriteRequest request;
    request.output = parser.value(options.output);
    if (request.output.isEmpty()) {
        throw UsageError{QStringLiteral("no output file: give one with -o FILE (see --help)")};
    }
    request.pictures =
        std::make_shared<const PictureList>(ReadPictures(arguments, parser, options));
    if (parser.isSet(options.fit)) {
        request.fit = FitNamed(parser.value(options.fit));
    }
    request.settings = ReadDialogSettings(parser, options);
    if (parser.isSet(options.fps)) {
        ReadFrameRate(parser.value(options.fps), request);
    }
    request.quiet = parser.isSet(options.quiet);
    if (parser.isSet(options.overwrite) && parser.isSet(options.noOverwrite)) {
        throw UsageError{QStringLiteral("--overwrite and --no-overwrite exclude each other")};
    }
    request.overwrite = !parser.isSet(options.noOverwrite);
    return request;
}

// The arguments as the names they are: bytes that are not UTF-8 survive
// (LocalNames.h), which QCoreApplication::arguments() would replace.
QStringList ArgumentNames(int argc, char** argv) {
    QStringList arguments;
    for (int i = 0; i < argc; ++i) {
        arguments.append(NameFromBytes(argv[i]));
    }
    return arguments;
}

// Options that take one value: given twice, which one was meant is unclear.
void RefuseRepeated(const QCommandLineParser& parser, const Options& options) {
    for (const QCommandLineOption* option :
         {&options.output, &options.set, &options.compressor, &options.quality, &options.keyFrames,
          &options.dataRate, &options.fps, &options.startNumber, &options.fit}) {
        if (parser.values(*option).size() > 1) {
            throw UsageError{QStringLiteral("%1 given more than once")
                                 .arg(OptionSpelling(option->names().back()))};
        }
    }
}

void Parse(QCommandLineParser& parser, const QStringList& arguments) {
    if (parser.parse(arguments)) {
        return;
    }
    const QStringList unknown = parser.unknownOptionNames();
    if (!unknown.isEmpty()) {
        throw UsageError{QStringLiteral("unknown option '%1' (see --help)")
                             .arg(OptionSpelling(unknown.front()))};
    }
    // Qt's sentence ("Missing value after '-o'.") as the rest of a message.
    QString text = parser.errorText();
    if (text.endsWith(u'.')) {
        text.chop(1);
    }
    if (!text.isEmpty()) {
        text[0] = text[0].toLower();
    }
    throw UsageError{text + QStringLiteral(" (see --help)")};
}

// Qt's text with its first line, which names the program by the path it
// was started with, replaced by the forms the program takes.
QString HelpText(const QCommandLineParser& parser) {
    QString text = parser.helpText();
    text.remove(0, text.indexOf(u'\n') + 1);
    QStringList suffixes;
    for (const QByteArray& suffix : PictureSuffixes()) {
        suffixes.append(u'.' + QString::fromLatin1(suffix));
    }
    QStringList formats;
    for (const QByteArray& format : CheckedFormats()) {
        formats.append(QString::fromLatin1(format).toUpper());
    }
    QString epilogue = QString::fromLatin1(kEpilogue);
    epilogue.replace(QStringLiteral("{suffixes}"), suffixes.join(u' '));
    epilogue.replace(QStringLiteral("{formats}"), formats.join(QStringLiteral(", ")));
    return QString::fromLatin1(kUsage) + text + epilogue;
}

QString CompressorList() {
    QString list;
    for (const avi::CompressorInfo& compressor : avi::AvailableCompressors()) {
        list += CompressorListLine(compressor) + u'\n';
    }
    return list;
}

// The command line speaks through its own one-line messages: what Qt and
// its image plugins would say on the side (libpng's complaints about a
// broken file, for one) stays out of stderr. Critical and fatal messages
// still go through.
// The tool's own one-line messages carry every reason, so the logged
// warnings would say it twice; codec messages the user switched on pass.
void QuietQtMessages(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    const bool askedFor = context.category != nullptr &&
                          qstrcmp(context.category, avifile::codecLog().categoryName()) == 0;
    if (type == QtCriticalMsg || type == QtFatalMsg || askedFor) {
        DefaultHandler()(type, context, message);
    }
}

}  // namespace

bool WantsCommandLine(int argc, char**) {
    return argc > 1;
}

int RunCommandLine(int argc, char** argv, const Clock& clock) {
    // No GUI application object: nothing here needs a display.
    DefaultHandler() = qInstallMessageHandler(QuietQtMessages);
    QCoreApplication application(argc, argv);
    QCoreApplication::setApplicationVersion(QStringLiteral(AVIWRITER_VERSION));

    QCommandLineParser parser;
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsCompactedShortOptions);
    parser.setApplicationDescription(
        QStringLiteral("Writes pictures as the frames of one video stream into an AVI file.\n"
                       "Without any argument, the window opens instead."));
    parser.addPositionalArgument(QStringLiteral("PICTURE"),
                                 QStringLiteral("Picture files, folders or numbered patterns, one "
                                                "picture per frame, in this order."),
                                 QStringLiteral("[PICTURE...]"));
    const Options options;
    options.AddTo(parser);
    try {
        const QStringList arguments = ArgumentNames(argc, argv);
        Parse(parser, arguments);
        RefuseRepeated(parser, options);
        if (parser.isSet(options.help)) {
            return Print(HelpText(parser));
        }
        if (parser.isSet(options.version)) {
            return Print(
                QStringLiteral("aviwriter %1\n").arg(QCoreApplication::applicationVersion()));
        }
        // What follows needs the compressors: their module is loaded here.
        const std::string noCompressors = avi::CompressorsUnavailable();
        if (!noCompressors.empty()) {
            Complain(QString::fromStdString(noCompressors));
            return kExitNotWritten;
        }
        if (parser.isSet(options.listCompressors)) {
            return Print(CompressorList());
        }
        WriteRequest request = ReadWriteRequest(arguments, parser, options);
        request.clock = &clock;
        return WritePictures(request);
    } catch (const UsageError& error) {
        // --quiet silences what reading fails on, not a refusal of the
        // arguments.
        if (error.status == kExitUsage || !parser.isSet(options.quiet)) {
            Complain(error.message);
        }
        return error.status;
    }
}
