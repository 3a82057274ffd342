# Target helpers: every library and test uses the shared precompiled header of its kind.

# kv_library(<name> [WIDGETS] SOURCES ... LIBS ...)
# A static library whose folder is its include root (headers are included as "Folder/Header.h"
# relative to the parent of the library folder).
function(kv_library name)
  cmake_parse_arguments(ARG "WIDGETS" "" "SOURCES;LIBS" ${ARGN})
  set(_cpp ${ARG_SOURCES})
  list(FILTER _cpp INCLUDE REGEX "\\.cpp$")
  if(NOT _cpp)
    # A library whose sources are not written yet is headers only until they are.
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${CMAKE_CURRENT_SOURCE_DIR}/..)
    target_link_libraries(${name} INTERFACE ${ARG_LIBS})
    return()
  endif()
  add_library(${name} STATIC ${ARG_SOURCES})
  target_include_directories(${name} PUBLIC ${CMAKE_CURRENT_SOURCE_DIR}/..)
  target_link_libraries(${name} PUBLIC ${ARG_LIBS})
  kv_use_pch(${name})
endfunction()

function(kv_use_pch target)
  target_precompile_headers(${target} REUSE_FROM kv_pch)
endfunction()

# kv_test(<name> [POSTGRES] [PG_LOCKS database...] SOURCES ... LIBS ...)
# One test binary per area; tests are discovered when ctest runs, and the shared main
# runs them offscreen. POSTGRES: the tests use the run's PostgreSQL cluster (the fixture
# kv_pgcluster, tests/common/postgres); PG_LOCKS: they use databases of these fixed names, which
# no two tests may use at once.
function(kv_test name)
  cmake_parse_arguments(ARG "POSTGRES;SERIAL" "TIMEOUT" "SOURCES;LIBS;PG_LOCKS" ${ARGN})
  set(_cpp ${ARG_SOURCES})
  list(FILTER _cpp INCLUDE REGEX "\\.cpp$")
  if(NOT _cpp)
    return()
  endif()
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE kv_testsupport ${ARG_LIBS})
  kv_use_pch(${name})
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT 120)
  endif()
  set(_environment "QT_QPA_PLATFORM=offscreen;LC_ALL=C.UTF-8")
  set(_properties)
  if(ARG_POSTGRES OR ARG_PG_LOCKS)
    target_link_libraries(${name} PRIVATE kv_testpg)
    list(APPEND _environment "KV_PG_CLUSTER=${KV_PG_CLUSTER_VALUES}")
    list(APPEND _properties FIXTURES_REQUIRED kv_pgcluster)
    if(ARG_PG_LOCKS)
      list(TRANSFORM ARG_PG_LOCKS PREPEND "pg_")
      list(APPEND _properties RESOURCE_LOCK "${ARG_PG_LOCKS}")
    endif()
  endif()
  # SERIAL: tests that load the machine themselves run alone, so that neither they nor the tests
  # beside them fail by the other's load.
  if(ARG_SERIAL)
    list(APPEND _properties RUN_SERIAL TRUE)
  endif()
  gtest_discover_tests(${name}
    DISCOVERY_MODE PRE_TEST
    DISCOVERY_TIMEOUT 60
    PROPERTIES TIMEOUT ${ARG_TIMEOUT}
               ENVIRONMENT "${_environment}"
               ${_properties})
endfunction()
