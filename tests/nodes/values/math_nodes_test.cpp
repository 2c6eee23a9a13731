// Math nodes through the scene: operation tables, name matching at Prep,
// connected versus constant operands, and the colour-space path of invert.

#include <cmath>
#include <cstdlib>
#include <limits>

#include "nodes_test_support.h"

using ox::tovra_sdk::EvalCtx;

// Declared here so that tests can call the evaluators directly with a context and an out pointer
// of their own making, such as a null out or a context that carries another node's record. The
// other tests read results through the outputs.
extern "C" bool scalarOpEval(EvalCtx* ctx, void* out);
extern "C" bool vectorOpEval(EvalCtx* ctx, void* out);
extern "C" bool invertEval(EvalCtx* ctx, void* out);

namespace nodes_test {
namespace {

using Vec2 = ox::math::VecT<2, double>;
using Vec3 = ox::math::VecT<3, double>;
using Vec4 = ox::math::VecT<4, double>;

// NaN never compares equal, not even to itself, so a table row that expects it needs its own isnan
// branch in the test body.
constexpr double notANumber = std::numeric_limits<double>::quiet_NaN();
constexpr double infinity = std::numeric_limits<double>::infinity();

// The tolerance is absolute and applies to each component separately. The default suits results
// computed in double precision; the invert tests pass 1e-7 instead. A NaN component fails the
// check, since no difference from NaN lies within a tolerance.
void expectVecNear(const Vec3& a, const Vec3& b, double tolerance = 1e-12)
{
    EXPECT_NEAR(a.x, b.x, tolerance);
    EXPECT_NEAR(a.y, b.y, tolerance);
    EXPECT_NEAR(a.z, b.z, tolerance);
}

// Use this overload where w matters: invert treats w differently from x, y and z, which the
// three-component overload cannot show.
void expectVecNear(const Vec4& a, const Vec4& b, double tolerance = 1e-12)
{
    EXPECT_NEAR(a.x, b.x, tolerance);
    EXPECT_NEAR(a.y, b.y, tolerance);
    EXPECT_NEAR(a.z, b.z, tolerance);
    EXPECT_NEAR(a.w, b.w, tolerance);
}

// ---- scalarOp ----------------------------------------------------------------

struct ScalarCase {
    // Taken literally, with any surrounding blanks and capitals, because some rows test how the
    // name is matched.
    const char* operation;
    double a, b, expected;
};

class ScalarOpCases : public ::testing::TestWithParam<ScalarCase> {};

// Operands and operation are set before Prep, and the output is read after it. Each row gets a
// fresh node, so no operation from an earlier row can linger.
TEST_P(ScalarOpCases, AppliesTheNamedOperation)
{
    const ScalarCase& c = GetParam();
    NodeScope op("scalarOp");
    op.in("valueA").set(c.a);
    op.in("valueB").set(c.b);
    op.in("operation").set(c.operation);
    ASSERT_TRUE(op.prep());
    const double got = op.out("outValue").asReal();
    // EXPECT_DOUBLE_EQ fails for two NaNs, so they are compared by kind. Infinity needs no such
    // branch: it equals itself, and the row dividing 1 by 0 passes through the ordinary
    // comparison.
    if (std::isnan(c.expected))
        EXPECT_TRUE(std::isnan(got));
    else
        EXPECT_DOUBLE_EQ(got, c.expected);
}

// The rows also fix the edges. threshold is strict: 2 against 2 gives 0, while 3 against 2 gives
// 1. thresholdValue passes A itself instead of 1, so 5 against 3 gives 5, and 3 against 5 gives 0.
// Division by zero and the root of a negative number yield infinity and NaN, and Prep still
// succeeds.
INSTANTIATE_TEST_SUITE_P(MathNodes, ScalarOpCases,
                         ::testing::Values(ScalarCase{"add", 2, 3, 5}, ScalarCase{"subtract", 2, 3, -1},
                                           ScalarCase{"multiply", 2, 3, 6}, ScalarCase{"divide", 3, 2, 1.5},
                                           ScalarCase{"divide", 1, 0, infinity}, ScalarCase{"min", 4, -1, -1},
                                           ScalarCase{"max", 4, -1, 4}, ScalarCase{"average", 2, 4, 3},
                                           ScalarCase{"power", 2, 10, 1024}, ScalarCase{"power", -8, 0.5, notANumber},
                                           ScalarCase{"threshold", 2, 2, 0}, ScalarCase{"threshold", 3, 2, 1},
                                           ScalarCase{"thresholdValue", 5, 3, 5},
                                           ScalarCase{"thresholdValue", 3, 5, 0},
                                           // Trimmed and matched without case.
                                           ScalarCase{" Divide ", 9, 3, 3}, ScalarCase{"\tPOWER\n", 3, 2, 9}));

// An unmatched name is not an error: Prep succeeds, nothing is logged as an error, and the record
// keeps the operation it already had. The test shows this twice, once from the state of a new
// record and once after a valid name was accepted.
TEST(MathNodes, UnknownOperationKeepsThePreviousKind)
{
    NodeScope op("scalarOp");
    op.in("valueA").set(6.0);
    op.in("valueB").set(3.0);
    op.in("operation").set("bogus");
    // Starts before the first Prep, so the final count covers both unknown names.
    LogCapture log;
    ASSERT_TRUE(op.prep());
    EXPECT_DOUBLE_EQ(op.out("outValue").asReal(), 9.0); // a new record adds
    op.in("operation").set("multiply");
    ASSERT_TRUE(op.prep());
    op.in("operation").set("squareRoot");
    ASSERT_TRUE(op.prep());
    // 6 * 3 = 18 shows that multiply survived the unknown name; a reset to the initial operation
    // would give 9.
    EXPECT_DOUBLE_EQ(op.out("outValue").asReal(), 18.0);
    EXPECT_EQ(log.countOf(ox::LogType::Error), 0u);
}

// The constant 100 is far from the connected 7, so the result tells which operand was used: 7 - 2
// = 5 through the connection, 100 - 2 = 98 from the constant.
TEST(MathNodes, ScalarOpOperandsComeThroughConnections)
{
    NodeScope a("number");
    a.in("value").set(7.0);
    NodeScope op("scalarOp");
    op.in("valueA").set(100.0);
    op.in("valueB").set(2.0);
    op.in("operation").set("subtract");
    ASSERT_TRUE(op.in("valueA").connect(a.out("outValue")));
    // Both nodes are prepared before the output is read, since evaluating op also evaluates the
    // number node behind valueA.
    ASSERT_TRUE(a.prep());
    ASSERT_TRUE(op.prep());
    EXPECT_DOUBLE_EQ(op.out("outValue").asReal(), 5.0);

    // A connection that cannot be evaluated falls back to the constant.
    sdk::Output unserved = a->createOutput(String("outUnserved"), ox::tovra_sdk::AttrType::Real);
    // Connecting again without disconnecting first replaces the earlier source; otherwise the
    // result below would still be 5.
    ASSERT_TRUE(op.in("valueA").connect(unserved));
    ASSERT_TRUE(op.prep());
    EXPECT_DOUBLE_EQ(op.out("outValue").asReal(), 98.0);
}

// The operation is resolved while op is prepared, so the string node has to be prepared before it.
// The operands 1 and 8 tell the outcomes apart: max gives 8, while the addition of a new record
// would give 9.
TEST(MathNodes, OperationNameComesThroughAConnectionAtPrep)
{
    NodeScope name("string");
    name.in("value").set("max");
    NodeScope op("scalarOp");
    op.in("valueA").set(1.0);
    op.in("valueB").set(8.0);
    ASSERT_TRUE(op.in("operation").connect(name.out("outValue")));
    ASSERT_TRUE(name.prep());
    ASSERT_TRUE(op.prep());
    EXPECT_DOUBLE_EQ(op.out("outValue").asReal(), 8.0);
}

TEST(MathNodes, EvalWithNullOutOrAnotherOutputFails)
{
    NodeScope op("scalarOp");
    ASSERT_TRUE(op.prep());
    EvalCtx ctx(op.out("outValue").impl());
    EXPECT_FALSE(scalarOpEval(&ctx, nullptr));
    // Starts at a value the evaluation cannot produce from the default operands, so the 0 below
    // proves that out was written.
    double v = -1;
    EXPECT_TRUE(scalarOpEval(&ctx, &v));
    EXPECT_DOUBLE_EQ(v, 0.0);

    // The context names the output of another node but carries the record of op. The evaluator
    // must refuse it even though both nodes have the same type: a record answers only for its own
    // output.
    NodeScope other("scalarOp");
    EvalCtx foreign(other.out("outValue").impl());
    foreign.setData(op->data());
    EXPECT_FALSE(scalarOpEval(&foreign, &v));
}

// ---- vectorOp ----------------------------------------------------------------

struct VectorCase {
    const char* operation;
    Vec3 a, b, expected;
};

class VectorOpCases : public ::testing::TestWithParam<VectorCase> {};

// The same order as for scalarOp: set, prepare, read. Components are compared one by one, with the
// index in the message, because a single row can mix finite values, infinity and NaN.
TEST_P(VectorOpCases, AppliesTheNamedOperation)
{
    const VectorCase& c = GetParam();
    NodeScope op("vectorOp");
    op.in("valueA").set(c.a);
    op.in("valueB").set(c.b);
    op.in("operation").set(c.operation);
    ASSERT_TRUE(op.prep());
    const Vec3 got = op.out("outVec3").asVec3();
    for (int i = 0; i < 3; ++i) {
        if (std::isnan(c.expected[i]))
            EXPECT_TRUE(std::isnan(got[i])) << i;
        else
            EXPECT_DOUBLE_EQ(got[i], c.expected[i]) << i;
    }
}

// Most operations work per component, so {1, 2, 3} / {2, 0, 4} gives infinity in y and leaves x
// and z finite. min and max do not: for {1, 5, 5} and {1, 2, 9} x ties and y decides, so min is
// {1, 2, 9}, where a minimum per component would give {1, 2, 5}.
INSTANTIATE_TEST_SUITE_P(
    MathNodes, VectorOpCases,
    ::testing::Values(VectorCase{"add", {1, 2, 3}, {4, 5, 6}, {5, 7, 9}},
                      VectorCase{"subtract", {1, 2, 3}, {4, 5, 6}, {-3, -3, -3}},
                      VectorCase{"multiply", {1, 2, 3}, {4, 5, 6}, {4, 10, 18}},
                      VectorCase{"divide", {1, 2, 3}, {2, 0, 4}, {0.5, infinity, 0.75}},
                      VectorCase{"average", {1, 2, 3}, {3, 4, 5}, {2, 3, 4}},
                      VectorCase{"power", {2, 3, 4}, {2, 2, 0.5}, {4, 9, 2}},
                      // min and max pick a whole vector in lexicographic order.
                      VectorCase{"min", {1, 5, 5}, {1, 2, 9}, {1, 2, 9}},
                      VectorCase{"max", {1, 5, 5}, {1, 2, 9}, {1, 5, 5}},
                      VectorCase{"min", {0, 9, 9}, {1, 0, 0}, {0, 9, 9}},
                      // A NaN pair counts as A being the smaller.
                      VectorCase{"min", {notANumber, 0, 0}, {1, 1, 1}, {notANumber, 0, 0}},
                      VectorCase{"max", {notANumber, 0, 0}, {1, 1, 1}, {1, 1, 1}},
                      VectorCase{"max", {1, 1, 1}, {notANumber, 0, 0}, {notANumber, 0, 0}}));

// Unlike scalarOp, this node neither trims the name nor ignores case. A name that differs in any
// character counts as unknown and leaves the previous operation in place.
TEST(MathNodes, VectorOpMatchesNamesExactly)
{
    NodeScope op("vectorOp");
    op.in("valueA").set(Vec3(8, 6, 4));
    op.in("valueB").set(Vec3(2, 2, 2));
    op.in("operation").set("multiply");
    ASSERT_TRUE(op.prep());
    expectVecNear(op.out("outVec3").asVec3(), Vec3(16, 12, 8));
    // Every text here must leave multiply active. Had one of the spellings of divide matched, the
    // result would turn into (4, 3, 2). threshold is a valid name for scalarOp but not for this
    // node.
    for (const char* text : {" Divide ", "divide ", "Divide", "threshold"}) {
        op.in("operation").set(text);
        ASSERT_TRUE(op.prep());
        expectVecNear(op.out("outVec3").asVec3(), Vec3(16, 12, 8));
    }
    // The exact name does take effect, which shows that the loop kept multiply because the names
    // did not match and not because Prep had stopped reading the input.
    op.in("operation").set("divide");
    ASSERT_TRUE(op.prep());
    expectVecNear(op.out("outVec3").asVec3(), Vec3(4, 3, 2));

    EvalCtx ctx(op.out("outVec3").impl());
    EXPECT_FALSE(vectorOpEval(&ctx, nullptr));
}

// ---- compare -----------------------------------------------------------------

struct CompareCase {
    const char* relation;
    // expected is exactly 1 or 0, so the test can compare with EXPECT_EQ and needs no tolerance.
    double a, b, expected;
};

class CompareCases : public ::testing::TestWithParam<CompareCase> {};

TEST_P(CompareCases, GivesOneWhenTheRelationHolds)
{
    const CompareCase& c = GetParam();
    NodeScope cmp("compare");
    cmp.in("a").set(c.a);
    cmp.in("b").set(c.b);
    cmp.in("relation").set(c.relation);
    ASSERT_TRUE(cmp.prep());
    EXPECT_EQ(cmp.out("outValue").asReal(), c.expected);
}

// The pairs with equal operands separate the strict relations from the inclusive ones. In double
// precision 0.1 + 0.2 comes out slightly above 0.3, so equal gives 0 there. NaN is not equal to
// itself either. Names are trimmed and matched without case, as in scalarOp.
INSTANTIATE_TEST_SUITE_P(MathNodes, CompareCases,
                         ::testing::Values(CompareCase{"lesser", 1, 2, 1}, CompareCase{"lesser", 2, 2, 0},
                                           CompareCase{"lesserOrEqual", 2, 2, 1},
                                           CompareCase{"lesserOrEqual", 3, 2, 0}, CompareCase{"equal", 2, 2, 1},
                                           // No tolerance.
                                           CompareCase{"equal", 0.1 + 0.2, 0.3, 0},
                                           CompareCase{"greaterOrEqual", 2, 2, 1},
                                           CompareCase{"greaterOrEqual", 1, 2, 0}, CompareCase{"greater", 3, 2, 1},
                                           CompareCase{"greater", 2, 2, 0}, CompareCase{" GREATER ", 3, 2, 1},
                                           CompareCase{"equal", notANumber, notANumber, 0},
                                           // Unknown: a new record's "lesser".
                                           CompareCase{"unknown", 1, 2, 1}));

// The operands are chosen so that a fallback would show: 3 > 2 gives 1, while the "lesser" of a
// new record would give 0. The second 1 therefore means that "greater" was kept.
TEST(MathNodes, CompareUnknownRelationKeepsThePreviousOne)
{
    NodeScope cmp("compare");
    cmp.in("a").set(3.0);
    cmp.in("b").set(2.0);
    cmp.in("relation").set("greater");
    ASSERT_TRUE(cmp.prep());
    EXPECT_EQ(cmp.out("outValue").asReal(), 1.0);
    cmp.in("relation").set("more");
    ASSERT_TRUE(cmp.prep());
    EXPECT_EQ(cmp.out("outValue").asReal(), 1.0);
}

// ---- invert ------------------------------------------------------------------

TEST(MathNodes, InvertWithoutColourSpace)
{
    for (const char* space : {"", "linear", "LINEAR"}) {
        // Names the colour space in the message of a failing check, as all rounds of the loop
        // share the same lines.
        SCOPED_TRACE(space);
        NodeScope inv("invert");
        inv.in("colorSpace").set(space);
        inv.in("scalar").set(0.25);
        inv.in("vector").set(Vec4(0.2, 0.4, 0.6, 0.8));
        ASSERT_TRUE(inv.prep());
        // Inverted in single precision.
        EXPECT_NEAR(inv.out("outScalar").asReal(), 0.75, 1e-7);
        // x, y and z are inverted but w is passed on: 0.2 becomes 0.8, while w stays 0.8 instead
        // of turning into 0.2.
        expectVecNear(inv.out("outVec4").asVec4(), Vec4(0.8, 0.6, 0.4, 0.8), 1e-7);
        expectVecNear(inv.out("outVec3").asVec3(), Vec3(0.8, 0.6, 0.4), 1e-7);
        const Vec2 v2 = inv.out("outVec2").asVec2();
        EXPECT_NEAR(v2.x, 0.8, 1e-7);
        EXPECT_NEAR(v2.y, 0.6, 1e-7);
    }
}

// Which input feeds an output depends on the connections. The constants 0.9 and 0.5 are set only
// to be noticed if used by mistake: they would give 0.1 and 0.5, which no check here expects. Prep
// is run again after each change of connections.
TEST(MathNodes, InvertTakesItsSourceFromWhatIsConnected)
{
    NodeScope vec("scalarToVector");
    vec.in("x").set(0.1);
    vec.in("y").set(0.2);
    vec.in("z").set(0.3);
    vec.in("w").set(0.6);
    NodeScope num("number");
    num.in("value").set(0.4);
    // The number node clamps to its range, so the range is set to hold 0.4 unchanged.
    num.in("min").set(0.0);
    num.in("max").set(1.0);
    ASSERT_TRUE(vec.prep());
    ASSERT_TRUE(num.prep());

    NodeScope inv("invert");
    inv.in("colorSpace").set("");
    inv.in("scalar").set(0.9);
    inv.in("vector").set(Vec4(0.5, 0.5, 0.5, 0.5));

    // Only vector connected: outScalar inverts the mean of its four components.
    ASSERT_TRUE(inv.in("vector").connect(vec.out("outVec4")));
    ASSERT_TRUE(inv.prep());
    // The mean of 0.1, 0.2, 0.3 and 0.6 is 1.2 / 4 = 0.3, and 1 - 0.3 = 0.7. w takes part in this
    // mean, although outVec4 passes it on without inverting it.
    EXPECT_NEAR(inv.out("outScalar").asReal(), 0.7, 1e-7);
    expectVecNear(inv.out("outVec4").asVec4(), Vec4(0.9, 0.8, 0.7, 0.6), 1e-7);

    // Only scalar connected: the vector outputs spread it, w included.
    ASSERT_TRUE(inv.in("vector").disconnect());
    ASSERT_TRUE(inv.in("scalar").connect(num.out("outValue")));
    ASSERT_TRUE(inv.prep());
    EXPECT_NEAR(inv.out("outScalar").asReal(), 0.6, 1e-7);
    // The scalar 0.4 fills all four components before the inversion. x, y and z become 0.6 and w
    // keeps 0.4.
    expectVecNear(inv.out("outVec4").asVec4(), Vec4(0.6, 0.6, 0.6, 0.4), 1e-7);

    // Both connected: each output reads its own source.
    ASSERT_TRUE(inv.in("vector").connect(vec.out("outVec4")));
    ASSERT_TRUE(inv.prep());
    // 1 - 0.4 = 0.6 comes from the scalar; the mean of the vector would give 0.7.
    EXPECT_NEAR(inv.out("outScalar").asReal(), 0.6, 1e-7);
    expectVecNear(inv.out("outVec3").asVec3(), Vec3(0.9, 0.8, 0.7), 1e-7);

    EvalCtx ctx(inv.out("outVec4").impl());
    EXPECT_FALSE(invertEval(&ctx, nullptr));
}

// sRGB encoding of a linear value, single channel.
double srgbEncode(double x)
{
    // Near black the curve is a straight line, above that a shifted power. For 0.25 the power
    // branch gives about 0.537.
    return x <= 0.0031308 ? 12.92 * x : 1.055 * std::pow(x, 1 / 2.4) - 0.055;
}

double srgbDecode(double x)
{
    // Inverse of srgbEncode. The branches meet at the same point, because 12.92 * 0.0031308 is
    // about 0.04045.
    return x <= 0.04045 ? x / 12.92 : std::pow((x + 0.055) / 1.055, 2.4);
}

TEST(MathNodes, InvertInsideAColourSpaceOfTheDefaultConfiguration)
{
    // The default configuration, whatever the environment says.
    const char* saved = std::getenv("OCIO");
    // The text is copied before the variable is changed, since the pointer from getenv may no
    // longer be valid after that. Later code uses the pointer only to tell whether the variable
    // was set.
    const std::string previous = saved ? saved : "";
    // OpenColorIO takes its configuration from this variable, so it has to be cleared before the
    // node is prepared.
    unsetenv("OCIO");

    NodeScope inv("invert");
    inv.in("colorSpace").set("sRGB");
    inv.in("scalar").set(0.25);
    inv.in("vector").set(Vec4(0.05, 0.2, 0.7, 0.3));
    ASSERT_TRUE(inv.prep());

    // Encoded to sRGB, inverted there, decoded back to linear.
    const double expected = srgbDecode(1 - srgbEncode(0.25));
    // 0.25 encodes to about 0.537, inverts to 0.463 and decodes to about 0.181. The tolerance is
    // wider than elsewhere because the configuration's conversion need not match the formula to
    // the last digit.
    EXPECT_NEAR(inv.out("outScalar").asReal(), expected, 2e-3);
    // Rules out a plain inversion, which would give 0.75 and mean that the colour space was
    // ignored.
    EXPECT_GT(std::fabs(inv.out("outScalar").asReal() - 0.75), 0.1);
    const Vec4 v = inv.out("outVec4").asVec4();
    EXPECT_NEAR(v.x, srgbDecode(1 - srgbEncode(0.05)), 2e-3);
    EXPECT_NEAR(v.y, srgbDecode(1 - srgbEncode(0.2)), 2e-3);
    EXPECT_NEAR(v.z, srgbDecode(1 - srgbEncode(0.7)), 2e-3);
    // w goes through neither the conversion nor the inversion, so it is compared without the wide
    // tolerance.
    EXPECT_DOUBLE_EQ(v.w, 0.3);

    // Back to linear: the plain inversion again.
    inv.in("colorSpace").set("linear");
    // A new Prep on the same node must drop the earlier conversion; if it stayed in the record,
    // the result would still be near 0.181.
    ASSERT_TRUE(inv.prep());
    EXPECT_NEAR(inv.out("outScalar").asReal(), 0.75, 1e-7);

    // The variable is put back only if it existed. Otherwise it stays unset, as it was before the
    // test.
    if (saved)
        setenv("OCIO", previous.c_str(), 1);
}

TEST(MathNodes, InvertWithAnUnknownColourSpaceInvertsPlainly)
{
    const char* saved = std::getenv("OCIO");
    const std::string previous = saved ? saved : "";
    unsetenv("OCIO");
    NodeScope inv("invert");
    inv.in("colorSpace").set("no such space");
    inv.in("scalar").set(0.25);
    // An unknown name does not make Prep fail. The node then works as if no conversion were asked
    // for: 1 - 0.25 = 0.75.
    EXPECT_TRUE(inv.prep());
    EXPECT_NEAR(inv.out("outScalar").asReal(), 0.75, 1e-7);
    if (saved)
        setenv("OCIO", previous.c_str(), 1);
}

// ---- scalarToVector and vectorToScalar ---------------------------------------

TEST(MathNodes, ScalarToVectorUsesAllOnlyWhenConnected)
{
    NodeScope s2v("scalarToVector");
    // A constant alone in "all" has no effect: the outputs show the defaults of x, y, z, which are
    // 0, and not 7.
    s2v.in("all").set(7.0);
    ASSERT_TRUE(s2v.prep());
    expectVecNear(s2v.out("outVec3").asVec3(), Vec3(0, 0, 0));

    s2v.in("x").set(1.0);
    s2v.in("y").set(2.0);
    s2v.in("z").set(3.0);
    s2v.in("w").set(4.0);
    ASSERT_TRUE(s2v.prep());
    const Vec2 v2 = s2v.out("outVec2").asVec2();
    EXPECT_DOUBLE_EQ(v2.x, 1);
    EXPECT_DOUBLE_EQ(v2.y, 2);
    expectVecNear(s2v.out("outVec3").asVec3(), Vec3(1, 2, 3));
    expectVecNear(s2v.out("outVec4").asVec4(), Vec4(1, 2, 3, 4));

    NodeScope num("number");
    num.in("value").set(0.5);
    num.in("min").set(0.0);
    num.in("max").set(1.0);
    ASSERT_TRUE(num.prep());
    // Once connected, "all" overrides the single components: 1, 2, 3, 4 are still set but every
    // output component becomes 0.5.
    ASSERT_TRUE(s2v.in("all").connect(num.out("outValue")));
    ASSERT_TRUE(s2v.prep());
    expectVecNear(s2v.out("outVec4").asVec4(), Vec4(0.5, 0.5, 0.5, 0.5));
}

TEST(MathNodes, VectorToScalarUsesTheWidestConnectedVector)
{
    // The components make each width recognisable: z = -1 becomes the minimum as soon as vec3 is
    // used, and w = 9 the maximum as soon as vec4 is used.
    NodeScope source("scalarToVector");
    source.in("x").set(3.0);
    source.in("y").set(5.0);
    source.in("z").set(-1.0);
    source.in("w").set(9.0);
    ASSERT_TRUE(source.prep());

    NodeScope v2s("vectorToScalar");
    v2s.in("vec4").set(Vec4(1, 2, 3, 4));
    ASSERT_TRUE(v2s.prep());
    // Nothing connected: the vec4 constant.
    EXPECT_DOUBLE_EQ(v2s.out("outW").asReal(), 4);
    EXPECT_DOUBLE_EQ(v2s.out("outAverage").asReal(), 2.5);
    EXPECT_DOUBLE_EQ(v2s.out("outMin").asReal(), 1);
    EXPECT_DOUBLE_EQ(v2s.out("outMax").asReal(), 4);

    // Only vec2: narrower statistics, missing components 0.
    ASSERT_TRUE(v2s.in("vec2").connect(source.out("outVec2")));
    ASSERT_TRUE(v2s.prep());
    EXPECT_DOUBLE_EQ(v2s.out("outX").asReal(), 3);
    EXPECT_DOUBLE_EQ(v2s.out("outY").asReal(), 5);
    EXPECT_DOUBLE_EQ(v2s.out("outZ").asReal(), 0);
    EXPECT_DOUBLE_EQ(v2s.out("outW").asReal(), 0);
    // The statistics cover only the two components that exist: (3 + 5) / 2 = 4 and a minimum of 3.
    // Counting the zeros reported for z and w would give 2 and 0.
    EXPECT_DOUBLE_EQ(v2s.out("outAverage").asReal(), 4);
    EXPECT_DOUBLE_EQ(v2s.out("outMin").asReal(), 3);
    EXPECT_DOUBLE_EQ(v2s.out("outMax").asReal(), 5);

    // vec3 as well: vec3 wins.
    ASSERT_TRUE(v2s.in("vec3").connect(source.out("outVec3")));
    ASSERT_TRUE(v2s.prep());
    EXPECT_DOUBLE_EQ(v2s.out("outZ").asReal(), -1);
    EXPECT_DOUBLE_EQ(v2s.out("outW").asReal(), 0);
    EXPECT_DOUBLE_EQ(v2s.out("outAverage").asReal(), 7.0 / 3);
    EXPECT_DOUBLE_EQ(v2s.out("outMin").asReal(), -1);

    // vec4 too: vec4 wins.
    ASSERT_TRUE(v2s.in("vec4").connect(source.out("outVec4")));
    ASSERT_TRUE(v2s.prep());
    EXPECT_DOUBLE_EQ(v2s.out("outW").asReal(), 9);
    EXPECT_DOUBLE_EQ(v2s.out("outMax").asReal(), 9);
    // (3 + 5 - 1 + 9) / 4 = 4 happens to equal the average for vec2, so it is outW and outMax
    // above that show vec4 in use.
    EXPECT_DOUBLE_EQ(v2s.out("outAverage").asReal(), 4);

    // Disconnected again: back to the vec4 constant.
    ASSERT_TRUE(v2s.in("vec2").disconnect());
    ASSERT_TRUE(v2s.in("vec3").disconnect());
    ASSERT_TRUE(v2s.in("vec4").disconnect());
    ASSERT_TRUE(v2s.prep());
    EXPECT_DOUBLE_EQ(v2s.out("outAverage").asReal(), 2.5);
}

} // namespace
} // namespace nodes_test
