# Registers the tests of a GoogleTest executable with CTest after each
# build, as gtest_discover_tests does, but one process for each test suite
# of quick tests: CTest starts every test as a process of its own, and a
# test process under the sanitizers takes about 0.1 s to start and end,
# more than most of these tests take to run. The cases of the fault tables
# and sweeps (the instantiations named Rows/ and Sweeps/, seconds each)
# stay a CTest test each, so that they run side by side.
#
# COST is CTest's first guess of a test's seconds, before it has measured
# any: the costlier tests start first.
#
#   torvi_add_gtests(TARGET LABELS l TIMEOUT s [FIXTURES f] [ENVIRONMENT "A=1;B=2"] [COST c])
function(torvi_add_gtests target)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "LABELS;TIMEOUT;FIXTURES;ENVIRONMENT;COST" "")
  set(properties_file "${CMAKE_CURRENT_BINARY_DIR}/${target}_properties.cmake")
  set(tests_file "${CMAKE_CURRENT_BINARY_DIR}/${target}_grouped_tests.cmake")
  file(WRITE "${properties_file}"
    "set(labels [==[${arg_LABELS}]==])\n"
    "set(timeout [==[${arg_TIMEOUT}]==])\n"
    "set(fixtures [==[${arg_FIXTURES}]==])\n"
    "set(environment [==[${arg_ENVIRONMENT}]==])\n"
    "set(cost [==[${arg_COST}]==])\n"
    "set(working_directory [==[${CMAKE_CURRENT_BINARY_DIR}]==])\n")
  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND "${CMAKE_COMMAND}" -D "EXECUTABLE=$<TARGET_FILE:${target}>" -D "PROPERTIES=${properties_file}"
            -D "OUT=${tests_file}" -P "${PROJECT_SOURCE_DIR}/cmake/grouped-tests-discover.cmake"
    BYPRODUCTS "${tests_file}"
    VERBATIM)
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${tests_file}")
endfunction()
