/*
 * Turns the command line's compressor options into the AVI library's terms. A compressor is found
 * by its code or by a unique start of its display name, and each compressor gets one listing line.
 * Settings the compressor would not use are refused, and the settings become a chooser that fills
 * the compression record. ControlsInEffectFor decides both what a listing line offers and what
 * UnusedSettingProblem refuses, so the two agree.
 */
#include "CompressorChoice.h"

#include <QStringList>

#include "platform/avifile_dialog/SaveOptionsControls.h"

// The handler's FourCC text with surrounding whitespace trimmed, so that a code padded with spaces
// compares equal to the letters as typed.
QString CompressorCode(const avi::CompressorInfo& compressor) {
    return QString::fromStdString(avi::FourCcText(compressor.handler)).trimmed();
}

// An exact code match, in any letter case, wins before names are tried; otherwise the text must
// begin exactly one display name. On failure the reason goes to problem, which must then be
// non-null, and the result is null; on success the pointer points into the list
// AvailableCompressors returns.
const avi::CompressorInfo* CompressorNamed(const QString& text, QString* problem) {
    const auto& compressors = avi::AvailableCompressors();
    for (const avi::CompressorInfo& compressor : compressors) {
        if (text.compare(CompressorCode(compressor), Qt::CaseInsensitive) == 0) {
            return &compressor;
        }
    }
    std::vector<const avi::CompressorInfo*> matches;
    // Empty text would begin every name, so it matches none and is reported as unknown.
    if (!text.isEmpty()) {
        for (const avi::CompressorInfo& compressor : compressors) {
            if (QString::fromStdString(compressor.displayName)
                    .startsWith(text, Qt::CaseInsensitive)) {
                matches.push_back(&compressor);
            }
        }
    }
    if (matches.size() == 1) {
        return matches.front();
    }
    if (matches.empty()) {
        *problem = QStringLiteral("unknown compressor '%1' (see --list-compressors)").arg(text);
        return nullptr;
    }
    // Every candidate is named, as in "compressor 'x' is ambiguous: A, B".
    QStringList names;
    for (const avi::CompressorInfo* match : matches) {
        names.append(QString::fromStdString(match->displayName));
    }
    *problem = QStringLiteral("compressor '%1' is ambiguous: %2").arg(text, names.join(", "));
    return nullptr;
}

// Negative widths in arg pad on the right, giving columns of 4, 26 and 8 characters; the trim
// drops the padding left when a compressor takes no options.
QString CompressorListLine(const avi::CompressorInfo& compressor) {
    // Every control the dialog would enable for it with both rows ticked.
    const avi::ControlsInEffect takes = avi::ControlsInEffectFor(compressor, true, true);
    const avi::ControlsInEffect takesWithoutRate =
        avi::ControlsInEffectFor(compressor, true, false);
    QStringList options;
    // Quality is offered if it takes effect with the data rate ticked or not; the other two
    // options count only with both rows ticked.
    if (takes.quality || takesWithoutRate.quality) {
        options.append(QStringLiteral("--quality"));
    }
    if (takes.keyFrameEvery) {
        options.append(QStringLiteral("--key-frame-every"));
    }
    if (takes.bytesPerSecond) {
        options.append(QStringLiteral("--data-rate"));
    }
    return QStringLiteral("%1  %2  %3  %4")
        .arg(CompressorCode(compressor), -4)
        .arg(QString::fromStdString(compressor.displayName), -26)
        .arg(compressor.lossless ? QStringLiteral("lossless") : QStringLiteral("lossy"), -8)
        .arg(options.join(' '))
        .trimmed();
}

// Empty when every given setting is used. Otherwise it reports the first unused one, checked in
// the order quality, key frame, data rate, and then a key-frame interval the compressor refuses.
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
        // The suffix appears only when a data rate was given and takes effect, as in "X takes no
        // --quality with --data-rate".
        const bool withRate = settings.kilobytesPerSecond && inEffect.bytesPerSecond;
        return QStringLiteral("%1 takes no %2%3 (see --list-compressors)")
            .arg(name, QString::fromLatin1(unused),
                 withRate ? QStringLiteral(" with --data-rate") : QString());
    }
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
    // Starts from the controls already in the record and overrides only the settings given, so any
    // option left out keeps the record's value; the window handle is ignored and 1 is returned.
    // The settings are captured by copy.
    return [settings](HWND, UINT flags, AVICOMPRESSOPTIONS& record) {
        avifile::SaveOptionsControls controls = avifile::ControlsOfRecord(record);
        controls.handler = settings.compressor->handler;
        if (settings.qualityPercent) {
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
        return INT_PTR{1};
    };
}
