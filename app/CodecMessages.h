// What the codec library prints on its own (x264's statistics, scaler
// notes) stays off the command line's stderr, which carries the tool's own
// one-line messages only.
#pragma once

void SilenceCodecMessages();
