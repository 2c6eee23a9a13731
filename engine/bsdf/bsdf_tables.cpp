/*
 * Unpacks two embedded blobs into process-wide lookup tables and uses them to correct the weights
 * and pdfs of rough reflection and dielectric samples. initBsdfTables does the unpacking once
 * under a mutex, and startBsdfTables can run it ahead on a helper; both lead to decodeBsdfTables,
 * which checks the block layout as it fills bsdfTables. The compensation functions turn roughness
 * and direction cosines into a cell index, with iorSliceIndex picking the dielectric slice, and
 * read without locking, so initialisation must have returned first. While the tables are empty
 * they add no loss and give a pdf scale of 1.
 */
#include "engine/bsdf/bsdf_tables.h"

#include <atomic>
#include <bit>
#include <cmath>
#include <cstring>
#include <future>
#include <mutex>

#include <ox/compress.h>
#include <ox/file.h>

#include "engine/data/bsdf_blobs.h"
#include "engine/runtime/parallel.h"

namespace ox::tovra {

// readFloat copies blob bytes straight into a float, so another byte order would need a swap
// there.
static_assert(std::endian::native == std::endian::little, "the table blobs hold little-endian f32");
static_assert(sizeof(BsdfTablePair) == 8);

BsdfTableSet bsdfTables;
float bsdfIorSlices[kBsdfIorSliceCount];
u8 bsdfIorSliceLookup[128];

namespace {

constexpr u64 kDielectricEntries = kBsdfIorSliceCount * kBsdfTableCells;
// A reflection block holds three interleaved floats per cell, 786,432 bytes; a dielectric slice
// block holds one, 262,144 bytes.
constexpr u64 kReflectBlockBytes = kBsdfTableCells * 3 * sizeof(float);
constexpr u64 kSliceBlockBytes = kBsdfTableCells * sizeof(float);
constexpr float kMinRoughness = 0.00390625f; // 1/256

// Initialisation state, written only under bsdfTablesMutex; `attempted` is
// also read without it, by startBsdfTables.
std::atomic<bool> attempted{false};
// A plain bool is enough, as it is read and written only in initBsdfTables with the mutex held.
bool succeeded = false;

// The bounds come to about 2^((k + 1) / 8), from 1.09 up to about 4, so each slice spans a
// constant ratio of indices rather than a constant difference.
void computeSliceBounds()
{
    for (u32 k = 0; k < kBsdfIorSliceCount; ++k)
        bsdfIorSlices[k] = std::pow(1.0001f, 866.48f * static_cast<float>(k + 1));
    const float span = bsdfIorSlices[kBsdfIorSliceCount - 1] - 1.0f;
    for (u32 j = 0; j < 128; ++j) {
        // The edges cut the range from 1 to the last bound into 128 equal steps, each about 3 /
        // 128 = 0.023 wide.
        const float edge = 1.0f + (static_cast<float>(j) * 0.0078125f) * 0.99999994f * span;
        u32 a = 0;
        // The search stops at the last index whether or not that bound lies above the edge, so the
        // result is at most 15.
        while (a < kBsdfIorSliceCount - 1 && !(bsdfIorSlices[a] > edge))
            ++a;
        bsdfIorSliceLookup[j] = static_cast<u8>(a);
    }
}

// The bounds are there from load time, so slice lookups never see zeros.
const bool slicesReady = (computeSliceBounds(), true);

bool allocSet(BsdfTableSet& set)
{
    // Each create call stands to the left of ok, so the remaining tables are still tried after one
    // has failed. Tables that already have entries are kept as they are.
    bool ok = true;
    if (set.cos.empty())
        ok = set.cos.create(kBsdfTableCells) && ok;
    if (set.flat.empty())
        ok = set.flat.create(kBsdfTableCells) && ok;
    if (set.dielectricDenser.empty())
        ok = set.dielectricDenser.create(kDielectricEntries) && ok;
    if (set.dielectricRarer.empty())
        ok = set.dielectricRarer.create(kDielectricEntries) && ok;
    return ok;
}

// A zlib block of the blobs, found but not yet inflated.
struct StoredBlock {
    const unsigned char* payload = nullptr;
    u64 stored = 0;
};

// Reads the head of the block at p (which must lie within [p, end)), checks
// that it is a zlib block of exactly `expected` unpacked bytes whose stored
// bytes are all at hand, and moves p past it.
bool locateBlock(const unsigned char*& p, const unsigned char* end, u64 expected, StoredBlock& block)
{
    // The pointer order is tested first because a negative difference would turn into a huge
    // unsigned size. The whole head must be present before it is decoded.
    if (end < p || static_cast<u64>(end - p) < compressedBlockHeaderSize)
        return false;
    Compression c = Compression::None;
    u64 stored = 0, uncompressed = 0;
    unsigned char* payload = nullptr;
    if (!File::decodeRawFileBlock(p, c, stored, uncompressed, payload))
        return false;
    // The stored size is compared with the bytes left, so payload + stored is formed only once it
    // is known to stay within the blob.
    if (c != Compression::Zlib || uncompressed != expected || stored > static_cast<u64>(end - payload))
        return false;
    block = {payload, stored};
    p = payload + stored;
    return true;
}

// Inflates a located block, which must give exactly `expected` bytes.
bool inflateBlock(const StoredBlock& block, u64 expected, ds::Vector<unsigned char>& out)
{
    out = ox::decompress(block.payload, block.stored, false, expected);
    return out.size() == expected;
}

float readFloat(const unsigned char* bytes, u64 index)
{
    // memcpy is used because a byte buffer need not be aligned for float; index counts floats, not
    // bytes.
    float v;
    std::memcpy(&v, bytes + index * sizeof(float), sizeof(float));
    return v;
}

// Acceptance rates lie in (0, 1] and losses are finite: a table that breaks
// this would divide by zero in the compensation.
bool plausible(float x, float loss) { return x > 0.0f && x <= 1.0f && std::isfinite(loss); }

// Cell column (or row) of a value in [0, 1]: anything at or past 256 cells,
// negative or not a number reads the last cell.
inline u32 cellOf(float v)
{
    // For example, 0.5 gives 128 and cell 128, while 1.0 gives 256 and falls back to cell 255. The
    // range test has to come before the cast, since converting an out-of-range float to an
    // unsigned integer is undefined.
    const float s = 256.0f * v;
    return s >= 0.0f && s < 256.0f ? static_cast<u32>(s) : 255u;
}

// One smooth axis is enough to skip the correction, even if the other is rough.
inline bool roughnessExit(const float rough[2])
{
    return rough[0] < kMinRoughness || rough[1] < kMinRoughness;
}

// Gives the index of the row's first cell, to which a column from cellOf is added. Roughness (0.2,
// 0.6) becomes 0.44, which is row 112 and offset 28,672. Row and column are both at most 255, so
// the sum never passes 65,535.
inline u32 rowOf(const float rough[2]) { return cellOf(tableRoughness(rough[0], rough[1])) * 256u; }

// Looks at allocation alone, testing the first and the last table that allocSet creates. Whether
// the contents are valid is told by the result of initBsdfTables.
inline bool tablesReady() { return !bsdfTables.cos.empty() && !bsdfTables.dielectricRarer.empty(); }

} // namespace

bool allocBsdfTables()
{
    computeSliceBounds();
    return allocSet(bsdfTables);
}

// The reflection blob is one block of (x, y, z) triples. The dielectric blob is 32 blocks, a
// denser one and then a rarer one for each slice. On failure `out` may already be allocated and
// partly filled, so its contents count only when this returns true.
bool decodeBsdfTables(BsdfTableSet& out, const unsigned char* reflect, u64 reflectSize,
                      const unsigned char* dielectric, u64 dielectricSize)
{
    if (!allocSet(out) || reflect == nullptr || dielectric == nullptr)
        return false;

    const unsigned char* p = reflect;
    const unsigned char* end = reflect + reflectSize;
    StoredBlock reflectBlock;
    ds::Vector<unsigned char> scratch;
    // The block must end exactly where the blob does, so trailing bytes are refused as well as
    // missing ones.
    if (!locateBlock(p, end, kReflectBlockBytes, reflectBlock) || p != end ||
        !inflateBlock(reflectBlock, kReflectBlockBytes, scratch))
        return false;
    for (u64 i = 0; i < kBsdfTableCells; ++i) {
        const float x = readFloat(scratch.data(), 3 * i);
        const float y = readFloat(scratch.data(), 3 * i + 1);
        const float z = readFloat(scratch.data(), 3 * i + 2);
        if (!plausible(x, y) || !std::isfinite(z))
            return false;
        // Both tables get the same x, which lets a reader take the acceptance rate from either.
        out.cos[i] = {x, y};
        out.flat[i] = {x, z};
    }

    // The slices' blocks are found one after the other (each head gives the
    // next one's place), then inflated side by side: inflating all 32 in a
    // row was most of a render's preparation.
    StoredBlock denserBlocks[kBsdfIorSliceCount];
    StoredBlock rarerBlocks[kBsdfIorSliceCount];
    p = dielectric;
    end = dielectric + dielectricSize;
    for (u64 s = 0; s < kBsdfIorSliceCount; ++s) {
        if (!locateBlock(p, end, kSliceBlockBytes, denserBlocks[s]) ||
            !locateBlock(p, end, kSliceBlockBytes, rarerBlocks[s]))
            return false;
    }
    // After the 32nd block nothing may be left over.
    if (p != end)
        return false;
    // Several slices may fail at once on different threads, hence the atomic flag. A failure ends
    // only its own slice; the others still run.
    std::atomic<bool> ok{true};
    // The body refers to locals of this function, so parallelFor must have finished every slice
    // before it returns.
    parallelFor(kBsdfIorSliceCount, [&](u64 s) {
        ds::Vector<unsigned char> denser, rarer;
        if (!inflateBlock(denserBlocks[s], kSliceBlockBytes, denser) ||
            !inflateBlock(rarerBlocks[s], kSliceBlockBytes, rarer)) {
            ok.store(false);
            return;
        }
        for (u64 i = 0; i < kBsdfTableCells; ++i) {
            // The dielectric blocks carry only losses; x comes from the reflection table, which
            // therefore has to be filled before this loop starts.
            const float x = out.cos[i].first;
            const float d = readFloat(denser.data(), i);
            const float r = readFloat(rarer.data(), i);
            if (!std::isfinite(d) || !std::isfinite(r)) {
                ok.store(false);
                return;
            }
            // Each slice writes its own 65,536 entries, slice 3 for instance 196,608 to 262,143,
            // so the threads need no lock between them.
            out.dielectricDenser[s * kBsdfTableCells + i] = {x, d};
            out.dielectricRarer[s * kBsdfTableCells + i] = {x, r};
        }
    });
    return ok.load();
}

bool initBsdfTables()
{
    std::lock_guard<std::mutex> lock(bsdfTablesMutex);
    // Relaxed order is enough here because the mutex already orders this read after the earlier
    // caller's writes.
    if (attempted.load(std::memory_order_relaxed))
        return succeeded;
    // Set before the decode rather than after it, so a failure is final and startBsdfTables stops
    // launching helpers while the decode is still running.
    attempted.store(true, std::memory_order_release);
    // The dielectric blob's stream, most of the decode, unpacks in one piece:
    // a helper unpacks it while the tables are allocated and the reflection
    // blob is unpacked. The loaders are still called one at a time per blob,
    // and both under the lock held here.
    std::future<const ds::Vector<unsigned char>*> unpacked = startBeside([] { return &internalBsdfBlob2(); });
    const bool allocated = allocBsdfTables();
    const ds::Vector<unsigned char>& reflect = internalBsdfBlob1();
    // The helper's result is collected before the allocation check, so the unpacking is over on
    // the early return too.
    const ds::Vector<unsigned char>& dielectric = *unpacked.get();
    if (!allocated)
        return false;
    succeeded = decodeBsdfTables(bsdfTables, reflect.data(), reflect.size(), dielectric.data(), dielectric.size());
    return succeeded;
}

std::future<bool> startBsdfTables()
{
    // True means that a decode has begun, not that it has ended. Two callers that both still see
    // false may each start a helper; the second then waits on the mutex and gets the first one's
    // result.
    if (attempted.load(std::memory_order_acquire))
        return {};
    return startBeside(initBsdfTables);
}

u32 iorSliceIndex(float q)
{
    (void)slicesReady;
    // Written as a negated comparison so that NaN is caught as well.
    if (!(q >= 1.0f))
        return 0;
    // Taking the last slice here also keeps very large or infinite ratios away from the integer
    // cast below.
    if (q >= bsdfIorSlices[14])
        return 15;
    const float span = bsdfIorSlices[15] - 1.0f;
    // A step is about 0.023 wide and neighbouring bounds are at least 0.09 apart, so a step holds
    // at most one bound and a single comparison settles the slice. For q = 1.42, j is 17 and the
    // lookup gives bound 3 (1.414); q is not below it, so the slice is 4.
    const u32 j = static_cast<u32>((q - 1.0f) / span * 128.0f);
    const u32 a = bsdfIorSliceLookup[j < 128 ? j : 127];
    return q >= bsdfIorSlices[a] ? a + 1 : a;
}

float tableRoughness(float rx, float ry)
{
    if (rx == ry)
        return rx;
    const float lo = rx < ry ? rx : ry;
    const float hi = rx < ry ? ry : rx;
    // The weight of the larger axis grows from 0.5 for nearly equal axes to 0.75 when they differ
    // by 1. For (0.2, 0.6) it is 0.6, giving 0.4 * 0.2 + 0.6 * 0.6 = 0.44.
    const float t = (hi - lo) * 0.25f + 0.5f;
    return (1.0f - t) * lo + t * hi;
}

void reflectCompensation(float pdfScale[2], float fwd[8], float rev[8], double /*pdf*/, double /*pdfRev*/,
                         const float tint[8], const double wo[3], const double wi[3], const float rough[2],
                         bool transport, bool cosineTable)
{
    // Set first, so that the early return leaves both pdfs unchanged.
    pdfScale[0] = 1.0f;
    pdfScale[1] = 1.0f;
    if (roughnessExit(rough) || !tablesReady())
        return;
    const u32 row = rowOf(rough);
    const Vector<BsdfTablePair>& T = cosineTable ? bsdfTableCos : bsdfTableFlat;
    // Both directions share one row and differ only in column. A negative cosine reads the last
    // column, as cellOf does not take the absolute value.
    const BsdfTablePair o = T[row + cellOf(static_cast<float>(wo[2]))];
    const BsdfTablePair in = T[row + cellOf(static_cast<float>(wi[2]))];
    const float xO = o.first, yO = o.second, xI = in.first, yI = in.second;

    if (cosineTable) {
        // The loss of the direction whose table row is read, weighted by the
        // cosine of the direction the weight belongs to.
        if (transport) {
            const float addF = static_cast<float>(static_cast<double>(yO) * wo[2]);
            const float addR = static_cast<float>(static_cast<double>(yI) * wi[2]);
            // Only one of the two weights gets the ratio of acceptance rates: fwd with transport,
            // rev without. With xI = 0.8 and xO = 0.9 the factor is 0.889 here and 1.125 in the
            // other branch.
            const float ratio = xI / xO;
            for (int l = 0; l < 8; ++l) {
                fwd[l] = fwd[l] * ratio + tint[l] * addF;
                rev[l] = rev[l] + tint[l] * addR;
            }
        } else {
            const float addF = static_cast<float>(static_cast<double>(yI) * wo[2]);
            const float addR = static_cast<float>(static_cast<double>(yO) * wi[2]);
            const float ratio = xO / xI;
            for (int l = 0; l < 8; ++l) {
                fwd[l] = fwd[l] + tint[l] * addF;
                rev[l] = rev[l] * ratio + tint[l] * addR;
            }
        }
    } else if (transport) {
        // The cap keeps a grazing wi from blowing up the added loss: cosines of 0.8 and 0.01 would
        // give 80 and are held to 16. If both cosines are zero the quotient is NaN, and fmin
        // returns 16.
        const float k = std::fmin(static_cast<float>(wo[2] / wi[2]), 16.0f);
        const float ratio = xI / xO;
        for (int l = 0; l < 8; ++l) {
            fwd[l] = fwd[l] * ratio + tint[l] * (k * yO);
            rev[l] = rev[l] + tint[l] * yI;
        }
    } else {
        const float k = std::fmin(static_cast<float>(wi[2] / wo[2]), 16.0f);
        const float ratio = xO / xI;
        for (int l = 0; l < 8; ++l) {
            fwd[l] = fwd[l] + tint[l] * yI;
            rev[l] = rev[l] * ratio + tint[l] * (k * yO);
        }
    }
    // The decode accepts only x in (0, 1], so the division is defined and the scale is at least 1;
    // x = 0.8 gives 1.25.
    pdfScale[0] = 1.0f / xI;
    pdfScale[1] = 1.0f / xO;
}

float reflectCompensationF(float weight[8], float /*unused*/, const float tint[8], const float wo[3],
                           const float wi[3], const float rough[2], float blend)
{
    if (roughnessExit(rough) || !tablesReady())
        return 1.0f;
    // One index serves both tables, since they share the same cell layout.
    const u32 i = rowOf(rough) + cellOf(wi[2]);
    const float X = bsdfTableCos[i].first;
    const float Y = bsdfTableCos[i].second;
    const float Z = bsdfTableFlat[i].second;
    float s;
    if (blend >= 1.0f)
        s = wo[2] * Y;
    else if (blend <= 0.0f)
        s = Z;
    else
        s = blend * Y + (1.0f - blend) * Z; // no cosine factor in the blend
    for (int l = 0; l < 8; ++l)
        weight[l] = weight[l] + s * tint[l];
    return 1.0f / X;
}

void dielectricCompensation(float pdfScale[2], float fwd[8], float rev[8], const double wo[3], const double wi[3],
                            const float rough[2], float etaOut, float etaIn, float etaOverride, float scale,
                            bool transport, bool additive)
{
    // Applies the plain scale to both weights and leaves the pdfs alone; every early exit goes
    // through it.
    auto fallback = [&] {
        pdfScale[0] = 1.0f;
        pdfScale[1] = 1.0f;
        for (int l = 0; l < 8; ++l) {
            fwd[l] *= scale;
            rev[l] *= scale;
        }
    };

    float q;
    if (etaOverride > 0.0f) {
        // With an override only directions above the surface are compensated; zero, negative and
        // NaN cosines take the plain scale.
        if (!(wo[2] > 0.0)) {
            fallback();
            return;
        }
        q = etaOut / etaOverride;
    } else {
        q = etaOut / etaIn;
    }
    // No compensation within one per cent of index matching (or for a NaN ratio).
    if (roughnessExit(rough) || !(q < 0.990099f || q > 1.01f) || !tablesReady()) {
        fallback();
        return;
    }

    const u32 row = rowOf(rough);
    const bool rarerSide = q >= 1.0f;
    // The slices cover ratios from 1 upwards, so a ratio below 1 is inverted first. Ratios 1.5 and
    // 1 / 1.5 both use slice 4 and differ only in the table they read.
    const u64 slice = static_cast<u64>(iorSliceIndex(rarerSide ? q : 1.0f / q)) * kBsdfTableCells;
    const Vector<BsdfTablePair>& T = rarerSide ? bsdfTableDielectricRarer : bsdfTableDielectricDenser;
    // A wo below the surface sees the interface from the other side, where the relative index is
    // inverted. Its cell therefore comes from the opposite table at the same slice, with the
    // absolute cosine.
    const Vector<BsdfTablePair>& other = rarerSide ? bsdfTableDielectricDenser : bsdfTableDielectricRarer;
    const BsdfTablePair in = T[slice + row + cellOf(static_cast<float>(wi[2]))];
    BsdfTablePair o;
    if (wo[2] > 0.0)
        o = T[slice + row + cellOf(static_cast<float>(wo[2]))];
    else
        o = other[slice + row + cellOf(static_cast<float>(std::fabs(wo[2])))];
    const float xI = in.first, yI = in.second, xO = o.first, yO = o.second;

    float sum = 0.0f;
    for (int l = 0; l < 8; ++l)
        sum += rev[l];
    // The scaled mean of rev over the eight lanes, taken before the loops below change rev. It is
    // a divisor in the additive cases, so a tiny, negative or NaN mean takes the plain scale.
    const float w = sum * 0.125f * scale;
    if (!(w > 1e-9f)) {
        fallback();
        return;
    }

    if (transport) {
        if (additive) {
            // rev gets the loss as a sum, while fwd gets the matching relative gain as a factor.
            // With w = 0.2 and yO = 0.05, the mean of rev rises to 0.25 and g is 1.25.
            const float g = std::fmin((yO + w) / w, 16.0f);
            const float f = (xI / xO) * scale * g;
            for (int l = 0; l < 8; ++l) {
                fwd[l] = fwd[l] * f;
                rev[l] = rev[l] * scale + yO;
            }
        } else {
            const float f = (xI / xO) * scale;
            for (int l = 0; l < 8; ++l) {
                fwd[l] = fwd[l] * f;
                rev[l] = rev[l] * scale;
            }
        }
    } else {
        if (additive) {
            // The roles swap: fwd takes the sum and rev the factor, with the loss now read at wi.
            const float g = std::fmin((yI + w) / w, 16.0f);
            const float f = (xO / xI) * scale * g;
            for (int l = 0; l < 8; ++l) {
                fwd[l] = fwd[l] * scale + yI;
                rev[l] = rev[l] * f;
            }
        } else {
            const float f = (xO / xI) * scale;
            for (int l = 0; l < 8; ++l) {
                fwd[l] = fwd[l] * scale;
                rev[l] = rev[l] * f;
            }
        }
    }
    pdfScale[0] = 1.0f / xI;
    pdfScale[1] = 1.0f / xO;
}

float dielectricCompensationF(float weight[8], const float* /*wo*/, const float wi[3], const float rough[2],
                              float etaOut, float etaIn, float etaOverride, float scale, bool additive)
{
    // Scaling comes first, so every return below already carries it.
    for (int l = 0; l < 8; ++l)
        weight[l] *= scale;
    if (!tablesReady())
        return 1.0f;
    const u32 i = rowOf(rough) + cellOf(wi[2]);
    if (etaOverride > 0.0f)
        return 1.0f / bsdfTableCos[i].first;

    const float q = etaOut / etaIn;
    // A NaN ratio fails both comparisons and so leaves here as well.
    if (roughnessExit(rough) || !(q < 0.990099f || q > 1.01f))
        return 1.0f;
    const bool rarerSide = q >= 1.0f;
    const u64 slice = static_cast<u64>(iorSliceIndex(rarerSide ? q : 1.0f / q)) * kBsdfTableCells;
    // The highest index is 15 * 65,536 + 65,535 = 1,048,575, the last entry of a dielectric table.
    const BsdfTablePair c = (rarerSide ? bsdfTableDielectricRarer : bsdfTableDielectricDenser)[slice + i];
    if (additive) {
        for (int l = 0; l < 8; ++l)
            weight[l] += c.second;
    }
    return 1.0f / c.first;
}

} // namespace ox::tovra
