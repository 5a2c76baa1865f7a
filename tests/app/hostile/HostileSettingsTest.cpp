// The settings file in hostile places, each in a child process of its own
// (a mount namespace, another user, a hang cut short by an alarm): a link
// to a device node, the node itself, a FIFO, a huge file, an unreadable
// one, a full disk, a read-only folder, a link to nothing, a folder. The
// window reads the file and saves it twice (after a write, at the end);
// --reset-settings empties it. Where the file cannot be used, one warning
// names it; where it cannot be saved, nothing is touched; a regular file
// that cannot be used is replaced by a clean one.
#include <fcntl.h>
#include <pwd.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <QByteArray>
#include <QLoggingCategory>
#include <QString>
#include <csignal>
#include <cstring>
#include <fstream>
#include <functional>
#include <string>

#include "app/window/KeptChoices.h"
#include "app/window/SettingsFile.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/DiskFaults.h"
#include "tests/support/TestFiles.h"

namespace {

namespace fs = std::filesystem;
using testsupport::ReadWholeFile;
using testsupport::WriteWholeFile;

const std::string kGoodSettings = "[window]\noutputName=kept.avi\nset=bw\n";

// The exit code of a child whose row cannot be made here (no mknod, no mount).
constexpr int kCannotMake = 77;

int settingsWarnings = 0;
std::string lastWarning;

void CountSettingsWarnings(QtMsgType type, const QMessageLogContext& context,
                           const QString& message) {
    if (type == QtWarningMsg && context.category != nullptr &&
        std::strcmp(context.category, "aviwriter.settings") == 0) {
        ++settingsWarnings;
        lastWarning = message.toStdString();
    }
}

struct Place {
    const char* name;
    // Makes the settings file's place in folder, in the child; its path, or
    // empty when this row cannot be made here.
    std::function<std::string(const fs::path& folder)> make;
    // What the window must find: the kept output name, or none.
    bool readsChoices;
    int warnings;  // over the read and both saves
    // The state after the saves, checked in the child: empty when right.
    std::function<std::string(const fs::path& folder, const std::string& settings)> check;
};

void PrintTo(const Place& place, std::ostream* out) {
    *out << place.name;
}

std::string MakeNode(const fs::path& at, mode_t kind) {
    if (mknod(at.c_str(), kind | 0666, kind == S_IFIFO ? 0 : makedev(1, 3)) != 0) {
        return {};
    }
    return at.string();
}

// Still a node of that kind, with its device numbers.
std::string StillNode(const fs::path& at, mode_t kind) {
    struct stat status {};
    if (lstat(at.c_str(), &status) != 0 || (status.st_mode & S_IFMT) != kind) {
        return at.string() + " is no longer the node it was";
    }
    if (kind == S_IFCHR && status.st_rdev != makedev(1, 3)) {
        return at.string() + " has other device numbers";
    }
    return {};
}

std::string NoStrayNames(const fs::path& folder) {
    for (const auto& entry : fs::directory_iterator(folder)) {
        if (entry.path().filename().string().find(".part") != std::string::npos) {
            return "left " + entry.path().filename().string();
        }
    }
    return {};
}

// Only this program's settings, the choices of the last save among them.
std::string Clean(const std::string& settings) {
    const std::string content = ReadWholeFile(settings);
    if (content.size() > 1024 || content.find("outputName=saved.avi") == std::string::npos) {
        return "not replaced by a clean file: " + std::to_string(content.size()) + " bytes";
    }
    return {};
}

std::string Unchanged(const std::string& settings, const std::string& content) {
    return ReadWholeFile(settings) == content ? std::string() : "the file changed";
}

// Fills the file system of folder to its last byte.
void Fill(const fs::path& folder) {
    const int fd = open((folder / "filler").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    const std::string block(4096, 'x');
    while (write(fd, block.data(), block.size()) > 0) {
    }
    while (write(fd, block.data(), 1) > 0) {
    }
    close(fd);
}

const Place kPlaces[] = {
    {"LinkToADevice",
     [](const fs::path& folder) {
         if (MakeNode(folder / "null", S_IFCHR).empty()) {
             return std::string();
         }
         fs::create_symlink("null", folder / "aviwriter.ini");
         return (folder / "aviwriter.ini").string();
     },
     false, 1,
     [](const fs::path& folder, const std::string& settings) {
         return fs::is_symlink(settings) ? StillNode(folder / "null", S_IFCHR)
                                         : std::string("the link was replaced");
     }},
    {"ADevice", [](const fs::path& folder) { return MakeNode(folder / "aviwriter.ini", S_IFCHR); },
     false, 1,
     [](const fs::path&, const std::string& settings) { return StillNode(settings, S_IFCHR); }},
    {"AFifo", [](const fs::path& folder) { return MakeNode(folder / "aviwriter.ini", S_IFIFO); },
     false, 1,
     [](const fs::path&, const std::string& settings) { return StillNode(settings, S_IFIFO); }},
    {"AFolder",
     [](const fs::path& folder) {
         fs::create_directory(folder / "aviwriter.ini");
         return (folder / "aviwriter.ini").string();
     },
     false, 1,
     [](const fs::path&, const std::string& settings) {
         return fs::is_directory(settings) ? std::string() : "the folder went";
     }},
    {"ALinkToNothing",
     [](const fs::path& folder) {
         fs::create_symlink("missing.ini", folder / "aviwriter.ini");
         return (folder / "aviwriter.ini").string();
     },
     false, 1,
     [](const fs::path& folder, const std::string& settings) {
         return fs::is_symlink(settings) && !fs::exists(folder / "missing.ini")
                    ? std::string()
                    : "the link or its target changed";
     }},
    {"ALinkToARegularFile",
     [](const fs::path& folder) {
         WriteWholeFile((folder / "real.ini").string(), kGoodSettings);
         fs::create_symlink("real.ini", folder / "aviwriter.ini");
         return (folder / "aviwriter.ini").string();
     },
     true, 0,
     [](const fs::path& folder, const std::string& settings) {
         return fs::is_symlink(settings) ? Clean((folder / "real.ini").string())
                                         : std::string("the link was replaced");
     }},
    {"AHugeFile",
     [](const fs::path& folder) {
         const fs::path at = folder / "aviwriter.ini";
         WriteWholeFile(at.string(), kGoodSettings);
         fs::resize_file(at, 200 << 20);  // sparse: costs no disk
         return at.string();
     },
     false, 1, [](const fs::path&, const std::string& settings) { return Clean(settings); }},
    {"Garbage",
     [](const fs::path& folder) {
         std::string junk;
         for (int i = 0; junk.size() < 60000; ++i) {
             junk += "\x01junk" + std::to_string(i) + "=\xff\n[[" + std::to_string(i) + "\n";
         }
         WriteWholeFile((folder / "aviwriter.ini").string(), junk + kGoodSettings);
         return (folder / "aviwriter.ini").string();
     },
     true, 1, [](const fs::path&, const std::string& settings) { return Clean(settings); }},
    {"UnreadableToItsUser",
     [](const fs::path& folder) {
         const fs::path at = folder / "aviwriter.ini";
         WriteWholeFile(at.string(), kGoodSettings);
         chmod(at.c_str(), 0);
         chmod(folder.c_str(), 0777);
         const passwd* nobody = getpwnam("nobody");
         if (nobody == nullptr || setgid(nobody->pw_gid) != 0 || setuid(nobody->pw_uid) != 0) {
             return std::string();
         }
         return at.string();
     },
     false, 1, [](const fs::path&, const std::string& settings) { return Clean(settings); }},
    {"OnAFullDisk",
     [](const fs::path& folder) {
         const fs::path disk = folder / "disk";
         fs::create_directory(disk);
         if (!testsupport::MountSmallDisk(disk, 256 * 1024)) {
             return std::string();
         }
         WriteWholeFile((disk / "aviwriter.ini").string(), kGoodSettings);
         Fill(disk);
         return (disk / "aviwriter.ini").string();
     },
     true, 1,
     [](const fs::path& folder, const std::string& settings) {
         const std::string changed = Unchanged(settings, kGoodSettings);
         return changed.empty() ? NoStrayNames(folder / "disk") : changed;
     }},
    {"InAReadOnlyFolder",
     [](const fs::path& folder) {
         const fs::path disk = folder / "disk";
         fs::create_directory(disk);
         if (!testsupport::MountSmallDisk(disk, 256 * 1024)) {
             return std::string();
         }
         WriteWholeFile((disk / "aviwriter.ini").string(), kGoodSettings);
         if (mount(nullptr, disk.c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr) != 0) {
             return std::string();
         }
         return (disk / "aviwriter.ini").string();
     },
     true, 1,
     [](const fs::path&, const std::string& settings) {
         return Unchanged(settings, kGoodSettings);
     }},
};

class HostileSettingsTest : public testing::TestWithParam<Place> {};

// The row in a child: its verdict in words through a file, since the child
// has no test framework of its own.
TEST_P(HostileSettingsTest, TheFileIsReadOrRefusedWithOneWarningAndNothingButItIsTouched) {
    const Place& place = GetParam();
    const testsupport::ScratchFolder scratch("hostile-settings");
    const std::string verdictFile = scratch.File("verdict");
    const fs::path folder = scratch.Path() / "config";
    fs::create_directory(folder);
    const int code = testsupport::ExitCodeInChild([&] {
        // A read or save that waits for ever ends the child instead.
        alarm(30);
        const std::string settings = place.make(folder);
        if (settings.empty()) {
            return kCannotMake;
        }
        qInstallMessageHandler(CountSettingsWarnings);
        std::string verdict;
        const KeptChoices read = ReadKeptChoices(QString::fromStdString(settings));
        if (read.outputName.has_value() != place.readsChoices) {
            verdict +=
                "the choices were read: " + std::string(read.outputName ? "yes" : "no") + "; ";
        }
        for (int save = 0; save < 2; ++save) {
            WriteKeptChoices(QString::fromStdString(settings),
                             KeptChoices{std::nullopt, QStringLiteral("saved.avi"), std::nullopt});
        }
        if (settingsWarnings != place.warnings) {
            verdict +=
                std::to_string(settingsWarnings) + " warnings, the last: " + lastWarning + "; ";
        }
        if (settingsWarnings > 0 && lastWarning.find(settings) == std::string::npos) {
            verdict += "the warning does not name the file: " + lastWarning + "; ";
        }
        verdict += place.check(folder, settings);
        std::ofstream(verdictFile) << verdict;
        return 0;
    });
    if (code == kCannotMake) {
        GTEST_SKIP() << "this row cannot be made here (mknod, mount or another user refused)";
    }
    ASSERT_EQ(code, 0) << "the child did not end normally (-14: it hung until the alarm)";
    EXPECT_EQ(ReadWholeFile(verdictFile), "");
}

INSTANTIATE_TEST_SUITE_P(Places, HostileSettingsTest, testing::ValuesIn(kPlaces),
                         [](const auto& info) { return std::string(info.param.name); });

// --reset-settings at a FIFO or a device returns at once and leaves it.
TEST(HostileSettingsReset, ForgettingAtANodeLeavesTheNode) {
    const testsupport::ScratchFolder scratch("hostile-reset");
    for (const mode_t kind : {S_IFIFO, S_IFCHR}) {
        const fs::path node = scratch.Path() / (kind == S_IFIFO ? "fifo" : "device");
        const int code = testsupport::ExitCodeInChild([&] {
            alarm(30);
            if (MakeNode(node, kind).empty()) {
                return kCannotMake;
            }
            qInstallMessageHandler(CountSettingsWarnings);
            ForgetKeptChoices(QString::fromStdString(node.string()));
            return settingsWarnings == 1 && StillNode(node, kind).empty() ? 0 : 1;
        });
        if (code == kCannotMake) {
            GTEST_SKIP() << "mknod refused here";
        }
        EXPECT_EQ(code, 0) << node;
    }
}

}  // namespace
