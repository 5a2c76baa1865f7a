// The program's one name, as people see it: the caption of its message
// boxes, its desktop entry and its application-menu entry. The window's
// caption says it too, with the author's credit after it.
#pragma once

inline constexpr const char* kProgramName = "AVI Compressed File Writer";
