// Internal to the core: where an output file goes, every symbolic link
// followed, and whether the name may take a new file there, checked before
// anything is written.
#pragma once

#include <sys/stat.h>

#include <filesystem>
#include <optional>
#include <string>

namespace avi {

// Where the file goes, with every symbolic link followed, and what is there
// now.
struct Target {
    std::filesystem::path path;
    std::optional<struct stat> existing;
};

// "what: the system's words for error".
std::string SystemMessage(const std::string& what, int error);

// Raises Error of kind FileOpen: "Cannot create NAME: reason".
[[noreturn]] void FailOpen(const std::string& name, const std::string& reason);

// Follows links one at a time rather than asking for the real path, so that
// a link to a name that does not exist yet still says where the file goes.
Target ResolveTarget(const std::string& name);

// Raises FailOpen unless a new file may take the name: a folder, a FIFO,
// device or socket, a file without write permission, one in a sticky
// folder that the process may not replace.
void CheckTarget(const std::string& name, const Target& target);

}  // namespace avi
