// The attribute handles (Output, Input) and the metadata handles (Layout,
// EnumItem): each method forwards to one interface operation and gives the
// fixed empty result on an empty handle.

#include <tovra_sdk/eval_ctx.h>
#include <tovra_sdk/handles.h>
#include <tovra_sdk/interfaces/iattr_info.h>

#include <ox/log.h>

#include "attributes/input.h"
#include "attributes/output.h"

namespace ox::tovra_sdk {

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

template <class H>
auto* ptr(const H& handle)
{
    using T = std::remove_const_t<std::remove_pointer_t<decltype(handle.impl())>>;
    return const_cast<T*>(handle.impl());
}

interfaces::IInput* inputPtr(const Input& input)
{
    return ptr(input);
}

// A context that places the evaluation at one texture coordinate.
class SamplingCtx : public EvalCtx {
public:
    SamplingCtx(const interfaces::IOutput* output, math::VecT<2, double> uv)
        : EvalCtx(output),
          m_uv(static_cast<float>(uv[0]), static_cast<float>(uv[1])),
          m_position(uv[0], uv[1], 0.0)
    {
    }
    u64 numUVs() const override { return 1; }
    const math::VecT<2, float>* uvs() const override { return &m_uv; }
    math::PosT<3, double> localPosition() const override { return m_position; }

private:
    math::VecT<2, float> m_uv;
    math::PosT<3, double> m_position;
};

const String kNoHelp("(no help available)");

} // namespace

// Methods whose empty result is a plain value and whose body is one call.
#define OX_FORWARD(Cls, Ret, method, params, args, empty) \
    Ret Cls::method params const { return m_impl ? Ret(m_impl->method args) : Ret(empty); }
#define OX_FORWARD_MUT(Cls, Ret, method, params, args, empty) \
    Ret Cls::method params { return m_impl ? Ret(m_impl->method args) : Ret(empty); }

// The members that Input and Output share through IAttr.
#define OX_ATTR_METHODS(Cls)                                                                 \
    OX_FORWARD(Cls, String, name, (), (), String())                                         \
    OX_FORWARD(Cls, AttrType, type, (), (), AttrType::Null)                                 \
    OX_FORWARD(Cls, String, typeString, (), (), String("Null"))                             \
    OX_FORWARD(Cls, String, desc, (), (), String())                                         \
    OX_FORWARD(Cls, String, path, (), (), String())                                         \
    OX_FORWARD(Cls, bool, isBool, (), (), false)                                            \
    OX_FORWARD(Cls, bool, isInt, (), (), false)                                             \
    OX_FORWARD(Cls, bool, isUInt, (), (), false)                                            \
    OX_FORWARD(Cls, bool, isReal, (), (), false)                                            \
    OX_FORWARD(Cls, bool, isVec2, (), (), false)                                            \
    OX_FORWARD(Cls, bool, isVec3, (), (), false)                                            \
    OX_FORWARD(Cls, bool, isVec4, (), (), false)                                            \
    OX_FORWARD(Cls, bool, isPos2, (), (), false)                                            \
    OX_FORWARD(Cls, bool, isPos3, (), (), false)                                            \
    OX_FORWARD(Cls, bool, isQuat, (), (), false)                                            \
    OX_FORWARD(Cls, bool, isRgba, (), (), false)                                            \
    OX_FORWARD(Cls, bool, isMat3, (), (), false)                                            \
    OX_FORWARD(Cls, bool, isMat4, (), (), false)                                            \
    OX_FORWARD(Cls, bool, isString, (), (), false)                                          \
    OX_FORWARD(Cls, bool, isNode, (), (), false)                                            \
    OX_FORWARD(Cls, bool, isBuffer, (DataType t), (t), false)                               \
    OX_FORWARD(Cls, bool, accepts, (Node n), (ptr(n)), false)                               \
    OX_FORWARD(Cls, bool, accepts, (String t), (t), false)                                  \
    OX_FORWARD(Cls, StringVector, accepted, (), (), StringVector())                         \
    OX_FORWARD_MUT(Cls, bool, setAccepted, (StringVector t), (t), false)                    \
    OX_FORWARD(Cls, String, label, (String l), (l), String())                               \
    OX_FORWARD_MUT(Cls, bool, setLabel, (String t, String l), (t, l), false)                \
    OX_FORWARD(Cls, String, help, (String l), (l), kNoHelp)                                 \
    OX_FORWARD_MUT(Cls, bool, setHelp, (String t, String l), (t, l), false)                 \
    OX_FORWARD(Cls, u64, hash, (const StringVector& s), (s), 0)                             \
    Node Cls::node() const { return m_impl ? Node(m_impl->node()) : Node(); }

