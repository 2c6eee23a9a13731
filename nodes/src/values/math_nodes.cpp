// Math nodes: arithmetic between other nodes, evaluated anew for every
// evaluation context.
//
//   scalarOp        valueA op valueB on reals (operation named by text)
//   vectorOp        valueA op valueB on vec3 (per component; min/max whole vectors)
//   compare         a relation between a and b as 1.0 or 0.0
//   invert          one minus a value or a vector, optionally inside a colour space
//   scalarToVector  vectors built from all, or from x, y, z, w
//   vectorToScalar  components, min, max and average of the widest connected vector

#include <algorithm>
#include <array>
#include <cmath>
#include <exception>

#include <OpenImageIO/color.h>

#include "framework/node_lib.h"

// Inside a namespace of its own, so no record name here can collide with one
// the library's shared headers declare.
namespace ox::nodes::maths {
namespace {

// Finds name in a table of operation names; -1 when nothing matches. noCase
// folds only ASCII letters, as everywhere names are matched.
template <size_t N>
int findKind(const std::array<const char*, N>& names, const String& name, bool noCase)
{
    for (size_t i = 0; i < N; ++i) {
        if (String::compare(name.buf(), names[i], noCase) == 0)
            return static_cast<int>(i);
    }
    return -1;
}

// ---- scalarOp ----------------------------------------------------------------

constexpr std::array<const char*, 10> scalarOpNames = {"add", "subtract", "multiply", "divide", "min",
                                                       "max", "average",  "power",    "threshold",
                                                       "thresholdValue"};

struct ScalarOpRecord {
    InReal valueA{"valueA"};
    InReal valueB{"valueB"};
    InString operation{"operation"};
    Out outValue{"outValue"};
    i32 kind = 0;

    auto bindings() { return std::tie(valueA, valueB, operation, outValue); }
};

double scalarOp(int kind, double a, double b)
{
    switch (kind) {
    case 0: return a + b;
    case 1: return a - b;
    case 2: return a * b;
    case 3: return a / b;
    case 4: return b < a ? b : a;
    case 5: return b > a ? b : a;
    case 6: return (a + b) / 2;
    case 7: return std::pow(a, b);
    case 8: return a > b ? 1.0 : 0.0;
    case 9: return a > b ? a : 0.0;
    default: return 0.0;
    }
}

// ---- vectorOp ----------------------------------------------------------------

constexpr std::array<const char*, 8> vectorOpNames = {"add", "subtract", "multiply", "divide",
                                                      "min", "max",      "average",  "power"};

struct VectorOpRecord {
    InVec3 valueA{"valueA"};
    InVec3 valueB{"valueB"};
    InString operation{"operation"};
    Out outVec3{"outVec3"};
    i32 kind = 0;

    auto bindings() { return std::tie(valueA, valueB, operation, outVec3); }
};

// Lexicographic order, x first; a pair holding a NaN counts as a < b.
int compareLex(const Vec3& a, const Vec3& b)
{
    for (int i = 0; i < 3; ++i) {
        if (std::isnan(a[i]) || std::isnan(b[i]) || a[i] < b[i])
            return -1;
        if (a[i] > b[i])
            return 1;
    }
    return 0;
}

Vec3 vectorOp(int kind, const Vec3& a, const Vec3& b)
{
    switch (kind) {
    case 0: return Vec3(a.x + b.x, a.y + b.y, a.z + b.z);
    case 1: return Vec3(a.x - b.x, a.y - b.y, a.z - b.z);
    case 2: return Vec3(a.x * b.x, a.y * b.y, a.z * b.z);
    case 3: return Vec3(a.x / b.x, a.y / b.y, a.z / b.z);
    case 4: return compareLex(a, b) < 0 ? a : b;
    case 5: return compareLex(a, b) > 0 ? a : b;
    case 6: return Vec3((a.x + b.x) / 2, (a.y + b.y) / 2, (a.z + b.z) / 2);
    case 7: return Vec3(std::pow(a.x, b.x), std::pow(a.y, b.y), std::pow(a.z, b.z));
    default: return Vec3();
    }
}

// ---- compare -----------------------------------------------------------------

constexpr std::array<const char*, 5> relationNames = {"lesser", "lesserOrEqual", "equal", "greaterOrEqual",
                                                      "greater"};

struct CompareRecord {
    InReal a{"a"};
    InReal b{"b"};
    InString relation{"relation"};
    Out outValue{"outValue"};
    i32 kind = 0;

