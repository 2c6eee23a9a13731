// The text scene format: writer layout, reader statements and values, header
// versions, renames of older inputs, round trips and broken texts.

#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>
#include <unistd.h>

#include <gtest/gtest.h>

#include <ox/file.h>
#include <ox/string_io.h>

#include "files/input_renames.h"
#include "files/kfa.h"
#include "attributes/output.h"
#include "scene_test_support.h"

using namespace scene_test;

namespace {

using impl::parseKfa;

// Most callers use the result without a null check, so the node must exist and have an input of
// that name.
impl::Input* in(const Node& node, const char* name)
{
    return implOf(node)->input(String(name));
}

// Undo and events stay off until the guard leaves scope, after the parse has returned. The String
// is built with an explicit size, so the length of the text does not depend on a terminating zero.
bool parse(Scene& scene, const std::string& text)
{
    impl::DisableUndoAndEvents quiet(implOf(scene));
    return parseKfa(implOf(scene), String(text.c_str(), text.size()));
}

// Matches part of a message, for errors whose position or ending a test leaves open; log.has is
// used where the whole message is known. With nothing logged the answer is false.
bool anyContains(const LogCapture& log, const std::string& part)
{
    for (const std::string& m : log.messages)
        if (m.find(part) != std::string::npos)
            return true;
    return false;
}

// The types of the round-trip scene, defined the same way in every scene that
// takes part: a sample type with one input of every kind, and a source type
// with a Real output.
void defineTypes(Scene& scene)
{
    // The skeleton's types without its nodes: a reader adds to what it finds.
    Node globalDef = scene.defineNode("global");
    // buildSample later asks for the global, state, settings and world nodes, so their types have
    // to be here before it runs.
    implOf(globalDef)->createArray("states", AttrType::Node);
    globalDef.createInput("currentState", AttrType::UInt);
    defineWithLinks(scene, "state", {"world", "settings"});
    defineWithLinks(scene, "xform", {"child"});
    defineWithLinks(scene, "settings", {"camera", "environment", "defaultMaterial", "overrideMaterial"});
    Node def = scene.defineNode("sample");
    impl::Node* d = implOf(def);
    const AttrType plain[] = {AttrType::Bool, AttrType::Int,  AttrType::UInt, AttrType::Real,
                              AttrType::Vec2, AttrType::Vec3, AttrType::Vec4, AttrType::Pos2,
                              AttrType::Pos3, AttrType::Quat, AttrType::Rgba, AttrType::Mat3,
                              AttrType::Mat4, AttrType::String, AttrType::Node};
    // The names come from the type names, giving vBool, vInt and so on. buildSample looks the
    // inputs up by these names, so a type left out of the list above also breaks the setters
    // there.
    for (AttrType t : plain)
        d->createInput(String("v") + attrTypeName(t), t);
    d->createInput("linked", AttrType::Real);
    d->createInput("child", AttrType::Node);
    d->createInput("points", AttrType::Buffer);
    d->createInput("colors", AttrType::Buffer);
    d->createInput("indices", AttrType::Buffer);
    d->createInput("weights", AttrType::Buffer);
    d->createArray("reals", AttrType::Real);
    d->createArray("lights", AttrType::Node);
    d->createInput("info", AttrType::Object);
    Node src = scene.defineNode("source");
    implOf(src)->createOutput("out", AttrType::Real);
}

// Handles to the nodes that buildSample makes: two of type sample, and the source whose output
// feeds a.
struct Sample {
    Node a, b, src;
};

// Needs defineTypes to have run on the same scene, as it creates nodes of those types and sets
// their inputs by name. Between them the values cover plain types, links, a connection, buffers,
// arrays and an object.
Sample buildSample(Scene& scene)
{
    Sample s;
    scene.global(true);
    scene.state(true);
    scene.settings(true);
    s.a = scene.createNode("sample", "a");
    s.b = scene.createNode("sample", "b");
    s.src = scene.createNode("source", "src");
    Node world = scene.world(true);
    // Hangs a below the world node, so the scene also has a link that starts in the skeleton and
    // not just links among the samples.
    world.input("child") = s.a;

    impl::Node* a = implOf(s.a);
    a->input(String("vBool"))->setBool(true);
    a->input(String("vInt"))->setInt(-42);
    // This is 2^64 - 1, the largest u64. It fits neither a signed 64-bit integer nor a double
    // exactly, so a detour through either on the way to the text or back would change it.
    a->input(String("vUInt"))->setUInt(18446744073709551615ull);
    a->input(String("vReal"))->setReal(0.25);
    a->input(String("vVec2"))->setVec2({1.5, -2});
    a->input(String("vVec3"))->setVec3({1, 0.5, 0});
    a->input(String("vVec4"))->setVec4({1, 2, 3, 4});
    a->input(String("vPos2"))->setPos2({3, 4});
    a->input(String("vPos3"))->setPos3({5, 6, 7});
    // A unit quaternion, as 0.36 + 0.64 = 1.
    a->input(String("vQuat"))->setQuat({0.6, 0, 0, 0.8});
    a->input(String("vRgba"))->setRgba({1, 0.5, 0.25, 0.125});
    ox::math::MatT<3, double> m3{};
    ox::math::MatT<4, double> m4{};
    // The matrices are filled as flat runs of 9 and 16 doubles. The entries all differ, 0.5 to 8.5
    // here and -3 to 15.75 below, so a swapped row or column cannot go unnoticed.
    for (int i = 0; i < 9; ++i)
        reinterpret_cast<double*>(&m3)[i] = i + 0.5;
    for (int i = 0; i < 16; ++i)
        reinterpret_cast<double*>(&m4)[i] = i * 1.25 - 3;
    a->input(String("vMat3"))->setMat3(m3);
    a->input(String("vMat4"))->setMat4(m4);
    // The text holds quotes, a lone backslash, a backslash followed by the letter n (not a line
    // break) and a character outside ASCII, so both escaping and plain bytes are exercised.
    a->input(String("vString"))->setString(String("say \"hi\" \\ \\n é"));
    a->input(String("vNode"))->setNode(implOf(s.b));
    a->input(String("child"))->setNode(implOf(s.b));
    // The input now takes its value from the source node, and what has to survive the trip is the
    // connection, not a number.
    a->input(String("linked"))->connect(implOf(s.src)->output(String("out")));

    // These floats are exact in binary and have short decimal forms, which lets the round-trip
    // test compare the written list literally.
    const float pts[6] = {0, 0, 1, 0.5f, -1.25f, 3};
    a->input(String("points"))->setBuffer(ox::BufRef(pts, ox::DataType::Vec3f, 2));
    const unsigned char rgba[8] = {255, 0, 128, 7, 1, 2, 3, 4};
    a->input(String("colors"))->setBuffer(ox::BufRef(rgba, ox::DataType::Rgba8, 2));
    // Includes a negative number and the largest 32-bit signed integer.
    const int idx[3] = {0, -1, 2147483647};
    a->input(String("indices"))->setBuffer(ox::BufRef(idx, ox::DataType::Int32, 3));
    const double w[4] = {0.1, 1e-9, 12345.678, -2};
    a->input(String("weights"))->setBuffer(ox::BufRef(w, ox::DataType::Double, 4));

    impl::Input* reals = a->input(String("reals"));
    reals->appendElement()->setReal(1.5);
    reals->appendElement()->setReal(-3);
    impl::Input* lights = a->input(String("lights"));
    lights->appendElement()->setNode(implOf(s.b));
    lights->appendElement()->setNode(implOf(s.src));
    // The definition declares info as an empty object. Its two inputs exist on this node alone, so
    // a reader has to create them from the text.
    impl::Input* info = a->input(String("info"));
    info->createInput("count", AttrType::Int)->setInt(3);
    info->createInput("label", AttrType::String)->setString(String("x"));

    // Infinity has no ordinary decimal form; the round-trip test looks at this input again after
    // reading.
    implOf(s.b)->input(String("vReal"))->setReal(std::numeric_limits<double>::infinity());
    implOf(s.b)->input(String("vInt"))->setInt(9);
    return s;
}

// Only builds a name and creates no file. The process id keeps test processes running at the same
// time apart, while the same name gives the same path within one process, so tests can build it
// again to remove the file.
std::string tempPath(const char* name)
{
    return std::string(::testing::TempDir()) + "kfa_" + std::to_string(::getpid()) + "_" + name;
}

// Writes the scene to path and returns what the file then holds. The checks are EXPECT because
// ASSERT cannot be used in a function that returns a value; after a failure the function therefore
// carries on. The file is left for the caller to remove.
std::string writeScene(Scene& scene, const std::string& path)
{
    ox::File f;
    EXPECT_TRUE(f.openWriteText(String(path.c_str())));
    EXPECT_TRUE(impl::writeKfa(implOf(scene), f, false));
    ox::File r;
    EXPECT_TRUE(r.openReadText(String(path.c_str())));
    const String text = r.read();
    r.close();
    return std::string(text.buf(), text.len());
}

// The types the file uses should be defined in the scene first. The result is the reader's own
// verdict, so a caller has to check it.
bool readScene(Scene& scene, const std::string& path)
{
    ox::File f;
    EXPECT_TRUE(f.openReadText(String(path.c_str())));
    impl::DisableUndoAndEvents quiet(implOf(scene));
    const bool ok = impl::readKfa(implOf(scene), f);
    f.close();
    return ok;
}

// The text without its time line, which differs between writes.
std::string withoutTime(const std::string& text)
{
    // Cuts from the marker through the end of its line, so the lines before and after it meet
    // without a gap. A text without the marker comes back unchanged.
    const size_t at = text.find("# time: ");
    if (at == std::string::npos)
        return text;
    return text.substr(0, at) + text.substr(text.find('\n', at) + 1);
}

// One input line: the "=" (or "|=") ends in column 28 for short names.
std::string line(const std::string& name, const std::string& op, const std::string& value)
{
    // Example: "  .r" has 4 characters, so with "=" it gets 27 - 1 - 4 = 22 blanks plus one, and
    // the sign lands in column 28. With "|=" it gets 21 plus one and ends in the same column. The
    // subtraction is unsigned, so name and op together must not exceed 27 characters; the tests
    // spell out longer names by hand.
    return name + std::string(27 - op.size() - name.size(), ' ') + " " + op + " " + value + ";\n";
}

// ---- round trip -------------------------------------------------------------------

TEST(KfaRoundTrip, SceneWithEveryKindOfValueKeepsItsHash)
{
    Scene original;
    defineTypes(original);
    buildSample(original);
    const std::string path = tempPath("every.kfa");
    const std::string text = writeScene(original, path);
    // Searching backwards from position 0 can only match at the very start, so this is a prefix
    // test. The rest of the time line is left out, as it changes with each write.
    ASSERT_EQ(text.rfind("# tovra scene\n# version: 20241014\n# time: ", 0), 0u) << text;
    // One-byte components are compressed, others written as numbers.
    EXPECT_NE(text.find("= rgba8[2]{.1.8."), std::string::npos) << text;
    EXPECT_NE(text.find("= vec3f[2]{0 0 1 0.5 -1.25 3};"), std::string::npos) << text;

    Scene copy;
    defineTypes(copy);
    LogCapture log;
    ASSERT_TRUE(readScene(copy, path));
    EXPECT_EQ(copy.hash(StringVector()), original.hash(StringVector()));
    // Without this, two scenes that both hashed to 0 would pass the comparison above.
    EXPECT_NE(original.hash(StringVector()), 0u);
    // The hashes are also compared node by node, so a failure names the node that differs.
    for (const char* name : {"a", "b", "src"})
        EXPECT_EQ(implOf(copy.findNode(name))->hash(StringVector()),
                  implOf(original.findNode(name))->hash(StringVector()))
            << name;
    // Writing the copy gives the same text again.
    EXPECT_EQ(withoutTime(writeScene(copy, tempPath("every2.kfa"))), withoutTime(text));

    Node a = copy.findNode("a");
    impl::Input* linked = in(a, "linked");
    // Must be fatal, since the next line dereferences the connected output.
    ASSERT_NE(linked->connectedOutput(), nullptr);
    EXPECT_EQ(linked->connectedOutput()->path(), "src.out");
    ox::BufRef colors;
    ASSERT_TRUE(in(a, "colors")->asBuffer(&colors));
    ASSERT_EQ(colors.count, 2u);
    // The same eight bytes as in buildSample, in hexadecimal. They include a zero, so they are
    // compared by length and not as a C string; the count of two checked above makes eight bytes
    // available.
    EXPECT_EQ(std::memcmp(colors.ptr, "\xff\x00\x80\x07\x01\x02\x03\x04", 8), 0);
    EXPECT_EQ(in(a, "lights")->inputCount(), 2u);
    EXPECT_TRUE(std::isinf(in(copy.findNode("b"), "vReal")->valueRef().payload.r));
    std::remove(path.c_str());
    std::remove(tempPath("every2.kfa").c_str());
}

TEST(KfaRoundTrip, NonFiniteRealsStayRealsEverywhere)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // Negative NaN is a case of its own, because the sign bit has to survive as well.
    const double cases[] = {nan, -nan, inf, -inf};
    for (double value : cases) {
        Scene scene;
        Node def = scene.defineNode("holder");
        def.createInput("r", AttrType::Real);
        def.createInput("v", AttrType::Vec3);
        Node n = scene.createNode("holder", "h");
        in(n, "r")->setReal(value);
        in(n, "v")->setVec3({value, 1, value});
        // The text holds just this node and no definition of its type, so the copy defines holder
        // again before reading.
        const String text = implOf(n)->serialize(false, false);
        SCOPED_TRACE(text.buf());

        Scene copy;
        Node copyDef = copy.defineNode("holder");
        copyDef.createInput("r", AttrType::Real);
        copyDef.createInput("v", AttrType::Vec3);
        ASSERT_TRUE(parse(copy, text.buf()));
        const impl::Input* r = in(copy.findNode("h"), "r");
        ASSERT_EQ(r->valueType(), AttrType::Real);
        const double back = r->valueRef().payload.r;
        // NaN is unequal even to itself, so it is checked by class and sign, and the direct
        // comparison below is kept for the infinities.
        EXPECT_EQ(std::isnan(back), std::isnan(value));
        EXPECT_EQ(std::signbit(back), std::signbit(value));
        if (!std::isnan(value)) {
            EXPECT_EQ(back, value);
        }
        // The vector input is not compared by itself; it is covered through the hash of the node.
        EXPECT_EQ(implOf(copy.findNode("h"))->hash(StringVector()), implOf(n)->hash(StringVector()));
    }
}

