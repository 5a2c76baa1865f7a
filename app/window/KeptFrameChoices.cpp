#include "KeptFrameChoices.h"

#include <QRegularExpression>
#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

#include "app/names/LocalNames.h"
#include "avi/SoundFile.h"

namespace {

const QString kFit = QStringLiteral("frames/fit");
const QString kAudio = QStringLiteral("frames/audio");
const QString kAudioCodec = QStringLiteral("frames/audioCodec");
const QString kAudioLength = QStringLiteral("frames/audioLength");
const QString kAudioOffset = QStringLiteral("frames/audioOffset");

const QString kKeys[] = {kFit, kAudio, kAudioCodec, kAudioLength, kAudioOffset};

// As far as the command line takes an offset: a day either way.
constexpr double kLongestOffsetSeconds = 86400;

template <typename Value>
using Words = std::vector<std::pair<Value, const char*>>;

const Words<FrameFit> kFits{
    {FrameFit::Crop, "crop"}, {FrameFit::Pad, "pad"}, {FrameFit::Scale, "scale"}};
const Words<AviSoundCoding> kCodings{
    {AviSoundCoding::Pcm, "pcm"}, {AviSoundCoding::Copy, "copy"}, {AviSoundCoding::Mp3, "mp3"}};
const Words<AviSoundLength> kLengths{{AviSoundLength::Video, "video"},
                                     {AviSoundLength::Shortest, "shortest"}};

template <typename Value>
QString WordOf(const Words<Value>& words, Value value) {
    for (const auto& [each, word] : words) {
        if (each == value) {
            return QLatin1String(word);
        }
    }
    return QLatin1String(words.front().second);
}

// The value at key as text; nullopt when absent.
std::optional<QString> Text(const std::map<QString, IniValue>& values, const QString& key) {
    const auto found = values.find(key);
    if (found == values.end()) {
        return std::nullopt;
    }
    return found->second.text;
}

// value set to the value the word at key names; noted when none does.
template <typename Value>
void ReadWord(const std::map<QString, IniValue>& values, const QString& key,
              const Words<Value>& words, Value& value, IgnoredFields& ignored) {
    const std::optional<QString> text = Text(values, key);
    if (!text) {
        return;
    }
    QStringList known;
    for (const auto& [each, word] : words) {
        if (*text == QLatin1String(word)) {
            value = each;
            return;
        }
        known.append(QLatin1String(word));
    }
    ignored.Add(key, QStringLiteral("'%1' is not %2").arg(*text, known.join(QStringLiteral(", "))));
}

// A file name is one line of text: a list or a control character is not one.
void ReadSoundFile(const std::map<QString, IniValue>& values, AviSoundtrack& sound,
                   IgnoredFields& ignored) {
    const auto found = values.find(kAudio);
    if (found == values.end()) {
        return;
    }
    const QString& name = found->second.text;
    if (!found->second.plain || name.isEmpty() ||
        std::any_of(name.cbegin(), name.cend(),
                    [](QChar c) { return c.category() == QChar::Other_Control; })) {
        ignored.Add(kAudio, QStringLiteral("not a file name"));
        return;
    }
    sound.FileName = BytesOfName(name).toStdString();
}

void ReadSoundCoding(const std::map<QString, IniValue>& values, AviSoundtrack& sound,
                     IgnoredFields& ignored) {
    AviSoundCoding coding = sound.Coding;
    ReadWord(values, kAudioCodec, kCodings, coding, ignored);
    if (coding == AviSoundCoding::Mp3 && avi::SoundCodingSupport().mp3Encoder.empty()) {
        ignored.Add(kAudioCodec, QStringLiteral("this build's FFmpeg has no MP3 encoder"));
        return;
    }
    sound.Coding = coding;
}

void ReadSoundOffset(const std::map<QString, IniValue>& values, AviSoundtrack& sound,
                     IgnoredFields& ignored) {
    const std::optional<QString> text = Text(values, kAudioOffset);
    if (!text) {
        return;
    }
    static const QRegularExpression number(QStringLiteral("^[+-]?[0-9]{1,6}(\\.[0-9]{1,6})?$"));
    const double seconds = text->toDouble();
    if (!number.match(*text).hasMatch() || std::abs(seconds) > kLongestOffsetSeconds) {
        ignored.Add(
            kAudioOffset,
            QStringLiteral("'%1' is not a number of seconds from -86400 to 86400").arg(*text));
        return;
    }
    sound.OffsetSeconds = seconds;
}

// Six decimals at most, as the reading takes them, without trailing zeros.
QString SecondsText(double seconds) {
    QString text = QString::number(seconds, 'f', 6);
    while (text.endsWith(u'0')) {
        text.chop(1);
    }
    if (text.endsWith(u'.')) {
        text.chop(1);
    }
    return text == QLatin1String("-0") ? QStringLiteral("0") : text;
}

}  // namespace

bool IsFrameChoicesKey(const QString& key) {
    return std::find(std::begin(kKeys), std::end(kKeys), key) != std::end(kKeys);
}

std::optional<FrameChoices> ReadFrameChoices(const std::map<QString, IniValue>& values,
                                             IgnoredFields& ignored) {
    const bool any = std::any_of(values.begin(), values.end(),
                                 [](const auto& value) { return IsFrameChoicesKey(value.first); });
    if (!any) {
        return std::nullopt;
    }
    FrameChoices choices;
    ReadWord(values, kFit, kFits, choices.fit, ignored);
    ReadSoundFile(values, choices.sound, ignored);
    ReadSoundCoding(values, choices.sound, ignored);
    ReadWord(values, kAudioLength, kLengths, choices.sound.Length, ignored);
    ReadSoundOffset(values, choices.sound, ignored);
    return choices;
}

void WriteFrameChoices(const FrameChoices& choices, std::map<QString, QString>& values) {
    values[kFit] = WordOf(kFits, choices.fit);
    if (!choices.sound.FileName.empty()) {
        values[kAudio] = NameFromBytes(choices.sound.FileName);
    }
    values[kAudioCodec] = WordOf(kCodings, choices.sound.Coding);
    values[kAudioLength] = WordOf(kLengths, choices.sound.Length);
    values[kAudioOffset] = SecondsText(choices.sound.OffsetSeconds);
}
