#pragma once
// The internal BSDF tables and the energy compensation of rough specular lobes.
//
// After Kulla and Conty 2017, "Revisiting Physically Based Shading at Imageworks", SIGGRAPH course.
// The lost energy is tabulated as there, but added to each sample's weight
// rather than as a lobe of its own.
//
// A single-scattering GGX lobe loses the energy of light that would scatter
// more than once between microfacets, and the reflection sampler rejects
// normals whose mirror direction falls below the surface. Both are corrected
// from precomputed tables indexed by (roughness row, cosine column), 256 x 256
// cells, i = row * 256 + column:
//   bsdfTableCos[i]  = (x, y): x the acceptance rate of the reflection sampler,
//                      y the loss per accepted sample divided by the mean
//                      outgoing cosine (to be multiplied by wo.z);
//   bsdfTableFlat[i] = (x, z): z the loss per accepted sample;
//   bsdfTableDielectricDenser/Rarer[s * 65536 + i] = (x, loss) of a rough
//                      dielectric interface, 16 relative-IOR slices, for light
//                      entering the denser medium or leaving it.
// The callers divide their pdf by x (pdfScale = 1/x) and add the loss to their
// sample weights, so a white lobe keeps an albedo of 1.
//
// The tables are decoded from the embedded blobs once per process by
// initBsdfTables; afterwards they are read without locks. Every lookup takes
// its cell as is, without interpolation.

#include <future>

#include <ox/math.h>
#include <ox/types.h>

#include "engine/runtime/load_time.h"
#include "engine/runtime/vector.h"
#include "engine/spectral/lanes.h"

