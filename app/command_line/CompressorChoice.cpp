/*
 * Turns the compressor text and settings given on the command line into what the "Video
 * Compression" dialog would hold. CompressorNamed resolves the text to one entry of
 * avi::AvailableCompressors. CodecChoicesOf applies the KEY=VALUE codec options over the
 * compressor's defaults and refuses any option that would change nothing. UnusedSettingProblem
 * checks the slider, key-frame and data-rate settings the same way. ChooserFor wraps the settings
 * in a callback that fills the dialog's record as OK would, rebuilding the codec choices on each
 * call. Problems come back as text, either through a QString out-parameter or as the returned
 * string.
 */
#include "CompressorChoice.h"

#include <QStringList>
#include <algorithm>
#include <string>
#include <vector>

#include "avi/CodecOptions.h"

#include "platform/avifile_dialog/SaveOptionsControls.h"

// trimmed() drops the spaces that pad a short code, so a code stored as "DIB " compares as "DIB".
QString CompressorCode(const avi::CompressorInfo& compressor) {
    return QString::fromStdString(avi::FourCcText(compressor.handler)).trimmed();
}

const avi::CompressorInfo* CompressorNamed(const QString& text, QString* problem) {
    const auto& compressors = avi::AvailableCompressors();
    for (const avi::CompressorInfo& compressor : compressors) {
        // An exact code match is taken before any prefix search, so a code that is also the start
        // of some other entry's name still picks its own compressor.
        if (text.compare(CompressorCode(compressor), Qt::CaseInsensitive) == 0) {
            return &compressor;
        }
    }
    std::vector<const avi::CompressorInfo*> matches;
    // An empty text is a prefix of every name, so it is kept out of the prefix search; it matches
    // only an empty code.
    if (!text.isEmpty()) {
        for (const avi::CompressorInfo& compressor : compressors) {
            if (QString::fromStdString(compressor.displayName)
                    .startsWith(text, Qt::CaseInsensitive)) {
                matches.push_back(&compressor);
            }
        }
    }
    // Only a prefix that fits exactly one entry is taken; two or more fall through to the
    // ambiguity message below.
    if (matches.size() == 1) {
        return matches.front();
    }
    if (matches.empty()) {
        *problem = QStringLiteral("unknown compressor '%1' (see --list-compressors)").arg(text);
        return nullptr;
    }
    // Every matching name is listed, so the user can see how much longer the prefix must be to
    // single one out.
    QStringList names;
    for (const avi::CompressorInfo* match : matches) {
        names.append(QString::fromStdString(match->displayName));
    }
    *problem = QStringLiteral("compressor '%1' is ambiguous: %2").arg(text, names.join(", "));
    return nullptr;
}

namespace {

// "version=3 (it needs ...)": why an option set on the command line does not
// change what the encoder is asked, as Configure greys it out.
QString WhyNotInEffect(const avi::CodecOption& option,
                       const std::vector<avi::CodecOption>& options) {
    // Options tied to quality are checked first: their reason is the data rate, whatever option
    // they would otherwise need.
    if (option.withQuality) {
        return QStringLiteral("it steers the quality, which --data-rate replaces here");
    }
    QStringList needed;
    // requiredOption indexes the same options vector, and each of requiredChoices indexes that
    // option's choices; the reasons are joined with " or ", as in "it needs mode=a or mode=b".
    const avi::CodecOption& required = options[static_cast<std::size_t>(option.requiredOption)];
    for (const int choice : option.requiredChoices) {
        needed.append(QString::fromStdString(
            required.name + "=" + required.choices[static_cast<std::size_t>(choice)].name));
    }
    return QStringLiteral("it needs %1").arg(needed.join(QStringLiteral(" or ")));
}

}  // namespace

// Needs settings.compressor to be non-null. On any problem it returns a default-constructed
// CodecChoices and stops at the first bad pair.
avi::CodecChoices CodecChoicesOf(const DialogSettings& settings, QString* problem) {
    const avi::CompressorInfo& compressor = *settings.compressor;
    const QString name = QString::fromStdString(compressor.displayName);
    avi::CodecChoices choices = avi::DefaultCodecChoices(compressor.handler);
    std::vector<std::string> given;
    for (const QString& pair : settings.codecOptions) {
        const qsizetype equals = pair.indexOf(u'=');
        // indexOf gives -1 when there is no '=' and 0 for an empty key such as "=3", so both are
        // refused. An empty value such as "key=" is passed on to SetCodecChoice.
        if (equals <= 0) {
            *problem = QStringLiteral("codec option '%1' is not KEY=VALUE").arg(pair);
            return {};
        }
        const std::string key = pair.left(equals).toStdString();
        const std::string why = avi::SetCodecChoice(compressor.handler, key,
                                                    pair.mid(equals + 1).toStdString(), choices);
        // SetCodecChoice signals success with an empty string; any other text is its reason and is
        // prefixed with the compressor's name.
        if (!why.empty()) {
            *problem = QStringLiteral("%1: %2").arg(name, QString::fromStdString(why));
            return {};
        }
        // Keys are only recorded here and checked after every pair has been applied. An option
        // that another one enables may therefore come before that option on the command line.
        given.push_back(key);
    }
    // As the dialog greys it out, an option that would change nothing is refused.
    const bool qualityInEffect =
        avi::ControlsInEffectFor(compressor, true, settings.kilobytesPerSecond.has_value()).quality;
    const std::vector<avi::CodecOption>& options = avi::CodecOptionsOf(compressor.handler);
    for (std::size_t i = 0; i < options.size(); ++i) {
        // Only options the user named are checked; options left at their defaults may be out of
        // effect without complaint.
        const bool asked = std::find(given.begin(), given.end(), options[i].name) != given.end();
        if (asked && !avi::CodecOptionInEffect(compressor.handler, choices, i, qualityInEffect)) {
            *problem = QStringLiteral("%1 takes no %2 here: %3")
                           .arg(name, QString::fromStdString(options[i].name),
                                WhyNotInEffect(options[i], options));
            return {};
        }
    }
    return choices;
}

