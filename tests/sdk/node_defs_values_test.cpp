// Node-definition documents: outputs, "value" elements, limits with their
// completion, and enumerations (written out or listed by a library function).

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <ox/export.h>
#include <ox/os.h>

#include "attributes/attr_info.h"
#include "attributes/enum_item.h"
#include "input_test_support.h"
#include "defs/node_defs.h"

namespace {

using namespace input_test;
using impl::AttrInfo;

// Value functions a node library would export; looked up by name in the test
// program, which is built with its symbols exported.
int gTrapCalls = 0;

} // namespace

// C linkage and export keep the plain name visible to a symbol lookup, which the tests below
// depend on. The function appends to the caller's vector and does not clear it. Renaming it means
// changing the documents that spell the name as text, since the compiler cannot connect the two.
OX_C_API void kndTestCities_enumValues(ox::StringVector* values)
{
    if (!values)
        return;
    values->push_back("oslo");
    values->push_back("new york");
}

// Named like no value function: a document naming it must not reach it.
OX_C_API void kndTestTrap(ox::StringVector* values)
{
    // Counted before the pointer is tested, so that even a call with a null vector shows up in the
    // counter.
    ++gTrapCalls;
    if (values)
        values->push_back("trapped");
}

namespace {

// Each test reads small JSON documents into one scene and then inspects the definitions found
// there. The lookup helpers return pointers that belong to the current scene, so they have to be
// fetched again after fresh() has replaced it.
class KndValues : public ::testing::Test {
protected:
    // gtest runs this once before a test body but not between the cases of a table, which is why
    // fresh() repeats it by hand.
    void SetUp() override { sceneImpl()->defineNode("node"); }
    // A new scene for the next case of a table.
    void fresh()
    {
        // The scene is replaced first because SetUp() works on the member. In the other order
        // "node" would be defined in the scene that is about to be dropped.
        scene = Scene();
        SetUp();
    }

    // Asked from the handle on each call rather than stored, so the result follows a scene
    // replaced by fresh().
    impl::Scene* sceneImpl() { return static_cast<impl::Scene*>(scene.impl()); }
    bool read(const std::string& text, ox::os::ModuleHandle module = nullptr)
    {
        // A null module means that the document comes without a library, which matters to
        // enumerations that name a value function.
        return impl::parseNodeDefs(sceneImpl(), String(text.c_str()), module);
    }
    // Reads a document with one type "t" whose input x is entry.
    bool readInput(const std::string& entry, ox::os::ModuleHandle module = nullptr)
    {
        // The three closing braces end "inputs", the type and the document, so entry must be one
        // complete JSON value. The entry {"type": "real"} becomes {"t": {"inputs": {"x": {"type":
        // "real"}}}}.
        return read(R"({"t": {"inputs": {"x": )" + entry + "}}}", module);
    }
    impl::Node* def(const char* type = "t") { return sceneImpl()->lookupDef(type); }
    impl::Input* input(const char* name = "x", const char* type = "t")
    {
        // A missing type gives null instead of a crash, and info() passes that null on. Tests can
        // therefore assert on the final pointer alone.
        impl::Node* d = def(type);
        return d ? static_cast<const impl::Node*>(d)->input(String(name)) : nullptr;
    }
    AttrInfo* info(const char* name = "x", const char* type = "t")
    {
        impl::Input* in = input(name, type);
        return in ? in->info() : nullptr;
    }
    impl::Output* output(const char* name = "o", const char* type = "t")
    {
        impl::Node* d = def(type);
        // hasOutput() is asked first, so an absent output gives null without output() being called
        // for a name the node does not have.
        return d && d->hasOutput(String(name)) ? static_cast<const impl::Node*>(d)->output(String(name)) : nullptr;
    }

