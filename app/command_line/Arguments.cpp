/*
 * Reads the command line's arguments into one ordered list of options and PICTUREs, checked
 * against a single table of option descriptions. Arguments::Read hands the list to a Reader, which
 * walks it once; the Reader's long, short and value steps share one cursor, so a value that is
 * used up is never read again as an argument. Read then checks the table for options given more
 * than once that may not be. Lookups find a description by long name or short letter. The queries
 * on the result scan the stored list: IsSet and HasPictures from the front, ValueIfSet from the
 * back, so the last value given wins.
 */
#include "Arguments.h"

#include <algorithm>
#include <array>
#include <stdexcept>

namespace {

// OptionSpecs hands out this table as it stands, so its order is the --help order. A null value
// name makes a switch, which both readers refuse a value. A false repeatable makes Read refuse a
// second occurrence. Every switch here is repeatable, so "-yy" passes. Of the options that take a
// value, only --list and --codec-option are repeatable.
constexpr std::array kOptions{
    OptionSpec{Option::Help, 'h', "help", nullptr, true, "Show this help and exit."},
    OptionSpec{Option::Version, 0, "version", nullptr, true, "Show the version and exit."},
    OptionSpec{Option::ListCompressors, 0, "list-compressors", nullptr, true,
               "List the compressors: code, name, lossless or lossy, and the options each "
               "takes; then the soundtrack codings this build offers."},
    OptionSpec{Option::Output, 'o', "output", "FILE", false,
               "The AVI file to write (replaced only by a complete new file)."},
    OptionSpec{Option::List, 0, "list", "FILE", true,
               "Take the pictures named in FILE, one a line (blank lines skipped), at this "
               "place among the PICTUREs; - reads standard input. Repeatable."},
    OptionSpec{Option::Null, '0', "null", nullptr, true,
               "Names in --list files end with a NUL byte, as find -print0 writes them, instead "
               "of a line's end."},
    OptionSpec{Option::StartNumber, 0, "start-number", "N", false,
               "The first number of a numbered pattern (default: the first of 0 to 4 that "
               "exists)."},
    OptionSpec{Option::Sort, 0, "sort", "name|time|exif", false,
               "The order of a folder's pictures, a pattern's and those named one after another "
               "(a shell's *.jpg): name (the default: natural order, a pattern's numbers, names "
               "as given), time (the files' modification times) or exif (the capture time in "
               "their EXIF data, else the file's time); --list files keep their order."},
    OptionSpec{Option::Set, 0, "set", "color|bw|all", false,
               "Write a preset set instead of PICTUREs: color, bw or all, as the window's "
               "choices."},
    OptionSpec{Option::Size, 's', "size", "WxH", false,
               "The frames' size: WxH, or Wx or xH for a side that follows the first "
               "picture's aspect (as shown). Pictures of another size are fitted as --fit says, "
               "scale unless given. Sides are rounded to the multiple a compressor needs (even "
               "for H.264 and MPEG-4), and a warning says so. Default: the first picture's "
               "size."},
    OptionSpec{Option::Fit, 0, "fit", "crop|pad|scale", false,
               "How a picture of another size than the frame fills it: crop (the default "
               "without --size, as the window does: drawn at the top-left, cut where larger, the "
               "previous frame left where smaller), pad (centred at its own size) or scale (the "
               "default with --size: its aspect kept, as large as fits, centred)."},
    OptionSpec{Option::Background, 0, "background", "COLOUR", false,
               "The colour under transparent pixels and around a padded or scaled picture: a "
               "name (white, black, grey, ...) or #rrggbb. Default: white under transparency, "
               "black around pictures."},
    OptionSpec{Option::NoAutoRotate, 0, "no-auto-rotate", nullptr, true,
               "Keep the pictures' stored orientation: without it, a picture's EXIF orientation "
               "(JPEG, TIFF, WebP, PNG) turns it as viewers show it."},
    OptionSpec{Option::Compressor, 'c', "compressor", "NAME", false,
               "The compressor: its code in any letter case (DIB for Full Frames, MJPG, FFV1, "
               "H264, ...) or a unique beginning of its name in the dialog's list. Default: Full "
               "Frames."},
    OptionSpec{Option::Quality, 'q', "quality", "0-100", false,
               "Quality, as the dialog's slider: 0 to 100 (default 75)."},
    OptionSpec{Option::KeyFrameEvery, 0, "key-frame-every", "N", false,
               "A key frame every N frames, as the dialog's field (default 25)."},
    OptionSpec{Option::DataRate, 0, "data-rate", "KBPS", false,
               "At most this many kilobytes per second, as the dialog's field: a ceiling over "
               "the quality, which frames keep unless they would exceed it."},
    OptionSpec{Option::CodecOption, 0, "codec-option", "KEY=VALUE", true,
               "One of the compressor's own settings, as its Configure dialog offers them "
               "(repeatable; the keys and values are listed when one is unknown)."},
    OptionSpec{Option::Fps, 0, "fps", "RATE", false,
               "Frames per second: N, a decimal such as 29.97, or N/D such as 30000/1001 "
               "(default 25, the window's rate)."},
    OptionSpec{Option::SecondsPerPicture, 0, "seconds-per-picture", "S", false,
               "Show each picture for S seconds (a decimal such as 2.5) at the --fps rate: the "
               "frames after a picture's first repeat it at almost no cost. Default: one frame a "
               "picture."},
    OptionSpec{Option::Audio, 0, "audio", "FILE", false,
               "A soundtrack: the first audio stream of FILE (WAV, FLAC, MP3, Ogg, M4A, any file "
               "FFmpeg reads) becomes the file's second stream, its length the video's: cut with "
               "a short fade-out, or padded with silence."},
    OptionSpec{Option::AudioCodec, 0, "audio-codec", "pcm|copy|mp3", false,
               "How the soundtrack is stored: pcm (16-bit, the sound's own rate and channels, at "
               "most 8: every reader plays it; the default), copy (an MP3 sound as it is) or mp3 "
               "(coded with libmp3lame)."},
    OptionSpec{Option::Shortest, 0, "shortest", nullptr, true,
               "End the video and the soundtrack at the shorter of the two, as ffmpeg's "
               "-shortest."},
    OptionSpec{Option::AudioOffset, 0, "audio-offset", "S", false,
               "Shift the soundtrack by S seconds: later (silence first) when positive, earlier "
               "(its beginning skipped) when negative."},
    OptionSpec{Option::Overwrite, 'y', "overwrite", nullptr, true,
               "Replace an existing FILE (the default), as ffmpeg's -y."},
    OptionSpec{Option::NoOverwrite, 'n', "no-overwrite", nullptr, true,
               "Keep an existing FILE: end with status 1 instead of writing, as ffmpeg's -n."},
    OptionSpec{Option::Quiet, 0, "quiet", nullptr, true,
               "Print nothing while writing, not even errors."},
};

// The match is exact and case-sensitive, with no abbreviations, so "--out" is unknown. "--=x"
// looks up an empty name, which no entry has.
const OptionSpec* FindLong(const QString& name) {
    for (const OptionSpec& spec : kOptions) {
        if (name == QLatin1String(spec.longName)) {
            return &spec;
        }
    }
    return nullptr;
}

const OptionSpec* FindShort(QChar name) {
    for (const OptionSpec& spec : kOptions) {
        // Entries without a short name hold 0. The test keeps an argument character of U+0000 from
        // matching them.
        if (spec.shortName != 0 && name == QLatin1Char(spec.shortName)) {
            return &spec;
        }
    }
    return nullptr;
}

// This and MissingValue leave UsageError's status at its default of 2.
UsageError Unknown(const QString& spelling) {
    return {QStringLiteral("unknown option '%1' (see --help)").arg(spelling)};
}

UsageError MissingValue(const QString& spelling) {
    return {QStringLiteral("missing value after '%1' (see --help)").arg(spelling)};
}

// Walks the arguments once, in order.
class Reader {
  public:
    explicit Reader(const QStringList& arguments) : arguments_(arguments) {}

