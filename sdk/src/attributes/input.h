#pragma once
// impl::Input: one named, typed input of a scene node, or one element or
// member of an array or object input.
//
// An input holds its value, an optional metadata record, its place in the node
// (owning node, parent input, path) and at most one connection. Its container
// (the node's input list or the parent's child table) holds one reference, and
// so does a connected output; the back pointers to node, parent and output hold
// none. Inputs take no locks: callers serialise the edits of one node.

#include <atomic>

#include <ox/data_type.h>
#include <ox/math.h>
#include <ox/string.h>
#include <ox/string_vector.h>
#include <ox/types.h>

#include <tovra_sdk/attr_type.h>
#include <tovra_sdk/interfaces/iinput.h>

#include "attributes/value.h"

namespace ox::tovra_sdk::impl {

class AttrInfo;
class Node;
class Output;
class PendingLinks;

// Largest number of elements that one step of an input path may append to an
// array (node.list[N] grows the list up to N). Larger indices are refused with
// an error instead of allocating without bound.
inline constexpr u64 kMaxArrayGrowth = 1u << 16;

// Deepest input path, in steps below the node (node.a.b[2] has three), that a
// scene reader creates. Walks over inputs recurse once per level and every
// level stores its whole path, so a file must not choose the depth freely.
inline constexpr u64 kMaxInputDepth = 256;

// The two text forms of a value. valueDesc is the short display text
// ("1,0.5,0", "255,128,0" for a colour); valueLiteral is the typed literal of
// the text scene format ("0.5f", "3u", "vec3(1 0.5 0)", "\"text\""). Neither
// fails: an unknown type gives "Unknown attr type" and the empty text.
String valueDesc(const Value& value);
String valueLiteral(const Value& value);

class Input : public interfaces::IInput, public interfaces::IInputContainer {
public:
    // A new input with the creator's reference (count 1), a zero value of type
    // (an Array gets elementType as its element type) and its path built. The
    // creating container announces it; nothing is notified here.
    Input(Node* node, Input* parent, String name, AttrType type,
          AttrType elementType = AttrType::Null);

    Input(const Input&) = delete;
    Input& operator=(const Input&) = delete;

    // Number of live inputs in the process.
    static i64 instanceCount();

    // ---- IAttr --------------------------------------------------------------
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
    ~Input() override;
    u64 hash(StringVector ignore) override;

    // ---- IInput -------------------------------------------------------------
    Input* meta(String name = String(), AttrType type = AttrType::Null) override;
    bool isMeta() override;
    Input* parent() override;

    // Connection members (canConnect, connect, disconnect, connected, output).
    // @section connections
    bool canConnect(interfaces::IOutput* output) override;
    // Null disconnects; false (and an error, unless a node is missing or both
    // sides share one) when refused. A failed check keeps the old connection.
    bool connect(interfaces::IOutput* output) override;
    // connect with the cycle check answered by a reader's batch of links
    // (null: the plain walk), the same checks and messages otherwise.
    bool connect(Output* output, PendingLinks* links);
    bool disconnect() override;
    bool connected() override;
    interfaces::IOutput* output() override;
    // @end connections

    AttrType arrayType() override;
    DataType bufferType() override;
    Input* appendElement() override;
    bool containsElement(interfaces::IInput* element) override;

    // Setter members (the set overloads and setBool ... setBuffer).
    // @section setters
    bool set(ox::BufRef value) override;
    bool set(interfaces::INode* value) override;
    bool set(const char* value) override;
    bool set(String value) override;
    bool set(const ox::math::MatT<4, double>& value) override;
    bool set(const ox::math::MatT<3, double>& value) override;
    bool set(const ox::math::RgbaT<double>& value) override;
    bool set(const ox::math::QuatT<double>& value) override;
    bool set(const ox::math::PosT<3, double>& value) override;
    bool set(const ox::math::PosT<2, double>& value) override;
    bool set(const ox::math::VecT<4, double>& value) override;
    bool set(const ox::math::VecT<3, double>& value) override;
    bool set(const ox::math::VecT<2, double>& value) override;
    bool set(double value) override;
    bool set(u64 value) override;
    bool set(i64 value) override;
    bool set(bool value) override;
    // Copies source's stored value through the setter of source's own type.
    bool set(interfaces::IInput* source) override;
    bool setBool(bool value) override;
    bool setInt(i64 value) override;
    bool setUInt(u64 value) override;
    bool setReal(double value) override;
    bool setVec2(const ox::math::VecT<2, double>& value) override;
    bool setVec3(const ox::math::VecT<3, double>& value) override;
    bool setVec4(const ox::math::VecT<4, double>& value) override;
    bool setPos2(const ox::math::PosT<2, double>& value) override;
    bool setPos3(const ox::math::PosT<3, double>& value) override;
    bool setQuat(const ox::math::QuatT<double>& value) override;
    bool setRgba(const ox::math::RgbaT<double>& value) override;
    bool setMat3(const ox::math::MatT<3, double>& value) override;
    bool setMat4(const ox::math::MatT<4, double>& value) override;
    bool setString(const char* value) override;
    bool setString(String value) override;
    bool setNode(interfaces::INode* value) override;
    // setNode with the cycle check answered by a reader's batch of links
    // (null: the plain walk), the same checks and messages otherwise.
    bool setNode(interfaces::INode* value, PendingLinks* links);
    bool setBuffer(ox::BufRef value) override;
    // Ad hoc typing shared by every setter: an untyped input takes type for
    // good and its node hears of a new input.
    void adoptSetterType(AttrType type);
    // @end setters