    Scene scene;
};

// Reads the Real member without looking at the type, so the caller has to know that the cell is
// Real.
double real(const Value& v) { return v.payload.r; }

std::vector<double> components(const Value& v)
{
    std::vector<double> out;
    // The count depends on the type alone: 3 for Vec3, 16 for Mat4, and 1 for Real. Bool, Int and
    // UInt keep their value in other payload members and must not be passed here.
    const u64 n = ox::tovra_sdk::valueComponentCount(v.type);
    for (u64 i = 0; i < n; ++i)
        out.push_back(v.payload.d[i]);
    return out;
}

// ---- limits of Real-valued inputs ------------------------------------------------------

struct RealLimitCase {
    // The JSON for input x. The numbers after it are what the limits, the step and the value must
    // be once reading has filled in whatever the entry leaves out.
    const char* entry;
    double min, max, softMin, softMax, step, value;
};

// A limit that is not given starts from the range 0 to 1 and is widened until it holds the
// default. A value of 5 gives 0 to 5, and a value of -2 with a maximum of 10 gives -2 to 10. Soft
// limits that are not given follow the hard ones, and a missing step is derived from the soft
// range.
TEST_F(KndValues, RealLimitsCloseAroundTheDefault)
{
    // The smallest positive double, which is the first number above 0 and so the result of an
    // exclusive minimum of 0.
    const double tiny = std::numeric_limits<double>::denorm_min();
    // The largest double below 1, expected wherever the maximum 1 is exclusive.
    const double belowOne = std::nextafter(1.0, 0.0);
    // The 32-bit case worked out: 4294967297 is 2^32 + 1, so its low 32 bits are 1 and the minimum
    // becomes 1. Written as 4294967297.0 the same number is a real literal and survives. The step
    // there is one hundredth of the range.
    const RealLimitCase cases[] = {
        {R"({"type": "real"})", 0, 1, 0, 1, 0.01, 0},
        {R"({"type": "real", "value": 5})", 0, 5, 0, 5, 0.1, 5},
        {R"({"type": "real", "value": -2, "max": 10})", -2, 10, -2, 10, 0.1, -2},
        {R"({"type": "real", "value": 1, "minex": 0})", tiny, 1, tiny, 1, 0.01, 1},
        // The default 0 pulls an exclusive minimum back to 0.
        {R"({"type": "real", "minex": 0})", 0, 1, 0, 1, 0.01, 0},
        {R"({"type": "real", "maxex": 1})", 0, belowOne, 0, belowOne, 0.01, 0},
        // "maxex" comes after "max" in name order and wins.
        {R"({"type": "real", "max": 3, "maxex": 1})", 0, belowOne, 0, belowOne, 0.01, 0},
        // Integer literals keep their low 32 bits; real literals stay whole.
        {R"({"type": "real", "value": 5e9, "min": 4294967297})", 1, 5e9, 1, 5e9, (5e9 - 1) * 0.01, 5e9},
        {R"({"type": "real", "value": 5e9, "min": 4294967297.0})", 4294967297.0, 5e9, 4294967297.0, 5e9,
         (5e9 - 4294967297.0) * 0.01, 5e9},
        // Soft limits are pulled inside the hard ones; a given step stays.
        {R"({"type": "real", "min": 0, "max": 2, "smin": -5, "smax": 0.5, "step": 0.25})", 0, 2, 0, 0.5, 0.25, 0},
        {R"({"type": "real", "smin": 0.2, "smax": 0.4})", 0, 1, 0.2, 0.4, 0.01, 0},
        // Vectors and matrices share one Real range over their components.
        {R"({"type": "vec3", "value": {"x": -1, "y": 30}})", -1, 30, -1, 30, 1, 0},
    };
    for (const RealLimitCase& c : cases) {
        SCOPED_TRACE(c.entry);
        // Every case defines the type "t" again, so each one needs a scene in which "t" does not
        // exist yet.
        fresh();
        ASSERT_TRUE(readInput(c.entry));
        AttrInfo* i = info();
        // An assertion rather than an expectation, because the lines below dereference the
        // pointer.
        ASSERT_NE(i, nullptr);
        // The vec3 case is included: its limits are Real cells too, not vectors. This check also
        // makes the calls of real() below valid.
        for (const Value* cell : {&i->min, &i->max, &i->softMin, &i->softMax})
            EXPECT_EQ(cell->type, AttrType::Real);
        // The limits are compared exactly. EXPECT_DOUBLE_EQ tolerates a difference of 4 units in
        // the last place and could not tell 1 from the double just below it. The step comes from a
        // multiplication, so the tolerance is right for it.
        EXPECT_EQ(real(i->min), c.min);
        EXPECT_EQ(real(i->max), c.max);
        EXPECT_EQ(real(i->softMin), c.softMin);
        EXPECT_EQ(real(i->softMax), c.softMax);
        EXPECT_DOUBLE_EQ(i->step(), c.step);
        // The vec3 case has no single Real value to compare, so the 0 in its value column is not
        // looked at.
        if (input()->valueType() == AttrType::Real) {
            EXPECT_EQ(real(input()->valueRef()), c.value);
        }
    }
}

// Same layout as the Real table but in 64-bit integers, so that the smallest integer can be
// written down exactly.
struct IntLimitCase {
    const char* entry;
    long long min, max, softMin, softMax, value;
};

// Fractional limits round to the nearest integer, with halves going away from zero: 2.5 becomes 3
// and -2.5 becomes -3. The default still widens the result, so a maximum of -3 with a value of 5
// ends at 5. Exclusive bounds move by one whole number: "minex" 0 gives 1 and "maxex" 10 gives 9.
TEST_F(KndValues, IntegerLimitsAreWholeNumbersWithStepOne)
{
    const IntLimitCase cases[] = {
        // "prec" is overruled: integers show no decimals.
        {R"({"type": "int", "value": 50, "prec": 5})", 0, 50, 0, 50, 50},
        {R"({"type": "int", "value": 3, "minex": 0})", 1, 3, 1, 3, 3},
        {R"({"type": "int", "value": 5, "min": 2.5, "max": -2.5})", 3, 5, 3, 5, 5},
        {R"({"type": "int", "value": -4, "max": -2.5})", -4, -3, -4, -3, -4},
        {R"({"type": "int", "value": 1, "maxex": 10, "smin": -1})", 0, 9, 0, 9, 1},
        // A real far outside the 64-bit range pins to the smallest integer.
        {R"({"type": "int", "min": 1e30})", std::numeric_limits<long long>::min(), 1,
         std::numeric_limits<long long>::min(), 1, 0},
    };
    for (const IntLimitCase& c : cases) {
        SCOPED_TRACE(c.entry);
        fresh();
        ASSERT_TRUE(readInput(c.entry));
        AttrInfo* i = info();
        ASSERT_NE(i, nullptr);
        // The type is checked before the integer members of the payload are read.
        EXPECT_EQ(i->min.type, AttrType::Int);
        EXPECT_EQ(i->min.payload.i, c.min);
        EXPECT_EQ(i->max.payload.i, c.max);
        EXPECT_EQ(i->softMin.payload.i, c.softMin);
        EXPECT_EQ(i->softMax.payload.i, c.softMax);
        EXPECT_EQ(i->precision(), 0u);
        // A lower bound only, because the table holds one range so wide that its step may be
        // larger than 1. The narrow range after the loop pins the exact value.
        EXPECT_GE(i->step(), 1.0);
        EXPECT_EQ(input()->valueRef().payload.i, c.value);
    }
    // The step of a whole-number range is at least 1, also for narrow ranges.
    ASSERT_TRUE(read(R"({"u": {"inputs": {"x": {"type": "int", "value": 50}}}})"));
    // The document above was added to the scene that the last case left behind. Its type is "u",
    // which must be named here because the default argument would find the "t" of that case.
    EXPECT_EQ(info("x", "u")->step(), 1.0);
}

// An exclusive maximum of 0 must not step down, since an unsigned 0 minus 1 would wrap to the
// largest number. It stays 0, the same result as for an exclusive maximum of 1. A negative minimum
// is raised to 0, and an exclusive minimum of 6 becomes 7.
TEST_F(KndValues, UnsignedExclusiveBoundsStayAtZeroOrAbove)
{
    ASSERT_TRUE(read(R"({"t": {"inputs": {
        "a": {"type": "uint", "maxex": 1},
        "b": {"type": "uint", "maxex": 0},
        "c": {"type": "uint", "min": -4, "value": 2},
        "d": {"type": "uint", "minex": 6, "value": 9}}}})"));
    EXPECT_EQ(info("a")->max.payload.u, 0u);
    EXPECT_EQ(info("b")->max.payload.u, 0u);
    EXPECT_EQ(info("c")->min.payload.u, 0u);
    EXPECT_EQ(info("d")->min.payload.u, 7u);
    // No maximum is given for d, so the default of 9 widens it.
    EXPECT_EQ(info("d")->max.payload.u, 9u);
    EXPECT_EQ(info("d")->min.type, AttrType::UInt);
    EXPECT_EQ(input("d")->valueRef().payload.u, 9u);
}

