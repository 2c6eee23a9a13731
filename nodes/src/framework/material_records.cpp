// Records and lifetime procedures of the spectral, grating-filter, smart
// material and PBR node types (spd and temperature have their procedures in
// spectral_nodes.cpp). The others' Prep runs the binding convention only
// and their Eval answers nothing yet; the material and spectral node code
// replaces both. The Eval is exported all the same: a type whose own set
// lacks it would take a base's complete set (complexIor and pbr that of
// path), and with it the wrong record.

#include "framework/material_records.h"

#include <cstring>
#include <new>

namespace ox::nodes {

void resetComplexIorTables(ComplexIorRecord& record)
{
    // Fresh vectors: the storage of a large earlier curve is returned too.
    record.iorN = SpectrumSamples();
    record.iorK = SpectrumSamples();
    record.color = Rgba(0.5, 0.5, 0.5, 1.0);
    record.externalReflection = TabulatedData();
    record.internalReflection = TabulatedData();
    record.transmission = TabulatedData();
}

void PixelBuffer::release()
{
    if (owned)
        delete[] pixels;
    pixels = nullptr;
    width = 0;
    height = 0;
    owned = 0;
}

bool PixelBuffer::allocate(u32 w, u32 h, u32 bytesPerPixel)
{
    release();
    const u64 bytes = u64(w) * u64(h) * u64(bytesPerPixel);
    if (bytes == 0)
        return false;
    u8* p = new (std::nothrow) u8[bytes];
    if (!p)
        return false;
    std::memset(p, 0, bytes);
    pixels = p;
    width = w;
    height = h;
    owned = 1;
    return true;
}

} // namespace ox::nodes

// The grating filter's procedures are in patterns/grating.cpp; the smart
// materials' in materials/: smart_materials.cpp, quick_material.cpp, pbr.cpp
// and uber.cpp.
