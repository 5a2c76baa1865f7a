// Inside the library: telling a picture's format, checking it by format,
// and giving every failure the picture's name.
#pragma once

#include <QByteArray>
#include <new>

#include "PictureCheck.h"
#include "PictureError.h"
#include "PictureFault.h"
#include "PictureFile.h"

class PictureBytes;

// Qt's name of the reader for the picture's bytes, from their magic bytes;
// for a format without any, the name of the Qt reader that takes them, the
// one the name's suffix asks for first. Raises PictureFault when none does.
QByteArray SniffFormat(const PictureBytes& bytes, const PictureFile& picture);

// The check of CheckPicture for bytes in that format.
PictureHeader CheckFormat(const PictureBytes& bytes, const QByteArray& format);

// "cannot read picture 'NAME': reason"
PictureError NamedError(const PictureFile& picture, PictureError::Kind kind,
                        const std::string& reason);

// Runs work; a fault or a failed allocation in it becomes a PictureError
// that names picture.
template <typename Work>
auto Named(const PictureFile& picture, Work work) -> decltype(work()) {
    try {
        return work();
    } catch (const PictureFault& fault) {
        throw NamedError(picture, fault.kind, fault.reason);
    } catch (const std::bad_alloc&) {
        throw NamedError(picture, PictureError::Kind::Unreadable,
                         "there is not enough memory to decode it");
    }
}
