#pragma once
// The data section of a render-state file (.kfi), after the header of
// sdk/src/files/kfi_header.h. Blocks in order (w x h the stored resolution, every
// block one compressed block of exactly the byte count given):
//   1  host identities, descending        u64 x numHosts          version >= 5
//   2  render seconds per host            u64 x numHosts          version >= 6
//   3  XYZ sums                           12 x (w+1) x (h+1)      always
//   4  X+Y+Z per half-pixel cell          4 x (2w+1) x (2h+1)     always
//   5  sub-pixel colour cells (3 halves)  6 x 2w x 2h             version >= 7
//   6  sub-pixel auxiliary cells          8 x 2w x 2h             version >= 7
//   7  sample-count rows, one block each  h blocks of 2 x w       samplingFactor != 0
//   8, 9  double-resolution RGB8 images   3 x 2w x 2h each        version < 7 and flags bit 0
// The writer writes version 7 only (never blocks 8 and 9); blocks 1 and 2 only
// when there are hosts.
//
// The arrays are the render-state record's own memory, seen through KfiData;
// the functions here never allocate an array of the record except through the
// caller's prepare step, and only after the header's sizes have been checked
// against what is left of the file.

#include <functional>
#include <vector>

#include <ox/file.h>
#include <ox/string.h>
#include <ox/types.h>

#include <tovra_sdk/handles.h>

#include "sdk/src/files/kfi_header.h"

namespace ox::tovra {

class TileRenderState;

// A run of the record's memory that one block fills or stores.
struct KfiSpan {
    void* data = nullptr;
    u64 bytes = 0;
};

// The record's arrays as the file sees them. Spans must have exactly the
// sizes the header implies (KfiLayout); a null sampleCounts means the record
// has no sample-count map.
struct KfiData {
    std::vector<u64>* hostIds = nullptr;     // blocks 1 (resized by the reader)
    std::vector<u64>* hostSeconds = nullptr; // block 2, parallel to hostIds
    KfiSpan accumulationA;                   // block 3
    KfiSpan accumulationB;                   // block 4
    KfiSpan colorCells;                      // block 5
    KfiSpan auxCells;                        // block 6
    u32* sampleCounts = nullptr;             // w x h counts, row-major
    u32 countsWidth = 0;
    u32 countsHeight = 0;
    KfiSpan doubleRes[2];                    // blocks 8 and 9 (read only)
};

// The byte counts of the blocks for a stored resolution.
struct KfiLayout {
    u64 accumulationA = 0;
    u64 accumulationB = 0;
    u64 cells = 0; // number of sub-pixel cells, 2w x 2h
    u64 colorCells = 0;
    u64 auxCells = 0;
    u64 countRow = 0;
    u64 doubleRes = 0;

    static KfiLayout of(u32 width, u32 height);
};

// The fewest bytes the data section described by header can take in a file;
// a file with fewer bytes left after its header is truncated or lying.
u64 kfiLeastDataBytes(const KfiHeader& header);

// ---- writing ---------------------------------------------------------------------------

// The sampling factor to store for a sample-count map: 1 when the counts differ
// and the largest fits in 16 bits, largest / 65535 above that, and `stored` for
// a missing or uniform map.
float kfiSamplingFactor(const u32* counts, u64 n, float stored);
// The stored 16-bit value of one count under a sampling factor (never 0 unless
// the factor is 1 and the count's low bits are 0).
u16 kfiStoredCount(u32 count, float samplingFactor);
// A stored 16-bit value back to a count.
u32 kfiLoadedCount(u16 value, float samplingFactor);

// Brings the owner's entry of the host tables up to date, keeping them sorted
// by descending identity: an equal identity has its seconds replaced, else the
// entry is inserted before the first smaller identity (or appended).
void kfiRecordHost(std::vector<u64>& ids, std::vector<u64>& seconds, u64 host, u64 hostSeconds);

// Writes a whole file: header (with pass for the solver identity) then the
// data blocks of data. header must already describe data (resolution,
// sampling factor, flags, numHosts). False with the first message in error:
// "failed to open KFI for writing: <path>", a header message, or
// "failed to write KFI data." (followed by the reason when the finished file
// could not replace path). Every block is attempted even after a failure. The
// file is written beside path and renamed over it only once complete and on
// disk: a failed write leaves a previous file at path as it was.
bool writeKfiFile(const String& path, KfiHeader header, tovra_sdk::Node pass, const KfiData& data,
                  String* error = nullptr);

// ---- reading ---------------------------------------------------------------------------

// Reads the data section from file (positioned after header): blocks 1 to 6,
// then the sample-count rows (or, for a file without rows, every count set to
// the header's iterations) and the double-resolution images of old files.
// Any failure gives "Failed to read KFI data.": a short or broken block, a
// block whose size disagrees with the header, a span of the wrong size, or a
// header describing more data than the file has left. A failure may leave
// the arrays partly overwritten; the caller does not use them then.
bool readKfiData(File& file, const KfiHeader& header, KfiData& data, String* error = nullptr);

// Gives the record's arrays for a header that has passed every check: the
// record sizes what the header asks for (double-resolution pair, sample-count
// map, ...) and fills data; false when it cannot.
using KfiPrepare = std::function<bool(const KfiHeader& header, KfiData& data)>;

// Reads the header of path into header, checks the scene hash (a mismatch is
// refused with "KFI/scene hash mismatch: <file>/<scene>." unless force, which
// logs "Forcing-loading KFI hash <file> with scene hash <scene>." and goes
// on), checks that the rest of the file can hold the data the header
// describes, lets prepare size the record and reads the data section.
bool loadKfiFile(const String& path, KfiHeader& header, u64 sceneHash, bool force, const KfiPrepare& prepare,
                 String* error = nullptr);

// ---- the tile solvers' render-state record ---------------------------------------------

// The record's arrays as blocks (sizes as allocated).
KfiData kfiDataOf(TileRenderState& record);

// The owner's host entry brought up to date before a save: its identity and
// its seconds (restored at resume plus this render's, see kfiHostSeconds).
struct KfiHostEntry {
    u64 host = 0;
    u64 seconds = 0;
};
// Seconds restored at resume (as a float) plus the render timer's elapsed
// seconds, truncated back to whole seconds.
u64 kfiHostSeconds(u64 secondsAtStart, float elapsedSeconds);

// Writes the record to path: a copy of its stored header with no preview, the
// sampling factor of its sample-count map, the output image's size, its
// sharpness, the double-resolution flag and its host tables (with owner's
// entry recorded first, when given and the tables are not empty).
bool writeKfiRecord(TileRenderState& record, tovra_sdk::Node pass, const String& path, const KfiHostEntry* owner,
                    String* error = nullptr);

// Loads path into the record: marks it not loaded, reads and checks the file
// (see loadKfiFile), allocates the double-resolution pair and the sample-count
// map when the file needs them, reads the data and, on success, marks the
// record loaded with header as its stored header.
bool loadKfiRecord(TileRenderState& record, KfiHeader& header, const String& path, u64 sceneHash, bool force,
                   String* error = nullptr);

} // namespace ox::tovra
