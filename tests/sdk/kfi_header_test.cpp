// Render-state file headers: the byte layout of the writer, the reader's
// acceptance rules and messages (at every cut point of a header), the resume
// check against a pass and a scene, and the carry-over of a resumable file
// when a scene is saved under a new name.

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <ox/compress.h>

#include "files/kfi_header.h"
#include "scene_test_support.h"

using namespace scene_test;
namespace stdfs = std::filesystem;
using ox::tovra::KfiHeader;

namespace {

// Each instance owns a fresh directory for as long as it lives, so tests can reuse plain names
// such as "h.kfi" without meeting each other's files.
class TempDir {
public:
    TempDir()
    {
        std::string pattern = (stdfs::temp_directory_path() / "kfihead-XXXXXX").string();
        // mkdtemp replaces the trailing XXXXXX in place, so it needs the string's writable buffer,
        // and path may only be taken from pattern after the call. EXPECT is used because the
        // ASSERT macros contain a return that a constructor cannot hold.
        EXPECT_NE(::mkdtemp(pattern.data()), nullptr);
        path = pattern;
    }
    ~TempDir()
    {
        // The error_code overload reports a failed removal through ec instead of throwing out of
        // the destructor.
        std::error_code ec;
        stdfs::remove_all(path, ec);
    }
    std::string file(const std::string& name) const { return (stdfs::path(path) / name).string(); }

