# Checks the node reference written at build time (FILE): the SDK's document
# with a values table added to each type that has inputs, inside that
# type's own section.
cmake_minimum_required(VERSION 3.25)
if(NOT EXISTS "${FILE}")
  message(FATAL_ERROR "no node reference at ${FILE}")
endif()
file(READ "${FILE}" doc)

# type, an input of it with a declared range, and the range as the table shows it
set(cases
  "beautyPass|samplesLimit|0 to 99999"
  "camera|ev|1 to 30"
  "colorDome|luminance|0 to 1e+11")
foreach(case IN LISTS cases)
  string(REPLACE "|" ";" parts "${case}")
  list(GET parts 0 type)
  list(GET parts 1 input)
  string(FIND "${doc}" "<div class=tovra-node-header id=${type}>" start)
  if(start EQUAL -1)
    message(FATAL_ERROR "no section for ${type}")
  endif()
  string(SUBSTRING "${doc}" ${start} -1 rest)
  # The section ends where the next type's begins.
  string(SUBSTRING "${rest}" 10 -1 after)
  string(FIND "${after}" "<div class=tovra-node-header id=" next)
  if(NOT next EQUAL -1)
    math(EXPR length "${next} + 10")
    string(SUBSTRING "${rest}" 0 ${length} rest)
  endif()
  string(FIND "${rest}" "<th class=tovra-layout-header colspan=2>Values</th>" table)
  if(table EQUAL -1)
    message(FATAL_ERROR "no values table in the section of ${type}")
  endif()
  string(FIND "${rest}" "<div>${input}</div></td><td class=tovra-td-info>" row)
  if(row EQUAL -1)
    message(FATAL_ERROR "no range row for ${type}.${input}")
  endif()
  list(GET parts 2 range)
  if(NOT range STREQUAL "")
    string(FIND "${rest}" "<div>${input}</div></td><td class=tovra-td-info>${range}</td>" exact)
    if(exact EQUAL -1)
      message(FATAL_ERROR "the range of ${type}.${input} is not '${range}'")
    endif()
  endif()
endforeach()
message(STATUS "node reference checked")
