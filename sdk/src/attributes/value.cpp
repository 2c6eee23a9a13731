// Attribute types and the tagged value record: names, clearing, hashing, read
// conversions, the type-compatibility rule and stores into metadata cells.

#include "attributes/value.h"

#include <cmath>
#include <cstdlib>
#include <limits>
#include <new>

#include <ox/hash.h>
#include <ox/log.h>

#include <tovra_sdk/interfaces/inode.h>

#include "attributes/input.h"
#include "graph/node.h"

namespace ox::tovra_sdk {

// The name table is indexed by the numeric value of the type, so its order must follow the
// enumerators exactly. The cast to unsigned turns a negative value into a huge one, so the single
// comparison below covers both ends of the range.
const char* attrTypeName(AttrType type)
{
    static const char* const names[attrTypeCount] = {
        "Null", "Bool", "Int", "UInt", "Real", "Vec2", "Vec3", "Vec4", "Pos2", "Pos3",
        "Quat", "Rgba", "Mat3", "Mat4", "String", "Node", "Buffer", "Array", "Object",
    };
    const u32 i = static_cast<u32>(type);
    return i < attrTypeCount ? names[i] : "<unknown>";
}

namespace impl {

namespace {

using Vec2 = math::VecT<2, double>;
using Vec3 = math::VecT<3, double>;
using Vec4 = math::VecT<4, double>;
using Pos2 = math::PosT<2, double>;
using Pos3 = math::PosT<3, double>;
using Quat = math::QuatT<double>;
using Rgba = math::RgbaT<double>;
using Mat3 = math::MatT<3, double>;
using Mat4 = math::MatT<4, double>;

// 2^63 is exact as a double, while the largest i64, 2^63 - 1, is not and would round up to this
// value. The range checks therefore compare against 2^63 with >=.
constexpr double kTwo63 = 9223372036854775808.0;

// Half away from zero. Values beyond the 64-bit range saturate and NaN gives 0,
// so no conversion is undefined.
i64 roundToInt(double r)
{
    // NaN fails every comparison, so without this test it would slip past both range checks and
    // reach the cast, which is undefined for it.
    if (std::isnan(r))
        return 0;
    // Rounding comes before the range checks so that they judge the value actually cast: 2.5 gives
    // 3 and -2.5 gives -3.
    const double v = std::round(r);
    if (v >= kTwo63)
        return std::numeric_limits<i64>::max();
    // Strictly below, because -2^63 itself is a valid i64 and may be cast.
    if (v < -kTwo63)
        return std::numeric_limits<i64>::min();
    return static_cast<i64>(v);
}

// Half away from zero; from 2^63 up by subtracting 2^63 and setting the top bit.
// Negative values wrap as their signed form would; NaN gives 0.
u64 roundToUInt(double r)
{
    if (std::isnan(r))
        return 0;
    const double v = std::round(r);
    if (v >= 2.0 * kTwo63)
        return std::numeric_limits<u64>::max();
    // A direct cast would be fine here, too, but the split keeps the cast within the signed range:
    // 2^63 + 2048 becomes 2048 with the top bit set.
    if (v >= kTwo63)
        return static_cast<u64>(v - kTwo63) | (u64(1) << 63);
    // Here v is below 2^63, so the signed path holds it. -1.0 becomes -1 and then 2^64 - 1;
    // anything under -2^63 saturates first and ends as 2^63.
    return static_cast<u64>(roundToInt(v));
}

// Bool, Int, UInt and Real read as a number of type T, Real through fromReal;
// false (with *out zero) for the other types.
template <class T, class FromReal>
bool readNumber(const Value& v, T* out, FromReal fromReal)
{
    *out = T(0);
    // Integers are cast without a range check, so a UInt of 2^64 - 1 reads as Int -1, and an Int
    // beyond 2^53 may lose low digits when T is double. Only Real goes through the caller's
    // rounding rule.
    switch (v.type) {
    case AttrType::Bool:
        *out = v.payload.b != 0 ? T(1) : T(0);
        return true;
    case AttrType::Int:
        *out = static_cast<T>(v.payload.i);
        return true;
    case AttrType::UInt:
        *out = static_cast<T>(v.payload.u);
        return true;
    case AttrType::Real:
        *out = fromReal(v.payload.r);
        return true;
    default:
        return false;
    }
}

// The first four payload doubles of a Real or vector value, and how many of
// them the type carries.
struct Components {
    double c[4] = {0, 0, 0, 0};
    int count = 0;
};

// Outside the Real case all four doubles are copied whatever the type, so only the first count
// entries may be judged. The caller has already limited the type to Real or a vector type.
Components vectorComponents(const Value& v)
{
    Components out;
    if (v.type == AttrType::Real) {
        out.c[0] = v.payload.r;
        out.count = 1;
        return out;
    }
    out.count = static_cast<int>(valueComponentCount(v.type));
    for (int i = 0; i < 4; ++i)
        out.c[i] = v.payload.d[i];
    return out;
}

// Gate of the vector reads below. Once it has passed, their default branches can only mean the
// vector types not listed before them. Int and the other scalars are refused, although asReal
// would accept them.
bool isRealOrVector(AttrType t) { return t == AttrType::Real || isVectorType(t); }

// Three components for Vec3 and Pos3 targets: Real splat, two-component types
// padded with 0, the rest truncated.
Vec3 toThree(const Value& v)
{
    // Callers check the type first; this helper cannot refuse. Real 2 gives (2,2,2), Vec2 (1,2)
    // gives (1,2,0) and Vec4 (1,2,3,4) gives (1,2,3), with no division by the fourth component.
    const double* d = v.payload.d;
    switch (v.type) {
    case AttrType::Real:
        return Vec3(v.payload.r);
    case AttrType::Vec2:
    case AttrType::Pos2:
        return {d[0], d[1], 0.0};
    default:
        return {d[0], d[1], d[2]};
    }
}

// Makes the text block a String value owns. It must come from malloc because clear, setString and
// freeString release it with free. Empty text is stored as null, and the length plus one carries
// the terminator along.
char* copyText(const String& text)
{
    if (text.isEmpty())
        return nullptr;
    const u64 n = text.len() + 1;
    char* p = static_cast<char*>(std::malloc(n));
    if (!p)
        throw std::bad_alloc();
    std::memcpy(p, text.buf(), n);
    return p;
}

u64 textHash(const String& text) { return text.hash(); }

} // namespace

String valueComponentsText(const Value& value)
{
    const u64 n = valueComponentCount(value.type);
    String text;
    for (u64 i = 0; i < n; ++i) {
        if (i > 0)
            text += " ";
        text += String::format(value.payload.d[i]);
    }
    return text;
}

// The rule has a direction: Int may go into Real and Real into Int, but Bool goes into Real while
// Real never goes into Bool. Real can fill a vector, an Int cannot. Types outside the scalar,
// Real, vector and matrix groups match only themselves, through the first test.
bool typesCompatible(AttrType source, AttrType target)
{
    if (source == target)
        return true;
    if (isScalarType(source))
        return isScalarType(target) || target == AttrType::Real;
    if (source == AttrType::Real)
        return target == AttrType::Int || target == AttrType::UInt || isVectorType(target);
    if (isVectorType(source))
        return isVectorType(target);
    if (isMatrixType(source))
        return isMatrixType(target);
    return false;
}

// ---- lifecycle ----------------------------------------------------------------

void Value::clear()
{
    // The type tag decides which union member is released, so it must still describe the payload
    // when this runs; changing the tag first would free the wrong member. Because the payload is
    // zeroed at the end, a second call finds null pointers and zero counts and does nothing.
    switch (type) {
    case AttrType::String:
        std::free(payload.str);
        break;
    case AttrType::Buffer:
        std::free(payload.buffer.data);
        break;
    case AttrType::Node:
        // This gives up a reference the record is assumed to hold. fromNode takes none, so whoever
        // keeps such a value and later clears it must have added one.
        if (payload.node)
            payload.node->decRef();
        break;
    case AttrType::Array:
    case AttrType::Object: {
        // Each child holds one reference; the table itself is C heap.
        ValueChildren& table = payload.children;
        for (u64 i = 0; i < table.count; ++i)
            if (table.items[i])
                table.items[i]->decRef();
        // The table goes last, since the loop above still reads its entries.
        std::free(table.items);
        break;
    }
    default:
        break;
    }
    zero();
}

bool Value::setString(const String& text)
{
    if (type != AttrType::String)
        return false;
    // The copy is made before the old text is freed, so a failed allocation throws with the old
    // text still in place.
    char* copy = copyText(text);
    std::free(payload.str);
    payload.str = copy;
    return true;
}

bool Value::freeString()
{
    if (type != AttrType::String)
        return false;
    std::free(payload.str);
    // Null is also what copyText yields for empty text, so the value stays a valid String, and a
    // later clear has nothing to free twice.
    payload.str = nullptr;
    return true;
}

// ---- hash ---------------------------------------------------------------------

u64 Value::hash(const StringVector& ignore) const
{
    // The numeric type starts the hash, so Int 1 and UInt 1 begin from different seeds although
    // their digits match. Renumbering the types would change every hash built here.
    u64 seed = textHash(String::format(static_cast<int>(type)));
    // These hash through their formatted text, not their bytes, so two values whose components
    // format alike hash alike.
    if (isVectorType(type) || isMatrixType(type))
        return hashCombine(seed, textHash(valueComponentsText(*this)));
    switch (type) {
    case AttrType::Bool:
        seed = hashCombine(seed, textHash(String::format(payload.b != 0)));
        break;
    case AttrType::Int:
        seed = hashCombine(seed, textHash(String::format(static_cast<long long>(payload.i))));
        break;
    case AttrType::UInt:
        seed = hashCombine(seed, textHash(String::format(static_cast<unsigned long long>(payload.u))));
        break;
    case AttrType::Real:
        seed = hashCombine(seed, textHash(String::format(payload.r)));
        break;
    case AttrType::String:
        seed = hashCombine(seed, textHash(String(payload.str)));
        break;
    case AttrType::Node:
        // Only the name of the node counts, not its contents: two nodes with the same name give
        // the same hash, and a null node leaves just the type seed.
        if (payload.node)
            seed = hashCombine(seed, textHash(payload.node->name()));
        break;
    case AttrType::Buffer: {
        const ValueBuffer& b = payload.buffer;
        // The layout is hashed as well as the bytes, so the same 12 bytes seen as 3 elements or as
        // 12 give different input to the hash, as does a different offset.
        seed = hashCombine(seed, textHash(String::format(static_cast<unsigned long long>(b.count))));
        seed = hashCombine(seed, textHash(String::format(static_cast<unsigned long long>(b.byteLength))));
        seed = hashCombine(seed, textHash(String::format(static_cast<unsigned>(b.elemType))));
        seed = hashCombine(seed, textHash(String::format(static_cast<unsigned long long>(b.offset))));
        // Without data the byte hash is 0 (there is nothing to read).
        seed = hashCombine(seed, b.data ? ox::hash(static_cast<const char*>(b.data), b.byteLength) : 0);
        break;
    }
    case AttrType::Array:
    case AttrType::Object:
        for (u64 i = 0; i < payload.children.count; ++i) {
            Input* c = payload.children.items[i];
            const u64 h = c ? c->hash(ignore) : 0;
            // A hash of 0 marks a child that was ignored or is null. It is skipped instead of
            // combined, so the result is the same as if that entry were not in the table.
            if (h != 0)
                seed = hashCombine(seed, h);
        }
        break;
    default:
        break;
    }
    return seed;
}

// ---- read conversions ---------------------------------------------------------

bool Value::asBool(bool* out) const
{
    *out = false;
    // Int and UInt share one test because both fill the same 8 bytes of the union; a negative Int
    // is nonzero there and reads as true. Real is refused, as in typesCompatible.
    switch (type) {
    case AttrType::Bool:
        *out = payload.b != 0;
        return true;
    case AttrType::Int:
    case AttrType::UInt:
        *out = payload.u != 0;
        return true;
    default:
        return false;
    }
}

// Real input is rounded, not truncated, and NaN still returns true with 0, because the result
// tells whether the type fits, not whether the number did.
bool Value::asInt(i64* out) const { return readNumber(*this, out, roundToInt); }

bool Value::asUInt(u64* out) const { return readNumber(*this, out, roundToUInt); }

bool Value::asReal(double* out) const
{
    return readNumber(*this, out, [](double r) { return r; });
}

bool Value::asVec2(Vec2* out) const
{
    *out = Vec2();
    if (!isRealOrVector(type))
        return false;
    *out = type == AttrType::Real ? Vec2(payload.r) : Vec2(payload.d[0], payload.d[1]);
    return true;
}

bool Value::asPos2(Pos2* out) const
{
    *out = Pos2();
    // Goes through asVec2 so both share one set of rules; on refusal the default written above
    // stays in place.
    Vec2 v;
    if (!asVec2(&v))
        return false;
    *out = Pos2(v.x, v.y);
    return true;
}

bool Value::asVec3(Vec3* out) const
{
    *out = Vec3();
    if (!isRealOrVector(type))
        return false;
    *out = toThree(*this);
    return true;
}

bool Value::asPos3(Pos3* out) const
{
    *out = Pos3();
    if (!isRealOrVector(type))
        return false;
    // Only Vec4 is divided: (2,4,6,2) becomes (1,2,3). Quat and Rgba fall through to toThree,
    // which drops their fourth component, and asVec3 does not divide for Vec4 either.
    if (type == AttrType::Vec4) {
        // A homogeneous point: divide by w (a zero w gives infinities or NaN).
        const double r = 1.0 / payload.d[3];
        *out = Pos3(payload.d[0] * r, payload.d[1] * r, payload.d[2] * r);
        return true;
    }
    const Vec3 v = toThree(*this);
    *out = Pos3(v.x, v.y, v.z);
    return true;
}

bool Value::asVec4(Vec4* out) const
{
    *out = Vec4();
    if (!isRealOrVector(type))
        return false;
    const double* d = payload.d;
    // The fill of the fourth component separates directions from points: Vec3 gets 0 and Pos3 gets
    // 1, so a Pos3 read as Vec4 and then divided by w comes back unchanged.
    switch (type) {
    case AttrType::Real:
        *out = Vec4(payload.r, payload.r, payload.r, 0.0);
        break;
    case AttrType::Vec2:
    case AttrType::Pos2:
        *out = Vec4(d[0], d[1], 0.0, 0.0);
        break;
    case AttrType::Vec3:
        *out = Vec4(d[0], d[1], d[2], 0.0);
        break;
    case AttrType::Pos3:
        *out = Vec4(d[0], d[1], d[2], 1.0);
        break;
    default: // Vec4, Quat, Rgba
        *out = Vec4(d[0], d[1], d[2], d[3]);
        break;
    }
    return true;
}

bool Value::asQuat(Quat* out) const
{
    *out = Quat::identity();
    if (!isRealOrVector(type))
        return false;
    const double* d = payload.d;
    // A missing fourth component becomes 1, so a Real 0 or a zero Vec3 reads as the identity. The
    // alpha of an Rgba is replaced by 1, not carried over. Nothing is normalised here.
    switch (type) {
    case AttrType::Real:
        *out = Quat(payload.r, payload.r, payload.r, 1.0);
        break;
    case AttrType::Vec2:
    case AttrType::Pos2:
        *out = Quat(d[0], d[1], 0.0, 1.0);
        break;
    case AttrType::Vec3:
    case AttrType::Pos3:
    case AttrType::Rgba:
        *out = Quat(d[0], d[1], d[2], 1.0);
        break;
    default: // Vec4, Quat
        *out = Quat(d[0], d[1], d[2], d[3]);
        break;
    }
    return true;
}

bool Value::asRgba(Rgba* out) const
{
    *out = Rgba(0.0, 0.0, 0.0, 1.0);
    if (!isRealOrVector(type))
        return false;
    const double* d = payload.d;
    // A value that is already Rgba returns before the 8-bit test, so its components above 1 are
    // kept as they are.
    if (type == AttrType::Rgba) {
        *out = Rgba(d[0], d[1], d[2], d[3]);
        return true;
    }
    Rgba c;
    switch (type) {
    case AttrType::Real:
        c = Rgba(payload.r, payload.r, payload.r, 1.0);
        break;
    case AttrType::Vec2:
    case AttrType::Pos2:
        c = Rgba(d[0], d[1], 0.0, 1.0);
        break;
    case AttrType::Vec3:
    case AttrType::Pos3:
        c = Rgba(d[0], d[1], d[2], 1.0);
        break;
    default: // Vec4, Quat
        c = Rgba(d[0], d[1], d[2], d[3]);
        break;
    }
    // A source with a component above 1 is taken as 8-bit colour; the
    // filled-in alpha is scaled along with the rest.
    const Components src = vectorComponents(*this);
    // Just the components the source really carries are tested, and exactly 1.0 does not count:
    // (1,1,1) stays as it is, while Vec4 (255,128,0,255) becomes about (1,0.502,0,1).
    bool eightBit = false;
    for (int i = 0; i < src.count; ++i)
        eightBit = eightBit || src.c[i] > 1.0;
    if (eightBit) {
        // The factor is 1/255.
        const double s = 0.00392156862745098;
        c = Rgba(c.r * s, c.g * s, c.b * s, c.a * s);
    }
    *out = c;
    return true;
}

bool Value::asMat3(Mat3* out) const
{
    *out = Mat3::identity();
    const double* d = payload.d;
    if (type == AttrType::Mat3) {
        *out = get<Mat3>();
        return true;
    }
    if (type == AttrType::Mat4) {
        // Positions of the upper-left 3x3 block in a 4x4 matrix with four doubles per row: 3, 7
        // and 11 end the first three rows and 12 to 15 form the last, so all of these are left
        // out.
        static const int pick[9] = {0, 1, 2, 4, 5, 6, 8, 9, 10};
        Mat3 m;
        for (int i = 0; i < 9; ++i)
            m.data()[i] = d[pick[i]];
        *out = m;
        return true;
    }
    return false;
}

bool Value::asMat4(Mat4* out) const
{
    *out = Mat4::identity();
    const double* d = payload.d;
    if (type == AttrType::Mat4) {
        *out = get<Mat4>();
        return true;
    }
    if (type == AttrType::Mat3) {
        // Starting from identity supplies the fourth row and column. The source has three doubles
        // per row, so element (1,2) comes from d[1 * 3 + 2], which is d[5].
        Mat4 m = Mat4::identity();
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 3; ++c)
                m(r, c) = d[r * 3 + c];
        *out = m;
        return true;
    }
    return false;
}

bool Value::asString(String* out) const
{
    *out = String();
    // No number is turned into text here; a non-String value gives empty text and false.
    if (type != AttrType::String)
        return false;
    *out = String(payload.str);
    return true;
}

// ---- stores into metadata cells -------------------------------------------------

bool Value::canStoreType(AttrType from, AttrType to, bool* lossy)
{
    // Written before the compatibility test, so lossy holds a defined answer even when the pair is
    // refused.
    if (lossy)
        *lossy = false;
    if (!typesCompatible(from, to))
        return false;
    if (lossy) {
        // The answer depends on the types alone: Real into Int is lossy even for 2.0. Pairs of
        // equal width, such as Vec4 into Quat or Int into UInt, are not reported.
        const bool two = to == AttrType::Vec2 || to == AttrType::Pos2;
        const bool three = to == AttrType::Vec3 || to == AttrType::Pos3;
        const bool fourWide = from == AttrType::Vec4 || from == AttrType::Quat || from == AttrType::Rgba;
        *lossy = (to == AttrType::Bool && (from == AttrType::Int || from == AttrType::UInt)) ||
                 (from == AttrType::Real && (to == AttrType::Int || to == AttrType::UInt)) ||
                 ((from == AttrType::Vec3 || from == AttrType::Pos3) && two) ||
                 (fourWide && (two || three)) || (from == AttrType::Mat4 && to == AttrType::Mat3);
    }
    return true;
}

bool Value::storeInto(Value& cell) const
{
    // The check comes before any write, which keeps a refused cell unchanged and lets the
    // conversions further down ignore the results of the read functions.
    if (!canStoreType(type, cell.type))
        return false;
    const AttrType to = cell.type;

    if (type == to) {
        switch (to) {
        case AttrType::String:
            return cell.setString(String(payload.str));
        case AttrType::Node:
            // The cell holds its own reference on the node.
            if (payload.node)
                payload.node->incRef();
            // The new node gains its reference before the old one loses its own. If both are the
            // same node and the cell holds the last reference, the reverse order would destroy it.
            if (cell.payload.node)
                cell.payload.node->decRef();
            cell.payload.node = payload.node;
            return true;
        case AttrType::Buffer: {
            // A private copy, so the cell never shares the block it frees.
            ValueBuffer b = payload.buffer;
            void* data = nullptr;
            if (b.data) {
                // The block keeps the 32 spare bytes every private buffer block has; they are not
                // initialised. Allocating and copying before the cell is cleared means a failed
                // allocation leaves the cell intact, and storing a value into itself still reads
                // live data.
                data = std::malloc(b.byteLength + 32);
                if (!data)
                    throw std::bad_alloc();
                std::memcpy(data, b.data, b.byteLength);
            }
            cell.clear();
            b.data = data;
            cell.payload.buffer = b;
            return true;
        }
        case AttrType::Array:
        case AttrType::Object:
            // Child inputs cannot be shared between two owners.
            return false;
        // Types that reach this branch own no heap block and no reference, so copying the whole
        // union is enough.
        default:
            cell.payload = payload;
            return true;
        }
    }

    // From here on the types differ but are compatible, so each case sees only sources its read
    // function accepts. Real -1 stored into a UInt cell becomes 2^64 - 1, for example.
    switch (to) {
    case AttrType::Bool:
        cell.payload.b = payload.u != 0 ? 1 : 0; // from Int or UInt
        return true;
    case AttrType::Int: {
        i64 v = 0;
        asInt(&v);
        cell.payload.i = v;
        return true;
    }
    case AttrType::UInt: {
        u64 v = 0;
        asUInt(&v);
        cell.payload.u = v;
        return true;
    }
    case AttrType::Real: {
        double v = 0;
        asReal(&v);
        cell.payload.r = v;
        return true;
    }
    case AttrType::Mat3: {
        Mat3 m;
        asMat3(&m);
        cell.put(m);
        return true;
    }
    case AttrType::Mat4: {
        Mat4 m;
        asMat4(&m);
        cell.put(m);
        return true;
    }
    default:
        break;
    }
    // Vector cells: Real fills all four components, another vector type hands
    // over its four payload components unchanged.
    if (type == AttrType::Real) {
        // This differs from asVec4, which gives a Real 2 as (2,2,2,0): a cell receives (2,2,2,2).
        for (int i = 0; i < 4; ++i)
            cell.payload.d[i] = payload.r;
    } else {
        // None of the rules of the read functions apply: Vec4 into Pos3 is not divided by w, and a
        // vector going into Rgba is not scaled as 8-bit colour. A narrower cell still receives the
        // fourth double, beyond the components its type uses.
        for (int i = 0; i < 4; ++i)
            cell.payload.d[i] = payload.d[i];
    }
    return true;
}

// ---- makers ---------------------------------------------------------------------

Value Value::fromBool(bool v)
{
    Value r(AttrType::Bool);
    r.payload.b = v ? 1 : 0;
    return r;
}

Value Value::fromInt(i64 v)
{
    Value r(AttrType::Int);
    r.payload.i = v;
    return r;
}

Value Value::fromUInt(u64 v)
{
    Value r(AttrType::UInt);
    r.payload.u = v;
    return r;
}

Value Value::fromReal(double v)
{
    Value r(AttrType::Real);
    r.payload.r = v;
    return r;
}

// The constructor zeroes the payload before put copies just the bytes of T, so the doubles past a
// short vector are 0. storeInto relies on nothing else when it hands over four components of a
// Vec2.
#define OX_VALUE_FROM(Name, T)                                                                     \
    Value Value::from##Name(const T& v)                                                            \
    {                                                                                              \
        Value r(AttrType::Name);                                                                   \
        r.put(v);                                                                                  \
        return r;                                                                                  \
    }
OX_VALUE_FROM(Vec2, Vec2)
OX_VALUE_FROM(Vec3, Vec3)
OX_VALUE_FROM(Vec4, Vec4)
OX_VALUE_FROM(Pos2, Pos2)
OX_VALUE_FROM(Pos3, Pos3)
OX_VALUE_FROM(Quat, Quat)
OX_VALUE_FROM(Rgba, Rgba)
OX_VALUE_FROM(Mat3, Mat3)
OX_VALUE_FROM(Mat4, Mat4)
#undef OX_VALUE_FROM

Value Value::fromString(const String& v)
{
    // Value has no destructor, so the text lives until clear or freeString is called on the one
    // record that ends up owning it.
    Value r(AttrType::String);
    r.payload.str = copyText(v);
    return r;
}

Value Value::fromNode(interfaces::INode* v)
{
    Value r(AttrType::Node);
    r.payload.node = v;
    return r;
}

// ---- whole-value entry points of an input -------------------------------------

bool Input::setValue(const Value& v)
{
    const AttrType s = v.type;
    AttrType t = m_value.type;

    // Arrays and objects are only taken over whole, by an input without a type.
    if (s == AttrType::Array || s == AttrType::Object) {
        // Replacing a typed input by a container is left to replaceValue, which first disconnects
        // and releases the old contents.
        if (t != AttrType::Null) {
            logError("Input::set does not support type %s on non-null node.", attrTypeName(s));
            return false;
        }
        // A bitwise takeover: the child table and its references now belong to this input, and the
        // caller must not clear v afterwards.
        m_value = v;
        m_childCount = m_value.childCount(); // the record's count follows its table
        return true;
    }

    if (s != t) {
        if (t == AttrType::Null) {
            // The setter below then sees its own type, not an ad hoc promotion.
            m_value.type = s;
            t = s;
        } else if (!typesCompatible(s, t)) {
            logError("Cannot change type of Input '%s' from %s to %s.", path().buf(), attrTypeName(t),
                     attrTypeName(s));
            return false;
        }
    }
    // Reached with Null only when the input has no type either; there is nothing to store.
    if (s == AttrType::Null)
        return false;

    const ValuePayload& p = v.payload;
    // The setter is chosen by the type of v, not of the input: an Int given to a Real input
    // arrives at setInt.
    switch (s) {
    case AttrType::Bool:
        return setBool(p.b != 0);
    case AttrType::Int:
        return setInt(p.i);
    case AttrType::UInt:
        return setUInt(p.u);
    case AttrType::Real:
        return setReal(p.r);
    case AttrType::Vec2:
        return setVec2(v.get<math::VecT<2, double>>());
    case AttrType::Vec3:
        return setVec3(v.get<math::VecT<3, double>>());
    case AttrType::Vec4:
        return setVec4(v.get<math::VecT<4, double>>());
    case AttrType::Pos2:
        return setPos2(v.get<math::PosT<2, double>>());
    case AttrType::Pos3:
        return setPos3(v.get<math::PosT<3, double>>());
    case AttrType::Quat:
        return setQuat(v.get<math::QuatT<double>>());
    case AttrType::Rgba:
        return setRgba(v.get<math::RgbaT<double>>());
    case AttrType::Mat3:
        return setMat3(v.get<math::MatT<3, double>>());
    case AttrType::Mat4:
        return setMat4(v.get<math::MatT<4, double>>());
    case AttrType::String:
        return setString(p.str);
    case AttrType::Node:
        return setNode(p.node);
    case AttrType::Buffer: {
        // Borrowed, so the setter copies and v keeps its block.
        const ValueBuffer& b = p.buffer;
        return setBuffer(BufRef(b.data, b.elemType, b.count, dataTypeSize(b.elemType), 0, false));
    }
    default:
        return false;
    }
}

bool Input::replaceValue(Value v)
{
    // Unlike setValue, a change of type is only warned about, never refused. The input takes over
    // what v owns, so the caller must not clear its own copy.
    if (m_value.type != AttrType::Null && m_value.type != v.type)
        logWarning("Changing input %s from %s to %s.", path().buf(), attrTypeName(m_value.type),
                   attrTypeName(v.type));
    // Children that go with the old value leave no connection behind them.
    if (m_value.type == AttrType::Array || m_value.type == AttrType::Object) {
        // Connections are cut while the children are certainly alive; the clear below gives up
        // their references and may destroy them.
        const ValueChildren& c = m_value.payload.children;
        for (u64 i = 0; i < c.count; ++i)
            c.items[i]->disconnectTree();
        detachChildren();
    }
    // Must come before the assignment, which would overwrite the old pointers without releasing
    // them. For the same reason v must not share a text, block or table with the current value, or
    // it would be left pointing at freed memory.
    m_value.clear();
    m_value = v;
    // For other types the bytes of the child count belong to another union member, such as a
    // component of a vector, so the count is set to 0 instead of being read.
    const bool container = v.type == AttrType::Array || v.type == AttrType::Object;
    m_childCount = container ? m_value.childCount() : 0;
    // The node is marked only once the value and child count agree; an input without a node has
    // nobody to tell.
    if (m_node)
        static_cast<interfaces::INode*>(m_node)->setDirty(true);
    return true;
}

} // namespace impl
} // namespace ox::tovra_sdk
