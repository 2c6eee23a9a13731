# The compute shaders: GLSL 450 under shaders/, compiled to SPIR-V 1.0 at build
# time with glslangValidator and checked with spirv-val (glslang-tools brings
# spirv-tools; where it is missing the compile is the only check), then
# compressed and embedded; engine/gpu/compute_shaders.cpp inflates each on
# first use.

find_program(TOVRA_GLSLANG_VALIDATOR glslangValidator)
if(NOT TOVRA_GLSLANG_VALIDATOR)
  message(FATAL_ERROR "glslangValidator not found: the compute shaders are compiled at build time "
                      "(Debian package glslang-tools, installed by scripts/setup)")
endif()
find_program(TOVRA_SPIRV_VAL spirv-val)

set(_ox_shader_dir ${CMAKE_CURRENT_LIST_DIR}/shaders)
file(GLOB _ox_shader_includes CONFIGURE_DEPENDS ${_ox_shader_dir}/*.glsl)

# <file stem> <embedded symbol>, in the order of the accessor's table.
set(_ox_compute_shaders
  basic_splat spvBasicSplat
  production_splat_exchange spvProductionSplatExchange
  production_splat_atomic spvProductionSplatAtomic
  progressive_filter spvProgressiveFilter
  outlier_merge spvOutlierMerge
  luminance_halves spvLuminanceHalves
  outlier_measure spvOutlierMeasure
  cam16_error spvCam16Error
  oklab_error spvOklabError
  kernel_downsample spvKernelDownsample
  clamp_copy spvClampCopy
  tonemap_plain spvTonemapPlain
  tonemap_kernel spvTonemapKernel
  tonemap_merged spvTonemapMerged
  tonemap_luminance spvTonemapLuminance
  tonemap_merged_2x2 spvTonemapMerged2x2
  tonemap_merged_1x1 spvTonemapMerged1x1
  clear_buffer spvClearBuffer)

set(_ox_spirv_dir ${CMAKE_CURRENT_BINARY_DIR}/generated/spirv)
list(LENGTH _ox_compute_shaders _ox_shader_words)
math(EXPR _ox_shader_last "${_ox_shader_words} - 1")
foreach(_i RANGE 0 ${_ox_shader_last} 2)
  math(EXPR _j "${_i} + 1")
  list(GET _ox_compute_shaders ${_i} _stem)
  list(GET _ox_compute_shaders ${_j} _symbol)
  set(_source ${_ox_shader_dir}/${_stem}.comp)
  set(_spirv ${_ox_spirv_dir}/${_stem}.spv)
  set(_validate)
  if(TOVRA_SPIRV_VAL)
    set(_validate COMMAND ${TOVRA_SPIRV_VAL} --target-env vulkan1.0 ${_spirv})
  endif()
  add_custom_command(OUTPUT ${_spirv}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${_ox_spirv_dir}
    COMMAND ${TOVRA_GLSLANG_VALIDATOR} -V --target-env vulkan1.0 --quiet -I${_ox_shader_dir} -o ${_spirv} ${_source}
    ${_validate}
    DEPENDS ${_source} ${_ox_shader_includes}
    COMMENT "Compiling the compute shader ${_stem}"
    VERBATIM)
  tovra_embed_resource(ox_engine ${_spirv} ox::tovra::resources ${_symbol})
endforeach()
