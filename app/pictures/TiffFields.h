// The fields of a TIFF structure, shared by the walk of TIFF files and the
// reading of EXIF data (a TIFF structure inside a JPEG, PNG or WebP file):
// the byte order and offset width, one field of either order, and the
// size of each field type.
#pragma once

#include <cstdint>
#include <iterator>

#include "ByteCursor.h"

// The byte order and offset width of a classic or a BigTIFF structure.
struct TiffLayout {
    bool bigEndian = false;
    bool big = false;
    unsigned OffsetBytes() const { return big ? 8 : 4; }
};

inline std::uint64_t TiffField(ByteCursor& in, const TiffLayout& layout, unsigned bytes) {
    switch (bytes) {
        case 1:
            return in.U8();
        case 2:
            return layout.bigEndian ? in.U16Be() : in.U16Le();
        case 4:
            return layout.bigEndian ? in.U32Be() : in.U32Le();
        default:
            return layout.bigEndian ? in.U64Be() : in.U64Le();
    }
}

// Bytes of one value of a field type; 0 for a type TIFF does not define.
inline unsigned TiffTypeBytes(std::uint16_t type) {
    //                            BYTE ASCII SHORT LONG RATIONAL SBYTE UNDEFINED SSHORT
    static const unsigned kBytes[] = {0, 1, 1, 2, 4, 8, 1, 1, 2,
                                      // SLONG SRATIONAL FLOAT DOUBLE IFD - - LONG8 SLONG8 IFD8
                                      4, 8, 4, 8, 4, 0, 0, 8, 8, 8};
    return type < std::size(kBytes) ? kBytes[type] : 0;
}