// ---- writer layout ------------------------------------------------------------------

TEST(KfaWriter, BlocksValuesAndColumns)
{
    Scene scene;
    Node def = scene.defineNode("thing");
    def.createInput("r", AttrType::Real);
    def.createInput("u", AttrType::UInt);
    def.createInput("v", AttrType::Vec3);
    def.createInput("aVeryLongInputNameThatIsWide", AttrType::Int);
    Node plain = scene.createNode("thing", "plain");
    Node t = scene.createNode("thing", "t");
    // A node with nothing set is a single statement closed by a semicolon. Once an input is set,
    // the head ends in a colon and a blank line closes the block.
    EXPECT_EQ(std::string(implOf(plain)->serialize(false, false).buf()), "thing plain;\n");

    in(t, "r")->setReal(2);
    in(t, "u")->setUInt(7);
    in(t, "v")->setVec3({1, 0.5, 0});
    in(t, "aVeryLongInputNameThatIsWide")->setInt(-1);
    EXPECT_EQ(std::string(implOf(t)->serialize(false, false).buf()),
              "thing t:\n" + line("  .r", "=", "2f") + line("  .u", "=", "7u") +
                  line("  .v", "=", "vec3(1 0.5 0)") + "  .aVeryLongInputNameThatIsWide = -1;\n\n");
    // Whole and fractional reals alike carry the f suffix: 2 is written as 2f, which keeps it
    // apart from the integer 2.
    in(t, "r")->setReal(0.25);
    EXPECT_NE(std::string(implOf(t)->serialize(false, false).buf()).find("= 0.25f;"), std::string::npos);

    // With defaults every plain input gets both lines.
    EXPECT_EQ(std::string(implOf(plain)->serialize(false, true).buf()),
              "thing plain:\n" + line("  .name", "=", "\"\"") + line("  .name", "|=", "null") + line("  .r", "=", "0f") + line("  .r", "|=", "null") + line("  .u", "=", "0u") +
                  line("  .u", "|=", "null") + line("  .v", "=", "vec3(0 0 0)") + line("  .v", "|=", "null") +
                  "  .aVeryLongInputNameThatIsWide = 0;\n  .aVeryLongInputNameThatIsWide |= null;\n\n");
}

