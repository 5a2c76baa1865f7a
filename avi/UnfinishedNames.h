// Internal to the core: the hidden names unfinished files get where the file
// system cannot keep a file without a name, and the clean-up of those that a
// killed process (kill -9, a power loss) left behind.
//
// A process holds an exclusive lock (flock) on its unfinished file for as
// long as it has it open; the lock goes with the process. A hidden file that
// nobody holds a lock on, and that has not been written to for a while, was
// abandoned.
#pragma once

#include <string>

namespace avi {

// ".aviwriter-" + 8 letters or digits + ".part": short enough that any final
// name the file system allows still fits beside it.
std::string NewHiddenName();

// Takes the lock that marks descriptor's file as in use; without flock
// support the file just goes unmarked.
void MarkInUse(int descriptor);

// Removes the hidden files in folder that no process holds and that were
// last written more than a minute ago. Never fails: what cannot be looked
// at or removed stays.
void RemoveAbandonedHiddenFiles(int folder) noexcept;

// The hidden names this process gave its files in folder (an open
// descriptor), from the moment one exists to the moment it is renamed or
// removed, for RemoveOwnHiddenFiles (OutputFile.h).
void NoteHiddenName(int folder, const std::string& name);
void ForgetHiddenName(int folder, const std::string& name) noexcept;
// Removes them all.
void RemoveOwnHiddenNames() noexcept;

}  // namespace avi
