// The compact picture list: every name comes back byte for byte, across
// the blocks its names are stored in, between patterns and presets.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/inputs/PictureInputs.h"
#include "app/inputs/PictureList.h"
#include "app/names/LocalNames.h"

namespace {

// Plain names, a three-name pattern and one embedded preset are interleaved, so the list must keep
// insertion order across kinds; 50 + 3 + 1 + 50 gives the 104 asserted below.
TEST(PictureListTest, GivesBackEveryNameInOrder) {
    // Names that share long beginnings, none, or all of a shorter name;
    // bytes that are not UTF-8; more than one block's worth.
    std::vector<QByteArray> names;
    // The seven take folders repeat, so many names share long beginnings, and 100 names are meant
    // to span more than one block.
    for (int i = 0; i < 100; ++i) {
        names.push_back(QByteArray("frames/take") + QByteArray::number(i % 7) + "/f" +
                        QByteArray::number(i) + ".png");
    }
    // One name is a prefix of the next and another a shorter prefix of both, so no shared
    // beginning may be reused past a name's own end.
    names[40] = "x.png";
    names[41] = "x.png.png";
    names[42] = "x.p";
    // The bytes 0xFE and 0xFF never occur in UTF-8, so this name only comes back intact if it is
    // kept as bytes.
    names[43] = "other\xFE\xFF.bmp";
    names[44] = "y";

    PictureList list;
    for (int i = 0; i < 50; ++i) {
        list.AddName(names[static_cast<std::size_t>(i)]);
    }
    // Starting at 7 with three numbers, this adds p007.png to p009.png, as the expected list below
    // shows.
    list.AddPattern("p%03d.png", 7, 3);
    list.AddEmbedded(QStringLiteral(":/presets/a.bmp"));
    for (int i = 50; i < 100; ++i) {
        list.AddName(names[static_cast<std::size_t>(i)]);
    }
    ASSERT_EQ(list.Size(), 104u);

    std::vector<std::string> expected;
    for (int i = 0; i < 50; ++i) {
        expected.push_back(names[static_cast<std::size_t>(i)].toStdString());
    }
    expected.insert(expected.end(), {"p007.png", "p008.png", "p009.png", ":/presets/a.bmp"});
    for (int i = 50; i < 100; ++i) {
        expected.push_back(names[static_cast<std::size_t>(i)].toStdString());
    }
    for (std::size_t i = 0; i < list.Size(); ++i) {
        const PictureFile picture = list.At(i);
        EXPECT_EQ(BytesOfName(picture.name).toStdString(), expected[i]) << i;
        // Only the preset at index 53, after 50 names and three pattern names, is embedded.
        EXPECT_EQ(picture.Embedded(), i == 53) << i;
    }
}

struct PatternCase {
    const char* pattern;
    bool isPattern;
    long long number;
    const char* name;  // of the number, when a pattern
};

// An accepted pattern has exactly one %d, optionally zero-padded, with a width of at most two
// digits. %% stands for one percent, so f%%d.png has no conversion at all and 100%.png has a lone
// percent.
TEST(PictureListTest, PatternsHaveOneNumberAndDoubledPercents) {
    const PatternCase cases[] = {
        {"f%d.png", true, 7, "f7.png"},
        {"f%05d.png", true, 42, "f00042.png"},
        {"f%3d.png", true, 5, "f  5.png"},
        {"%%%d%%", true, 12, "%12%"},
        {"f%d%d.png", false, 0, ""},
        {"f.png", false, 0, ""},
        {"100%.png", false, 0, ""},
        {"f%s.png", false, 0, ""},
        {"f%%d.png", false, 0, ""},
        {"f%012d.png", true, 3, "f000000000003.png"},
        {"f%123d.png", false, 0, ""},
        // Wider than any number: every width a pattern can give is formatted.
        {"f%040d.png", true, 7, "f0000000000000000000000000000000000000007.png"},
        {"f%99d.png", true, 1,
         "f                                                                                        "
         "          1.png"},
        {"f%032d.png", true, 123456789012345678, "f00000000000000123456789012345678.png"},
    };
    for (const PatternCase& c : cases) {
        EXPECT_EQ(IsNumberPattern(c.pattern), c.isPattern) << c.pattern;
        if (c.isPattern) {
            EXPECT_EQ(PatternName(c.pattern, c.number).toStdString(), c.name) << c.pattern;
        }
    }
}

// Each adjacent pair is checked in both directions. a1 before a01 shows that equal digit values
// still leave the names ordered, and the last check makes the relation irreflexive.
TEST(PictureListTest, NaturalOrderCountsDigitRunsByValue) {
    const char* const sorted[] = {"a",     "a1", "a01",    "a2",      "a10",     "a10b",
                                  "a010c", "b",  "f2.png", "f10.png", "f10.png1"};
    for (std::size_t i = 0; i + 1 < std::size(sorted); ++i) {
        EXPECT_TRUE(NaturalLess(sorted[i], sorted[i + 1])) << sorted[i] << " < " << sorted[i + 1];
        EXPECT_FALSE(NaturalLess(sorted[i + 1], sorted[i])) << sorted[i + 1];
    }
    EXPECT_FALSE(NaturalLess("f2", "f2"));
}

}  // namespace
