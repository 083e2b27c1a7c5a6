include(GoogleTest)

# project_test(<name> SOURCES <files...> LIBS <targets...> [LABELS <label>] [ONE_PROCESS])
# One GoogleTest executable; each TEST becomes its own CTest case so ctest -j2 spreads them.
# ONE_PROCESS: the executable is one CTest case instead, for tests whose cases share what a host
# process keeps (one machine, one key, a library's process-wide state) and are meant to run
# one after the other in one process.
# The label names the group a developer runs with ctest -L: `unit` (the default: in-process,
# quick), `process` (the tests start child processes or servers), `browser` (they drive a
# browser). One label per executable: put tests of another kind in an executable of their own.
set(PROJECT_TEST_LABELS unit process browser)
function(project_test name)
  cmake_parse_arguments(T "ONE_PROCESS" "LABELS" "SOURCES;LIBS" ${ARGN})
  if(NOT T_LABELS)
    set(T_LABELS unit)
  endif()
  if(NOT T_LABELS IN_LIST PROJECT_TEST_LABELS)
    message(FATAL_ERROR "project_test(${name}): label '${T_LABELS}' is not one of: ${PROJECT_TEST_LABELS}")
  endif()
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gmock GTest::gtest_main)
  # Tests find the build tree (kept artifacts, key cache) through PROJECT_BINARY_DIR. One
  # variable only: a ';' would split the property list.
  if(T_ONE_PROCESS)
    add_test(NAME ${name} COMMAND ${name})
    set_tests_properties(${name} PROPERTIES
      LABELS ${T_LABELS} ENVIRONMENT "PROJECT_BINARY_DIR=${CMAKE_BINARY_DIR}")
    return()
  endif()
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60
    PROPERTIES LABELS ${T_LABELS} ENVIRONMENT "PROJECT_BINARY_DIR=${CMAKE_BINARY_DIR}")
endfunction()

# project_fuzzer(<name> SOURCES <files...> LIBS <targets...> CORPUS <dir> [SECONDS n])
# A libFuzzer target (sanitizer build with clang only) plus a short CTest run of it labelled
# fuzz. The target `fuzzers` builds them all.
add_custom_target(fuzzers)
function(project_fuzzer name)
  cmake_parse_arguments(F "" "CORPUS;SECONDS" "SOURCES;LIBS" ${ARGN})
  if(NOT FUZZING)
    return()
  endif()
  if(NOT F_SECONDS)
    set(F_SECONDS 20)
  endif()
  add_executable(${name} ${F_SOURCES})
  add_dependencies(fuzzers ${name})
  target_compile_options(${name} PRIVATE -fsanitize=fuzzer)
  target_link_options(${name} PRIVATE -fsanitize=fuzzer)
  target_link_libraries(${name} PRIVATE ${F_LIBS})
  # New inputs go to the build tree (first folder); the seeds in the source tree stay read-only.
  # A fixed seed makes every run walk the same inputs, so a run here predicts the run in CI.
  set(work ${CMAKE_BINARY_DIR}/fuzz/${name})
  file(MAKE_DIRECTORY ${work})
  add_test(NAME ${name}
    COMMAND $<TARGET_FILE:${name}> -seed=1 -max_total_time=${F_SECONDS} -rss_limit_mb=2048 ${work} ${F_CORPUS})
  set_tests_properties(${name} PROPERTIES LABELS fuzz)
endfunction()
