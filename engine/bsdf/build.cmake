# Internal BSDF tables: computed at build time by gen_bsdf_tables (numerical
# integration over the GGX distribution, fixed seeds) and embedded compressed;
# engine/data/bsdf_blobs.cpp unpacks them.

# The generator has its own main and runs at build time: keep it out of the
# engine library that the directory's glob collected.
get_target_property(_ox_engine_sources ox_engine SOURCES)
list(FILTER _ox_engine_sources EXCLUDE REGEX "/engine/bsdf/gen_bsdf_tables\\.cpp$")
set_target_properties(ox_engine PROPERTIES SOURCES "${_ox_engine_sources}")

add_executable(gen_bsdf_tables
  ${CMAKE_CURRENT_LIST_DIR}/gen_bsdf_tables.cpp
  ${PROJECT_SOURCE_DIR}/engine/bsdf/microfacet_ggx.cpp)
target_include_directories(gen_bsdf_tables PRIVATE ${PROJECT_SOURCE_DIR}
  $<TARGET_PROPERTY:ox_core,INTERFACE_INCLUDE_DIRECTORIES>
  $<TARGET_PROPERTY:ox_sdk,INTERFACE_INCLUDE_DIRECTORIES>)
target_link_libraries(gen_bsdf_tables PRIVATE ZLIB::ZLIB Threads::Threads tovra_warnings)
# Optimised in every build type (it integrates some 10^8 samples); results do
# not depend on the flags beyond the last bits of a few cells.
target_compile_options(gen_bsdf_tables PRIVATE -O2 -fno-math-errno -ffp-contract=off)
# A build tool, not the product: sanitizer and fuzzing trees run it plain, so
# they spend no minutes instrumenting its hundred million samples.
target_compile_options(gen_bsdf_tables PRIVATE -fno-sanitize=all)
target_link_options(gen_bsdf_tables PRIVATE -fno-sanitize=all)

set(_ox_bsdf_blobs ${CMAKE_CURRENT_BINARY_DIR}/generated/bsdf_blobs_data.cpp)
add_custom_command(OUTPUT ${_ox_bsdf_blobs}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_CURRENT_BINARY_DIR}/generated
  COMMAND gen_bsdf_tables ${_ox_bsdf_blobs}
  DEPENDS gen_bsdf_tables
  COMMENT "Computing the internal BSDF tables"
  VERBATIM)
target_sources(ox_engine PRIVATE ${_ox_bsdf_blobs})