namespace ox::tovra {

struct BsdfTablePair {
    float first;
    float second;
};

inline constexpr u64 kBsdfTableCells = 65536;
inline constexpr u32 kBsdfIorSliceCount = 16;

// The four process-wide tables.
struct BsdfTableSet {
    Vector<BsdfTablePair> cos;              // 65,536 entries
    Vector<BsdfTablePair> flat;             // 65,536 entries
    Vector<BsdfTablePair> dielectricDenser; // 16 x 65,536 entries
    Vector<BsdfTablePair> dielectricRarer;  // 16 x 65,536 entries
};

extern BsdfTableSet bsdfTables;
inline Vector<BsdfTablePair>& bsdfTableCos = bsdfTables.cos;
inline Vector<BsdfTablePair>& bsdfTableFlat = bsdfTables.flat;
inline Vector<BsdfTablePair>& bsdfTableDielectricDenser = bsdfTables.dielectricDenser;
inline Vector<BsdfTablePair>& bsdfTableDielectricRarer = bsdfTables.dielectricRarer;

// The one-time decode runs under bsdfTablesMutex, a load-time record.

// Relative-IOR slice bounds: bound k (k = 1..16, stored at k - 1) is
// 1.0001^(866.48 k) in f32. bsdfIorSliceLookup[j] is the first (0-based)
// bound above 1 + (j / 128) (bound 16 - 1): a coarse index into the bounds.
// Both are filled when the module loads (and again by allocBsdfTables).
extern float bsdfIorSlices[kBsdfIorSliceCount];
extern u8 bsdfIorSliceLookup[128];

// Makes the tables ready: decodes the embedded blobs on the first call of the
// process and returns whether that succeeded; later calls return the first
// result without decoding again (a failed first attempt is not retried).
// The render-scene build reports "Failed to initialize internal BSDF data."
// on false.
bool initBsdfTables();

// Runs the first initBsdfTables of the process on a helper thread, so that
// the decode goes on beside the rest of a render's preparation; an empty
// future once the decode has been attempted. Without a thread to be had the
// decode is deferred (and, left unasked, done by the world build's
// initBsdfTables). The caller waits for the
// future before it returns: the decode must not outlive the code that
// started it (it reads statics that a process end destroys). A later
// initBsdfTables waits for the helper under the mutex and returns its
// result; nothing may read the tables before either returns.
std::future<bool> startBsdfTables();

// Allocates each of the four tables that is still empty and computes the
// slice bounds and their lookup. False when an allocation fails.
bool allocBsdfTables();

// Decodes the two blobs into `out` (allocating what is empty). Every block
// head and stored size is checked against the bytes at hand and every block
// must inflate to exactly its table's size; false on any mismatch, truncation
// or corruption, without reading outside the given bytes.
bool decodeBsdfTables(BsdfTableSet& out, const unsigned char* reflect, u64 reflectSize,
                      const unsigned char* dielectric, u64 dielectricSize);

// The slice of a relative IOR q >= 1: the number of bounds not above q, capped
// at 15. A q below 1 (or NaN) gives slice 0.
u32 iorSliceIndex(float q);

// The one roughness that indexes the tables for an anisotropic pair: the
// larger axis weighs more the more the two differ.
float tableRoughness(float rx, float ry);

// Double-precision reflection compensation. wo is the sampled direction, wi
// the given one (shading frame); tint colours the loss term per lane; pdf and
// pdfRev are passed through unread. transport selects the direction the
// throughput flows, cosineTable the cosine-weighted loss (y) or the flat one
// (z). pdfScale gets (1/x at wi, 1/x at wo); (1, 1) when either roughness is
// below 1/256 (no lookup, weights untouched).
void reflectCompensation(float pdfScale[2], float fwd[8], float rev[8], double pdf, double pdfRev,
                         const float tint[8], const double wo[3], const double wi[3], const float rough[2],
                         bool transport, bool cosineTable);

// Single-precision one-direction twin: adds the loss, blended between the
// cosine-weighted (blend 1) and the flat (blend 0) table, times tint, to
// weight; returns the pdf scale 1/x at wi (1 on the roughness exit).
float reflectCompensationF(float weight[8], float unused, const float tint[8], const float wo[3],
                           const float wi[3], const float rough[2], float blend);

// Dielectric compensation: etaOut is the IOR on wi's side, etaIn the other
// side's (replaced by etaOverride when that is positive). Weights are scaled
// by `scale`; with `additive` the loss is added as a plain number to every
// lane (its gain on the other direction capped at 16). Within one per cent of
// index matching, or on the roughness exit, only the scale applies and the pdf
// scales are (1, 1).
void dielectricCompensation(float pdfScale[2], float fwd[8], float rev[8], const double wo[3], const double wi[3],
                            const float rough[2], float etaOut, float etaIn, float etaOverride, float scale,
                            bool transport, bool additive);

// Single-precision twin (wo is not read); returns the pdf scale.
float dielectricCompensationF(float weight[8], const float wo[3], const float wi[3], const float rough[2],
                              float etaOut, float etaIn, float etaOverride, float scale, bool additive);

// The lobe code's names for the single-precision routines. `sampled` is the
// sampled (or second) direction, `wo` the given one.
//
// Conductor: adds the loss tinted by F0 (blend 1: cosine-weighted table,
// 0: flat table) and returns the factor for the pdf (1 on the roughness exit).
inline float conductorEnergyCompensation(Lanes8& weight, float pdf, const Lanes8& f0, const math::Vec3f& sampled,
                                         const math::Vec3f& wo, const float rough[2], float blend)
{
    return reflectCompensationF(weight.data(), pdf, f0.data(), sampled.data(), wo.data(), rough, blend);
}

// Dielectric: scales the weight by `scale`, adds the loss when
// multiScattering, returns the factor for the pdf. etaI is the index on wo's
// side, etaT the other side's; ownIor > 0 replaces etaT.
inline float dielectricEnergyCompensation(Lanes8& weight, const math::Vec3f& sampled, const math::Vec3f& wo,
                                          const float rough[2], float etaI, float etaT, float ownIor, float scale,
                                          bool multiScattering)
{
    return dielectricCompensationF(weight.data(), sampled.data(), wo.data(), rough, etaI, etaT, ownIor, scale,
                                   multiScattering);
}

} // namespace ox::tovra
