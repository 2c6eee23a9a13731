# The Tiki sampler's point sets: 64 orderings of the cells of a 64 x 64 grid,
# generated at build time by gen_tiki_point_sets (fixed seeds), written as 64
# compressed blocks and embedded as one zlib stream;
# engine/sampling/lds_tiki.cpp inflates them on first use.

# The generator has its own main: keep it out of the engine library that the
# directory's glob collected.
get_target_property(_ox_engine_sources ox_engine SOURCES)
list(FILTER _ox_engine_sources EXCLUDE REGEX "/engine/tiki/gen_tiki_point_sets\\.cpp$")
set_target_properties(ox_engine PROPERTIES SOURCES "${_ox_engine_sources}")

add_executable(gen_tiki_point_sets ${CMAKE_CURRENT_LIST_DIR}/gen_tiki_point_sets.cpp)
target_link_libraries(gen_tiki_point_sets PRIVATE ZLIB::ZLIB tovra_warnings)
# A build tool, not the product: sanitizer trees run it plain.
target_compile_options(gen_tiki_point_sets PRIVATE -fno-sanitize=all)
target_link_options(gen_tiki_point_sets PRIVATE -fno-sanitize=all)

set(_ox_tiki_point_sets ${CMAKE_CURRENT_BINARY_DIR}/generated/tiki_point_sets.bin)
add_custom_command(OUTPUT ${_ox_tiki_point_sets}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_CURRENT_BINARY_DIR}/generated
  COMMAND gen_tiki_point_sets ${_ox_tiki_point_sets}
  DEPENDS gen_tiki_point_sets
  COMMENT "Generating the Tiki sampler's point sets"
  VERBATIM)
tovra_embed_resource(ox_engine ${_ox_tiki_point_sets} ox::tovra::resources tikiPointSets)