    bool asBuffer(ox::BufRef* out, bool eval = false, EvalCtx* ctx = nullptr) override;
    bool asNode(interfaces::INode** out, bool eval = false, EvalCtx* ctx = nullptr) override;
    bool asString(String* out, bool eval = false, EvalCtx* ctx = nullptr) override;
    bool asMat4(ox::math::MatT<4, double>* out, bool eval = false, EvalCtx* ctx = nullptr) override;
    bool asMat3(ox::math::MatT<3, double>* out, bool eval = false, EvalCtx* ctx = nullptr) override;
    bool asRgba(ox::math::RgbaT<double>* out, bool eval = false, EvalCtx* ctx = nullptr) override;
    bool asQuat(ox::math::QuatT<double>* out, bool eval = false, EvalCtx* ctx = nullptr) override;
    bool asPos3(ox::math::PosT<3, double>* out, bool eval = false, EvalCtx* ctx = nullptr) override;
    bool asPos2(ox::math::PosT<2, double>* out, bool eval = false, EvalCtx* ctx = nullptr) override;
    bool asVec4(ox::math::VecT<4, double>* out, bool eval = false, EvalCtx* ctx = nullptr) override;
    bool asVec3(ox::math::VecT<3, double>* out, bool eval = false, EvalCtx* ctx = nullptr) override;
    bool asVec2(ox::math::VecT<2, double>* out, bool eval = false, EvalCtx* ctx = nullptr) override;
    bool asReal(double* out, bool eval = false, EvalCtx* ctx = nullptr) override;
    bool asUInt(u64* out, bool eval = false, EvalCtx* ctx = nullptr) override;
    bool asInt(i64* out, bool eval = false, EvalCtx* ctx = nullptr) override;
    bool asBool(bool* out, bool eval = false, EvalCtx* ctx = nullptr) override;

    String valueToString() override;
    String defaultToString() override;
    bool isArray(AttrType elementType = AttrType::Null) override;
    bool isArrayElement(AttrType elementType = AttrType::Null) override;
    bool isObject() override;
    bool isObjectArray() override;