TEST(KfaWriter, EmptySceneAndSkippedTypes)
{
    Scene scene;
    const std::string path = tempPath("empty.kfa");
    const std::string text = writeScene(scene, path);
    // An empty scene still gets its header and the blank line that follows it.
    EXPECT_EQ(withoutTime(text), "# tovra scene\n# version: 20241014\n\n");

    // Neither the namedUV node nor the connection to it is written. The user node is therefore
    // left with nothing to say and shrinks to "user u;".
    scene.defineNode("namedUV").createOutput("uv", AttrType::Vec2);
    scene.defineNode("user").createInput("uv", AttrType::Vec2);
    Node uv = scene.createNode("namedUV", "uvs");
    Node user = scene.createNode("user", "u");
    ASSERT_TRUE(in(user, "uv")->connect(implOf(uv)->output(String("uv"))));
    EXPECT_EQ(withoutTime(writeScene(scene, path)), "# tovra scene\n# version: 20241014\n\nuser u;\n");
    std::remove(path.c_str());
}

TEST(KfaWriter, NodeArrayWithGapReadsBackAsAppends)
{
    Scene scene;
    scene.defineNode("group");
    Node g = scene.createNode("group", "g");
    Node x = scene.createNode("group", "x");
    impl::Input* list = implOf(g)->createArray("items", AttrType::Node);
    list->appendElement()->setNode(implOf(x));
    // The middle element stays without a node. It gets no statement, and as links are written as
    // appends with [*], the three elements read back as two.
    list->appendElement();
    list->appendElement()->setNode(implOf(x));
    const String text = implOf(g)->serialize(true, false);
    EXPECT_NE(std::string(text.buf()).find(line("  .items[*]", "=", "x")), std::string::npos) << text.buf();

    // The type group is not defined here, yet the text is accepted.
    Scene copy;
    ASSERT_TRUE(parse(copy, text.buf()));
    EXPECT_EQ(in(copy.findNode("g"), "items")->inputCount(), 2u);
}

