#include "KeptChoices.h"

#include <QLoggingCategory>
#include <QSettings>
#include <QStringList>
#include <algorithm>
#include <string>

#include "avi/CodecOptions.h"
#include "avi/Compressors.h"
#include "avi/FourCc.h"
#include "platform/avifile_dialog/SaveOptionsControls.h"

namespace {

Q_LOGGING_CATEGORY(lcSettings, "aviwriter.settings", QtWarningMsg)

const QString kCode = QStringLiteral("compressor/code");
const QString kQuality = QStringLiteral("compressor/quality");
const QString kKeyFrameEvery = QStringLiteral("compressor/keyFrameEvery");
const QString kKilobytesPerSecond = QStringLiteral("compressor/kilobytesPerSecond");
const QString kCodecSettings = QStringLiteral("compressor/settings");
const QString kOutputName = QStringLiteral("window/outputName");
const QString kSet = QStringLiteral("window/set");

// The set as the settings file and the command line's --set name it.
QString SetName(PresetSet set) {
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

constexpr UINT kDialogRows = ICMF_CHOOSE_KEYFRAME | ICMF_CHOOSE_DATARATE;

// What was ignored, for the one warning.
class Ignored {
  public:
    void Add(const QString& key, const QString& why) {
        items_.append(key + QStringLiteral(" (") + why + u')');
    }
    void Report(const QSettings& settings) const {
        if (!items_.isEmpty()) {
            qCWarning(lcSettings, "Settings file %s: ignored %s",
                      qUtf8Printable(settings.fileName()),
                      qUtf8Printable(items_.join(QStringLiteral(", "))));
        }
    }

  private:
    QStringList items_;
};

// A whole number low..high at key: nullopt when absent or broken (noted).
std::optional<int> ReadNumber(const QSettings& settings, const QString& key, int low, int high,
                              Ignored& ignored) {
    if (!settings.contains(key)) {
        return std::nullopt;
    }
    const QString text = settings.value(key).toString();
    bool isNumber = false;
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
std::optional<std::optional<int>> ReadSwitchedNumber(const QSettings& settings, const QString& key,
                                                     int high, Ignored& ignored) {
    if (settings.value(key).toString() == QLatin1String("off")) {
        return std::optional<int>();
    }
    const std::optional<int> number = ReadNumber(settings, key, 1, high, ignored);
    if (!number) {
        return std::nullopt;
    }
    return number;
}

const avi::CompressorInfo* ReadCompressor(const QSettings& settings, Ignored& ignored) {
    if (!settings.contains(kCode)) {
        return nullptr;
    }
    const QString code = settings.value(kCode).toString();
    const avi::CompressorInfo* compressor = nullptr;
    if (code.size() >= 1 && code.size() <= 4) {
        compressor = avi::FindCompressor(mmioStringToFOURCCA(code.toLatin1().constData(), 0));
    }
    if (compressor == nullptr) {
        ignored.Add(kCode, QStringLiteral("no compressor '%1' here").arg(code));
    }
    return compressor;
}

// The Configure dialog's choices as "name=choice;name=choice".
avi::CodecChoices ReadCodecChoices(const QSettings& settings, avi::FourCc handler,
                                   Ignored& ignored) {
    avi::CodecChoices choices = avi::DefaultCodecChoices(handler);
    const QString text = settings.value(kCodecSettings).toString();
    for (const QString& pair : text.split(u';', Qt::SkipEmptyParts)) {
        const qsizetype equals = pair.indexOf(u'=');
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

std::optional<AVICOMPRESSOPTIONS> ReadCompressorRecord(const QSettings& settings,
                                                       Ignored& ignored) {
    const avi::CompressorInfo* compressor = ReadCompressor(settings, ignored);
    if (compressor == nullptr) {
        // The rest belongs to that compressor: the dialog's defaults instead.
        return std::nullopt;
    }
    avifile::SaveOptionsControls controls = avifile::ControlsOfRecord(AVICOMPRESSOPTIONS{});
    controls.handler = compressor->handler;
    if (const auto quality =
            ReadNumber(settings, kQuality, 0, avifile::kMaxSliderQuality, ignored)) {
        controls.quality = *quality;
    }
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
    AVICOMPRESSOPTIONS record =
        avifile::RecordOfControls(AVICOMPRESSOPTIONS{}, kDialogRows, controls);
    const avi::CodecState state = avi::CodecStateOf(
        compressor->handler, ReadCodecChoices(settings, compressor->handler, ignored));
    avifile::SetCompressorState(record, state.data(), state.size());
    return record;
}

std::optional<PresetSet> ReadSet(const QSettings& settings, Ignored& ignored) {
    if (!settings.contains(kSet)) {
        return std::nullopt;
    }
    const QString name = settings.value(kSet).toString();
    for (const PresetSet set : {PresetSet::Colour, PresetSet::BlackAndWhite, PresetSet::All}) {
        if (name == SetName(set)) {
            return set;
        }
    }
    ignored.Add(kSet, QStringLiteral("'%1' is not color, bw or all").arg(name));
    return std::nullopt;
}

std::optional<QString> ReadOutputName(const QSettings& settings, Ignored& ignored) {
    if (!settings.contains(kOutputName)) {
        return std::nullopt;
    }
    const QVariant value = settings.value(kOutputName);
    // A name is one line of text; a list or a control character is not one.
    const QString name = value.toString();
    if (value.typeId() != QMetaType::QString || name.isEmpty() ||
        std::any_of(name.cbegin(), name.cend(),
                    [](QChar c) { return c.category() == QChar::Other_Control; })) {
        ignored.Add(kOutputName, QStringLiteral("not a file name"));
        return std::nullopt;
    }
    return name;
}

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

void WriteCompressor(QSettings& settings, const AVICOMPRESSOPTIONS& record) {
    const avifile::SaveOptionsControls controls = avifile::ControlsOfRecord(record);
    settings.setValue(kCode, QString::fromStdString(avi::FourCcText(controls.handler)).trimmed());
    settings.setValue(kQuality, controls.quality);
    settings.setValue(kKeyFrameEvery, controls.keyFrames ? QVariant(controls.keyFrameEvery)
                                                         : QVariant(QStringLiteral("off")));
    settings.setValue(kKilobytesPerSecond, controls.dataRate ? QVariant(controls.kilobytesPerSecond)
                                                             : QVariant(QStringLiteral("off")));
    settings.setValue(kCodecSettings, CodecChoicesText(controls.handler, record));
}

}  // namespace

KeptChoices ReadKeptChoices(QSettings& settings) {
    if (settings.status() != QSettings::NoError) {
        qCWarning(lcSettings, "Settings file %s cannot be read: the defaults are used",
                  qUtf8Printable(settings.fileName()));
        return {};
    }
    Ignored ignored;
    KeptChoices choices;
    choices.compressor = ReadCompressorRecord(settings, ignored);
    choices.outputName = ReadOutputName(settings, ignored);
    choices.set = ReadSet(settings, ignored);
    ignored.Report(settings);
    return choices;
}

void WriteKeptChoices(QSettings& settings, const KeptChoices& choices) {
    if (choices.compressor && (choices.compressor->dwFlags & AVICOMPRESSF_VALID) != 0) {
        WriteCompressor(settings, *choices.compressor);
    }
    if (choices.outputName) {
        settings.setValue(kOutputName, *choices.outputName);
    }
    if (choices.set) {
        settings.setValue(kSet, SetName(*choices.set));
    }
    settings.sync();
}

std::unique_ptr<QSettings> UserSettings() {
    return std::make_unique<QSettings>(QSettings::IniFormat, QSettings::UserScope,
                                       QStringLiteral("aviwriter"), QStringLiteral("aviwriter"));
}