    // next_ is a member rather than a local so that NextValue can move it past the value it takes.
    std::vector<Argument> ReadAll() {
        bool optionsEnded = false;
        for (next_ = 0; next_ < arguments_.size();) {
            const QString& argument = arguments_[next_++];
            // A lone "-" is a PICTURE, not an option. After "--", every argument is a PICTURE, a
            // second "--" included. For example, "-o x.avi -- -a.jpg" gives Output "x.avi" and
            // then the PICTURE "-a.jpg".
            if (optionsEnded || argument == u'-' || !argument.startsWith(u'-')) {
                read_.push_back({std::nullopt, argument});
            } else if (argument == QStringLiteral("--")) {
                optionsEnded = true;
            } else if (argument.startsWith(QStringLiteral("--"))) {
                ReadLong(argument);
            } else {
                ReadShorts(argument);
            }
        }
        // The collected list is moved out, so each Reader gives its result only once.
        return std::move(read_);
    }

  private:
    void ReadLong(const QString& argument) {
        const qsizetype equals = argument.indexOf(u'=');
        // For "--fps=30", equals is 5, the name is mid(2, 3) = "fps" and the value is mid(6) =
        // "30". Without '=', mid(2, -1) takes the rest of the word.
        const QString name = argument.mid(2, equals < 0 ? -1 : equals - 2);
        const OptionSpec* spec = FindLong(name);
        if (spec == nullptr) {
            throw Unknown(QStringLiteral("--") + name);
        }
        if (spec->valueName == nullptr) {
            // "--help=" is refused even with an empty value. By contrast, "--fps=" is accepted
            // with an empty value.
            if (equals >= 0) {
                throw UsageError{QStringLiteral("'%1' takes no value (see --help)")
                                     .arg(QStringLiteral("--") + name)};
            }
            read_.push_back({spec->option, QString()});
        } else if (equals >= 0) {
            read_.push_back({spec->option, argument.mid(equals + 1)});
        } else {
            read_.push_back({spec->option, NextValue(QStringLiteral("--") + name)});
        }
    }

