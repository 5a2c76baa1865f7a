// Whether two frame choices agree in every field, with the fields that do
// not named in the failure.
#pragma once

#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "app/frames/FrameChoices.h"

// Builds the one-line text used in failure messages. Enums are printed as integers, and the
// background is masked to its low 24 bits and printed in decimal, or "none" if unset. For example,
// qRgb(0x12, 0x34, 0x56) prints as 1193046.
inline std::string DescribeChoices(const FrameChoices& c) {
    std::ostringstream out;
    out << "size " << c.size.width() << 'x' << c.size.height() << ", fit "
        << static_cast<int>(c.fit) << ", seconds " << c.secondsPerPicture << ", background "
        << (c.background ? std::to_string(*c.background & 0xffffff) : std::string("none"))
        << ", autoRotate " << c.autoRotate << ", order " << static_cast<int>(c.order) << ", sound '"
        << c.sound.FileName << "' coding " << static_cast<int>(c.sound.Coding) << " length "
        << static_cast<int>(c.sound.Length) << " offset " << c.sound.OffsetSeconds;
    return out.str();
}

// Only a background's red, green and blue count.
inline ::testing::AssertionResult SameChoices(const FrameChoices& a, const FrameChoices& b) {
    // Drops the alpha byte, so two colours that differ only in alpha compare equal. An unset
    // background stays nullopt and matches only another unset one.
    const auto rgb = [](const std::optional<QRgb>& colour) {
        return colour ? std::optional<QRgb>(*colour & 0xffffff) : std::nullopt;
    };
    // All sound fields are compared, FrameCount among them.
    const bool same =
        a.size == b.size && a.fit == b.fit && a.secondsPerPicture == b.secondsPerPicture &&
        rgb(a.background) == rgb(b.background) && a.autoRotate == b.autoRotate &&
        a.order == b.order && a.sound.FileName == b.sound.FileName &&
        a.sound.Coding == b.sound.Coding && a.sound.Length == b.sound.Length &&
        a.sound.OffsetSeconds == b.sound.OffsetSeconds && a.sound.FrameCount == b.sound.FrameCount;
    // Returning an AssertionResult lets EXPECT_TRUE(SameChoices(a, b)) print both descriptions
    // when they differ.
    if (same) {
        return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure()
           << "\n  " << DescribeChoices(a) << "\nis not\n  " << DescribeChoices(b);
}

// Every field away from its default, the sound file's name not UTF-8.
inline FrameChoices EveryFieldChosen() {
    FrameChoices c;
    c.size = QSize(640, 360);
    c.fit = FrameFit::Pad;
    c.secondsPerPicture = 2.5;
    c.background = qRgb(0x12, 0x34, 0x56);
    c.autoRotate = false;
    c.order = PictureOrder::Time;
    // The name holds a comma, a space and double quotes along with the non-UTF-8 bytes.
    c.sound.FileName = "/music/caf\xe9 \xc3\xa9t\xc3\xa9, \"live\".flac";
    c.sound.Coding = AviSoundCoding::Copy;
    c.sound.Length = AviSoundLength::Shortest;
    // A negative offset tests the sign as well as the fraction.
    c.sound.OffsetSeconds = -1.25;
    return c;
}