// ---- Output -----------------------------------------------------------------

i64 Output::instanceCount()
{
    return impl::Output::instanceCount();
}

OX_ATTR_METHODS(Output)

u64 Output::index() const
{
    if (!m_impl) {
        logError("index() called on orphan Output, returning 0");
        return 0;
    }
    return m_impl->index();
}

OX_FORWARD(Output, bool, canConnect, (Input i), (inputPtr(i)), false)
OX_FORWARD_MUT(Output, bool, connect, (Input i), (inputPtr(i)), false)
OX_FORWARD(Output, bool, connected, (), (), false)
OX_FORWARD(Output, bool, connectedTo, (Input i), (inputPtr(i)), false)
OX_FORWARD(Output, DataType, bufferType, (), (), DataType::Null)
OX_FORWARD(Output, u64, inputCount, (), (), 0)

bool Output::operator+=(Input input)
{
    return connect(input);
}

void Output::disconnect(Input input)
{
    if (m_impl)
        m_impl->disconnect(inputPtr(input));
}

void Output::operator-=(Input input)
{
    disconnect(input);
}

Input Output::input(u64 index) const
{
    return m_impl ? Input(m_impl->input(index)) : Input();
}

Input Output::operator[](u64 index) const
{
    return input(index);
}

// Reads into a fresh value; a failed read gives the type's empty value, never a
// half-written one.
#define OX_AS_TYPES(X)                  \
    X(bool, asBool, false)              \
    X(i64, asInt, 0)                    \
    X(u64, asUInt, 0)                   \
    X(double, asReal, 0.0)              \
    X(Vec2, asVec2, Vec2())             \
    X(Vec3, asVec3, Vec3())             \
    X(Vec4, asVec4, Vec4())             \
    X(Pos2, asPos2, Pos2())             \
    X(Pos3, asPos3, Pos3())             \
    X(Quat, asQuat, Quat::identity())   \
    X(Rgba, asRgba, Rgba(0, 0, 0, 1))   \
    X(Mat3, asMat3, Mat3::identity())   \
    X(Mat4, asMat4, Mat4::identity())   \
    X(String, asString, String())       \
    X(BufRef, asBuffer, BufRef())

#define OX_OUTPUT_AS(Ret, method, empty)                                  \
    Ret Output::method(EvalCtx* ctx) const                                \
    {                                                                     \
        Ret value = empty;                                                \
        if (m_impl && m_impl->method(&value, ctx))                        \
            return value;                                                 \
        return empty;                                                     \
    }
OX_AS_TYPES(OX_OUTPUT_AS)
#undef OX_OUTPUT_AS

Node Output::asNode(EvalCtx*) const
{
    return Node();
}

namespace {

// Preview values above 1 are taken as 8-bit channel values.
template <int N>
void scaleIfBytes(Rgba& colour)
{
    bool above = false;
    for (int i = 0; i < N; ++i)
        above = above || colour[i] > 1.0;
    if (above)
        for (int i = 0; i < N; ++i)
            colour[i] *= 0.00392156862745098;
}

} // namespace