    std::string path;
};

std::string slurp(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

void spit(const std::string& path, const std::string& bytes)
{
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // file, so a reader can open it right after the call. Truncation matters to the loops that
    // write ever different lengths to one path.
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// Little-endian byte builder for hand-made headers.
struct Bytes {
    std::string s;
    Bytes& raw(const std::string& t)
    {
        s += t;
        return *this;
    }
    // The type argument fixes the field width: put<ox::u64>(7) appends eight bytes, where a
    // deduced int would append four and shift every later field. The bytes are copied in the
    // machine's own order, so the result is little-endian on a little-endian host.
    template <class T>
    Bytes& put(T v)
    {
        char b[sizeof(T)];
        std::memcpy(b, &v, sizeof(T));
        s.append(b, sizeof(T));
        return *this;
    }
    // Appends what compressBlock returns for the payload, whose length need not equal the
    // payload's. Offsets behind a block therefore have to be computed from the finished string.
    Bytes& block(const std::string& payload)
    {
        const ox::ds::Vector<unsigned char> b =
            ox::compressBlock(reinterpret_cast<const unsigned char*>(payload.data()), payload.size());
        s.append(reinterpret_cast<const char*>(b.data()), b.size());
        return *this;
    }
};

// A version-7 header of the given fields, field by field.
Bytes header7(float samplingFactor = 0.0f, ox::u32 px = 0, ox::u32 py = 0, const std::string& preview = "")
{
    Bytes b;
    b.raw("KFI").put<ox::u64>(7).put<ox::u64>(0x1122334455667788ull).put<ox::u64>(42).put<ox::u32>(px).put<ox::u32>(py);
    // The block exists only when both preview dimensions are nonzero. With the defaults the header
    // is 67 bytes and xRes starts at 35; otherwise every field from xRes on moves back by the
    // block's length.
    if (px && py)
        b.block(preview);
    b.put<ox::u32>(64).put<ox::u32>(48).put<float>(samplingFactor).put<float>(50.0f).put<ox::u32>(1);
    b.put<ox::u32>(2).put<ox::u64>(99);
    return b;
}

std::string readError(const std::string& path, KfiHeader& header)
{
    // The starting text makes a refusal that leaves the message untouched visible: the caller
    // would then compare against "stale" and fail.
    String error("stale");
    EXPECT_FALSE(header.readFile(String(path.c_str()), &error));
    return error.buf();
}

template <class T>
T at(const std::string& bytes, size_t offset)
{
    // Offsets such as 3 and 11 are not aligned for an eight-byte value, hence memcpy rather than a
    // pointer cast. There is no bounds check, so the caller must know that bytes reaches offset +
    // sizeof(T).
    T v;
    std::memcpy(&v, bytes.data() + offset, sizeof(T));
    return v;
}

} // namespace

// ---- writer ------------------------------------------------------------------------

TEST(KfiHeader, WriterLaysTheFieldsOutAtTheirOffsets)
{
    TempDir dir;
    KfiHeader h;
    // Spoils the identifier on purpose: the file must still begin with "KFI", which shows that the
    // writer does not take it from this field.
    h.id[0] = 'X';
    h.version = 3; // ignored: the writer always writes 7
    h.sceneHash = 0xA1A2A3A4A5A6A7A8ull;
    h.iterations = 1234;
    h.xRes = 640;
    h.yRes = 360;
    h.samplingFactor = 2.0f;
    h.sharpness = 37.5f;
    h.flags = 1;
    h.numHosts = 3;
    h.idSolver = 77; // replaced: the pass is not a beauty pass
    ox::File f;
    const std::string path = dir.file("h.kfi");
    ASSERT_TRUE(f.open(String(path.c_str()), ox::File::Write, ox::File::Binary));
    String error;
    ASSERT_TRUE(h.write(Node(), f, &error)) << error.buf();
    // Closing comes before slurp, which opens the path through a separate stream and must find all
    // bytes on disk.
    f.close();
    // write changes the header object as well as the file: the 77 set above is gone from h once it
    // returns.
    EXPECT_EQ(h.idSolver, 0u);

    const std::string b = slurp(path);
    // 3 for the identifier, 3 x 8 for version, hash and iterations, 2 x 4 for the preview size, 5
    // x 4 from xRes to flags, 4 for the hosts and 8 for the solver make 67. ASSERT stops here on a
    // short file, since the reads below would run past its end.
    ASSERT_EQ(b.size(), 67u);
    EXPECT_EQ(b.substr(0, 3), "KFI");
    EXPECT_EQ(at<ox::u64>(b, 3), 7u);
    EXPECT_EQ(at<ox::u64>(b, 11), h.sceneHash);
    EXPECT_EQ(at<ox::u64>(b, 19), 1234u);
    // Without a preview both dimensions are stored as 0 and no block follows, which is why xRes
    // comes directly at 35.
    EXPECT_EQ(at<ox::u32>(b, 27), 0u);
    EXPECT_EQ(at<ox::u32>(b, 31), 0u);
    EXPECT_EQ(at<ox::u32>(b, 35), 640u);
    EXPECT_EQ(at<ox::u32>(b, 39), 360u);
    EXPECT_EQ(at<float>(b, 43), 2.0f);
    EXPECT_EQ(at<float>(b, 47), 37.5f);
    EXPECT_EQ(at<ox::u32>(b, 51), 1u);
    EXPECT_EQ(at<ox::u32>(b, 55), 3u);
    EXPECT_EQ(at<ox::u64>(b, 59), 0u);

    KfiHeader back;
    ASSERT_TRUE(back.readFile(String(path.c_str()), &error)) << error.buf();
    EXPECT_EQ(std::string(back.id, 3), "KFI");
    EXPECT_EQ(back.version, 7u);
    EXPECT_EQ(back.sceneHash, h.sceneHash);
    EXPECT_EQ(back.iterations, 1234u);
    EXPECT_EQ(back.xRes, 640u);
    EXPECT_EQ(back.yRes, 360u);
    EXPECT_EQ(back.samplingFactor, 2.0f);
    EXPECT_EQ(back.sharpness, 37.5f);
    EXPECT_EQ(back.flags, 1u);
    EXPECT_EQ(back.numHosts, 3u);
    EXPECT_EQ(back.idSolver, 0u);
}

TEST(KfiHeader, PreviewIsWrittenOnlyWhenItsSizeAgrees)
{
    TempDir dir;
    struct Case {
        ox::u32 px, py;
        size_t bytes;
        bool written;
    };
    // A preview needs width x height x 3 bytes. 2 x 1 needs 6 and has 6; 2 x 2 needs 12 but has 6;
    // 0 x 2 needs 0 and has 0, yet counts as no preview because one side is zero.
    for (const Case c : {Case{2, 1, 6, true}, Case{2, 2, 6, false}, Case{0, 2, 0, false}}) {
        KfiHeader h;
        h.previewXRes = c.px;
        h.previewYRes = c.py;
        for (size_t i = 0; i < c.bytes; ++i)
            h.preview.push_back((unsigned char)(10 + i));
        const std::string path = dir.file("p.kfi");
        ox::File f;
        ASSERT_TRUE(f.open(String(path.c_str()), ox::File::Write, ox::File::Binary));
        // A preview of the wrong size does not make the write fail; it is dropped and the rest of
        // the header is still written.
        ASSERT_TRUE(h.write(Node(), f));
        f.close();
        const std::string b = slurp(path);
        // Both dimensions are zeroed together. A leftover nonzero pair would make the reader
        // expect a block that was never written.
        EXPECT_EQ(at<ox::u32>(b, 27), c.written ? c.px : 0u);
        EXPECT_EQ(at<ox::u32>(b, 31), c.written ? c.py : 0u);
        KfiHeader back;
        ASSERT_TRUE(back.readFile(String(path.c_str())));
        ASSERT_EQ(back.preview.size(), c.written ? c.bytes : 0u);
        for (size_t i = 0; i < back.preview.size(); ++i)
            EXPECT_EQ(back.preview[i], (unsigned char)(10 + i));
    }
}

// ---- reader --------------------------------------------------------------------------

TEST(KfiHeader, EveryCutPointOfAHeaderGivesTheMessageOfItsField)
{
    TempDir dir;
    const std::string preview = "abcdefghijkl"; // 2 x 2 x 3
    const std::string full = header7(1.0f, 2, 2, preview).s;
    // All fields other than the block add up to 67 bytes, so the rest of the string is the block,
    // whatever size compression gave it.
    const size_t block = full.size() - 67; // the preview block sits at 35
    // First byte of each field (after the preview block, offsets move by its length).
    struct Field {
        size_t from;
        const char* message;
    };
    // Must stay sorted by offset, as the search below walks forward and stops at the first field
    // that starts beyond the cut.
    const std::vector<Field> fields = {
        {0, "failed to read file ID."},           {3, "failed to read version."},
        {11, "failed to read scene hash."},       {19, "failed to read number of iterations."},
        {27, "failed to read preview xres."},     {31, "failed to read preview yres."},
        {35, "failed to read preview buffer."},   {35 + block, "failed to read xRes."},
        {39 + block, "failed to read yRes."},     {43 + block, "failed to read samplingFactor."},
        {47 + block, "failed to read sharpness."}, {51 + block, "failed to read flags."},
        {55 + block, "failed to read num hosts."}, {59 + block, "failed to read idSolver."},
    };
    const std::string path = dir.file("cut.kfi");
    for (size_t cut = 0; cut < full.size(); ++cut) {
        // Finds the last field starting at or before the cut, which is the first one that is
        // incomplete. With 10 bytes kept the version lacks a byte, so its message is due; with 11
        // the version is whole and the scene hash has no bytes at all.
        size_t f = 0;
        while (f + 1 < fields.size() && fields[f + 1].from <= cut)
            ++f;
        spit(path, full.substr(0, cut));
        KfiHeader h;
        EXPECT_EQ(readError(path, h), fields[f].message) << "cut at " << cut;
    }
    spit(path, full);
    KfiHeader h;
    String error;
    ASSERT_TRUE(h.readFile(String(path.c_str()), &error)) << error.buf();
    EXPECT_STREQ(error.buf(), "");
    EXPECT_EQ(std::string(h.preview.begin(), h.preview.end()), preview);
    EXPECT_EQ(h.idSolver, 99u);
}

TEST(KfiHeader, RefusalsAndTheirMessages)
{
    TempDir dir;
    const std::string path = dir.file("bad.kfi");
    struct Case {
        std::string bytes;
        const char* message;
    };
    // 65535 x 65535 x 3 is 12884508675 bytes, more than 32 bits can hold, against a block of four.
    // The size must neither wrap to something small nor be believed.
    Bytes hugePreview;
    hugePreview.raw("KFI").put<ox::u64>(7).put<ox::u64>(1).put<ox::u64>(1).put<ox::u32>(65535).put<ox::u32>(65535);
    hugePreview.block("tiny").put<ox::u32>(8).put<ox::u32>(8);
    // The largest dimensions the fields can store: their product times 3 exceeds even 64 bits.
    Bytes widestPreview;
    widestPreview.raw("KFI").put<ox::u64>(7).put<ox::u64>(1).put<ox::u64>(1).put<ox::u32>(0xffffffffu);
    widestPreview.put<ox::u32>(0xffffffffu).block("tiny").put<ox::u32>(8).put<ox::u32>(8);
    // One byte short: 2 x 1 needs 6 bytes and the block unpacks to 5.
    Bytes wrongPreviewSize;
    wrongPreviewSize.raw("KFI").put<ox::u64>(7).put<ox::u64>(1).put<ox::u64>(1).put<ox::u32>(2).put<ox::u32>(1);
    wrongPreviewSize.block("12345").put<ox::u32>(8).put<ox::u32>(8);
    Bytes tooManyPixels;
    // The single eight-byte zero fills both preview dimensions, so no block follows.
    tooManyPixels.raw("KFI").put<ox::u64>(7).put<ox::u64>(1).put<ox::u64>(1).put<ox::u64>(0);
    // 70000 x 70000 is 4900000000 pixels, above the 32-bit limit of 4294967295. The bytes end
    // after flags, so the resolution has to be refused before the host count is read, or the
    // message would be a different one.
    tooManyPixels.put<ox::u32>(70000).put<ox::u32>(70000).put<float>(0).put<float>(0).put<ox::u32>(0);
    const std::vector<Case> cases = {
        {"", "failed to read file ID."},
        {"KF", "failed to read file ID."},
        {"KFX" + std::string(64, '\0'), "wrong file ID."},
        {"kfi" + std::string(64, '\0'), "wrong file ID."},
        {Bytes().raw("KFI").put<ox::u64>(0).s, "deprecated version invalid."},
        {Bytes().raw("KFI").put<ox::u64>(3).s + std::string(64, '\0'), "deprecated version invalid."},
        {hugePreview.s, "failed to read preview buffer."},
        {widestPreview.s, "failed to read preview buffer."},
        {wrongPreviewSize.s, "failed to read preview buffer."},
        {tooManyPixels.s, "KFI resolution too large: 70000 x 70000."},
    };
    for (const Case& c : cases) {
        spit(path, c.bytes);
        KfiHeader h;
        EXPECT_EQ(readError(path, h), c.message) << c.message;
        // A refused header must not keep preview bytes, including those of a block that unpacked
        // but had the wrong size.
        EXPECT_EQ(h.preview.size(), 0u);
    }
    KfiHeader h;
    EXPECT_EQ(readError(dir.file("missing.kfi"), h), "failed to open file.");
}

TEST(KfiHeader, SamplingFactorIsZeroOrAtLeastOne)
{
    TempDir dir;
    const std::string path = dir.file("sf.kfi");
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        float value;
        bool accepted;
    };
    // NaN compares false with everything, so a check written as "refuse if below 1 and not 0"
    // would let it in. A bad value gives the same message as a field cut short.
    for (const Case c : {Case{0.0f, true}, Case{1.0f, true}, Case{1.5f, true}, Case{0.5f, false}, Case{-1.0f, false},
                         Case{nan, false}, Case{0.999f, false}}) {
        spit(path, header7(c.value).s);
        KfiHeader h;
        String error;
        EXPECT_EQ(h.readFile(String(path.c_str()), &error), c.accepted) << c.value;
        EXPECT_STREQ(error.buf(), c.accepted ? "" : "failed to read samplingFactor.") << c.value;
    }
}

TEST(KfiHeader, OlderVersionsLackTheLaterFields)
{
    TempDir dir;
    const std::string path = dir.file("v.kfi");
    // Version 4 ends after flags at 55 bytes, 5 adds the host count for 59, and 6 adds the solver
    // for 67. Version 8 is read with the layout of 7 and keeps its own number.
    for (ox::u64 version : {4u, 5u, 6u, 7u, 8u}) {
        Bytes b;
        b.raw("KFI").put<ox::u64>(version).put<ox::u64>(5).put<ox::u64>(6).put<ox::u32>(0).put<ox::u32>(10);
        // Preview height alone: no block, the next four bytes are xRes.
        b.put<ox::u32>(16).put<ox::u32>(9).put<float>(0).put<float>(12).put<ox::u32>(0);
        if (version >= 5)
            b.put<ox::u32>(4);
        if (version >= 6)
            b.put<ox::u64>(123);
        spit(path, b.s);
        KfiHeader h;
        String error;
        ox::File f;
        ASSERT_TRUE(h.read(String(path.c_str()), f, &error)) << version << ": " << error.buf();
        // read hands the open file back to the caller, who closes it. Nothing follows the header
        // here, so reaching the end shows that no field of this version was left unread.
        EXPECT_TRUE(f.eof()) << version;
        f.close();
        EXPECT_EQ(h.version, version);
        EXPECT_EQ(h.xRes, 16u);
        EXPECT_EQ(h.yRes, 9u);
        EXPECT_EQ(h.numHosts, version >= 5 ? 4u : 0u);
        EXPECT_EQ(h.idSolver, version >= 6 ? 123u : 0u);
    }
}

// ---- resume check -------------------------------------------------------------------

class KfiResume : public ::testing::Test {
protected:
    // Builds the scene that resumable() is made to fit: the camera's 1920 x 1080 and the solver
    // name "orvane" must stay in step with the values there.
    void SetUp() override
    {
        ASSERT_TRUE(implOf(scene)->loadDefs(String()));
        settings = scene.settings(true);
        settings["outputDir"] = String(dir.path.c_str());
        implOf(scene)->setLocation(String(dir.file("a.kfa").c_str()));
        pass = scene.createNode("beautyPass", "beauty");
        settings["beautyPass"] = pass;
        camera = scene.createNode("camera", "cam");
        settings["camera"] = camera;
        camera["resolution"].set(ox::math::VecT<2, double>{1920.0, 1080.0});
        pass["solver"] = String("orvane");
    }

