# Run by the build after each link of a test program (gtest_add_suites in
# GoogleTestSuites.cmake): asks the program for its tests and writes
# CTEST_FILE, which adds one CTest test per suite, or per part of a suite
# of more than TESTS_PER_PROCESS tests.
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

set(content "")

# One CTest test running the given tests of suite, which has part of parts.
# Tests with more tests in them start first (COST): without times from an
# earlier run that is the best guess of which take longest, and a long one
# started last keeps the run waiting for it alone.
function(add_part suite tests part parts)
  set(name "${TEST_TARGET}:${suite}")
  if(parts GREATER 1)
    string(APPEND name " (${part} of ${parts})")
  endif()
  list(TRANSFORM tests PREPEND "${suite}.")
  list(JOIN tests ":" filter)
  list(LENGTH tests count)
  string(APPEND content
    "add_test([==[${name}]==] [==[${TEST_EXECUTABLE}]==] [==[--gtest_filter=${filter}]==])\n"
    "set_tests_properties([==[${name}]==] PROPERTIES COST ${count}"
    " WORKING_DIRECTORY [==[${TEST_WORKING_DIR}]==]")
  foreach(property IN LISTS TEST_PROPERTIES)
    string(APPEND content " [==[${property}]==]")
  endforeach()
  string(APPEND content ")\n")
  set(content "${content}" PARENT_SCOPE)
endfunction()

# A suite in parts of at most TESTS_PER_PROCESS tests each, as even as that
# allows, in the order the program lists them.
function(add_suite suite tests)
  list(LENGTH tests count)
  if(count EQUAL 0 OR suite MATCHES "(^|/)DISABLED_")
    return()  # a disabled suite runs nothing, so it gets no test that passes
  endif()
  math(EXPR parts "(${count} + ${TESTS_PER_PROCESS} - 1) / ${TESTS_PER_PROCESS}")
  set(first 0)
  foreach(part RANGE 1 ${parts})
    math(EXPR end "${count} * ${part} / ${parts}")
    math(EXPR length "${end} - ${first}")
    list(SUBLIST tests ${first} ${length} piece)
    add_part("${suite}" "${piece}" ${part} ${parts})
    set(first ${end})
  endforeach()
  set(content "${content}" PARENT_SCOPE)
endfunction()

# A suite's line is its name and a dot, with a comment for typed suites;
# its tests follow, indented, with a comment for parameterised ones.
set(suite "")
set(tests "")
string(REPLACE "\n" ";" lines "${listing}")
foreach(line IN LISTS lines)
  if(line MATCHES "^([^ #][^ ]*)\\.( +#.*)?$")
    if(suite)
      add_suite("${suite}" "${tests}")
    endif()
    set(suite "${CMAKE_MATCH_1}")
    set(tests "")
  elseif(suite AND line MATCHES "^  ([^ #]+)( +#.*)?$")
    set(test "${CMAKE_MATCH_1}")
    if(NOT test MATCHES "^DISABLED_")
      list(APPEND tests "${test}")
    endif()
  endif()
endforeach()
if(suite)
  add_suite("${suite}" "${tests}")
endif()
if(content STREQUAL "")
  file(REMOVE "${CTEST_FILE}")
  message(FATAL_ERROR "${TEST_EXECUTABLE} listed no test:\n${listing}")
endif()
file(WRITE "${CTEST_FILE}" "${content}")