// ---- default values of every form --------------------------------------------------------

struct DefaultCase {
    const char* entry;
    // The type that both the default cell and the input's value must carry, which also decides how
    // the test reads their payloads.
    AttrType type;
    std::vector<double> expected; // components, or the scalar as one entry
};

// The expected numbers are checked twice, once in the default kept with the metadata and once in
// the input's current value, because reading has to fill both. A single number spreads over all
// components of a vector, components left out of an object become 0, and a quaternion or matrix
// without a value is the identity.
TEST_F(KndValues, DefaultValuesOfEveryForm)
{
    // Expected alpha of the 0-255 colour case. Alpha is not given there and starts at 1, then the
    // division by 255 applies to it as well: 255, 51, 0 and 1 become 1, 0.2, 0 and 1/255.
    const double k = 1.0 / 255.0;
    const DefaultCase cases[] = {
        {R"({"type": "bool", "value": true})", AttrType::Bool, {1}},
        {R"({"type": "bool"})", AttrType::Bool, {0}},
        {R"({"type": "int", "value": -7})", AttrType::Int, {-7}},
        {R"({"type": "uint", "value": 7})", AttrType::UInt, {7}},
        {R"({"type": "real", "value": 3})", AttrType::Real, {3}},
        {R"({"type": "real", "value": 0.25})", AttrType::Real, {0.25}},
        {R"({"type": "vec2", "value": 2})", AttrType::Vec2, {2, 2}},
        {R"({"type": "vec3", "value": {"x": 1}})", AttrType::Vec3, {1, 0, 0}},
        {R"({"type": "vec4", "value": {"x": 1, "y": 2, "z": 3, "w": 4}})", AttrType::Vec4, {1, 2, 3, 4}},
        {R"({"type": "pos2", "value": {"r": 0.5}})", AttrType::Pos2, {0.5, 0}},
        {R"({"type": "pos3", "value": -1.5})", AttrType::Pos3, {-1.5, -1.5, -1.5}},
        {R"({"type": "quat"})", AttrType::Quat, {0, 0, 0, 1}},
        {R"({"type": "quat", "value": {"x": 0, "y": 1}})", AttrType::Quat, {0, 1, 0, 0}},
        {R"({"type": "rgba"})", AttrType::Rgba, {0, 0, 0, 1}},
        {R"({"type": "rgba", "value": {"r": 1, "g": 0.5, "b": 0}})", AttrType::Rgba, {1, 0.5, 0, 1}},
        // Any component above 1 means 0-255 for all four, alpha included.
        {R"({"type": "rgba", "value": {"r": 255, "g": 51, "b": 0}})", AttrType::Rgba, {1, 0.2, 0, k}},
        {R"({"type": "mat3"})", AttrType::Mat3, {1, 0, 0, 0, 1, 0, 0, 0, 1}},
        {R"({"type": "mat4"})", AttrType::Mat4, {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}},
    };
    for (const DefaultCase& c : cases) {
        SCOPED_TRACE(c.entry);
        fresh();
        // Created after fresh() and once per case, so that the silence checked below concerns the
        // reading of this entry.
        LogCapture log;
        ASSERT_TRUE(readInput(c.entry));
        EXPECT_TRUE(log.quiet());
        const Value& d = info()->defaultValue;
        const Value& v = input()->valueRef();
        // Both types are asserted first, because the branches below choose the payload member by
        // the expected type and would otherwise read the wrong one.
        ASSERT_EQ(d.type, c.type);
        ASSERT_EQ(v.type, c.type);
        std::vector<double> got;
        std::vector<double> value;
        // These three types are not stored as doubles, so each is read from its own member and
        // converted. Real goes through components() like the vectors and yields one entry.
        if (c.type == AttrType::Bool) {
            got = {double(d.payload.b)};
            value = {double(v.payload.b)};
        } else if (c.type == AttrType::Int) {
            got = {double(d.payload.i)};
            value = {double(v.payload.i)};
        } else if (c.type == AttrType::UInt) {
            got = {double(d.payload.u)};
            value = {double(v.payload.u)};
        } else {
            got = components(d);
            value = components(v);
        }
        // Asserted before the loop indexes the expected list. The second list needs no check of
        // its own: both values have the same type and so the same number of components.
        ASSERT_EQ(got.size(), c.expected.size());
        for (size_t i = 0; i < got.size(); ++i) {
            EXPECT_DOUBLE_EQ(got[i], c.expected[i]) << "component " << i;
            EXPECT_DOUBLE_EQ(value[i], c.expected[i]) << "value component " << i;
        }
    }
}

