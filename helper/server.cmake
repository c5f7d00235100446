# vornhelper: start-up, main loop, listeners and the request protocol.
target_sources(helper_core PRIVATE
  split_string.h split_string.cpp
  request_parser.h request_parser.cpp
  reply_frame.h reply_frame.cpp
  netmanager.h netmanager.cpp
  connection_gate.h connection_gate.cpp
  main_loop.h main_loop.cpp
  config_value.h config_value.cpp)

add_executable(vornhelper main.cpp)
target_link_libraries(vornhelper PRIVATE helper_core crash_reporter)
# Run-time parts of an installation: the net module (loaded, never linked)
# and the shipped databases.
add_dependencies(vornhelper net databases)
install(TARGETS vornhelper RUNTIME DESTINATION .)

kv_add_unit_test(helper_server_test
  split_string_test.cpp request_parser_test.cpp main_loop_test.cpp
  LIBS helper_core)

# The parser's sources are compiled into the fuzzer itself so that they carry
# its coverage instrumentation.
kv_add_fuzzer(request_text_fuzzer
  request_text_fuzzer.cpp request_parser.cpp split_string.cpp
  ${PROJECT_SOURCE_DIR}/manifest/manifest.cpp
  LIBS common_interfaces protocol)

# The reply writer on a real connection of the net module (fixed port).
kv_add_isolated_test(helper_reply_frame_test reply_frame_test.cpp
  LIBS helper_core test_support)
if(KV_TESTS)
  add_dependencies(helper_reply_frame_test net)
endif()