    // Default and limit cells (forwarded to the metadata).
    bool defaultBuffer(ox::BufRef* out) override;
    bool defaultNode(interfaces::INode** out) override;
    bool defaultString(ox::String* out) override;
    bool defaultMat4(ox::math::MatT<4, double>* out) override;
    bool defaultMat3(ox::math::MatT<3, double>* out) override;
    bool defaultRgba(ox::math::RgbaT<double>* out) override;
    bool defaultQuat(ox::math::QuatT<double>* out) override;
    bool defaultPos3(ox::math::PosT<3, double>* out) override;
    bool defaultPos2(ox::math::PosT<2, double>* out) override;
    bool defaultVec4(ox::math::VecT<4, double>* out) override;
    bool defaultVec3(ox::math::VecT<3, double>* out) override;
    bool defaultVec2(ox::math::VecT<2, double>* out) override;
    bool defaultReal(double* out) override;
    bool defaultUInt(u64* out) override;
    bool defaultInt(i64* out) override;
    bool defaultBool(bool* out) override;
    bool minBuffer(ox::BufRef* out) override;
    bool minNode(interfaces::INode** out) override;
    bool minString(ox::String* out) override;
    bool minMat4(ox::math::MatT<4, double>* out) override;
    bool minMat3(ox::math::MatT<3, double>* out) override;
    bool minRgba(ox::math::RgbaT<double>* out) override;
    bool minQuat(ox::math::QuatT<double>* out) override;
    bool minPos3(ox::math::PosT<3, double>* out) override;
    bool minPos2(ox::math::PosT<2, double>* out) override;
    bool minVec4(ox::math::VecT<4, double>* out) override;
    bool minVec3(ox::math::VecT<3, double>* out) override;
    bool minVec2(ox::math::VecT<2, double>* out) override;
    bool minReal(double* out) override;
    bool minUInt(u64* out) override;
    bool minInt(i64* out) override;
    bool minBool(bool* out) override;
    bool maxBuffer(ox::BufRef* out) override;
    bool maxNode(interfaces::INode** out) override;
    bool maxString(ox::String* out) override;
    bool maxMat4(ox::math::MatT<4, double>* out) override;
    bool maxMat3(ox::math::MatT<3, double>* out) override;
    bool maxRgba(ox::math::RgbaT<double>* out) override;
    bool maxQuat(ox::math::QuatT<double>* out) override;
    bool maxPos3(ox::math::PosT<3, double>* out) override;
    bool maxPos2(ox::math::PosT<2, double>* out) override;
    bool maxVec4(ox::math::VecT<4, double>* out) override;
    bool maxVec3(ox::math::VecT<3, double>* out) override;
    bool maxVec2(ox::math::VecT<2, double>* out) override;
    bool maxReal(double* out) override;
    bool maxUInt(u64* out) override;
    bool maxInt(i64* out) override;
    bool maxBool(bool* out) override;
    bool softMinBuffer(ox::BufRef* out) override;
    bool softMinNode(interfaces::INode** out) override;
    bool softMinString(ox::String* out) override;
    bool softMinMat4(ox::math::MatT<4, double>* out) override;
    bool softMinMat3(ox::math::MatT<3, double>* out) override;
    bool softMinRgba(ox::math::RgbaT<double>* out) override;
    bool softMinQuat(ox::math::QuatT<double>* out) override;
    bool softMinPos3(ox::math::PosT<3, double>* out) override;
    bool softMinPos2(ox::math::PosT<2, double>* out) override;
    bool softMinVec4(ox::math::VecT<4, double>* out) override;
    bool softMinVec3(ox::math::VecT<3, double>* out) override;
    bool softMinVec2(ox::math::VecT<2, double>* out) override;
    bool softMinReal(double* out) override;
    bool softMinUInt(u64* out) override;
    bool softMinInt(i64* out) override;
    bool softMinBool(bool* out) override;
    bool softMaxBuffer(ox::BufRef* out) override;
    bool softMaxNode(interfaces::INode** out) override;
    bool softMaxString(ox::String* out) override;
    bool softMaxMat4(ox::math::MatT<4, double>* out) override;
    bool softMaxMat3(ox::math::MatT<3, double>* out) override;
    bool softMaxRgba(ox::math::RgbaT<double>* out) override;
    bool softMaxQuat(ox::math::QuatT<double>* out) override;
    bool softMaxPos3(ox::math::PosT<3, double>* out) override;
    bool softMaxPos2(ox::math::PosT<2, double>* out) override;
    bool softMaxVec4(ox::math::VecT<4, double>* out) override;
    bool softMaxVec3(ox::math::VecT<3, double>* out) override;
    bool softMaxVec2(ox::math::VecT<2, double>* out) override;
    bool softMaxReal(double* out) override;
    bool softMaxUInt(u64* out) override;
    bool softMaxInt(i64* out) override;
    bool softMaxBool(bool* out) override;
    bool setDefaultBuffer(const ox::BufRef& value) override;
    bool setDefaultNode(interfaces::INode* value) override;
    bool setDefaultString(const ox::String& value) override;
    bool setDefaultMat4(const ox::math::MatT<4, double>& value) override;
    bool setDefaultMat3(const ox::math::MatT<3, double>& value) override;
    bool setDefaultRgba(const ox::math::RgbaT<double>& value) override;
    bool setDefaultQuat(const ox::math::QuatT<double>& value) override;
    bool setDefaultPos3(const ox::math::PosT<3, double>& value) override;
    bool setDefaultPos2(const ox::math::PosT<2, double>& value) override;
    bool setDefaultVec4(const ox::math::VecT<4, double>& value) override;
    bool setDefaultVec3(const ox::math::VecT<3, double>& value) override;
    bool setDefaultVec2(const ox::math::VecT<2, double>& value) override;
    bool setDefaultReal(double value) override;
    bool setDefaultUInt(u64 value) override;
    bool setDefaultInt(i64 value) override;
    bool setDefaultBool(bool value) override;
    bool setMinBuffer(const ox::BufRef& value) override;
    bool setMinNode(interfaces::INode* value) override;
    bool setMinString(const ox::String& value) override;
    bool setMinMat4(const ox::math::MatT<4, double>& value) override;
    bool setMinMat3(const ox::math::MatT<3, double>& value) override;
    bool setMinRgba(const ox::math::RgbaT<double>& value) override;
    bool setMinQuat(const ox::math::QuatT<double>& value) override;
    bool setMinPos3(const ox::math::PosT<3, double>& value) override;
    bool setMinPos2(const ox::math::PosT<2, double>& value) override;
    bool setMinVec4(const ox::math::VecT<4, double>& value) override;
    bool setMinVec3(const ox::math::VecT<3, double>& value) override;
    bool setMinVec2(const ox::math::VecT<2, double>& value) override;
    bool setMinReal(double value) override;
    bool setMinUInt(u64 value) override;
    bool setMinInt(i64 value) override;
    bool setMinBool(bool value) override;
    bool setMaxBuffer(const ox::BufRef& value) override;
    bool setMaxNode(interfaces::INode* value) override;
    bool setMaxString(const ox::String& value) override;
    bool setMaxMat4(const ox::math::MatT<4, double>& value) override;
    bool setMaxMat3(const ox::math::MatT<3, double>& value) override;
    bool setMaxRgba(const ox::math::RgbaT<double>& value) override;
    bool setMaxQuat(const ox::math::QuatT<double>& value) override;
    bool setMaxPos3(const ox::math::PosT<3, double>& value) override;
    bool setMaxPos2(const ox::math::PosT<2, double>& value) override;
    bool setMaxVec4(const ox::math::VecT<4, double>& value) override;
    bool setMaxVec3(const ox::math::VecT<3, double>& value) override;
    bool setMaxVec2(const ox::math::VecT<2, double>& value) override;
    bool setMaxReal(double value) override;
    bool setMaxUInt(u64 value) override;
    bool setMaxInt(i64 value) override;
    bool setMaxBool(bool value) override;
    bool setSoftMinBuffer(const ox::BufRef& value) override;
    bool setSoftMinNode(interfaces::INode* value) override;
    bool setSoftMinString(const ox::String& value) override;
    bool setSoftMinMat4(const ox::math::MatT<4, double>& value) override;
    bool setSoftMinMat3(const ox::math::MatT<3, double>& value) override;
    bool setSoftMinRgba(const ox::math::RgbaT<double>& value) override;
    bool setSoftMinQuat(const ox::math::QuatT<double>& value) override;
    bool setSoftMinPos3(const ox::math::PosT<3, double>& value) override;
    bool setSoftMinPos2(const ox::math::PosT<2, double>& value) override;
    bool setSoftMinVec4(const ox::math::VecT<4, double>& value) override;
    bool setSoftMinVec3(const ox::math::VecT<3, double>& value) override;
    bool setSoftMinVec2(const ox::math::VecT<2, double>& value) override;
    bool setSoftMinReal(double value) override;
    bool setSoftMinUInt(u64 value) override;
    bool setSoftMinInt(i64 value) override;
    bool setSoftMinBool(bool value) override;
    bool setSoftMaxBuffer(const ox::BufRef& value) override;
    bool setSoftMaxNode(interfaces::INode* value) override;
    bool setSoftMaxString(const ox::String& value) override;
    bool setSoftMaxMat4(const ox::math::MatT<4, double>& value) override;
    bool setSoftMaxMat3(const ox::math::MatT<3, double>& value) override;
    bool setSoftMaxRgba(const ox::math::RgbaT<double>& value) override;
    bool setSoftMaxQuat(const ox::math::QuatT<double>& value) override;
    bool setSoftMaxPos3(const ox::math::PosT<3, double>& value) override;
    bool setSoftMaxPos2(const ox::math::PosT<2, double>& value) override;
    bool setSoftMaxVec4(const ox::math::VecT<4, double>& value) override;
    bool setSoftMaxVec3(const ox::math::VecT<3, double>& value) override;
    bool setSoftMaxVec2(const ox::math::VecT<2, double>& value) override;
    bool setSoftMaxReal(double value) override;
    bool setSoftMaxUInt(u64 value) override;
    bool setSoftMaxInt(i64 value) override;
    bool setSoftMaxBool(bool value) override;