// The text has to arrive in the default cell and in the input's value as two separate allocations.
// The pointers are compared as void pointers, so the check concerns addresses and not the
// characters.
TEST_F(KndValues, StringDefaultIsCopiedIntoCellAndInput)
{
    ASSERT_TRUE(readInput(R"({"type": "string", "value": "hello"})"));
    const Value& d = info()->defaultValue;
    const Value& v = input()->valueRef();
    ASSERT_EQ(d.type, AttrType::String);
    EXPECT_STREQ(d.text(), "hello");
    EXPECT_STREQ(v.text(), "hello");
    // Separate storage: releasing one must not free the other's text.
    EXPECT_NE(static_cast<const void*>(d.text()), static_cast<const void*>(v.text()));
}

// A "value" on a type that cannot take one is a warning and not an error, so the document still
// loads. The messages name the internal types Mat4 and Buffer, not the spellings "mat4" and
// "float[]" used in the document.
TEST_F(KndValues, UnsupportedValueWarnsAndZeroesTheDefault)
{
    LogCapture log;
    ASSERT_TRUE(read(R"({"t": {"inputs": {
        "m": {"type": "mat4", "value": [1, 0, 0, 1]},
        "f": {"type": "float[]", "value": 1}}}})"));
    EXPECT_TRUE(log.has("'value' element not supported for 'Mat4' input type [t.m]"));
    EXPECT_TRUE(log.has("'value' element not supported for 'Buffer' input type [t.f]"));
    // Sixteen zeros, not the identity that a mat4 input gets when "value" is left out altogether.
    EXPECT_EQ(components(info("m")->defaultValue), std::vector<double>(16, 0.0));
    // The buffer keeps its element type through the ignored value.
    EXPECT_EQ(input("f")->valueRef().type, AttrType::Buffer);
    // The element type is stored apart from the value type: "float[]" is a Buffer whose elements
    // are Float.
    EXPECT_EQ(input("f")->valueRef().bufferType(), ox::DataType::Float);
}

// Shared by the three tables of failing documents. Each message listed must appear in the log,
// while further messages are allowed.
struct ErrorCase {
    // An owning string rather than a literal, because one enumeration case is put together at run
    // time.
    std::string entry;
    std::vector<std::string> messages;
};

// The first case follows one error through three levels of messages, the others name just the most
// specific one. A vector object must hold its first component, x or r, so {"y": 1} is refused
// although later components may be missing. An int default of 1.5 is an error, unlike a fractional
// limit on an int, which is rounded.
TEST_F(KndValues, MalformedValuesAndLimitsFailWithMessages)
{
    const ErrorCase cases[] = {
        {R"({"type": "uint", "value": -1})",
         {"KND: expected uint at t.x, found number.", "KND: failed to parse value for 't.x'.",
          "KND: failed to parse 'value' input element."}},
        {R"({"type": "int", "value": 1.5})", {"KND: expected (u)int at t.x, found number."}},
        {R"({"type": "real", "value": "1"})", {"KND: expected number at t.x, found string."}},
        {R"({"type": "bool", "value": 1})", {"KND: expected boolean at t.x, found number."}},
        {R"({"type": "string", "value": ["a"]})", {"KND: expected string at t.x, found array."}},
        {R"({"type": "vec3", "value": [1, 2, 3]})", {"KND: expected vector at t.x, found array."}},
        {R"({"type": "vec3", "value": {"y": 1}})", {"KND: expected vector at t.x, found object."}},
        {R"({"type": "rgba", "value": {"r": "1"}})", {"KND: expected vector at t.x, found object."}},
        {R"({"type": "vec2", "value": null})", {"KND: expected vector at t.x, found null."}},
        {R"({"type": "bool", "min": 3})", {"KND: Cannot set min on input of type Bool."}},
        {R"({"type": "string", "smaxex": 3})", {"KND: Cannot set smaxex on input of type String."}},
        {R"({"type": "real", "min": "3"})", {"KND: failed to parse t.x.min, expected number, found string."}},
        {R"({"type": "int", "maxex": [1]})", {"KND: failed to parse t.x.maxex, expected number, found array."}},
    };
    for (const ErrorCase& c : cases) {
        SCOPED_TRACE(c.entry);
        fresh();
        LogCapture log;
        // The failure has to reach the caller as a false result and not end in the log alone.
        EXPECT_FALSE(readInput(c.entry));
        for (const std::string& m : c.messages)
            EXPECT_TRUE(log.has(m)) << m;
        // The outermost message is the same for every case, so it is checked here instead of being
        // repeated in the table.
        EXPECT_TRUE(log.has("KND: failed to parse 'inputs' for node type 't'."));
    }
}