TEST(KfaWriter, ArrayKeepsItsLengthWhenItsLastElementIsDefault)
{
    Scene scene;
    scene.defineNode("holder");
    Node h = scene.createNode("holder", "h");
    impl::Input* reals = implOf(h)->createArray("reals", AttrType::Real);
    reals->appendElement()->setReal(1.5);
    // The second element is still at its default and gets no statement, but the length of three
    // must be recoverable from the text, or the array would come back with one element.
    reals->appendElement();
    reals->appendElement();
    const String text = implOf(h)->serialize(false, false);
    EXPECT_EQ(std::string(text.buf()).find("reals[1]"), std::string::npos) << text.buf();

    Scene copy;
    ASSERT_TRUE(parse(copy, text.buf()));
    EXPECT_EQ(in(copy.findNode("h"), "reals")->inputCount(), 3u) << text.buf();
}

// ---- reader ---------------------------------------------------------------------------

// A long array reads back whole and in order, from the writer's indexed
// statements and from appends; a later statement on an element already read
// changes that element only.
TEST(KfaReader, LongArraysReadBackWhole)
{
    // Large enough that any slip in order or count over a long run of elements shows up.
    constexpr ox::u64 kCount = 20000;
    // Gives 0.125, 0.375, 0.625 and so on. These are exact in binary, so the test can compare with
    // ==, and being fractional they read as reals.
    auto valueAt = [](ox::u64 i) { return static_cast<double>(i) * 0.25 + 0.125; }; // never integral
    Scene scene;
    scene.defineNode("holder");
    Node h = scene.createNode("holder", "h");
    impl::Input* reals = implOf(h)->createArray("reals", AttrType::Real);
    for (ox::u64 i = 0; i < kCount; ++i)
        reals->appendElement()->setReal(valueAt(i));
    // The second form of the same array, using [*] throughout, so elements must land in the order
    // of their statements.
    std::string appends = "holder h;\n";
    for (ox::u64 i = 0; i < kCount; ++i)
        appends += "h.reals[*] = " + std::string(impl::kfaRealText(valueAt(i)).buf()) + ";\n";
    const std::string written = implOf(h)->serialize(false, false).buf();

    for (const std::string& text : {written, appends}) {
        Scene copy;
        copy.defineNode("holder");
        // The index 0012 means decimal 12, not octal 10, as the expected values in the loop show.
        ASSERT_TRUE(parse(copy, text + "h.reals[12345] = -1.5;\nh.reals[0012] = -2.5;\n"));
        impl::Input* read = in(copy.findNode("h"), "reals");
        ASSERT_EQ(read->inputCount(), kCount);
        // Mismatches are counted and checked once, so a broken array gives one failure and not
        // thousands.
        ox::u64 wrong = 0;
        for (ox::u64 i = 0; i < kCount; ++i) {
            const double expected = i == 12345 ? -1.5 : i == 12 ? -2.5 : valueAt(i);
            const impl::Input* element = read->input(i);
            // The null check comes first and guards the other two. The name must match the
            // position too, for instance [12] at index 12.
            wrong += !(element && element->nameRef() == String::format("[%llu]", static_cast<unsigned long long>(i)) &&
                       element->valueRef().payload.r == expected);
        }
        EXPECT_EQ(wrong, 0u);
    }
}

