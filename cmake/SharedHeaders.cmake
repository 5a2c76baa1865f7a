# Most of the compile time of the Qt parts of the tool and of the tests goes
# to reading the same headers: the standard library's, Qt's and GoogleTest's.
# They are read once per build instead, into precompiled headers that every
# such target shares (GCC only; other compilers read the headers each time).
# Nothing needs to be declared for it: the targets are found when the
# configuration ends, so a new source file or target gets it by itself.
#
#   targets that use Qt Widgets    the Widgets headers below
#   targets that use Qt Gui        the Gui headers below
#   every target under tests/      those and GoogleTest's
#
# The tool's targets without Qt (the AVI core, the bitmap layer) are small
# and keep reading their own headers: none of them sees a header of Qt, and
# none that uses Qt Gui sees one of Qt Widgets.
#
# GCC takes a precompiled header only where it is compiled with the same
# options and the same macros defined on the command line. The headers of
# the tool's targets and the benchmarks are therefore made by a target that
# links the same Qt module as they do, which gives both Qt's macros
# (QT_GUI_LIB, QT_NO_DEBUG) and Qt's -fPIC. The tests compile as one that
# links Qt Widgets and GoogleTest, which they all link for it: that changes
# nothing where those are not used, as the linker leaves out libraries
# nothing calls. QtTest is left out, as its header depends on macros that
# name the test's folder. A header that does not fit fails the build
# (-Werror=invalid-pch) instead of slowing it unseen.
#
# GCC 12 at -O2 may then warn (-Warray-bounds) inside std::string where the
# same file read without them does not: std::string(a) + "b" on a temporary
# is one known case of that false alarm. Appending (std::string(a).append(b),
# or +=) builds the same string without it.
#
# Configure with -DCMAKE_DISABLE_PRECOMPILE_HEADERS=ON to build without them,
# which shows a file that misses an #include of its own.
set(SHARED_STANDARD_HEADERS
  <algorithm>
  <array>
  <cstdint>
  <cstring>
  <functional>
  <memory>
  <optional>
  <span>
  <string>
  <vector>
)
set(SHARED_GUI_HEADERS
  ${SHARED_STANDARD_HEADERS}
  <QByteArray>
  <QFile>
  <QImage>
  <QPainter>
  <QString>
  <QStringList>
)
set(SHARED_WIDGETS_HEADERS
  ${SHARED_GUI_HEADERS}
  <QApplication>
  <QDialog>
  <QPushButton>
  <QWidget>
)
set(SHARED_TEST_HEADERS
  ${SHARED_WIDGETS_HEADERS}
  <filesystem>
  <fstream>
  <map>
  <sstream>
  <stdexcept>
  <gtest/gtest.h>
  <QComboBox>
  <QTimer>
)

# Call once at the end of the top-level CMakeLists.txt.
function(share_precompiled_headers)
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "GNU" OR CMAKE_DISABLE_PRECOMPILE_HEADERS)
    return()
  endif()
  _add_header_target(shared_gui_headers Qt6::Gui ${SHARED_GUI_HEADERS})
  _add_header_target(shared_widgets_headers Qt6::Widgets ${SHARED_WIDGETS_HEADERS})
  if(BUILD_TESTING)
    _add_header_target(shared_test_headers "Qt6::Widgets;GTest::gtest" ${SHARED_TEST_HEADERS})
  endif()
  _share_headers_in(${PROJECT_SOURCE_DIR})
endfunction()

function(_add_header_target name links)
  set(source ${PROJECT_BINARY_DIR}/${name}.cpp)
  file(CONFIGURE OUTPUT ${source} CONTENT "// The target of a shared precompiled header.\n")
  add_library(${name} OBJECT ${source})
  target_link_libraries(${name} PRIVATE ${links})
  target_precompile_headers(${name} PRIVATE ${ARGN})
endfunction()

function(_share_headers_in folder)
  file(RELATIVE_PATH relative ${PROJECT_SOURCE_DIR} ${folder})
  get_property(targets DIRECTORY ${folder} PROPERTY BUILDSYSTEM_TARGETS)
  foreach(target IN LISTS targets)
    get_target_property(type ${target} TYPE)
    if(NOT type MATCHES "^(EXECUTABLE|STATIC_LIBRARY|OBJECT_LIBRARY|SHARED_LIBRARY|MODULE_LIBRARY)$"
       OR target MATCHES "^shared_(gui|widgets|test)_headers$")
      continue()
    endif()
    # A target with precompiled headers of its own, or none, keeps them.
    get_target_property(own ${target} PRECOMPILE_HEADERS)
    get_target_property(reused ${target} PRECOMPILE_HEADERS_REUSE_FROM)
    get_target_property(disabled ${target} DISABLE_PRECOMPILE_HEADERS)
    if(own OR reused OR disabled)
      continue()
    endif()
    set(headers)
    if(relative MATCHES "^tests(/|$)")
      if(TARGET shared_test_headers)
        target_link_libraries(${target} PRIVATE Qt6::Widgets GTest::gtest)
        set(headers shared_test_headers)
      endif()
    else()
      _qt_module_used(${target} module)
      if(module STREQUAL "Widgets")
        set(headers shared_widgets_headers)
      elseif(module STREQUAL "Gui")
        set(headers shared_gui_headers)
      endif()
    endif()
    if(headers)
      target_precompile_headers(${target} REUSE_FROM ${headers})
      target_compile_options(${target} PRIVATE -Werror=invalid-pch)
    endif()
  endforeach()
  get_property(subfolders DIRECTORY ${folder} PROPERTY SUBDIRECTORIES)
  foreach(subfolder IN LISTS subfolders)
    _share_headers_in(${subfolder})
  endforeach()
endfunction()

# The highest of Qt's Gui and Widgets modules whose headers and macros
# target compiles with: what it links, and what those pass on to it.
function(_qt_module_used target out)
  set(module "")
  set(seen)
  get_target_property(pending ${target} LINK_LIBRARIES)
  if(NOT pending)
    set(pending)
  endif()
  while(pending)
    list(POP_FRONT pending item)
    # Items linked only, not compiled with, and plain library names.
    if(item IN_LIST seen OR item MATCHES "^(\\$<LINK_ONLY:|::@)" OR NOT TARGET "${item}")
      continue()
    endif()
    list(APPEND seen ${item})
    if(item MATCHES "^Qt6?::Widgets$")
      set(module Widgets)
    elseif(item MATCHES "^Qt6?::Gui$" AND NOT module)
      set(module Gui)
    endif()
    get_target_property(passed ${item} INTERFACE_LINK_LIBRARIES)
    if(passed)
      list(APPEND pending ${passed})
    endif()
  endwhile()
  set(${out} "${module}" PARENT_SCOPE)
endfunction()