    // ---- IInputContainer (array elements and object members) ---------------
    Input* createInput(String name, AttrType type) override;
    Input* createArray(String name, AttrType elementType) override;
    bool hasInput(String name, AttrType type = AttrType::Null) const override;
    bool hasInput(u64 index, AttrType type = AttrType::Null) const override;
    u64 inputCount() const override;
    Input* input(String name) const override;
    Input* input(String name) override;
    Input* input(u64 index) const override;
    Input* input(u64 index) override;
    bool removeInput(String name) override;
    bool removeInput(u64 index) override;
    bool removeLastInput() override;
    bool clearInputs() override;

    // ---- IRefCounted --------------------------------------------------------
    void incRef() override;
    void decRef() override;

    // ---- implementation side, for the SDK's own classes ---------------------
    // The whole-value entry points: setValue stores v through the typed setter
    // of its type (converting, notifying); replaceValue adopts v's storage
    // without notification and marks the node dirty.
    bool setValue(const Value& v);
    bool replaceValue(Value v);

    Value* value() { return &m_value; }
    const Value& valueRef() const { return m_value; }
    Node* ownerNode() const { return m_node; }
    Input* parentInput() const { return m_parent; }
    Output* connectedOutput() const { return m_output; }
    AttrInfo* info() const { return m_attrInfo; }
    const String& nameRef() const { return m_name; }
    const String& pathRef() const { return m_path; }
    AttrType valueType() const { return m_value.type; }