// An empty text skips the comparison with the written form; the value must still read back to the
// same output.
struct ValueCase {
    const char* value;
    AttrType type;
    const char* text; // the value as the writer would write it back
};

TEST(KfaReader, ValueForms)
{
    // Some rows are easy to misread. Only a lower-case u makes a UInt, so 5U is an Int. A missing
    // alpha becomes 1, while a fourth vec3 component is dropped. Inner braces vanish without
    // leaving a separator, so {1 2}{3 4} yields 1, 23, 4. A short list is filled up with zeros. A
    // backslash before n stays a backslash, hence its doubling on output.
    const ValueCase cases[] = {
        {"5", AttrType::Int, "5"},
        {"5u", AttrType::UInt, "5u"},
        {"5U", AttrType::Int, "5"},
        {"5.0", AttrType::Real, "5f"},
        {"5f", AttrType::Real, "5f"},
        {"-2.5e-3", AttrType::Real, "-0.0025f"},
        // A whole number with an exponent is a real too.
        {"1e-3", AttrType::Real, "0.001f"},
        {"5e2", AttrType::Real, "500f"},
        {"1E+2", AttrType::Real, "100f"},
        {"-2.5e-1", AttrType::Real, "-0.25f"},
        {"-7e0", AttrType::Real, "-7f"},
        {"2.5E3f", AttrType::Real, "2500f"},
        {"vec3(1e-3 5e2 -1E+2)", AttrType::Vec3, "vec3(0.001 500 -100)"},
        {"TRUE", AttrType::Bool, "true"},
        {"rgba(1 0 0)", AttrType::Rgba, "rgba(1 0 0 1)"},
        {"VEC3(1, 2, 3, 4)", AttrType::Vec3, "vec3(1 2 3)"},
        {"\"a\\\"b\\\\c\\n\"", AttrType::String, "\"a\\\"b\\\\c\\\\n\""},
        {"vec3f[2]{{0 0 1} {0 1 0}}", AttrType::Buffer, "vec3f[2]{0 0 1 0 1 0}"},
        {"int32[3]{{1 2}{3 4}}", AttrType::Buffer, "int32[3]{1 23 4}"},
        {"float[3]{1}", AttrType::Buffer, "float[3]{1 0 0}"},
        {"double[0]{7 8}", AttrType::Buffer, ""},
        // Plain decimals and the other number forms read alike in buffers.
        {"float[6]{1.5 -2 3e2 2.5f -0 1E-1}", AttrType::Buffer, "float[6]{1.5 -2 300 2.5 -0 0.1}"},
        {"int32[4]{007 -12 -0 2147483647}", AttrType::Buffer, "int32[4]{7 -12 0 2147483647}"},
        {"int16[3]{-300 0 17}", AttrType::Buffer, "int16[3]{-300 0 17}"},
    };
    for (const ValueCase& c : cases) {
        SCOPED_TRACE(c.value);
        Scene scene;
        // Neither the type thing nor the input x is defined beforehand, so the form of the value
        // alone decides the type of the input.
        ASSERT_TRUE(parse(scene, std::string("thing t;\nt.x = ") + c.value + ";\n"));
        impl::Input* x = in(scene.findNode("t"), "x");
        ASSERT_NE(x, nullptr);
        EXPECT_EQ(x->type(), c.type);
        const std::string written = implOf(scene.findNode("t"))->serialize(false, false).buf();
        if (*c.text) {
            EXPECT_NE(written.find(std::string("= ") + c.text + ";"), std::string::npos) << written;
        }
        // What the writer makes of it reads back to the same text.
        Scene again;
        ASSERT_TRUE(parse(again, written));
        EXPECT_EQ(std::string(implOf(again.findNode("t"))->serialize(false, false).buf()), written);
    }
}

// A value that begins with a letter is a node's name, whatever follows.
TEST(KfaReader, AnExponentWithoutDigitsInFrontIsAName)
{
    Scene scene;
    LogCapture log;
    // The reading succeeds although no such node exists: an unknown name is logged and the input
    // stays without a type.
    EXPECT_TRUE(parse(scene, "thing t;\nt.x = e5;\n"));
    EXPECT_TRUE(anyContains(log, "Cannot assign nonexistent node e5 to t.x."));
    EXPECT_EQ(in(scene.findNode("t"), "x")->type(), AttrType::Null);
}