// Quality is listed when it is in effect either with or without a data rate, because a data rate
// can grey it out.
QString CompressorListLine(const avi::CompressorInfo& compressor) {
    // Every control the dialog would enable for it with both rows ticked.
    const avi::ControlsInEffect takes = avi::ControlsInEffectFor(compressor, true, true);
    const avi::ControlsInEffect takesWithoutRate =
        avi::ControlsInEffectFor(compressor, true, false);
    QStringList options;
    if (takes.quality || takesWithoutRate.quality) {
        options.append(QStringLiteral("--quality"));
    }
    if (takes.keyFrameEvery) {
        options.append(QStringLiteral("--key-frame-every"));
    }
    if (takes.bytesPerSecond) {
        options.append(QStringLiteral("--data-rate"));
    }
    QStringList codecKeys;
    for (const avi::CodecOption& option : avi::CodecOptionsOf(compressor.handler)) {
        codecKeys.append(QString::fromStdString(option.name));
    }
    if (!codecKeys.isEmpty()) {
        options.append(QStringLiteral("--codec-option ") + codecKeys.join(u','));
    }
    // Negative field widths left-justify and pad the code to 4, the name to 26 and the kind to 8
    // characters. trimmed() removes the padding left at the end when no options follow.
    return QStringLiteral("%1  %2  %3  %4")
        .arg(CompressorCode(compressor), -4)
        .arg(QString::fromStdString(compressor.displayName), -26)
        .arg(compressor.lossless ? QStringLiteral("lossless") : QStringLiteral("lossy"), -8)
        .arg(options.join(' '))
        .trimmed();
}

// Returns at most one problem: the first unused setting among quality, key frames and data rate,
// in that order.
QString UnusedSettingProblem(const DialogSettings& settings) {
    const avi::CompressorInfo& compressor = *settings.compressor;
    const QString name = QString::fromStdString(compressor.displayName);
    // The dialog opens with "Key frame every" ticked; --data-rate ticks "Data rate".
    const avi::ControlsInEffect inEffect =
        avi::ControlsInEffectFor(compressor, true, settings.kilobytesPerSecond.has_value());
    const char* unused = nullptr;
    if (settings.qualityPercent && !inEffect.quality) {
        unused = "--quality";
    } else if (settings.keyFrameEvery && !inEffect.keyFrameEvery) {
        unused = "--key-frame-every";
    } else if (settings.kilobytesPerSecond && !inEffect.bytesPerSecond) {
        unused = "--data-rate";
    }
    if (unused != nullptr) {
        // The " with --data-rate" hint is added only when the data rate is itself in effect, since
        // that is when it can crowd out the other setting.
        const bool withRate = settings.kilobytesPerSecond && inEffect.bytesPerSecond;
        return QStringLiteral("%1 takes no %2%3 (see --list-compressors)")
            .arg(name, QString::fromLatin1(unused),
                 withRate ? QStringLiteral(" with --data-rate") : QString());
    }
    // The key-frame interval is checked against the compressor's limits only after all three
    // settings have passed. A non-empty refusal is prefixed with the compressor's name.
    if (settings.keyFrameEvery) {
        const std::string refusal = avi::KeyIntervalRefusal(
            compressor, static_cast<std::uint32_t>(*settings.keyFrameEvery));
        if (!refusal.empty()) {
            return name + QStringLiteral(" ") + QString::fromStdString(refusal);
        }
    }
    return {};
}

avifile::CompressorChooser ChooserFor(const DialogSettings& settings) {
    // settings is captured by value, so the chooser keeps its own copy after the caller's
    // DialogSettings is gone.
    return [settings](HWND, UINT flags, AVICOMPRESSOPTIONS& record) {
        QString problem;
        // The codec choices are rebuilt from the captured settings on every call; any problem text
        // is not used here.
        const avi::CodecChoices choices = CodecChoicesOf(settings, &problem);
        // Starting from the record's own controls leaves every setting the command line did not
        // give as the dialog opens it.
        avifile::SaveOptionsControls controls = avifile::ControlsOfRecord(record);
        controls.handler = settings.compressor->handler;
        if (settings.qualityPercent) {
            // The percent is converted to the slider's own scale before it is stored.
            controls.quality = avifile::SliderQualityOfPercent(*settings.qualityPercent);
        }
        if (settings.keyFrameEvery) {
            controls.keyFrames = true;
            controls.keyFrameEvery = *settings.keyFrameEvery;
        }
        if (settings.kilobytesPerSecond) {
            controls.dataRate = true;
            controls.kilobytesPerSecond = *settings.kilobytesPerSecond;
        }
        record = avifile::RecordOfControls(record, flags, controls);
        // Compressor state is written only when codec options were given. Otherwise the record
        // keeps whatever state RecordOfControls left in it.
        if (!settings.codecOptions.isEmpty()) {
            // What Configure leaves in the record: the compressor's own state.
            const avi::CodecState state = avi::CodecStateOf(controls.handler, choices);
            avifile::SetCompressorState(record, state.data(), state.size());
        }
        // A result of 1 answers the dialog as pressing OK would.
        return INT_PTR{1};
    };
}
