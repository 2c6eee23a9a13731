#pragma once
// The node library's side of the C interface: the instance-record bindings
// every node type is built from, and the generic Init, Prep, Eval and Free
// steps that bind them by name, read their constants and free them.
//
// A node type's functions are exported with C linkage under names built from
// the type's name (numberInit, numberEval, ...); the scene looks them up at
// run time. A record is a plain structure whose input bindings come first,
// then its output bindings, then whatever the type precomputes at Prep. It
// lists its bindings once, in record order, in a `bindings()` member that
// returns a tuple of references; everything generic works from that list.
//
// Eval runs on many render threads at once for the same node: it only reads
// the record. Init, Prep, Free and Changed run on the thread that edits the
// scene. Nothing here throws across the C boundary.

#include <new>
#include <tuple>
#include <type_traits>

#include <ox/data_type.h>
#include <ox/log.h>
#include <ox/math.h>
#include <ox/string.h>
#include <ox/string_vector.h>

#include <tovra_sdk/tovra_sdk.h>

// Every exported procedure of the library: C linkage, visible from the module.
#define TOVRA_NODE_API extern "C" __attribute__((visibility("default")))

namespace ox::nodes {

namespace sdk = ox::tovra_sdk;
using sdk::AttrType;
using sdk::EvalCtx;
using INode = sdk::interfaces::INode;
using IInput = sdk::interfaces::IInput;
using IOutput = sdk::interfaces::IOutput;

using Vec2 = math::VecT<2, double>;
using Vec3 = math::VecT<3, double>;
using Vec4 = math::VecT<4, double>;
using Pos2 = math::PosT<2, double>;
using Pos3 = math::PosT<3, double>;
using Quat = math::QuatT<double>;
using Rgba = math::RgbaT<double>;
using Mat3 = math::MatT<3, double>;
using Mat4 = math::MatT<4, double>;

// The storage of each value type: what a binding's constant holds and what
// Eval writes for an output of that type.
template <AttrType T>
struct AttrStorage;
template <> struct AttrStorage<AttrType::Bool> { using type = bool; };
template <> struct AttrStorage<AttrType::Int> { using type = i64; };
template <> struct AttrStorage<AttrType::UInt> { using type = u64; };
template <> struct AttrStorage<AttrType::Real> { using type = double; };
template <> struct AttrStorage<AttrType::Vec2> { using type = Vec2; };
template <> struct AttrStorage<AttrType::Vec3> { using type = Vec3; };
template <> struct AttrStorage<AttrType::Vec4> { using type = Vec4; };
template <> struct AttrStorage<AttrType::Pos2> { using type = Pos2; };
template <> struct AttrStorage<AttrType::Pos3> { using type = Pos3; };
template <> struct AttrStorage<AttrType::Quat> { using type = Quat; };
template <> struct AttrStorage<AttrType::Rgba> { using type = Rgba; };
template <> struct AttrStorage<AttrType::Mat3> { using type = Mat3; };
template <> struct AttrStorage<AttrType::Mat4> { using type = Mat4; };
template <> struct AttrStorage<AttrType::String> { using type = String; };
template <> struct AttrStorage<AttrType::Node> { using type = INode*; };
template <> struct AttrStorage<AttrType::Buffer> { using type = BufRef; };
template <AttrType T>
using AttrStorageT = typename AttrStorage<T>::type;

// The typed read of an input, one overload per storage type.
bool readInput(IInput* input, bool* out, bool eval, EvalCtx* ctx);
bool readInput(IInput* input, i64* out, bool eval, EvalCtx* ctx);
bool readInput(IInput* input, u64* out, bool eval, EvalCtx* ctx);
bool readInput(IInput* input, double* out, bool eval, EvalCtx* ctx);
bool readInput(IInput* input, Vec2* out, bool eval, EvalCtx* ctx);
bool readInput(IInput* input, Vec3* out, bool eval, EvalCtx* ctx);
bool readInput(IInput* input, Vec4* out, bool eval, EvalCtx* ctx);
bool readInput(IInput* input, Pos2* out, bool eval, EvalCtx* ctx);
bool readInput(IInput* input, Pos3* out, bool eval, EvalCtx* ctx);
bool readInput(IInput* input, Quat* out, bool eval, EvalCtx* ctx);
bool readInput(IInput* input, Rgba* out, bool eval, EvalCtx* ctx);
bool readInput(IInput* input, Mat3* out, bool eval, EvalCtx* ctx);
bool readInput(IInput* input, Mat4* out, bool eval, EvalCtx* ctx);
bool readInput(IInput* input, String* out, bool eval, EvalCtx* ctx);
bool readInput(IInput* input, INode** out, bool eval, EvalCtx* ctx);
bool readInput(IInput* input, BufRef* out, bool eval, EvalCtx* ctx);

// The node's input of that name (found without regard to case), bare: the
// node owns its inputs and outlives every record bound to them.
IInput* findInput(INode* node, const String& name);
IOutput* findOutput(INode* node, const String& name);
bool isConnected(IInput* input);

// Binding steps shared by every value type; the messages are the library's.
namespace detail {
// Looks the input up and checks its type; logs and returns null on failure.
IInput* bindInput(INode* node, const String& name, AttrType type);
// The Prep check of a binding that Init could not bind.
void reportUnbound(const String& name);
void reportPrepFailure(const String& name);
} // namespace detail

// One input a record reads. The constant is the input's own value as read at
// the last Prep; Eval uses it whenever the input is not connected.
template <AttrType T>
struct NodeInputBinding {
    using Value = AttrStorageT<T>;
    static constexpr AttrType type = T;