    auto bindings() { return std::tie(a, b, relation, outValue); }
};

bool relationHolds(int kind, double a, double b)
{
    switch (kind) {
    case 0: return a < b;
    case 1: return a <= b;
    case 2: return a == b;
    case 3: return a >= b;
    case 4: return a > b;
    default: return false;
    }
}

// An operation name derived at Prep: a text matching no row leaves the kind
// as it was, so a mistyped name keeps the previous behaviour.
void updateKind(i32& kind, int found)
{
    if (found >= 0)
        kind = found;
}

// ---- invert ------------------------------------------------------------------

struct InvertRecord {
    InReal scalar{"scalar"};
    InVec4 vector{"vector"};
    InString colorSpace{"colorSpace"};
    Out outScalar{"outScalar"};
    Out outVec2{"outVec2"};
    Out outVec3{"outVec3"};
    Out outVec4{"outVec4"};
    u8 scalarConnected = 0;
    u8 vectorConnected = 0;
    // linear -> the node's space, and back; empty when no conversion applies.
    // Shared by every concurrent evaluation, which only applies them.
    OIIO::ColorProcessorHandle forward;
    OIIO::ColorProcessorHandle backward;

    auto bindings() { return std::tie(scalar, vector, colorSpace, outScalar, outVec2, outVec3, outVec4); }
};

void applyProcessor(const OIIO::ColorProcessorHandle& processor, float* rgb)
{
    if (processor)
        processor->apply(rgb, 1, 1, 3, sizeof(float), 3 * sizeof(float), 3 * sizeof(float));
}

// One minus each component, taken inside the node's colour space.
Vec3 invertTriple(const InvertRecord& r, double x, double y, double z)
{
    float rgb[3] = {static_cast<float>(x), static_cast<float>(y), static_cast<float>(z)};
    applyProcessor(r.forward, rgb);
    for (float& c : rgb)
        c = 1 - c;
    applyProcessor(r.backward, rgb);
    return Vec3(rgb[0], rgb[1], rgb[2]);
}

OIIO::ColorProcessorHandle makeProcessor(OIIO::ColorConfig& config, const String& from, const String& to)
{
    try {
        return config.createColorProcessor(OIIO::string_view(from.buf()), OIIO::string_view(to.buf()));
    } catch (const std::exception&) {
        return {};
    }
}

void prepInvertProcessors(InvertRecord& r, const String& space)
{
    r.forward.reset();
    r.backward.reset();
    if (space.isEmpty() || space.compareNoCase(String("linear")) == 0)
        return;
    try {
        OIIO::ColorConfig config{""};
        r.backward = makeProcessor(config, space, String("linear"));
        r.forward = makeProcessor(config, String("linear"), space);
    } catch (const std::exception&) {
        // Without a configuration the node inverts plainly.
        r.forward.reset();
        r.backward.reset();
    }
}

// ---- scalarToVector and vectorToScalar ---------------------------------------

struct ScalarToVectorRecord {
    InReal all{"all"};
    InReal x{"x"};
    InReal y{"y"};
    InReal z{"z"};
    InReal w{"w"};
    Out outVec2{"outVec2"};
    Out outVec3{"outVec3"};
    Out outVec4{"outVec4"};
    u8 allConnected = 0;

    auto bindings() { return std::tie(all, x, y, z, w, outVec2, outVec3, outVec4); }
};

struct VectorToScalarRecord {
    InVec2 vec2{"vec2"};
    InVec3 vec3{"vec3"};
    InVec4 vec4{"vec4"};
    Out outX{"outX"};
    Out outY{"outY"};
    Out outZ{"outZ"};
    Out outW{"outW"};
    Out outMin{"outMin"};
    Out outMax{"outMax"};
    Out outAverage{"outAverage"};
    // The input in use: 0 vec2, 1 vec3, 2 vec4.
    i32 selector = 2;