    // A version-7 header that the pass and scene hash 5 accept.
    KfiHeader resumable() const
    {
        KfiHeader h;
        h.version = 7;
        h.sceneHash = 5;
        h.xRes = 1920;
        h.yRes = 1080;
        h.idSolver = String("orvane").hash();
        return h;
    }

    // Declared before the scene and so destroyed after it: the directory outlives the scene that
    // points into it.
    TempDir dir;
    Scene scene;
    Node settings;
    Node pass;
    Node camera;
};

TEST_F(KfiResume, ModesVersionsAndHashes)
{
    struct Case {
        const char* mode;
        ox::u64 version;
        ox::u64 fileHash;
        bool resumes;
    };
    // Version 7 is the minimum in every mode, so 6 fails even by name. "byName" ignores the hash,
    // "disabled" refuses a file that matches fully, case does not matter, and an unknown word such
    // as "other" acts like "byHash".
    const Case cases[] = {
        {"byHash", 7, 5, true},   {"byHash", 7, 6, false},  {"byHash", 8, 5, true},
        {"byHash", 6, 5, false},  {"byName", 7, 6, true},   {"byName", 6, 5, false},
        {"disabled", 7, 5, false}, {"BYNAME", 7, 6, true},  {"Disabled", 7, 5, false},
        {"other", 7, 6, false},   {"other", 7, 5, true},
    };
    for (const Case& c : cases) {
        pass["resume"] = String(c.mode);
        ASSERT_STREQ(pass["resume"].asString().buf(), c.mode) << "the pass keeps any resume text";
        KfiHeader h = resumable();
        h.version = c.version;
        h.sceneHash = c.fileHash;
        EXPECT_EQ(h.canResume(pass, 5), c.resumes) << c.mode << " v" << c.version << " hash " << c.fileHash;
    }
}

TEST_F(KfiResume, SolverIdentityMustMatchWhenTheFileHasOne)
{
    KfiHeader h = resumable();
    EXPECT_TRUE(h.canResume(pass, 5));
    // Zero means that the file records no solver, so there is nothing to compare and the check
    // passes.
    h.idSolver = 0;
    EXPECT_TRUE(h.canResume(pass, 5));

    h.idSolver = String("quorin").hash();
    LogCapture log;
    EXPECT_FALSE(h.canResume(pass, 5));
    const std::string expected = "Cannot resume beauty due to solver mismatch (expected " +
                                 std::to_string(String("orvane").hash()) + " found " +
                                 std::to_string(String("quorin").hash()) + ").";
    EXPECT_TRUE(log.has(expected)) << expected;
}

TEST_F(KfiResume, ResolutionIsTheCameraRoundedToWholePixels)
{
    struct Case {
        double x, y;
        bool resumes;
    };
    // 1919.5 rounds to 1920 and 1079.5 to 1080, while 1919.49 falls to 1919. 1080.5 must become
    // 1081: rounding halves to the even number would give 1080 and wrongly resume.
    for (const Case c : {Case{1919.5, 1080.4, true}, Case{1920.49, 1079.5, true}, Case{1919.49, 1080.0, false},
                         Case{1920.0, 1080.5, false}}) {
        camera["resolution"].set(ox::math::VecT<2, double>{c.x, c.y});
        EXPECT_EQ(resumable().canResume(pass, 5), c.resumes) << c.x << " x " << c.y;
    }
    camera["resolution"].set(ox::math::VecT<2, double>{1280.0, 720.0});
    LogCapture log;
    EXPECT_FALSE(resumable().canResume(pass, 5));
    // "Expected" is the camera's size and "found" the file's.
    EXPECT_TRUE(log.has("Cannot resume beauty due to resolution mismatch (expected 1280 x 720 found 1920 x 1080)."));
}

TEST_F(KfiResume, OtherPassesHaveNoModeAndNoResolutionCheck)
{
    Node other = scene.createNode("normalPass", "normals");
    ASSERT_TRUE(other);
    KfiHeader h = resumable();
    h.idSolver = 0;
    // A size that matches no camera, to show that it is not looked at for this kind of pass.
    h.xRes = 7;
    h.yRes = 3;
    EXPECT_TRUE(h.canResume(other, 5));
    EXPECT_FALSE(h.canResume(other, 6)); // no "byName" outside a beauty pass
    EXPECT_FALSE(resumable().canResume(other, 5)) << "a solver identity needs the pass's solver";
}

TEST_F(KfiResume, FileCheckReadsTheHeaderFirst)
{
    const std::string path = dir.file("r.kfi");
    KfiHeader h = resumable();
    ox::File f;
    ASSERT_TRUE(f.open(String(path.c_str()), ox::File::Write, ox::File::Binary));
    ASSERT_TRUE(h.write(pass, f));
    f.close();
    EXPECT_TRUE(ox::tovra::canResumeKfiFile(String(path.c_str()), pass, 5));
    EXPECT_FALSE(ox::tovra::canResumeKfiFile(String(path.c_str()), pass, 6));
    EXPECT_FALSE(ox::tovra::canResumeKfiFile(String(dir.file("none.kfi").c_str()), pass, 5));
    // slurp finishes before spit truncates the same path. Without a preview, yRes covers bytes 39
    // to 42, so 40 bytes cut it after its first one, and a header that does not read completely
    // cannot be resumed.
    spit(path, slurp(path).substr(0, 40));
    EXPECT_FALSE(ox::tovra::canResumeKfiFile(String(path.c_str()), pass, 5));
}

// Saving under a new name carries a resumable render state over to the new
// render-state path, and leaves one of another scene behind.
TEST_F(KfiResume, SaveAsCarriesAResumableFileOver)
{
    impl::Scene* s = implOf(scene);
    ASSERT_TRUE(s->write(String(dir.file("a.kfa").c_str())));
    const std::string oldKfi = s->kfiPath(pass).buf();
    ASSERT_FALSE(oldKfi.empty());

    for (bool sameScene : {true, false}) {
        KfiHeader h = resumable();
        // Adding 1 gives a hash that surely differs from the scene's. The test leaves the pass's
        // resume mode alone, so its default has to compare hashes.
        h.sceneHash = sameScene ? scene.hash() : scene.hash() + 1;
        h.iterations = 17;
        ox::File f;
        ASSERT_TRUE(f.open(String(oldKfi.c_str()), ox::File::Write, ox::File::Binary));
        ASSERT_TRUE(h.write(pass, f));
        f.close();

        const std::string target = dir.file(sameScene ? "b.kfa" : "c.kfa");
        ASSERT_TRUE(s->write(String(target.c_str())));
        // Asked again after the save, because the path follows the scene's new name.
        const std::string newKfi = s->kfiPath(pass).buf();
        ASSERT_NE(newKfi, oldKfi);
        EXPECT_EQ(stdfs::exists(newKfi), sameScene) << newKfi;
        if (sameScene) {
            EXPECT_EQ(slurp(newKfi), slurp(oldKfi));
        }
        // The state is copied, not moved: the old scene file keeps its own.
        EXPECT_TRUE(stdfs::exists(oldKfi));
        // Returns to a.kfa so that the second save again starts from oldKfi. Otherwise it would
        // start from b.kfa, whose render state is resumable.
        s->setLocation(String(dir.file("a.kfa").c_str()));
    }
}