// An input without a label gets an English one from its name, split at the capitals:
// "roughnessScale" becomes "Roughness Scale". A given label is kept. The accepted types of a node
// list gain "node" when it is missing, and a list that already holds it stays as written.
TEST_F(KndValues, LabelsAndNodeListsAreCompleted)
{
    ASSERT_TRUE(read(R"({"t": {"inputs": {
        "roughnessScale": {"type": "real"},
        "named": {"type": "real", "label": {"en": "Own", "es": "Propio"}},
        "lights": {"type": "node[]"},
        "mats": {"type": "node[]", "accepts": ["material"]},
        "already": {"type": "node[]", "accepts": ["light", "node"]}}}})"));
    EXPECT_EQ(info("roughnessScale")->label("en"), String("Roughness Scale"));
    EXPECT_EQ(info("named")->label("en"), String("Own"));
    EXPECT_EQ(info("named")->label("es"), String("Propio"));
    EXPECT_TRUE(info("lights")->accepted().equalTo(StringVector{"node"}));
    EXPECT_TRUE(info("mats")->accepted().equalTo(StringVector{"node", "material"}));
    EXPECT_TRUE(info("already")->accepted().equalTo(StringVector{"light", "node"}));
}

// A range completed for one default must be completed again when a derived type changes that
// default. Here 0 to 2 becomes 0 to 7. Note that "a" sorts before "b", the base it relies on.
TEST_F(KndValues, LaterApplicationsWidenLimitsForANewDefault)
{
    // b's entry gives x a range; a's own entry, applied last, moves the
    // default outside it: the limits widen, the soft range stays inside.
    ASSERT_TRUE(read(R"({
        "b": {"inputs": {"x": {"type": "real", "min": 0, "max": 2}}},
        "a": {"bases": ["b"], "inputs": {"x": {"type": "real", "value": 7}}}})"));
    AttrInfo* i = info("x", "a");
    EXPECT_EQ(real(i->min), 0.0);
    EXPECT_EQ(real(i->max), 7.0);
    // Only the relation is pinned here. The exact soft maximum after widening is left open.
    EXPECT_LE(real(i->softMax), real(i->max));
    EXPECT_EQ(real(input("x", "a")->valueRef()), 7.0);
}

// ---- outputs -------------------------------------------------------------------------------

TEST_F(KndValues, OutputsGetTypeMetadataAndLabel)
{
    LogCapture log;
    ASSERT_TRUE(read(R"({"t": {"outputs": {
        "outColor": {"type": "rgba", "value": {"r": 1}, "units": "W", "label": {"es": "Color"}},
        "points": {"type": "vec2d[]", "count": 4, "note$": 1},
        "weight": {"type": "real", "$odd": true}}}})"));
    impl::Output* color = output("outColor");
    ASSERT_NE(color, nullptr);
    EXPECT_EQ(color->type(), AttrType::Rgba);
    EXPECT_EQ(components(color->info()->defaultValue), (std::vector<double>{1, 0, 0, 1}));
    EXPECT_EQ(color->info()->units(), String("W"));
    // The entry has a Spanish label and no English one, so the English text is made from the
    // output's name.
    EXPECT_EQ(color->info()->label("en"), String("Out Color"));
    EXPECT_EQ(color->info()->label("es"), String("Color"));

    impl::Output* points = output("points");
    ASSERT_NE(points, nullptr);
    // An array type is reported as Buffer, and its element type has to be asked for separately.
    EXPECT_EQ(points->type(), AttrType::Buffer);
    EXPECT_EQ(points->bufferType(), ox::DataType::Vec2d);

    // Outputs skip names ending in "$" silently but warn about a leading "$".
    EXPECT_TRUE(log.has("unrecognized element at t.weight: $odd"));
    EXPECT_FALSE(log.has("unrecognized element at t.points: note$"));
    // "count" is accepted on an output without a message, unlike the unknown "$odd".
    EXPECT_FALSE(log.has("unrecognized element at t.points: count"));
}

// The derived type's entry and its base's entry meet in one output. The type is the int from a,
// the units "m" come from b, and nothing is listed twice.
TEST_F(KndValues, OutputListedAgainKeepsItsFirstTypeAndMetadata)
{
    ASSERT_TRUE(read(R"({
        "b": {"outputs": {"o": {"type": "real", "units": "m"}}},
        "a": {"bases": ["b"], "outputs": {"o": {"type": "int"}}}})"));
    impl::Output* o = output("o", "a");
    ASSERT_NE(o, nullptr);
    EXPECT_EQ(o->type(), AttrType::Int);
    EXPECT_EQ(o->info()->units(), String("m"));
    EXPECT_EQ(static_cast<const impl::Node*>(def("a"))->outputCount(), 1u);
}

