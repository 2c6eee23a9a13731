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
tovra_require_pkgconfig(OCIO OpenColorIO libopencolorio-dev)
tovra_require_pkgconfig(TINYXML tinyxml libtinyxml-dev)
tovra_require_package(embree libembree-dev 3 CONFIG)
tovra_require_package(OpenImageIO "libopenimageio-dev and openimageio-tools" CONFIG)
# Debian's OpenImageIO package names /usr/include/opencv4 among its include
# folders although nothing here needs OpenCV; drop folders that do not exist.
if(TARGET OpenImageIO::OpenImageIO)
  get_target_property(_oiio_inc OpenImageIO::OpenImageIO INTERFACE_INCLUDE_DIRECTORIES)
  if(_oiio_inc)
    set(_oiio_kept)
    foreach(_dir IN LISTS _oiio_inc)
      if(EXISTS "${_dir}" OR _dir MATCHES "^\\$<")
        list(APPEND _oiio_kept "${_dir}")
      endif()
    endforeach()
    set_target_properties(OpenImageIO::OpenImageIO PROPERTIES INTERFACE_INCLUDE_DIRECTORIES "${_oiio_kept}")
  endif()
endif()

tovra_require_package(TBB libtbb-dev 2021 CONFIG)
# Vulkan: headers only; the loader module is opened at run time.
tovra_require_package(Vulkan libvulkan-dev)

# OpenSubdiv is found by hand: the CMake file Debian ships with it names a
# static library the package does not contain. The imported target carries the
# name consumers of the installed package recreate (TovraConfig.cmake).
find_library(TOVRA_OSD_CPU_LIBRARY NAMES osdCPU)
find_path(TOVRA_OSD_INCLUDE_DIR NAMES opensubdiv/version.h)
if(NOT TOVRA_OSD_CPU_LIBRARY OR NOT TOVRA_OSD_INCLUDE_DIR)
  message(FATAL_ERROR "OpenSubdiv not found: install the Debian package 'libosd-dev' (scripts/setup does)")
endif()
if(NOT TARGET OpenSubdiv::osdCPU)
  add_library(OpenSubdiv::osdCPU UNKNOWN IMPORTED GLOBAL)
  set_target_properties(OpenSubdiv::osdCPU PROPERTIES
    IMPORTED_LOCATION "${TOVRA_OSD_CPU_LIBRARY}"
    INTERFACE_INCLUDE_DIRECTORIES "${TOVRA_OSD_INCLUDE_DIR}")
endif()

if(TOVRA_BUILD_TESTS)
  tovra_require_package(GTest libgtest-dev)
endif()
if(TOVRA_BUILD_BENCH)
  tovra_require_package(benchmark libbenchmark-dev)
endif()
