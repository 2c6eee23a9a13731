// impl::Input: identity, path, type queries, metadata delegation, typed
// getters, hash and lifecycle. Containers (arrays, objects), cloning, limits,
// value text, setters and connections live in their own files.

#include "attributes/input.h"

#include <cmath>
#include <cstdlib>

#include <ox/hash.h>
#include <ox/log.h>

#include <tovra_sdk/eval_ctx.h>

#include "attributes/attr_info.h"
#include "graph/node.h"
#include "attributes/output.h"

namespace ox::tovra_sdk::impl {

namespace {

// Raised by both constructors and lowered by the destructor, so it equals the number of inputs
// alive and a leak shows up as a remainder in instanceCount. A new constructor has to raise it as
// well.
std::atomic<i64> g_liveInputs{0};

// Typed reads of a value record, one overload per getter type.
bool readAs(const Value& v, bool* out) { return v.asBool(out); }
// The type of out selects the overload, which lets the one readValue template serve the getters
// that convert. Node and buffer have no overload here because asNode and asBuffer do their own
// reading.
bool readAs(const Value& v, i64* out) { return v.asInt(out); }
bool readAs(const Value& v, u64* out) { return v.asUInt(out); }
bool readAs(const Value& v, double* out) { return v.asReal(out); }
bool readAs(const Value& v, math::VecT<2, double>* out) { return v.asVec2(out); }
bool readAs(const Value& v, math::VecT<3, double>* out) { return v.asVec3(out); }
bool readAs(const Value& v, math::VecT<4, double>* out) { return v.asVec4(out); }
bool readAs(const Value& v, math::PosT<2, double>* out) { return v.asPos2(out); }
bool readAs(const Value& v, math::PosT<3, double>* out) { return v.asPos3(out); }
bool readAs(const Value& v, math::QuatT<double>* out) { return v.asQuat(out); }
bool readAs(const Value& v, math::RgbaT<double>* out) { return v.asRgba(out); }
bool readAs(const Value& v, math::MatT<3, double>* out) { return v.asMat3(out); }
bool readAs(const Value& v, math::MatT<4, double>* out) { return v.asMat4(out); }
bool readAs(const Value& v, String* out) { return v.asString(out); }

// The output's getter of the same type.
bool evalAs(Output* o, bool* out, EvalCtx* ctx) { return o->asBool(out, ctx); }
// Same selection by pointer type, but it runs the connected output. readValue uses it only when
// the output's type equals the getter's type.
bool evalAs(Output* o, i64* out, EvalCtx* ctx) { return o->asInt(out, ctx); }
bool evalAs(Output* o, u64* out, EvalCtx* ctx) { return o->asUInt(out, ctx); }
bool evalAs(Output* o, double* out, EvalCtx* ctx) { return o->asReal(out, ctx); }
bool evalAs(Output* o, math::VecT<2, double>* out, EvalCtx* ctx) { return o->asVec2(out, ctx); }
bool evalAs(Output* o, math::VecT<3, double>* out, EvalCtx* ctx) { return o->asVec3(out, ctx); }
bool evalAs(Output* o, math::VecT<4, double>* out, EvalCtx* ctx) { return o->asVec4(out, ctx); }
bool evalAs(Output* o, math::PosT<2, double>* out, EvalCtx* ctx) { return o->asPos2(out, ctx); }
bool evalAs(Output* o, math::PosT<3, double>* out, EvalCtx* ctx) { return o->asPos3(out, ctx); }
bool evalAs(Output* o, math::QuatT<double>* out, EvalCtx* ctx) { return o->asQuat(out, ctx); }
bool evalAs(Output* o, math::RgbaT<double>* out, EvalCtx* ctx) { return o->asRgba(out, ctx); }
bool evalAs(Output* o, math::MatT<3, double>* out, EvalCtx* ctx) { return o->asMat3(out, ctx); }
bool evalAs(Output* o, math::MatT<4, double>* out, EvalCtx* ctx) { return o->asMat4(out, ctx); }
bool evalAs(Output* o, String* out, EvalCtx* ctx) { return o->asString(out, ctx); }

// Output types whose computed value a getter of target converts (the
// non-String types that may feed target, target itself included).
bool evaluatesFor(AttrType target, AttrType source)
{
    // A false result is no error: readValue then ignores the connection and reads the stored
    // value. A String getter, for example, uses a connected String output through the direct path,
    // but with a Real output connected it returns the input's own value.
    switch (target) {
    case AttrType::Bool:
        return isScalarType(source);
    case AttrType::Int:
    case AttrType::UInt:
    case AttrType::Real:
        return isScalarType(source) || source == AttrType::Real;
    case AttrType::String:
        return false;
    default:
        break;
    }
    // A single Real may feed a vector getter; the conversion happens later, in readAs. Matrices
    // below take matrices only.
    if (isVectorType(target))
        return source == AttrType::Real || isVectorType(source);
    if (isMatrixType(target))
        return isMatrixType(source);
    // Types such as Node and Buffer end here; their getters do not go through readValue.
    return false;
}

const char* typeName(AttrType t) { return attrTypeName(t); }

} // namespace

// ---- lifecycle ----------------------------------------------------------------

Input::Input(Node* node, Input* parent, String name, AttrType type, AttrType elementType)
    : m_name(name), m_node(node), m_parent(parent), m_value(type)
{
    // The element type lives in the value's payload, where isArray, arrayType and typeString look
    // for it. For any other type the argument is ignored.
    if (type == AttrType::Array)
        m_value.payload.children.elemType = elementType;
    // Decided once here and read by asVec2 on each evaluation, in place of a query to the node.
    m_onTexformNode = node != nullptr && node->isTypeOf(String("texform"));
    m_isUvCoord = m_name == "uvCoord";
    // The creator owns this first reference and gives it up with decRef.
    m_refCount.store(1);
    // Needs the name, node, parent and value already in place, and builds on the parent's path,
    // which must be current by now.
    updatePath();
    syncChildCount();
    g_liveInputs.fetch_add(1);
}

// Makes an input that shares the source's metadata but belongs to a new node and parent. The
// connection is not taken over, and neither the path nor the child count is computed here, so the
// cloning code has to run updatePath and syncChildCount once the copy is in its place.
Input::Input(const Input& source, Node* newNode, Input* newParent)
    : m_attrInfo(source.m_attrInfo), m_name(source.m_name), m_node(newNode), m_parent(newParent),
      m_value(source.m_value), m_onTexformNode(source.m_onTexformNode),
      m_isUvCoord(source.m_isUvCoord)
{
    // The copied pointer is a second holder of the same record; without this reference the two
    // destructors would release it once too often.
    if (m_attrInfo)
        m_attrInfo->incRef();
    // The count is not copied: the clone has one owner, however many the source has.
    m_refCount.store(1);
    g_liveInputs.fetch_add(1);
}

Input::~Input()
{
    // Both are back pointers without a reference, so they are simply dropped.
    m_node = nullptr;
    m_parent = nullptr;
    // Children kept alive by a connection must not point back at this record
    // once it is gone: detach and disconnect them before releasing them.
    if (m_value.type == AttrType::Array || m_value.type == AttrType::Object)
        detachChildren();
    // Must follow detachChildren, which still needs the list of children that this call releases.
    m_value.clear();
    if (m_attrInfo)
        m_attrInfo->decRef();
    m_attrInfo = nullptr;
    g_liveInputs.fetch_sub(1);
}

i64 Input::instanceCount() { return g_liveInputs.load(); }

void Input::incRef() { m_refCount.fetch_add(1); }

// fetch_sub returns the count before the decrement, so 1 means this was the last reference. With
// two holders the first call sees 2 and leaves the object alive. The caller must not touch the
// input afterwards.
void Input::decRef()
{
    if (m_refCount.fetch_sub(1) == 1)
        delete this;
}

// ---- identity and path -----------------------------------------------------------

String Input::name() { return m_name; }
AttrType Input::type() { return m_value.type; }
interfaces::INode* Input::node() { return m_node; }
String Input::path() { return m_path; }
bool Input::isMeta() { return m_isMeta != 0; }
Input* Input::parent() { return m_parent; }

// An array element is appended without a dot, other inputs with one. On node mat1, an array layers
// gets mat1.layers, its element named [0] gets mat1.layers[0], and a child color of that element
// gets mat1.layers[0].color. With neither parent nor node the prefix is empty and the path starts
// with the dot.
void Input::updateOwnPath()
{
    if (m_parent && m_parent->m_value.type == AttrType::Array) {
        m_path = m_parent->m_path + m_name;
    } else {
        String prefix = m_parent ? m_parent->m_path : (m_node ? m_node->m_name : String());
        m_path = prefix + "." + m_name;
    }
    // A plain substring test on the full path, so everything below a _meta input counts as meta
    // too. hash leaves such inputs out.
    m_isMeta = m_path.contains(String("._meta"), true);
}

// The own path comes first because each child builds on it; the other order would give the
// children the old prefix.
void Input::updatePath()
{
    updateOwnPath();
    if (m_value.type == AttrType::Array || m_value.type == AttrType::Object) {
        for (u64 i = 0; i < m_value.payload.children.count; ++i)
            m_value.payload.children.items[i]->updatePath();
    }
}

void Input::rename(String name)
{
    m_name = name;
    // asVec2 depends on this flag, so it has to follow the name. Descendants carry the name in
    // their paths, hence the full updatePath.
    m_isUvCoord = m_name == "uvCoord";
    updatePath();
}

// Passes the node down the whole subtree, so that a child and its container never name different
// owners. Paths are left alone; updatePath rebuilds them.
void Input::setOwnerNode(Node* node)
{
    m_node = node;
    if (m_value.type == AttrType::Array || m_value.type == AttrType::Object) {
        for (u64 i = 0; i < m_value.payload.children.count; ++i)
            m_value.payload.children.items[i]->setOwnerNode(node);
    }
}

// Copies the payload's count into m_childCount. The copy does not follow the list by itself, so
// call this after children are added or removed. The type is checked first because the children
// part of the payload has meaning only for containers.
void Input::syncChildCount()
{
    const bool container = m_value.type == AttrType::Array || m_value.type == AttrType::Object;
    m_childCount = container ? m_value.payload.children.count : 0;
}

// Finds the position by comparing pointers, so equal names do not matter, at a cost that grows
// with the number of siblings. The parent takes precedence over the node: a nested input has both,
// and its position counts within the parent.
u64 Input::index()
{
    if (m_parent) {
        const Value& pv = m_parent->m_value;
        if (pv.type == AttrType::Array || pv.type == AttrType::Object) {
            for (u64 i = 0; i < pv.payload.children.count; ++i)
                if (pv.payload.children.items[i] == this)
                    return i;
        }
    } else if (m_node) {
        for (u64 i = 0; i < m_node->m_inputs.size(); ++i)
            if (m_node->m_inputs[i] == this)
                return i;
    }
    // Also reached when the parent or node exists but does not list this input. The 0 returned
    // equals the index of a real first input, so only the log tells them apart.
    logError("Input::index() called on orphan input '%s', returning 0.", m_path.buf());
    return 0;
}

// ---- type queries --------------------------------------------------------------

String Input::typeString()
{
    switch (m_value.type) {
    case AttrType::Buffer: {
        // The declared element type comes from the metadata, not the held data.
        AttrInfo* info = readableInfo();
        // Used when neither the input nor its array has metadata; the result is then Null[].
        const char* elem = "Null";
        if (info) {
            BufRef ref;
            // The result is not tested: ref starts fresh, and its type is read either way.
            info->defaultBuffer(&ref);
            elem = dataTypeName(ref.type);
        }
        return String(elem) + "[]";
    }
    case AttrType::Array:
        return String(typeName(m_value.payload.children.elemType)) + "[]";
    default:
        return String(typeName(m_value.type));
    }
}

bool Input::isInput() { return true; }
bool Input::isOutput() { return false; }
bool Input::isBool() { return m_value.type == AttrType::Bool; }
bool Input::isInt() { return m_value.type == AttrType::Int; }
bool Input::isUInt() { return m_value.type == AttrType::UInt; }
bool Input::isReal() { return m_value.type == AttrType::Real; }
bool Input::isVec2() { return m_value.type == AttrType::Vec2; }
bool Input::isVec3() { return m_value.type == AttrType::Vec3; }
bool Input::isVec4() { return m_value.type == AttrType::Vec4; }
bool Input::isPos2() { return m_value.type == AttrType::Pos2; }
bool Input::isPos3() { return m_value.type == AttrType::Pos3; }
bool Input::isQuat() { return m_value.type == AttrType::Quat; }
bool Input::isRgba() { return m_value.type == AttrType::Rgba; }
bool Input::isMat3() { return m_value.type == AttrType::Mat3; }
bool Input::isMat4() { return m_value.type == AttrType::Mat4; }
bool Input::isString() { return m_value.type == AttrType::String; }
bool Input::isNode() { return m_value.type == AttrType::Node; }

bool Input::isBuffer(DataType elementType)
{
    if (m_value.type != AttrType::Buffer)
        return false;
    // Null serves as a wildcard: isBuffer(DataType::Null) is true for any buffer, while another
    // type must match the data held now. isArray and isArrayElement treat AttrType::Null the same
    // way.
    return elementType == DataType::Null || m_value.payload.buffer.elemType == elementType;
}

bool Input::isArray(AttrType elementType)
{
    if (m_value.type != AttrType::Array)
        return false;
    return elementType == AttrType::Null || m_value.payload.children.elemType == elementType;
}

bool Input::isArrayElement(AttrType elementType)
{
    // Only the direct parent counts. A field of an object that itself sits in an array is not an
    // array element.
    return m_parent != nullptr && m_parent->isArray(elementType);
}

bool Input::isObject() { return m_value.type == AttrType::Object; }

bool Input::isObjectArray()
{
    return m_value.type == AttrType::Array && m_value.payload.children.elemType == AttrType::Object;
}

AttrType Input::arrayType()
{
    // Null stands for not being an array, so callers can ask without checking the type first.
    return m_value.type == AttrType::Array ? m_value.payload.children.elemType : AttrType::Null;
}

DataType Input::bufferType()
{
    return m_value.type == AttrType::Buffer ? m_value.payload.buffer.elemType : DataType::Null;
}

// ---- metadata -------------------------------------------------------------------

interfaces::IAttrInfo* Input::attrInfo() { return m_attrInfo; }

// Accepts null, which removes the metadata. The new record is retained before the old one is
// released; in the other order, setting the same record again could destroy it when this input is
// its last holder.
bool Input::setAttrInfo(interfaces::IAttrInfo* info)
{
    if (info)
        info->incRef();
    AttrInfo* old = m_attrInfo;
    // The cast is unchecked, so info has to be an AttrInfo; no other implementation of the
    // interface may be passed.
    m_attrInfo = static_cast<AttrInfo*>(info);
    if (old)
        old->decRef();
    return true;
}

// Looks at most one level up, and only to an array: children of an object do not inherit its
// metadata. The result is borrowed and may be null.
AttrInfo* Input::readableInfo() const
{
    if (m_attrInfo)
        return m_attrInfo;
    if (m_parent && m_parent->m_value.type == AttrType::Array)
        return m_parent->m_attrInfo;
    return nullptr;
}

// Used by the setters, which need a record to write to. It does not fall back on the array's
// record, so a setter called on an element creates a record for that element alone, and from then
// on accepts and accepted no longer ask the array.
AttrInfo* Input::ensureInfo(AttrType setterType)
{
    if (!m_attrInfo) {
        const AttrType t = m_value.type == AttrType::Null ? setterType : m_value.type;
        auto* info = new AttrInfo(t);
        // A new record counts 0, so this is the input's own reference, released by the destructor
        // or by setAttrInfo.
        info->incRef();
        m_attrInfo = info;
    }
    return m_attrInfo;
}

// Recursive, so for nested arrays the question climbs until an input with a record or a parent
// that is no array is met. The name check and accepted follow the same path and must stay in step
// with it.
bool Input::accepts(interfaces::INode* node)
{
    if (!m_attrInfo && m_parent && m_parent->m_value.type == AttrType::Array)
        return m_parent->accepts(node);
    return m_attrInfo ? m_attrInfo->accepts(node) : false;
}

bool Input::accepts(String typeName)
{
    if (!m_attrInfo && m_parent && m_parent->m_value.type == AttrType::Array)
        return m_parent->accepts(typeName);
    return m_attrInfo ? m_attrInfo->accepts(typeName) : false;
}

StringVector Input::accepted()
{
    if (!m_attrInfo && m_parent && m_parent->m_value.type == AttrType::Array)
        return m_parent->accepted();
    return m_attrInfo ? m_attrInfo->accepted() : StringVector();
}

// Goes to an existing record if there is one, so inputs cloned from the same source change
// together.
bool Input::setAccepted(StringVector typeNames)
{
    return ensureInfo(m_value.type)->setAccepted(typeNames);
}

String Input::label(String language)
{
    // Elements are told apart by their index, whatever the array's label is.
    if (isArrayElement(AttrType::Null))
        return m_name;
    // Without metadata the raw name is returned; title case applies only when a record exists but
    // has no text for the language.
    if (!m_attrInfo)
        return m_name;
    String text = m_attrInfo->label(language);
    return text.isEmpty() ? m_name.titleCased() : text;
}

bool Input::setLabel(String text, String language)
{
    return ensureInfo(m_value.type)->setLabel(text, language);
}

String Input::help(String language)
{
    // An element does not inherit the help of its array.
    return m_attrInfo ? m_attrInfo->help(language) : String();
}

bool Input::setHelp(String text, String language)
{
    return ensureInfo(m_value.type)->setHelp(text, language);
}

// ---- typed getters ---------------------------------------------------------------

template <class T>
bool Input::readValue(T* out, bool eval, EvalCtx* ctx, AttrType target)
{
    // Tries the connected output first, then the stored value. Node inputs are excluded, so a
    // converting getter on one goes straight to what is stored.
    if (eval && m_output && m_value.type != AttrType::Node) {
        const AttrType source = m_output->type();
        // Equal types need no conversion. If the output fails here, evaluation may be tried once
        // more below when evaluatesFor allows the pair, and otherwise the stored value is read.
        if (source == target && evalAs(m_output, out, ctx))
            return true;
        if (evaluatesFor(target, source)) {
            // Let the output compute its own type, then convert like a stored value.
            Value computed(source);
            // A Vec3 getter on a Real output arrives here: the output fills a Real value, which
            // readAs then converts. If the computation fails the read fails, with no return to the
            // stored value.
            if (!m_output->evaluateInto(&computed.payload, ctx))
                return false;
            return readAs(computed, out);
        }
    }
    // A matching type is the normal case and is never logged, even if the read fails.
    if (m_value.type == target)
        return readAs(m_value, out);
    const bool ok = readAs(m_value, out);
    // Only plain reads report a conversion. Reads with evaluation or a context stay silent, so
    // rendering does not write a message for each sample.
    if (!eval && !ctx) {
        if (ok)
            logWarning("Reading %s '%s' as %s.", typeName(m_value.type), m_name.buf(),
                       typeName(target));
        else
            logError("Cannot read %s '%s' as %s.", typeName(m_value.type), m_name.buf(),
                     typeName(target));
    }
    return ok;
}

// Like the other getters, sets out to a neutral value before reading, so a read that fails without
// writing leaves something defined.
bool Input::asBool(bool* out, bool eval, EvalCtx* ctx)
{
    *out = false;
    return readValue(out, eval, ctx, AttrType::Bool);
}

bool Input::asInt(i64* out, bool eval, EvalCtx* ctx)
{
    *out = 0;
    return readValue(out, eval, ctx, AttrType::Int);
}

bool Input::asUInt(u64* out, bool eval, EvalCtx* ctx)
{
    *out = 0;
    return readValue(out, eval, ctx, AttrType::UInt);
}

bool Input::asReal(double* out, bool eval, EvalCtx* ctx)
{
    *out = 0.0;
    return readValue(out, eval, ctx, AttrType::Real);
}

bool Input::asVec2(math::VecT<2, double>* out, bool eval, EvalCtx* ctx)
{
    *out = math::VecT<2, double>();
    const bool ok = readValue(out, eval, ctx, AttrType::Vec2);
    // Texture coordinates come from the shading point when there is one; they
    // wrap into [0, 1) except on a texform node, which transforms them itself.
    if (m_isUvCoord && eval && ctx) {
        // Without a shading point or its coordinates, the value read above stands. Only the first
        // entry is used.
        if (const math::VecT<2, float>* uv = ctx->uvs()) {
            float u = uv[0].x;
            float v = uv[0].y;
            if (!m_onTexformNode) {
                // Subtracting the floor also wraps negatives correctly: 1.25 becomes 0.25, and
                // -0.25 becomes -0.25 + 1 = 0.75. Truncation would leave -0.25 negative.
                u = u - std::floor(u);
                v = v - std::floor(v);
            }
            *out = math::VecT<2, double>(u, v);
        }
    }
    return ok;
}

bool Input::asVec3(math::VecT<3, double>* out, bool eval, EvalCtx* ctx)
{
    *out = math::VecT<3, double>();
    return readValue(out, eval, ctx, AttrType::Vec3);
}

bool Input::asVec4(math::VecT<4, double>* out, bool eval, EvalCtx* ctx)
{
    *out = math::VecT<4, double>();
    return readValue(out, eval, ctx, AttrType::Vec4);
}

bool Input::asPos2(math::PosT<2, double>* out, bool eval, EvalCtx* ctx)
{
    *out = math::PosT<2, double>();
    return readValue(out, eval, ctx, AttrType::Pos2);
}

bool Input::asPos3(math::PosT<3, double>* out, bool eval, EvalCtx* ctx)
{
    *out = math::PosT<3, double>();
    return readValue(out, eval, ctx, AttrType::Pos3);
}

bool Input::asQuat(math::QuatT<double>* out, bool eval, EvalCtx* ctx)
{
    *out = math::QuatT<double>::identity();
    // The preset is the identity and not zero, so after a failed read the result is still a valid
    // rotation. The matrix getters do likewise.
    return readValue(out, eval, ctx, AttrType::Quat);
}

bool Input::asRgba(math::RgbaT<double>* out, bool eval, EvalCtx* ctx)
{
    *out = math::RgbaT<double>(0, 0, 0, 1);
    // The preset is opaque black: alpha starts at 1.
    return readValue(out, eval, ctx, AttrType::Rgba);
}

bool Input::asMat3(math::MatT<3, double>* out, bool eval, EvalCtx* ctx)
{
    *out = math::MatT<3, double>::identity();
    return readValue(out, eval, ctx, AttrType::Mat3);
}

bool Input::asMat4(math::MatT<4, double>* out, bool eval, EvalCtx* ctx)
{
    *out = math::MatT<4, double>::identity();
    return readValue(out, eval, ctx, AttrType::Mat4);
}

bool Input::asString(String* out, bool eval, EvalCtx* ctx)
{
    *out = String();
    return readValue(out, eval, ctx, AttrType::String);
}

// Ignores evaluation and context: a node reference is always taken from the stored value and never
// converted. True means the type matched, so the pointer may still be null, and no reference is
// added for the caller.
bool Input::asNode(interfaces::INode** out, bool, EvalCtx*)
{
    *out = nullptr;
    if (m_value.type != AttrType::Node) {
        logError("Cannot read %s '%s' as Node.", typeName(m_value.type), m_name.buf());
        return false;
    }
    *out = m_value.payload.node;
    return true;
}

bool Input::asBuffer(BufRef* out, bool eval, EvalCtx* ctx)
{
    *out = BufRef();
    // Follows the connection only when a context is given as well, whereas readValue needs just
    // eval. The output's answer is final, including a failure.
    if (eval && ctx && m_output)
        return m_output->asBuffer(out, ctx);
    if (m_value.type != AttrType::Buffer) {
        logError("Cannot read %s '%s' as BufRef.", typeName(m_value.type), m_name.buf());
        return false;
    }
    // Describes the stored buffer through its data pointer, element type and count, with the
    // element size derived from the type.
    const ValueBuffer& b = m_value.payload.buffer;
    *out = BufRef(b.data, b.elemType, b.count, dataTypeSize(b.elemType), 0, false);
    return true;
}

// ---- hash -------------------------------------------------------------------------

u64 Input::hash(StringVector ignore)
{
    // Zero means the input adds nothing. An input whose own name is listed is left out along with
    // its whole subtree, since its value is never visited.
    if (ignore.contains(m_name, false) || m_isMeta)
        return 0;
    // A material's preview settings change how it is shown, not what it renders.
    if (m_parent && m_node && m_parent->m_name == "preview" &&
        m_node->isTypeOf(String("material")))
        return 0;
    // Starting from the name keeps two inputs with equal values but different names apart.
    u64 seed = m_name.hash();
    // The ignore list is passed on, so it reaches nested children too. A zero is not combined,
    // because mixing it in would change the seed although there is nothing to add.
    u64 h = m_value.hash(ignore);
    if (h != 0)
        seed = hashCombine(seed, h);
    // The connection is added to the stored value and does not replace it, since a getter may
    // still fall back on that value when the output's type does not suit.
    if (m_output) {
        h = m_output->hash(ignore);
        if (h != 0)
            seed = hashCombine(seed, h);
    }
    return seed;
}

} // namespace ox::tovra_sdk::impl
