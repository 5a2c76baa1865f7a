# Run by the build after each link of a test program (gtest_add_suites in
# GoogleTestSuites.cmake): asks the program for its tests and writes
# CTEST_FILE, which adds one CTest test per suite.
execute_process(
  COMMAND "${TEST_EXECUTABLE}" --gtest_list_tests
  WORKING_DIRECTORY "${TEST_WORKING_DIR}"
  TIMEOUT ${TEST_DISCOVERY_TIMEOUT}
  OUTPUT_VARIABLE listing
  ERROR_VARIABLE errors
  RESULT_VARIABLE result
)
if(NOT result EQUAL 0)
  file(REMOVE "${CTEST_FILE}")
  message(FATAL_ERROR "${TEST_EXECUTABLE} could not list its tests (${result}):\n${listing}${errors}")
endif()

# A suite's line is its name and a dot, with a comment for typed suites;
# its tests follow, indented. Disabled suites run nothing, so they get no
# test that would pass.
set(content "")
set(suites 0)
string(REPLACE "\n" ";" lines "${listing}")
foreach(line IN LISTS lines)
  if(NOT line MATCHES "^([A-Za-z_][A-Za-z0-9_/]*)\\.( +#.*)?$")
    continue()
  endif()
  set(suite "${CMAKE_MATCH_1}")
  if(suite MATCHES "(^|/)DISABLED_")
    continue()
  endif()
  set(name "${TEST_TARGET}:${suite}")
  string(APPEND content
    "add_test([==[${name}]==] [==[${TEST_EXECUTABLE}]==] [==[--gtest_filter=${suite}.*]==])\n"
    "set_tests_properties([==[${name}]==] PROPERTIES WORKING_DIRECTORY [==[${TEST_WORKING_DIR}]==]")
  foreach(property IN LISTS TEST_PROPERTIES)
    string(APPEND content " [==[${property}]==]")
  endforeach()
  string(APPEND content ")\n")
  math(EXPR suites "${suites} + 1")
endforeach()
if(suites EQUAL 0)
  file(REMOVE "${CTEST_FILE}")
  message(FATAL_ERROR "${TEST_EXECUTABLE} listed no test suite:\n${listing}")
endif()
file(WRITE "${CTEST_FILE}" "${content}")
