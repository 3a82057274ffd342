# ccache keeps its cache outside the source tree (its own default, ~/.cache/ccache, or CCACHE_DIR).
# The sloppiness settings let it cache units compiled with the shared precompiled header; the base
# folder and an unhashed working folder let several checkouts of the project share one cache.
find_program(CCACHE_PROGRAM ccache)
if(CCACHE_PROGRAM)
  set(_kv_launcher ${CMAKE_COMMAND} -E env
      "CCACHE_SLOPPINESS=pch_defines,time_macros,include_file_mtime,include_file_ctime"
      "CCACHE_BASEDIR=${CMAKE_SOURCE_DIR}" "CCACHE_NOHASHDIR=1"
      ${CCACHE_PROGRAM})
  set(CMAKE_C_COMPILER_LAUNCHER ${_kv_launcher})
  set(CMAKE_CXX_COMPILER_LAUNCHER ${_kv_launcher})
  add_compile_options(-fpch-preprocess)
endif()
