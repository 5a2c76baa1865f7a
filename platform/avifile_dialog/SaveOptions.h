// The compression-options dialog.
#pragma once

#include <functional>

#include "platform/avifile/AviFile.h"

// Shows the modal "Video Compression" dialog owned by window, opening on
// *options[0] as it stands. Returns 1 when the user confirmed (the choice is
// written back to *options[0]) and 0 when the user cancelled or closed it,
// or no dialog can be shown (no QApplication, an owner that is gone). A
// failure while choosing is an AVIERR_ code (AVIERR_MEMORY, AVIERR_ERROR),
// with its reason in avifile::LastErrorText().
// Only the compressors that can code streams[i]'s frame size are offered
// (the others are listed greyed with the reason), unless flags hold
// ICMF_CHOOSE_ALLCOMPRESSORS or the stream is null. A recorded compressor
// that is not offered gives way to the first one that is; the record keeps
// it unless the user confirms.
INT_PTR AVISaveOptions(HWND window, UINT flags, int streamCount, PAVISTREAM* streams,
                       AVICOMPRESSOPTIONS** options);

namespace avifile {

// The one seam for running without a person: while a chooser is installed,
// AVISaveOptions calls it instead of showing the dialog and returns what it
// returns. The chooser edits the record it is given in place; one that
// throws is a failure, as above. Install an empty function to get the real
// dialog back (the default).
using CompressorChooser =
    std::function<INT_PTR(HWND window, UINT flags, AVICOMPRESSOPTIONS& options)>;
void SetCompressorChooser(CompressorChooser chooser);

}  // namespace avifile
