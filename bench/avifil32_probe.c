/* Reads an AVI file through the platform's own AVI library (avifil32, as
 * Wine provides it) and writes what it decodes as raw 24-bit RGB, top row
 * first, one frame after the other: the reader_table.py benchmark compares
 * it with the source pictures like every other reader's output.
 *
 *   avifil32_probe FILE.avi OUT.rgb
 *
 * Built with mingw-w64 (x86_64-w64-mingw32-gcc avifil32_probe.c -lavifil32
 * -lvfw32) and run with wine. Exit status 0 when every frame decoded, 1
 * when the library refused the file or a frame, with the reason on stderr.
 */
#include <windows.h>
#include <vfw.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

static int Fail(const char* what, HRESULT result) {
    fprintf(stderr, "avifil32_probe: %s (0x%08lx)\n", what, (unsigned long)result);
    return 1;
}

/* The frame as the decoder handed it out: a packed DIB of 24 or 32 bits,
 * bottom row first unless its height is negative. */
static int WriteFrame(const BITMAPINFOHEADER* dib, FILE* out, int width, int height) {
    const unsigned char* bits =
        (const unsigned char*)dib + dib->biSize + dib->biClrUsed * sizeof(RGBQUAD);
    const int bytesPerPixel = dib->biBitCount / 8;
    const long stride = ((long)dib->biWidth * dib->biBitCount + 31) / 32 * 4;
    const int bottomUp = dib->biHeight > 0;
    unsigned char* row = malloc((size_t)width * 3);
    if (row == NULL || dib->biCompression != BI_RGB || (bytesPerPixel != 3 && bytesPerPixel != 4)) {
        free(row);
        return Fail("the frame is no 24- or 32-bit RGB DIB", 0);
    }
    for (int y = 0; y < height; ++y) {
        const unsigned char* source = bits + stride * (bottomUp ? height - 1 - y : y);
        for (int x = 0; x < width; ++x) {
            row[3 * x + 0] = source[bytesPerPixel * x + 2];
            row[3 * x + 1] = source[bytesPerPixel * x + 1];
            row[3 * x + 2] = source[bytesPerPixel * x + 0];
        }
        fwrite(row, 3, (size_t)width, out);
    }
    free(row);
    return 0;
}

int main(int argc, char** argv) {
    if (argc != 3) {
        fprintf(stderr, "usage: avifil32_probe FILE.avi OUT.rgb\n");
        return 2;
    }
    AVIFileInit();
    PAVIFILE file = NULL;
    HRESULT result = AVIFileOpenA(&file, argv[1], OF_READ | OF_SHARE_DENY_WRITE, NULL);
    if (result != AVIERR_OK) {
        return Fail("AVIFileOpen refused the file", result);
    }
    PAVISTREAM stream = NULL;
    result = AVIFileGetStream(file, &stream, streamtypeVIDEO, 0);
    if (result != AVIERR_OK) {
        return Fail("no video stream", result);
    }
    AVISTREAMINFOA info;
    AVIStreamInfoA(stream, &info, sizeof info);
    const int width = (int)(info.rcFrame.right - info.rcFrame.left);
    const int height = (int)(info.rcFrame.bottom - info.rcFrame.top);

    BITMAPINFOHEADER wanted;
    memset(&wanted, 0, sizeof wanted);
    wanted.biSize = sizeof wanted;
    wanted.biWidth = width;
    wanted.biHeight = height;
    wanted.biPlanes = 1;
    wanted.biBitCount = 24;
    wanted.biCompression = BI_RGB;
    PGETFRAME frames = AVIStreamGetFrameOpen(stream, &wanted);
    if (frames == NULL) {
        frames = AVIStreamGetFrameOpen(stream, NULL);  /* the decoder's own format */
    }
    if (frames == NULL) {
        return Fail("no decoder for the stream", 0);
    }
    FILE* out = fopen(argv[2], "wb");
    if (out == NULL) {
        return Fail("cannot create the output", 0);
    }
    const LONG first = AVIStreamStart(stream);
    const LONG count = AVIStreamLength(stream);
    for (LONG position = first; position < first + count; ++position) {
        const BITMAPINFOHEADER* dib = AVIStreamGetFrame(frames, position);
        if (dib == NULL) {
            fclose(out);
            return Fail("a frame did not decode", (HRESULT)position);
        }
        if (WriteFrame(dib, out, width, height) != 0) {
            fclose(out);
            return 1;
        }
    }
    fclose(out);
    AVIStreamGetFrameClose(frames);
    AVIStreamRelease(stream);
    AVIFileRelease(file);
    AVIFileExit();
    return 0;
}
