/*
 * Test hooks that change, under the library lock, the settings that AVIFileOpenA copies into each
 * new file, and that read the balance of AVIFileInit against AVIFileExit.
 */
#include "AviFileTesting.h"

#include <mutex>

#include "AviLibrary.h"

namespace avifile::testing {

void SetRiffSizeLimit(std::uint64_t bytes) {
    Library& library = TheLibrary();
    const LibraryLock lock(library);
    // 0 restores avi::kDefaultRiffSizeLimit.
    library.riffSizeLimit = bytes != 0 ? bytes : avi::kDefaultRiffSizeLimit;
}

void UseNamedUnfinishedFiles(bool named) {
    Library& library = TheLibrary();
    const LibraryLock lock(library);
    library.unfinishedFiles = named ? avi::UnfinishedFile::Named : avi::UnfinishedFile::Unnamed;
}

int LibraryUseCount() {
    Library& library = TheLibrary();
    const LibraryLock lock(library);
    return static_cast<int>(library.users);
}

}  // namespace avifile::testing
