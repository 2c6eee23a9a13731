// The two text forms of values: the display text shown to people and used in
// undo texts, and the typed literal that the text scene format stores. Numbers
// go through String::format (doubles with at most 12 decimals, no trailing
// zeros), so both forms are independent of the locale.

#include <cmath>
#include <limits>

#include <ox/string_io.h>

#include <tovra_sdk/interfaces/inode.h>

#include "attributes/input.h"

namespace ox::tovra_sdk::impl {

namespace {

// One colour channel as a byte: times 255, rounded half away from zero, low
// eight bits (out-of-range channels wrap rather than clamp). NaN writes 0
// and channels beyond the 64-bit range saturate first: a plain conversion
// of them would be undefined.
String channelByte(double c)
{
    const double r = std::round(c * 255.0);
    const i64 n = std::isnan(r)    ? 0
                  : r >= 9.2e18  ? std::numeric_limits<i64>::max()
                  : r <= -9.2e18 ? std::numeric_limits<i64>::min()
                                 : static_cast<i64>(r);
    return String::format(static_cast<unsigned long long>(static_cast<u64>(n) & 0xffu));
}

String intText(i64 v) { return String::format(static_cast<long long>(v)); }
String uintText(u64 v) { return String::format(static_cast<unsigned long long>(v)); }

String nodeName(interfaces::INode* node) { return node ? node->name() : String("null"); }

// The literal's body, before the type suffix or wrapper.
String literalBody(const Value& v)
{
    if (valueComponentCount(v.type) != 0) // Real, vectors, matrices
        return valueComponentsText(v);
    switch (v.type) {
    case AttrType::Null:
        return String("null");
    case AttrType::Bool:
        return String::format(v.payload.b != 0);
    case AttrType::Int:
        return intText(v.payload.i);
    case AttrType::UInt:
        return uintText(v.payload.u);
    case AttrType::String:
        return String("\"") + String(v.payload.str).escape() + "\"";
    case AttrType::Node:
        return nodeName(v.payload.node);
    case AttrType::Buffer: {
        const ValueBuffer& b = v.payload.buffer;
        String head = String::format("%s[%llu]{", String(dataTypeName(b.elemType)).toLower(true).buf(),
                                     static_cast<unsigned long long>(b.count));
        BufRef ref(b.data, b.elemType, b.count, dataTypeSize(b.elemType), 0, false);
        return head + StringIO(ref, true).str() + "}";
    }
    default:
        return String();
    }
}

// The literal from its body: "u" and "f" suffixes, "vec3(...)" wrappers.
String literalFrom(AttrType type, const String& body)
{
    if (body.isEmpty())
        return body;
    if (type == AttrType::UInt)
        return body.endsWith(String("u"), false) ? body : body + "u";
    if (type == AttrType::Real)
        return body.endsWith(String("f"), false) ? body : body + "f";
    if (isVectorType(type) || isMatrixType(type))
        return String::format("%s(%s)", String(attrTypeName(type)).toLower(true).buf(), body.buf());
    return body;
}

// Input's default read by getter into v's payload; v keeps its zeros when the
// input has no default.
template <class T>
void putDefault(Input& input, bool (Input::*getter)(T*), Value& v)
{
    T d;
    if ((input.*getter)(&d))
        v.put(d);
}

} // namespace

String valueDesc(const Value& v)
{
    switch (v.type) {
    case AttrType::Null:
        return String("null");
    case AttrType::Bool:
        return String::format(v.payload.b != 0);
    case AttrType::Int:
        return intText(v.payload.i);
    case AttrType::UInt:
        return uintText(v.payload.u);
    case AttrType::Real:
        return String::format(v.payload.r);
    case AttrType::Vec2:
    case AttrType::Vec3:
    case AttrType::Vec4:
    case AttrType::Pos2:
    case AttrType::Pos3:
    case AttrType::Quat:
    case AttrType::Mat3:
    case AttrType::Mat4:
        return valueComponentsText(v).replace(' ', ',');
    case AttrType::Rgba:
        // Colours are shown as the familiar 0-255 triple; alpha is left out.
        return channelByte(v.payload.d[0]) + "," + channelByte(v.payload.d[1]) + "," +
               channelByte(v.payload.d[2]);
    case AttrType::String:
        return String(v.payload.str);
    case AttrType::Node:
        return nodeName(v.payload.node);
    case AttrType::Buffer:
        return String::format("Buffer(type=%s, count=%llu)", dataTypeName(v.payload.buffer.elemType),
                              static_cast<unsigned long long>(v.payload.buffer.count));
    case AttrType::Array:
        return String::format("Array(type=%s, count=%llu)", attrTypeName(v.payload.children.elemType),
                              static_cast<unsigned long long>(v.payload.children.count));
    case AttrType::Object:
        return String::format("Object(inputs=%llu)",
                              static_cast<unsigned long long>(v.payload.children.count));
    default:
        return String("Unknown attr type");
    }
}

String valueLiteral(const Value& v) { return literalFrom(v.type, literalBody(v)); }

String Input::desc() { return valueDesc(m_value); }

String Input::valueToString() { return valueLiteral(m_value); }

String Input::defaultToString()
{
    // Without a default the literal shows zeros, not the getters' fallbacks:
    // a Quat without metadata reads quat(0 0 0 0), not the identity.
    const AttrType t = m_value.type;
    Value v(t);
    switch (t) {
    case AttrType::Bool: {
        bool d;
        if (defaultBool(&d))
            v.payload.b = d ? 1 : 0;
        break;
    }
    case AttrType::Int:
        putDefault(*this, &Input::defaultInt, v);
        break;
    case AttrType::UInt:
        putDefault(*this, &Input::defaultUInt, v);
        break;
    case AttrType::Real:
        putDefault(*this, &Input::defaultReal, v);
        break;
    case AttrType::Vec2:
        putDefault(*this, &Input::defaultVec2, v);
        break;
    case AttrType::Vec3:
        putDefault(*this, &Input::defaultVec3, v);
        break;
    case AttrType::Vec4:
        putDefault(*this, &Input::defaultVec4, v);
        break;
    case AttrType::Pos2:
        putDefault(*this, &Input::defaultPos2, v);
        break;
    case AttrType::Pos3:
        putDefault(*this, &Input::defaultPos3, v);
        break;
    case AttrType::Quat:
        putDefault(*this, &Input::defaultQuat, v);
        break;
    case AttrType::Rgba:
        putDefault(*this, &Input::defaultRgba, v);
        break;
    case AttrType::Mat3:
        putDefault(*this, &Input::defaultMat3, v);
        break;
    case AttrType::Mat4:
        putDefault(*this, &Input::defaultMat4, v);
        break;
    case AttrType::String: {
        String d;
        defaultString(&d);
        // The body is built from the text directly; no payload copy to free.
        return literalFrom(t, String("\"") + d.escape() + "\"");
    }
    case AttrType::Null:
    case AttrType::Node:
    case AttrType::Buffer:
    case AttrType::Array:
    case AttrType::Object:
        return String("null");
    default:
        return String();
    }
    return valueLiteral(v);
}

} // namespace ox::tovra_sdk::impl