    String inputName;
    IInput* input = nullptr;
    Value constant{};
    u8 isConstant = 1;
    u8 isUvCoord = 0;

    explicit NodeInputBinding(const char* name) : inputName(name) {}

    void reset()
    {
        input = nullptr;
        constant = Value{};
        isConstant = 0;
        isUvCoord = 0;
    }

    bool bind(INode* node)
    {
        reset();
        input = detail::bindInput(node, inputName, T);
        if (!input)
            return false;
        isUvCoord = inputName == "uvCoord" ? 1 : 0;
        return true;
    }

    // Reads the constant, without evaluating through the connection, and
    // decides whether Eval may use it as it stands.
    bool prep()
    {
        if (!input) {
            detail::reportUnbound(inputName);
            return false;
        }
        isConstant = (isUvCoord || isConnected(input)) ? 0 : 1;
        if (!readInput(input, &constant, false, nullptr)) {
            detail::reportPrepFailure(inputName);
            return false;
        }
        return true;
    }

    bool connected() const { return input && isConnected(input); }

    // The value at an evaluation: the constant, or the connected output
    // evaluated in ctx with the constant as fallback.
    Value value(EvalCtx* ctx) const
    {
        if (isConstant || !input)
            return constant;
        Value v{};
        if (readInput(input, &v, true, ctx))
            return v;
        return constant;
    }

    // A setting derived at Prep: the constant, or the connection evaluated
    // once without a context.
    Value prepValue() const { return value(nullptr); }
};

using InBool = NodeInputBinding<AttrType::Bool>;
using InInt = NodeInputBinding<AttrType::Int>;
using InUInt = NodeInputBinding<AttrType::UInt>;
using InReal = NodeInputBinding<AttrType::Real>;
using InVec2 = NodeInputBinding<AttrType::Vec2>;
using InVec3 = NodeInputBinding<AttrType::Vec3>;
using InVec4 = NodeInputBinding<AttrType::Vec4>;
using InPos2 = NodeInputBinding<AttrType::Pos2>;
using InPos3 = NodeInputBinding<AttrType::Pos3>;
using InRgba = NodeInputBinding<AttrType::Rgba>;
using InMat3 = NodeInputBinding<AttrType::Mat3>;
using InMat4 = NodeInputBinding<AttrType::Mat4>;
using InString = NodeInputBinding<AttrType::String>;
using InNode = NodeInputBinding<AttrType::Node>;
using InBuffer = NodeInputBinding<AttrType::Buffer>;

// One output a record serves.
struct NodeOutputBinding {
    String outputName;
    IOutput* output = nullptr;

    explicit NodeOutputBinding(const char* name) : outputName(name) {}

