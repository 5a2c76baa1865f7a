#include "UnfinishedNames.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <ctime>
#include <mutex>
#include <random>
#include <string_view>
#include <vector>

namespace avi {
namespace {

constexpr std::string_view kPrefix = ".aviwriter-";
constexpr std::string_view kSuffix = ".part";
constexpr std::size_t kRandomLetters = 8;
// A file just created is written to, or locked, within moments; one this
// old that nobody locks is nobody's.
constexpr std::time_t kAbandonedAfterSeconds = 60;

bool IsHiddenName(std::string_view name) {
    if (name.size() != kPrefix.size() + kRandomLetters + kSuffix.size() ||
        !name.starts_with(kPrefix) || !name.ends_with(kSuffix)) {
        return false;
    }
    for (const char c : name.substr(kPrefix.size(), kRandomLetters)) {
        if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'))) {
            return false;
        }
    }
    return true;
}

// Whether the file named name in folder is abandoned: a regular file of
// this process's user, unlocked, and not written to for a while.
bool IsAbandoned(int folder, const char* name) {
    const int descriptor = openat(folder, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (descriptor < 0) {
        return false;
    }
    struct stat status {};
    const bool old = fstat(descriptor, &status) == 0 && S_ISREG(status.st_mode) &&
                     status.st_uid == geteuid() &&
                     std::time(nullptr) - status.st_mtime > kAbandonedAfterSeconds;
    // The lock is released with the descriptor; a live writer keeps its own.
    const bool unheld = old && flock(descriptor, LOCK_EX | LOCK_NB) == 0;
    close(descriptor);
    return unheld;
}

}  // namespace

std::string NewHiddenName() {
    static constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    std::random_device seed;
    std::mt19937 random(seed());
    std::string name(kPrefix);
    for (std::size_t i = 0; i < kRandomLetters; ++i) {
        name.push_back(kLetters[random() % (sizeof kLetters - 1)]);
    }
    name.append(kSuffix);
    return name;
}

void MarkInUse(int descriptor) {
    flock(descriptor, LOCK_EX | LOCK_NB);
}

void RemoveAbandonedHiddenFiles(int folder) noexcept {
    const int listing = openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (listing < 0) {
        return;
    }
    DIR* entries = fdopendir(listing);
    if (entries == nullptr) {
        close(listing);
        return;
    }
    while (const dirent* entry = readdir(entries)) {
        if (IsHiddenName(entry->d_name) && IsAbandoned(folder, entry->d_name)) {
            unlinkat(folder, entry->d_name, 0);
        }
    }
    closedir(entries);
}

namespace {

struct HiddenName {
    int folder;
    std::string name;
};

std::mutex& HiddenNamesMutex() {
    static std::mutex mutex;
    return mutex;
}

// Never destroyed: the last resort may run while the program ends.
std::vector<HiddenName>& HiddenNames() {
    static auto* names = new std::vector<HiddenName>;
    return *names;
}

}  // namespace

void NoteHiddenName(int folder, const std::string& name) {
    const std::lock_guard lock(HiddenNamesMutex());
    HiddenNames().push_back({folder, name});
}

void ForgetHiddenName(int folder, const std::string& name) noexcept {
    const std::lock_guard lock(HiddenNamesMutex());
    std::erase_if(HiddenNames(), [&](const HiddenName& hidden) {
        return hidden.folder == folder && hidden.name == name;
    });
}

void RemoveOwnHiddenNames() noexcept {
    const std::lock_guard lock(HiddenNamesMutex());
    for (const HiddenName& hidden : HiddenNames()) {
        unlinkat(hidden.folder, hidden.name.c_str(), 0);
    }
    HiddenNames().clear();
}

}  // namespace avi
