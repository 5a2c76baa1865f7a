// Internal to the codec module: the measurement behind DataRateFloor.h,
// which the program reaches through the module's table.
#pragma once

#include <cstdint>

#include "avi/FourCc.h"

namespace avi {

// As DataRateFloor (DataRateFloor.h) describes it.
std::uint32_t MeasureDataRateFloor(FourCc handler, int width, int height, std::uint32_t rate,
                                   std::uint32_t scale, const std::uint8_t* picture);

}  // namespace avi
