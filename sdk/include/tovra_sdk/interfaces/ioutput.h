#pragma once
// The interface of one named, typed output of a scene node.
//
// An output stores no value: every read asks the owning node to compute it in
// an evaluation context. The first operations are IAttr's (shared with inputs);
// the rest follow in a fixed slot order shared with code built separately:
// never reorder them, only append.

#include <ox/data_type.h>
#include <ox/math.h>
#include <ox/refcounted.h>
#include <ox/string.h>
#include <ox/types.h>

#include <tovra_sdk/interfaces/iinput.h>

namespace ox::tovra_sdk {

class EvalCtx;

namespace interfaces {

class IInput;

class OX_API IOutput : public IAttr, public ox::IRefCounted {
public:
    // Connections (a connected input takes its value from this output).
    // Whether input may be connected here: both have nodes, the nodes differ and
    // share a scene, the types are compatible and no cycle would close.
    virtual bool canConnect(IInput* input) = 0;
    // Connects input, moving it from any other output; false (with a logged
    // reason, except for a missing or identical node) when refused.
    virtual bool connect(IInput* input) = 0;
    // Removes input from this output's connections; nothing when not listed.
    virtual void disconnect(IInput* input) = 0;
    // True when at least one input is connected.
    virtual bool connected() = 0;
    // True when input is among the connected ones (by identity); false for null.
    virtual bool connectedTo(IInput* input) = 0;

    // Element type of a Buffer output, Null for every other type.
    virtual ox::DataType bufferType() = 0;
    // Number of connected inputs, and the connected input at index (no added
    // reference; null with a logged error when index is out of range).
    virtual u64 inputCount() = 0;
    virtual IInput* input(u64 index) = 0;

    // Evaluation: the owning node computes this output into *out in ctx (a
    // temporary plain context when ctx is null). False when the output has no
    // node or the node's procedure fails. Ask only for the output's own type.
    virtual bool asBuffer(ox::BufRef* out, EvalCtx* ctx) = 0;
    virtual bool asString(ox::String* out, EvalCtx* ctx) = 0;
    virtual bool asMat4(ox::math::MatT<4, double>* out, EvalCtx* ctx) = 0;
    virtual bool asMat3(ox::math::MatT<3, double>* out, EvalCtx* ctx) = 0;
    virtual bool asRgba(ox::math::RgbaT<double>* out, EvalCtx* ctx) = 0;
    virtual bool asQuat(ox::math::QuatT<double>* out, EvalCtx* ctx) = 0;
    virtual bool asPos3(ox::math::PosT<3, double>* out, EvalCtx* ctx) = 0;
    virtual bool asPos2(ox::math::PosT<2, double>* out, EvalCtx* ctx) = 0;
    virtual bool asVec4(ox::math::VecT<4, double>* out, EvalCtx* ctx) = 0;
    virtual bool asVec3(ox::math::VecT<3, double>* out, EvalCtx* ctx) = 0;
    virtual bool asVec2(ox::math::VecT<2, double>* out, EvalCtx* ctx) = 0;
    virtual bool asReal(double* out, EvalCtx* ctx) = 0;
    virtual bool asUInt(u64* out, EvalCtx* ctx) = 0;
    virtual bool asInt(i64* out, EvalCtx* ctx) = 0;
    virtual bool asBool(bool* out, EvalCtx* ctx) = 0;

    // True when the output's type is Null.
    virtual bool isNullType() = 0;
    // The same evaluation as the typed getters, into untyped memory that must
    // have the layout of the output's type.
    virtual bool evaluateInto(void* out, EvalCtx* ctx) = 0;

protected:
    ~IOutput() override = default;
};

} // namespace interfaces
} // namespace ox::tovra_sdk