Rgba Output::sample(Vec2 uv) const
{
    Rgba result(0, 0, 0, 1);
    if (!m_impl)
        return result;
    SamplingCtx ctx(m_impl, uv);
    switch (m_impl->type()) {
    case AttrType::Vec2:
    case AttrType::Pos2: {
        Vec2 v;
        if (m_impl->asVec2(&v, &ctx)) {
            result = Rgba(v[0], v[1], 0, 1);
            scaleIfBytes<2>(result);
        }
        break;
    }
    case AttrType::Vec3:
    case AttrType::Pos3: {
        Vec3 v;
        if (m_impl->asVec3(&v, &ctx)) {
            result = Rgba(v[0], v[1], v[2], 1);
            scaleIfBytes<3>(result);
        }
        break;
    }
    case AttrType::Vec4:
    case AttrType::Quat: {
        Vec4 v;
        if (m_impl->asVec4(&v, &ctx)) {
            result = Rgba(v[0], v[1], v[2], v[3]);
            scaleIfBytes<4>(result);
        }
        break;
    }
    case AttrType::Rgba: {
        Rgba v;
        if (m_impl->asRgba(&v, &ctx))
            result = v;
        break;
    }
    default:
        break;
    }
    return result;
}

// ---- Input ------------------------------------------------------------------

i64 Input::instanceCount()
{
    return impl::Input::instanceCount();
}

OX_ATTR_METHODS(Input)

u64 Input::index() const
{
    if (!m_impl) {
        logError("index() called on orphan Input, returning 0");
        return 0;
    }
    return m_impl->index();
}

Input Input::meta(String name, AttrType type) const
{
    return m_impl ? Input(m_impl->meta(name, type)) : Input();
}

Input Input::parent() const
{
    return m_impl ? Input(m_impl->parent()) : Input();
}

Output Input::output() const
{
    return m_impl ? Output(m_impl->output()) : Output();
}

Input Input::appendElement()
{
    return m_impl ? Input(m_impl->appendElement()) : Input();
}

OX_FORWARD(Input, bool, isMeta, (), (), false)
OX_FORWARD(Input, bool, canConnect, (Output o), (ptr(o)), false)
OX_FORWARD_MUT(Input, bool, connect, (Output o), (ptr(o)), false)
OX_FORWARD_MUT(Input, bool, disconnect, (), (), false)
OX_FORWARD(Input, bool, connected, (), (), false)
OX_FORWARD(Input, AttrType, arrayType, (), (), AttrType::Null)
OX_FORWARD(Input, DataType, bufferType, (), (), DataType::Null)
OX_FORWARD(Input, bool, containsElement, (Input e), (ptr(e)), false)

void Input::operator|=(Output output)
{
    connect(output);
}

#define OX_INPUT_SET(Param, arg)                                               \
    bool Input::set(Param value) { return m_impl && m_impl->set(arg); }
OX_INPUT_SET(bool, value)
OX_INPUT_SET(i64, value)
OX_INPUT_SET(u64, value)
OX_INPUT_SET(double, value)
OX_INPUT_SET(const Vec2&, value)
OX_INPUT_SET(const Vec3&, value)
OX_INPUT_SET(const Vec4&, value)
OX_INPUT_SET(const Pos2&, value)
OX_INPUT_SET(const Pos3&, value)
OX_INPUT_SET(const Quat&, value)
OX_INPUT_SET(const Rgba&, value)
OX_INPUT_SET(const Mat3&, value)
OX_INPUT_SET(const Mat4&, value)
OX_INPUT_SET(const char*, value)
OX_INPUT_SET(const String&, value)
OX_INPUT_SET(const Node&, ptr(value))
OX_INPUT_SET(const Input&, ptr(value))
OX_INPUT_SET(BufRef, value)
#undef OX_INPUT_SET

#define OX_INPUT_TYPED_SET(method, Param, arg)                                  \
    bool Input::method(Param value) { return m_impl && m_impl->method(arg); }
