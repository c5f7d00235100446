# Fault handling for the crash reporter: signals on an alternate stack, the
# call stack and its symbols, and minidump files. A library of its own, since
# it replaces the process's sigaction, signal and __cxa_pure_virtual.
add_library(platform_faults STATIC
  fault_handler.h fault_handler_posix.cpp
  proc_maps.h proc_maps_posix.cpp
  stack_walk.h stack_walk_posix.cpp
  crash_files.h crash_files_posix.cpp
  minidump_writer.h minidump_writer_posix.cpp)
target_include_directories(platform_faults PUBLIC ${PROJECT_SOURCE_DIR})
target_link_libraries(platform_faults PUBLIC ${CMAKE_DL_LIBS})
# Libraries loaded at run time must find these replacements too.
target_link_options(platform_faults INTERFACE
  "LINKER:--export-dynamic-symbol=sigaction"
  "LINKER:--export-dynamic-symbol=signal"
  "LINKER:--export-dynamic-symbol=__cxa_pure_virtual")
