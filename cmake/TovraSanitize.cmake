# TOVRA_SANITIZE: the whole build instrumented with the named sanitizers
# ("address,undefined" or "thread"). Every error stops the program, so a test
# with a sanitizer report fails.
#
# With clang the address and undefined-behaviour runtime is linked as a shared
# library (-shared-libsan) into every program and into the module, so the
# module's --no-undefined link finds the sanitizer symbols; the programs find
# the runtime through their run path. clang's shared thread-sanitizer runtime
# cannot start a program (it needs the C++ library, whose start-up it
# intercepts before it is ready), so under TSan each program holds the static
# runtime and exports it, and the module takes the sanitizer symbols from the
# program that loads it, as a fuzzing build does (TOVRA_SANITIZER_RUNTIME_IN_PROGRAM).

set(TOVRA_SANITIZER_RUNTIME_IN_PROGRAM OFF)
if(NOT TOVRA_SANITIZE)
  return()
endif()
if(TOVRA_FUZZ)
  message(FATAL_ERROR "TOVRA_SANITIZE and TOVRA_FUZZ do not go together (a fuzzing build is instrumented already)")
endif()
if(NOT TOVRA_SANITIZE MATCHES "^(address|undefined|address,undefined|undefined,address|thread|thread,undefined|undefined,thread)$")
  message(FATAL_ERROR "TOVRA_SANITIZE='${TOVRA_SANITIZE}': use address,undefined or thread")
endif()

set(_tovra_san -fsanitize=${TOVRA_SANITIZE})
# Builds whose processes end with a leak check: the code keeps Vulkan drivers
# loaded and names its deliberate never-freed objects there (sdk/src/vulkan).
if(TOVRA_SANITIZE MATCHES "address")
  add_compile_definitions(TOVRA_LEAK_CHECKED)
endif()
add_compile_options(${_tovra_san} -fno-omit-frame-pointer -fno-sanitize-recover=all)
add_link_options(${_tovra_san})

if(CMAKE_CXX_COMPILER_ID MATCHES "Clang")
  # Calls through a pointer of the wrong function type (C++ only in clang).
  if(TOVRA_SANITIZE MATCHES "undefined")
    add_compile_options($<$<COMPILE_LANGUAGE:CXX>:-fsanitize=function>)
  endif()
  if(TOVRA_SANITIZE MATCHES "thread")
    set(TOVRA_SANITIZER_RUNTIME_IN_PROGRAM ON)
  else()
    execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-runtime-dir
      OUTPUT_VARIABLE TOVRA_SANITIZER_RUNTIME_DIR OUTPUT_STRIP_TRAILING_WHITESPACE)
    add_link_options(-shared-libsan -Wl,-rpath,${TOVRA_SANITIZER_RUNTIME_DIR})
  endif()
endif()
# gcc links its sanitizer runtimes shared already (libasan, libubsan, libtsan).

message(STATUS "Sanitizers: ${TOVRA_SANITIZE}")
