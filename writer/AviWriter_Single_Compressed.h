// Writes a sequence of pictures as the frames of one compressed video stream
// of a new AVI file, at 25 frames per second unless told otherwise. One file
// at a time: open, add frames, close.
#pragma once

#include <cstdint>
#include <string>

#include "platform/avifile/AviFile.h"
#include "platform/vcl/Classes.h"
#include "platform/vcl/Graphics.h"
#include "platform/win/WinTypes.h"

// The source pictures: entry 0 is drawn into every frame. Filled by the
// caller before the open; never owns its pictures.
extern TList<TGraphic> Bitmaps;

// The frame rate, Rate / Scale frames per second, of the files opened from
// now on; 25 / 1 until it is set. Both must be non-zero, or the next open
// fails.
void SetAviFrameRate(std::uint32_t Rate, std::uint32_t Scale);

// A soundtrack for the files opened from now on: the first audio stream of
// a sound file (any that libavformat opens) becomes the file's second
// stream. An empty FileName (the default) writes none.
enum class AviSoundCoding {
    Pcm,   // 16-bit PCM at the sound's own rate and channels (at most 8): every reader plays it
    Copy,  // an MP3 sound's frames as they are; refused for other sounds
    Mp3,   // coded as MP3 through libmp3lame, where the installed FFmpeg has it
};
enum class AviSoundLength {
    Video,     // the video's length rules: the sound is cut (fading out) or padded with silence
    Shortest,  // both end at the shorter: frames that start after the sound's end are not added
};
struct AviSoundtrack {
    std::string FileName;
    AviSoundCoding Coding = AviSoundCoding::Pcm;
    AviSoundLength Length = AviSoundLength::Video;
    // Positive: that much silence before the sound; negative: the sound's
    // beginning skipped. Copied MP3 moves by whole MP3 frames.
    double OffsetSeconds = 0;
    // The frames the caller will add, when it knows: a sound cut at the
    // video's end then fades out over its last half second. 0: cut as it is.
    int FrameCount = 0;
};
void SetAviSoundtrack(const AviSoundtrack& Soundtrack);

// What the last completed write did with its soundtrack, in a line for the
// user ("song.flac: 16-bit PCM, 44100 Hz, 2 channels; cut at 0:36 of 3:12
// with a 0.5 s fade-out"); empty when it had none.
std::string AviSoundtrackSummary();

// Tests the list (its errors escape), then opens the soundtrack's sound
// file, if any, (refused with its name and the reason before the output is
// touched), makes the file and its stream,
// lets the user choose a compressor in a dialog owned by WindowHandle, and
// fixes the frame size from entry 0. Returns false for any failure after the
// list tests.
bool OpenAviWriter(HWND WindowHandle, const std::string& FileName);

// Draws entry 0 into the frame canvas and appends it at stream position
// FrameIndex, after the soundtrack's sound that starts before the frame
// ends. Under AviSoundLength::Shortest returns false, adding nothing, for a
// frame that begins after the sound has ended: the caller stops there.
// Raises when the sound file turns out damaged (the file is then dropped), the library refuses the
// frame (when that leaves the file unable to complete, as a full disk does, the unfinished file is
// dropped at once and the close reports failure), when the frame's pixels
// cannot be read, and when no open has succeeded since the last close.
bool AddAviFrame(int FrameIndex);

// Appends at stream position FrameIndex a frame that shows the frame
// before it again: an empty chunk, which readers take for a repetition of
// the previous frame (a "dropped" frame), so a picture held for many frames
// costs its first frame and an index entry a frame. Nothing is drawn or
// compressed. The sound is placed and the shortest rule kept as for
// AddAviFrame. Raises as AddAviFrame does, and for a FrameIndex that no
// added frame comes before.
bool RepeatAviFrame(int FrameIndex);

// Releases everything the open acquired and completes the file. Returns
// false when the file could not be completed. Raises when no open has
// succeeded since the last close, after giving back what a failed open
// left.
bool CloseAviWriter();

// Gives back what an unfinished write still holds after a failed open or a
// refused frame. The next open does this by itself, and so does the end of
// the process, whichever way it ends; the program calls it at shut-down to
// have it done while everything else still runs.
void FinalizeAviWriter() noexcept;

// Why the last open, frame or close that failed did: the library's or the
// system's reason, which names the file ("Cannot create x.avi: cannot open
// its folder: No such file or directory"). Empty after a cancelled
// compressor choice (the user's own choice, not a failure) and from the next
// open on.
std::string AviWriterFailureReason();

// Failed opens, refused frames and failed closes are logged with that reason
// to the category "aviwriter.file" (warnings on by default); a cancelled
// compressor choice at info level.

// The compressor choice the next open's dialog opens on: what the user last
// confirmed there, or what was set here. The window keeps it across runs.
AVICOMPRESSOPTIONS AviWriterCompressorChoice();
void SetAviWriterCompressorChoice(const AVICOMPRESSOPTIONS& Choice);
