# Runs one fuzz target of a fuzz tree for a short, bounded time. The tree is
# built beforehand (scripts/test builds it beside the build folder); this
# script builds nothing. Any crash, leak, out-of-memory, slow input or
# sanitizer report fails the run; undefined behaviour stops the target at its
# first report, as the other findings do. The input that failed is kept in
# WORK_DIR/artifacts and shown, as hex, in the test's output.
#
#   cmake -DFUZZ_DIR=<fuzz tree> -DNAME=<target> -DSOURCE_DIR=<sources>
#         -DWORK_DIR=<corpus and artifacts> -DSECONDS=<run time> -P run_fuzz.cmake

foreach(var FUZZ_DIR NAME SOURCE_DIR WORK_DIR SECONDS)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "run_fuzz.cmake needs -D${var}=...")
  endif()
endforeach()

set(program ${FUZZ_DIR}/fuzz/${NAME})
if(NOT EXISTS ${program})
  message(FATAL_ERROR "The fuzz target ${NAME} is not built: ${program} is missing. Build the fuzz tree first "
    "(scripts/test does: clang, -DTOVRA_FUZZ=ON, target tovra_fuzz_targets).")
endif()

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
set(asan "abort_on_error=0:detect_leaks=1")
if(NAME STREQUAL "image_fuzz")
  # The image readers are OpenImageIO's and uninstrumented: an allocation's
  # stack is unwound in full there, or the leak suppressions could not name
  # the reader. (Too slow for the other targets.)
  string(APPEND asan ":fast_unwind_on_malloc=0")
endif()
set(ENV{ASAN_OPTIONS} "${asan}")
set(ENV{LSAN_OPTIONS} "suppressions=${SOURCE_DIR}/fuzz/lsan.supp:print_suppressions=0")
# The targets' scratch files go to a folder of the run, so that even a run
# that ends in a finding leaves nothing in the system's temporary folder.
set(scratch ${WORK_DIR}/tmp/${NAME})
file(REMOVE_RECURSE ${scratch})
file(MAKE_DIRECTORY ${scratch})
set(ENV{TMPDIR} ${scratch})

# A fresh corpus each run: the run then takes the same time every time,
# however many runs came before.
set(corpus ${WORK_DIR}/corpus/${NAME})
file(REMOVE_RECURSE ${corpus})
file(MAKE_DIRECTORY ${corpus})
# Checked-in seeds get the fuzzer past the headers quickly; it only reads them.
set(seeds)
if(IS_DIRECTORY ${SOURCE_DIR}/tests/data/fuzz/${NAME})
  set(seeds ${SOURCE_DIR}/tests/data/fuzz/${NAME})
endif()
# The host scene files the tests open are seeds too, read where they are
# kept with their licence notes (the folder's other files are no scenes,
# which is an input as good as any).
if(NAME STREQUAL "host_scene_fuzz")
  list(APPEND seeds ${SOURCE_DIR}/tests/data/host_scenes)
endif()
set(artifacts ${WORK_DIR}/artifacts/${NAME})
file(REMOVE_RECURSE ${artifacts})
file(MAKE_DIRECTORY ${artifacts})
# The memory limits bound what one input may take; an input that wants more
# (an image header claiming a huge size, say) is a finding. The time limit per
# input is generous: a slow input on a loaded machine is not a finding, a
# hang is.
execute_process(COMMAND ${program} -max_total_time=${SECONDS} -rss_limit_mb=2048 -malloc_limit_mb=2048
    -timeout=120 -artifact_prefix=${artifacts}/ ${corpus} ${seeds}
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
  message(FATAL_ERROR "${NAME} failed (${rc}):\n${out}${saved}")
endif()
# A run that ends well cleans up after itself.
file(GLOB_RECURSE left LIST_DIRECTORIES true ${scratch}/*)
if(left)
  message(FATAL_ERROR "${NAME} left scratch files behind: ${left}")
endif()
# The closing status line: executions and coverage of this run.
string(REGEX MATCH "#[0-9]+[ \t]+DONE[^\n]*" done "${out}")
if(done)
  message(STATUS "${NAME}: no finding in ${SECONDS} s (${done})")
else()
  message(STATUS "${NAME}: no finding in ${SECONDS} s")
endif()
