#pragma once
// The attribute interfaces shared by inputs and outputs (IAttr), the container
// of child inputs shared by nodes and by array and object inputs
// (IInputContainer), and the input interface itself (IInput).
//
// The order of the virtual operations is a binary contract with the public
// handles and with modules built against the SDK: append, never reorder.
// Pointers to implementation objects are returned without an added reference
// unless an operation says otherwise; texts and lists are new handles.

#include <ox/data_type.h>
#include <ox/export.h>
#include <ox/math.h>
#include <ox/refcounted.h>
#include <ox/string.h>
#include <ox/string_vector.h>
#include <ox/types.h>

#include <tovra_sdk/attr_type.h>

namespace ox::tovra_sdk {

class EvalCtx;

namespace impl {
class Input;
} // namespace impl

namespace interfaces {

class IAttrInfo;
class INode;
class IInput;
class IOutput;

// What inputs and outputs have in common: identity, type queries and metadata.
class OX_API IAttr {
public:
    virtual String name() = 0;
    virtual AttrType type() = 0;
    // Type name for messages and user interfaces: "Real", "Vec3f[]" for a buffer,
    // "Real[]" for an array.
    virtual String typeString() = 0;
    // Short human-readable text of the value (an output describes itself instead).
    virtual String desc() = 0;
    // The owning node, null for an attribute outside any node.
    virtual INode* node() = 0;
    // Dotted path from the node: "node.input[2].member".
    virtual String path() = 0;
    // Position in the owning container; 0 (and an error) for an orphan.
    virtual u64 index() = 0;
    virtual bool isInput() = 0;
    virtual bool isOutput() = 0;
    virtual bool isBool() = 0;
    virtual bool isInt() = 0;
    virtual bool isUInt() = 0;
    virtual bool isReal() = 0;
    virtual bool isVec2() = 0;
    virtual bool isVec3() = 0;
    virtual bool isVec4() = 0;
    virtual bool isPos2() = 0;
    virtual bool isPos3() = 0;
    virtual bool isQuat() = 0;
    virtual bool isRgba() = 0;
    virtual bool isMat3() = 0;
    virtual bool isMat4() = 0;
    virtual bool isString() = 0;
    virtual bool isNode() = 0;
    // A Buffer; with a type other than Null, a Buffer of exactly that element type.
    virtual bool isBuffer(DataType elementType) = 0;
    // The metadata record, or null; no reference is added.
    virtual IAttrInfo* attrInfo() = 0;
    // Takes a reference on info (null allowed) and drops the previous one.
    virtual bool setAttrInfo(IAttrInfo* info) = 0;
    // Whether a node-valued attribute takes this node / node type.
    virtual bool accepts(INode* node) = 0;
    virtual bool accepts(String typeName) = 0;
    virtual StringVector accepted() = 0;
    virtual bool setAccepted(StringVector typeNames) = 0;
    virtual String label(String language) = 0;
    virtual bool setLabel(String text, String language) = 0;
    // Empty text when there is no help.
    virtual String help(String language) = 0;
    virtual bool setHelp(String text, String language) = 0;
    virtual ~IAttr() = default;
    // Hash of the name, value and upstream connection; 0 for a skipped name.
    virtual u64 hash(StringVector ignore) = 0;
};

// The child inputs of a node, or of an array or object input.
class OX_API IInputContainer {
public:
    // Creates a child, or returns the existing one of that name and type; null
    // (and an error) for an illegal name or a container that takes no children.
    virtual impl::Input* createInput(String name, AttrType type) = 0;
    virtual impl::Input* createArray(String name, AttrType elementType) = 0;
    // Type Null matches any type.
    virtual bool hasInput(String name, AttrType type = AttrType::Null) const = 0;
    virtual bool hasInput(u64 index, AttrType type = AttrType::Null) const = 0;
    virtual u64 inputCount() const = 0;
    // Find only; null when there is no such child.
    virtual impl::Input* input(String name) const = 0;
    // Find, or create an untyped (ad hoc) child when missing.
    virtual impl::Input* input(String name) = 0;
    virtual impl::Input* input(u64 index) const = 0;
    virtual impl::Input* input(u64 index) = 0;
    virtual bool removeInput(String name) = 0;
    virtual bool removeInput(u64 index) = 0;
    virtual bool removeLastInput() = 0;
    virtual bool clearInputs() = 0;
    virtual ~IInputContainer() = default;
};

// One input of a node, or an element or member of such an input.
// Reference counting is a separate base, so the IAttr slots come first.
class OX_API IInput : public IAttr, public ox::IRefCounted {
public:
    // The meta object of this input, or its member (name, type) when both given.
    virtual impl::Input* meta(String name = String(), AttrType type = AttrType::Null) = 0;
    virtual bool isMeta() = 0;
    // The array or object this input belongs to, or null.
    virtual impl::Input* parent() = 0;

