// The AVI core's one error type: what went wrong, as a kind that callers can
// act on, and a message for people (the file name, the system's or the
// codec's reason).
#pragma once

#include <stdexcept>
#include <string>

namespace avi {

enum class ErrorKind {
    Unsupported,       // a request the core does not serve (a second stream, a rewrite)
    BadFormat,         // a frame or stream format it cannot take
    BadParameter,      // a value out of its range
    OutOfMemory,       //
    FileOpen,          // the output file cannot be created
    FileWrite,         // writing, syncing or naming the output file failed
    TooLarge,          // the file outgrew what its headers and indexes can address
    NoCompressor,      // the codec is not in the installed libavcodec
    CompressorFailed,  // the codec refused its settings or a frame
    BadSound,          // a sound file that cannot be read, or is damaged
};

class Error : public std::runtime_error {
  public:
    Error(ErrorKind kind, const std::string& message) : std::runtime_error(message), kind_(kind) {}
    ErrorKind Kind() const { return kind_; }

  private:
    ErrorKind kind_;
};

}  // namespace avi
