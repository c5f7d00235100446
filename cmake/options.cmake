# Warnings, sanitizers and fuzzing switches shared by every target.
#
#   -DKV_SANITIZE=address   AddressSanitizer + UndefinedBehaviorSanitizer
#   -DKV_SANITIZE=thread    ThreadSanitizer
#   -DKV_FUZZ=ON            libFuzzer targets (needs clang)

set(KV_SANITIZE "" CACHE STRING "Sanitizer build: address, thread or empty")
option(KV_FUZZ "Build the libFuzzer targets (clang only)" OFF)

add_compile_options(-Wall -Wextra)
# Frame pointers keep every frame of a crashed process's call stack findable.
add_compile_options(-fno-omit-frame-pointer)

if(KV_SANITIZE STREQUAL "address")
  # Without the vptr check: its slow path opens a pipe to test whether an
  # object's memory is readable, which fails in a process at its descriptor
  # limit (where the cache server's tests put it on purpose) and is then
  # reported as an invalid object on every virtual call.
  add_compile_options(-fsanitize=address,undefined -fno-sanitize=vptr -fno-omit-frame-pointer
                      -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
elseif(KV_SANITIZE STREQUAL "thread")
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
  add_link_options(-fsanitize=thread)
elseif(NOT KV_SANITIZE STREQUAL "")
  message(FATAL_ERROR "KV_SANITIZE must be address, thread or empty")
endif()

if(KV_FUZZ AND NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
  message(FATAL_ERROR "KV_FUZZ needs clang (CXX=clang++)")
endif()

# kv_add_fuzzer(name source... LIBS lib...): a libFuzzer target, built only with KV_FUZZ.
function(kv_add_fuzzer name)
  if(NOT KV_FUZZ)
    return()
  endif()
  cmake_parse_arguments(F "" "" "LIBS" ${ARGN})
  add_executable(${name} ${F_UNPARSED_ARGUMENTS})
  target_compile_options(${name} PRIVATE -fsanitize=fuzzer,address,undefined)
  target_link_options(${name} PRIVATE -fsanitize=fuzzer,address,undefined)
  target_link_libraries(${name} PRIVATE ${F_LIBS})
  set_property(GLOBAL APPEND PROPERTY KV_FUZZERS ${name})
endfunction()

# Notes a test binary and its labels for test_targets.txt, from which
# scripts/test.sh builds only the binaries a stage runs. A time limit on every
# test: a test that hangs fails alone instead of holding up the whole run.
function(kv_note_test_target name labels)
  string(REPLACE ";" "," labels "${labels}")
  set_property(GLOBAL APPEND PROPERTY KV_TEST_TARGETS "${name} ${labels}")
endfunction()

# kv_add_unit_test(name source... LIBS lib... [LABELS label...]): a GoogleTest
# binary whose cases are registered with CTest one by one.
function(kv_add_unit_test name)
  if(NOT KV_TESTS)
    return()
  endif()
  cmake_parse_arguments(T "" "" "LIBS;LABELS" ${ARGN})
  add_executable(${name} ${T_UNPARSED_ARGUMENTS})
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gtest_main)
  # Labels go through a file CTest includes: the discovery's PROPERTIES
  # argument would keep only the first element of a list.
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 TEST_LIST ${name}_TESTS)
  set(labels_file "${CMAKE_CURRENT_BINARY_DIR}/${name}_labels.cmake")
  file(WRITE "${labels_file}"
    "foreach(t IN LISTS ${name}_TESTS)\n"
    "  set_tests_properties(\"\${t}\" PROPERTIES LABELS \"unit;${T_LABELS}\" TIMEOUT 60)\n"
    "endforeach()\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${labels_file}")
  kv_note_test_target(${name} "unit;${T_LABELS}")
endfunction()

# kv_add_isolated_test(name source... LIBS lib... [LABELS label...]): a GoogleTest
# binary that starts servers or looks processes up by name. CTest runs it as a
# whole inside fresh network and PID namespaces (loopback up), so the fixed
# ports and process names never meet a client the user is running.
function(kv_add_isolated_test name)
  if(NOT KV_TESTS)
    return()
  endif()
  cmake_parse_arguments(T "" "" "LIBS;LABELS" ${ARGN})
  add_executable(${name} ${T_UNPARSED_ARGUMENTS})
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gtest_main)
  add_test(NAME ${name}
    COMMAND ${PROJECT_SOURCE_DIR}/tests/support/isolate $<TARGET_FILE:${name}>)
  set_tests_properties(${name} PROPERTIES
    LABELS "isolated;${T_LABELS}"
    ENVIRONMENT "KV_STAGE_DIR=${KV_STAGE_DIR};KV_SOURCE_DIR=${PROJECT_SOURCE_DIR}"
    TIMEOUT 300)
  kv_note_test_target(${name} "isolated;${T_LABELS}")
endfunction()

# kv_add_gui_test(name source... LIBS lib... [LABELS label...] [ISOLATED]):
# a GoogleTest binary with its own test desktop (tests/gui/gui_test_main.cpp).
# Labelled "gui;webengine": the sanitizer stages leave these out (Chromium
# runs its own processes, which the sanitizers do not cover). ISOLATED runs
# it inside fresh network and PID namespaces (it starts the programs).
# Screenshots go to <build>/gui-artifacts.
function(kv_add_gui_test name)
  if(NOT KV_TESTS)
    return()
  endif()
  cmake_parse_arguments(T "ISOLATED" "" "LIBS;LABELS" ${ARGN})
  add_executable(${name} ${T_UNPARSED_ARGUMENTS})
  target_link_libraries(${name} PRIVATE ${T_LIBS} gui_test_main)
  if(T_ISOLATED)
    add_test(NAME ${name}
      COMMAND ${PROJECT_SOURCE_DIR}/tests/support/isolate $<TARGET_FILE:${name}>)
    set(labels "gui;webengine;isolated;${T_LABELS}")
  else()
    add_test(NAME ${name} COMMAND ${name})
    set(labels "gui;webengine;${T_LABELS}")
  endif()
  set_tests_properties(${name} PROPERTIES
    LABELS "${labels}"
    ENVIRONMENT "KV_STAGE_DIR=${KV_STAGE_DIR};KV_SOURCE_DIR=${PROJECT_SOURCE_DIR};KV_GUI_ARTIFACTS=${CMAKE_BINARY_DIR}/gui-artifacts"
    TIMEOUT 300)
  kv_note_test_target(${name} "${labels}")
endfunction()