// Type names are refused in two ways. "real[]" and "float" are not valid type names at all, while
// "node" is a known type that cannot be used for an output and so gets a different message.
TEST_F(KndValues, MalformedOutputsFailWithMessages)
{
    const ErrorCase cases[] = {
        {R"({"o": {"type": "real[]"}})", {"KND: invalid type 'real[]' specified for output 'o'."}},
        {R"({"o": {"type": "float"}})", {"KND: invalid type 'float' specified for output 'o'."}},
        {R"({"o": {"type": "node"}})", {"KND: failed to create 'Node' output 'o'."}},
        {R"({"o": {}})", {"KND: jsonOutput missing 'type' attribute."}},
        {R"({"o": 3})", {"KND: jsonOutput must be an an object."}},
        {R"({"2o": {"type": "real"}})", {"KND: string '2o' is not a valid Input name."}},
        {R"({"o": {"type": "real", "units": 3}})", {"KND: expected string at t.o.units, found number."}},
        {R"({"o": {"type": "real", "label": {"en": 1}}})", {"KND: failed to parse t.o.label."}},
        {R"({"o": {"type": "uint", "value": -3}})",
         {"KND: expected uint at t.o, found number.", "KND: failed to parse 'value' output element."}},
    };
    for (const ErrorCase& c : cases) {
        SCOPED_TRACE(c.entry);
        fresh();
        LogCapture log;
        // The entries here include the output's name, so the wrapper opens and closes just two
        // levels, unlike readInput().
        EXPECT_FALSE(read(R"({"t": {"outputs": )" + c.entry + "}}"));
        for (const std::string& m : c.messages)
            EXPECT_TRUE(log.has(m)) << m;
        // As with inputs, the outer message names the section and the type for each case.
        EXPECT_TRUE(log.has("KND: failed to parse 'outputs' for node type 't'."));
    }
}

// ---- enumerations --------------------------------------------------------------------------

struct EnumItemView {
    // A plain copy of one item, so that a test can compare numbers and texts directly. Every item
    // answers as an integer, a real and a string, whichever form the document used.
    long long intValue;
    double realValue;
    std::string strValue;
    std::string label;
};

// The info must not be null, as it is dereferenced at once. The items come in their stored order,
// one entry each, whether or not they have a label in the language asked for.
std::vector<EnumItemView> itemsOf(AttrInfo* info, const char* language = "en")
{
    std::vector<EnumItemView> out;
    // The stored texts: the item's label reader adds its own sentence case.
    for (impl::EnumItem* item : info->enumItems) {
        const String* label = item->labels.find(language);
        out.push_back({item->intValue(), item->realValue(), item->strValue().buf(), label ? label->buf() : "<none>"});
    }
    return out;
}

// Strings are numbered from 0 by position. Integers keep their low 32 bits, so 4294967297 becomes
// 1. Reals pass through single precision, and their integer form drops the fraction: 2.75 gives 2
// and 0.5 gives 0.
TEST_F(KndValues, EnumValuesOfEveryForm)
{
    ASSERT_TRUE(read(R"({"t": {"inputs": {
        "unit": {"type": "int", "enum": {"values": ["nanometer", "micrometer"], "labels": {"en": ["nm", "µm"]}}},
        "vis": {"type": "int", "enum": {"values": ["inherit", "visible"]}},
        "size": {"type": "int", "enum": {"values": [1024, -1, 4294967297]}},
        "ratio": {"type": "real", "enum": {"values": [0.5, 0.1, 2.75]}}}}})"));

    const auto unit = itemsOf(info("unit"));
    ASSERT_EQ(unit.size(), 2u);
    EXPECT_EQ(unit[0].intValue, 0);
    EXPECT_EQ(unit[1].intValue, 1);
    // For a string item the real value is its position as well.
    EXPECT_EQ(unit[1].realValue, 1.0);
    EXPECT_EQ(unit[1].strValue, "micrometer");
    EXPECT_EQ(unit[0].label, "nm");
    EXPECT_EQ(unit[1].label, "µm");

    const auto vis = itemsOf(info("vis"));
    ASSERT_EQ(vis.size(), 2u);
    // Without a "labels" element the English label is the value with a capital first letter.
    EXPECT_EQ(vis[0].label, "Inherit");
    EXPECT_EQ(vis[1].label, "Visible");

    const auto size = itemsOf(info("size"));
    ASSERT_EQ(size.size(), 3u);
    EXPECT_EQ(size[0].intValue, 1024);
    EXPECT_EQ(size[0].realValue, 1024.0);
    EXPECT_EQ(size[0].strValue, "1024");
    EXPECT_EQ(size[1].intValue, -1);
    // The string form of a numeric item is the number written out.
    EXPECT_EQ(size[1].strValue, "-1");
    EXPECT_EQ(size[2].intValue, 1); // the low 32 bits

    const auto ratio = itemsOf(info("ratio"));
    ASSERT_EQ(ratio.size(), 3u);
    // 0.5 has the same value in single and double precision, so it can be compared directly. 0.1
    // has not, hence the conversion two lines on.
    EXPECT_EQ(ratio[0].realValue, 0.5);
    EXPECT_EQ(ratio[0].intValue, 0);
    EXPECT_EQ(ratio[1].realValue, static_cast<double>(0.1f)); // single precision
    EXPECT_EQ(ratio[2].intValue, 2);
    // The index is the position in the list and has nothing to do with the item's own value.
    for (size_t i = 0; i < ratio.size(); ++i)
        EXPECT_EQ(info("ratio")->enumItems[i]->index(), static_cast<long long>(i));
}