    auto bindings() { return std::tie(vec2, vec3, vec4, outX, outY, outZ, outW, outMin, outMax, outAverage); }
};

} // namespace

// ---- scalarOp ----------------------------------------------------------------

TOVRA_NODE_INIT_FREE(scalarOp, ScalarOpRecord)

TOVRA_NODE_API bool scalarOpPrep(INode* node, void* userData)
{
    ScalarOpRecord* r = recordPrep<ScalarOpRecord>(node, userData);
    if (!r)
        return false;
    updateKind(r->kind, findKind(scalarOpNames, r->operation.prepValue().trim(), true));
    return true;
}

TOVRA_NODE_API bool scalarOpEval(EvalCtx* ctx, void* out)
{
    const ScalarOpRecord* r = evalRecord<ScalarOpRecord>(ctx);
    if (!r || !r->outValue.is(ctx))
        return false;
    return writeOut(out, scalarOp(r->kind, r->valueA.value(ctx), r->valueB.value(ctx)));
}

// ---- vectorOp ----------------------------------------------------------------

TOVRA_NODE_INIT_FREE(vectorOp, VectorOpRecord)

TOVRA_NODE_API bool vectorOpPrep(INode* node, void* userData)
{
    VectorOpRecord* r = recordPrep<VectorOpRecord>(node, userData);
    if (!r)
        return false;
    // Matched exactly: no trimming, case counts.
    updateKind(r->kind, findKind(vectorOpNames, r->operation.prepValue(), false));
    return true;
}

TOVRA_NODE_API bool vectorOpEval(EvalCtx* ctx, void* out)
{
    const VectorOpRecord* r = evalRecord<VectorOpRecord>(ctx);
    if (!r || !r->outVec3.is(ctx))
        return false;
    return writeOut(out, vectorOp(r->kind, r->valueA.value(ctx), r->valueB.value(ctx)));
}

// ---- compare -----------------------------------------------------------------

TOVRA_NODE_INIT_FREE(compare, CompareRecord)

TOVRA_NODE_API bool comparePrep(INode* node, void* userData)
{
    CompareRecord* r = recordPrep<CompareRecord>(node, userData);
    if (!r)
        return false;
    updateKind(r->kind, findKind(relationNames, r->relation.prepValue().trim(), true));
    return true;
}

TOVRA_NODE_API bool compareEval(EvalCtx* ctx, void* out)
{
    const CompareRecord* r = evalRecord<CompareRecord>(ctx);
    if (!r || !r->outValue.is(ctx))
        return false;
    return writeOut(out, relationHolds(r->kind, r->a.value(ctx), r->b.value(ctx)) ? 1.0 : 0.0);
}

// ---- invert ------------------------------------------------------------------

TOVRA_NODE_INIT_FREE(invert, InvertRecord)

TOVRA_NODE_API bool invertPrep(INode* node, void* userData)
{
    InvertRecord* r = recordPrep<InvertRecord>(node, userData);
    if (!r)
        return false;
    r->scalarConnected = r->scalar.connected() ? 1 : 0;
    r->vectorConnected = r->vector.connected() ? 1 : 0;
    prepInvertProcessors(*r, r->colorSpace.prepValue());
    return true;
}

TOVRA_NODE_API bool invertEval(EvalCtx* ctx, void* out)
{
    const InvertRecord* r = evalRecord<InvertRecord>(ctx);
    if (!r)
        return false;

    if (r->outScalar.is(ctx)) {
        double s = r->scalar.constant;
        if (r->scalarConnected) {
            s = r->scalar.value(ctx);
        } else if (r->vectorConnected) {
            const Vec4 v = r->vector.value(ctx);
            s = (v.x + v.y + v.z + v.w) / 4;
        }
        return writeOut(out, invertTriple(*r, s, s, s).x);
    }

    const bool vec2 = r->outVec2.is(ctx);
    const bool vec3 = !vec2 && r->outVec3.is(ctx);
    const bool vec4 = !vec2 && !vec3 && r->outVec4.is(ctx);
    if (!vec2 && !vec3 && !vec4)
        return false;

    Vec4 v;
    if (r->vectorConnected) {
        v = r->vector.value(ctx);
    } else if (!r->scalarConnected) {
        v = r->vector.constant;
    } else {
        const double s = r->scalar.value(ctx);
        v = Vec4(s, s, s, s);
    }
    const Vec3 inv = invertTriple(*r, v.x, v.y, v.z);
    if (vec2)
        return writeOut(out, Vec2(inv.x, inv.y));
    if (vec3)
        return writeOut(out, inv);
    return writeOut(out, Vec4(inv.x, inv.y, inv.z, v.w));
}

// ---- scalarToVector ----------------------------------------------------------

TOVRA_NODE_INIT_FREE(scalarToVector, ScalarToVectorRecord)

TOVRA_NODE_API bool scalarToVectorPrep(INode* node, void* userData)
{
    ScalarToVectorRecord* r = recordPrep<ScalarToVectorRecord>(node, userData);
    if (!r)
        return false;
    r->allConnected = r->all.connected() ? 1 : 0;
    return true;
}

TOVRA_NODE_API bool scalarToVectorEval(EvalCtx* ctx, void* out)
{
    const ScalarToVectorRecord* r = evalRecord<ScalarToVectorRecord>(ctx);
    if (!r)
        return false;
    const bool vec2 = r->outVec2.is(ctx);
    const bool vec3 = !vec2 && r->outVec3.is(ctx);
    const bool vec4 = !vec2 && !vec3 && r->outVec4.is(ctx);
    if (!vec2 && !vec3 && !vec4)
        return false;

    // all takes over only when connected; its own value never overrides x..w.
    Vec4 v;
    if (r->allConnected) {
        v = Vec4(r->all.value(ctx));
    } else {
        v.x = r->x.value(ctx);
        v.y = r->y.value(ctx);
        if (!vec2)
            v.z = r->z.value(ctx);
        if (vec4)
            v.w = r->w.value(ctx);
    }
    if (vec2)
        return writeOut(out, Vec2(v.x, v.y));
    if (vec3)
        return writeOut(out, Vec3(v.x, v.y, v.z));
    return writeOut(out, v);
}

// ---- vectorToScalar ----------------------------------------------------------

TOVRA_NODE_INIT_FREE(vectorToScalar, VectorToScalarRecord)

TOVRA_NODE_API bool vectorToScalarPrep(INode* node, void* userData)
{
    VectorToScalarRecord* r = recordPrep<VectorToScalarRecord>(node, userData);
    if (!r)
        return false;
    // The later test wins: the widest connected vector is used, vec4 when none is.
    r->selector = 2;
    if (r->vec2.connected())
        r->selector = 0;
    if (r->vec3.connected())
        r->selector = 1;
    if (r->vec4.connected())
        r->selector = 2;
    return true;
}

TOVRA_NODE_API bool vectorToScalarEval(EvalCtx* ctx, void* out)
{
    const VectorToScalarRecord* r = evalRecord<VectorToScalarRecord>(ctx);
    if (!r)
        return false;

    // Missing components of a narrower vector are 0; min, max and average
    // cover only the components the vector has.
    Vec4 v;
    int count = 4;
    if (r->selector == 0) {
        const Vec2 a = r->vec2.value(ctx);
        v = Vec4(a.x, a.y, 0, 0);
        count = 2;
    } else if (r->selector == 1) {
        const Vec3 a = r->vec3.value(ctx);
        v = Vec4(a.x, a.y, a.z, 0);
        count = 3;
    } else {
        v = r->vec4.value(ctx);
    }

    double value = 0;
    if (r->outX.is(ctx)) {
        value = v.x;
    } else if (r->outY.is(ctx)) {
        value = v.y;
    } else if (r->outZ.is(ctx)) {
        value = v.z;
    } else if (r->outW.is(ctx)) {
        value = v.w;
    } else if (r->outMin.is(ctx)) {
        value = v.x;
        for (int i = 1; i < count; ++i)
            value = std::min(value, v[i]);
    } else if (r->outMax.is(ctx)) {
        value = v.x;
        for (int i = 1; i < count; ++i)
            value = std::max(value, v[i]);
    } else if (r->outAverage.is(ctx)) {
        for (int i = 0; i < count; ++i)
            value += v[i];
        value /= count;
    } else {
        return false;
    }
    return writeOut(out, value);
}

} // namespace ox::nodes::maths