OX_INPUT_TYPED_SET(setBool, bool, value)
OX_INPUT_TYPED_SET(setInt, i64, value)
OX_INPUT_TYPED_SET(setUInt, u64, value)
OX_INPUT_TYPED_SET(setReal, double, value)
OX_INPUT_TYPED_SET(setVec2, const Vec2&, value)
OX_INPUT_TYPED_SET(setVec3, const Vec3&, value)
OX_INPUT_TYPED_SET(setVec4, const Vec4&, value)
OX_INPUT_TYPED_SET(setPos2, const Pos2&, value)
OX_INPUT_TYPED_SET(setPos3, const Pos3&, value)
OX_INPUT_TYPED_SET(setQuat, const Quat&, value)
OX_INPUT_TYPED_SET(setRgba, const Rgba&, value)
OX_INPUT_TYPED_SET(setMat3, const Mat3&, value)
OX_INPUT_TYPED_SET(setMat4, const Mat4&, value)
OX_INPUT_TYPED_SET(setString, const char*, value)
OX_INPUT_TYPED_SET(setString, const String&, value)
OX_INPUT_TYPED_SET(setNode, const Node&, ptr(value))
OX_INPUT_TYPED_SET(setBuffer, BufRef, value)
#undef OX_INPUT_TYPED_SET

// Assignment has no result to report a refusal with; the setter logs it.
#define OX_INPUT_ASSIGN(Param, setter)                                         \
    Input& Input::operator=(Param value)                                       \
    {                                                                          \
        setter(value);                                                         \
        return *this;                                                          \
    }
OX_INPUT_ASSIGN(bool, setBool)
OX_INPUT_ASSIGN(i64, setInt)
OX_INPUT_ASSIGN(u64, setUInt)
OX_INPUT_ASSIGN(double, setReal)
OX_INPUT_ASSIGN(const Vec2&, setVec2)
OX_INPUT_ASSIGN(const Vec3&, setVec3)
OX_INPUT_ASSIGN(const Vec4&, setVec4)
OX_INPUT_ASSIGN(const Pos2&, setPos2)
OX_INPUT_ASSIGN(const Pos3&, setPos3)
OX_INPUT_ASSIGN(const Quat&, setQuat)
OX_INPUT_ASSIGN(const Rgba&, setRgba)
OX_INPUT_ASSIGN(const Mat3&, setMat3)
OX_INPUT_ASSIGN(const Mat4&, setMat4)
OX_INPUT_ASSIGN(const char*, setString)
OX_INPUT_ASSIGN(const String&, setString)
OX_INPUT_ASSIGN(const Node&, setNode)
OX_INPUT_ASSIGN(BufRef, setBuffer)
#undef OX_INPUT_ASSIGN

Input& Input::operator=(int value)
{
    setInt(value);
    return *this;
}

#define OX_INPUT_AS(Ret, method, empty)                                   \
    Ret Input::method(bool eval, EvalCtx* ctx) const                      \
    {                                                                     \
        Ret value = empty;                                                \
        if (m_impl && m_impl->method(&value, eval, ctx))                  \
            return value;                                                 \
        return empty;                                                     \
    }
OX_AS_TYPES(OX_INPUT_AS)
#undef OX_INPUT_AS

Node Input::asNode(bool eval, EvalCtx* ctx) const
{
    interfaces::INode* value = nullptr;
    if (m_impl && m_impl->asNode(&value, eval, ctx))
        return Node(value);
    return Node();
}

OX_FORWARD(Input, String, valueToString, (), (), String())
OX_FORWARD(Input, String, defaultToString, (), (), String())
OX_FORWARD(Input, bool, isArray, (AttrType t), (t), false)
OX_FORWARD(Input, bool, isArrayElement, (AttrType t), (t), false)
OX_FORWARD(Input, bool, isObject, (), (), false)
OX_FORWARD(Input, bool, isObjectArray, (), (), false)

