/*
 * Turns the settings file into KeptChoices and back. Reading parses the checked bytes with
 * ParseIni. Each compressor/ and window/ key is then checked on its own by a Read helper, and the
 * frames/ keys by ReadFrameChoices; everything rejected or unknown collects in one IgnoredFields
 * for a single warning. Writing first re-reads the file quietly, so fields the caller leaves
 * absent keep their kept value, then rebuilds a map holding only this program's keys and saves it
 * whole. Failures on the file itself go through WarnOnce, so repeated reads and saves in a run log
 * each problem once.
 */
#include "KeptChoices.h"

#include <QLoggingCategory>
#include <QStandardPaths>
#include <QStringList>
#include <algorithm>
#include <set>
#include <string>

#include "IgnoredFields.h"
#include "IniText.h"
#include "KeptFrameChoices.h"
#include "SettingsFile.h"
#include "avi/CodecOptions.h"
#include "avi/Compressors.h"
#include "avi/FourCc.h"
#include "platform/avifile_dialog/SaveOptionsControls.h"

namespace {

// The category's default level is QtWarningMsg, and every message logged here is a warning.
Q_LOGGING_CATEGORY(lcSettings, "aviwriter.settings", QtWarningMsg)

const QString kCode = QStringLiteral("compressor/code");
const QString kQuality = QStringLiteral("compressor/quality");
const QString kKeyFrameEvery = QStringLiteral("compressor/keyFrameEvery");
const QString kKilobytesPerSecond = QStringLiteral("compressor/kilobytesPerSecond");
const QString kCodecSettings = QStringLiteral("compressor/settings");
const QString kOutputName = QStringLiteral("window/outputName");
// Stored as SetName gives it: color, bw or all.
const QString kSet = QStringLiteral("window/set");

// The set as the settings file and the command line's --set name it.
QString SetName(PresetSet set) {
    // All, and any value outside the named cases, fall through to "all", which ReadSet also
    // accepts, so every set SetName writes reads back.
    switch (set) {
        case PresetSet::Colour:
            return QStringLiteral("color");
        case PresetSet::BlackAndWhite:
            return QStringLiteral("bw");
        case PresetSet::All:
            break;
    }
    return QStringLiteral("all");
}

// The key-frame and data-rate flags handed to RecordOfControls, matching the two switched numbers
// ReadCompressorRecord fills in.
constexpr UINT kDialogRows = ICMF_CHOOSE_KEYFRAME | ICMF_CHOOSE_DATARATE;

// Every key of this file's own; ChoicesOf counts any key that is neither here nor a frames key as
// foreign.
const QString kKeys[] = {kCode,       kQuality, kKeyFrameEvery, kKilobytesPerSecond, kCodecSettings,
                         kOutputName, kSet};

// The file's own words for why it cannot be used, each said once a run for
// a file: the window reads and saves it more than once.
void WarnOnce(const QString& path, const QString& problem, const char* consequence) {
    // Keyed by path and problem joined with a newline, so the same problem at another path, or
    // another problem at this path, still gets its own warning.
    static std::set<QString> said;
    if (said.insert(path + u'\n' + problem).second) {
        qCWarning(lcSettings, "Settings file %s: %s; %s", qUtf8Printable(path),
                  qUtf8Printable(problem), consequence);
    }
}

// What was ignored, for the one warning.
void Report(const QString& path, const IgnoredFields& ignored) {
    // Nothing is logged when every field read well; otherwise all notes go out together in one
    // warning.
    if (!ignored.Empty()) {
        qCWarning(lcSettings, "Settings file %s: ignored %s", qUtf8Printable(path),
                  qUtf8Printable(ignored.Text()));
    }
}

using Settings = std::map<QString, IniValue>;

bool Contains(const Settings& settings, const QString& key) {
    return settings.count(key) != 0;
}

// An absent key reads as an empty string, so callers that must stay silent on an absent key check
// Contains first.
QString Text(const Settings& settings, const QString& key) {
    const auto found = settings.find(key);
    return found == settings.end() ? QString() : found->second.text;
}

// A whole number low..high at key: nullopt when absent or broken (noted).
std::optional<int> ReadNumber(const Settings& settings, const QString& key, int low, int high,
                              IgnoredFields& ignored) {
    // An absent key is silent; only a present but unusable value is noted.
    if (!Contains(settings, key)) {
        return std::nullopt;
    }
    const QString text = Text(settings, key);
    bool isNumber = false;
    // toInt fails on empty text, letters or a value beyond int, and each is noted; for a range
    // 0..10, "11" parses but is noted as out of range.
    const int value = text.toInt(&isNumber);
    if (!isNumber || value < low || value > high) {
        ignored.Add(key, QStringLiteral("'%1' is not a whole number from %2 to %3")
                             .arg(text)
                             .arg(low)
                             .arg(high));
        return std::nullopt;
    }
    return value;
}

// "off" or a number low..high; nullopt: absent or broken.
std::optional<std::optional<int>> ReadSwitchedNumber(const Settings& settings, const QString& key,
                                                     int high, IgnoredFields& ignored) {
    // The outer optional says whether the key gave a usable answer, the inner one whether the
    // switch is on: "off" gives an empty inner value, "15" gives 15, and an absent key or "0"
    // (below the low of 1) gives no answer, leaving the caller's setting as it was.
    if (Text(settings, key) == QLatin1String("off")) {
        return std::optional<int>();
    }
    const std::optional<int> number = ReadNumber(settings, key, 1, high, ignored);
    if (!number) {
        return std::nullopt;
    }
    return number;
}

std::optional<avi::FourCc> ReadCompressor(const Settings& settings, IgnoredFields& ignored) {
    if (!Contains(settings, kCode)) {
        return std::nullopt;
    }
    const QString code = Text(settings, kCode);
    // One to four letters or digits, checked before conversion, so longer text or punctuation is
    // noted rather than passed on.
    const bool wellFormed =
        code.size() >= 1 && code.size() <= 4 &&
        std::all_of(code.begin(), code.end(), [](QChar c) { return c.isLetterOrNumber(); });
    if (!wellFormed) {
        ignored.Add(kCode, QStringLiteral("'%1' is no compressor's code").arg(code));
        return std::nullopt;
    }
    // Whether this build has it is asked once the window shows
    // (CheckKeptCompressor): the compressors are a module of their own,
    // which the window does not load before it needs one.
    return mmioStringToFOURCCA(code.toLatin1().constData(), 0);
}

// The Configure dialog's choices as "name=choice;name=choice".
avi::CodecChoices ReadCodecChoices(const Settings& settings, avi::FourCc handler,
                                   IgnoredFields& ignored) {
    // Starts from the handler's defaults, so options missing from the text, or rejected, keep
    // their default choice.
    avi::CodecChoices choices = avi::DefaultCodecChoices(handler);
    const QString text = Text(settings, kCodecSettings);
    // Each pair is applied on its own: in "a=1;;b" the empty item is skipped, "a=1" goes to
    // SetCodecChoice, and "b" is noted as not name=choice without stopping the rest.
    for (const QString& pair : text.split(u';', Qt::SkipEmptyParts)) {
        const qsizetype equals = pair.indexOf(u'=');
        // An empty answer from SetCodecChoice counts as the choice taken and anything else as its
        // reason; a pair with no '=' gets a reason of its own.
        const std::string why =
            equals < 0 ? std::string("not name=choice")
                       : avi::SetCodecChoice(handler, pair.left(equals).toStdString(),
                                             pair.mid(equals + 1).toStdString(), choices);
        if (!why.empty()) {
            ignored.Add(kCodecSettings,
                        QStringLiteral("'%1': %2").arg(pair, QString::fromStdString(why)));
        }
    }
    return choices;
}

std::optional<AVICOMPRESSOPTIONS> ReadCompressorRecord(const Settings& settings,
                                                       IgnoredFields& ignored) {
    const std::optional<avi::FourCc> handler = ReadCompressor(settings, ignored);
    if (!handler) {
        // The rest belongs to that compressor: the dialog's defaults instead.
        return std::nullopt;
    }
    // The controls start from those of an empty record, so a field whose key is absent or broken
    // keeps that starting value.
    avifile::SaveOptionsControls controls = avifile::ControlsOfRecordAsIs(AVICOMPRESSOPTIONS{});
    controls.handler = *handler;
    if (const auto quality =
            ReadNumber(settings, kQuality, 0, avifile::kMaxSliderQuality, ignored)) {
        controls.quality = *quality;
    }
    // has_value() on the answer says on or off, and value_or keeps the starting count when off, so
    // "off" switches key frames off without touching the number.
    if (const auto every =
            ReadSwitchedNumber(settings, kKeyFrameEvery, avifile::kMaxKeyFrameEvery, ignored)) {
        controls.keyFrames = every->has_value();
        controls.keyFrameEvery = every->value_or(controls.keyFrameEvery);
    }
    if (const auto rate = ReadSwitchedNumber(settings, kKilobytesPerSecond,
                                             avifile::kMaxKilobytesPerSecond, ignored)) {
        controls.dataRate = rate->has_value();
        controls.kilobytesPerSecond = rate->value_or(controls.kilobytesPerSecond);
    }
    // The record is built only once the controls are final; the codec's own state, derived from
    // the Configure choices, is then attached to it.
    AVICOMPRESSOPTIONS record =
        avifile::RecordOfControls(AVICOMPRESSOPTIONS{}, kDialogRows, controls);
    const avi::CodecState state =
        avi::CodecStateOf(*handler, ReadCodecChoices(settings, *handler, ignored));
    avifile::SetCompressorState(record, state.data(), state.size());
    return record;
}

std::optional<PresetSet> ReadSet(const Settings& settings, IgnoredFields& ignored) {
    if (!Contains(settings, kSet)) {
        return std::nullopt;
    }
    const QString name = Text(settings, kSet);
    // Tries the three names SetName gives, so "color" reads as Colour and "bw" as BlackAndWhite;
    // anything else, "colour" too, is noted.
    for (const PresetSet set : {PresetSet::Colour, PresetSet::BlackAndWhite, PresetSet::All}) {
        if (name == SetName(set)) {
            return set;
        }
    }
    ignored.Add(kSet, QStringLiteral("'%1' is not color, bw or all").arg(name));
    return std::nullopt;
}

std::optional<QString> ReadOutputName(const Settings& settings, IgnoredFields& ignored) {
    const auto found = settings.find(kOutputName);
    if (found == settings.end()) {
        return std::nullopt;
    }
    // A name is one line of text; a list or a control character is not one.
    const QString& name = found->second.text;
    // plain is false for a list or a typed value, so such a value is refused here, as is an empty
    // name.
    if (!found->second.plain || name.isEmpty() ||
        std::any_of(name.cbegin(), name.cend(),
                    [](QChar c) { return c.category() == QChar::Other_Control; })) {
        ignored.Add(kOutputName, QStringLiteral("not a file name"));
        return std::nullopt;
    }
    return name;
}

// Rebuilds "name=choice;name=choice" from the record's codec state, the form ReadCodecChoices
// parses, walking options and decoded choices in step and stopping at the shorter.
QString CodecChoicesText(avi::FourCc handler, const AVICOMPRESSOPTIONS& record) {
    const std::vector<avi::CodecOption>& options = avi::CodecOptionsOf(handler);
    const avi::CodecChoices choices = avi::ReadCodecState(handler, record.lpParms, record.cbParms);
    QStringList pairs;
    for (std::size_t i = 0; i < options.size() && i < choices.size(); ++i) {
        const auto& choice = options[i].choices.at(static_cast<std::size_t>(choices[i]));
        pairs.append(QString::fromStdString(options[i].name + '=' + choice.name));
    }
    return pairs.join(u';');
}

void WriteCompressor(std::map<QString, QString>& settings, const AVICOMPRESSOPTIONS& record) {
    const avifile::SaveOptionsControls controls = avifile::ControlsOfRecord(record);
    // trimmed() drops surrounding spaces from the code's text, so the stored code meets the
    // one-to-four-character check on reading.
    settings[kCode] = QString::fromStdString(avi::FourCcText(controls.handler)).trimmed();
    settings[kQuality] = QString::number(controls.quality);
    // A switched-off row is stored as "off" and its number is dropped, matching what
    // ReadSwitchedNumber accepts.
    settings[kKeyFrameEvery] =
        controls.keyFrames ? QString::number(controls.keyFrameEvery) : QStringLiteral("off");
    settings[kKilobytesPerSecond] =
        controls.dataRate ? QString::number(controls.kilobytesPerSecond) : QStringLiteral("off");
    settings[kCodecSettings] = CodecChoicesText(controls.handler, record);
}

KeptChoices ChoicesOf(const IniText& ini, IgnoredFields& ignored) {
    KeptChoices choices;
    // Each field is read independently, so a broken compressor does not stop the output name, set
    // or frames from being kept.
    choices.compressor = ReadCompressorRecord(ini.values, ignored);
    choices.outputName = ReadOutputName(ini.values, ignored);
    choices.set = ReadSet(ini.values, ignored);
    choices.frames = ReadFrameChoices(ini.values, ignored);
    // Foreign keys are those neither in kKeys nor frames keys; a known key with a bad value has
    // already been noted by its own reader.
    const auto foreign =
        static_cast<int>(std::count_if(ini.values.begin(), ini.values.end(), [](const auto& value) {
            return std::find(std::begin(kKeys), std::end(kKeys), value.first) == std::end(kKeys) &&
                   !IsFrameChoicesKey(value.first);
        }));
    // Unknown keys and unparsable lines share one note: 2 unknown keys and 1 bad line give "3
    // foreign or broken lines".
    if (foreign + ini.badLines > 0) {
        ignored.Note(QStringLiteral("%1 foreign or broken lines").arg(foreign + ini.badLines));
    }
    return choices;
}

}  // namespace

