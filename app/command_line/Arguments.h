// The command line's options, each with its names, the name of its value
// and what it does, in the order --help lists them; and the arguments read
// in one walk, in the order given: options with their values, and the
// PICTURE arguments among them. Short options may be compacted ("-yq90"),
// a long option's value may follow an equals sign ("--fps=30"), and "--"
// ends the options. A value is the next argument whatever it looks like
// ("-o -take.avi"), as getopt takes it.
#pragma once

#include <QString>
#include <QStringList>
#include <optional>
#include <span>
#include <vector>

enum class Option {
    Help,
    Version,
    ListCompressors,
    Output,
    List,
    Null,
    StartNumber,
    Sort,
    Set,
    Size,
    Fit,
    Background,
    NoAutoRotate,
    Compressor,
    Quality,
    KeyFrameEvery,
    DataRate,
    CodecOption,
    Fps,
    SecondsPerPicture,
    Audio,
    AudioCodec,
    Shortest,
    AudioOffset,
    Overwrite,
    NoOverwrite,
    Quiet,
};

struct OptionSpec {
    Option option;
    char shortName;         // 0: none
    const char* longName;   // without the dashes
    const char* valueName;  // nullptr: a switch
    bool repeatable;        // may be given more than once
    const char* help;
};

// Every option, in the order of --help.
std::span<const OptionSpec> OptionSpecs();
const OptionSpec& SpecOf(Option option);

// "-o" or "--output": how a message names the option.
QString Spelling(const OptionSpec& spec);

// An argument that asks for something the program cannot do; status is
// the exit status (a list that cannot be read ends as a picture would).
struct UsageError {
    QString message;
    int status = 2;
};

struct Argument {
    std::optional<Option> option;  // unset: a PICTURE
    QString value;                 // the option's value, or the PICTURE
};

class Arguments {
  public:
    // Reads the arguments after the program's name. Raises UsageError for
    // an unknown option, a missing value and a value given twice to an
    // option that takes one.
    static Arguments Read(const QStringList& arguments);

    bool IsSet(Option option) const;
    // The last value given, empty when none was.
    QString Value(Option option) const;
    std::optional<QString> ValueIfSet(Option option) const;
    // Every argument in the order given.
    const std::vector<Argument>& InOrder() const { return inOrder_; }
    bool HasPictures() const;

  private:
    std::vector<Argument> inOrder_;
};
