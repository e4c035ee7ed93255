# Run after a test program is linked (vx_add_test): lists its GoogleTest
# cases and writes the CTest file that runs each test suite as one test, in
# one process of the program (--gtest_filter=Suite.*). Suites named in
# EACH_CASE run one test per case instead, so long sweeps spread over the
# processors.
#
#   cmake -D EXECUTABLE=... -D OUTPUT=... -D WORKING_DIR=... [-D TIMEOUT=s]
#         [-D COST=n] [-D EACH_CASE=suite|...] -P VxListSuites.cmake
#
# TIMEOUT is each case's: a suite's test gets it times its number of cases.
cmake_minimum_required(VERSION 3.25)

foreach(var EXECUTABLE OUTPUT WORKING_DIR)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "VxListSuites.cmake needs -D ${var}=...")
  endif()
endforeach()

string(REPLACE "|" ";" EACH_CASE "${EACH_CASE}")

execute_process(
  COMMAND "${EXECUTABLE}" --gtest_list_tests
  WORKING_DIRECTORY "${WORKING_DIR}"
  TIMEOUT 60
  OUTPUT_VARIABLE listing
  ERROR_VARIABLE errors
  RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  file(REMOVE "${OUTPUT}")
  message(FATAL_ERROR "${EXECUTABLE} --gtest_list_tests failed (${status}):\n${listing}${errors}")
endif()

# A parameterised case or suite ends its line with "  # GetParam() = ...",
# whose text may hold anything: gone before the lines become a list.
string(REGEX REPLACE "  #[^\n]*" "" listing "${listing}")
string(REPLACE ";" "" listing "${listing}")
string(REPLACE "\n" ";" lines "${listing}")

set(suites "")
set(suite "")
foreach(line IN LISTS lines)
  if(line MATCHES "^([A-Za-z0-9_/]+)\\.$")
    set(suite "${CMAKE_MATCH_1}")
    list(APPEND suites "${suite}")
    set(cases_${suite} "")
  elseif(line MATCHES "^  ([A-Za-z0-9_/]+)$" AND suite)
    list(APPEND cases_${suite} "${CMAKE_MATCH_1}")
  endif()
endforeach()
if(NOT suites)
  file(REMOVE "${OUTPUT}")
  message(FATAL_ERROR "${EXECUTABLE} lists no tests:\n${listing}")
endif()

# Skipped only where every case that ran was skipped: the run's summary ends
# with the skipped list and names no failure.
set(all_skipped
  "\\[  PASSED  \\] 0 tests\\.\n\\[  SKIPPED \\] [0-9]+ tests?, listed below:\n(\\[  SKIPPED \\] [^\n]*\n)*$")

# Bracket arguments keep names and expressions as they are in the file.
function(vx_bracket out value)
  set(${out} "[==[${value}]==]" PARENT_SCOPE)
endfunction()

vx_bracket(skip "${all_skipped}")
string(CONCAT content "# Written by VxListSuites.cmake from ${EXECUTABLE} --gtest_list_tests\n"
  "set(vx_all_skipped ${skip})\n")
vx_bracket(exe "${EXECUTABLE}")
vx_bracket(dir "${WORKING_DIR}")
# add_test and its properties for one ctest test running the cases that
# filter selects.
macro(vx_add_listed name filter cases)
  vx_bracket(n "${name}")
  vx_bracket(f "--gtest_filter=${filter}")
  string(APPEND content "add_test(${n} ${exe} ${f})\n")
  set(props "WORKING_DIRECTORY ${dir} SKIP_REGULAR_EXPRESSION \"\${vx_all_skipped}\"")
  if(TIMEOUT)
    math(EXPR seconds "${TIMEOUT} * ${cases}")
    string(APPEND props " TIMEOUT ${seconds}")
  endif()
  if(COST)
    string(APPEND props " COST ${COST}")
  endif()
  string(APPEND content "set_tests_properties(${n} PROPERTIES ${props})\n")
endmacro()

foreach(suite IN LISTS suites)
  if(suite IN_LIST EACH_CASE)
    foreach(case IN LISTS cases_${suite})
      vx_add_listed("${suite}.${case}" "${suite}.${case}" 1)
    endforeach()
  else()
    list(LENGTH cases_${suite} count)
    vx_add_listed("${suite}" "${suite}.*" ${count})
  endif()
endforeach()
foreach(suite IN LISTS EACH_CASE)
  if(NOT suite IN_LIST suites)
    file(REMOVE "${OUTPUT}")
    message(FATAL_ERROR "${EXECUTABLE} has no test suite ${suite} to run case by case")
  endif()
endforeach()

file(WRITE "${OUTPUT}" "${content}")
