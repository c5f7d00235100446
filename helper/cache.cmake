# Resource manager: requests and replies, download workers, version store.
target_sources(helper_core PRIVATE
  resmanager.cpp
  loader_watch.h loader_watch.cpp
  return_item.h
  reply_queue.h reply_queue.cpp
  reply_turns.h reply_turns.cpp
  download_pool.h download_pool.cpp
  version_map.h version_map.cpp
  version_store.h version_store.cpp
  readable_file.h readable_file.cpp
  open_file_cache.h open_file_cache.cpp
  verified_files.h verified_files.cpp
  resource_name.h resource_name.cpp
  resource_origin.h resource_origin.cpp)

kv_add_unit_test(helper_cache_test
  resource_name_test.cpp
  resource_origin_test.cpp
  resource_versions_test.cpp
  open_file_cache_test.cpp
  reply_turns_test.cpp
  LIBS helper_core test_support)

# ResManager in-process, pass by pass, with a loader that runs only in a fake
# environment. Isolated for the staged installation it copies.
kv_add_isolated_test(resmanager_test resmanager_test.cpp
  LIBS helper_core test_support
  LABELS threaded)
if(KV_TESTS)
  add_dependencies(resmanager_test databases)
endif()
