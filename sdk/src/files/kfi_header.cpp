// Render-state file header: writer, reader with its acceptance rules, the
// bounded block reader shared with the engine's data blocks, and the resume
// check.

#include "files/kfi_header.h"

#include <bit>
#include <cmath>
#include <cstring>

#include <ox/compress.h>
#include <ox/log.h>

namespace ox::tovra {

// Stores the header at the front of a render-state file and decides whether a render may continue
// from it. KfiHeader::write and KfiHeader::read handle the same fields in the same order, so a
// change to one needs its match in the other, with a version test for fields that older files
// lack. The preview passes through writeKfiBlock and readKfiBlock, which check announced sizes
// against the bytes left in the file before allocating for them. canResume then compares a header
// already read with the pass as it is now.
static_assert(std::endian::native == std::endian::little,
              "render-state arrays are stored as their in-memory bytes, which must be little-endian");

namespace {

// A deflate stream cannot inflate by more than this factor (one bit per
// 258-byte match and one per distance), so a block whose stored bytes are too
// few for its stated size is a lie we can refuse before allocating.
constexpr u64 kMaxInflateRatio = 1032;
// Room for the zlib wrapper and a final partial block.
constexpr u64 kInflateSlack = 64;
// No image record holds more pixels.
constexpr u64 kMaxPixels = 0xffffffffull;

void setError(String* error, const char* text)
{
    if (error)
        *error = text;
}

// A position at or beyond the end gives 0; the unsigned subtraction alone would wrap to a huge
// count and defeat the size checks built on it.
u64 bytesLeft(const File& file)
{
    return file.len() > file.pos() ? file.len() - file.pos() : 0;
}

// The text of input name of node, empty when the node has no such input.
String inputText(const tovra_sdk::Node& node, const char* name)
{
    if (!node || !node.hasInput(String(name)))
        return String();
    return node.input(String(name)).asString();
}

// write stores this hash and canResume computes it again, so both must go on using the same input
// and the same hash.
u64 solverHash(const tovra_sdk::Node& pass)
{
    return inputText(pass, "solver").hash();
}

bool isBeautyPass(const tovra_sdk::Node& pass)
{
    return pass && pass.isTypeOf(String("beautyPass"));
}

// Rounds halves away from zero and clamps into i64, so an absurd camera
// resolution compares as unequal instead of overflowing.
i64 wholeResolution(double v)
{
    // The result -1 can never match a stored resolution, which is unsigned and widened to i64
    // before the comparison.
    if (std::isnan(v))
        return -1;
    // A camera value of 1919.5 becomes 1920 and so matches a stored 1920.
    const double r = std::round(v);
    if (r <= -9.2e18)
        return -1;
    if (r >= 9.2e18)
        return i64(9.2e18);
    return i64(r);
}

} // namespace

// A lower bound for either form of block, plain or compressed, with the division rounded up. For
// 3,000,000 bytes it is the block header plus 2907, so a file with less left cannot hold them. For
// small sizes the plain form is the shorter one and sets the bound.
u64 kfiLeastStoredBytes(u64 bytes)
{
    const u64 compressed = compressedBlockHeaderSize + (bytes + kMaxInflateRatio - 1) / kMaxInflateRatio;
    return bytes < compressed ? bytes : compressed;
}

// Fills dst with exactly the given number of bytes or returns false. A leading '.' selects the
// compressed form. In that form dst is touched only after the whole block has been unpacked and
// its size confirmed.
bool readKfiBlock(File& file, void* dst, u64 bytes)
{
    if (!dst || bytes == 0 || !file)
        return false;
    if (file.peek() != '.') {
        // Plain bytes without a block head.
        if (bytes > bytesLeft(file))
            return false;
        BufRef ref(dst, DataType::Byte, bytes);
        return file.read(ref);
    }
    if (bytesLeft(file) < compressedBlockHeaderSize)
        return false;
    ds::Vector<unsigned char> head(compressedBlockHeaderSize, true, 0);
    if (!file.read(head, Compression::None))
        return false;
    Compression c = Compression::None;
    u64 uncompressed = 0;
    u64 stored = 0;
    // Zlib is the one compression accepted here, matching what writeKfiBlock asks for.
    if (!decodeBlockHeader(head.data(), c, uncompressed, stored) || c != Compression::Zlib)
        return false;
    // The size stated in the file must equal the one the caller expects, so the final copy cannot
    // run past dst. The stored size is checked before it is used for an allocation.
    if (uncompressed != bytes || stored == 0 || stored > bytesLeft(file))
        return false;
    // Ten stored bytes can account for at most 10 * 1032 + 64 = 10384 bytes; a larger claim is
    // refused before decompression.
    if (bytes > stored * kMaxInflateRatio + kInflateSlack)
        return false;
    ds::Vector<unsigned char> packed(stored, true, 0);
    if (!file.read(packed, Compression::None))
        return false;
    const ds::Vector<unsigned char> plain = decompress(packed.data(), stored, false, bytes);
    // The stated size was only a claim; this tests what the stream really produced.
    if (plain.size() != bytes)
        return false;
    std::memcpy(dst, plain.data(), bytes);
    return true;
}

bool writeKfiBlock(File& file, const void* src, u64 bytes)
{
    if (!src || bytes == 0)
        return false;
    return file.write(src, bytes, Compression::Zlib);
}

// Everything goes to zero so that a header object can be read into again, and so that fields
// absent from an older file have a defined value.
void KfiHeader::reset()
{
    id[0] = id[1] = id[2] = 0;
    version = sceneHash = iterations = 0;
    previewXRes = previewYRes = 0;
    preview.clear();
    xRes = yRes = 0;
    samplingFactor = sharpness = 0.0f;
    flags = numHosts = 0;
    idSolver = 0;
}

// Expects a file already opened for writing and stops at the first failed write, leaving what was
// written before it. It also updates the member idSolver: the pass's solver hash for a beauty
// pass, otherwise 0, which canResume takes as nothing to compare.
bool KfiHeader::write(tovra_sdk::Node pass, File& file, String* error)
{
    if (error)
        *error = String();
    idSolver = isBeautyPass(pass) ? solverHash(pass) : 0;

    auto fail = [error](const char* text) {
        setError(error, text);
        return false;
    };
    using ull = unsigned long long;
    if (!file.write('K') || !file.write('F') || !file.write('I'))
        return fail("failed to write KFI ID.");
    // Writes the current version, not the member, because the fields that follow are always in the
    // current layout, even if this header was read from an older file.
    if (!file.write(ull(writtenVersion)))
        return fail("failed to write KFI version.");
    if (!file.write(ull(sceneHash)))
        return fail("failed to write sceneHash.");
    if (!file.write(ull(iterations)))
        return fail("failed to write iterations.");
    // Sizes in 64 bits: a 32-bit product could wrap onto the byte count and
    // announce a preview the block does not hold.
    const u64 previewPixels = u64(previewXRes) * u64(previewYRes);
    // A 320 x 180 preview must hold exactly 320 * 180 * 3 = 172800 bytes. On a mismatch the
    // preview is left out without an error.
    const bool withPreview = previewPixels != 0 && previewPixels <= kMaxPixels &&
                             previewPixels * 3 == u64(preview.size());
    // Both sizes are zeroed together, as the reader expects a block whenever both are nonzero. The
    // members keep their values.
    const u32 px = withPreview ? previewXRes : 0;
    const u32 py = withPreview ? previewYRes : 0;
    if (!file.write((unsigned int)px) || !file.write((unsigned int)py))
        return fail("failed to write preview resolution.");
    if (withPreview && !writeKfiBlock(file, preview.data(), preview.size()))
        return fail("failed to write preview buffer.");
    if (!file.write((unsigned int)xRes) || !file.write((unsigned int)yRes))
        return fail("failed to write KFI resolution.");
    if (!file.write(samplingFactor))
        return fail("failed to write samplingFactor.");
    if (!file.write(sharpness))
        return fail("failed to write sharpness.");
    if (!file.write((unsigned int)flags))
        return fail("failed to write flags.");
    if (!file.write((unsigned int)numHosts))
        return fail("failed to write num hosts.");
    if (!file.write(ull(idSolver)))
        return fail("failed to write idSolver.");
    return true;
}

// Opens the file itself and leaves it open: after success it stands at the first byte behind the
// header, ready for the data that follows. After a failure the fields read so far keep their
// values, so the header must be used only if this returns true.
bool KfiHeader::read(const String& path, File& file, String* error)
{
    reset();
    if (error)
        *error = String();
    auto fail = [error](const char* text) {
        setError(error, text);
        return false;
    };
    // A FIFO or a device is refused by the open, which says so.
    if (!file.open(path, File::Read, File::Binary))
        return fail(file.error().isEmpty() ? "failed to open file." : file.error().buf());

    if (!file.read(id[0]) || !file.read(id[1]) || !file.read(id[2]))
        return fail("failed to read file ID.");
    if (id[0] != 'K' || id[1] != 'F' || id[2] != 'I')
        return fail("wrong file ID.");

    unsigned long long v64 = 0;
    if (!file.read(v64))
        return fail("failed to read version.");
    version = v64;
    if (version < oldestVersion)
        return fail("deprecated version invalid.");
    if (!file.read(v64))
        return fail("failed to read scene hash.");
    sceneHash = v64;
    if (!file.read(v64))
        return fail("failed to read number of iterations.");
    iterations = v64;

    unsigned int v32 = 0;
    if (!file.read(v32))
        return fail("failed to read preview xres.");
    previewXRes = v32;
    if (!file.read(v32))
        return fail("failed to read preview yres.");
    previewYRes = v32;
    if (previewXRes != 0 && previewYRes != 0) {
        const u64 pixels = u64(previewXRes) * u64(previewYRes);
        const u64 bytes = pixels * 3;
        // Checked before the resize, so that a few bytes of header cannot demand gigabytes. A
        // stated 10000 x 10000 preview needs 300,000,000 bytes, hence at least 290698 stored bytes
        // plus the block header.
        if (pixels > kMaxPixels || kfiLeastStoredBytes(bytes) > bytesLeft(file))
            return fail("failed to read preview buffer.");
        preview.resize(bytes, true, 0);
        if (preview.size() != bytes || !readKfiBlock(file, preview.data(), bytes)) {
            preview.clear();
            return fail("failed to read preview buffer.");
        }
    }

    if (!file.read(v32))
        return fail("failed to read xRes.");
    xRes = v32;
    if (!file.read(v32))
        return fail("failed to read yRes.");
    yRes = v32;
    // Multiplied in 64 bits, since two large 32-bit sizes could wrap to a small product and pass.
    if (u64(xRes) * u64(yRes) > kMaxPixels) {
        if (error)
            *error = String::format("KFI resolution too large: %u x %u.", xRes, yRes);
        return false;
    }

    float f = 0.0f;
    // Exactly 0 (uniform sampling) or at least 1; NaN fails both tests.
    if (!file.read(f) || !(f == 0.0f || f >= 1.0f))
        return fail("failed to read samplingFactor.");
    samplingFactor = f;
    if (!file.read(f))
        return fail("failed to read sharpness.");
    sharpness = f;
    if (!file.read(v32))
        return fail("failed to read flags.");
    flags = v32;
    // The version decides which trailing fields exist. Reading one that an older file lacks would
    // swallow bytes of the data behind the header.
    if (version >= 5) {
        if (!file.read(v32))
            return fail("failed to read num hosts.");
        numHosts = v32;
    }
    if (version >= 6) {
        if (!file.read(v64))
            return fail("failed to read idSolver.");
        idSolver = v64;
    }
    return true;
}

bool KfiHeader::readFile(const String& path, String* error)
{
    File file;
    const bool ok = read(path, file, error);
    // Runs on success and failure alike, as read does not close the file.
    file.close();
    return ok;
}

bool KfiHeader::canResume(tovra_sdk::Node pass, u64 hash) const
{
    // Older files can still be read, but not resumed from.
    if (version < writtenVersion)
        return false;
    const bool beauty = isBeautyPass(pass);
    const String mode = beauty ? inputText(pass, "resume") : String();
    if (mode.compareNoCase(String("disabled")) == 0)
        return false;

    // Zero means no solver was recorded, so there is nothing to hold the pass to.
    if (idSolver != 0) {
        const u64 expected = solverHash(pass);
        if (expected != idSolver) {
            logInfo("Cannot resume %s due to solver mismatch (expected %llu found %llu).", pass.name().buf(),
                    (unsigned long long)expected, (unsigned long long)idSolver);
            return false;
        }
    }

    // Without a camera, or without a resolution input on it, the size check is skipped and the
    // decision falls to the tests below.
    if (beauty) {
        const tovra_sdk::Node camera = pass.scene().camera();
        if (camera && camera.hasInput(String("resolution"))) {
            const math::VecT<2, double> res = camera.input(String("resolution")).asVec2();
            const i64 w = wholeResolution(res[0]);
            const i64 h = wholeResolution(res[1]);
            if (w != i64(xRes) || h != i64(yRes)) {
                logWarning("Cannot resume %s due to resolution mismatch (expected %lld x %lld found %u x %u).",
                           pass.name().buf(), (long long)w, (long long)h, xRes, yRes);
                return false;
            }
        }
    }

    // This mode waives only the scene hash; version, solver and resolution have already been
    // enforced above.
    if (mode.compareNoCase(String("byName")) == 0)
        return true;
    return hash == sceneHash;
}

// A file that cannot be read as a header counts as not resumable, the same answer as for a
// mismatch.
bool canResumeKfiFile(const String& path, tovra_sdk::Node pass, u64 sceneHash)
{
    KfiHeader header;
    if (!header.readFile(path))
        return false;
    return header.canResume(pass, sceneHash);
}

} // namespace ox::tovra
