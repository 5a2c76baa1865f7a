// Where libavcodec's own messages go: encoder statistics, warnings, the
// reasons behind a refused setting (x264's too, which prints through
// libavcodec). By default nowhere: a tool run from a terminal shows only what
// concerns its user. A program that wants them installs a sink.
#pragma once

namespace avi {

enum class CodecLogLevel {
    Error,    // the codec failed or refused something (the core reports the failure itself too)
    Warning,  // a setting was adjusted, a format is unusual
    Info,     // statistics at the end of a stream
    Detail,   // anything chattier that libav was asked to print
};

// Called with one line of text, without its line break, prefixed by the
// part of libav that printed it ("[libx264 @ 0x...] "). May be called from
// an encoder's own threads, so it must be thread-safe.
using CodecLogSink = void (*)(CodecLogLevel level, const char* line);

// nullptr (the default) discards every message.
void SetCodecLogSink(CodecLogSink sink);

}  // namespace avi