// Labels and help texts are matched to the values by position, and a list may be shorter than the
// values. Items beyond its end keep what they had.
TEST_F(KndValues, EnumLabelsAndHelpPerLanguage)
{
    ASSERT_TRUE(read(R"({"t": {"inputs": {
        "q": {"type": "int", "enum": {"values": ["low", "normal", "high"],
              "labels": {"es": ["baja", "normal", "alta"]},
              "help": {"es": ["poca"]}}},
        "one": {"type": "int", "enum": {"values": ["a", "b"], "labels": {"en": "x"}}}}}})"));
    const auto en = itemsOf(info("q"));
    const auto es = itemsOf(info("q"), "es");
    // With "labels" but no "en", the English labels stay the plain values.
    EXPECT_EQ(en[0].label, "low");
    // Lower case on purpose: giving any "labels" element turns off the capitalised labels that an
    // enumeration without one receives.
    EXPECT_EQ(en[2].label, "high");
    EXPECT_EQ(es[0].label, "baja");
    EXPECT_EQ(es[2].label, "alta");
    // "help" without "en" gives every item its title-cased value in English.
    EXPECT_EQ(info("q")->enumItems[1]->help("en"), String("Normal"));
    // One help text for three values is enough, and it goes to the first item.
    EXPECT_EQ(info("q")->enumItems[0]->help("es"), String("poca"));
    // A single text counts as a list of one.
    EXPECT_EQ(itemsOf(info("one"))[0].label, "x");
    // The one text covers the first value, so the second keeps its plain value as its label.
    EXPECT_EQ(itemsOf(info("one"))[1].label, "b");
}

// The derived type's list takes the place of the inherited one instead of being appended: three
// items become one, and its index starts at 0 again.
TEST_F(KndValues, EnumGivenAgainReplacesTheEarlierOne)
{
    ASSERT_TRUE(read(R"({
        "b": {"inputs": {"x": {"type": "int", "enum": {"values": ["p", "q", "r"]}}}},
        "a": {"bases": ["b"], "inputs": {"x": {"type": "int", "enum": {"values": ["s"]}}}}})"));
    const auto items = itemsOf(info("x", "a"));
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0].strValue, "s");
    EXPECT_EQ(info("x", "a")->enumItems[0]->index(), 0);
}

// A "values" string that names a function of the library is replaced by the strings this function
// returns. They are numbered by position like written strings.
TEST_F(KndValues, EnumValueFunctionOfTheLibraryFillsTheItems)
{
    // This handle reaches the functions exported by the test program itself, so the one defined at
    // the top can play the part of a library's.
    ox::os::ModuleHandle own = ox::os::dlOpen("");
    ASSERT_NE(own, nullptr);
    ASSERT_TRUE(readInput(
        R"({"type": "int", "enum": {"values": "kndTestCities_enumValues", "labels": {"en": ["ignored"]}}})", own));
    const auto items = itemsOf(info());
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[1].intValue, 1);
    EXPECT_EQ(items[1].strValue, "new york");
    // The library's strings are final: no title case, no labels applied.
    EXPECT_EQ(items[1].label, "new york");
    EXPECT_EQ(items[0].label, "oslo");
}

// Documents choose the name to look up, so the form of the name decides whether a symbol may be
// called at all. A name that does not qualify is treated as an ordinary enumeration value.
TEST_F(KndValues, EnumValueFunctionIsOnlyLookedUpUnderItsOwnName)
{
    ox::os::ModuleHandle own = ox::os::dlOpen("");
    ASSERT_NE(own, nullptr);
    // Exported and reachable, but not named as a value function: never called.
    gTrapCalls = 0;
    ASSERT_TRUE(readInput(R"({"type": "int", "enum": {"values": "kndTestTrap"}})", own));
    // The counter shows a call even if its result had been thrown away, which the item list alone
    // would not reveal.
    EXPECT_EQ(gTrapCalls, 0);
    auto items = itemsOf(info());
    // A bare string counts as a list of one value.
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0].strValue, "kndTestTrap");

    EXPECT_EQ(impl::findEnumValuesProc("kndTestTrap", own), nullptr);
    EXPECT_EQ(impl::findEnumValuesProc("getenv", own), nullptr);
    // The suffix alone is no name either; something has to stand in front of it.
    EXPECT_EQ(impl::findEnumValuesProc("_enumValues", own), nullptr);
    // Has the right form, but no such symbol exists, so the lookup itself comes back empty.
    EXPECT_EQ(impl::findEnumValuesProc("kndTestMissing_enumValues", own), nullptr);
    // The counterpart to the refusals above: it proves that the handle works and that they were
    // not caused by a failed lookup.
    EXPECT_NE(impl::findEnumValuesProc("kndTestCities_enumValues", own), nullptr);
    // Without a library nothing is looked up, not even in the SDK's own module.
    EXPECT_EQ(impl::findEnumValuesProc("kndTestCities_enumValues", nullptr), nullptr);
}

// Without a module a well-formed function name cannot be resolved. That is a warning and not an
// error: the document loads, and the name becomes the single item with the value 0.
TEST_F(KndValues, EnumValueFunctionWithoutModuleWarnsAndKeepsTheName)
{
    LogCapture log;
    ASSERT_TRUE(readInput(R"({"type": "int", "enum": {"values": "kndTestCities_enumValues"}})"));
    EXPECT_TRUE(log.has(
        "no node lib module found, cannot use 'kndTestCities_enumValues' to define t.x.enum.values"));
    const auto items = itemsOf(info());
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0].strValue, "kndTestCities_enumValues");
    EXPECT_EQ(items[0].intValue, 0);
}

