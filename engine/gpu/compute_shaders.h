#pragma once
// The compute shaders the GPU programs run, carried in the module as
// zlib-compressed SPIR-V 1.0 (compiled from engine/gpu/shaders/*.comp at build
// time). Each getter inflates its shader on its first call, once and safely
// from any thread, into a byte vector that lives as long as the module; later
// calls return the same vector. A shader that fails to inflate stays empty,
// and a program built from it fails when its shader module is created.
//
// Every shader has one entry point "main"; its work-group size is the pair of
// specialization constants 0 (x) and 1 (y), default 1 x 1, which the program
// sets to its local size. Bindings are in descriptor set 0; the push-constant
// blocks are in engine/gpu/shader_constants.h.

#include <span>
#include <string_view>

#include <ox/ds/vector.h>
#include <ox/types.h>

namespace ox::tovra {

using SpirvCode = ds::Vector<unsigned char>;

// Buffer shaders run 128 x 1 invocations per group, image shaders 16 x 16.
const SpirvCode& spirvBasicSplat();
const SpirvCode& spirvProductionSplatExchange();
const SpirvCode& spirvProductionSplatAtomic(); // needs the device's float atomic addition
const SpirvCode& spirvProgressiveFilter();
const SpirvCode& spirvOutlierMerge();
const SpirvCode& spirvLuminanceHalves();
const SpirvCode& spirvOutlierMeasure();
const SpirvCode& spirvCam16Error();
const SpirvCode& spirvOklabError();
const SpirvCode& spirvKernelDownsample();
const SpirvCode& spirvClampCopy();
const SpirvCode& spirvTonemapPlain();
const SpirvCode& spirvTonemapKernel();
const SpirvCode& spirvTonemapMerged();
const SpirvCode& spirvTonemapLuminance();
const SpirvCode& spirvTonemapMerged2x2();
const SpirvCode& spirvTonemapMerged1x1();
const SpirvCode& spirvClearBuffer();

// The shaders by id, in the order of the table below.
enum class ComputeShader : u32 {
    BasicSplat,
    ProductionSplatExchange,
    ProductionSplatAtomic,
    ProgressiveFilter,
    OutlierMerge,
    LuminanceHalves,
    OutlierMeasure,
    Cam16Error,
    OklabError,
    KernelDownsample,
    ClampCopy,
    TonemapPlain,
    TonemapKernel,
    TonemapMerged,
    TonemapLuminance,
    TonemapMerged2x2,
    TonemapMerged1x1,
    ClearBuffer,
};

inline constexpr u32 computeShaderCount = 18;

struct ComputeShaderEntry {
    ComputeShader id;
    const char* name;            // the getter's name, e.g. "spirvBasicSplat"
    const SpirvCode& (*code)();  // the getter
};

// Every shader, in id order.
std::span<const ComputeShaderEntry> computeShaders();

// The shader's code; null for an id outside the table.
const SpirvCode* computeShaderCode(ComputeShader id);
// The shader whose getter has this name; null for any other name.
const SpirvCode* computeShaderCode(std::string_view name);

// The code as the 32-bit words a shader module is made from: empty when the
// code is empty, not a whole number of words, or not word-aligned in memory.
std::span<const u32> spirvWords(const SpirvCode& code);

} // namespace ox::tovra