    // Rebuilds the path (and the meta flag) of this input and of its children.
    void updatePath();
    // The same for this input alone, from its parent's or node's path as it is.
    void updateOwnPath();
    // Renames the input and rebuilds its path.
    void rename(String name);
    // The owning node detaches its inputs (null) before it dies.
    void setOwnerNode(Node* node);
    // Brings childCount in line with the value's child table.
    void syncChildCount();

    // Child creation for arrays and objects: returns the existing child that
    // counts as the one asked for, or appends a new one (announced unless Null).
    Input* createChild(String name, AttrType type, AttrType elementType);
    Input* findChild(String name, AttrType type, AttrType elementType);
    // Grows the child table by one entry and stores child (taking over the
    // caller's reference); false, with the table unchanged, when it cannot grow.
    bool appendChild(Input* child);
    // Disconnects the input and gives it its default value.
    void resetToDefault();
    // Disconnects this input and every element or member below it, as ordinary
    // connection changes; done before an input leaves its container, so that no
    // output keeps an input whose parent may be gone.
    void disconnectTree();
    // A deep copy for newNode under newParent; the caller owns its reference.
    Input* clone(Node* newNode, Input* newParent);
    // The element the node type's definition gives this object array: element
    // 0 of the same array on the definition node (through element 0 of every
    // array above it); null when there is none.
    Input* definedElement() const;
    // Keeps the first value an applying modifier changes in a "<name>_stash"
    // sibling and puts it back on every later call.
    bool stash();

    // Record fields, in order (the reference count comes first). The SDK's own
    // classes read and edit them directly; everyone else uses the operations.
    std::atomic<i32> m_refCount{0};
    AttrInfo* m_attrInfo = nullptr; // one reference held, or null
    String m_name;
    Node* m_node = nullptr;     // owning node, no reference
    Input* m_parent = nullptr;  // array or object holding this input, no reference
    String m_path;
    Output* m_output = nullptr; // connected output, no reference (it holds one on us)
    Value m_value;
    u8 m_isMeta = 0;        // the path lies inside a node's "_meta" object
    u8 m_onTexformNode = 0; // the owning node was a texform node when made
    u8 m_isUvCoord = 0;     // the name is exactly "uvCoord"
    u64 m_childCount = 0;   // children of an Array or Object, else 0

private:
    // A copy without node, parent or children, for clone.
    Input(const Input& source, Node* newNode, Input* newParent);
    // Typed read shared by the fourteen value getters.
    template <class T>
    bool readValue(T* out, bool eval, EvalCtx* ctx, AttrType target);
    // Metadata helpers of the limit accessors.
    AttrInfo* readableInfo() const;
    AttrInfo* ensureInfo(AttrType setterType);
    template <class T, class Getter>
    bool readCell(T* out, Getter getter);
    // Removes the child at index, disconnecting it first.
    bool removeChildAt(u64 index);
    // For a dying container: every child loses its parent and node pointers and
    // its connection (silently, the node is not told) before it is released.
    void detachChildren();
    // Releases every child (detached, disconnected) and frees the table.
    void releaseChildren();
};

} // namespace ox::tovra_sdk::impl
