#pragma once
// impl::Output: one named, typed output of a scene node.
//
// An output holds no value; reads ask the owning node's evaluate procedure to
// compute it in a context that names this output. It keeps the inputs fed by it
// (one reference each) so that a connected input outlives its own container
// while the link exists; the output's back pointer to its node holds nothing.

#include <atomic>

#include <ox/data_type.h>
#include <ox/ds/vector.h>
#include <ox/string.h>
#include <ox/string_vector.h>

#include <tovra_sdk/attr_type.h>
#include <tovra_sdk/interfaces/ioutput.h>

namespace ox::tovra_sdk::impl {

class Node;
class Input;
class AttrInfo;
class PendingLinks;

class Output : public interfaces::IOutput {
public:
    // An output of type; Node, Buffer, Array and Object are reported as
    // unsupported but the output is made all the same.
    Output(Node* node, String name, AttrType type);
    // A Buffer output whose elements are of elementType.
    Output(Node* node, String name, DataType elementType);
    // The output of a cloned node: same metadata (shared), name, type and
    // element type as other; no connections.
    Output(Node* node, const Output& other);

    Output(const Output&) = delete;
    Output& operator=(const Output&) = delete;

    // Number of live outputs in the process.
    static i64 instanceCount();

    // IAttr
    String name() override;
    AttrType type() override;
    String typeString() override;
    String desc() override;
    interfaces::INode* node() override;
    String path() override;
    u64 index() override;
    bool isInput() override;
    bool isOutput() override;
    bool isBool() override;
    bool isInt() override;
    bool isUInt() override;
    bool isReal() override;
    bool isVec2() override;
    bool isVec3() override;
    bool isVec4() override;
    bool isPos2() override;
    bool isPos3() override;
    bool isQuat() override;
    bool isRgba() override;
    bool isMat3() override;
    bool isMat4() override;
    bool isString() override;
    bool isNode() override;
    bool isBuffer(DataType elementType) override;
    interfaces::IAttrInfo* attrInfo() override;
    bool setAttrInfo(interfaces::IAttrInfo* info) override;
    bool accepts(interfaces::INode* node) override;
    bool accepts(String typeName) override;
    StringVector accepted() override;
    bool setAccepted(StringVector typeNames) override;
    String label(String language) override;
    bool setLabel(String text, String language) override;
    String help(String language) override;
    bool setHelp(String text, String language) override;
    ~Output() override;
    u64 hash(StringVector ignore) override;

    // IOutput
    bool canConnect(interfaces::IInput* input) override;
    bool connect(interfaces::IInput* input) override;
    void disconnect(interfaces::IInput* input) override;
    bool connected() override;
    bool connectedTo(interfaces::IInput* input) override;
    DataType bufferType() override;
    u64 inputCount() override;
    interfaces::IInput* input(u64 index) override;
    bool asBuffer(BufRef* out, EvalCtx* ctx) override;
    bool asString(String* out, EvalCtx* ctx) override;
    bool asMat4(math::MatT<4, double>* out, EvalCtx* ctx) override;
    bool asMat3(math::MatT<3, double>* out, EvalCtx* ctx) override;
    bool asRgba(math::RgbaT<double>* out, EvalCtx* ctx) override;
    bool asQuat(math::QuatT<double>* out, EvalCtx* ctx) override;
    bool asPos3(math::PosT<3, double>* out, EvalCtx* ctx) override;
    bool asPos2(math::PosT<2, double>* out, EvalCtx* ctx) override;
    bool asVec4(math::VecT<4, double>* out, EvalCtx* ctx) override;
    bool asVec3(math::VecT<3, double>* out, EvalCtx* ctx) override;
    bool asVec2(math::VecT<2, double>* out, EvalCtx* ctx) override;
    bool asReal(double* out, EvalCtx* ctx) override;
    bool asUInt(u64* out, EvalCtx* ctx) override;
    bool asInt(i64* out, EvalCtx* ctx) override;
    bool asBool(bool* out, EvalCtx* ctx) override;
    bool isNullType() override;
    bool evaluateInto(void* out, EvalCtx* ctx) override;

    // IRefCounted: the count starts at 1 (the creator's reference, which the
    // node's output list keeps); the release that reaches 0 destroys.
    void incRef() override;
    void decRef() override;

    // Implementation side, for nodes and inputs.
    Node* ownerNode() const { return m_node; }
    // The owning node detaches its outputs (null) before releasing them, so
    // nothing done later reaches a dying node.
    void setNode(Node* node);
    // Rebuilds the path from the node's current name (after a rename).
    void updatePath();
    AttrInfo* info() const { return m_attrInfo; }
    const String& nameRef() const { return m_name; }
    const String& pathRef() const { return m_path; }

    // The checks shared by both sides of a connection, without messages; the
    // cycle check is answered by links when given (a reader's batch).
    static bool connectionAllowed(Input* input, Output* output, PendingLinks* links = nullptr);
    // Links input to this output: takes it from its previous output, lists it
    // here with one reference, points it here and notifies its node. A link
    // made for a batch (links) is not counted as a change to it.
    bool link(Input* input, PendingLinks* links = nullptr);
    // Removes every occurrence of input from the table without touching the
    // input or releasing references; returns how many were removed.
    u64 unlist(Input* input);

private:
    bool evaluate(void* out, EvalCtx* ctx);

    std::atomic<i32> m_refCount{0};
    AttrInfo* m_attrInfo = nullptr;
    String m_name;
    AttrType m_type = AttrType::Null;
    DataType m_bufferType = DataType::Null;
    Node* m_node = nullptr;
    String m_path;
    ds::Vector<Input*> m_inputs;
};

} // namespace ox::tovra_sdk::impl
