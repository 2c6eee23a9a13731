// Render-state file data section: block sizes, the sample-count row coding,
// the host tables, the writer and the hardened reader, and their use by the
// tile solvers' render-state record.

#include "engine/render_state/kfi_file.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include <ox/fs.h>
#include <ox/log.h>

#include "engine/render_state/tile_render_state.h"

namespace ox::tovra {

namespace {

// Shared by readKfiData and loadKfiFile for what goes wrong after the header and hash checks, so a
// caller cannot tell a short file from a prepare step that gave up.
constexpr const char* kReadFailed = "Failed to read KFI data.";
constexpr const char* kWriteFailed = "failed to write KFI data.";

void setError(String* error, const String& text)
{
    if (error)
        *error = text;
}

// A position at or past the end gives 0; the plain unsigned subtraction would wrap to a huge count
// and defeat the size checks that rely on it.
u64 bytesLeft(const File& file)
{
    return file.len() > file.pos() ? file.len() - file.pos() : 0;
}

// Zero is the marker for a file without sample-count rows. The test is exact, so a NaN factor
// counts as having rows.
bool hasRows(const KfiHeader& header)
{
    return header.samplingFactor != 0.0f;
}

// From version 7 on the flag bit is ignored here, because no image blocks follow the rows in those
// files even when the bit is set.
bool hasDoubleRes(const KfiHeader& header)
{
    return header.version < 7 && (header.flags & KfiHeader::flagDoubleResRgb8) != 0;
}

// Reads one block into a span that must be exactly `bytes` long.
bool readSpan(File& file, const KfiSpan& span, u64 bytes)
{
    // The length is compared before the read, so a span of another size is refused without moving
    // the file position or touching its memory.
    return span.data != nullptr && span.bytes == bytes && readKfiBlock(file, span.data, bytes);
}

bool writeSpan(File& file, const KfiSpan& span, u64 bytes)
{
    return span.data != nullptr && span.bytes == bytes && writeKfiBlock(file, span.data, bytes);
}

// A float count made whole: truncated toward zero, NaN as 0, saturated at
// the top of u32 (a hostile sampling factor cannot make the cast undefined).
u32 truncateCount(float v)
{
    if (!(v > 0.0f))
        return 0;
    // As a float the bound rounds up to 4294967296, so the largest value that can reach the cast
    // is 4294967040, which fits in u32.
    if (v >= 4294967295.0f)
        return 0xffffffffu;
    return u32(v);
}

} // namespace

// For a 2 x 1 image this gives accumulationA = 12 * 3 * 2 = 72, accumulationB = 4 * 5 * 3 = 60,
// cells = 4 * 2 = 8, colorCells = 48, auxCells = 64, countRow = 4 and doubleRes = 24 bytes.
KfiLayout KfiLayout::of(u32 width, u32 height)
{
    // Widened before the arithmetic, since 2 * w or w + 1 could already wrap in 32 bits.
    const u64 w = width;
    const u64 h = height;
    KfiLayout l;
    l.accumulationA = 12 * (w + 1) * (h + 1);
    l.accumulationB = 4 * (2 * w + 1) * (2 * h + 1);
    l.cells = (2 * w) * (2 * h);
    l.colorCells = 6 * l.cells;
    l.auxCells = 8 * l.cells;
    l.countRow = 2 * w;
    l.doubleRes = 3 * l.cells;
    return l;
}

// The version and flag conditions mirror the block sequence of readKfiData. A block added there
// must be added here too, or the bound no longer matches what is read.
u64 kfiLeastDataBytes(const KfiHeader& header)
{
    // The header reader keeps w x h below 2^32, so none of these sums can wrap.
    const KfiLayout l = KfiLayout::of(header.xRes, header.yRes);
    const u64 hosts = 8 * u64(header.numHosts);
    u64 least = 0;
    if (header.version >= 5)
        least += kfiLeastStoredBytes(hosts);
    if (header.version >= 6)
        least += kfiLeastStoredBytes(hosts);
    least += kfiLeastStoredBytes(l.accumulationA) + kfiLeastStoredBytes(l.accumulationB);
    if (header.version >= 7)
        least += kfiLeastStoredBytes(l.colorCells) + kfiLeastStoredBytes(l.auxCells);
    // Each row is its own compressed block, so the minimum is paid once per row and not once for
    // the whole map.
    if (hasRows(header))
        least += u64(header.yRes) * kfiLeastStoredBytes(l.countRow);
    if (hasDoubleRes(header))
        least += 2 * kfiLeastStoredBytes(l.doubleRes);
    return least;
}

// ---- sample counts and hosts -------------------------------------------------------------

float kfiSamplingFactor(const u32* counts, u64 n, float stored)
{
    if (!counts || n == 0)
        return stored;
    u32 lo = counts[0];
    u32 hi = counts[0];
    for (u64 i = 1; i < n; ++i) {
        lo = std::min(lo, counts[i]);
        hi = std::max(hi, counts[i]);
    }
    // A uniform map needs no factor of its own. When stored is 0 no rows are written, and the
    // reader then fills the map from the header's iterations.
    if (lo == hi)
        return stored;
    if (hi <= 65535)
        return 1.0f;
    // Scales the largest count onto 65535. With hi = 131070 the factor is 2, so neighbouring
    // counts can share one stored value.
    return float(double(hi) * (1.0 / 65535.0));
}

u16 kfiStoredCount(u32 count, float samplingFactor)
{
    if (samplingFactor == 1.0f)
        return u16(count & 0xffffu);
    // Adding 0.5 before truncation rounds to nearest. With factor 2, a count of 5 becomes 3.0 and
    // is stored as 3, which kfiLoadedCount turns back into 6: the scaled form is lossy.
    const u32 v = truncateCount(float(count) / samplingFactor + 0.5f);
    const u16 low = u16(v & 0xffffu);
    // Under a scaled factor a count of 0 is raised to 1 and so loads back as roughly one factor's
    // worth of samples, not as 0.
    return low < 1 ? u16(1) : low;
}

// Reverses kfiStoredCount. Factor 1 returns the value untouched; other factors round to nearest,
// and truncateCount absorbs NaN, negative and oversized products.
u32 kfiLoadedCount(u16 value, float samplingFactor)
{
    if (samplingFactor == 1.0f)
        return value;
    return truncateCount(float(value) * samplingFactor + 0.5f);
}

void kfiRecordHost(std::vector<u64>& ids, std::vector<u64>& seconds, u64 host, u64 hostSeconds)
{
    // Both tables are indexed and inserted into with the same i, so their lengths must agree
    // first. Missing seconds start at 0.
    if (seconds.size() != ids.size())
        seconds.resize(ids.size(), 0);
    for (u64 i = 0; i < ids.size(); ++i) {
        // Larger identities come first, so the first one that is not larger settles the place.
        // With ids {9, 5} and host 7, the loop passes 9, stops at 5 and leaves {9, 7, 5}.
        if (ids[i] > host)
            continue;
        if (ids[i] == host) {
            seconds[i] = hostSeconds;
        } else {
            ids.insert(ids.begin() + i, host);
            seconds.insert(seconds.begin() + i, hostSeconds);
        }
        // Leaving at once also keeps the loop from running on over the elements the insertion has
        // just shifted.
        return;
    }
    ids.push_back(host);
    seconds.push_back(hostSeconds);
}

// For example, 3600 restored seconds plus 12.9 elapsed give 3612. A NaN, zero or negative total
// gives 0.
u64 kfiHostSeconds(u64 secondsAtStart, float elapsedSeconds)
{
    const float total = float(secondsAtStart) + elapsedSeconds;
    if (!(total > 0.0f))
        return 0;
    // The limit lies just below 2^64 (about 1.845e19), so every total that passes it can be cast
    // without overflow.
    if (total >= 1.8e19f)
        return ~u64(0);
    return u64(total);
}

// ---- writing ---------------------------------------------------------------------------------

bool writeKfiFile(const String& path, KfiHeader header, tovra_sdk::Node pass, const KfiData& data, String* error)
{
    setError(error, String());
    // Written beside the target and renamed over it once complete, so a failed
    // save keeps the previous render state whole.
    fs::TargetFile target(path);
    File file;
    if (!target.ok() || !file.open(target.temporaryPath(), File::Write, File::Binary)) {
        // A refusal by the rule of written files says why itself.
        setError(error, !target.ok() && target.errorCode() == 0
                            ? target.error()
                            : String::format("failed to open KFI for writing: %s", path.buf()));
        return false;
    }
    // The header writer fills in its own message, which is kept. Returning before commit leaves
    // the target path alone.
    if (!header.write(pass, file, error)) {
        file.close();
        return false;
    }

    const KfiLayout l = KfiLayout::of(header.xRes, header.yRes);
    bool ok = true;
    if (header.numHosts > 0) {
        const u64 bytes = 8 * u64(header.numHosts);
        // The vectors must hold exactly numHosts entries, because the byte count below comes from
        // the header and not from the vectors.
        const bool tables = data.hostIds && data.hostSeconds && data.hostIds->size() == header.numHosts &&
                            data.hostSeconds->size() == header.numHosts;
        // The write stands to the left of ok, so an earlier failure does not short-circuit it. The
        // same order is used for the blocks that follow.
        ok = tables && writeKfiBlock(file, data.hostIds->data(), bytes) && ok;
        ok = tables && writeKfiBlock(file, data.hostSeconds->data(), bytes) && ok;
    }
    ok = writeSpan(file, data.accumulationA, l.accumulationA) && ok;
    ok = writeSpan(file, data.accumulationB, l.accumulationB) && ok;
    ok = writeSpan(file, data.colorCells, l.colorCells) && ok;
    ok = writeSpan(file, data.auxCells, l.auxCells) && ok;

    if (hasRows(header)) {
        const bool map = data.sampleCounts && data.countsWidth == header.xRes && data.countsHeight == header.yRes;
        if (!map) {
            ok = false;
        } else {
            // One row buffer is reused for the whole map; each row is converted to 16 bits and
            // stored as a separate block.
            std::vector<u16> row(header.xRes);
            for (u32 y = 0; y < header.yRes; ++y) {
                const u32* counts = data.sampleCounts + u64(y) * header.xRes;
                for (u32 x = 0; x < header.xRes; ++x)
                    row[x] = kfiStoredCount(counts[x], header.samplingFactor);
                ok = writeKfiBlock(file, row.data(), l.countRow) && ok;
            }
        }
    }
    // The file is closed before commit puts it in place, and a failure reported by close counts
    // like a failed block.
    ok = file.close() && ok;
    if (!ok) {
        setError(error, String(kWriteFailed));
        return false;
    }
    if (!target.commit()) {
        setError(error, String::format("%s %s", kWriteFailed, target.error().buf()));
        return false;
    }
    return true;
}

// ---- reading ---------------------------------------------------------------------------------

bool readKfiData(File& file, const KfiHeader& header, KfiData& data, String* error)
{
    setError(error, String());
    auto fail = [error]() {
        setError(error, String(kReadFailed));
        return false;
    };
    // Nothing is sized from the header before the file is known to be able to hold it.
    if (u64(header.xRes) * u64(header.yRes) > 0xffffffffull || kfiLeastDataBytes(header) > bytesLeft(file))
        return fail();

    const KfiLayout l = KfiLayout::of(header.xRes, header.yRes);
    bool ok = true;
    if (header.version >= 5) {
        // Both tables are required from version 5 on, even though a version 5 file carries no
        // seconds: these are then left at the zeros assigned below.
        if (!data.hostIds || !data.hostSeconds)
            return fail();
        const u64 bytes = 8 * u64(header.numHosts);
        data.hostIds->assign(header.numHosts, 0);
        ok = (bytes != 0 && readKfiBlock(file, data.hostIds->data(), bytes)) && ok;
        data.hostSeconds->assign(header.numHosts, 0);
        if (header.version >= 6)
            ok = (bytes != 0 && readKfiBlock(file, data.hostSeconds->data(), bytes)) && ok;
    }
    // Cleared by the span's own length, before readSpan compares it with the layout. A refused
    // block therefore leaves zeros here and not the sums of an earlier render.
    for (const KfiSpan* span : {&data.accumulationA, &data.accumulationB})
        if (span->data)
            std::memset(span->data, 0, span->bytes);
    ok = readSpan(file, data.accumulationA, l.accumulationA) && ok;
    ok = readSpan(file, data.accumulationB, l.accumulationB) && ok;
    if (header.version >= 7) {
        ok = readSpan(file, data.colorCells, l.colorCells) && ok;
        ok = readSpan(file, data.auxCells, l.auxCells) && ok;
    }
    // Failures of the blocks so far are gathered and acted on here, before any count is
    // overwritten.
    if (!ok)
        return fail();

    const bool map = data.sampleCounts && data.countsWidth == header.xRes && data.countsHeight == header.yRes;
    if (hasRows(header)) {
        if (!map)
            return fail();
        std::vector<u16> row(header.xRes);
        for (u32 y = 0; y < header.yRes; ++y) {
            // Rows are decoded straight into the map, so a failure midway leaves the earlier rows
            // already replaced.
            if (!readKfiBlock(file, row.data(), l.countRow))
                return fail();
            u32* counts = data.sampleCounts + u64(y) * header.xRes;
            for (u32 x = 0; x < header.xRes; ++x)
                counts[x] = kfiLoadedCount(row[x], header.samplingFactor);
        }
    } else if (data.sampleCounts) {
        // Without rows every pixel gets the low 32 bits of the header's iterations. The map's own
        // size is used, as nothing has required it to match the header.
        std::fill(data.sampleCounts, data.sampleCounts + u64(data.countsWidth) * data.countsHeight,
                  u32(header.iterations & 0xffffffffu));
    }

    if (hasDoubleRes(header)) {
        if (!readSpan(file, data.doubleRes[0], l.doubleRes) || !readSpan(file, data.doubleRes[1], l.doubleRes))
            return fail();
    }
    return true;
}

bool loadKfiFile(const String& path, KfiHeader& header, u64 sceneHash, bool force, const KfiPrepare& prepare,
                 String* error)
{
    setError(error, String());
    File file;
    if (!header.read(path, file, error)) {
        file.close();
        return false;
    }
    // Checked before anything in the record is sized, so a file of another scene is turned away
    // early. With force the mismatch is only logged.
    if (header.sceneHash != sceneHash) {
        if (!force) {
            file.close();
            setError(error, String::format("KFI/scene hash mismatch: %llu/%llu.", (unsigned long long)header.sceneHash,
                                           (unsigned long long)sceneHash));
            return false;
        }
        logWarning("Forcing-loading KFI hash %llu with scene hash %llu.", (unsigned long long)header.sceneHash,
                   (unsigned long long)sceneHash);
    }
    KfiData data;
    // The order of the operands matters: the size check must pass before prepare may allocate, and
    // an empty prepare is tested because calling an empty std::function throws. readKfiData
    // repeats the size check for callers that reach it directly.
    const bool ok = kfiLeastDataBytes(header) <= bytesLeft(file) && prepare && prepare(header, data) &&
                    readKfiData(file, header, data, error);
    file.close();
    if (!ok)
        setError(error, String(kReadFailed));
    return ok;
}

// ---- the tile solvers' render-state record ------------------------------------------------------

namespace {

template <class Image>
KfiSpan spanOf(Image& image)
{
    // An empty image becomes a null span, which readSpan and writeSpan both refuse. A block the
    // header asks for thus fails instead of being skipped.
    if (image.empty())
        return KfiSpan();
    return KfiSpan{image.pixels, image.pixelCount() * sizeof(*image.pixels)};
}

} // namespace

// The result borrows the record's memory and owns nothing. It must be taken again after any image
// of the record is created or cleared.
KfiData kfiDataOf(TileRenderState& record)
{
    KfiData d;
    d.hostIds = &record.hostIds;
    d.hostSeconds = &record.hostSecondsTable;
    d.accumulationA = spanOf(record.imageA);
    d.accumulationB = spanOf(record.imageB);
    d.colorCells = spanOf(record.colorCells);
    d.auxCells = spanOf(record.auxCells);
    if (!record.sampleCounts.empty()) {
        d.sampleCounts = record.sampleCounts.pixels;
        d.countsWidth = record.sampleCounts.width;
        d.countsHeight = record.sampleCounts.height;
    }
    d.doubleRes[0] = spanOf(record.doubleRes[0]);
    d.doubleRes[1] = spanOf(record.doubleRes[1]);
    return d;
}

bool writeKfiRecord(TileRenderState& record, tovra_sdk::Node pass, const String& path, const KfiHostEntry* owner,
                    String* error)
{
    // Works on a copy, so the adjustments below do not reach the record's stored header. The host
    // tables, in contrast, are updated in the record itself.
    KfiHeader header = record.header;
    header.previewXRes = header.previewYRes = 0;
    header.preview.clear();
    const u32* counts = record.sampleCounts.empty() ? nullptr : record.sampleCounts.pixels;
    header.samplingFactor = kfiSamplingFactor(counts, record.sampleCounts.pixelCount(), header.samplingFactor);
    header.xRes = record.output.width;
    header.yRes = record.output.height;
    header.sharpness = record.sharpness;
    // Assigned, not merged: other flag bits of the stored header are dropped, and the bit needs
    // both images of the pair.
    header.flags = (!record.doubleRes[0].empty() && !record.doubleRes[1].empty()) ? KfiHeader::flagDoubleResRgb8 : 0;
    if (!record.hostIds.empty() && owner)
        kfiRecordHost(record.hostIds, record.hostSecondsTable, owner->host, owner->seconds);
    // Taken after kfiRecordHost, which may have added an entry. writeKfiFile refuses tables whose
    // length differs from this number.
    header.numHosts = u32(record.hostIds.size());
    return writeKfiFile(path, header, pass, kfiDataOf(record), error);
}

bool loadKfiRecord(TileRenderState& record, KfiHeader& header, const String& path, u64 sceneHash, bool force,
                   String* error)
{
    // Cleared first, so each failing path below leaves the record marked as not loaded.
    record.loaded = false;
    record.header.iterations = 0;
    // Runs inside loadKfiFile once the header, the hash and the remaining file size have been
    // checked. Images that already exist are kept whatever their size; readKfiData later refuses
    // those that do not fit the blocks it reads.
    const KfiPrepare prepare = [&record](const KfiHeader& h, KfiData& data) {
        if ((h.flags & KfiHeader::flagDoubleResRgb8) != 0 &&
            (record.doubleRes[0].empty() || record.doubleRes[1].empty())) {
            // The doubled sides are passed on as 32-bit values. A width of 2^31 would double to 0,
            // so it is refused here.
            if (u64(h.xRes) * 2 > 0xffffffffull || u64(h.yRes) * 2 > 0xffffffffull)
                return false;
            if (!record.doubleRes[0].create(2 * h.xRes, 2 * h.yRes) ||
                !record.doubleRes[1].create(2 * h.xRes, 2 * h.yRes)) {
                // Both are cleared when either fails, so the pair is not left half allocated for
                // the next attempt.
                record.doubleRes[0].clear();
                record.doubleRes[1].clear();
                return false;
            }
        }
        if (h.samplingFactor != 0.0f && record.sampleCounts.empty() && !record.sampleCounts.create(h.xRes, h.yRes))
            return false;
        // Taken after the allocations above, since spans made earlier would not show the new
        // images.
        data = kfiDataOf(record);
        return true;
    };
    if (!loadKfiFile(path, header, sceneHash, force, prepare, error))
        return false;
    record.loaded = true;
    record.header = header;
    return true;
}

} // namespace ox::tovra
