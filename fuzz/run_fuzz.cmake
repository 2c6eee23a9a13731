# Builds the fuzz targets in a separate clang tree and runs each for a short,
# bounded time. Any crash, leak or sanitizer report fails the test.
function(run)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "command failed (${rc}): ${ARGN}\n${out}")
  endif()
endfunction()

set(launcher)
if(CCACHE)
  set(launcher -DCMAKE_CXX_COMPILER_LAUNCHER=${CCACHE} -DCMAKE_C_COMPILER_LAUNCHER=${CCACHE})
endif()
run(${CMAKE_COMMAND} -S ${SOURCE_DIR} -B ${WORK_DIR} -G ${GENERATOR}
    -DCMAKE_C_COMPILER=${CLANG} -DCMAKE_CXX_COMPILER=${CLANGXX} ${launcher}
    -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTOVRA_FUZZ=ON
    -DTOVRA_BUILD_TESTS=OFF -DTOVRA_BUILD_BENCH=OFF)
run(${CMAKE_COMMAND} --build ${WORK_DIR} --parallel ${JOBS})

file(GLOB targets ${SOURCE_DIR}/fuzz/*_fuzz.cpp)
foreach(src ${targets})
  get_filename_component(name ${src} NAME_WE)
  set(corpus ${WORK_DIR}/corpus/${name})
  file(MAKE_DIRECTORY ${corpus})
  # Checked-in seeds get the fuzzer past the headers quickly; it only reads them.
  set(seeds)
  if(IS_DIRECTORY ${SOURCE_DIR}/tests/data/fuzz/${name})
    set(seeds ${SOURCE_DIR}/tests/data/fuzz/${name})
  endif()
  run(${WORK_DIR}/fuzz/${name} -max_total_time=${SECONDS} -rss_limit_mb=2048
      -artifact_prefix=${WORK_DIR}/ ${corpus} ${seeds})
  message(STATUS "${name}: no finding in ${SECONDS} s")
endforeach()
