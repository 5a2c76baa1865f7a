// Hooks for tests of the AVI library; not for production callers.
#pragma once

#include <cstdint>

namespace avifile::testing {

// The size at which a RIFF is closed and the next one begun, for files opened
// from now on; 0 restores the default of 1 GiB. Lets tests reach the OpenDML
// layout with small files.
void SetRiffSizeLimit(std::uint64_t bytes);

// Files opened from now on are written as a hidden named file until they
// are complete, as on file systems that cannot make a file without a name;
// false restores the default (no name until complete where possible).
void UseNamedUnfinishedFiles(bool named);

// How many AVIFileInit calls have not been matched by AVIFileExit yet.
int LibraryUseCount();

}  // namespace avifile::testing