KeptChoices ReadKeptChoices(const QString& path) {
    const SettingsBytes file = ReadSettingsFile(path);
    // A file that cannot be used at all gives empty choices, meaning the defaults, and nothing is
    // parsed.
    if (!file.problem.isEmpty()) {
        WarnOnce(path, file.problem, "the defaults are used");
        return {};
    }
    IgnoredFields ignored;
    // Notes from every field collect in ignored, and Report then logs them as one warning.
    const KeptChoices choices = ChoicesOf(ParseIni(file.bytes), ignored);
    Report(path, ignored);
    return choices;
}

void WriteKeptChoices(const QString& path, const KeptChoices& choices) {
    // What the file holds that is still good stays (a set while the user's
    // own pictures are chosen); the rest, foreign lines too, goes.
    const SettingsBytes file = ReadSettingsFile(path);
    // Notes from this re-read are never logged; only the values are needed for the merge.
    IgnoredFields quiet;
    KeptChoices kept =
        file.problem.isEmpty() ? ChoicesOf(ParseIni(file.bytes), quiet) : KeptChoices{};
    // A compressor record replaces the file's only when AVICOMPRESSF_VALID is set; otherwise the
    // file's kept compressor stays.
    if (choices.compressor && (choices.compressor->dwFlags & AVICOMPRESSF_VALID) != 0) {
        kept.compressor = choices.compressor;
    }
    if (choices.outputName) {
        kept.outputName = choices.outputName;
    }
    if (choices.set) {
        kept.set = choices.set;
    }
    if (choices.frames) {
        kept.frames = choices.frames;
    }
    // Only fields present after the merge become keys, so foreign and broken lines of the old file
    // are not carried over.
    std::map<QString, QString> settings;
    if (kept.compressor) {
        WriteCompressor(settings, *kept.compressor);
    }
    if (kept.outputName) {
        settings[kOutputName] = *kept.outputName;
    }
    if (kept.set) {
        settings[kSet] = SetName(*kept.set);
    }
    if (kept.frames) {
        WriteFrameChoices(*kept.frames, settings);
    }
    // The whole file is replaced by the formatted map; on failure only the warning is given.
    const QString problem = SaveSettingsFile(path, FormatIni(settings));
    if (!problem.isEmpty()) {
        WarnOnce(path, problem, "the choices are not saved");
    }
}

void ForgetKeptChoices(const QString& path) {
    // Empty bytes leave the file empty, so the next read finds no keys and every field falls back
    // to its default.
    const QString problem = SaveSettingsFile(path, QByteArray());
    if (!problem.isEmpty()) {
        WarnOnce(path, problem, "the choices kept are not forgotten");
    }
}

QString UserSettingsPath() {
    // The program's own folder and file name are appended to Qt's generic config folder.
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
           QStringLiteral("/aviwriter/aviwriter.ini");
}

bool CheckKeptCompressor(const QString& path, const AVICOMPRESSOPTIONS& record) {
    // A zero handler names no compressor and passes, as does one this build finds.
    if (record.fccHandler == 0 || avi::FindCompressor(record.fccHandler) != nullptr) {
        return true;
    }
    IgnoredFields ignored;
    // The missing compressor is reported like a field ignored while reading, through the same
    // Report and with the code's trimmed text.
    ignored.Add(kCode,
                QStringLiteral("no compressor '%1' here")
                    .arg(QString::fromStdString(avi::FourCcText(record.fccHandler)).trimmed()));
    Report(path, ignored);
    return false;
}