TEST(KfaReader, StatementsPathsAndResolution)
{
    Scene scene;
    LogCapture log;
    // The link to m stands before the statement that creates m, so names cannot be resolved as
    // each line is read. Unresolved names are logged and do not fail the reading. Upper-case WITH
    // works like the lower-case form and goes back to x after other nodes have been handled.
    ASSERT_TRUE(parse(scene, "# a comment\n"
                             "thing x:\n"
                             "  .material = m;\n"
                             "  .a.b = 1;\n"
                             "  .list[2] = 1.5;\n"
                             "  .list[*] = 2.5;\n"
                             "  .ghost = nobody;\n"
                             "  .wire |= m.nothing;\n"
                             "mat m;\n"
                             "define custom;\n"
                             "with custom:\n"
                             "  .flag = true;\n"
                             "WITH x: .late = 3;\n"));
    Node x = scene.findNode("x");
    ASSERT_TRUE(x);
    EXPECT_EQ(in(x, "material")->valueRef().payload.node, implOf(scene.findNode("m")));
    EXPECT_TRUE(in(x, "a")->isObject());
    EXPECT_EQ(in(x, "a")->input(String("b"))->valueRef().payload.i, 1);
    // Assigning to index 2 makes three elements, and the append adds the fourth at index 3.
    EXPECT_EQ(in(x, "list")->inputCount(), 4u);
    EXPECT_EQ(in(x, "list")->input(u64(3))->valueRef().payload.r, 2.5);
    EXPECT_EQ(in(x, "ghost")->type(), AttrType::Null);
    EXPECT_EQ(in(x, "late")->valueRef().payload.i, 3);
    EXPECT_FALSE(in(x, "wire")->connected());
    // Text held in memory is reported as "<text>", with the statement's line.
    EXPECT_TRUE(log.has("<text>:7: Cannot assign nonexistent node nobody to x.ghost."));
    EXPECT_TRUE(log.has("<text>:8: Cannot connect nonexistent output m.nothing to x.wire."));
    // The input was set on the definition, not on a node, so it is looked up through findDef.
    EXPECT_TRUE(in(scene.findDef("custom"), "flag")->valueRef().payload.b);
    EXPECT_EQ(implOf(scene)->fileComments().size(), 1u);
}

TEST(KfaReader, RemovedNodeIsNoLongerCurrentNorPending)
{
    Scene scene;
    scene.defineNode("thing");
    scene.createNode("thing", "old");
    LogCapture log;
    // When x is removed its link to y is still waiting to be resolved, and has to be dropped along
    // with the node. Nodes from before the reading can be removed as well, and removing an unknown
    // name is no error.
    ASSERT_TRUE(parse(scene, "thing y;\nthing x:\n  .ref = y;\nremove x;\nremove old;\nremove missing;\n"));
    EXPECT_FALSE(scene.findNode("x"));
    EXPECT_FALSE(scene.findNode("old"));
    EXPECT_TRUE(scene.findNode("y"));
    // Removing z also ends its block, so the indented statement after it has no node to act on and
    // the reading fails.
    EXPECT_FALSE(parse(scene, "thing z:\nremove z;\n  .a = 1;\n"));
    EXPECT_TRUE(anyContains(log, "'with' node not set (input: .a)"));
}

TEST(KfaReader, TypeConversionsAndMessages)
{
    Scene scene;
    Node def = scene.defineNode("typed");
    def.createInput("r", AttrType::Real);
    def.createInput("i", AttrType::Int);
    def.createInput("s", AttrType::Real);
    scene.createNode("typed", "t");
    LogCapture log;
    // An integer is taken for a Real input, and 2.6 is rounded to 3 for an Int with a warning. A
    // string for a Real is logged as an error, but the input keeps its type and the reading as a
    // whole still succeeds.
    ASSERT_TRUE(parse(scene, "t.r = 2;\nt.i = 2.6;\nt.s = \"x\";\n"));
    Node t = scene.findNode("t");
    EXPECT_EQ(in(t, "r")->valueRef().payload.r, 2.0);
    EXPECT_EQ(in(t, "i")->valueRef().payload.i, 3);
    EXPECT_EQ(in(t, "s")->type(), AttrType::Real);
    // The pair in brackets is the line and the offset just past the value: in "t.i = 2.6;" the
    // number takes offsets 6 to 8, so 9 is reported.
    EXPECT_TRUE(log.has("<text>:2: TYPE WARNING (2,9): narrowing Real to Int @ t.i."));
    EXPECT_TRUE(anyContains(log, "TYPE ERROR (3,9): expected Real @ t.s but found String."));
}

struct VersionCase {
    const char* text;
    ox::u64 version;
};

TEST(KfaReader, HeaderVersions)
{
    // Without a usable version the number the writer puts in its own header applies. An explicit
    // version is taken as it stands, even 20150101, and wins over a dated header. A date from such
    // a header is raised to at least 20181004, and counts only when a time follows it. A version
    // that is no number is passed over, so the next comment decides.
    const VersionCase cases[] = {
        {"", 20241014},
        {"# just a note\n", 20241014},
        {"# sketchup 2017\n", 20181004},
        {"# VERSION: 20150101\n", 20150101},
        {"# tovra scene - 2020-03-25T10:00:00+1000\n", 20200325},
        {"# tovra scene - 2018-01-01T09:30:00+0000\n", 20181004},
        {"# tovra scene - 2020-03-25\n", 20241014},
        {"# 25-03-2020 exporter\n", 20200325},
        {"# 2020-3-25 x\n", 20181004}, // read as D-M-Y: 2532020, below the cut
        {"# version: 20230101\n# tovra scene - 2020-03-25T1\n", 20230101},
        {"# version: soon\n# sketchup 2017\n", 20181004},
    };
    for (const VersionCase& c : cases) {
        SCOPED_TRACE(c.text);
        Scene scene;
        ASSERT_TRUE(parse(scene, c.text));
        EXPECT_EQ(implOf(scene)->fileVersion(), c.version);
    }
    // The time is kept as text, with its zone, and not converted.
    Scene timed;
    ASSERT_TRUE(parse(timed, "# time: 2024-12-23T14:05:09+1000\n"));
    EXPECT_EQ(implOf(timed)->fileTime(), "2024-12-23T14:05:09+1000");
}

