/*
 * Turns the shader streams embedded in the module into SPIR-V bytes on demand, and finds them by
 * id or by name. One macro list generates the stream declarations, the getters and the lookup
 * table, so the three cannot drift apart; the header's enum, count and getter declarations must be
 * kept in step by hand. A lookup goes through the table to a getter, which inflates only its own
 * shader and hands out the same vector from then on. spirvWords() then views those bytes as words.
 */
#include "engine/gpu/compute_shaders.h"

#include <cstdint>
#include <iterator>

#include <ox/compress.h>

// The compressed shaders, embedded at build time (engine/gpu/build.cmake).
#define OX_COMPUTE_SHADERS(X)                              \
    X(BasicSplat, spirvBasicSplat, spvBasicSplat)          \
    X(ProductionSplatExchange, spirvProductionSplatExchange, spvProductionSplatExchange) \
    X(ProductionSplatAtomic, spirvProductionSplatAtomic, spvProductionSplatAtomic) \
    X(ProgressiveFilter, spirvProgressiveFilter, spvProgressiveFilter) \
    X(OutlierMerge, spirvOutlierMerge, spvOutlierMerge)    \
    X(LuminanceHalves, spirvLuminanceHalves, spvLuminanceHalves) \
    X(OutlierMeasure, spirvOutlierMeasure, spvOutlierMeasure) \
    X(Cam16Error, spirvCam16Error, spvCam16Error)          \
    X(OklabError, spirvOklabError, spvOklabError)          \
    X(KernelDownsample, spirvKernelDownsample, spvKernelDownsample) \
    X(ClampCopy, spirvClampCopy, spvClampCopy)             \
    X(TonemapPlain, spirvTonemapPlain, spvTonemapPlain)    \
    X(TonemapKernel, spirvTonemapKernel, spvTonemapKernel) \
    X(TonemapMerged, spirvTonemapMerged, spvTonemapMerged) \
    X(TonemapLuminance, spirvTonemapLuminance, spvTonemapLuminance) \
    X(TonemapMerged2x2, spirvTonemapMerged2x2, spvTonemapMerged2x2) \
    X(TonemapMerged1x1, spirvTonemapMerged1x1, spvTonemapMerged1x1) \
    X(ClearBuffer, spirvClearBuffer, spvClearBuffer)

namespace ox::tovra {

namespace resources {
// Three symbols per shader, for example spvClearBuffer, spvClearBufferSize and
// spvClearBufferInflatedSize. The names must match the embedded definitions or the link fails.
#define OX_DECLARE_SHADER_STREAM(id, getter, symbol) \
    extern const unsigned char symbol[];             \
    extern const unsigned long long symbol##Size;    \
    extern const unsigned long long symbol##InflatedSize;
OX_COMPUTE_SHADERS(OX_DECLARE_SHADER_STREAM)
#undef OX_DECLARE_SHADER_STREAM
} // namespace resources

namespace {

// Inflates one embedded shader; a stream that does not inflate to exactly its
// recorded length leaves the code empty.
SpirvCode inflateShader(const unsigned char* stream, unsigned long long size, unsigned long long inflatedSize)
{
    if (inflatedSize == 0)
        return SpirvCode();
    return ox::decompress(stream, size, false, inflatedSize);
}

} // namespace

// The static inside the function delays the work to the first call, so a shader that is not asked
// for is not inflated.
#define OX_DEFINE_SHADER_GETTER(id, getter, symbol)                                                      \
    const SpirvCode& getter()                                                                            \
    {                                                                                                    \
        static const SpirvCode code =                                                                    \
            inflateShader(resources::symbol, resources::symbol##Size, resources::symbol##InflatedSize); \
        return code;                                                                                     \
    }
OX_COMPUTE_SHADERS(OX_DEFINE_SHADER_GETTER)
#undef OX_DEFINE_SHADER_GETTER

namespace {

#define OX_SHADER_ENTRY(id, getter, symbol) {ComputeShader::id, #getter, &getter},
// Holds only getter addresses, so it can be built at compile time without inflating anything.
constexpr ComputeShaderEntry shaderTable[] = {OX_COMPUTE_SHADERS(OX_SHADER_ENTRY)};
#undef OX_SHADER_ENTRY

static_assert(std::size(shaderTable) == computeShaderCount);

// Computed at compile time: swapping two lines of the list without swapping the enum stops the
// build, where a lookup by id would otherwise return the wrong shader.
constexpr bool tableInIdOrder()
{
    for (u32 i = 0; i < computeShaderCount; ++i)
        if (static_cast<u32>(shaderTable[i].id) != i)
            return false;
    return true;
}
static_assert(tableInIdOrder(), "the table is indexed by ComputeShader");

} // namespace

std::span<const ComputeShaderEntry> computeShaders()
{
    return shaderTable;
}

const SpirvCode* computeShaderCode(ComputeShader id)
{
    // ClearBuffer is 17, the last valid index; 18 and above give null. A shader that failed to
    // inflate still gives a non-null pointer, to an empty vector.
    const u32 i = static_cast<u32>(id);
    return i < computeShaderCount ? &shaderTable[i].code() : nullptr;
}

// Matches the whole getter name: "spirvClearBuffer" is found, "ClearBuffer" is not. Only the match
// is inflated.
const SpirvCode* computeShaderCode(std::string_view name)
{
    for (const ComputeShaderEntry& entry : shaderTable)
        if (name == entry.name)
            return &entry.code();
    return nullptr;
}

// The span borrows the vector's memory and must not outlive it. 1024 bytes give 256 words; 1022
// bytes give an empty span.
std::span<const u32> spirvWords(const SpirvCode& code)
{
    const unsigned char* bytes = code.data();
    if (code.empty() || code.size() % sizeof(u32) != 0 ||
        reinterpret_cast<std::uintptr_t>(bytes) % alignof(u32) != 0)
        return {};
    return {reinterpret_cast<const u32*>(bytes), static_cast<size_t>(code.size() / sizeof(u32))};
}

} // namespace ox::tovra

#undef OX_COMPUTE_SHADERS