TEST_F(KndValues, MalformedEnumsFailWithMessages)
{
    // Builds a list of 5001 labels for an enumeration with one value. A surplus this large must be
    // refused with the same message as a surplus of one.
    std::string manyLabels = R"(["a")";
    for (int i = 0; i < 5000; ++i)
        manyLabels += R"(, "x")";
    manyLabels += "]";
    // Too few labels are fine, but one too many is an error, and so is one help text too many.
    // Positions in the messages count from 0: in ["a", 2] the number is reported at labels[1].
    const std::vector<ErrorCase> cases = {
        {R"(3)", {"KND: expected object at t.x.enum, found number."}},
        {R"({"labels": {}})", {"KND: missing expected 'values' array at t.x.enum."}},
        {R"({"values": {}})", {"KND: expected array at t.x.enum.values, found object."}},
        {R"({"values": [true]})", {"KND: expected string or number at t.x.enum.values, found boolean."}},
        {R"({"values": ["a", null]})", {"KND: expected string or number at t.x.enum.values, found null."}},
        {R"({"values": ["a", "b"], "labels": {"en": ["a", "b", "c"]}})",
         {"KND: too many labels for language 'en' in enum t.x."}},
        {R"({"values": ["a"], "labels": {"de": )" + manyLabels + "}}",
         {"KND: too many labels for language 'de' in enum t.x."}},
        {R"({"values": ["a"], "labels": 3})", {"KND: expected object at t.x.enum.labels, found number."}},
        {R"({"values": ["a", "b"], "labels": {"en": ["a", 2]}})",
         {"KND: expected string at t.x.enum.labels[1], found number."}},
        {R"({"values": ["a"], "help": []})", {"KND: expected object at t.x.enum.help, found array."}},
        {R"({"values": ["a"], "help": {"es": [{}]}})", {"KND: expected string at t.x.enum.help[0], found object."}},
        {R"({"values": ["a"], "help": {"es": ["p", "q"]}})",
         {"KND: too many help items for language 'es' in enum t.x."}},
    };
    for (const ErrorCase& c : cases) {
        SCOPED_TRACE(c.entry);
        fresh();
        LogCapture log;
        // The entries are the "enum" element alone. The input type is fixed to int, so nothing but
        // the enumeration can fail.
        EXPECT_FALSE(readInput(R"({"type": "int", "enum": )" + c.entry + "}"));
        for (const std::string& m : c.messages)
            EXPECT_TRUE(log.has(m)) << m;
        EXPECT_TRUE(log.has("KND: Failed to parse 'enum' element."));
    }
}

// ---- the helpers on their own ---------------------------------------------------------------

TEST(KndAutoStep, StepFollowsTheSoftRange)
{
    const struct {
        double softMin, softMax, step;
    } cases[] = {
        {0, 0.01, 0.0001}, {0, 0.1, 0.001}, {0, 1, 0.01},   {-1, 24, 0.1},     {0, 250, 1},
        {0, 500, 5},       {0, 1000, 10},   {0, 1e4, 100},  {0, 1e5, 1000},    {0, 1e6, 1e4},
        {0, NAN, 0.0001},
    };
    for (const auto& c : cases) {
        // Has to be reset for every case, because a step left over from the last one would be kept
        // as given.
        double step = 0.0;
        impl::autoStep(step, c.softMin, c.softMax);
        EXPECT_DOUBLE_EQ(step, c.step) << c.softMin << " " << c.softMax;
    }
    double given = 0.3;
    impl::autoStep(given, 0, 1e6);
    EXPECT_EQ(given, 0.3);
}

// The cell must get its type from setLimitType() before parseLimit() fills it, since that type
// decides how the number is stored. The two flags say whether the bound is exclusive and whether
// it is a maximum: an exclusive maximum steps down, an exclusive minimum steps up.
TEST(KndLimits, ExclusiveBoundsStepInward)
{
    const impl::Json one = 1;
    Value cell;
    ASSERT_TRUE(impl::setLimitType(AttrType::Vec3, cell, "maxex"));
    // A limit on a vector is one Real shared by its components, not a vector.
    EXPECT_EQ(cell.type, AttrType::Real);
    ASSERT_TRUE(impl::parseLimit(cell, one, true, true));
    EXPECT_EQ(cell.payload.r, std::nextafter(1.0, 0.0));
    ASSERT_TRUE(impl::parseLimit(cell, one, true, false));
    EXPECT_EQ(cell.payload.r, std::nextafter(1.0, 2.0));

    ASSERT_TRUE(impl::setLimitType(AttrType::Int, cell, "min"));
    const impl::Json big = 2147483647;
    ASSERT_TRUE(impl::parseLimit(cell, big, true, false));
    // The step up from the largest 32-bit integer is made in 64 bits, so it gives 2147483648 and
    // does not wrap to a negative number.
    EXPECT_EQ(cell.payload.i, 2147483648LL);
    // A number written as text is refused and not converted.
    EXPECT_FALSE(impl::parseLimit(cell, impl::Json("1"), false, false));

    // A cell of a type that holds no number makes parseLimit() fail with a message of its own.
    Value node(AttrType::Node);
    LogCapture log;
    EXPECT_FALSE(impl::parseLimit(node, one, false, false));
    EXPECT_TRUE(log.has("KND: cannot assign 'number' to 'Node' input."));
}

} // namespace
