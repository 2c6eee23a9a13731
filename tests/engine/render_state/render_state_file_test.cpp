// Render-state files: data blocks written and read back bit-exactly, the
// block layout on disk, old versions, the sample-count row coding and host
// tables, refusals of truncated, corrupted and oversized files (before any
// large allocation), the scene-hash check, the tile solvers' record's save and load,
// and the steps of a solver's save.

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <ox/compress.h>
#include <ox/log.h>

#include "../core/file_size_limit.h"
#include "engine/render_state/kfi_file.h"
#include "engine/render_state/tile_render_state.h"
#include "engine/render_state/kfi_resume.h"

namespace ox::tovra {
namespace {

namespace stdfs = std::filesystem;

// Gives a test its own new folder and deletes it with all its contents when the object goes out of
// scope, so tests can reuse file names such as rt.kfi without seeing each other's files. The
// object must outlive every use of the paths that file() hands out.
class TempDir {
public:
    TempDir()
    {
        std::string pattern = (stdfs::temp_directory_path() / "kfidata-XXXXXX").string();
        // mkdtemp overwrites the six X characters in place, so it needs the writable buffer of
        // pattern, and path is taken from pattern only afterwards. The check is an EXPECT because
        // ASSERT returns from the function, which a constructor does not allow.
        EXPECT_NE(::mkdtemp(pattern.data()), nullptr);
        path = pattern;
    }
    ~TempDir()
    {
        // The error_code overload keeps a failed removal from throwing out of the destructor.
        std::error_code ec;
        stdfs::remove_all(path, ec);
    }
    String file(const std::string& name) const { return String((stdfs::path(path) / name).string().c_str()); }