// Members and elements. The interface's const and non-const lookups differ (the
// non-const one may create an ad hoc member), so each form calls its own.
namespace {

interfaces::IInputContainer* members(interfaces::IInput* input)
{
    return static_cast<interfaces::IInputContainer*>(static_cast<impl::Input*>(input));
}

const interfaces::IInputContainer* constMembers(const interfaces::IInput* input)
{
    return static_cast<const interfaces::IInputContainer*>(static_cast<const impl::Input*>(input));
}

} // namespace

Input Input::createInput(String name, AttrType type)
{
    return m_impl ? Input(members(m_impl)->createInput(name, type)) : Input();
}

Input Input::createArray(String name, AttrType elementType)
{
    return m_impl ? Input(members(m_impl)->createArray(name, elementType)) : Input();
}

bool Input::hasInput(String name, AttrType type) const
{
    return m_impl && constMembers(m_impl)->hasInput(name, type);
}

bool Input::hasInput(u64 index, AttrType type) const
{
    return m_impl && constMembers(m_impl)->hasInput(index, type);
}

u64 Input::inputCount() const
{
    return m_impl ? constMembers(m_impl)->inputCount() : 0;
}

Input Input::input(String name) const
{
    return m_impl ? Input(constMembers(m_impl)->input(name)) : Input();
}

Input Input::input(String name)
{
    return m_impl ? Input(members(m_impl)->input(name)) : Input();
}

Input Input::operator[](String name) const
{
    return input(name);
}

Input Input::operator[](String name)
{
    return input(name);
}

Input Input::input(u64 index) const
{
    return m_impl ? Input(constMembers(m_impl)->input(index)) : Input();
}

Input Input::input(u64 index)
{
    return m_impl ? Input(members(m_impl)->input(index)) : Input();
}

Input Input::operator[](u64 index) const
{
    return input(index);
}

Input Input::operator[](u64 index)
{
    return input(index);
}

bool Input::removeInput(String name)
{
    return m_impl && members(m_impl)->removeInput(name);
}

bool Input::removeInput(u64 index)
{
    return m_impl && members(m_impl)->removeInput(index);
}

bool Input::removeLastInput()
{
    return m_impl && members(m_impl)->removeLastInput();
}

bool Input::clearInputs()
{
    return m_impl && members(m_impl)->clearInputs();
}

// Metadata: read through the input's own record only; never created here.
namespace {

interfaces::IAttrInfo* infoOf(interfaces::IInput* input)
{
    return input ? input->attrInfo() : nullptr;
}

} // namespace

#define OX_INFO_GET(Ret, method, params, args, empty)                         \
    Ret Input::method params const                                            \
    {                                                                         \
        interfaces::IAttrInfo* info = infoOf(m_impl);                         \
        return info ? Ret(info->method args) : Ret(empty);                    \
    }
#define OX_INFO_SET(method, Param)                                            \
    bool Input::method(Param value)                                           \
    {                                                                         \
        interfaces::IAttrInfo* info = infoOf(m_impl);                         \
        return info && info->method(value);                                   \
    }
OX_INFO_GET(u64, precision, (), (), 3)
OX_INFO_SET(setPrecision, u64)
OX_INFO_GET(double, step, (), (), 1.0)
OX_INFO_SET(setStep, double)
OX_INFO_GET(bool, realtime, (), (), true)
OX_INFO_SET(setRealtime, bool)
OX_INFO_GET(String, units, (), (), String())
OX_INFO_SET(setUnits, String)
OX_INFO_GET(bool, isEnum, (), (), false)
OX_INFO_GET(u64, enumItemCount, (), (), 0)
OX_INFO_GET(EnumItem, enumItem, (u64 index), (index), EnumItem())
OX_INFO_GET(EnumItem, findEnumItem, (String value), (value), EnumItem())
OX_INFO_GET(EnumItem, findEnumItem, (double value), (value), EnumItem())
OX_INFO_GET(EnumItem, findEnumItem, (i64 value), (value), EnumItem())
#undef OX_INFO_GET
#undef OX_INFO_SET

