// The options of the command line are described in three places: --help
// (the program's own text, the one source), the manual page and the README.
// Each of the other two must name exactly the options --help names, with the
// same value names, so that neither can fall behind the program.
#include <gtest/gtest.h>

#include <QFile>
#include <QRegularExpression>
#include <map>
#include <string>

#include "CommandLineFixture.h"

namespace clitest {
namespace {

// Long option name ("output") -> its value name ("FILE"), empty for a switch.
using OptionTable = std::map<std::string, std::string>;

std::string ReadSource(const char* path) {
    QFile file(QString::fromUtf8(path));
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << path;
    return file.readAll().toStdString();
}

// "  -o, --output <FILE>   The AVI file..." as Qt lays out the help.
OptionTable HelpOptions(const std::string& help) {
    static const QRegularExpression line(
        QStringLiteral("^  (?:-\\w, )?--([a-z][a-z-]*)(?: <([^>]+)>)?  "),
        QRegularExpression::MultilineOption);
    OptionTable options;
    auto matches = line.globalMatch(QString::fromStdString(help));
    while (matches.hasNext()) {
        const QRegularExpressionMatch match = matches.next();
        options[match.captured(1).toStdString()] = match.captured(2).toStdString();
    }
    return options;
}

// The OPTIONS section's tagged paragraphs: ".TP" then a line such as
// ".BR \-o ", " \-\-output =\fIFILE\fR".
OptionTable ManPageOptions(const std::string& page) {
    const std::size_t start = page.find(".SH OPTIONS");
    const std::size_t end = page.find(".SH ", start + 1);
    QString section = QString::fromStdString(page.substr(start, end - start));
    section.replace(QStringLiteral("\\-"), QStringLiteral("-"));
    section.remove(QRegularExpression(QStringLiteral("\\\\f[BIR]")));
    section.remove(u'"');
    static const QRegularExpression tag(
        QStringLiteral("^\\.TP\\n\\.BR? (?:-\\w ,\\s+)?--([a-z][a-z-]*)(?: ?=(\\S+))?"),
        QRegularExpression::MultilineOption);
    OptionTable options;
    auto matches = tag.globalMatch(section);
    while (matches.hasNext()) {
        const QRegularExpressionMatch match = matches.next();
        options[match.captured(1).toStdString()] = match.captured(2).toStdString();
    }
    return options;
}

// The README's table rows: "| `-o, --output FILE` | ... |"; a row may name
// two switches ("`--help`, `--version`").
OptionTable ReadmeOptions(const std::string& readme) {
    static const QRegularExpression cell(
        QStringLiteral("`(?:-\\w, )?--([a-z][a-z-]*)(?: ([^`]+))?`"));
    OptionTable options;
    for (const QString& row : QString::fromStdString(readme).split(u'\n')) {
        if (!row.startsWith(QStringLiteral("| `-"))) {
            continue;
        }
        // The first cell ends at the first bar that is not escaped.
        const QString firstCell =
            row.left(row.indexOf(QRegularExpression(QStringLiteral("[^\\\\]\\|")), 1) + 1);
        auto matches = cell.globalMatch(firstCell);
        while (matches.hasNext()) {
            const QRegularExpressionMatch match = matches.next();
            QString value = match.captured(2);
            value.replace(QStringLiteral("\\|"), QStringLiteral("|"));
            options[match.captured(1).toStdString()] = value.toStdString();
        }
    }
    return options;
}

TEST(HelpDocsTest, ManualPageAndReadmeNameTheOptionsOfTheHelp) {
    const ToolRun run = RunTool({"--help"}, ".");
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const OptionTable help = HelpOptions(run.out);
    ASSERT_GT(help.size(), 8u) << run.out;
    EXPECT_EQ(ManPageOptions(ReadSource(MAN_PAGE_SOURCE)), help) << "app/aviwriter.1.in";
    EXPECT_EQ(ReadmeOptions(ReadSource(README_FILE)), help) << "README.md";
}

}  // namespace
}  // namespace clitest