    std::string path;
};

// Reads a file as raw bytes. A file that cannot be opened gives an empty string rather than an
// error, so a comparison with known content also fails when the file is gone.
std::string slurp(const String& path)
{
    std::ifstream in(path.buf(), std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

void spit(const String& path, const std::string& bytes)
{
    // The stream is a temporary that is flushed and closed at the end of this statement, so the
    // bytes are on disk before the caller opens the file again. trunc drops whatever a previous
    // case left under the same name.
    std::ofstream(path.buf(), std::ios::binary | std::ios::trunc) << bytes;
}

// Every entry of the folder, hidden ones included, sorted.
std::vector<std::string> entries(const TempDir& dir)
{
    std::vector<std::string> names;
    for (const auto& e : stdfs::directory_iterator(dir.path))
        names.push_back(e.path().filename().string());
    // directory_iterator has no defined order, so the names are sorted to compare with a fixed
    // list.
    std::sort(names.begin(), names.end());
    return names;
}

// Collects the log lines emitted while it is alive. The subscription holds this object's address,
// so an instance must stay where it was built until its destructor unsubscribes it.
class LogCapture {
public:
    LogCapture()
    {
        static int serial = 0;
        ox::subscribeLog(this, &LogCapture::receive);
        ox::flushStartupMessages();
        ox::logInfo("-- render state capture %d --", ++serial);
        // Drops what arrived during construction, the numbered marker line included, so has() sees
        // only messages logged after the capture began.
        messages.clear();
    }
    ~LogCapture() { ox::unsubscribeLog(this); }
    // Matches a whole message exactly; a line that merely contains the text does not count.
    bool has(const std::string& text) const
    {
        for (const std::string& m : messages)
            if (m == text)
                return true;
        return false;
    }
    std::vector<std::string> messages;

private:
    static void receive(void* context, ox::LogType, const char* text)
    {
        // The context is the this pointer passed to subscribeLog, which is how a static callback
        // reaches its instance.
        static_cast<LogCapture*>(context)->messages.emplace_back(text);
    }
};

// Deterministic filler bytes.
void scramble(void* data, u64 bytes, u32 seed)
{
    // Start value of a 32-bit xorshift generator. Zero is the one state it can never leave, and
    // the + 1 keeps seed 0 away from it by starting at 1.
    u32 x = seed * 2654435761u + 1;
    auto* p = static_cast<unsigned char*>(data);
    for (u64 i = 0; i < bytes; ++i) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        // Takes bits 7 to 14 of the state. The result is noise that hardly compresses and that,
        // read as floats, can hold NaNs, which is why the tests compare these arrays by bytes.
        p[i] = static_cast<unsigned char>(x >> 7);
    }
}

// A render state's arrays in plain vectors, sized for a header.
struct Arrays {
    std::vector<u64> hostIds, hostSeconds;
    std::vector<float> a, b;
    std::vector<u16> color;
    std::vector<u64> aux;
    std::vector<u32> counts;
    // Two images of equal size, left empty unless withDoubleRes is set; view() passes on only the
    // ones that have bytes.
    std::vector<unsigned char> doubleRes[2];
    u32 w = 0, h = 0;

    // Sizes all arrays from the same KfiLayout the file code uses. Layout sizes are in bytes, so
    // each is divided by its element size: at 5 x 2, accumulationA is 12 * 6 * 3 = 216 bytes,
    // hence 54 floats. With hosts = 0 the host tables start empty, as a load target needs.
    Arrays(u32 width, u32 height, u32 hosts, bool withCounts, bool withDoubleRes = false) : w(width), h(height)
    {
        const KfiLayout l = KfiLayout::of(w, h);
        hostIds.resize(hosts);
        hostSeconds.resize(hosts);
        a.resize(l.accumulationA / 4);
        b.resize(l.accumulationB / 4);
        color.resize(l.colorCells / 2);
        aux.resize(l.auxCells / 8);
        if (withCounts)
            counts.resize(u64(w) * h);
        if (withDoubleRes)
            for (auto& d : doubleRes)
                d.resize(l.doubleRes);
    }

    // Fills the arrays reproducibly from one seed; two different seeds give different content. The
    // sample counts are not touched, so they stay zero until a test sets them.
    void fill(u32 seed)
    {
        for (u64 i = 0; i < hostIds.size(); ++i) {
            // Ids run 1000, 990, 980 and so on, which keeps the descending order that the host
            // table is kept in.
            hostIds[i] = 1000 - 10 * i;
            hostSeconds[i] = 60 * (i + 1);
        }
        scramble(a.data(), a.size() * 4, seed);
        scramble(b.data(), b.size() * 4, seed + 1);
        scramble(color.data(), color.size() * 2, seed + 2);
        scramble(aux.data(), aux.size() * 8, seed + 3);
        for (auto& d : doubleRes)
            scramble(d.data(), d.size(), seed + 4);
    }

    // Builds the non-owning description that the reader and writer work on. It holds pointers into
    // this object, so it goes stale when the object is destroyed or moved or a vector is resized.
    // The host tables are passed as vectors, not spans, because a load sets their length from the
    // file.
    KfiData view()
    {
        KfiData d;
        d.hostIds = &hostIds;
        d.hostSeconds = &hostSeconds;
        d.accumulationA = {a.data(), a.size() * 4};
        d.accumulationB = {b.data(), b.size() * 4};
        d.colorCells = {color.data(), color.size() * 2};
        d.auxCells = {aux.data(), aux.size() * 8};
        // Without counts the pointer and its size keep their defaults, which stand for a state
        // that has no counts to store.
        if (!counts.empty()) {
            d.sampleCounts = counts.data();
            d.countsWidth = w;
            d.countsHeight = h;
        }
        for (int i = 0; i < 2; ++i)
            if (!doubleRes[i].empty())
                d.doubleRes[i] = {doubleRes[i].data(), doubleRes[i].size()};
        return d;
    }
};

// Makes a header that agrees with the arrays. The defaults matter to the callers: most loads pass
// scene hash 5, and 31 is the count that pixels get when a file holds no count rows.
KfiHeader headerFor(const Arrays& arrays, u64 sceneHash = 5, u64 iterations = 31)
{
    KfiHeader h;
    h.sceneHash = sceneHash;
    h.iterations = iterations;
    h.xRes = arrays.w;
    h.yRes = arrays.h;
    h.sharpness = 62.5f;
    h.numHosts = u32(arrays.hostIds.size());
    // Starting from factor 0, equal or absent counts leave it at 0 and no rows are written; counts
    // that differ give at least 1, as the cases below show.
    h.samplingFactor = kfiSamplingFactor(arrays.counts.data(), arrays.counts.size(), 0.0f);
    return h;
}

// A prepare step that sizes plain vectors for whatever the header says, and
// counts its calls.
struct Target {
    std::unique_ptr<Arrays> arrays;
    int calls = 0;
    // The returned callback captures this, so the Target must outlive the load. Each call replaces
    // the arrays of the previous one; they live on the heap, so the view given to the loader stays
    // valid after the callback returns.
    KfiPrepare prepare()
    {
        return [this](const KfiHeader& h, KfiData& data) {
            ++calls;
            // Host tables start empty for the loader to size. Counts are always allocated, so a
            // test can also see what a file without rows puts in them.
            arrays = std::make_unique<Arrays>(h.xRes, h.yRes, 0, true,
                                              (h.flags & KfiHeader::flagDoubleResRgb8) != 0);
            data = arrays->view();
            return true;
        };
    }
};

bool sameBytes(const void* a, const void* b, u64 n)
{
    return std::memcmp(a, b, n) == 0;
}

// Compares sizes first, then raw bytes. Using == on the vectors would fail for equal NaNs in the
// scrambled floats and would accept 0.0 for -0.0.
template <class T>
bool sameVector(const std::vector<T>& a, const std::vector<T>& b)
{
    return a.size() == b.size() && sameBytes(a.data(), b.data(), a.size() * sizeof(T));
}

// Little-endian header builder for files of any version.
struct Bytes {
    std::string s;
    // Appends the value in the machine's own byte order, which is the little-endian file order on
    // the hosts these tests run on.
    template <class T>
    Bytes& put(T v)
    {
        char b[sizeof(T)];
        std::memcpy(b, &v, sizeof(T));
        s.append(b, sizeof(T));
        return *this;
    }
    // Appends one complete block, the head and the stored bytes that compressBlock returns. The
    // size is not checked against the header, so a test can build files whose blocks do not fit.
    Bytes& block(const void* data, u64 n)
    {
        const ds::Vector<unsigned char> b = compressBlock(static_cast<const unsigned char*>(data), n);
        s.append(reinterpret_cast<const char*>(b.data()), b.size());
        return *this;
    }
    // Writes the header fields in file order. The length depends on the version: 55 bytes for
    // version 4, 59 with the host count of version 5, and 67 with the last 8-byte field from
    // version 6 on.
    Bytes& header(u64 version, u32 w, u32 h, float samplingFactor, u32 flags, u32 hosts, u64 hash = 5)
    {
        s += "KFI";
        put(version).put(hash).put(u64(31)).put(u32(0)).put(u32(0));
        put(w).put(h).put(samplingFactor).put(12.0f).put(flags);
        if (version >= 5)
            put(hosts);
        if (version >= 6)
            put(u64(0));
        return *this;
    }
};

// The block heads of a data section in order: uncompressed sizes and offsets.
struct BlockHead {
    u64 offset, uncompressed;
};
// Walks the blocks from head to head, starting at from, without unpacking them: each step skips
// the head and its stored length. Only usable on files in which every block has a head.
std::vector<BlockHead> blockHeads(const std::string& bytes, u64 from)
{
    std::vector<BlockHead> heads;
    while (from + compressedBlockHeaderSize <= bytes.size()) {
        Compression c;
        u64 uncompressed = 0, stored = 0;
        // A head that does not decode ends the walk, and the check after the loop then reports the
        // bytes left over.
        if (!decodeBlockHeader(reinterpret_cast<const unsigned char*>(bytes.data()) + from, c, uncompressed, stored))
            break;
        heads.push_back({from, uncompressed});
        from += compressedBlockHeaderSize + stored;
    }
    EXPECT_EQ(from, bytes.size()) << "blocks run to the end of the file";
    return heads;
}

// Header length from version 6 on: 3 bytes of id, 8 + 8 + 8 + 4 + 4 for the fields before the
// resolution, five 4-byte fields, the 4-byte host count and a final 8 bytes. The first data block
// starts here.
constexpr u64 kHeaderBytes = 67;

// ---- round trips and layout --------------------------------------------------------------

TEST(KfiFile, WritesAndReadsBackBitExact)
{
    TempDir dir;
    struct Case {
        const char* name;
        std::vector<u32> counts; // 4 x 3, repeated to fill
        float samplingFactor;
        std::vector<u32> loaded;
    };
    // The uniform case loads 31, not 9: equal counts are not stored, and each pixel gets the
    // header's iteration count. In the scaled case the factor is 131070 / 65535 = 2, so 3 is
    // stored as 2 and comes back as 4, 0 is stored as 1 and comes back as 2, and 65535 is stored
    // as 32768 and comes back as 65536.
    const Case cases[] = {
        {"uniform", {9}, 0.0f, {31}},
        {"differing", {0, 1, 7, 65535}, 1.0f, {0, 1, 7, 65535}},
        {"scaled", {131070, 3, 0, 65535}, 2.0f, {131070, 4, 2, 65536}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Arrays out(4, 3, 2, true);
        out.fill(7);
        for (u64 i = 0; i < out.counts.size(); ++i)
            out.counts[i] = c.counts[i % c.counts.size()];
        const KfiHeader written = headerFor(out);
        EXPECT_EQ(written.samplingFactor, c.samplingFactor);
        String error;
        const String path = dir.file("rt.kfi");
        // All cases write to the same path, so the later ones also replace an existing file.
        ASSERT_TRUE(writeKfiFile(path, written, tovra_sdk::Node(), out.view(), &error)) << error.buf();
        EXPECT_STREQ(error.buf(), "");

        KfiHeader h;
        Target in;
        ASSERT_TRUE(loadKfiFile(path, h, 5, false, in.prepare(), &error)) << error.buf();
        EXPECT_STREQ(error.buf(), "");
        EXPECT_EQ(std::string(h.id, 3), "KFI");
        EXPECT_EQ(h.version, 7u);
        EXPECT_EQ(h.sceneHash, 5u);
        EXPECT_EQ(h.iterations, 31u);
        EXPECT_EQ(h.xRes, 4u);
        EXPECT_EQ(h.yRes, 3u);
        EXPECT_EQ(h.samplingFactor, c.samplingFactor);
        EXPECT_EQ(h.sharpness, 62.5f);
        EXPECT_EQ(h.flags, 0u);
        EXPECT_EQ(h.numHosts, 2u);
        EXPECT_EQ(h.idSolver, 0u);
        const Arrays& r = *in.arrays;
        // The target began with empty host tables, so this also shows that the loader resized them
        // to the header's host count.
        EXPECT_TRUE(sameVector(r.hostIds, out.hostIds));
        EXPECT_TRUE(sameVector(r.hostSeconds, out.hostSeconds));
        EXPECT_TRUE(sameVector(r.a, out.a));
        EXPECT_TRUE(sameVector(r.b, out.b));
        EXPECT_TRUE(sameVector(r.color, out.color));
        EXPECT_TRUE(sameVector(r.aux, out.aux));
        for (u64 i = 0; i < r.counts.size(); ++i)
            EXPECT_EQ(r.counts[i], c.loaded[i % c.loaded.size()]) << "pixel " << i;
    }
}

TEST(KfiFile, BlocksFollowTheHeaderInOrder)
{
    TempDir dir;
    const u32 w = 5, h = 2;
    for (bool rows : {false, true}) {
        Arrays out(w, h, 3, true);
        out.fill(1);
        // Equal counts must add no blocks, and differing ones must add one block per image row.
        for (u64 i = 0; i < out.counts.size(); ++i)
            out.counts[i] = rows ? u32(i) : 4;
        const String path = dir.file("layout.kfi");
        ASSERT_TRUE(writeKfiFile(path, headerFor(out), tovra_sdk::Node(), out.view()));
        const std::string bytes = slurp(path);
        std::vector<u64> sizes;
        for (const BlockHead& b : blockHeads(bytes, kHeaderBytes))
            sizes.push_back(b.uncompressed);
        // Uncompressed sizes for 5 x 2 with 3 hosts: ids and seconds at 3 * 8 bytes, then 12 bytes
        // on a (w + 1) x (h + 1) grid, 4 bytes on (2w + 1) x (2h + 1), and 6 and 8 bytes on 2w x
        // 2h.
        std::vector<u64> expected = {24, 24, 12 * 6 * 3, 4 * 11 * 5, 6 * 10 * 4, 8 * 10 * 4};
        // Two rows of 5 counts at 2 bytes each, so two blocks of 10 bytes.
        if (rows)
            expected.insert(expected.end(), h, 2 * w);
        EXPECT_EQ(sizes, expected);
    }
}

TEST(KfiFile, HostBlocksAreLeftOutWithoutHosts)
{
    TempDir dir;
    Arrays out(2, 2, 0, false);
    out.fill(3);
    const String path = dir.file("nohosts.kfi");
    ASSERT_TRUE(writeKfiFile(path, headerFor(out), tovra_sdk::Node(), out.view()));
    // Only the two accumulation arrays and the two cell arrays remain: there are no host blocks,
    // and without counts there are no rows.
    EXPECT_EQ(blockHeads(slurp(path), kHeaderBytes).size(), 4u);
    // Version 5 and later need hosts to be read back.
    KfiHeader h;
    Target in;
    String error;
    EXPECT_FALSE(loadKfiFile(path, h, 5, false, in.prepare(), &error));
    EXPECT_STREQ(error.buf(), "Failed to read KFI data.");
}

TEST(KfiFile, OlderVersionsAreReadWithTheirBlocks)
{
    TempDir dir;
    const u32 w = 3, h = 2;
    const KfiLayout l = KfiLayout::of(w, h);
    for (u64 version : {4u, 5u, 6u, 7u, 8u}) {
        SCOPED_TRACE(version);
        Arrays src(w, h, 2, false, true);
        src.fill(u32(version));
        Bytes b;
        // The double-resolution flag is set for all versions, but only files before version 7 have
        // blocks for it. Later ones must load with the flag set and no such blocks.
        b.header(version, w, h, 0.0f, KfiHeader::flagDoubleResRgb8, 2);
        if (version >= 5)
            b.block(src.hostIds.data(), 16);
        if (version >= 6)
            b.block(src.hostSeconds.data(), 16);
        // Block 3 as plain bytes (no block head), as older writers could leave it.
        src.a[0] = 1.0f; // first byte 0x00, not '.'
        b.s.append(reinterpret_cast<const char*>(src.a.data()), l.accumulationA);
        b.block(src.b.data(), l.accumulationB);
        // Version 7 puts the color and aux cells where older files hold the two double-resolution
        // images. Version 8, newer than what the writer produces, is read like 7.
        if (version >= 7) {
            b.block(src.color.data(), l.colorCells);
            b.block(src.aux.data(), l.auxCells);
        } else {
            b.block(src.doubleRes[0].data(), l.doubleRes);
            b.block(src.doubleRes[1].data(), l.doubleRes);
        }
        const String path = dir.file("old.kfi");
        spit(path, b.s);

        KfiHeader header;
        Target in;
        String error;
        ASSERT_TRUE(loadKfiFile(path, header, 5, false, in.prepare(), &error)) << error.buf();
        const Arrays& r = *in.arrays;
        EXPECT_EQ(header.version, version);
        EXPECT_EQ(r.hostIds, version >= 5 ? src.hostIds : std::vector<u64>());
        std::vector<u64> seconds;
        if (version >= 6)
            seconds = src.hostSeconds;
        else if (version == 5)
            seconds.assign(2, 0);
        // Version 4 has no host tables at all. Version 5 has ids but no seconds, and the loader
        // fills in one zero per host so both tables keep the same length.
        EXPECT_EQ(r.hostSeconds, seconds);
        EXPECT_TRUE(sameVector(r.a, src.a));
        EXPECT_TRUE(sameVector(r.b, src.b));
        if (version >= 7) {
            EXPECT_TRUE(sameVector(r.color, src.color));
            EXPECT_TRUE(sameVector(r.aux, src.aux));
        } else {
            EXPECT_TRUE(sameVector(r.doubleRes[0], src.doubleRes[0]));
            EXPECT_TRUE(sameVector(r.doubleRes[1], src.doubleRes[1]));
        }
        // No rows: every pixel has the file's iteration count.
        for (u32 count : r.counts)
            EXPECT_EQ(count, 31u);
    }
    KfiHeader header;
    Target in;
    String error;
    // A bare header is enough here, since the version is refused before any data is needed.
    spit(dir.file("v3.kfi"), Bytes().header(3, w, h, 0, 0, 0).s);
    EXPECT_FALSE(loadKfiFile(dir.file("v3.kfi"), header, 5, false, in.prepare(), &error));
    EXPECT_STREQ(error.buf(), "deprecated version invalid.");
}

// The fuzz seeds come from an independent writer (a script): they must load.
TEST(KfiFile, FuzzSeedsLoad)
{
    const stdfs::path seeds = stdfs::path(TOVRA_TEST_DATA_DIR) / "fuzz" / "kfi_fuzz";
    int count = 0;
    for (const auto& entry : stdfs::directory_iterator(seeds)) {
        KfiHeader h;
        Target in;
        String error;
        // The load is not forced, so each seed must carry scene hash 5 as well as valid data.
        EXPECT_TRUE(loadKfiFile(String(entry.path().string().c_str()), h, 5, false, in.prepare(), &error))
            << entry.path() << ": " << error.buf();
        ++count;
    }
    // Guards against an empty seed folder, with which the loop would pass without testing
    // anything.
    EXPECT_GE(count, 3);
}

// ---- sample counts and hosts --------------------------------------------------------------

TEST(KfiFile, SampleCountCoding)
{
    // With no counts or only equal ones the factor passed in is returned unchanged. Otherwise it
    // is the largest count over 65535, but not below 1, so that the largest count fits 16 bits.
    EXPECT_EQ(kfiSamplingFactor(nullptr, 0, 3.0f), 3.0f);
    const u32 uniform[] = {5, 5, 5};
    EXPECT_EQ(kfiSamplingFactor(uniform, 3, 0.0f), 0.0f);
    EXPECT_EQ(kfiSamplingFactor(uniform, 3, 2.0f), 2.0f);
    const u32 small[] = {5, 65535, 0};
    EXPECT_EQ(kfiSamplingFactor(small, 3, 0.0f), 1.0f);
    const u32 large[] = {3, 131070};
    EXPECT_EQ(kfiSamplingFactor(large, 2, 0.0f), 2.0f);

    struct Case {
        u32 count;
        float factor;
        u16 stored;
        u32 loaded;
    };
    // Halves go up: 3 / 2 is stored as 2 and 10 / 4 as 3. With factor 2 a count of 0 is stored as
    // 1, while with factor 1 it stays 0. A factor too small for its count wraps to 16 bits: 70000
    // - 65536 = 4464.
    const Case cases[] = {
        {3, 2.0f, 2, 4},         {0, 2.0f, 1, 2},           {1, 2.0f, 1, 2},       {131070, 2.0f, 65535, 131070},
        {70000, 1.0f, 4464, 4464}, {0, 1.0f, 0, 0},          {65535, 1.0f, 65535, 65535}, {10, 4.0f, 3, 12},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(kfiStoredCount(c.count, c.factor), c.stored) << c.count << " / " << c.factor;
        EXPECT_EQ(kfiLoadedCount(c.stored, c.factor), c.loaded) << c.stored << " * " << c.factor;
    }
    // Hostile factors saturate instead of overflowing the conversion.
    EXPECT_EQ(kfiLoadedCount(65535, 1e30f), 0xffffffffu);
    // 0 times infinity is NaN, and converting NaN to an integer is undefined in C++, so this
    // product has to be caught before the conversion.
    EXPECT_EQ(kfiLoadedCount(0, std::numeric_limits<float>::infinity()), 0u);
    EXPECT_EQ(kfiLoadedCount(7, std::numeric_limits<float>::infinity()), 0xffffffffu);
}

TEST(KfiFile, OwnerHostKeepsTheTablesSortedDescending)
{
    struct Case {
        u64 host;
        std::vector<u64> ids, seconds;
    };
    // A known host has its seconds replaced, not added to: 20 becomes 77, not 97. A new host goes
    // in at its sorted place in both tables, so the entries of the other hosts stay paired.
    const Case cases[] = {
        {5, {9, 5, 2}, {10, 77, 30}},
        {7, {9, 7, 5, 2}, {10, 77, 20, 30}},
        {1, {9, 5, 2, 1}, {10, 20, 30, 77}},
        {10, {10, 9, 5, 2}, {77, 10, 20, 30}},
    };
    for (const Case& c : cases) {
        std::vector<u64> ids = {9, 5, 2}, seconds = {10, 20, 30};
        kfiRecordHost(ids, seconds, c.host, 77);
        EXPECT_EQ(ids, c.ids) << c.host;
        EXPECT_EQ(seconds, c.seconds) << c.host;
    }
    // The sum is truncated, not rounded: 100 + 2.9 gives 102.
    EXPECT_EQ(kfiHostSeconds(100, 2.9f), 102u);
    EXPECT_EQ(kfiHostSeconds(0, 0.0f), 0u);
}

// ---- hostile files ---------------------------------------------------------------------

// Every proper prefix of a file is refused with its message, never loaded.
TEST(KfiFile, TruncatedFilesAreRefusedAtEveryCut)
{
    TempDir dir;
    Arrays out(3, 2, 1, true);
    out.fill(11);
    // Counts 0, 3, 6 up to 15 differ, so the file ends in row blocks and the cuts reach those as
    // well.
    for (u64 i = 0; i < out.counts.size(); ++i)
        out.counts[i] = u32(i * 3);
    const String full = dir.file("full.kfi");
    ASSERT_TRUE(writeKfiFile(full, headerFor(out), tovra_sdk::Node(), out.view()));
    const std::string bytes = slurp(full);
    const String path = dir.file("cut.kfi");
    for (u64 cut = 0; cut < bytes.size(); ++cut) {
        spit(path, bytes.substr(0, cut));
        KfiHeader h;
        Target in;
        String error;
        EXPECT_FALSE(loadKfiFile(path, h, 5, false, in.prepare(), &error)) << "cut at " << cut;
        // From byte 67 on the header is complete and the failure is always in the data. Shorter
        // cuts fail in the header, where the message may vary but must not be empty.
        if (cut >= kHeaderBytes) {
            EXPECT_STREQ(error.buf(), "Failed to read KFI data.") << "cut at " << cut;
        } else {
            EXPECT_STRNE(error.buf(), "") << "cut at " << cut;
        }
    }
}

TEST(KfiFile, CorruptedDataBytesAreRefused)
{
    TempDir dir;
    Arrays out(3, 2, 1, true);
    out.fill(13);
    for (u64 i = 0; i < out.counts.size(); ++i)
        out.counts[i] = u32(i + 1);
    const String full = dir.file("full.kfi");
    ASSERT_TRUE(writeKfiFile(full, headerFor(out), tovra_sdk::Node(), out.view()));
    const std::string bytes = slurp(full);
    // Marks the first byte of each block head, the one position where a changed byte may still
    // give a file that loads.
    std::vector<bool> blockStart(bytes.size(), false);
    for (const BlockHead& b : blockHeads(bytes, kHeaderBytes))
        blockStart[b.offset] = true;
    const String path = dir.file("bad.kfi");
    for (u64 at = kHeaderBytes; at < bytes.size(); ++at) {
        std::string bad = bytes;
        // XOR with a nonzero constant changes the byte whatever its value, so no round of the loop
        // tests an intact file.
        bad[at] = char(bad[at] ^ 0x5a);
        spit(path, bad);
        KfiHeader h;
        Target in;
        String error;
        const bool loaded = loadKfiFile(path, h, 5, false, in.prepare(), &error);
        // A block's leading '.' turned into another byte reads as plain bytes,
        // which may happen to fit; everything else must be caught.
        if (!blockStart[at]) {
            EXPECT_FALSE(loaded) << "byte " << at;
            EXPECT_STREQ(error.buf(), "Failed to read KFI data.") << "byte " << at;
        }
    }
}

TEST(KfiFile, OversizedCountsAreRefusedBeforeAllocating)
{
    TempDir dir;
    const KfiLayout small = KfiLayout::of(2, 2);
    std::vector<unsigned char> zeros(small.accumulationB, 0);
    struct Case {
        const char* name;
        std::string bytes;
    };
    // Each header claims far more than the few bytes behind it: about 4 billion hosts at 8 bytes,
    // a first array of about 43 GB at 60000 x 60000, 65535 count rows, and double-resolution
    // images of 60000 x 60000 pixels. 65536 * 65535 is just below 2^32.
    std::vector<Case> cases;
    cases.push_back({"hosts", Bytes().header(7, 2, 2, 0, 0, 0xffffffffu).block(zeros.data(), 16).s});
    cases.push_back({"resolution", Bytes().header(7, 60000, 60000, 0, 0, 1).block(zeros.data(), 8).s});
    cases.push_back({"rows", Bytes().header(7, 65536, 65535, 1.0f, 0, 1).s + std::string(4096, '\0')});
    cases.push_back({"double resolution", Bytes().header(6, 30000, 30000, 0, 1, 1).s + std::string(65536, '\0')});
    for (const Case& c : cases) {
        const String path = dir.file("huge.kfi");
        spit(path, c.bytes);
        KfiHeader h;
        Target in;
        String error;
        EXPECT_FALSE(loadKfiFile(path, h, 5, false, in.prepare(), &error)) << c.name;
        EXPECT_STREQ(error.buf(), "Failed to read KFI data.") << c.name;
        EXPECT_EQ(in.calls, 0) << c.name << ": nothing is sized from a header the file cannot back";
    }
}

TEST(KfiFile, BlocksMustHoldExactlyWhatTheHeaderImplies)
{
    TempDir dir;
    const u32 w = 2, h = 2;
    const KfiLayout l = KfiLayout::of(w, h);
    Arrays src(w, h, 1, false);
    src.fill(5);
    // Builds a file that is right in all but the size of its first accumulation block, which the
    // caller chooses. That block is compressed properly, so only its size can be wrong.
    auto file = [&](u64 aBytes) {
        Bytes b;
        b.header(7, w, h, 0, 0, 1).block(src.hostIds.data(), 8).block(src.hostSeconds.data(), 8);
        std::vector<unsigned char> a(aBytes + 64, 1);
        b.block(a.data(), aBytes);
        b.block(src.b.data(), l.accumulationB).block(src.color.data(), l.colorCells).block(src.aux.data(), l.auxCells);
        return b.s;
    };
    // A head that states the right size over a stream of fewer bytes.
    std::string lying;
    {
        const ds::Vector<unsigned char> shortStream = compress(reinterpret_cast<const unsigned char*>("abc"), 3);
        Bytes b;
        b.header(7, w, h, 0, 0, 1).block(src.hostIds.data(), 8).block(src.hostSeconds.data(), 8);
        unsigned char head[21];
        // The head promises the 108 bytes that a 2 x 2 image needs, but its stream unpacks to 3.
        // The check on the stated size passes, so the unpacked length has to be compared too.
        encodeBlockHeader(head, Compression::Zlib, l.accumulationA, shortStream.size());
        b.s.append(reinterpret_cast<const char*>(head), 21);
        b.s.append(reinterpret_cast<const char*>(shortStream.data()), shortStream.size());
        b.block(src.b.data(), l.accumulationB).block(src.color.data(), l.colorCells).block(src.aux.data(), l.auxCells);
        lying = b.s;
    }
    // A head whose stored length runs past the end of the file.
    std::string pastEnd = file(l.accumulationA);
    {
        unsigned char head[21];
        // Replaces the head of the host id block. Its uncompressed size of 8 stays right for one
        // host, so only the stored length of 1 GiB can cause the refusal.
        encodeBlockHeader(head, Compression::Zlib, 8, 1u << 30);
        pastEnd.replace(kHeaderBytes, 21, reinterpret_cast<const char*>(head), 21);
    }
    struct Case {
        const char* name;
        std::string bytes;
        bool loads;
    };
    // The short and long blocks are off by a single 12-byte cell, 96 and 120 bytes instead of 108.
    const Case cases[] = {
        {"exact", file(l.accumulationA), true},
        {"short block", file(l.accumulationA - 12), false},
        {"long block", file(l.accumulationA + 12), false},
        {"stream shorter than its head", lying, false},
        {"stored past the end", pastEnd, false},
    };
    for (const Case& c : cases) {
        const String path = dir.file("size.kfi");
        spit(path, c.bytes);
        KfiHeader header;
        Target in;
        String error;
        EXPECT_EQ(loadKfiFile(path, header, 5, false, in.prepare(), &error), c.loads) << c.name;
        EXPECT_STREQ(error.buf(), c.loads ? "" : "Failed to read KFI data.") << c.name;
    }

    // Arrays of another size than the header's are refused too.
    const String path = dir.file("size.kfi");
    spit(path, file(l.accumulationA));
    KfiHeader header;
    // The callback succeeds but hands over arrays for 3 x 2 where the file holds 2 x 2. The loader
    // must compare the spans with the header instead of relying on the callback's result.
    Arrays wrong(3, 2, 0, false);
    String error;
    EXPECT_FALSE(loadKfiFile(
        path, header, 5, false,
        [&](const KfiHeader&, KfiData& data) {
            data = wrong.view();
            return true;
        },
        &error));
    EXPECT_STREQ(error.buf(), "Failed to read KFI data.");
}

TEST(KfiFile, SceneHashMustMatchUnlessForced)
{
    TempDir dir;
    Arrays out(2, 2, 1, false);
    out.fill(2);
    const String path = dir.file("hash.kfi");
    ASSERT_TRUE(writeKfiFile(path, headerFor(out, 5), tovra_sdk::Node(), out.view()));

    KfiHeader h;
    Target in;
    String error;
    EXPECT_FALSE(loadKfiFile(path, h, 6, false, in.prepare(), &error));
    EXPECT_STREQ(error.buf(), "KFI/scene hash mismatch: 5/6.");
    // The hash is compared before the prepare step, so a file of another scene does not cost an
    // allocation.
    EXPECT_EQ(in.calls, 0);

    // The capture starts before the forced load because the mismatch is then only logged, and the
    // load goes on to read the data.
    LogCapture log;
    EXPECT_TRUE(loadKfiFile(path, h, 6, true, in.prepare(), &error)) << error.buf();
    EXPECT_TRUE(log.has("Forcing-loading KFI hash 5 with scene hash 6."));
    EXPECT_TRUE(sameVector(in.arrays->a, out.a));
}

TEST(KfiFile, WriterMessages)
{
    TempDir dir;
    Arrays out(2, 2, 1, false);
    out.fill(4);
    String error;
    // The writer does not create missing folders; it fails at opening and names the path in its
    // message.
    const String missing = dir.file("no/such/folder/x.kfi");
    EXPECT_FALSE(writeKfiFile(missing, headerFor(out), tovra_sdk::Node(), out.view(), &error));
    EXPECT_EQ(std::string(error.buf()), std::string("failed to open KFI for writing: ") + missing.buf());

    // A missing array fails the write, and the incomplete file never takes
    // the place of the previous one.
    KfiData data = out.view();
    // An empty span where the header implies data must stop the write partway, after earlier
    // blocks have gone out.
    data.colorCells = KfiSpan();
    const String path = dir.file("partial.kfi");
    spit(path, "previous state");
    EXPECT_FALSE(writeKfiFile(path, headerFor(out), tovra_sdk::Node(), data, &error));
    EXPECT_STREQ(error.buf(), "failed to write KFI data.");
    EXPECT_EQ(slurp(path), "previous state");
    // The old file alone is left, so the failed write also removed whatever it had written so far.
    EXPECT_EQ(entries(dir), std::vector<std::string>{"partial.kfi"});
}

TEST(KfiFile, AFailedSaveKeepsThePreviousFile)
{
    TempDir dir;
    Arrays out(16, 16, 2, true);
    out.fill(9);
    const String path = dir.file("state.kfi");
    ASSERT_TRUE(writeKfiFile(path, headerFor(out), tovra_sdk::Node(), out.view()));
    const std::string previous = slurp(path);
    // The noise barely compresses, so the file is well over the 1024-byte limit set below and the
    // next save is sure to hit it.
    ASSERT_GT(previous.size(), 4096u);

    // New content makes the comparison meaningful: had the second save replaced the file, its
    // bytes would differ from the first.
    out.fill(3);
    String error;
    // Declared outside the block so the result is checked after the limit is lifted, when reading
    // and reporting work normally again.
    bool saved = true;
    {
        // As on a full disk: the buffered data fails when it is flushed.
        test::FileSizeLimit limit(1024);
        ASSERT_TRUE(limit.active());
        saved = writeKfiFile(path, headerFor(out), tovra_sdk::Node(), out.view(), &error);
    }
    EXPECT_FALSE(saved);
    EXPECT_STREQ(error.buf(), "failed to write KFI data.");
    EXPECT_EQ(slurp(path), previous);
    EXPECT_EQ(entries(dir), std::vector<std::string>{"state.kfi"});

    // A save that succeeds replaces the file and leaves nothing else behind.
    ASSERT_TRUE(writeKfiFile(path, headerFor(out), tovra_sdk::Node(), out.view(), &error)) << error.buf();
    EXPECT_NE(slurp(path), previous);
    EXPECT_EQ(entries(dir), std::vector<std::string>{"state.kfi"});
    KfiHeader h;
    Target in;
    EXPECT_TRUE(loadKfiFile(path, h, 5, false, in.prepare(), &error)) << error.buf();
    EXPECT_TRUE(sameVector(in.arrays->a, out.a));
}

// ---- the tile solvers' record -----------------------------------------------------------

TEST(KfiRecord, SavesAndLoadsTheRecordArrays)
{
    TempDir dir;
    const u32 w = 6, h = 4;
    TileRenderState out;
    ASSERT_TRUE(out.init(w, h, 50.0f, nullptr));
    ASSERT_TRUE(out.allocateDoubleResRgb8(w, h));
    // The factors are bytes per pixel of each image: 12, 4, 6 and 8, the same cell sizes as in the
    // file layout.
    scramble(out.imageA.pixels, out.imageA.pixelCount() * 12, 1);
    scramble(out.imageB.pixels, out.imageB.pixelCount() * 4, 2);
    scramble(out.colorCells.pixels, out.colorCells.pixelCount() * 6, 3);
    scramble(out.auxCells.pixels, out.auxCells.pixelCount() * 8, 4);
    // Counts 100 to 123 differ and stay below 65535, so they are stored with factor 1 and come
    // back exactly; a larger factor would round them.
    for (u64 i = 0; i < out.sampleCounts.pixelCount(); ++i)
        out.sampleCounts.pixels[i] = u32(100 + i);
    out.hostIds = {9, 3};
    out.hostSecondsTable = {10, 20};
    out.header.sceneHash = 44;
    out.header.iterations = 12;
    out.header.preview.push_back(1); // never saved

    // 70 seconds before plus 7.5 for this run is truncated to 77.
    const KfiHostEntry owner{5, kfiHostSeconds(70, 7.5f)};
    const String path = dir.file("record.kfi");
    String error;
    // Saving also enters the owner into the record's own tables: host 5 goes between 9 and 3, and
    // its 77 seconds land at the same index. The caller's record is therefore changed by a save.
    ASSERT_TRUE(writeKfiRecord(out, tovra_sdk::Node(), path, &owner, &error)) << error.buf();
    EXPECT_EQ(out.hostIds, (std::vector<u64>{9, 5, 3}));
    EXPECT_EQ(out.hostSecondsTable, (std::vector<u64>{10, 77, 20}));

    TileRenderState in;
    ASSERT_TRUE(in.init(w, h, 50.0f, nullptr));
    KfiHeader header;
    ASSERT_TRUE(loadKfiRecord(in, header, path, 44, false, &error)) << error.buf();
    EXPECT_TRUE(in.loaded);
    EXPECT_EQ(in.header.iterations, 12u);
    EXPECT_EQ(header.xRes, w);
    EXPECT_EQ(header.yRes, h);
    // Three hosts, not two: the count is taken after the owner was entered.
    EXPECT_EQ(header.numHosts, 3u);
    EXPECT_EQ(header.flags, KfiHeader::flagDoubleResRgb8);
    EXPECT_EQ(header.samplingFactor, 1.0f);
    EXPECT_EQ(header.sharpness, 50.0f);
    EXPECT_EQ(header.previewXRes, 0u);
    EXPECT_EQ(in.hostIds, out.hostIds);
    EXPECT_EQ(in.hostSecondsTable, out.hostSecondsTable);
    EXPECT_TRUE(sameBytes(in.imageA.pixels, out.imageA.pixels, out.imageA.pixelCount() * 12));
    EXPECT_TRUE(sameBytes(in.imageB.pixels, out.imageB.pixels, out.imageB.pixelCount() * 4));
    EXPECT_TRUE(sameBytes(in.colorCells.pixels, out.colorCells.pixels, out.colorCells.pixelCount() * 6));
    EXPECT_TRUE(sameBytes(in.auxCells.pixels, out.auxCells.pixels, out.auxCells.pixelCount() * 8));
    EXPECT_TRUE(sameBytes(in.sampleCounts.pixels, out.sampleCounts.pixels, out.sampleCounts.pixelCount() * 4));
    // This record never allocated the double-resolution images. The flag in the file makes the
    // load create them at twice the size, 12 x 8, although version 7 stores no blocks for them.
    EXPECT_EQ(in.doubleRes[0].width, 2 * w);
    EXPECT_EQ(in.doubleRes[1].height, 2 * h);

    // Another scene's file leaves the record not loaded.
    TileRenderState other;
    ASSERT_TRUE(other.init(w, h, 50.0f, nullptr));
    EXPECT_FALSE(loadKfiRecord(other, header, path, 45, false, &error));
    EXPECT_FALSE(other.loaded);
    EXPECT_STREQ(error.buf(), "KFI/scene hash mismatch: 44/45.");

    // A record sized for another resolution cannot take the file.
    TileRenderState smaller;
    // One column less is enough: the arrays come from the record's own size, 5 x 4, and no longer
    // match the 6 x 4 header. The load does not resize the record.
    ASSERT_TRUE(smaller.init(w - 1, h, 50.0f, nullptr));
    EXPECT_FALSE(loadKfiRecord(smaller, header, path, 44, false, &error));
    EXPECT_STREQ(error.buf(), "Failed to read KFI data.");
}

TEST(KfiSave, SkipsWritesAndLogs)
{
    TempDir dir;
    TileRenderState record;
    ASSERT_TRUE(record.init(3, 2, 50.0f, nullptr));
    record.hostIds = {1};
    record.hostSecondsTable = {0};
    struct Case {
        const char* name;
        bool aborting, interactive, developer;
    };
    // Each flag is set alone, so each must be enough to skip the save by itself.
    for (const Case c : {Case{"aborting", true, false, false}, Case{"interactive", false, true, false},
                         Case{"developer", false, false, true}}) {
        KfiSaveRequest request;
        request.aborting = c.aborting;
        request.interactive = c.interactive;
        request.developer = c.developer;
        request.path = dir.file("skip.kfi");
        request.sceneHash = 99;
        EXPECT_EQ(saveKfiState(record, request), KfiSaveOutcome::Skipped) << c.name;
        EXPECT_FALSE(stdfs::exists(request.path.buf())) << c.name;
        // A skipped save returns before it copies the request into the record, so the hash is
        // still 0.
        EXPECT_EQ(record.header.sceneHash, 0u) << c.name;
    }

    KfiSaveRequest request;
    request.path = dir.file("saved.kfi");
    request.sceneHash = 99;
    request.iterations = 12;
    {
        LogCapture log;
        EXPECT_EQ(saveKfiState(record, request), KfiSaveOutcome::Saved);
        // The brackets hold the iterations first, then the scene hash.
        EXPECT_TRUE(log.has(std::string("Saved KFI: ") + request.path.buf() + " [12 99]"));
    }
    EXPECT_EQ(record.header.sceneHash, 99u);
    EXPECT_EQ(record.header.iterations, 12u);
    KfiHeader header;
    // Reads the header back from disk, which shows that the request's values reached the file and
    // not just the record.
    ASSERT_TRUE(header.readFile(request.path));
    EXPECT_EQ(header.iterations, 12u);
    EXPECT_EQ(header.sceneHash, 99u);

    request.path = dir.file("no/folder/saved.kfi");
    LogCapture log;
    // A failed write is reported by the outcome and one log line with the same details as a
    // successful one.
    EXPECT_EQ(saveKfiState(record, request), KfiSaveOutcome::Failed);
    EXPECT_TRUE(log.has(std::string("Failed to save KFI: ") + request.path.buf() + " [12 99]"));
}

TEST(KfiSave, DeveloperSwitchIsReadEachTime)
{
    const char* before = std::getenv("TOVRA_DEV");
    // Copied into a string because setenv may invalidate the pointer from getenv. Afterwards
    // before is only tested for null, to tell an unset variable from an empty one.
    const std::string saved = before ? before : "";
    ::setenv("TOVRA_DEV", "1", 1);
    EXPECT_TRUE(kfiDeveloperMode());
    ::setenv("TOVRA_DEV", "0", 1);
    // The second value is set in the same process, so a result cached from the first call would
    // fail here.
    EXPECT_FALSE(kfiDeveloperMode());
    // Restores the environment for the tests that run later in this process; a variable that was
    // unset is removed again rather than left empty.
    if (before)
        ::setenv("TOVRA_DEV", saved.c_str(), 1);
    else
        ::unsetenv("TOVRA_DEV");
}

} // namespace
} // namespace ox::tovra
