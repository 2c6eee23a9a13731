#pragma once
// The header of a render-state file (.kfi) and the resume check built on it.
//
// A render-state file lets a legacy solver continue a render later: a fixed
// header naming the scene (by hash), the solver, the resolution and the
// iteration count, then compressed data blocks with the accumulation arrays.
// The SDK needs only the header (to tell whether a file on disk can be
// resumed, and to carry render states over when a scene is saved under a new
// name); the engine adds the data blocks on top of this file.
//
// Byte layout (little-endian, no padding):
//   "KFI", u64 version, u64 sceneHash, u64 iterations,
//   u32 previewXRes, u32 previewYRes, [preview block when both are non-zero],
//   u32 xRes, u32 yRes, f32 samplingFactor, f32 sharpness, u32 flags,
//   [u32 numHosts, version >= 5], [u64 idSolver, version >= 6].
// Files are written as version 7 and read back to version 4; a higher version
// is read as version 7.
//
// These files come from anywhere: the readers check every size against the
// bytes left in the file before allocating, and fail with a message instead.

#include <ox/ds/vector.h>
#include <ox/file.h>
#include <ox/string.h>
#include <ox/types.h>

#include <tovra_sdk/handles.h>

namespace ox::tovra {

struct KfiHeader {
    static constexpr u64 writtenVersion = 7;
    static constexpr u64 oldestVersion = 4;
    // Bit 0 of flags: the render kept the pair of double-resolution RGB8 images.
    static constexpr u32 flagDoubleResRgb8 = 1;

    char id[3] = {0, 0, 0};
    u64 version = 0;
    u64 sceneHash = 0;
    u64 iterations = 0;
    u32 previewXRes = 0;
    u32 previewYRes = 0;
    ds::Vector<unsigned char> preview; // RGB8, previewXRes x previewYRes x 3 bytes
    u32 xRes = 0;
    u32 yRes = 0;
    float samplingFactor = 0.0f; // scale of the sample-count rows; 0: uniform sampling
    float sharpness = 0.0f;
    u32 flags = 0;
    u32 numHosts = 0;  // version >= 5
    u64 idSolver = 0;  // version >= 6

    // Every field back to zero, the preview emptied.
    void reset();

    // Writes the header at the file's position: "KFI" and version 7 whatever
    // id and version hold. idSolver becomes the hash of the pass's "solver"
    // text for a "beautyPass", else 0. The preview goes out only when its
    // byte count is exactly previewXRes x previewYRes x 3; otherwise both
    // sizes are written as 0. False with the message of the first failing
    // field in error (cleared first, when given).
    bool write(tovra_sdk::Node pass, File& file, String* error = nullptr);

    // Resets the record, opens path for binary reading into file and reads the
    // header; on success file is positioned at the first data block. False
    // with the message of the first failure in error (cleared first).
    bool read(const String& path, File& file, String* error = nullptr);
    // read on a file of its own, closed again afterwards.
    bool readFile(const String& path, String* error = nullptr);
    bool readFile(const String& path, String& error) { return readFile(path, &error); }

    // Whether a render of pass may resume from this header for a scene whose
    // hash is sceneHash: version 7 or later, the pass's "resume" mode not
    // "disabled", the same solver (when the file names one), the camera's
    // resolution, and, except in "byName" mode, the same scene hash. Only the
    // solver and resolution mismatches are logged.
    bool canResume(tovra_sdk::Node pass, u64 sceneHash) const;
};

// Reads the header of path and asks canResume; false for any unreadable file.
bool canResumeKfiFile(const String& path, tovra_sdk::Node pass, u64 sceneHash);

// Reads one stored array of exactly bytes bytes into dst: a compressed block
// whose stated uncompressed size is bytes, or, when the next byte is not '.',
// the bytes as they are. Sizes are checked against what is left of the file
// (and the most a zlib stream of the stored length can inflate to) before
// anything is allocated. False for bytes = 0, a null dst, a size that
// disagrees, a truncated or broken block, or trailing bytes in the stream.
bool readKfiBlock(File& file, void* dst, u64 bytes);
// Writes bytes bytes of src as one compressed block.
bool writeKfiBlock(File& file, const void* src, u64 bytes);
// The fewest bytes of the file an array of that many bytes can occupy (as a
// compressed block or as plain bytes); used to refuse sizes the file cannot hold.
u64 kfiLeastStoredBytes(u64 bytes);

} // namespace ox::tovra
