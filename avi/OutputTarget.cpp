#include "OutputTarget.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>

#include "Error.h"

namespace avi {
namespace {

// As many links as the kernel follows in one lookup before it gives up.
constexpr int kMaxLinks = 40;

// Whether the process may override the sticky bit's rule (CAP_FOWNER), as
// the kernel reports it.
bool MayReplaceOthersFiles() {
    constexpr unsigned kCapFowner = 3;
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("CapEff:", 0) == 0) {
            const unsigned long long capabilities = std::stoull(line.substr(7), nullptr, 16);
            return ((capabilities >> kCapFowner) & 1u) != 0;
        }
    }
    return geteuid() == 0;
}

// In a sticky folder (/tmp) only the file's owner, the folder's owner or a
// process with CAP_FOWNER may replace the file: the write is refused now
// rather than after all its frames.
void CheckReplaceable(const std::string& name, const Target& target) {
    const std::filesystem::path folder =
        target.path.has_parent_path() ? target.path.parent_path() : std::filesystem::path(".");
    struct stat folderStatus {};
    if (stat(folder.c_str(), &folderStatus) != 0 || (folderStatus.st_mode & S_ISVTX) == 0) {
        return;
    }
    const uid_t user = geteuid();
    if (target.existing->st_uid != user && folderStatus.st_uid != user &&
        !MayReplaceOthersFiles()) {
        FailOpen(name, std::string(std::strerror(EPERM)) +
                           ": in a folder with the sticky bit only its owner may replace it");
    }
}

}  // namespace

Target ResolveTarget(const std::string& name) {
    std::filesystem::path path(name);
    for (int links = 0;; ++links) {
        struct stat status {};
        if (lstat(path.c_str(), &status) != 0) {
            if (errno == ENOENT) {
                return {path, std::nullopt};
            }
            FailOpen(name, SystemMessage("cannot look it up", errno));
        }
        if (!S_ISLNK(status.st_mode)) {
            return {path, status};
        }
        if (links == kMaxLinks) {
            FailOpen(name, std::strerror(ELOOP));
        }
        std::error_code error;
        const std::filesystem::path next = std::filesystem::read_symlink(path, error);
        if (error) {
            FailOpen(name, "cannot read the link: " + error.message());
        }
        path = next.is_absolute() ? next : path.parent_path() / next;
    }
}

void CheckTarget(const std::string& name, const Target& target) {
    if (!target.path.has_filename()) {
        FailOpen(name, "it names a folder");
    }
    if (!target.existing) {
        return;
    }
    const mode_t mode = target.existing->st_mode;
    if (S_ISDIR(mode)) {
        FailOpen(name, "it is a folder");
    }
    // A FIFO, a device or a socket is not replaced by a regular file.
    if (!S_ISREG(mode)) {
        FailOpen(name, "it is not a regular file");
    }
    if (access(target.path.c_str(), W_OK) != 0) {
        FailOpen(name, SystemMessage("the file is not writable", errno));
    }
    CheckReplaceable(name, target);
}

std::string SystemMessage(const std::string& what, int error) {
    return what + ": " + std::strerror(error);
}

void FailOpen(const std::string& name, const std::string& reason) {
    throw Error(ErrorKind::FileOpen, "Cannot create " + name + ": " + reason);
}

}  // namespace avi
