#pragma once
// Instance records of the spectral nodes (complexIor, spd, temperature), the
// grating filter, the smart materials and the PBR material.
//
// Each record binds its inputs and outputs and carries what the type's own
// Prep will compute. The exported Prep of these types runs the binding
// convention only; the material and spectral node code adds the rest.

#include <ox/ds/vector.h>

#include <tovra_sdk/pbr_texture_set.h>

#include "framework/node_lib.h"
#include "spectral/tabulated_data.h"
#include "framework/texture_records.h"

namespace ox::nodes {

// A sampled curve: (wavelength in nanometres, value) pairs.
using SpectrumSamples = ds::Vector<Vec2>;

// ---- spectral nodes -------------------------------------------------------------

struct ComplexIorRecord : TextureRecord {
    InString type{"type"};
    InString dir{"dir"};
    InString file{"file"};
    InString ext{"ext"};
    InString data{"data"};
    Out outIorN{"outIorN"};
    Out outIorK{"outIorK"};
    Out outErcCols{"outErcCols"};
    Out outErc{"outErc"};
    Out outIrcCols{"outIrcCols"};
    Out outIrc{"outIrc"};
    Out outTCCols{"outTCCols"};
    Out outTC{"outTC"};
    Out outHaveTabulatedData{"outHaveTabulatedData"};

    SpectrumSamples iorN;
    SpectrumSamples iorK;
    Rgba color{0.5, 0.5, 0.5, 1.0};
    TabulatedData externalReflection; // "tabulated_external_reflection_coefficient"
    TabulatedData internalReflection; // "tabulated_internal_reflection_coefficient"
    TabulatedData transmission;       // "tabulated_transmission_coefficient"

    auto bindings()
    {
        return std::tuple_cat(TextureRecord::bindings(),
                              std::tie(type, dir, file, ext, data, outIorN, outIorK, outErcCols, outErc, outIrcCols,
                                       outIrc, outTCCols, outTC, outHaveTabulatedData));
    }
};

// Back to "no tabulated data": both curves empty, the neutral grey, three
// empty tables.
void resetComplexIorTables(ComplexIorRecord& record);

struct SpdRecord : TextureRecord {
    InString type{"type"};
    InNode path{"path"};
    InString data{"data"};
    Out outSpectrum{"outSpectrum"};
    Out outUnit{"outUnit"};

    SpectrumSamples spectrum;
    String unit;
    Rgba color{1.0, 1.0, 0.0, 1.0};

    auto bindings()
    {
        return std::tuple_cat(TextureRecord::bindings(), std::tie(type, path, data, outSpectrum, outUnit));
    }
};

struct TemperatureRecord : TextureRecord {
    InReal value{"value"};
    Out outSpectrum{"outSpectrum"};

    SpectrumSamples spectrum;

    auto bindings() { return std::tuple_cat(TextureRecord::bindings(), std::tie(value, outSpectrum)); }
};

// ---- grating filter ------------------------------------------------------------

// Pixels of a generated pattern. The pixels are returned only when this
// buffer allocated them (owned); a borrowed array is never freed here.
struct PixelBuffer {
    u8* pixels = nullptr;
    u32 width = 0;
    u32 height = 0;
    u32 owned = 0;

    PixelBuffer() = default;
    PixelBuffer(const PixelBuffer&) = delete;
    PixelBuffer& operator=(const PixelBuffer&) = delete;
    ~PixelBuffer() { release(); }

    // Frees owned pixels and empties the buffer.
    void release();
    // A zero-filled owned array of width * height * bytesPerPixel bytes;
    // false (buffer left empty) when that is zero or cannot be allocated.
    bool allocate(u32 w, u32 h, u32 bytesPerPixel = 1);
};

struct GratingFilterRecord {
    InString type{"type"};
    InUInt resolution{"resolution"};
    InReal rotation{"rotation"};
    InReal opacity{"opacity"};
    InUInt lineThickness{"lineThickness"};
    InUInt lineSpacing{"lineSpacing"};
    InUInt randomLines{"randomLines"};
    Out outBuffer{"outBuffer"};

    PixelBuffer buffer;

