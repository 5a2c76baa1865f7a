/*
 * Builds the text of --help: the fixed usage, a table of every OptionSpec with its names in the
 * left column and its wrapped help in the right, the PICTURE entry, and an epilogue whose suffix
 * and format lists come from the picture-checking code. The column is derived from the widest
 * names, so every help text starts at the same column. Lines are wrapped to fit 79 characters.
 */
#include "HelpText.h"

#include <QStringList>
#include <algorithm>

#include "Arguments.h"
#include "app/pictures/PictureCheck.h"

namespace {

// The trailing blank line separates the usage from the "Options:" heading appended after it.
const char* const kUsage = R"(Usage: aviwriter -o FILE [options] PICTURE...
       aviwriter -o FILE [options] --list FILE [PICTURE...]
       aviwriter -o FILE [options] --set color|bw|all
       aviwriter --help | --version | --list-compressors

Writes pictures as the frames of one video stream into an AVI file.
Without any argument, or with nothing but pictures, folders of them and the
window's own options (-style, -platform, --reset-settings, ...), the window
opens instead, with the pictures as the user's own.

)";

// {suffixes} and {formats} are placeholders that Formats replaces with the current lists.
const char* const kEpilogue = R"(
A PICTURE is a picture file, a folder or a numbered pattern. A folder gives
its pictures in natural order (f2 before f10), the files ending in
  {suffixes}
A pattern such as f%05d.png (%d, %5d, %05d; %% for a %) gives its files from
--start-number on, or from the first of 0 to 4 that exists, up to the first
number missing. Lists, folders, patterns and names mix in the order given.
Without any picture, --set writes a preset set, as the window does; with
neither, nothing is written.

Pictures are read in these formats, each checked before it is decoded:
  {formats}
Other formats Qt reads are taken without that check. Every frame is stored
as 24 bits per pixel (a colour table is expanded, transparency composed over
--background), as the window stores it; pictures are turned as their EXIF
orientation says. One picture makes one frame, or --seconds-per-picture's
worth. The first picture as shown fixes the frame size, or --size does; how
a picture of another size fills the frame is the --fit rule, and the first
such picture is named in a warning.

Each compressor takes only the options the compression dialog lets it have
and frame sizes it can code (see --list-compressors); others are refused.

The file is replaced only by a complete new file: when writing fails, an
earlier file of that name stays as it was and nothing else is left behind.
While more than about a second of work remains and stderr is a terminal,
progress shows there.

Exit status: 0 written, 1 the file could not be written (a picture or list
could not be read, the file not created or completed), 2 usage error (no
picture given among them). Ctrl+C, SIGTERM or SIGHUP abandon the write and
leave the earlier file; the program then ends by that signal.
)";

// The longest line: a terminal of 80 columns shows it whole and keeps its
// cursor on it.
constexpr qsizetype kLineEnd = 79;

// A spec with short name 'x', long name "name" and value name "N" gives "-x, --name <N>". A short
// name of 0 drops the "-x, " part, and a null value name drops " <N>".
QString NamesOf(const OptionSpec& spec) {
    QString names = QStringLiteral("--") + QLatin1String(spec.longName);
    if (spec.shortName != 0) {
        names = QStringLiteral("-") + QLatin1Char(spec.shortName) + QStringLiteral(", ") + names;
    }
    if (spec.valueName != nullptr) {
        names += QStringLiteral(" <%1>").arg(QLatin1String(spec.valueName));
    }
    return names;
}

// One entry: the names in the first column, the words wrapped in the second.
QString Entry(const QString& names, const QString& words, qsizetype column) {
    // The names are padded to column - 2 after the two-space indent, so the first word starts at
    // the column. leftJustified never truncates, so a name wider than the column would push its
    // words right.
    QString text = QStringLiteral("  ") + names.leftJustified(column - 2);
    qsizetype lineLength = text.size();
    bool lineEmpty = true;
    for (const QString& word : words.split(u' ', Qt::SkipEmptyParts)) {
        // A word moves to a new line when the space plus the word would pass 79. For example, at
        // length 75 a 5-letter word gives 75 + 1 + 5 = 81, so it wraps. The first word on a line
        // is always placed, so an over-long word overflows instead of looping.
        if (!lineEmpty && lineLength + 1 + word.size() > kLineEnd) {
            text += u'\n' + QString(column, u' ');
            lineLength = column;
            lineEmpty = true;
        }
        if (!lineEmpty) {
            text += u' ';
            ++lineLength;
        }
        text += word;
        lineLength += word.size();
        lineEmpty = false;
    }
    // Every entry ends with a newline, so entries can be appended one after another.
    return text + u'\n';
}

// Suffixes get a leading dot and are joined by spaces; formats are upper-cased and joined by
// commas.
QString Formats() {
    QStringList suffixes;
    for (const QByteArray& suffix : PictureSuffixes()) {
        suffixes.append(u'.' + QString::fromLatin1(suffix));
    }
    QStringList formats;
    for (const QByteArray& format : CheckedFormats()) {
        formats.append(QString::fromLatin1(format).toUpper());
    }
    QString epilogue = QString::fromLatin1(kEpilogue);
    epilogue.replace(QStringLiteral("{suffixes}"), suffixes.join(u' '));
    epilogue.replace(QStringLiteral("{formats}"), formats.join(QStringLiteral(", ")));
    return epilogue;
}

}  // namespace

QString HelpText() {
    // OptionSpecs is walked twice: once to find the widest names, then to write the entries at the
    // resulting column.
    qsizetype widest = 0;
    for (const OptionSpec& spec : OptionSpecs()) {
        widest = std::max(widest, NamesOf(spec).size());
    }
    // Four beyond the widest names gives the two-space indent plus a gap of at least two spaces.
    // Widest 24 gives column 28.
    const qsizetype column = widest + 4;
    QString text = QString::fromLatin1(kUsage) + QStringLiteral("Options:\n");
    for (const OptionSpec& spec : OptionSpecs()) {
        text += Entry(NamesOf(spec), QString::fromLatin1(spec.help), column);
    }
    // The PICTURE entry uses the same column, so it lines up with the options.
    text += QStringLiteral("\nArguments:\n") +
            Entry(QStringLiteral("PICTURE"),
                  QStringLiteral("Picture files, folders or numbered patterns, one picture per "
                                 "frame, in this order."),
                  column);
    return text + Formats();
}
