// The arguments read in one walk: the order of PICTUREs and --list files as
// given, the forms an option and its value take, and what is refused.
#include <gtest/gtest.h>

#include "app/command_line/Arguments.h"

namespace {

// The arguments as read: "-o=out.avi", "PICTURE=a.png", ...
std::string Read(const QStringList& arguments) {
    // The pairs come back in the order Arguments::InOrder gives them, space-separated. Options go
    // through Spelling(SpecOf(...)), so a long form comes back in that spelling: "--output=" reads
    // as "-o=". A switch shows an empty value, as "-y=".
    std::string read;
    const Arguments all = Arguments::Read(arguments);
    for (const Argument& argument : all.InOrder()) {
        read += (read.empty() ? "" : " ");
        // An argument with no option is a positional picture and prints as PICTURE.
        read += argument.option ? Spelling(SpecOf(*argument.option)).toStdString() : "PICTURE";
        read += "=" + argument.value.toStdString();
    }
    return read;
}

// name becomes the test's name through the lambda in INSTANTIATE_TEST_SUITE_P, so it must be
// unique and a valid identifier.
struct Accepted {
    const char* name;
    QStringList arguments;
    const char* read;
};

class AcceptedArgumentsTest : public ::testing::TestWithParam<Accepted> {};

// Each case's whole line is compared, so order, spelling and values are all checked at once.
TEST_P(AcceptedArgumentsTest, ReadAsGiven) {
    EXPECT_EQ(Read(GetParam().arguments), GetParam().read);
}

INSTANTIATE_TEST_SUITE_P(
    Forms, AcceptedArgumentsTest,
    ::testing::Values(
        Accepted{"PicturesAndListsInOrder",
                 {"a.png", "--list", "l.txt", "b.png", "--list=m.txt"},
                 "PICTURE=a.png --list=l.txt PICTURE=b.png --list=m.txt"},
        Accepted{"CompactedShortOptions", {"-yq90", "-0o", "out.avi"}, "-y= -q=90 -0= -o=out.avi"},
        Accepted{"AValueThatLooksLikeAnOption",
                 {"-o", "-take.avi", "--fps", "-3"},
                 "-o=-take.avi --fps=-3"},
        Accepted{"AnEmptyValue", {"--output="}, "-o="},
        Accepted{
            "DashesEndTheOptions", {"--", "-x.png", "--quiet"}, "PICTURE=-x.png PICTURE=--quiet"},
        Accepted{"ADashIsAPicture", {"-"}, "PICTURE=-"},
        Accepted{"RepeatableOptions",
                 {"--codec-option", "a=1", "--codec-option=b=2", "-yy"},
                 "--codec-option=a=1 --codec-option=b=2 -y= -y="}),
    [](const auto& info) { return std::string(info.param.name); });

struct Refused {
    const char* name;
    QStringList arguments;
    const char* message;
};

class RefusedArgumentsTest : public ::testing::TestWithParam<Refused> {};

TEST_P(RefusedArgumentsTest, SaySo) {
    // Read must throw UsageError. If it returns, the case fails with a message, and any other
    // exception fails the test.
    try {
        Arguments::Read(GetParam().arguments);
        ADD_FAILURE() << "read without a word";
    } catch (const UsageError& error) {
        EXPECT_EQ(error.message.toStdString(), GetParam().message);
        // Every refusal listed here exits with status 2.
        EXPECT_EQ(error.status, 2);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Forms, RefusedArgumentsTest,
    ::testing::Values(
        Refused{"UnknownLong", {"a.png", "--colour"}, "unknown option '--colour' (see --help)"},
        Refused{"UnknownShortInAWord", {"-yx"}, "unknown option '-x' (see --help)"},
        Refused{"MissingValue", {"a.png", "-o"}, "missing value after '-o' (see --help)"},
        Refused{"MissingLongValue", {"--fps"}, "missing value after '--fps' (see --help)"},
        Refused{"ValueForASwitch", {"--quiet=yes"}, "'--quiet' takes no value (see --help)"},
        Refused{"OneValueGivenTwice",
                {"-o", "a.avi", "--output=b.avi"},
                "--output given more than once"}),
    [](const auto& info) { return std::string(info.param.name); });

// Value gives the given value of Quality, ValueIfSet is empty for an option never given, and a
// --list file does not count toward HasPictures, while one PICTURE does.
TEST(Arguments, TheLastValueAndWhetherPicturesAreAmongThem) {
    const Arguments arguments = Arguments::Read({"--list", "l.txt", "-q", "50"});
    EXPECT_EQ(arguments.Value(Option::Quality).toStdString(), "50");
    EXPECT_FALSE(arguments.ValueIfSet(Option::Fps));
    EXPECT_FALSE(arguments.HasPictures());
    EXPECT_TRUE(Arguments::Read({"a.png"}).HasPictures());
}

}  // namespace
