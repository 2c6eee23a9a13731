// impl::Output: identity, metadata delegation, hash, evaluation and lifetime.
// The connection operations are in connections.cpp.

#include "attributes/output.h"

#include <cstring>

#include <ox/hash.h>
#include <ox/log.h>

#include <tovra_sdk/eval_ctx.h>

#include "attributes/attr_info.h"
#include "attributes/input.h"
#include "graph/node.h"

namespace ox::tovra_sdk::impl {

namespace {

// Each constructor below adds one and the destructor takes one off, so instanceCount() reports the
// outputs alive across all nodes. A new constructor must add one too, or the count drifts. It is
// atomic because it is shared by every output in the process.
std::atomic<i64> g_liveOutputs{0};

// Buffer is listed although buffer outputs exist: they need an element type, which only the
// constructor taking a DataType can record.
bool unsupportedOutputType(AttrType type)
{
    return type == AttrType::Node || type == AttrType::Buffer || type == AttrType::Array ||
           type == AttrType::Object;
}

} // namespace

Output::Output(Node* node, String name, AttrType type)
    : m_refCount(1), m_name(name), m_type(type), m_node(node)
{
    // An unsupported type is only logged. Construction still completes, and the output keeps the
    // type it was given.
    if (unsupportedOutputType(type))
        logError("Outputs of type %s are not supported.", attrTypeName(type));
    updatePath();
    g_liveOutputs.fetch_add(1);
}

Output::Output(Node* node, String name, DataType elementType)
    : m_refCount(1), m_name(name), m_type(AttrType::Buffer), m_bufferType(elementType),
      m_node(node)
{
    updatePath();
    g_liveOutputs.fetch_add(1);
}

// Copies identity and metadata but no connections: the clone starts with no fed inputs and a
// reference count of its own. Because the metadata record is shared, a label or help text set
// through one output shows up in the other.
Output::Output(Node* node, const Output& other)
    : interfaces::IOutput(), m_refCount(1), m_attrInfo(other.m_attrInfo), m_name(other.m_name),
      m_type(other.m_type), m_bufferType(other.m_bufferType), m_node(node)
{
    // The clone shares the definition's metadata.
    if (m_attrInfo)
        m_attrInfo->incRef();
    updatePath();
    g_liveOutputs.fetch_add(1);
}

Output::~Output()
{
    // The inputs fed by this output lose their link silently: the output only
    // goes when its node drops it, and nobody is left to tell.
    while (!m_inputs.empty()) {
        // Each entry in m_inputs carries a reference to its input. The entry is removed and the
        // back link cleared before decRef, since that call may drop the last reference and the
        // input must not be touched afterwards.
        Input* input = m_inputs.back();
        m_inputs.pop_back();
        input->m_output = nullptr;
        input->decRef();
    }
    if (m_attrInfo)
        m_attrInfo->decRef();
    m_attrInfo = nullptr;
    g_liveOutputs.fetch_sub(1);
}

i64 Output::instanceCount() { return g_liveOutputs.load(); }

void Output::incRef() { m_refCount.fetch_add(1); }

void Output::decRef()
{
    // fetch_sub returns the count before the subtraction, so 1 means this call brought it to 0.
    // Exactly one caller can see that value, so the delete runs once.
    if (m_refCount.fetch_sub(1) == 1)
        delete this;
}

// Neither takes a reference on the node nor rebuilds the path. The cached path keeps the old
// node's name until updatePath() runs.
void Output::setNode(Node* node)
{
    m_node = node;
}

void Output::updatePath()
{
    // Output "sum" on node "add1" gets the path "add1.sum"; without a node it is just "sum". The
    // text is cached, so renaming the node calls for another updatePath().
    m_path = m_node ? m_node->name() + "." + m_name : m_name;
}

// ---- IAttr ------------------------------------------------------------------

String Output::name() { return m_name; }
AttrType Output::type() { return m_type; }

String Output::typeString()
{
    if (m_type == AttrType::Buffer)
        return String(dataTypeName(m_bufferType)) + "[]";
    return String(attrTypeName(m_type));
}

String Output::desc()
{
    if (!m_node)
        return label("auto");
    return m_node->label("auto") + " : " + label("auto");
}

interfaces::INode* Output::node() { return m_node; }
String Output::path() { return m_path; }

u64 Output::index()
{
    if (m_node) {
        // The position is searched for on each call, not stored, so it stays right when the node's
        // outputs change. A negative result means the node does not list this output.
        const i64 i = m_node->m_outputs.find(this);
        if (i >= 0)
            return static_cast<u64>(i);
    }
    // 0 is also the valid index of a first output, so callers cannot tell this case from the
    // return value; only the log shows it.
    logError("Output::index() called on orphan output '%s', returning 0.", m_path.buf());
    return 0;
}

bool Output::isInput() { return false; }
bool Output::isOutput() { return true; }
bool Output::isBool() { return m_type == AttrType::Bool; }
bool Output::isInt() { return m_type == AttrType::Int; }
bool Output::isUInt() { return m_type == AttrType::UInt; }
bool Output::isReal() { return m_type == AttrType::Real; }
bool Output::isVec2() { return m_type == AttrType::Vec2; }
bool Output::isVec3() { return m_type == AttrType::Vec3; }
bool Output::isVec4() { return m_type == AttrType::Vec4; }
bool Output::isPos2() { return m_type == AttrType::Pos2; }
bool Output::isPos3() { return m_type == AttrType::Pos3; }
bool Output::isQuat() { return m_type == AttrType::Quat; }
bool Output::isRgba() { return m_type == AttrType::Rgba; }
bool Output::isMat3() { return m_type == AttrType::Mat3; }
bool Output::isMat4() { return m_type == AttrType::Mat4; }
bool Output::isString() { return m_type == AttrType::String; }
bool Output::isNode() { return m_type == AttrType::Node; }

bool Output::isBuffer(DataType elementType)
{
    if (m_type != AttrType::Buffer)
        return false;
    // DataType::Null acts as a wildcard that matches any element type, but only for buffer
    // outputs: a Real output has already returned false.
    return elementType == DataType::Null || m_bufferType == elementType;
}

interfaces::IAttrInfo* Output::attrInfo() { return m_attrInfo; }

// The output holds its own reference to the record, and null detaches the current one. The cast
// relies on the argument being an AttrInfo.
bool Output::setAttrInfo(interfaces::IAttrInfo* info)
{
    // Take before release, so setting the held record again is harmless.
    AttrInfo* p = static_cast<AttrInfo*>(info);
    if (p)
        p->incRef();
    if (m_attrInfo)
        m_attrInfo->decRef();
    m_attrInfo = p;
    return true;
}

bool Output::accepts(interfaces::INode* node) { return m_attrInfo ? m_attrInfo->accepts(node) : false; }

bool Output::accepts(String typeName)
{
    return m_attrInfo ? m_attrInfo->accepts(typeName) : false;
}

StringVector Output::accepted() { return m_attrInfo ? m_attrInfo->accepted() : StringVector(); }

// Unlike an input, an output never makes metadata of its own: its metadata
// comes from the node definition only.
bool Output::setAccepted(StringVector types)
{
    return m_attrInfo ? m_attrInfo->setAccepted(types) : false;
}

// There are two fallbacks: without metadata the raw name is returned, while metadata with an empty
// label gives the title-cased name.
String Output::label(String language)
{
    if (!m_attrInfo)
        return m_name;
    String text = m_attrInfo->label(language);
    return text.isEmpty() ? m_name.titleCased() : text;
}

bool Output::setLabel(String label, String language)
{
    return m_attrInfo ? m_attrInfo->setLabel(label, language) : false;
}

String Output::help(String language) { return m_attrInfo ? m_attrInfo->help(language) : String(); }

bool Output::setHelp(String help, String language)
{
    return m_attrInfo ? m_attrInfo->setHelp(help, language) : false;
}

u64 Output::hash(StringVector ignore)
{
    for (u64 i = 0; i < ignore.size(); ++i)
        if (ignore[i] == m_name)
            return 0;
    // Starting from the name keeps two outputs of the same node apart, as both mix in the same
    // node hash.
    u64 seed = m_name.hash();
    // The node's hash covers its inputs, so anything upstream that changes the
    // computed value changes this hash too.
    const u64 h = m_node ? m_node->hash(StringVector())
                         : String::format(static_cast<int>(m_type)).hash();
    // The node gets an empty ignore list, so the caller's names filter this output only. A hash of
    // 0 adds nothing and leaves the name's hash as the result.
    if (h != 0)
        seed = hashCombine(seed, h);
    return seed;
}

// ---- evaluation -------------------------------------------------------------

bool Output::evaluate(void* out, EvalCtx* ctx)
{
    if (ctx) {
        if (!m_node)
            return false;
        // The scope points the caller's context at this output and its node's
        // record, and puts both back however the procedure ends.
        EvalCtx::EvalScope scope(ctx, this);
        return m_node->nodeEval(ctx, out);
    }
    // Without a caller's context, a temporary one starting at this output lives just for this
    // call.
    EvalCtx temporary(this);
    if (!m_node)
        return false;
    return m_node->nodeEval(&temporary, out);
}

DataType Output::bufferType() { return m_bufferType; }

bool Output::asBuffer(BufRef* out, EvalCtx* ctx)
{
    // Refuses outputs without an element type, so nothing is evaluated into a BufRef for them.
    if (!m_node || m_bufferType == DataType::Null)
        return false;
    // Evaluation writes to a zeroed local that is copied out only on success, so a failed call
    // leaves the caller's BufRef unchanged.
    BufRef result;
    std::memset(static_cast<void*>(&result), 0, sizeof(result));
    if (!evaluate(&result, ctx))
        return false;
    *out = result;
    return true;
}

// These typed getters forward the pointer with no type check or conversion of their own. The
// caller picks the one that matches type().
bool Output::asString(String* out, EvalCtx* ctx) { return evaluate(out, ctx); }
bool Output::asMat4(math::MatT<4, double>* out, EvalCtx* ctx) { return evaluate(out, ctx); }
bool Output::asMat3(math::MatT<3, double>* out, EvalCtx* ctx) { return evaluate(out, ctx); }
bool Output::asRgba(math::RgbaT<double>* out, EvalCtx* ctx) { return evaluate(out, ctx); }
bool Output::asQuat(math::QuatT<double>* out, EvalCtx* ctx) { return evaluate(out, ctx); }
bool Output::asPos3(math::PosT<3, double>* out, EvalCtx* ctx) { return evaluate(out, ctx); }
bool Output::asPos2(math::PosT<2, double>* out, EvalCtx* ctx) { return evaluate(out, ctx); }
bool Output::asVec4(math::VecT<4, double>* out, EvalCtx* ctx) { return evaluate(out, ctx); }
bool Output::asVec3(math::VecT<3, double>* out, EvalCtx* ctx) { return evaluate(out, ctx); }
bool Output::asVec2(math::VecT<2, double>* out, EvalCtx* ctx) { return evaluate(out, ctx); }
bool Output::asReal(double* out, EvalCtx* ctx) { return evaluate(out, ctx); }
bool Output::asUInt(u64* out, EvalCtx* ctx) { return evaluate(out, ctx); }
bool Output::asInt(i64* out, EvalCtx* ctx) { return evaluate(out, ctx); }
bool Output::asBool(bool* out, EvalCtx* ctx) { return evaluate(out, ctx); }

bool Output::isNullType() { return m_type == AttrType::Null; }

bool Output::evaluateInto(void* out, EvalCtx* ctx) { return evaluate(out, ctx); }

} // namespace ox::tovra_sdk::impl