    void reset() { output = nullptr; }
    bool bind(INode* node);
    // Whether ctx is evaluating this output (pointer identity).
    bool is(const EvalCtx* ctx) const { return output != nullptr && ctx->output() == output; }
};

using Out = NodeOutputBinding;

template <class B>
inline constexpr bool isOutputBinding = std::is_same_v<std::remove_cvref_t<B>, NodeOutputBinding>;

// Binds every input of the record in order, then every output; stops at the
// first failure, leaving the later bindings unbound.
template <class R>
bool bindRecord(INode* node, R& record)
{
    return std::apply(
        [node](auto&... b) {
            bool ok = true;
            // Later bindings of a failed Init are left unbound, never holding
            // a handle from an earlier binding of a reused record.
            const auto pass = [&](auto& binding, bool outputs) {
                if constexpr (isOutputBinding<decltype(binding)>) {
                    if (!outputs)
                        return;
                } else if (outputs) {
                    return;
                }
                if (ok)
                    ok = binding.bind(node);
                else
                    binding.reset();
            };
            (pass(b, false), ...);
            (pass(b, true), ...);
            return ok;
        },
        record.bindings());
}

// Prep of every input binding of the record, in order.
template <class R>
bool prepBindings(R& record)
{
    return std::apply(
        [](auto&... b) {
            bool ok = true;
            const auto one = [&](auto& binding) {
                if constexpr (!isOutputBinding<decltype(binding)>)
                    ok = ok && binding.prep();
            };
            (one(b), ...);
            return ok;
        },
        record.bindings());
}

namespace detail {
bool reportNullInitNode();
bool reportNullPrepNode();
bool reportNullPrepData();
} // namespace detail

// Init: the record in the slot is reused (a reloaded library rebinds it),
// a missing one is made; then every binding is bound by name.
template <class R>
bool recordInit(INode* node, void** userData)
{
    if (!node)
        return detail::reportNullInitNode();
    if (!userData)
        return false;
    if (!*userData) {
        R* record = new (std::nothrow) R();
        if (!record)
            return false;
        *userData = record;
    }
    return bindRecord(node, *static_cast<R*>(*userData));
}

// The convention of Prep for every binding; the record, ready for the type's
// own precomputation, or null (logged) when the record cannot be prepared.
template <class R>
R* recordPrep(INode* node, void* userData)
{
    if (!node) {
        detail::reportNullPrepNode();
        return nullptr;
    }
    if (!userData) {
        detail::reportNullPrepData();
        return nullptr;
    }
    R* record = static_cast<R*>(userData);
    return prepBindings(*record) ? record : nullptr;
}

template <class R>
bool recordFree(INode*, void** userData)
{
    if (userData && *userData) {
        delete static_cast<R*>(*userData);
        *userData = nullptr;
    }
    return true;
}

// The record an evaluation reads, or null when the context has none.
template <class R>
const R* evalRecord(const EvalCtx* ctx)
{
    if (!ctx || !ctx->hasData())
        return nullptr;
    return static_cast<const R*>(ctx->data());
}

// Writes an output value to the caller's storage; false for a null out.
template <class T>
bool writeOut(void* out, const T& value)
{
    if (!out)
        return false;
    *static_cast<T*>(out) = value;
    return true;
}

} // namespace ox::nodes

// Init and Free of a type whose record needs nothing beyond its bindings, and
// its Prep when that is the convention alone.
#define TOVRA_NODE_INIT_FREE(type, Record)                                                       \
    TOVRA_NODE_API bool type##Init(ox::nodes::INode* node, void** userData)                      \
    {                                                                                            \
        return ox::nodes::recordInit<Record>(node, userData);                                    \
    }                                                                                            \
    TOVRA_NODE_API bool type##Free(ox::nodes::INode* node, void** userData)                      \
    {                                                                                            \
        return ox::nodes::recordFree<Record>(node, userData);                                    \
    }

#define TOVRA_NODE_PREP(type, Record)                                                            \
    TOVRA_NODE_API bool type##Prep(ox::nodes::INode* node, void* userData)                       \
    {                                                                                            \
        return ox::nodes::recordPrep<Record>(node, userData) != nullptr;                         \
    }
