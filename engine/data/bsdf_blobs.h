#pragma once
// The two compressed blobs of internal BSDF data the module carries (computed
// at build time by gen_bsdf_tables). Each accessor unpacks its blob on the
// first call and returns the unpacked bytes for the life of the process:
//   blob 1 (reflection): one compressed block of 65,536 records of three
//     little-endian f32 (x, y, z);
//   blob 2 (dielectric): 32 consecutive compressed blocks of 65,536
//     little-endian f32, two per relative-IOR slice (denser, then rarer).
// The BSDF-table decoder reads them block by block.
//
// No lock of their own: their one caller, the table decoder, calls them under
// the tables' mutex. An unpacking that yields nothing leaves the vector empty
// and the next call tries again; the caller must not change the bytes.

#include <ox/ds/vector.h>

namespace ox::tovra {

const ds::Vector<unsigned char>& internalBsdfBlob1();
const ds::Vector<unsigned char>& internalBsdfBlob2();

// The names the table decoder knows them by.
inline const ds::Vector<unsigned char>& bsdfTableDataReflect() { return internalBsdfBlob1(); }
inline const ds::Vector<unsigned char>& bsdfTableDataDielectric() { return internalBsdfBlob2(); }

} // namespace ox::tovra
