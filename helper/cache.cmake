# Resource manager: requests and replies, download workers, version store.
target_sources(helper_core PRIVATE
  resmanager.cpp
  download.cpp
  resource_versions.cpp
  resource_name.h resource_name.cpp)

kv_add_unit_test(helper_cache_test
  resource_name_test.cpp
  resource_versions_test.cpp
  LIBS helper_core test_support)

# ResManager in-process, pass by pass; starts a stand-in "loader".
kv_add_isolated_test(resmanager_test resmanager_test.cpp
  LIBS helper_core test_support
  LABELS threaded)
if(KV_TESTS)
  add_dependencies(resmanager_test databases)
endif()