#define OX_ADD_ENUM(Param)                                                            \
    EnumItem Input::addEnumItem(Param value, String label, String help, String lang)  \
    {                                                                                 \
        interfaces::IAttrInfo* info = infoOf(m_impl);                                 \
        return info ? EnumItem(info->addEnumItem(value, label, help, lang)) : EnumItem(); \
    }
OX_ADD_ENUM(String)
OX_ADD_ENUM(double)
OX_ADD_ENUM(i64)
#undef OX_ADD_ENUM

EnumItem Input::findEnumItem(const char* value) const
{
    return findEnumItem(String(value));
}

EnumItem Input::addEnumItem(const char* value, String label, String help, String lang)
{
    return addEnumItem(String(value), label, help, lang);
}

// ---- Layout -----------------------------------------------------------------

OX_FORWARD(Layout, LayoutType, type, (), (), LayoutType::Invalid)
OX_FORWARD(Layout, String, name, (), (), String())
OX_FORWARD(Layout, String, path, (), (), String())
OX_FORWARD(Layout, String, label, (String l), (l), String())
OX_FORWARD(Layout, bool, expand, (), (), true)
OX_FORWARD(Layout, AttrType, attrType, (), (), AttrType::Null)
OX_FORWARD(Layout, AttrType, arrayType, (), (), AttrType::Null)
OX_FORWARD(Layout, u64, layoutCount, (), (), 0)
OX_FORWARD(Layout, bool, isInvalid, (), (), false)
OX_FORWARD(Layout, bool, isLayout, (), (), false)
OX_FORWARD(Layout, bool, isHeader, (), (), false)
OX_FORWARD(Layout, bool, isInput, (), (), false)
OX_FORWARD(Layout, bool, isObject, (), (), false)
OX_FORWARD(Layout, bool, isObjectArray, (), (), false)
OX_FORWARD(Layout, bool, isSeparator, (), (), false)

Layout Layout::layout(u64 index) const
{
    // The interface does not check the index; past the end is an empty handle.
    if (!m_impl || index >= m_impl->layoutCount())
        return Layout();
    return Layout(const_cast<interfaces::ILayout*>(m_impl->layout(index)));
}

// ---- EnumItem ---------------------------------------------------------------

OX_FORWARD(EnumItem, i64, index, (), (), -1)
OX_FORWARD(EnumItem, bool, isValid, (), (), false)
OX_FORWARD(EnumItem, i64, intValue, (), (), -1)
OX_FORWARD(EnumItem, double, realValue, (), (), -1.0)
OX_FORWARD(EnumItem, String, strValue, (), (), String())
OX_FORWARD(EnumItem, String, label, (String l), (l), String())
OX_FORWARD(EnumItem, String, help, (String l), (l), String())

#undef OX_AS_TYPES
#undef OX_ATTR_METHODS
#undef OX_FORWARD
#undef OX_FORWARD_MUT

} // namespace ox::tovra_sdk

// ---- lists ------------------------------------------------------------------
// The count is asked again on every pass, so a list stays within bounds when
// the container shrinks while it is being walked.

namespace ox::tovra_sdk {

InputVector Output::inputs() const
{
    InputVector result;
    for (u64 i = 0; m_impl && i < inputCount(); ++i)
        result.push_back(input(i));
    return result;
}

InputVector Input::inputs() const
{
    InputVector result;
    for (u64 i = 0; m_impl && i < inputCount(); ++i)
        result.push_back(input(i));
    return result;
}

EnumItemVector Input::enumItems() const
{
    EnumItemVector result;
    for (u64 i = 0; m_impl && i < enumItemCount(); ++i)
        result.push_back(enumItem(i));
    return result;
}

LayoutVector Layout::layouts() const
{
    LayoutVector result;
    for (u64 i = 0; m_impl && i < layoutCount(); ++i)
        result.push_back(layout(i));
    return result;
}

} // namespace ox::tovra_sdk
