# Registers one test per test suite of a GoogleTest program: run as a
# script after the program is linked, it lists the program's tests and
# writes CTEST_FILE with an add_test for each suite (the program run with a
# filter of that suite), named TEST_PREFIX and the suite's name (two
# programs may have suites of one name).  Inputs: TEST_EXECUTABLE,
# TEST_WORKING_DIR, TEST_PREFIX, CTEST_FILE, TEST_ENVIRONMENT (entries
# separated by '|').
execute_process(
  COMMAND "${TEST_EXECUTABLE}" --gtest_list_tests
  WORKING_DIRECTORY "${TEST_WORKING_DIR}"
  OUTPUT_VARIABLE _list
  RESULT_VARIABLE _rc
  TIMEOUT 60)
if(NOT _rc EQUAL 0)
  file(REMOVE "${CTEST_FILE}")
  message(FATAL_ERROR "Listing the tests of ${TEST_EXECUTABLE} failed (${_rc}):\n${_list}")
endif()
string(REPLACE "|" ";" _env "${TEST_ENVIRONMENT}")
# Brackets and semicolons (in the listed parameters' values) would upset the
# split into lines; no suite name has them.
string(REGEX REPLACE "[][;]" "_" _list "${_list}")
string(REPLACE "\n" ";" _lines "${_list}")
set(_out "")
foreach(_line IN LISTS _lines)
  # A suite's line is its name and a dot (a typed suite adds a comment);
  # its tests follow, indented.
  if(_line MATCHES "^([^ #][^ ]*)\\.")
    set(_suite "${CMAKE_MATCH_1}")
    set(_name "${TEST_PREFIX}${_suite}")
    string(APPEND _out
      "add_test([==[${_name}]==] [==[${TEST_EXECUTABLE}]==] [==[--gtest_filter=${_suite}.*]==])\n"
      "set_tests_properties([==[${_name}]==] PROPERTIES WORKING_DIRECTORY [==[${TEST_WORKING_DIR}]==] "
      "ENVIRONMENT [==[${_env}]==])\n")
  endif()
endforeach()
file(WRITE "${CTEST_FILE}" "${_out}")