    virtual bool canConnect(IOutput* output) = 0;
    // Null disconnects; false (and an error) when the connection is refused.
    virtual bool connect(IOutput* output) = 0;
    virtual bool disconnect() = 0;
    virtual bool connected() = 0;
    virtual IOutput* output() = 0;

    virtual AttrType arrayType() = 0;
    virtual DataType bufferType() = 0;
    // The new last element of an array, or null.
    virtual impl::Input* appendElement() = 0;
    virtual bool containsElement(IInput* element) = 0;

    // Setters: true when the value was stored or already held, false (and an
    // error) when the input's type does not accept it.
    virtual bool set(ox::BufRef value) = 0;
    virtual bool set(INode* value) = 0;
    virtual bool set(const char* value) = 0;
    virtual bool set(String value) = 0;
    virtual bool set(const ox::math::MatT<4, double>& value) = 0;
    virtual bool set(const ox::math::MatT<3, double>& value) = 0;
    virtual bool set(const ox::math::RgbaT<double>& value) = 0;
    virtual bool set(const ox::math::QuatT<double>& value) = 0;
    virtual bool set(const ox::math::PosT<3, double>& value) = 0;
    virtual bool set(const ox::math::PosT<2, double>& value) = 0;
    virtual bool set(const ox::math::VecT<4, double>& value) = 0;
    virtual bool set(const ox::math::VecT<3, double>& value) = 0;
    virtual bool set(const ox::math::VecT<2, double>& value) = 0;
    virtual bool set(double value) = 0;
    virtual bool set(u64 value) = 0;
    virtual bool set(i64 value) = 0;
    virtual bool set(bool value) = 0;
    // Copies the other input's stored value.
    virtual bool set(IInput* source) = 0;
    virtual bool setBool(bool value) = 0;
    virtual bool setInt(i64 value) = 0;
    virtual bool setUInt(u64 value) = 0;
    virtual bool setReal(double value) = 0;
    virtual bool setVec2(const ox::math::VecT<2, double>& value) = 0;
    virtual bool setVec3(const ox::math::VecT<3, double>& value) = 0;
    virtual bool setVec4(const ox::math::VecT<4, double>& value) = 0;
    virtual bool setPos2(const ox::math::PosT<2, double>& value) = 0;
    virtual bool setPos3(const ox::math::PosT<3, double>& value) = 0;
    virtual bool setQuat(const ox::math::QuatT<double>& value) = 0;
    virtual bool setRgba(const ox::math::RgbaT<double>& value) = 0;
    virtual bool setMat3(const ox::math::MatT<3, double>& value) = 0;
    virtual bool setMat4(const ox::math::MatT<4, double>& value) = 0;
    virtual bool setString(const char* value) = 0;
    virtual bool setString(String value) = 0;
    virtual bool setNode(INode* value) = 0;
    virtual bool setBuffer(ox::BufRef value) = 0;

    // Getters: write a defined fallback into out first; with eval set, a
    // connected input reads its output through ctx (which may be null).
    virtual bool asBuffer(ox::BufRef* out, bool eval = false, EvalCtx* ctx = nullptr) = 0;
    virtual bool asNode(INode** out, bool eval = false, EvalCtx* ctx = nullptr) = 0;
    virtual bool asString(String* out, bool eval = false, EvalCtx* ctx = nullptr) = 0;
    virtual bool asMat4(ox::math::MatT<4, double>* out, bool eval = false,
                        EvalCtx* ctx = nullptr) = 0;
    virtual bool asMat3(ox::math::MatT<3, double>* out, bool eval = false,
                        EvalCtx* ctx = nullptr) = 0;
    virtual bool asRgba(ox::math::RgbaT<double>* out, bool eval = false,
                        EvalCtx* ctx = nullptr) = 0;
    virtual bool asQuat(ox::math::QuatT<double>* out, bool eval = false,
                        EvalCtx* ctx = nullptr) = 0;
    virtual bool asPos3(ox::math::PosT<3, double>* out, bool eval = false,
                        EvalCtx* ctx = nullptr) = 0;
    virtual bool asPos2(ox::math::PosT<2, double>* out, bool eval = false,
                        EvalCtx* ctx = nullptr) = 0;
    virtual bool asVec4(ox::math::VecT<4, double>* out, bool eval = false,
                        EvalCtx* ctx = nullptr) = 0;
    virtual bool asVec3(ox::math::VecT<3, double>* out, bool eval = false,
                        EvalCtx* ctx = nullptr) = 0;
    virtual bool asVec2(ox::math::VecT<2, double>* out, bool eval = false,
                        EvalCtx* ctx = nullptr) = 0;
    virtual bool asReal(double* out, bool eval = false, EvalCtx* ctx = nullptr) = 0;
    virtual bool asUInt(u64* out, bool eval = false, EvalCtx* ctx = nullptr) = 0;
    virtual bool asInt(i64* out, bool eval = false, EvalCtx* ctx = nullptr) = 0;
    virtual bool asBool(bool* out, bool eval = false, EvalCtx* ctx = nullptr) = 0;

