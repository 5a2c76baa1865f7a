#include "tests/support/DiskFaults.h"

#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <system_error>

namespace testsupport {

FileSizeLimit::FileSizeLimit(rlim_t bytes) {
    getrlimit(RLIMIT_FSIZE, &saved_);
    const rlimit lowered{std::min(bytes, saved_.rlim_max), saved_.rlim_max};
    setrlimit(RLIMIT_FSIZE, &lowered);
    savedHandler_ = signal(SIGXFSZ, SIG_IGN);
}

FileSizeLimit::~FileSizeLimit() {
    setrlimit(RLIMIT_FSIZE, &saved_);
    signal(SIGXFSZ, savedHandler_);
}

bool MountSmallDisk(const std::filesystem::path& folder, std::uint64_t bytes) {
    if (unshare(CLONE_NEWNS) != 0) {
        return false;
    }
    // Keeps the mount from reaching the namespace this one was copied from.
    if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
        return false;
    }
    const std::string options = "size=" + std::to_string(bytes);
    return mount("tmpfs", folder.c_str(), "tmpfs", 0, options.c_str()) == 0;
}

bool CanHoldUnnamedFiles(const std::filesystem::path& folder) {
    const int descriptor = open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
    if (descriptor < 0) {
        return false;
    }
    close(descriptor);
    return true;
}

std::uint64_t FreeBytes(const std::filesystem::path& folder) {
    struct statvfs status {};
    if (statvfs(folder.c_str(), &status) != 0) {
        return 0;
    }
    return std::uint64_t{status.f_bavail} * status.f_frsize;
}

namespace {

// Calls visit with each of this process's descriptors that refers to folder
// or to a file in it.
template <typename Visit>
void ForEachDescriptorInto(const std::filesystem::path& folder, Visit visit) {
    const std::string prefix = std::filesystem::canonical(folder).string();
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd", error)) {
        const std::string target = std::filesystem::read_symlink(entry.path(), error).string();
        if (!error && target.compare(0, prefix.size(), prefix) == 0 &&
            (target.size() == prefix.size() || target[prefix.size()] == '/')) {
            visit(entry.path());
        }
    }
}

}  // namespace

int DescriptorsInto(const std::filesystem::path& folder) {
    int count = 0;
    ForEachDescriptorInto(folder, [&](const std::filesystem::path&) { ++count; });
    return count;
}

std::uint64_t LargestOpenFileIn(const std::filesystem::path& folder) {
    std::uint64_t largest = 0;
    ForEachDescriptorInto(folder, [&](const std::filesystem::path& descriptor) {
        struct stat status {};
        if (stat(descriptor.c_str(), &status) == 0 && S_ISREG(status.st_mode)) {
            largest = std::max(largest, static_cast<std::uint64_t>(status.st_size));
        }
    });
    return largest;
}

}  // namespace testsupport
