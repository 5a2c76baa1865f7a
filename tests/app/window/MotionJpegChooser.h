// Motion JPEG chosen for the next writes as the compression dialog would
// choose it, without the dialog: for long writes driven from outside.
#pragma once

#include "avi/FourCc.h"
#include "platform/avifile_dialog/SaveOptions.h"

inline void ChooseMotionJpegWithoutTheDialog() {
    avifile::SetCompressorChooser([](HWND, UINT, AVICOMPRESSOPTIONS& options) {
        options.fccHandler = avi::MakeFourCc("MJPG");
        options.dwQuality = 7500;
        options.dwFlags |= AVICOMPRESSF_VALID;
        return INT_PTR{1};
    });
}