TEST(KfaReader, RenamesOfOlderInputs)
{
    LogCapture log;
    EXPECT_EQ(impl::renameInput("layer", "opacity"), "surfaceOpacity");
    EXPECT_TRUE(log.has("Updated layer input from 'opacity' to 'surfaceOpacity'."));
    // Emptied so that the check for silence below covers just the calls that must not rename
    // anything.
    log.messages.clear();
    // The rename depends on the exact case, on the node type and on the name being an input: the
    // calls from here on each change one of these, or pass the new name itself.
    EXPECT_EQ(impl::renameInput("layer", "Opacity"), "Opacity");
    EXPECT_EQ(impl::renameInput("mix", "opacity"), "opacity");
    EXPECT_EQ(impl::renameInput("layer", "surfaceOpacity"), "surfaceOpacity");
    EXPECT_EQ(impl::renameOutput("layer", "opacity"), "opacity");
    EXPECT_TRUE(log.messages.empty());

    Scene scene;
    // The text has no version line, and the old name is still replaced. The value goes to the new
    // input and no input of the old name is left behind.
    ASSERT_TRUE(parse(scene, "layer l:\n  .opacity = 0.5;\n"));
    Node l = scene.findNode("l");
    EXPECT_EQ(in(l, "surfaceOpacity")->valueRef().payload.r, 0.5);
    EXPECT_FALSE(implOf(l)->hasInput(String("opacity")));
}

// ---- broken texts -----------------------------------------------------------------------

struct ErrorCase {
    // The text is read into a scene that already has the type thing and one node.
    const char* text;
    const char* message; // part of the logged error
};

TEST(KfaReader, ErrorsStopTheReadingAndUndoIt)
{
    // A list longer than its declared count is an error, while a shorter one is accepted
    // elsewhere. The huge counts are refused as counts: at 32 bytes per vec4d the first would
    // exceed a 64-bit byte size and the second would ask for about 320 GB. The last row shows that
    // an input holding a plain number cannot be given inputs of its own.
    const ErrorCase cases[] = {
        {"@", "INVALID TOKEN (1,0): '@'"},
        {";", "unrecognized token ';'."},
        {"thing t;\nt.x = \"open", "expected '(scalar|buffer|reference)', found 'UNEXPECTED EOF while parsing STRING'"},
        {"thing t;\n.x = 1;", "'with' node not set (input: .x)"},
        {"t.x = 1;", "node 't.x' not found ."},
        // Numbers that are no numbers are named.
        {"thing t;\nt.x = 1e;", "PARSE ERROR (2,8): invalid number '1e'."},
        {"thing t;\nt.x = 1e+;", "invalid number '1e+'."},
        {"thing t;\nt.x = -2.5e;", "invalid number '-2.5e'."},
        {"thing t;\nt.x = 5e2u;", "invalid number '5e2u'."},
        {"thing t;\nt.x = -;", "invalid number '-'."},
        {"thing t;\nt.x = vec3(e5 0 0);", "invalid number 'e5'."},
        {"thing t;\nt.x = vec3(1 1e- 0);", "invalid number '1e-'."},
        {"thing t;\nt.x = float[2]{1 1e};", "Failed to read 'float' buffer.."},
        {"thing t;\nt.x = vec3(1 2);", "BAD TOKEN"},
        {"thing t;\nt.x = float[1]{1 2};", "Cannot add 2 @ index 1 of float[1].."},
        {"thing t;\nt.x = float[2]{1 x};", "INVALID BRACE LIST TOKEN"},
        {"thing t;\nt.x = float[2]{1 b};", "Failed to read 'float' buffer.."},
        {"thing t;\nt.x = vec4d[999999999999999999]{1};", "invalid buffer element count: [999999999999999999]"},
        {"thing t;\nt.x = vec4d[9999999999]{1};", "invalid buffer element count: [9999999999]"},
        {"thing t;\nt.x = byte[4]{.1.4.2.00};", "PARSE ERROR"},
        {"thing t;\nt.x[99999999] = 1;", "invalid input array index: [99999999]"},
        {"thing t;\nt.x[ 1] = 1;", "invalid input array index: [ 1]"},
        {"thing t;\nt.x = 1;\nt.x.y = 2;", "TYPE ERROR"},
    };
    for (const ErrorCase& c : cases) {
        SCOPED_TRACE(c.text);
        Scene scene;
        scene.defineNode("thing");
        Node before = scene.createNode("thing", "before");
        LogCapture log;
        EXPECT_FALSE(parse(scene, c.text));
        // The last message is printed on failure; the test for an empty log is needed because
        // back() must not be called then.
        EXPECT_TRUE(anyContains(log, c.message)) << (log.messages.empty() ? "" : log.messages.back());
        // The nodes the reading made are gone again; the one before it stays.
        EXPECT_EQ(implOf(scene)->nodeCount(), 1u);
        // The count alone would not tell which node survived.
        EXPECT_TRUE(scene.findNode("before"));
    }
}

