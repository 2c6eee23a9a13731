// The typed setters of impl::Input.
//
// Every setter decides, in this order: whether the value would not change (then
// nothing happens, so no undo step is recorded), whether an untyped input takes
// the setter's type, whether the input's type accepts the value, how it is
// converted, and the change notification that carries the previous value.

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>

#include <ox/log.h>

#include "attributes/attr_info.h"
#include "attributes/input.h"
#include "graph/node.h"
#include "graph/pending_links.h"
#include "graph/scene.h"
#include "attributes/value.h"

namespace ox::tovra_sdk::impl {

namespace {

// An absolute bound, not scaled to the values: components around 1e-13 count as equal to 0, while
// large values have to match almost to the last bit.
constexpr double kTolerance = 1e-12;

// The acceptance test of setBool, setInt and setUInt. setReal brings its own list, so a change
// here does not reach it.
bool isNumericType(AttrType t) { return isScalarType(t) || t == AttrType::Real; }

// Number of doubles a vector type keeps; 0 for Real, matrices and the rest.
int vectorSize(AttrType t) { return isVectorType(t) ? static_cast<int>(valueComponentCount(t)) : 0; }

// The negated comparison makes NaN count as different, and so do two equal infinities, because
// their difference is NaN. A vector holding either is therefore stored and notified again on each
// set. With n = 0 the result is true.
bool componentsClose(const double* a, const double* b, int n)
{
    for (int i = 0; i < n; ++i)
        if (!(std::fabs(a[i] - b[i]) < kTolerance))
            return false;
    return true;
}

// Truncation toward zero, kept inside the 64-bit range (NaN gives 0).
i64 truncateToInt(double v)
{
    // NaN and out-of-range values have to be caught before the cast at the end, since converting
    // them to an integer is undefined in C++. 3.7 gives 3, -3.7 gives -3 and 1e300 gives the
    // largest i64.
    if (std::isnan(v))
        return 0;
    // The literal is 2^63, one above the largest i64. That maximum has no exact double, so the
    // test is >= against 2^63. The lower bound -2^63 is exact and may be cast, hence the plain <
    // below.
    if (v >= 9223372036854775808.0)
        return std::numeric_limits<i64>::max();
    if (v < -9223372036854775808.0)
        return std::numeric_limits<i64>::min();
    return static_cast<i64>(v);
}

// Truncation toward zero into 64 unsigned bits: values from 2^63 up keep their
// top bit; negative values wrap as their signed bits do.
u64 truncateToUInt(double v)
{
    if (std::isnan(v))
        return 0;
    if (v >= 18446744073709551616.0)
        return std::numeric_limits<u64>::max();
    // This range lies above i64 but fits u64, so it is cast directly; truncateToInt would clamp it
    // to 2^63 - 1.
    if (v >= 9223372036854775808.0)
        return static_cast<u64>(v);
    // Everything below 2^63 goes through the signed conversion: -1.0 becomes -1 and then
    // 18446744073709551615, while -0.5 truncates to 0. Casting a negative double of -1 or less
    // straight to u64 would be undefined.
    return static_cast<u64>(truncateToInt(v));
}

String textOf(bool v) { return String::format(v); }
String textOf(i64 v) { return String::format(static_cast<long long>(v)); }
String textOf(u64 v) { return String::format(static_cast<unsigned long long>(v)); }
String textOf(double v) { return String::format(v); }

// The components of a vector or matrix, each as a double, joined by spaces.
String componentsText(const double* c, int n)
{
    String text;
    for (int i = 0; i < n; ++i)
        text = i == 0 ? String::format(c[i]) : text + " " + String::format(c[i]);
    return text;
}

// Steps shared by the value setters once the unchanged test has passed:
// ad hoc typing, acceptance, previous value, store (converted, with a warning,
// when the input is of another type) and notification.
template <class Accepts, class Text, class Store>
bool applyValue(Input& input, AttrType setterType, Accepts accepts, Text text, Store store)
{
    // Adoption comes first so that an untyped input already has the setter's type when it is
    // tested and copied below. For such an input, previous therefore carries the new type, and
    // listeners get the added notification before the changed one.
    input.adoptSetterType(setterType);
    const AttrType type = input.m_value.type;
    const char* setterName = attrTypeName(setterType);
    // Refusal leaves the value as it was and sends no change notification. text is a callable, so
    // the value is formatted just for the error here or the warning below.
    if (!accepts(type)) {
        logError("Cannot set %s '%s' to %s [%s].", attrTypeName(type), input.m_path.buf(), setterName,
                 text().buf());
        return false;
    }
    // Has to be taken before store overwrites the payload, because the notification hands it on as
    // the old value.
    const Value previous = input.m_value;
    if (type != setterType)
        logWarning("Setting %s '%s' to %s [%s].", attrTypeName(type), input.m_path.buf(),
                   setterName, text().buf());
    // store switches on the type the input already has and writes the matching payload member; it
    // does not change the type.
    store(input.m_value);
    if (input.m_node)
        input.m_node->notifyInputChanged(&input, previous);
    return true;
}

// The shared path of the seven vector setters: v has n components (four for a
// point in 3D, whose fourth is 1); the input keeps as many as its type has.
bool applyVector(Input& input, AttrType setterType, const double* v, int n, int shownCount)
{
    // The comparison covers the components the setter's type keeps, which can be fewer than n. It
    // runs only when the types match, so a Vec3 set on a Vec4 input is converted, warned about and
    // notified even if the resulting numbers are the same. A value within tolerance is not stored,
    // so tiny steps are measured against the held value and register once their sum reaches the
    // tolerance.
    const int own = vectorSize(setterType);
    if (input.m_value.type == setterType && componentsClose(input.m_value.payload.d, v, own))
        return true;
    return applyValue(
        input, setterType, [](AttrType t) { return isVectorType(t); },
        [&] { return componentsText(v, shownCount); },
        [&](Value& value) {
            // The input's own type sets the size, not the setter's. Setting Vec3 (1, 2, 3) on a
            // Vec4 input stores 1, 2, 3, 0, since missing components become 0; Pos3 (1, 2, 3)
            // stores 1, 2, 3, 1 because its array brings the fourth number along.
            const int size = vectorSize(value.type);
            for (int i = 0; i < size; ++i)
                value.payload.d[i] = i < n ? v[i] : 0.0;
        });
}

// Releases a Buffer payload's storage (C heap, as it was obtained or adopted).
void releaseStorage(void* data) { std::free(data); }

} // namespace

// Gives an untyped input its type on the first set. Only Null is replaced, so later setters have
// to convert to that type or fail. The type is written before the node is told, so listeners see
// the new type, but the value being set is not stored yet. A setter that fails after this call
// leaves the input typed.
void Input::adoptSetterType(AttrType type)
{
    if (m_value.type != AttrType::Null)
        return;
    m_value.type = type;
    logInfo("Setting ad hoc input '%s' to type %s.", m_path.buf(), attrTypeName(type));
    if (m_node)
        m_node->notifyInputAdded(this);
}

// ---- set overloads ------------------------------------------------------------

bool Input::set(BufRef value) { return setBuffer(value); }
bool Input::set(interfaces::INode* value) { return setNode(value); }
bool Input::set(const char* value) { return setString(value); }
// The text passes on as a C string, so it ends at the first zero character. The by-value parameter
// keeps the characters alive until setString returns.
bool Input::set(String value) { return setString(value.buf()); }
bool Input::set(const math::MatT<4, double>& value) { return setMat4(value); }
bool Input::set(const math::MatT<3, double>& value) { return setMat3(value); }
bool Input::set(const math::RgbaT<double>& value) { return setRgba(value); }
bool Input::set(const math::QuatT<double>& value) { return setQuat(value); }
bool Input::set(const math::PosT<3, double>& value) { return setPos3(value); }
bool Input::set(const math::PosT<2, double>& value) { return setPos2(value); }
bool Input::set(const math::VecT<4, double>& value) { return setVec4(value); }
bool Input::set(const math::VecT<3, double>& value) { return setVec3(value); }
bool Input::set(const math::VecT<2, double>& value) { return setVec2(value); }
bool Input::set(double value) { return setReal(value); }
bool Input::set(u64 value) { return setUInt(value); }
bool Input::set(i64 value) { return setInt(value); }
bool Input::set(bool value) { return setBool(value); }

// Copies the current value of another input by dispatching on that input's type. The result is
// false for a null source, for a type without a case such as Null, when the read fails, or when
// this input's setter refuses. An Int source holding 7 set on a Real input is read as 7 and stored
// by setInt as 7.0, with its warning.
bool Input::set(interfaces::IInput* isource)
{
    // An unchecked downcast: the argument has to be an impl Input, not another implementation of
    // the interface.
    Input* source = static_cast<Input*>(isource);
    if (!source)
        return false;
    // Read in the source's own type (no conversion, no message), then let this
    // input's setter of that type convert.
    switch (source->m_value.type) {
    case AttrType::Bool: {
        bool v = false;
        // The && keeps a failed read from storing the default in v. The cases below follow the
        // same pattern.
        return source->asBool(&v, false, nullptr) && setBool(v);
    }
    case AttrType::Int: {
        i64 v = 0;
        return source->asInt(&v, false, nullptr) && setInt(v);
    }
    case AttrType::UInt: {
        u64 v = 0;
        return source->asUInt(&v, false, nullptr) && setUInt(v);
    }
    case AttrType::Real: {
        double v = 0;
        return source->asReal(&v, false, nullptr) && setReal(v);
    }
    case AttrType::Vec2: {
        math::VecT<2, double> v;
        return source->asVec2(&v, false, nullptr) && setVec2(v);
    }
    case AttrType::Vec3: {
        math::VecT<3, double> v;
        return source->asVec3(&v, false, nullptr) && setVec3(v);
    }
    case AttrType::Vec4: {
        math::VecT<4, double> v;
        return source->asVec4(&v, false, nullptr) && setVec4(v);
    }
    case AttrType::Pos2: {
        math::PosT<2, double> v;
        return source->asPos2(&v, false, nullptr) && setPos2(v);
    }
    case AttrType::Pos3: {
        math::PosT<3, double> v;
        return source->asPos3(&v, false, nullptr) && setPos3(v);
    }
    case AttrType::Quat: {
        math::QuatT<double> v;
        return source->asQuat(&v, false, nullptr) && setQuat(v);
    }
    case AttrType::Rgba: {
        math::RgbaT<double> v;
        return source->asRgba(&v, false, nullptr) && setRgba(v);
    }
    case AttrType::Mat3: {
        math::MatT<3, double> v;
        return source->asMat3(&v, false, nullptr) && setMat3(v);
    }
    case AttrType::Mat4: {
        math::MatT<4, double> v;
        return source->asMat4(&v, false, nullptr) && setMat4(v);
    }
    case AttrType::String: {
        String v;
        return source->asString(&v, false, nullptr) && set(v);
    }
    case AttrType::Node: {
        interfaces::INode* v = nullptr;
        // Without pending links, this takes the setNode path that checks for cycles with dependsOn
        // and counts the link change.
        return source->asNode(&v, false, nullptr) && setNode(v);
    }
    case AttrType::Buffer: {
        // A packed view of the source's storage, copied (never adopted).
        const ValueBuffer& b = source->m_value.payload.buffer;
        // Storage is read as packed from its start, hence offset 0 and the plain element size as
        // stride. An empty source empties this input too. If source is this very input, setBuffer
        // recognises its own storage and keeps it.
        return setBuffer(BufRef(b.data, b.elemType, b.count, dataTypeSize(b.elemType), 0, false));
    }
    default:
        return false;
    }
}

// ---- scalar setters -------------------------------------------------------------

bool Input::setBool(bool v)
{
    // Any nonzero stored byte counts as true, so the test compares truth values rather than raw
    // payloads.
    if (m_value.type == AttrType::Bool && (m_value.payload.b != 0) == v)
        return true;
    return applyValue(
        *this, AttrType::Bool, isNumericType, [&] { return textOf(v); },
        [&](Value& value) {
            switch (value.type) {
            case AttrType::Bool: value.payload.b = v ? 1 : 0; break;
            case AttrType::Int: value.payload.i = v ? 1 : 0; break;
            case AttrType::UInt: value.payload.u = v ? 1 : 0; break;
            default: value.payload.r = v ? 1.0 : 0.0; break;
            }
        });
}

bool Input::setInt(i64 v)
{
    if (m_value.type == AttrType::Int && m_value.payload.i == v)
        return true;
    return applyValue(
        *this, AttrType::Int, isNumericType, [&] { return textOf(v); },
        [&](Value& value) {
            switch (value.type) {
            case AttrType::Bool: value.payload.b = v != 0 ? 1 : 0; break;
            case AttrType::Int: value.payload.i = v; break;
            // Negative values wrap: -1 is stored as 18446744073709551615.
            case AttrType::UInt: value.payload.u = static_cast<u64>(v); break;
            // Beyond 2^53 a double cannot hold each integer, so 9007199254740993 is stored as
            // 9007199254740992.
            default: value.payload.r = static_cast<double>(v); break;
            }
        });
}

bool Input::setUInt(u64 v)
{
    if (m_value.type == AttrType::UInt && m_value.payload.u == v)
        return true;
    return applyValue(
        *this, AttrType::UInt, isNumericType, [&] { return textOf(v); },
        [&](Value& value) {
            switch (value.type) {
            case AttrType::Bool: value.payload.b = v != 0 ? 1 : 0; break;
            // Values from 2^63 up turn negative, so 18446744073709551615 is stored as -1.
            case AttrType::Int: value.payload.i = static_cast<i64>(v); break;
            case AttrType::UInt: value.payload.u = v; break;
            default: value.payload.r = static_cast<double>(v); break;
            }
        });
}

bool Input::setReal(double v)
{
    // Exact comparison, unlike the tolerance of the vector setters. NaN differs from itself and is
    // stored each time; -0.0 equals 0.0 and leaves the held zero and its sign alone.
    if (m_value.type == AttrType::Real && m_value.payload.r == v)
        return true;
    return applyValue(
        *this, AttrType::Real,
        [](AttrType t) {
            // Bool is absent, so a real number is refused on a Bool input although setBool can
            // write to a Real one. Vectors are accepted and filled by the default case below.
            return t == AttrType::Int || t == AttrType::UInt || t == AttrType::Real ||
                   isVectorType(t);
        },
        [&] { return textOf(v); },
        [&](Value& value) {
            switch (value.type) {
            case AttrType::Int: value.payload.i = truncateToInt(v); break;
            case AttrType::UInt: value.payload.u = truncateToUInt(v); break;
            case AttrType::Real: value.payload.r = v; break;
            default: {
                // A number on a vector fills the spatial (or colour) components;
                // a fourth one gets what reading a number as that type gives.
                const int size = vectorSize(value.type);
                for (int i = 0; i < size && i < 3; ++i)
                    value.payload.d[i] = v;
                // 0.5 on an Rgba input gives 0.5, 0.5, 0.5, 1, and on a Vec4 input 0.5, 0.5, 0.5,
                // 0.
                if (size == 4)
                    value.payload.d[3] = value.type == AttrType::Vec4 ? 0.0 : 1.0;
                break;
            }
            }
        });
}

// ---- vector setters -------------------------------------------------------------

bool Input::setVec2(const math::VecT<2, double>& v)
{
    const double c[2] = {v.x, v.y};
    return applyVector(*this, AttrType::Vec2, c, 2, 2);
}

bool Input::setVec3(const math::VecT<3, double>& v)
{
    const double c[3] = {v.x, v.y, v.z};
    return applyVector(*this, AttrType::Vec3, c, 3, 3);
}

bool Input::setVec4(const math::VecT<4, double>& v)
{
    const double c[4] = {v.x, v.y, v.z, v.w};
    return applyVector(*this, AttrType::Vec4, c, 4, 4);
}

bool Input::setPos2(const math::PosT<2, double>& v)
{
    const double c[2] = {v.x, v.y};
    return applyVector(*this, AttrType::Pos2, c, 2, 2);
}

bool Input::setPos3(const math::PosT<3, double>& v)
{
    // A point carries a homogeneous 1 into four-component inputs.
    const double c[4] = {v.x, v.y, v.z, 1.0};
    // Four numbers are passed but three are shown, so messages print the point without the added
    // 1.
    return applyVector(*this, AttrType::Pos3, c, 4, 3);
}

bool Input::setQuat(const math::QuatT<double>& v)
{
    const double c[4] = {v.x, v.y, v.z, v.w};
    return applyVector(*this, AttrType::Quat, c, 4, 4);
}

bool Input::setRgba(const math::RgbaT<double>& v)
{
    const double c[4] = {v.r, v.g, v.b, v.a};
    return applyVector(*this, AttrType::Rgba, c, 4, 4);
}

// ---- matrix setters -------------------------------------------------------------

bool Input::setMat3(const math::MatT<3, double>& v)
{
    const double* c = v.data();
    if (m_value.type == AttrType::Mat3 && componentsClose(m_value.payload.d, c, 9))
        return true;
    return applyValue(
        *this, AttrType::Mat3, isMatrixType, [&] { return componentsText(c, 9); },
        [&](Value& value) {
            // The same layout can be copied whole. The other accepted matrix type needs the index
            // mapping below, in which source element 5 (i = 1, j = 2) lands in element 6. The
            // fourth row and column are overwritten as well, so numbers held there earlier are
            // lost.
            if (value.type == AttrType::Mat3) {
                std::memcpy(value.payload.d, c, 9 * sizeof(double));
                return;
            }
            // The 3x3 block in the upper left of an otherwise identity 4x4.
            for (int i = 0; i < 4; ++i)
                for (int j = 0; j < 4; ++j)
                    value.payload.d[4 * i + j] =
                        (i < 3 && j < 3) ? c[3 * i + j] : (i == 3 && j == 3 ? 1.0 : 0.0);
        });
}

bool Input::setMat4(const math::MatT<4, double>& v)
{
    const double* c = v.data();
    if (m_value.type == AttrType::Mat4 && componentsClose(m_value.payload.d, c, 16))
        return true;
    return applyValue(
        *this, AttrType::Mat4, isMatrixType, [&] { return componentsText(c, 16); },
        [&](Value& value) {
            if (value.type == AttrType::Mat4) {
                std::memcpy(value.payload.d, c, 16 * sizeof(double));
                return;
            }
            // Keeps the upper left 3x3 block: source element 6 (i = 1, j = 2) lands in element 5.
            // Elements 3, 7, 11 and 12 to 15 are dropped, so going through a Mat3 input does not
            // preserve a full Mat4.
            for (int i = 0; i < 3; ++i)
                for (int j = 0; j < 3; ++j)
                    value.payload.d[3 * i + j] = c[4 * i + j];
        });
}

// ---- text -----------------------------------------------------------------------

bool Input::setString(String value) { return setString(value.buf()); }

// Null and empty text are treated alike, both as the argument and as the held value. Text is
// stored in a malloc'd copy owned by the input. Only String inputs take it; there is no conversion
// to other types.
bool Input::setString(const char* v)
{
    const char* given = v ? v : "";
    if (m_value.type == AttrType::String) {
        const char* held = m_value.payload.str ? m_value.payload.str : "";
        if (std::strcmp(held, given) == 0)
            return true;
    }
    // An untyped input set to empty text still becomes a String here. It then reports being added
    // but not changed, as its text was empty before and after.
    adoptSetterType(AttrType::String);
    if (m_value.type != AttrType::String) {
        logError("Cannot set %s '%s' to '%s'.", attrTypeName(m_value.type), m_path.buf(),
                 v ? v : "<null>");
        return false;
    }

    // The previous value refers to its own copy of the old text, alive until the
    // notification has returned.
    const String oldText(m_value.payload.str);
    Value previous = m_value;
    // previous only borrows the characters of oldText. A listener that wants the old text after
    // the call has to copy it. The const_cast merely fits the field's type.
    previous.payload.str = oldText.isEmpty() ? nullptr : const_cast<char*>(oldText.buf());
    m_value.freeString();

    if (given[0] != '\0') {
        // An unknown enum value is only warned about and is stored all the same. An input named
        // colorSpace is exempt from the warning.
        if (m_attrInfo && m_attrInfo->isEnum() && !m_attrInfo->findEnumItem(String(given)) &&
            !(m_name == "colorSpace"))
            logWarning("Setting %s '%s' to non-existent enum value '%s'.",
                       attrTypeName(m_value.type), m_path.buf(), given);
        // One extra byte for the terminator, which the memcpy copies along with the text.
        const size_t length = std::strlen(given);
        char* copy = static_cast<char*>(std::malloc(length + 1));
        if (copy)
            std::memcpy(copy, given, length + 1);
        // Without storage the input holds the empty text.
        m_value.payload.str = copy;
        // After a successful copy the texts differ, since equal ones returned early. The
        // comparison matters when malloc failed: the input then reads as empty, which is a change
        // only if it held text before.
        const char* stored = copy ? copy : "";
        if (std::strcmp(stored, oldText.isEmpty() ? "" : oldText.buf()) != 0 && m_node)
            m_node->notifyInputChanged(this, previous);
    } else if (!oldText.isEmpty() && m_node) {
        m_node->notifyInputChanged(this, previous);
    }
    return true;
}

// ---- node reference ---------------------------------------------------------------

bool Input::setNode(interfaces::INode* v) { return setNode(v, nullptr); }

// Points the input at a node, or at none when v is null, and holds one reference on the node it
// stores. When links is given, it answers the cycle question instead of the graph, and the scene's
// link change is not counted here. The scene, self and cycle checks need an owning node and are
// skipped without one.
bool Input::setNode(interfaces::INode* v, PendingLinks* links)
{
    if (m_value.type == AttrType::Node && m_value.payload.node == v)
        return true;
    if (v && m_node) {
        // All refusals based on v come before adoption, so a rejected node leaves an untyped input
        // untyped.
        if (static_cast<Node*>(v)->m_scene != m_node->m_scene) {
            logError("Cannot assign '%s' to '%s', it is in a different scene.", v->name().buf(),
                     m_path.buf());
            return false;
        }
        if (v == static_cast<interfaces::INode*>(m_node)) {
            logError("Cannot assign '%s' to itself at '%s'.", v->name().buf(), m_path.buf());
            return false;
        }
    }
    if (v && m_node) {
        // Refuse when v already depends on this input's node.
        Node* held = static_cast<Node*>(v);
        // If v already depends on this input's node, the new link would close a loop: with B
        // depending on A, assigning B to an input of A is refused.
        const bool cycle = links ? links->closesCycle(m_node, held) : held->dependsOn(m_node);
        if (cycle) {
            logError("Cannot assign '%s' to '%s', as it would create a cycle.", v->name().buf(),
                     m_path.buf());
            return false;
        }
    }
    adoptSetterType(AttrType::Node);
    if (m_value.type != AttrType::Node) {
        logError("Cannot set %s '%s' to Node.", attrTypeName(m_value.type), m_path.buf());
        return false;
    }

    if (v) {
        // The reference is taken before the pointer is stored. The decRef at the end balances it
        // when a later call replaces this node.
        v->incRef();
        v->setDirty(true);
        if (!links && m_node && m_node->m_scene)
            m_node->m_scene->countLinkChange();
    }
    const Value previous = m_value;
    m_value.payload.node = v;
    if (m_node)
        m_node->notifyInputChanged(this, previous);
    // The old node's reference is dropped last. previous carries a bare pointer, so the listeners
    // above need the node alive, and setDirty has to run before decRef, which may release the
    // final reference.
    if (interfaces::INode* old = previous.payload.node) {
        old->setDirty(true);
        old->decRef();
    }
    return true;
}

// ---- buffers ----------------------------------------------------------------------

bool Input::setBuffer(BufRef r)
{
    adoptSetterType(AttrType::Buffer);

    // New data replaces whatever a modifier had stashed for this input, except
    // while the modifiers themselves are being applied.
    if (m_node && !m_node->m_modifying) {
        // The stash is a sibling of this input: it sits in the parent input when there is one,
        // otherwise directly on the node. For an input called points the name is points_stash.
        interfaces::IInputContainer* container =
            m_parent ? static_cast<interfaces::IInputContainer*>(m_parent)
                     : static_cast<interfaces::IInputContainer*>(m_node);
        const String stashName = m_name + "_stash";
        if (container->hasInput(stashName, m_value.type))
            container->removeInput(stashName);
    }

    if (m_value.type != AttrType::Buffer) {
        logError("Cannot set %s '%s' to  BufRef [type=%s count=%s stride=%s offset=%s "
                 "takeOwnership=%s].",
                 attrTypeName(m_value.type), m_path.buf(), dataTypeName(r.type),
                 String::format(r.count).buf(), String::format(r.stride).buf(),
                 String::format(r.offset).buf(), r.takeOwnership ? "true" : "false");
        return false;
    }

    const Value previous = m_value;
    void* const held = previous.payload.buffer.data;

    // An empty request clears the input but keeps its element type. Listeners are told only if
    // there was storage, and before it is released, so they can still read the old elements
    // through previous.
    if (!r.ptr || r.count == 0) {
        m_value.zero();
        m_value.payload.buffer.elemType = previous.payload.buffer.elemType;
        if (held) {
            if (m_node)
                m_node->notifyInputChanged(this, previous);
            // Replaced storage is always released, whatever the ownership flag of
            // the empty reference says, so it cannot leak.
            releaseStorage(held);
        }
        return true;
    }

    const u64 e = dataTypeSize(r.type);
    // Stride 0 means packed. For 12-byte elements, 0 becomes 12, 16 skips 4 bytes after each
    // element, and 8 is refused because elements would overlap.
    const u64 s = r.stride != 0 ? r.stride : e;
    if (s < e) {
        logError("cannot use stride=%s with %s buffer (elemSize=%zu).", String::format(s).buf(),
                 dataTypeName(r.type), static_cast<size_t>(e));
        return false;
    }
    // Adopted memory is not repacked, while readers expect the elements side by side, so gaps are
    // not allowed. On this and the other false returns the memory has not been taken over and
    // still belongs to the caller.
    if (r.takeOwnership && s != e) {
        logError("cannot take ownership of %s buffer with elemSize=%zu and stride=%s.",
                 dataTypeName(r.type), static_cast<size_t>(e), String::format(s).buf());
        return false;
    }
    // The 32 reserves room for the extra bytes requested from malloc below, so neither r.count * e
    // nor the later sum can wrap. With 8-byte elements the largest accepted count is
    // 2305843009213693947.
    const u64 maxBytes = std::numeric_limits<u64>::max() - 32;
    if (e != 0 && r.count > maxBytes / e) {
        logError("cannot store %s elements of %s buffer in %s '%s'.",
                 String::format(r.count).buf(), dataTypeName(r.type),
                 attrTypeName(m_value.type), m_path.buf());
        return false;
    }
    const u64 byteLength = r.count * e;
    auto* const source = static_cast<unsigned char*>(r.ptr);

    bool copy = !r.takeOwnership;
    if (r.ptr == held) {
        // The caller handed back the input's own storage. Keep it when the
        // request describes a packed prefix of it; copy out of it when the
        // elements lie elsewhere inside it; never read or describe past its end.
        const u64 heldBytes = previous.payload.buffer.byteLength;
        bool inside = true;
        // Written with subtractions and a division so that huge offsets or counts cannot overflow;
        // each term relies on the one before it. With 48 bytes held, 12-byte elements, offset 12
        // and stride 24, 24 bytes remain after the first element, so count - 1 may be at most 1:
        // two elements, the last ending at byte 48.
        if (e != 0)
            inside = r.offset <= heldBytes && e <= heldBytes - r.offset &&
                     r.count - 1 <= (heldBytes - r.offset - e) / s;
        if (!inside) {
            logError("cannot use %s elements of %s buffer at offset=%s with stride=%s: %s '%s' "
                     "holds only %s bytes.",
                     String::format(r.count).buf(), dataTypeName(r.type),
                     String::format(r.offset).buf(), String::format(s).buf(),
                     attrTypeName(m_value.type), m_path.buf(), String::format(heldBytes).buf());
            return false;
        }
        // The block stays with the input, so nothing is allocated or freed; only its description
        // changes, for example to a smaller count.
        if (s == e && r.offset == 0) {
            m_value.zero();
            m_value.payload.buffer.data = held;
            m_value.payload.buffer.count = r.count;
            m_value.payload.buffer.byteLength = byteLength;
            m_value.payload.buffer.elemType = r.type;
            return true;
        }
        // Overrides a request to take ownership: the elements move into a fresh block, and the old
        // one is released at the end.
        copy = true;
    }

    void* storage = nullptr;
    if (copy) {
        storage = std::malloc(byteLength + 32);
        // m_value has not been touched yet, so a failed allocation leaves the old buffer in place.
        if (!storage) {
            logError("cannot store %s elements of %s buffer in %s '%s'.",
                     String::format(r.count).buf(), dataTypeName(r.type),
                     attrTypeName(m_value.type), m_path.buf());
            return false;
        }
        auto* target = static_cast<unsigned char*>(storage);
        if (s == e) {
            std::memcpy(target, source + r.offset, byteLength);
        } else {
            // Gathers spaced elements into a packed block: with 12-byte elements and stride 24,
            // element 1 is read 24 bytes after the first and written at byte 12.
            for (u64 i = 0; i < r.count; ++i)
                std::memcpy(target + i * e, source + r.offset + i * s, e);
        }
    } else {
        // Adopted memory: readers see the elements from the start of the
        // storage, so elements given behind an offset are moved to the front.
        storage = r.ptr;
        // The two ranges overlap when the offset is smaller than the data, which memmove allows
        // and memcpy does not. The block is not advanced to the offset instead, because free needs
        // the pointer that was originally allocated.
        if (r.offset != 0)
            std::memmove(source, source + r.offset, byteLength);
    }

    m_value.zero();
    m_value.payload.buffer.data = storage;
    m_value.payload.buffer.count = r.count;
    m_value.payload.buffer.byteLength = byteLength;
    m_value.payload.buffer.elemType = r.type;
    m_value.payload.buffer.offset = r.offset;

    // The new value is complete at this point while the old storage still exists, so listeners can
    // compare the two. Releasing the old block any earlier would leave previous pointing at freed
    // memory.
    if (m_node)
        m_node->notifyInputChanged(this, previous);
    if (held && held != storage)
        releaseStorage(held);
    return true;
}

} // namespace ox::tovra_sdk::impl