    // Literal text of the value ("0.5f", "vec3(1 0 0)") and of the default.
    virtual String valueToString() = 0;
    virtual String defaultToString() = 0;
    // Element type Null matches any element type.
    virtual bool isArray(AttrType elementType = AttrType::Null) = 0;
    virtual bool isArrayElement(AttrType elementType = AttrType::Null) = 0;
    virtual bool isObject() = 0;
    virtual bool isObjectArray() = 0;

    // Default and limit cells of the metadata. Getters write a fallback first and
    // return false when there is no cell to read (an array element reads the
    // array's); setters create the metadata when missing. Buffer and Node
    // setters always return false.
    virtual bool defaultBuffer(ox::BufRef* out) = 0;
    virtual bool defaultNode(interfaces::INode** out) = 0;
    virtual bool defaultString(ox::String* out) = 0;
    virtual bool defaultMat4(ox::math::MatT<4, double>* out) = 0;
    virtual bool defaultMat3(ox::math::MatT<3, double>* out) = 0;
    virtual bool defaultRgba(ox::math::RgbaT<double>* out) = 0;
    virtual bool defaultQuat(ox::math::QuatT<double>* out) = 0;
    virtual bool defaultPos3(ox::math::PosT<3, double>* out) = 0;
    virtual bool defaultPos2(ox::math::PosT<2, double>* out) = 0;
    virtual bool defaultVec4(ox::math::VecT<4, double>* out) = 0;
    virtual bool defaultVec3(ox::math::VecT<3, double>* out) = 0;
    virtual bool defaultVec2(ox::math::VecT<2, double>* out) = 0;
    virtual bool defaultReal(double* out) = 0;
    virtual bool defaultUInt(u64* out) = 0;
    virtual bool defaultInt(i64* out) = 0;
    virtual bool defaultBool(bool* out) = 0;
    virtual bool minBuffer(ox::BufRef* out) = 0;
    virtual bool minNode(interfaces::INode** out) = 0;
    virtual bool minString(ox::String* out) = 0;
    virtual bool minMat4(ox::math::MatT<4, double>* out) = 0;
    virtual bool minMat3(ox::math::MatT<3, double>* out) = 0;
    virtual bool minRgba(ox::math::RgbaT<double>* out) = 0;
    virtual bool minQuat(ox::math::QuatT<double>* out) = 0;
    virtual bool minPos3(ox::math::PosT<3, double>* out) = 0;
    virtual bool minPos2(ox::math::PosT<2, double>* out) = 0;
    virtual bool minVec4(ox::math::VecT<4, double>* out) = 0;
    virtual bool minVec3(ox::math::VecT<3, double>* out) = 0;
    virtual bool minVec2(ox::math::VecT<2, double>* out) = 0;
    virtual bool minReal(double* out) = 0;
    virtual bool minUInt(u64* out) = 0;
    virtual bool minInt(i64* out) = 0;
    virtual bool minBool(bool* out) = 0;
    virtual bool maxBuffer(ox::BufRef* out) = 0;
    virtual bool maxNode(interfaces::INode** out) = 0;
    virtual bool maxString(ox::String* out) = 0;
    virtual bool maxMat4(ox::math::MatT<4, double>* out) = 0;
    virtual bool maxMat3(ox::math::MatT<3, double>* out) = 0;
    virtual bool maxRgba(ox::math::RgbaT<double>* out) = 0;
    virtual bool maxQuat(ox::math::QuatT<double>* out) = 0;
    virtual bool maxPos3(ox::math::PosT<3, double>* out) = 0;
    virtual bool maxPos2(ox::math::PosT<2, double>* out) = 0;
    virtual bool maxVec4(ox::math::VecT<4, double>* out) = 0;
    virtual bool maxVec3(ox::math::VecT<3, double>* out) = 0;
    virtual bool maxVec2(ox::math::VecT<2, double>* out) = 0;
    virtual bool maxReal(double* out) = 0;
    virtual bool maxUInt(u64* out) = 0;
    virtual bool maxInt(i64* out) = 0;
    virtual bool maxBool(bool* out) = 0;
    virtual bool softMinBuffer(ox::BufRef* out) = 0;
    virtual bool softMinNode(interfaces::INode** out) = 0;
    virtual bool softMinString(ox::String* out) = 0;
    virtual bool softMinMat4(ox::math::MatT<4, double>* out) = 0;
    virtual bool softMinMat3(ox::math::MatT<3, double>* out) = 0;
    virtual bool softMinRgba(ox::math::RgbaT<double>* out) = 0;
    virtual bool softMinQuat(ox::math::QuatT<double>* out) = 0;
    virtual bool softMinPos3(ox::math::PosT<3, double>* out) = 0;
    virtual bool softMinPos2(ox::math::PosT<2, double>* out) = 0;
    virtual bool softMinVec4(ox::math::VecT<4, double>* out) = 0;
    virtual bool softMinVec3(ox::math::VecT<3, double>* out) = 0;
    virtual bool softMinVec2(ox::math::VecT<2, double>* out) = 0;
    virtual bool softMinReal(double* out) = 0;
    virtual bool softMinUInt(u64* out) = 0;
    virtual bool softMinInt(i64* out) = 0;
    virtual bool softMinBool(bool* out) = 0;
    virtual bool softMaxBuffer(ox::BufRef* out) = 0;
    virtual bool softMaxNode(interfaces::INode** out) = 0;
    virtual bool softMaxString(ox::String* out) = 0;
    virtual bool softMaxMat4(ox::math::MatT<4, double>* out) = 0;
    virtual bool softMaxMat3(ox::math::MatT<3, double>* out) = 0;
    virtual bool softMaxRgba(ox::math::RgbaT<double>* out) = 0;
    virtual bool softMaxQuat(ox::math::QuatT<double>* out) = 0;
    virtual bool softMaxPos3(ox::math::PosT<3, double>* out) = 0;
    virtual bool softMaxPos2(ox::math::PosT<2, double>* out) = 0;
    virtual bool softMaxVec4(ox::math::VecT<4, double>* out) = 0;
    virtual bool softMaxVec3(ox::math::VecT<3, double>* out) = 0;
    virtual bool softMaxVec2(ox::math::VecT<2, double>* out) = 0;
    virtual bool softMaxReal(double* out) = 0;
    virtual bool softMaxUInt(u64* out) = 0;
    virtual bool softMaxInt(i64* out) = 0;
    virtual bool softMaxBool(bool* out) = 0;
    virtual bool setDefaultBuffer(const ox::BufRef& value) = 0;
    virtual bool setDefaultNode(interfaces::INode* value) = 0;
    virtual bool setDefaultString(const ox::String& value) = 0;
    virtual bool setDefaultMat4(const ox::math::MatT<4, double>& value) = 0;
    virtual bool setDefaultMat3(const ox::math::MatT<3, double>& value) = 0;
    virtual bool setDefaultRgba(const ox::math::RgbaT<double>& value) = 0;
    virtual bool setDefaultQuat(const ox::math::QuatT<double>& value) = 0;
    virtual bool setDefaultPos3(const ox::math::PosT<3, double>& value) = 0;
    virtual bool setDefaultPos2(const ox::math::PosT<2, double>& value) = 0;
    virtual bool setDefaultVec4(const ox::math::VecT<4, double>& value) = 0;
    virtual bool setDefaultVec3(const ox::math::VecT<3, double>& value) = 0;
    virtual bool setDefaultVec2(const ox::math::VecT<2, double>& value) = 0;
    virtual bool setDefaultReal(double value) = 0;
    virtual bool setDefaultUInt(u64 value) = 0;
    virtual bool setDefaultInt(i64 value) = 0;
    virtual bool setDefaultBool(bool value) = 0;
    virtual bool setMinBuffer(const ox::BufRef& value) = 0;
    virtual bool setMinNode(interfaces::INode* value) = 0;
    virtual bool setMinString(const ox::String& value) = 0;
    virtual bool setMinMat4(const ox::math::MatT<4, double>& value) = 0;
    virtual bool setMinMat3(const ox::math::MatT<3, double>& value) = 0;
    virtual bool setMinRgba(const ox::math::RgbaT<double>& value) = 0;
    virtual bool setMinQuat(const ox::math::QuatT<double>& value) = 0;
    virtual bool setMinPos3(const ox::math::PosT<3, double>& value) = 0;
    virtual bool setMinPos2(const ox::math::PosT<2, double>& value) = 0;
    virtual bool setMinVec4(const ox::math::VecT<4, double>& value) = 0;
    virtual bool setMinVec3(const ox::math::VecT<3, double>& value) = 0;
    virtual bool setMinVec2(const ox::math::VecT<2, double>& value) = 0;
    virtual bool setMinReal(double value) = 0;
    virtual bool setMinUInt(u64 value) = 0;
    virtual bool setMinInt(i64 value) = 0;
    virtual bool setMinBool(bool value) = 0;
    virtual bool setMaxBuffer(const ox::BufRef& value) = 0;
    virtual bool setMaxNode(interfaces::INode* value) = 0;
    virtual bool setMaxString(const ox::String& value) = 0;
    virtual bool setMaxMat4(const ox::math::MatT<4, double>& value) = 0;
    virtual bool setMaxMat3(const ox::math::MatT<3, double>& value) = 0;
    virtual bool setMaxRgba(const ox::math::RgbaT<double>& value) = 0;
    virtual bool setMaxQuat(const ox::math::QuatT<double>& value) = 0;
    virtual bool setMaxPos3(const ox::math::PosT<3, double>& value) = 0;
    virtual bool setMaxPos2(const ox::math::PosT<2, double>& value) = 0;
    virtual bool setMaxVec4(const ox::math::VecT<4, double>& value) = 0;
    virtual bool setMaxVec3(const ox::math::VecT<3, double>& value) = 0;
    virtual bool setMaxVec2(const ox::math::VecT<2, double>& value) = 0;
    virtual bool setMaxReal(double value) = 0;
    virtual bool setMaxUInt(u64 value) = 0;
    virtual bool setMaxInt(i64 value) = 0;
    virtual bool setMaxBool(bool value) = 0;
    virtual bool setSoftMinBuffer(const ox::BufRef& value) = 0;
    virtual bool setSoftMinNode(interfaces::INode* value) = 0;
    virtual bool setSoftMinString(const ox::String& value) = 0;
    virtual bool setSoftMinMat4(const ox::math::MatT<4, double>& value) = 0;
    virtual bool setSoftMinMat3(const ox::math::MatT<3, double>& value) = 0;
    virtual bool setSoftMinRgba(const ox::math::RgbaT<double>& value) = 0;
    virtual bool setSoftMinQuat(const ox::math::QuatT<double>& value) = 0;
    virtual bool setSoftMinPos3(const ox::math::PosT<3, double>& value) = 0;
    virtual bool setSoftMinPos2(const ox::math::PosT<2, double>& value) = 0;
    virtual bool setSoftMinVec4(const ox::math::VecT<4, double>& value) = 0;
    virtual bool setSoftMinVec3(const ox::math::VecT<3, double>& value) = 0;
    virtual bool setSoftMinVec2(const ox::math::VecT<2, double>& value) = 0;
    virtual bool setSoftMinReal(double value) = 0;
    virtual bool setSoftMinUInt(u64 value) = 0;
    virtual bool setSoftMinInt(i64 value) = 0;
    virtual bool setSoftMinBool(bool value) = 0;
    virtual bool setSoftMaxBuffer(const ox::BufRef& value) = 0;
    virtual bool setSoftMaxNode(interfaces::INode* value) = 0;
    virtual bool setSoftMaxString(const ox::String& value) = 0;
    virtual bool setSoftMaxMat4(const ox::math::MatT<4, double>& value) = 0;
    virtual bool setSoftMaxMat3(const ox::math::MatT<3, double>& value) = 0;
    virtual bool setSoftMaxRgba(const ox::math::RgbaT<double>& value) = 0;
    virtual bool setSoftMaxQuat(const ox::math::QuatT<double>& value) = 0;
    virtual bool setSoftMaxPos3(const ox::math::PosT<3, double>& value) = 0;
    virtual bool setSoftMaxPos2(const ox::math::PosT<2, double>& value) = 0;
    virtual bool setSoftMaxVec4(const ox::math::VecT<4, double>& value) = 0;
    virtual bool setSoftMaxVec3(const ox::math::VecT<3, double>& value) = 0;
    virtual bool setSoftMaxVec2(const ox::math::VecT<2, double>& value) = 0;
    virtual bool setSoftMaxReal(double value) = 0;
    virtual bool setSoftMaxUInt(u64 value) = 0;
    virtual bool setSoftMaxInt(i64 value) = 0;
    virtual bool setSoftMaxBool(bool value) = 0;

protected:
    ~IInput() override = default;
};

} // namespace interfaces
} // namespace ox::tovra_sdk
