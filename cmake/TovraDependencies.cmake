# One place finds every dependency, naming the Debian package when one is missing
# (scripts/setup installs them all).

find_package(PkgConfig REQUIRED)
find_package(Threads REQUIRED)

macro(tovra_require_package name debian)
  find_package(${name} ${ARGN} QUIET)
  if(NOT ${name}_FOUND)
    message(FATAL_ERROR "${name} not found: install the Debian package '${debian}' (scripts/setup does)")
  endif()
endmacro()

macro(tovra_require_pkgconfig var module debian)
  pkg_check_modules(${var} QUIET IMPORTED_TARGET GLOBAL ${module})
  if(NOT ${var}_FOUND)
    message(FATAL_ERROR "${module} not found: install the Debian package '${debian}' (scripts/setup does)")
  endif()
endmacro()

tovra_require_package(fmt libfmt-dev 9 CONFIG)
tovra_require_package(ZLIB zlib1g-dev)
tovra_require_package(nlohmann_json nlohmann-json3-dev 3.10 CONFIG)
tovra_require_pkgconfig(UTF8PROC libutf8proc libutf8proc-dev)
tovra_require_pkgconfig(LIBZIP libzip libzip-dev)

if(TOVRA_BUILD_TESTS)
  tovra_require_package(GTest libgtest-dev)
endif()
if(TOVRA_BUILD_BENCH)
  tovra_require_package(benchmark libbenchmark-dev)
endif()
