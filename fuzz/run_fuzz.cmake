# Builds the fuzz targets in a separate clang tree and runs each for a short,
# bounded time. Any crash, leak or sanitizer report fails the test; undefined
# behaviour stops the target at its first report, as the other findings do.
# The input that failed is kept in WORK_DIR/artifacts and shown, as hex, in the
# test's output.
function(run)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "command failed (${rc}): ${ARGN}\n${out}")
  endif()
endfunction()

# The inputs libFuzzer saved for a failure (crash-, leak-, timeout-, oom-),
# each with its path and its first 4 KiB as hex.
function(describe_artifacts dir result)
  set(text)
  file(GLOB found ${dir}/*)
  foreach(artifact ${found})
    file(SIZE ${artifact} bytes)
    file(READ ${artifact} hex LIMIT 4096 HEX)
    string(APPEND text "\nartifact ${artifact} (${bytes} bytes):\n${hex}\n")
  endforeach()
  if(NOT text)
    set(text "\nno artifact was written")
  endif()
  set(${result} "${text}" PARENT_SCOPE)
endfunction()

set(ENV{UBSAN_OPTIONS} "halt_on_error=1:print_stacktrace=1")
set(ENV{ASAN_OPTIONS} "abort_on_error=0:detect_leaks=1")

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
  set(artifacts ${WORK_DIR}/artifacts/${name})
  file(REMOVE_RECURSE ${artifacts})
  file(MAKE_DIRECTORY ${artifacts})
  execute_process(COMMAND ${WORK_DIR}/fuzz/${name} -max_total_time=${SECONDS} -rss_limit_mb=2048
      -artifact_prefix=${artifacts}/ ${corpus} ${seeds}
    RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
  if(NOT rc EQUAL 0)
    # The report is at the end; the progress lines before it can be many.
    string(LENGTH "${out}" length)
    if(length GREATER 40000)
      math(EXPR from "${length} - 40000")
      string(SUBSTRING "${out}" ${from} -1 out)
      set(out "...\n${out}")
    endif()
    describe_artifacts(${artifacts} saved)
    message(FATAL_ERROR "${name} failed (${rc}):\n${out}${saved}")
  endif()
  message(STATUS "${name}: no finding in ${SECONDS} s")
endforeach()
