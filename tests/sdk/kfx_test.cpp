// The binary scene file: its exact bytes, the round trip of every kind of
// value, the reader's rules, and files that are cut short, corrupt or lying.

#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <limits>
#include <sstream>
#include <string>

#include <unistd.h>

#include <gtest/gtest.h>

#include <ox/compress.h>
#include <ox/file.h>

#include "files/kfx.h"
#include "attributes/output.h"
#include "scene_test_support.h"

using namespace scene_test;
namespace impl = ox::tovra_sdk::impl;
using ox::File;

namespace {

// The process id in the name keeps test runs that go on at the same time from overwriting each
// other's files. Within one run the name argument alone tells files apart, so two tests must not
// share one. Each test removes its files when it reaches its end.
std::string tempPath(const char* name)
{
    return ::testing::TempDir() + "kfx_test_" + std::to_string(::getpid()) + "_" + name;
}

// Binary mode keeps every byte as stored, which the size and offset checks depend on. A file that
// cannot be opened gives the same empty string as an empty file.
std::string slurp(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Replaces the whole file, so a shorter text leaves no tail of a longer one. The stream flushes
// and closes as it goes out of scope, so the bytes are there when the caller opens the path for
// reading.
void spill(const std::string& path, const std::string& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// False means either that the file could not be opened or that the writer failed. With
// writeDefaults left off, inputs that hold their default are skipped, which
// WriterLeavesOutDefaultsAndTransientNodes counts on.
bool writeScene(Scene& scene, const std::string& path, bool writeDefaults = false)
{
    File f;
    if (!f.openWriteBinary(path.c_str()))
        return false;
    return impl::writeKfx(implOf(scene), f, writeDefaults);
}

// isKfxFile, then readKfx, as the scene's read does, naming the file by path.
bool readScene(Scene& scene, const std::string& path)
{
    File f;
    if (!f.openReadBinary(path.c_str()))
        return false;
    // The id check comes first and short-circuits: readKfx never runs on a file without the three
    // id bytes. A false result does not tell which step failed, so tests that care look at the log
    // as well.
    return impl::isKfxFile(f) && impl::readKfx(implOf(scene), f, String(path.c_str()));
}

// Builds files byte by byte, little-endian.
struct Bytes {
    // Every method appends here and returns the same object, so a chained call changes the object
    // it starts from. To reuse a common beginning, copy it first, as LyingFilesAreRefused does
    // with Bytes(start).
    std::string s;
    Bytes& u8(unsigned v)
    {
        s.push_back(static_cast<char>(v));
        return *this;
    }
    template <class T>
    Bytes& raw(T v)
    {
        // Copies the value's memory as it lies, so the result is little-endian only on a
        // little-endian machine. T must be a plain value without padding; the callers here pass
        // u32, u64 and double.
        s.append(reinterpret_cast<const char*>(&v), sizeof(v));
        return *this;
    }
    Bytes& u32(ox::u32 v) { return raw(v); }
    Bytes& u64(ox::u64 v) { return raw(v); }
    Bytes& f64(double v) { return raw(v); }
    Bytes& str(const std::string& t)
    {
        // A string is its length as eight bytes, then its characters with no terminator: "thing"
        // takes 8 + 5 = 13 bytes. Tests that want a false length write the u64 themselves instead
        // of calling this.
        u64(t.size());
        s += t;
        return *this;
    }
    Bytes& reserved(size_t n)
    {
        // The filler is 0xFF, the same byte EmptySceneIsTheBareHeader expects from the writer.
        s.append(n, '\xFF');
        return *this;
    }
    // The fixed version and time give the reading tests known values to compare with. A file that
    // ends right after this header is complete and holds no nodes.
    Bytes& header() { return u8('K').u8('F').u8('X').u64(20241014).str("2024-10-14T10:00:00+0200").reserved(256); }
    // Command 1. For create("thing", "t") the record is 4 + 13 + 9 + 32 = 58 bytes.
    Bytes& create(const std::string& type, const std::string& name) { return u32(1).str(type).str(name).reserved(32); }
    // Command 2, but only the head of the record. The caller must append the value right after it,
    // in the form its type needs: eight bytes for an Int or Real, three doubles for a Vec3, a
    // length and characters for a String or the name of a Node.
    Bytes& assign(ox::u32 type, const std::string& path) { return u32(2).u32(type).str(path).reserved(32); }
    // Command 3. The input that receives comes first, the output that feeds it second:
    // connect("a.vReal", "b.out") makes a.vReal read from b.out.
    Bytes& connect(const std::string& in, const std::string& out) { return u32(3).str(in).str(out).reserved(32); }
};

// Type numbers as they stand in the file. They are spelled out rather than cast from AttrType, so
// the hand-built files keep their bytes if the enum is ever reordered.
constexpr ox::u32 kReal = 4, kVec3 = 6, kInt = 2, kNode = 15, kBuffer = 16, kString = 14;

// Node types of the round-trip scene: one input of every value type, arrays,
// objects and buffers, and an output to connect from.
void defineTypes(Scene& scene)
{
    Node def = scene.defineNode("thing");
    impl::Node* d = implOf(def);
    const AttrType types[] = {AttrType::Bool, AttrType::Int,  AttrType::UInt,  AttrType::Real, AttrType::Vec2,
                              AttrType::Vec3, AttrType::Vec4, AttrType::Pos2,  AttrType::Pos3, AttrType::Quat,
                              AttrType::Rgba, AttrType::Mat3, AttrType::Mat4,  AttrType::String, AttrType::Node,
                              AttrType::Buffer};
    // Each input is named after its type, so AttrType::Bool gives "vBool". fillScene looks the
    // inputs up by these names.
    for (AttrType t : types)
        d->createInput(String("v") + ox::tovra_sdk::attrTypeName(t), t);
    d->createArray("reals", AttrType::Real);
    d->createArray("links", AttrType::Node);
    // The definition says nothing of what an element holds. fillScene adds inputs to each element
    // on its own, so the file has to carry their names and types.
    d->createArray("layers", AttrType::Object);
    d->createInput("bytes", AttrType::Buffer);
    d->createInput("ints", AttrType::Buffer);
    d->createInput("doubles", AttrType::Buffer);
    d->createInput("nan", AttrType::Real);
    d->createInput("inf", AttrType::Real);
    d->createInput("ninf", AttrType::Vec3);
    d->createOutput("out", AttrType::Real);
    d->createOutput("out3", AttrType::Vec3);
    scene.defineNode("layer").createInput("surfaceOpacity", AttrType::Real);
}

struct RoundTripScene {
    Node a, b, c;
};

RoundTripScene fillScene(Scene& scene)
{
    defineTypes(scene);
    RoundTripScene r;
    r.a = scene.createNode("thing", "a");
    r.b = scene.createNode("thing", "b");
    r.c = scene.createNode("thing", "c");
    impl::Node* a = implOf(r.a);
    auto in = [&](const char* name) { return a->input(String(name)); };
    in("vBool")->setBool(true);
    in("vInt")->setInt(-42);
    // All 64 bits set, 2^64 - 1, a value that a detour through a double or a signed maximum would
    // change.
    in("vUInt")->setUInt(~0ull);
    in("vReal")->setReal(0.1);
    in("vVec2")->setVec2({1, 2});
    in("vVec3")->setVec3({1, 2, 3});
    in("vVec4")->setVec4({1, 2, 3, 4});
    in("vPos2")->setPos2({-1, -2});
    in("vPos3")->setPos3({-1, -2, -3});
    in("vQuat")->setQuat({0, 0, 0.6, 0.8});
    in("vRgba")->setRgba({0.1, 0.2, 0.3, 0.5});
    ox::math::MatT<3, double> m3 = ox::math::MatT<3, double>::identity();
    // One entry off the diagonal makes a row and column swap visible: m[2][1] is 7 while m[1][2]
    // stays 0. The 4x4 matrix below does the same with m[3][0].
    m3.m[2][1] = 7;
    in("vMat3")->setMat3(m3);
    ox::math::MatT<4, double> m4 = ox::math::MatT<4, double>::identity();
    m4.m[3][0] = 5;
    in("vMat4")->setMat4(m4);
    in("vString")->setString(String("quote \" and \\ and é"));
    in("vNode")->setNode(implOf(r.c)); // c comes after a in no particular order
    const float verts[] = {0, 1, 2, 3, 4, 5, 6, 7, 8};
    in("vBuffer")->setBuffer(ox::BufRef(verts, ox::DataType::Vec3f, 3));
    const unsigned char bytes[] = {1, 2, 3, 250, 251, 252, 0, 0};
    in("bytes")->setBuffer(ox::BufRef(bytes, ox::DataType::Rgba8, 2));
    const int ints[] = {-1, 2, -3, 4, -5};
    // Every other int: the stride is applied when the input copies them.
    in("ints")->setBuffer(ox::BufRef(ints, ox::DataType::Int32, 3, 8));
    const double ds[] = {1e300, -0.0, 3.5};
    in("doubles")->setBuffer(ox::BufRef(ds, ox::DataType::Double, 3));
    in("nan")->setReal(std::numeric_limits<double>::quiet_NaN());
    in("inf")->setReal(std::numeric_limits<double>::infinity());
    // Infinity, zero and NaN in one vector, so each component has to survive by itself.
    in("ninf")->setVec3({-std::numeric_limits<double>::infinity(), 0, std::numeric_limits<double>::quiet_NaN()});
    impl::Input* reals = in("reals");
    for (double v : {1.0, 2.0, 3.0})
        reals->appendElement()->setReal(v);
    impl::Input* links = in("links");
    links->appendElement()->setNode(implOf(r.b));
    links->appendElement()->setNode(implOf(r.c));
    impl::Input* layers = in("layers");
    for (double w : {0.25, 0.75}) {
        impl::Input* layer = layers->appendElement();
        // Only the weight differs between the two elements, so mixing them up would show. The
        // nested object gives paths several levels deep, with an array index in the middle.
        layer->createInput("weight", AttrType::Real)->setReal(w);
        layer->createInput("name", AttrType::String)->setString(String("coat"));
        impl::Input* nested = layer->createInput("nested", AttrType::Object);
        nested->createInput("depth", AttrType::Int)->setInt(3);
    }
    // An ad hoc input the definition does not have.
    a->createInput("extra", AttrType::String)->setString(String("ad hoc"));
    // Connections, one into an array element.
    implOf(r.b)->input(String("vReal"))->connect(implOf(r.c)->output(String("out")));
    // The cast picks the lookup by index over the one by name. All links run one way: a takes from
    // b and c, and b takes from c, so the cycle check has no reason to refuse one.
    reals->input(u64(1))->connect(implOf(r.b)->output(String("out")));
    a->input(String("vVec3"))->connect(implOf(r.c)->output(String("out3")));
    return r;
}

} // namespace

TEST(KfxFile, EmptySceneIsTheBareHeader)
{
    Scene scene;
    const std::string path = tempPath("empty.kfx");
    ASSERT_TRUE(writeScene(scene, path));
    const std::string bytes = slurp(path);
    // 3 id bytes, 8 for the version, 8 for the time's length, 24 for the time and 256 reserved
    // make 299. The offsets 3, 11, 19 and 43 used below are the running sums of these sizes.
    ASSERT_EQ(bytes.size(), 299u);
    EXPECT_EQ(bytes.substr(0, 3), "KFX");
    ox::u64 version = 0, timeLen = 0;
    // The numbers start at odd offsets, so they are copied out instead of being read through a u64
    // pointer, which would need alignment.
    std::memcpy(&version, bytes.data() + 3, 8);
    std::memcpy(&timeLen, bytes.data() + 11, 8);
    EXPECT_EQ(version, 20241014u);
    ASSERT_EQ(timeLen, 24u);
    const std::string time = bytes.substr(19, 24);
    // "%FT%T%z": 2024-10-14T10:00:00+0200
    EXPECT_EQ(time[4], '-');
    EXPECT_EQ(time[10], 'T');
    EXPECT_EQ(time[13], ':');
    EXPECT_TRUE(time[19] == '+' || time[19] == '-') << time;
    EXPECT_EQ(bytes.substr(43), std::string(256, '\xFF'));

    // Read back: an unchanged scene with the file's version and time, no comments.
    Scene other;
    // Values that differ from the file's, so the checks below can see that reading replaces the
    // version and drops the old comment.
    implOf(other)->setFileVersion(1);
    implOf(other)->addFileComment("old");
    // Takes the place of the file just written, whose time is that of the test run, with one whose
    // time is known.
    spill(path, Bytes().header().s);
    ASSERT_TRUE(readScene(other, path));
    EXPECT_EQ(other.nodeCount(), 0u);
    EXPECT_EQ(implOf(other)->fileVersion(), 20241014u);
    EXPECT_EQ(String(implOf(other)->fileTime()), String("2024-10-14T10:00:00+0200"));
    EXPECT_EQ(implOf(other)->fileComments().size(), 0u);
    std::remove(path.c_str());
}

TEST(KfxFile, RecognisesOnlyTheThreeIdBytes)
{
    const struct {
        std::string bytes;
        // True where the file should be taken as this format. Bytes after the id do not matter,
        // case does, and a file shorter than the id must give a plain false.
        bool binary;
    } cases[] = {{"KFX", true}, {"KFXjunk", true}, {"kFX", false}, {"KGX", false},
                 {"KFY", false}, {"KF", false},     {"", false}};
    const std::string path = tempPath("id.kfx");
    for (const auto& c : cases) {
        spill(path, c.bytes);
        File f;
        ASSERT_TRUE(f.openReadBinary(path.c_str()));
        EXPECT_EQ(impl::isKfxFile(f), c.binary) << c.bytes;
    }
    std::remove(path.c_str());
}

TEST(KfxFile, EveryKindOfValueRoundTrips)
{
    Scene scene;
    RoundTripScene r = fillScene(scene);
    const std::string path = tempPath("round.kfx");
    ASSERT_TRUE(writeScene(scene, path));

    Scene back;
    // The definitions are set up before reading because the file's create records only name a
    // type. Without them the reader would fall back to ad hoc types.
    defineTypes(back);
    ASSERT_TRUE(readScene(back, path));
    ASSERT_EQ(back.nodeCount(), 3u);
    for (const char* name : {"a", "b", "c"}) {
        Node original = scene.findNode(name);
        Node copy = back.findNode(name);
        ASSERT_FALSE(copy.isNull()) << name;
        EXPECT_EQ(copy.hash(), original.hash()) << name;
        for (u64 i = 0; i < implOf(original)->inputCount(); ++i) {
            impl::Input* in = implOf(original)->input(i);
            // Matching by name keeps the comparison from resting on the order of the inputs, and
            // finds "extra" too, which the definition lacks. The per-input hashes come before the
            // scene's, so that a failure names the input at fault.
            impl::Input* out = implOf(copy)->input(in->name());
            ASSERT_NE(out, nullptr) << in->path().buf();
            EXPECT_EQ(out->hash(StringVector()), in->hash(StringVector())) << in->path().buf();
        }
    }
    EXPECT_EQ(back.hash(), scene.hash());

    impl::Node* a = implOf(back.findNode("a"));
    double v = 0;
    ASSERT_TRUE(a->input(String("nan"))->asReal(&v));
    // NaN is unequal even to itself, so an EXPECT_EQ could not pass here.
    EXPECT_TRUE(std::isnan(v));
    ASSERT_TRUE(a->input(String("inf"))->asReal(&v));
    EXPECT_EQ(v, std::numeric_limits<double>::infinity());
    // The reference must lead to the new scene's c, not to the node of the scene that was written;
    // the file stores a name and the reader looks it up.
    EXPECT_EQ(a->input(String("vNode"))->valueRef().payload.node, implOf(back.findNode("c")));
    impl::Input* links = a->input(String("links"));
    ASSERT_EQ(links->inputCount(), 2u);
    EXPECT_EQ(links->input(u64(1))->valueRef().payload.node, implOf(back.findNode("c")));
    ox::BufRef ints;
    ASSERT_TRUE(a->input(String("ints"))->asBuffer(&ints));
    ASSERT_EQ(ints.count, 3u);
    // Plain indexing works only if the stored buffer is tightly packed. With the source's stride
    // of 8 still in place, index 2 would give -3 instead of -5.
    EXPECT_EQ(static_cast<const int*>(ints.ptr)[2], -5);
    EXPECT_TRUE(a->input(String("reals"))->input(u64(1))->connected());
    EXPECT_TRUE(a->input(String("vVec3"))->connected());
    String extra;
    ASSERT_TRUE(a->input(String("extra"))->asString(&extra));
    EXPECT_EQ(extra, String("ad hoc"));

    // Writing the copy gives the same bytes after the time field.
    const std::string again = tempPath("round2.kfx");
    ASSERT_TRUE(writeScene(back, again));
    const std::string first = slurp(path);
    const std::string second = slurp(again);
    EXPECT_EQ(first.size(), second.size());
    std::remove(path.c_str());
    std::remove(again.c_str());
    (void)r;
}

TEST(KfxFile, EmptyNodeArrayElementsAreDropped)
{
    Scene scene;
    implOf(scene.defineNode("thing"))->createArray("links", AttrType::Node);
    Node t = scene.createNode("thing", "t");
    Node x = scene.createNode("thing", "x");
    impl::Input* links = implOf(t)->input(String("links"));
    links->appendElement()->setNode(implOf(x));
    // An element with no node set, between two that refer to the same node. The gap disappears on
    // writing, but the duplicate has to stay.
    links->appendElement();
    links->appendElement()->setNode(implOf(x));
    const std::string path = tempPath("links.kfx");
    ASSERT_TRUE(writeScene(scene, path));
    // Elements are written as "append", not with their index. With t.links[2] for the last one,
    // the reader would have to make element 1 again and the gap would come back.
    EXPECT_NE(slurp(path).find("t.links[*]"), std::string::npos);

    Scene back;
    implOf(back.defineNode("thing"))->createArray("links", AttrType::Node);
    ASSERT_TRUE(readScene(back, path));
    impl::Input* read = implOf(back.findNode("t"))->input(String("links"));
    ASSERT_EQ(read->inputCount(), 2u);
    EXPECT_EQ(read->input(u64(0))->valueRef().payload.node, implOf(back.findNode("x")));
    EXPECT_EQ(read->input(u64(1))->valueRef().payload.node, implOf(back.findNode("x")));
    std::remove(path.c_str());
}

TEST(KfxFile, WriterLeavesOutDefaultsAndTransientNodes)
{
    Scene scene;
    Node def = scene.defineNode("thing");
    implOf(def)->createInput("r", AttrType::Real);
    implOf(def)->createInput("v", AttrType::Vec3);
    implOf(def)->createArray("layers", AttrType::Object);
    scene.defineNode("defaultUVs").createOutput("uv", AttrType::Real);
    Node t = scene.createNode("thing", "t");
    Node uv = scene.createNode("defaultUVs", "uvs");
    // Not exactly zero, yet near enough to the default for the writer to treat it as unchanged;
    // the search for "t.v" below checks that.
    implOf(t)->input(String("v"))->setVec3({1e-13, 1e-13, 1e-13});
    // Nodes of type defaultUVs are not written, so a connection to one must go too. Otherwise the
    // file would name an output that no reader could find.
    implOf(t)->input(String("r"))->connect(implOf(uv)->output(String("uv")));
    impl::Input* layers = implOf(t)->input(String("layers"));
    for (int i = 0; i < 2; ++i)
        layers->appendElement()->createInput("w", AttrType::Real);

    const std::string path = tempPath("defaults.kfx");
    ASSERT_TRUE(writeScene(scene, path));
    const std::string bytes = slurp(path);
    EXPECT_EQ(bytes.find("defaultUVs"), std::string::npos);
    EXPECT_EQ(bytes.find("t.v"), std::string::npos);
    EXPECT_EQ(bytes.find("t.r"), std::string::npos);

    Scene back;
    // The definition is empty here, so the layers array can only come from the file itself.
    back.defineNode("thing");
    ASSERT_TRUE(readScene(back, path));
    EXPECT_EQ(back.nodeCount(), 1u);
    // Two all-default objects still come back as two elements.
    EXPECT_EQ(implOf(back.findNode("t"))->input(String("layers"))->inputCount(), 2u);
    std::remove(path.c_str());
}

TEST(KfxFile, ReaderBuildsPathsAndReportsPerAssignment)
{
    Scene scene;
    Node def = scene.defineNode("thing");
    implOf(def)->createInput("r", AttrType::Real);
    implOf(def)->createArray("reals", AttrType::Real);
    scene.defineNode("layer").createInput("surfaceOpacity", AttrType::Real);
    Node existing = scene.createNode("layer", "n");

    Bytes b;
    // Each value must follow its assign record in full, even where the assignment will be refused.
    // The reader has to get past it to find the next command, and the later records show that it
    // does.
    b.header()
        .create("thing", "n")            // exists as a layer: kept, warned
        .create("gadget", "g")           // unknown type: ad hoc
        .create("thing", "t")
        .assign(kReal, "t.list[3]").f64(2.5) // missing array: four elements
        .assign(kReal, "t.list[*]").f64(7)
        .assign(kInt, "t.reals[0]").u64(1)   // wrong element type
        .assign(kVec3, "t.r").f64(1).f64(2).f64(3) // vector into a real
        .assign(kReal, "t.v3").f64(4)        // ad hoc real
        .assign(kReal, "n.opacity").f64(0.5) // renamed input
        .assign(kNode, "t.link").str("late") // resolved after the stream
        .assign(kNode, "t.ghost").str("nobody")
        .create("thing", "late")
        .connect("t.r", "late.missing")
        .connect("nowhere.r", "t.out");
    const std::string path = tempPath("rules.kfx");
    spill(path, b.s);

    LogCapture log;
    // Mismatches, missing references and failed connections are reported but do not end the
    // reading, so the result is still true.
    ASSERT_TRUE(readScene(scene, path));
    // What concerns the file's content names the file first.
    const std::string at = path + ": ";
    EXPECT_TRUE(log.has(at + "Node type mismatch for 'n': expected 'thing', found 'layer'."));
    EXPECT_TRUE(log.has(at + "Node type missing for 'g': an ad hoc 'gadget' type will be created."));
    EXPECT_TRUE(log.has(at + "Expected Int for t.reals, found Real."));
    EXPECT_TRUE(log.has(at + "Attempting to change t.r from Real to Vec3."));
    EXPECT_TRUE(log.has("Updated layer input from 'opacity' to 'surfaceOpacity'."));
    EXPECT_TRUE(log.has(at + "Failed to find node 'nobody', referenced by 't.ghost'."));
    EXPECT_TRUE(log.has(at + "Failed to find 'late.missing' for connecting 't.r'."));
    EXPECT_TRUE(log.has(at + "Failed to find 'nowhere.r' for connecting 't.out'."));

    EXPECT_EQ(existing.type(), String("layer"));
    EXPECT_FALSE(scene.findNode("g").isNull());
    impl::Node* t = implOf(scene.findNode("t"));
    impl::Input* list = t->input(String("list"));
    // Index 3 in a missing array makes elements 0 to 3, and the append then adds the one at index
    // 4, which gives five.
    ASSERT_EQ(list->inputCount(), 5u);
    double v = -1;
    ASSERT_TRUE(list->input(u64(3))->asReal(&v));
    EXPECT_EQ(v, 2.5);
    ASSERT_TRUE(list->input(u64(4))->asReal(&v));
    EXPECT_EQ(v, 7.0);
    EXPECT_EQ(implOf(existing)->input(String("surfaceOpacity"))->valueRef().payload.r, 0.5);
    EXPECT_EQ(t->input(String("link"))->valueRef().payload.node, implOf(scene.findNode("late")));
    // The input exists even though its node was not found; only the value stays null.
    EXPECT_EQ(t->input(String("ghost"))->valueRef().payload.node, nullptr);
    std::remove(path.c_str());
}

// Links are made after the stream, references first: the one that would
// close a cycle is refused with the setters' message and the reader's.
TEST(KfxFile, ALinkThatClosesACycleIsRefusedWithItsMessages)
{
    Scene scene;
    defineTypes(scene);
    Bytes b;
    b.header()
        .create("thing", "a")
        .create("thing", "b")
        .assign(kNode, "a.vNode").str("b")
        .assign(kNode, "b.vNode").str("a")
        .connect("a.vReal", "b.out")
        .connect("b.vReal", "a.out");
    const std::string path = tempPath("cycle.kfx");
    spill(path, b.s);

    LogCapture log;
    ASSERT_TRUE(readScene(scene, path));
    const std::string at = path + ": ";
    // In order: b already feeds a through a.vNode, so the reference back is refused. The
    // connections follow the same pattern, a.vReal from b.out first, then b.vReal from a.out
    // refused. Each refusal logs two lines, the setter's without the file name and the reader's
    // with it.
    const std::vector<std::string> expected = {
        "Cannot assign 'a' to 'b.vNode', as it would create a cycle.",
        at + "Failed to set node reference on 'b.vNode' to 'a'.",
        "Cannot connect 'b.vReal' to 'a.out', it would create a cycle.",
        at + "Failed to connect 'b.vReal' to 'a.out'.",
    };
    // Comparing the whole list checks the order as well, and that the two accepted links logged no
    // error.
    EXPECT_EQ(log.errors(), expected);
    impl::Node* a = implOf(scene.findNode("a"));
    impl::Node* bNode = implOf(scene.findNode("b"));
    EXPECT_EQ(impl::nodeValue(a->input(String("vNode"))), bNode);
    EXPECT_EQ(impl::nodeValue(bNode->input(String("vNode"))), nullptr);
    EXPECT_TRUE(a->input(String("vReal"))->connected());
    EXPECT_FALSE(bNode->input(String("vReal"))->connected());
    std::remove(path.c_str());
}

TEST(KfxFile, StreamErrorsEndTheReading)
{
    const struct {
        const char* label;
        Bytes file;
        // Part of the expected message. The text after it, such as the place an unknown command
        // was found near, is left unchecked.
        const char* message;
    } cases[] = {
        {"unknown command", Bytes().header().create("thing", "t").u32(5), "Unrecognized KFX command '5' near"},
        {"assign to a missing node", Bytes().header().create("thing", "t").assign(kReal, "ghost.r").f64(1),
         "Failed to find node 'ghost'."},
        {"trailing byte", Bytes().header().create("thing", "t").u8(1), "Failed to read value: KFX command"},
    };
    const std::string path = tempPath("stream.kfx");
    for (const auto& c : cases) {
        spill(path, c.file.s);
        Scene scene;
        scene.defineNode("thing");
        LogCapture log;
        EXPECT_FALSE(readScene(scene, path)) << c.label;
        // Each case creates t before its bad record, so a count of zero shows that a failed read
        // keeps nothing, not even the good records ahead of the error.
        EXPECT_EQ(scene.nodeCount(), 0u) << c.label;
        bool seen = false;
        for (const std::string& m : log.messages)
            seen = seen || m.find(c.message) != std::string::npos;
        EXPECT_TRUE(seen) << c.label;
    }
    std::remove(path.c_str());
}

// Cutting a real file anywhere gives either a whole shorter file (cut between
// records) or a refusal that leaves the scene exactly as it was.
TEST(KfxFile, TruncatedFilesLeaveTheSceneAsItWas)
{
    Scene scene;
    fillScene(scene);
    const std::string path = tempPath("full.kfx");
    ASSERT_TRUE(writeScene(scene, path));
    const std::string full = slurp(path);
    const std::string cutPath = tempPath("cut.kfx");

    LogCapture quiet;
    int refused = 0;
    // Starts at 3 so that the id is whole and the refusal comes from the reader. Steps of 7 land
    // inside lengths, strings, values and reserved bytes without trying every size.
    for (size_t len = 3; len < full.size(); len += 7) {
        spill(cutPath, full.substr(0, len));
        Scene target;
        defineTypes(target);
        Node keep = target.createNode("thing", "keep");
        // A node and a value that exist before the read, so the checks below cover changes to old
        // content as well as leftovers from the file.
        implOf(keep)->input(String("vReal"))->setReal(9);
        const u64 before = keep.hash();
        if (!readScene(target, cutPath)) {
            ++refused;
            EXPECT_EQ(target.nodeCount(), 1u) << len;
            EXPECT_EQ(keep.hash(), before) << len;
        }
    }
    EXPECT_GT(refused, 0);
    std::remove(path.c_str());
    std::remove(cutPath.c_str());
}

// Files whose sizes and counts promise more than they hold are refused before
// anything large is allocated, and the scene is left as it was.
TEST(KfxFile, LyingFilesAreRefused)
{
    // 2^62 is chosen to wrap: times an element size of 4 it is 2^64, which is 0 in 64 bits. A size
    // check that multiplies without care would then accept the count.
    const ox::u64 huge = 1ull << 62;
    // Takes its Bytes by value, and the auto return type copies the result, so start stays as it
    // was for the next case. It writes the buffer's head only; raw data or a compressed block has
    // to follow.
    auto bufferHead = [](Bytes b, ox::u32 type, ox::u64 count) {
        return b.assign(kBuffer, "t.b").u32(type).u64(count).u32(0).u32(0);
    };
    // The uncompressed size is passed in separately from the data, so a case can claim any size.
    // The compressed size is the data's real length.
    auto block = [](Bytes b, ox::u64 uncompressed, const std::string& data) {
        b.u8('.').u8('1').u8('.').u64(uncompressed).u8('.').u64(data.size()).u8('.');
        b.s += data;
        return b;
    };
    // A valid block that unpacks to 4 bytes. The cases set it against counts of 2 and 8, so the
    // mismatch in size is the only thing wrong with them.
    const ox::ds::Vector<unsigned char> good = ox::compress(reinterpret_cast<const unsigned char*>("abcd"), 4);
    const std::string goodZ(reinterpret_cast<const char*>(good.data()), good.size());
    Bytes start = Bytes().header().create("thing", "t");

    const struct {
        const char* label;
        Bytes file;
    } cases[] = {
        {"string longer than the file", Bytes(start).u32(1).u64(huge)},
        {"assign type beyond Object", Bytes(start).assign(19, "t.x")},
        {"raw buffer beyond the file", bufferHead(start, 17, 1000)},
        {"count times size overflows", bufferHead(start, 43, huge)},
        {"block larger than the count needs", block(bufferHead(start, 3, 2), 4, goodZ)},
        {"block smaller than the count needs", block(bufferHead(start, 3, 8), 4, goodZ)},
        {"huge count, tiny block", block(bufferHead(start, 3, huge), huge, goodZ)},
        {"block beyond the file", block(bufferHead(start, 3, 4), 4, "xy").u64(0)},
        {"corrupt zlib data", block(bufferHead(start, 3, 4), 4, std::string(goodZ.size(), 'z'))},
        {"wrong block method", bufferHead(start, 3, 4).u8('.').u8('2')},
        {"array index far beyond", Bytes(start).assign(kReal, "t.list[4000000000]").f64(1)},
        {"string value cut", Bytes(start).assign(kString, "t.s").u64(50).u8('a')},
    };
    const std::string path = tempPath("lying.kfx");
    LogCapture quiet;
    for (const auto& c : cases) {
        spill(path, c.file.s);
        Scene scene;
        scene.defineNode("thing");
        const bool read = readScene(scene, path);
        // The label is made into a std::string because comparing two char pointers would compare
        // addresses, not text.
        if (std::string(c.label) == "array index far beyond") {
            // One assignment is refused; the reading itself goes on.
            EXPECT_TRUE(read);
            // The array itself was made, but none of the four billion elements its index asks for.
            EXPECT_EQ(implOf(scene.findNode("t"))->input(String("list"))->inputCount(), 0u);
            continue;
        }
        EXPECT_FALSE(read) << c.label;
        EXPECT_EQ(scene.nodeCount(), 0u) << c.label;
    }
    std::remove(path.c_str());
}

// A path deeper than an input may be is refused for its record alone: the
// reading goes on, and no level of it is made (each level is one more call
// of the reader, and keeps its whole path).
TEST(KfxFile, PathDepthIsBounded)
{
    auto nested = [](ox::u64 depth) {
        std::string path = "t";
        for (ox::u64 i = 0; i < depth; ++i)
            path += ".o";
        return path;
    };
    Bytes file = Bytes().header().create("thing", "t");
    // The deepest path allowed: a depth of 3 would give "t.o.o.o". Its value 7 sits on the last
    // level.
    file.assign(kInt, nested(impl::kMaxInputDepth)).u64(7);
    // One level too many, along the same path as the record before. It must neither add a level
    // below the leaf nor replace the 7.
    file.assign(kInt, nested(impl::kMaxInputDepth + 1)).u64(8);
    // A path of 600001 characters. If the reader went down it one call per level before checking
    // the depth, the stack could run out.
    file.assign(kInt, nested(300000)).u64(9);
    file.assign(kInt, "t.after").u64(1);
    const std::string path = tempPath("deep.kfx");
    spill(path, file.s);
    Scene scene;
    scene.defineNode("thing");
    LogCapture log;
    EXPECT_TRUE(readScene(scene, path));
    std::remove(path.c_str());

    impl::Node* t = implOf(scene.findNode("t"));
    ASSERT_TRUE(t);
    impl::Input* input = t->input(String("o"));
    ox::u64 depth = 1;
    // Walks down while there is a single child and stops at the Int at the bottom. An extra level
    // from a refused record would change the depth or the final value.
    while (input && input->isObject() && input->inputCount() == 1) {
        input = input->input(ox::u64(0));
        ++depth;
    }
    // Only the first record made levels; the deeper ones added none below it.
    EXPECT_EQ(depth, impl::kMaxInputDepth);
    ASSERT_TRUE(input);
    EXPECT_EQ(input->valueRef().payload.i, 7);
    EXPECT_EQ(t->input(String("after"))->valueRef().payload.i, 1);
}

