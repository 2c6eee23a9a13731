# Checks that the node reference written at build time (FILE) warns where a
# default surprises: each case's text stands inside its type's own section.
cmake_minimum_required(VERSION 3.25)
if(NOT EXISTS "${FILE}")
  message(FATAL_ERROR "no node reference at ${FILE}")
endif()
file(READ "${FILE}" doc)

# type|text its section holds
set(cases
  # the default transmittance through a large object
  "dielectric|the default 0.9 leaves about 3 % of the light through 1 m of glass"
  # the sky's axis and what a scene built +y up does about it
  "skyDome|Its zenith is world +z"
  "skyDome|under an xform that turns +y into +z"
  # a limit whose unit is not the obvious one
  "beautyPass|Most samples taken for one pixel, in thousands: 0.064 stops at 64 samples"
  # the default exposure is a daylight one
  "camera|The default is for daylight under sun and sky: a room lit by lamps renders almost black at it and wants about 7."
  # the sun's multiplier reaches the sky as well
  "sun|the sky this sun is set in scales with it"
  # help of the type's own, not borrowed from another type
  "xform|Transform of the children at the time of this step."
  "xform|The nodes that this transform places")
foreach(case IN LISTS cases)
  string(FIND "${case}" "|" bar)
  string(SUBSTRING "${case}" 0 ${bar} type)
  math(EXPR from "${bar} + 1")
  string(SUBSTRING "${case}" ${from} -1 text)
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
  string(FIND "${rest}" "${text}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "the section of ${type} does not say '${text}'")
  endif()
endforeach()
message(STATUS "node reference notes checked")