    auto bindings()
    {
        return std::tie(type, resolution, rotation, opacity, lineThickness, lineSpacing, randomLines, outBuffer);
    }
};

// ---- smart materials -----------------------------------------------------------
// Each builds a graph of engine material nodes at Prep (smart_materials.cpp)
// and serves the name of its top node through outNode. After the bindings:
// that name, empty until a Prep stores it.

struct CeramicRecord {
    InRgba color{"color"};
    InReal specularity{"specularity"};
    InReal roughness{"roughness"};
    Out outNode{"outNode"};
    String outNodeName;

    auto bindings() { return std::tie(color, specularity, roughness, outNode); }
};

struct GlassRecord {
    InRgba color{"color"};
    InReal roughness{"roughness"};
    InReal ior{"ior"};
    Out outNode{"outNode"};
    String outNodeName;

    auto bindings() { return std::tie(color, roughness, ior, outNode); }
};

struct MetalRecord {
    InString type{"type"};
    InRgba color{"color"};
    InReal roughness{"roughness"};
    Out outNode{"outNode"};
    String outNodeName;

    auto bindings() { return std::tie(type, color, roughness, outNode); }
};

struct PlasticRecord {
    InRgba color{"color"};
    InReal roughness{"roughness"};
    InReal specularity{"specularity"};
    Out outNode{"outNode"};
    String outNodeName;

    auto bindings() { return std::tie(color, roughness, specularity, outNode); }
};

struct PolypropyleneRecord {
    InRgba color{"color"};
    InReal transparency{"transparency"};
    Out outNode{"outNode"};
    String outNodeName;

    auto bindings() { return std::tie(color, transparency, outNode); }
};

struct UrethaneRecord {
    InRgba color{"color"};
    InReal roughness{"roughness"};
    InReal translucence{"translucence"};
    Out outNode{"outNode"};
    String outNodeName;

    auto bindings() { return std::tie(color, roughness, translucence, outNode); }
};

struct WaterRecord {
    InRgba color{"color"};
    Out outNode{"outNode"};
    String outNodeName;

    auto bindings() { return std::tie(color, outNode); }
};

struct QuickMaterialRecord {
    InString type{"type"};
    InRgba color{"color"};
    InReal roughness{"roughness"};
    InReal specularity{"specularity"};
    Out outNode{"outNode"};
    String outNodeName;

    auto bindings() { return std::tie(type, color, roughness, specularity, outNode); }
};

// ---- PBR material --------------------------------------------------------------

// The fourteen channels of a PBR texture set, in the order every step of
// the pbr node visits them.
inline constexpr u32 kPbrChannelCount = 14;

struct PbrRecord {
    Out outColor{"outColor"};
    Out outNode{"outNode"};
    Out outSummary{"outSummary"};
    Out outOpacityPath{"outOpacityPath"};
    Out outColorPath{"outColorPath"};
    Out outRoughnessPath{"outRoughnessPath"};
    Out outMetallicPath{"outMetallicPath"};
    Out outSpecularPath{"outSpecularPath"};
    Out outGlossinessPath{"outGlossinessPath"};
    Out outAnisoPath{"outAnisoPath"};
    Out outAnisoRotationPath{"outAnisoRotationPath"};
    Out outBumpPath{"outBumpPath"};
    Out outNormalPath{"outNormalPath"};
    Out outDisplacementPath{"outDisplacementPath"};
    Out outEmissionPath{"outEmissionPath"};
    Out outScatteringPath{"outScatteringPath"};
    Out outAoPath{"outAoPath"};

    // The generated blend material; empty until a Prep has finished.
    String outNodeName;
    // The canonical path and the channel override keys of the last
    // resolution of the texture set.
    String resolvedPath;
    String overrideKeys[kPbrChannelCount];
    // Empty until the first Prep makes it: making a set reads the node
    // definitions, which bind this very type, so the record cannot make one
    // when it is made.
    tovra_sdk::PbrTextureSet textureSet{nullptr};
    // Channels whose resolved file the last resolution found to be no
    // readable image (bit i for channel i): they are left out of the graph.
    u32 unreadable = 0;

    auto bindings()
    {
        return std::tie(outColor, outNode, outSummary, outOpacityPath, outColorPath, outRoughnessPath,
                        outMetallicPath, outSpecularPath, outGlossinessPath, outAnisoPath, outAnisoRotationPath,
                        outBumpPath, outNormalPath, outDisplacementPath, outEmissionPath, outScatteringPath,
                        outAoPath);
    }
};

} // namespace ox::nodes
