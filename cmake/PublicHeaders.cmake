# A library offers the headers it names, and only those, under the folder
# they live in ("avi/AviMuxer.h", "platform/gdi/Gdi.h"): each target gets an
# include root of its own holding links to its public headers. What links
# the target sees exactly those headers, so including a layer that a target
# does not declare, or a header that a layer keeps to itself, fails to build.
function(add_public_headers target folder)
  set(root ${PROJECT_BINARY_DIR}/public_headers/${target})
  file(MAKE_DIRECTORY ${root}/${folder})
  foreach(header IN LISTS ARGN)
    set(link ${root}/${folder}/${header})
    if(NOT EXISTS ${link})
      file(CREATE_LINK ${CMAKE_CURRENT_SOURCE_DIR}/${header} ${link} SYMBOLIC COPY_ON_ERROR)
    endif()
  endforeach()
  get_target_property(type ${target} TYPE)
  if(type STREQUAL "INTERFACE_LIBRARY")
    target_include_directories(${target} INTERFACE ${root})
  else()
    target_include_directories(${target} PUBLIC ${root})
  endif()
endfunction()
