# Run after each build of a test executable (cmake/grouped-tests.cmake):
# lists its tests and writes the CTest file OUT, a test for each suite of
# quick tests and for each case of the Rows/ and Sweeps/ instantiations.
include("${PROPERTIES}")
execute_process(COMMAND "${EXECUTABLE}" --gtest_list_tests
  WORKING_DIRECTORY "${working_directory}"
  OUTPUT_VARIABLE listing RESULT_VARIABLE listed TIMEOUT 60)
if(NOT listed EQUAL 0)
  message(FATAL_ERROR "${EXECUTABLE} --gtest_list_tests failed (${listed}):\n${listing}")
endif()

set(content "")
set(properties "LABELS [==[${labels}]==] TIMEOUT [==[${timeout}]==] WORKING_DIRECTORY [==[${working_directory}]==]")
if(fixtures)
  string(APPEND properties " FIXTURES_REQUIRED [==[${fixtures}]==]")
endif()
if(environment)
  string(APPEND properties " ENVIRONMENT [==[${environment}]==]")
endif()
# A case of the fault tables and sweeps counts one more than a suite of
# quick tests, so that CTest starts those first when it has measured none.
if(NOT cost)
  set(cost 0)
endif()
math(EXPR case_cost "${cost} + 1")
macro(add_one name filter test_cost)
  string(APPEND content "add_test([==[${name}]==] [==[${EXECUTABLE}]==] [==[--gtest_filter=${filter}]==])\n")
  string(APPEND content "set_tests_properties([==[${name}]==] PROPERTIES ${properties} COST ${test_cost})\n")
endmacro()

# The comments behind the names (a case's parameter, a type) may hold any
# character; the names themselves are identifiers, / and digits.
string(REGEX REPLACE "  #[^\n]*" "" listing "${listing}")
string(REPLACE "\n" ";" lines "${listing}")
set(suite "")
set(count 0)
foreach(line IN LISTS lines)
  # A suite line: "Suite."; a test line: two blanks and the name.
  if(line MATCHES "^([^ #][^ ]*)\\.")
    set(suite "${CMAKE_MATCH_1}")
    if(NOT suite MATCHES "^(Rows|Sweeps)/")
      add_one("${suite}" "${suite}.*" "${cost}")
    endif()
  elseif(line MATCHES "^  ([^ #]+)")
    set(test "${suite}.${CMAKE_MATCH_1}")
    math(EXPR count "${count} + 1")
    if(suite MATCHES "^(Rows|Sweeps)/")
      add_one("${test}" "${test}" "${case_cost}")
    endif()
  endif()
endforeach()
if(count EQUAL 0)
  message(FATAL_ERROR "${EXECUTABLE} lists no tests")
endif()
file(WRITE "${OUT}" "${content}")
