# One CTest test per GoogleTest suite: each suite of a test program runs in
# a process of its own, named <program>:<suite>; a suite of more than
# GTEST_TESTS_PER_PROCESS tests runs in as many parts as that takes,
# "<program>:<suite> (2 of 3)", so that it does not hold up a parallel run.
#
#   gtest_add_suites(<target> [DISCOVERY_TIMEOUT <seconds>] [PROPERTIES <name> <value>...])
#
# Called as gtest_discover_tests is; the suites are listed after each link,
# so a new test needs nothing here. A process per test, as
# gtest_discover_tests runs them, spends most of a run starting programs
# that load Qt and FFmpeg (a tenth of a second each, a quarter under the
# sanitizers) rather than testing; the tests of a suite share a fixture
# and are written to run one after another. Every test still runs in every
# build, and a failure names its test in the suite's output.
set(GTEST_TESTS_PER_PROCESS 16)

function(gtest_add_suites target)
  cmake_parse_arguments(PARSE_ARGV 1 "" "" "DISCOVERY_TIMEOUT" "PROPERTIES")
  if(NOT _DISCOVERY_TIMEOUT)
    set(_DISCOVERY_TIMEOUT 30)
  endif()
  set(listed "${CMAKE_CURRENT_BINARY_DIR}/${target}_suites.cmake")
  set(include "${CMAKE_CURRENT_BINARY_DIR}/${target}_suites_include.cmake")
  add_custom_command(
    TARGET ${target} POST_BUILD
    BYPRODUCTS "${listed}"
    COMMAND "${CMAKE_COMMAND}"
            -D "TEST_TARGET=${target}"
            -D "TEST_EXECUTABLE=$<TARGET_FILE:${target}>"
            -D "TEST_WORKING_DIR=${CMAKE_CURRENT_BINARY_DIR}"
            -D "TEST_PROPERTIES=${_PROPERTIES}"
            -D "TEST_DISCOVERY_TIMEOUT=${_DISCOVERY_TIMEOUT}"
            -D "TESTS_PER_PROCESS=${GTEST_TESTS_PER_PROCESS}"
            -D "CTEST_FILE=${listed}"
            -P "${_GTEST_LIST_SUITES_SCRIPT}"
    VERBATIM
  )
  file(WRITE "${include}"
    "if(EXISTS \"${listed}\")\n"
    "  include(\"${listed}\")\n"
    "else()\n"
    "  add_test(${target}_NOT_BUILT ${target}_NOT_BUILT)\n"
    "endif()\n"
  )
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${include}")
endfunction()

set(_GTEST_LIST_SUITES_SCRIPT ${CMAKE_CURRENT_LIST_DIR}/GoogleTestListSuites.cmake)
