# Targets that exist for tests alone (a library's test hooks, its
# diagnostics) offer headers no part of the tool may use. Their headers are
# offered only through them, so including one without linking it fails to
# build; linking one from a target outside tests/ and bench/ fails the
# configuration.
function(mark_test_only target)
  set_property(GLOBAL APPEND PROPERTY TEST_ONLY_TARGETS ${target})
endfunction()

# Call once at the end of the top-level CMakeLists.txt.
function(refuse_test_only_links_in_production)
  get_property(testOnly GLOBAL PROPERTY TEST_ONLY_TARGETS)
  _refuse_test_only_links(${PROJECT_SOURCE_DIR} "${testOnly}")
endfunction()

function(_refuse_test_only_links folder testOnly)
  file(RELATIVE_PATH relative ${PROJECT_SOURCE_DIR} ${folder})
  if(relative MATCHES "^(tests|bench)(/|$)")
    return()
  endif()
  get_property(targets DIRECTORY ${folder} PROPERTY BUILDSYSTEM_TARGETS)
  foreach(target IN LISTS targets)
    if(target IN_LIST testOnly)
      continue()
    endif()
    get_target_property(type ${target} TYPE)
    set(links)
    if(NOT type STREQUAL "INTERFACE_LIBRARY")
      get_target_property(links ${target} LINK_LIBRARIES)
    endif()
    get_target_property(interfaceLinks ${target} INTERFACE_LINK_LIBRARIES)
    foreach(linked IN LISTS links interfaceLinks)
      if(linked IN_LIST testOnly)
        message(FATAL_ERROR "${target} (${relative}) links ${linked}, which is for tests only")
      endif()
    endforeach()
  endforeach()
  get_property(subfolders DIRECTORY ${folder} PROPERTY SUBDIRECTORIES)
  foreach(subfolder IN LISTS subfolders)
    _refuse_test_only_links(${subfolder} "${testOnly}")
  endforeach()
endfunction()