// How deep a path may reach and how far indexes may grow arrays is bounded by
// the reader, not chosen by the text: a deeper path is refused before it is
// gathered, and many small growth steps cannot add up beyond the text's size.
TEST(KfaReader, PathDepthAndArrayGrowthAreBounded)
{
    // Alternates the two names from o onwards, so depth 3 gives "t.o.a.o = 1;". The outermost
    // input is therefore o, which the check below starts from.
    auto nested = [](ox::u64 depth) {
        std::string text = "thing t;\nt";
        for (ox::u64 i = 0; i < depth; ++i)
            text += i % 2 ? ".a" : ".o";
        return text + " = 1;\n";
    };
    {
        Scene scene;
        scene.defineNode("thing");
        // The bound itself is still accepted; the loop further down starts one level beyond it.
        EXPECT_TRUE(parse(scene, nested(impl::kMaxInputDepth)));
        impl::Input* input = in(scene.findNode("t"), "o");
        // Counting starts at 1 for o and adds one for each step into an only child, so the walk
        // ends at the input that holds the number.
        ox::u64 depth = 1;
        while (input && input->isObject() && input->inputCount() == 1) {
            input = input->input(ox::u64(0));
            ++depth;
        }
        EXPECT_EQ(depth, impl::kMaxInputDepth);
        ASSERT_TRUE(input);
        EXPECT_EQ(input->valueRef().payload.i, 1);
    }
    // One level too many checks the exact limit. The very deep path checks that refusal comes
    // without the depth itself causing trouble, such as exhausting the stack.
    for (ox::u64 depth : {impl::kMaxInputDepth + 1, ox::u64(200000)}) {
        SCOPED_TRACE(depth);
        Scene scene;
        scene.defineNode("thing");
        LogCapture log;
        EXPECT_FALSE(parse(scene, nested(depth)));
        EXPECT_TRUE(anyContains(log, "input path nested deeper than 256 levels"));
        EXPECT_FALSE(scene.findNode("t"));
    }
    {
        // A connection's source path is held to the same bound.
        Scene scene;
        scene.defineNode("thing");
        std::string text = "thing t;\nt.x |= t.out";
        // The loop runs to the bound inclusive, which adds one index more than the permitted
        // number of levels.
        for (ox::u64 i = 0; i <= impl::kMaxInputDepth; ++i)
            text += "[0]";
        LogCapture log;
        EXPECT_FALSE(parse(scene, text + ";"));
        EXPECT_TRUE(anyContains(log, "input path nested deeper than"));
    }
    {
        // One step may add up to the step bound; a second such step in a short
        // text has nothing left to spend.
        const std::string first = "thing t;\nt.x[" + std::to_string(impl::kMaxArrayGrowth - 1) + "] = 1;\n";
        // Index kMaxArrayGrowth - 1 needs exactly kMaxArrayGrowth elements, the most a single step
        // may add.
        Scene scene;
        scene.defineNode("thing");
        EXPECT_TRUE(parse(scene, first));
        EXPECT_EQ(in(scene.findNode("t"), "x")->inputCount(), impl::kMaxArrayGrowth);
        Scene twice;
        twice.defineNode("thing");
        LogCapture log;
        // The second index asks for another kMaxArrayGrowth elements. That step would be allowed
        // by itself, but not on top of the first.
        EXPECT_FALSE(parse(twice, first + "t.x[" + std::to_string(2 * impl::kMaxArrayGrowth - 1) + "] = 1;\n"));
        EXPECT_TRUE(anyContains(log, "invalid input array index"));
        // The first assignment had succeeded, yet the failure takes back the whole text, including
        // the node.
        EXPECT_FALSE(twice.findNode("t"));
    }
}

TEST(KfaReader, EarlyEndsAndUnterminatedGroups)
{
    // A group left open is a text cut short: an error, not a shorter scene.
    Scene scene;
    LogCapture log;
    EXPECT_FALSE(parse(scene, "thing t;\n{ 1 2"));
    EXPECT_FALSE(scene.findNode("t"));
    EXPECT_TRUE(log.has("<text>:2: PARSE ERROR (2,5): UNEXPECTED EOF while parsing BRACES."));
    // The byte 0xFF ends a text where it stands.
    Scene cut;
    // The length is given explicitly: 8 characters, the byte 0xFF and 8 more make 17. The second
    // statement is really passed in and has to be ignored by the reader.
    EXPECT_TRUE(parse(cut, std::string("thing a;\xffthing b;", 17)));
    EXPECT_TRUE(cut.findNode("a"));
    EXPECT_FALSE(cut.findNode("b"));
    // Without a scene the reading reports failure and does not crash.
    EXPECT_FALSE(parseKfa(nullptr, String("thing a;")));
}

TEST(KfaReader, EveryTruncationOfAWrittenSceneEndsCleanly)
{
    Scene original;
    defineTypes(original);
    buildSample(original);
    const std::string path = tempPath("trunc.kfa");
    const std::string text = writeScene(original, path);
    std::remove(path.c_str());

    Scene base;
    defineTypes(base);
    // Taken from a scene that has only the definitions, as this is the state a failed reading has
    // to restore.
    const ox::u64 baseCount = implOf(base)->nodeCount();
    LogCapture log; // keeps the expected errors out of the test output
    // The cuts lie seven bytes apart, starting with the empty text, which keeps the number of
    // scenes down while still falling inside statements of many kinds.
    for (size_t n = 0; n < text.size(); n += 7) {
        Scene scene;
        defineTypes(scene);
        // A cut can fall between two statements and leave a valid, shorter text. Success is
        // therefore allowed, and only a failed reading is checked for leftover nodes.
        const bool ok = parse(scene, text.substr(0, n));
        if (!ok) {
            EXPECT_EQ(implOf(scene)->nodeCount(), baseCount) << n << " " << implOf(scene)->nodeNames(StringVector()).join(",").buf();
        }
        // Corrupt a byte too: any result, but no crash and no leak.
        std::string corrupt = text;
        // XOR with a value other than zero changes the byte wherever it stands; a semicolon, 0x3b,
        // turns into the letter a, 0x61.
        corrupt[n] = static_cast<char>(corrupt[n] ^ 0x5a);
        Scene other;
        defineTypes(other);
        // The result is ignored on purpose, since a changed byte may still leave a readable text.
        // A separate scene keeps this reading apart from the one of the cut text.
        parse(other, corrupt);
    }
}

} // namespace
