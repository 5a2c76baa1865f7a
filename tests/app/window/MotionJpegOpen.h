// The write command's open for tests of long writes: the first colour preset
// in the window's preview, the writer's list holding it, Motion JPEG chosen
// as the dialog would choose it, without the dialog.
#pragma once

#include <string>

#include "app/window/Main.h"
#include "avi/FourCc.h"
#include "platform/avifile_dialog/SaveOptions.h"
#include "writer/AviWriter_Single_Compressed.h"

inline bool OpenMotionJpegWrite(TForm1& form, const std::string& path) {
    avifile::SetCompressorChooser([](HWND, UINT, AVICOMPRESSOPTIONS& options) {
        options.fccHandler = avi::MakeFourCc("MJPG");
        options.dwQuality = 7500;
        options.dwFlags |= AVICOMPRESSF_VALID;
        return INT_PTR{1};
    });
    form.LoadNextPicture(0);
    Bitmaps.Clear();
    Bitmaps.Add(form.TargetImage->Picture().Bitmap());
    const bool opened = OpenAviWriter(form.Handle(), path);
    avifile::SetCompressorChooser({});
    return opened;
}