    // "-yq90": switches, then one that takes the rest of the word, or the
    // next argument, as its value.
    void ReadShorts(const QString& argument) {
        // For "-yq90": at 1, 'y' is a switch and is recorded; at 2, 'q' takes a value, so the
        // rest, "90", becomes its value and the word ends. For "-yq", the value is the next
        // argument.
        for (qsizetype at = 1; at < argument.size(); ++at) {
            const QString spelling = QStringLiteral("-") + argument[at];
            const OptionSpec* spec = FindShort(argument[at]);
            if (spec == nullptr) {
                // An unknown letter throws even after earlier letters were recorded. The throw
                // discards the whole list.
                throw Unknown(spelling);
            }
            if (spec->valueName == nullptr) {
                read_.push_back({spec->option, QString()});
                continue;
            }
            const QString rest = argument.mid(at + 1);
            read_.push_back({spec->option, rest.isEmpty() ? NextValue(spelling) : rest});
            return;
        }
    }

    // The next argument is taken whatever it is, even "--" or "-x". Advancing next_ here keeps
    // ReadAll from reading that argument again.
    QString NextValue(const QString& spelling) {
        if (next_ >= arguments_.size()) {
            throw MissingValue(spelling);
        }
        return arguments_[next_++];
    }

    // This is a reference, so the Reader must not outlive the list it was given. Read's
    // single-expression use keeps to that.
    const QStringList& arguments_;
    qsizetype next_ = 0;
    std::vector<Argument> read_;
};

}  // namespace

// The span points into the static table, so it stays valid for the whole run.
std::span<const OptionSpec> OptionSpecs() {
    return kOptions;
}

// Each enumerator has an entry in kOptions, so the throw is reached only by a value outside the
// enumeration.
const OptionSpec& SpecOf(Option option) {
    for (const OptionSpec& spec : kOptions) {
        if (spec.option == option) {
            return spec;
        }
    }
    throw std::logic_error("an option without its description");
}

// The short form is preferred: Output is named "-o", while Fps, which has no short name, is named
// "--fps".
QString Spelling(const OptionSpec& spec) {
    return spec.shortName != 0 ? QStringLiteral("-") + QLatin1Char(spec.shortName)
                               : QStringLiteral("--") + QLatin1String(spec.longName);
}

Arguments Arguments::Read(const QStringList& arguments) {
    Arguments read;
    // Errors from the Reader (an unknown option, a missing value, a value given to a switch) leave
    // Read before the check below.
    read.inOrder_ = Reader(arguments).ReadAll();
    // Given twice, which value was meant is unclear.
    for (const OptionSpec& spec : kOptions) {
        // Every option is counted over the whole list. For example, "-q 50 -q 60" throws, while
        // "--list a --list b" passes.
        const auto given =
            std::count_if(read.inOrder_.begin(), read.inOrder_.end(),
                          [&](const Argument& a) { return a.option == spec.option; });
        if (!spec.repeatable && given > 1) {
            // The message names the option by its long name, even when it was given by its short
            // letter.
            throw UsageError{QStringLiteral("--%1 given more than once").arg(spec.longName)};
        }
    }
    return read;
}

bool Arguments::IsSet(Option option) const {
    // Any occurrence counts, whether a switch or an option with a value.
    return std::any_of(inOrder_.begin(), inOrder_.end(),
                       [&](const Argument& a) { return a.option == option; });
}

std::optional<QString> Arguments::ValueIfSet(Option option) const {
    // Searching from the back makes the last occurrence win. For a repeatable option, the earlier
    // values can be reached only through InOrder. A switch yields an empty string here, not
    // nullopt.
    for (auto it = inOrder_.rbegin(); it != inOrder_.rend(); ++it) {
        if (it->option == option) {
            return it->value;
        }
    }
    return std::nullopt;
}

QString Arguments::Value(Option option) const {
    // An empty result cannot tell an unset option from one given an empty value, as "--fps=" is.
    // ValueIfSet tells them apart.
    return ValueIfSet(option).value_or(QString());
}

bool Arguments::HasPictures() const {
    // PICTUREs given after "--" and a lone "-" count here too.
    return std::any_of(inOrder_.begin(), inOrder_.end(),
                       [](const Argument& a) { return !a.option; });
}
