# The tests' own code compiled at TEST_CODE_OPTIMIZATION (as -Og) instead of
# the build type's level: the tool's code that they test keeps the build
# type's optimisation, and the test programs, most of an optimised build's
# compile time, build in about two thirds of the time. Empty (the default):
# the tests compile as the build type says.
#
# Every target under tests/ takes it, with the precompiled header they
# share, which GCC takes only where the optimisation is the same.
set(TEST_CODE_OPTIMIZATION "" CACHE STRING
    "Optimisation of the tests' own code, as -Og; empty: as the build type says")

# Call once at the end of the top-level CMakeLists.txt.
function(optimize_test_code)
  if(NOT TEST_CODE_OPTIMIZATION)
    return()
  endif()
  _optimize_test_code_in(${PROJECT_SOURCE_DIR})
  if(TARGET shared_test_headers)
    target_compile_options(shared_test_headers PRIVATE ${TEST_CODE_OPTIMIZATION})
  endif()
endfunction()

function(_optimize_test_code_in folder)
  file(RELATIVE_PATH relative ${PROJECT_SOURCE_DIR} ${folder})
  if(relative MATCHES "^tests(/|$)")
    get_property(targets DIRECTORY ${folder} PROPERTY BUILDSYSTEM_TARGETS)
    foreach(target IN LISTS targets)
      get_target_property(type ${target} TYPE)
      if(type MATCHES "^(EXECUTABLE|STATIC_LIBRARY|OBJECT_LIBRARY|SHARED_LIBRARY|MODULE_LIBRARY)$")
        target_compile_options(${target} PRIVATE ${TEST_CODE_OPTIMIZATION})
      endif()
    endforeach()
  endif()
  get_property(subfolders DIRECTORY ${folder} PROPERTY SUBDIRECTORIES)
  foreach(subfolder IN LISTS subfolders)
    _optimize_test_code_in(${subfolder})
  endforeach()
endfunction()
