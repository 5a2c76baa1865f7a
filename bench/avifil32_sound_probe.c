/* Reads the sound of an AVI file through the platform's own AVI library
 * (avifil32, as Wine provides it): prints what AVIStreamInfo and
 * AVIStreamReadFormat say of the video and the audio stream, and writes the
 * audio samples that AVIStreamRead hands out, as they are, to OUT.pcm, so
 * that they can be compared with the source's PCM.
 *
 *   avifil32_sound_probe FILE.avi OUT.pcm
 *
 * Built with mingw-w64 (x86_64-w64-mingw32-gcc avifil32_sound_probe.c
 * -lavifil32 -lvfw32) and run with wine. Exit status 0 when every sample was
 * read, 1 when the library refused the file, a stream or a read, with the
 * reason on stderr.
 */
#include <windows.h>
#include <vfw.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

static int Fail(const char* what, HRESULT result) {
    fprintf(stderr, "avifil32_sound_probe: %s (0x%08lx)\n", what, (unsigned long)result);
    return 1;
}

static void PrintStreamInfo(const char* name, const AVISTREAMINFOA* info) {
    printf("%s: start %ld length %ld rate %lu/%lu sample size %lu suggested buffer %lu "
           "initial frames %lu\n",
           name, (long)info->dwStart, (long)info->dwLength, (unsigned long)info->dwRate,
           (unsigned long)info->dwScale, (unsigned long)info->dwSampleSize,
           (unsigned long)info->dwSuggestedBufferSize, (unsigned long)info->dwInitialFrames);
}

int main(int argc, char** argv) {
    if (argc != 3) {
        fprintf(stderr, "usage: avifil32_sound_probe FILE.avi OUT.pcm\n");
        return 2;
    }
    AVIFileInit();
    PAVIFILE file = NULL;
    HRESULT result = AVIFileOpenA(&file, argv[1], OF_READ | OF_SHARE_DENY_WRITE, NULL);
    if (result != AVIERR_OK) {
        return Fail("AVIFileOpen refused the file", result);
    }
    AVIFILEINFOA fileInfo;
    AVIFileInfoA(file, &fileInfo, sizeof fileInfo);
    printf("file: streams %lu length %lu\n", (unsigned long)fileInfo.dwStreams,
           (unsigned long)fileInfo.dwLength);

    PAVISTREAM video = NULL;
    if (AVIFileGetStream(file, &video, streamtypeVIDEO, 0) == AVIERR_OK) {
        AVISTREAMINFOA info;
        AVIStreamInfoA(video, &info, sizeof info);
        PrintStreamInfo("video", &info);
        AVIStreamRelease(video);
    }

    PAVISTREAM audio = NULL;
    result = AVIFileGetStream(file, &audio, streamtypeAUDIO, 0);
    if (result != AVIERR_OK) {
        return Fail("no audio stream", result);
    }
    AVISTREAMINFOA info;
    AVIStreamInfoA(audio, &info, sizeof info);
    PrintStreamInfo("audio", &info);

    /* The format's size first: WAVE_FORMAT_EXTENSIBLE and MP3's formats are
     * longer than WAVEFORMATEX. */
    LONG formatSize = 0;
    AVIStreamReadFormat(audio, AVIStreamStart(audio), NULL, &formatSize);
    if (formatSize < (LONG)sizeof(WAVEFORMATEX)) {
        formatSize = sizeof(WAVEFORMATEX);
    }
    WAVEFORMATEX* stored = calloc(1, (size_t)formatSize);
    if (stored == NULL) {
        return Fail("no memory for the format", 0);
    }
    result = AVIStreamReadFormat(audio, AVIStreamStart(audio), stored, &formatSize);
    if (result != AVIERR_OK) {
        return Fail("AVIStreamReadFormat refused the audio stream", result);
    }
    const WAVEFORMATEX format = *stored;
    free(stored);
    printf("format: tag 0x%04x channels %u rate %lu block %u bits %u (format of %ld bytes)\n",
           format.wFormatTag, format.nChannels, (unsigned long)format.nSamplesPerSec,
           format.nBlockAlign, format.wBitsPerSample, (long)formatSize);

    FILE* out = fopen(argv[2], "wb");
    if (out == NULL) {
        return Fail("cannot create the output", 0);
    }
    /* Read in pieces of a second, as a player would. */
    /* Read in pieces of about a second, as a player would: a second of
     * samples of PCM, as many blocks of compressed sound as the stream
     * has in a second. */
    const LONG piece = (LONG)(info.dwRate / (info.dwScale > 0 ? info.dwScale : 1)) + 1;
    const LONG bytesPerPiece =
        piece * (LONG)(info.dwSampleSize > 0 ? info.dwSampleSize : 1) + 65536;
    char* buffer = malloc((size_t)bytesPerPiece);
    if (buffer == NULL) {
        fclose(out);
        return Fail("no memory for a second of sound", 0);
    }
    long total = 0;
    const LONG end = AVIStreamStart(audio) + AVIStreamLength(audio);
    for (LONG position = AVIStreamStart(audio); position < end;) {
        LONG bytes = 0;
        LONG samples = 0;
        /* Compressed sound a block at a time, as its chunks were written. */
        const LONG most = format.wFormatTag == WAVE_FORMAT_PCM || format.wFormatTag == 0xFFFE ? piece : 1;
        const LONG wanted = end - position < most ? end - position : most;
        result = AVIStreamRead(audio, position, wanted, buffer, bytesPerPiece, &bytes, &samples);
        if (result != AVIERR_OK || samples <= 0) {
            free(buffer);
            fclose(out);
            return Fail("AVIStreamRead stopped before the end", result);
        }
        fwrite(buffer, 1, (size_t)bytes, out);
        position += samples;
        total += samples;
    }
    printf("read: %ld samples\n", total);
    free(buffer);
    fclose(out);
    AVIStreamRelease(audio);
    AVIFileRelease(file);
    AVIFileExit();
    return 0;
}
