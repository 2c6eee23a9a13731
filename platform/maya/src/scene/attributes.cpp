// Attribute definitions through their function sets, and data objects.
#include "scene/scene.h"

#include <maya/MFnCompoundAttribute.h>
#include <maya/MFnEnumAttribute.h>
#include <maya/MFnMessageAttribute.h>
#include <maya/MFnNumericAttribute.h>
#include <maya/MFnStringData.h>
#include <maya/MFnTypedAttribute.h>

#include <algorithm>
#include <limits>

using namespace tovra_host::detail;

namespace tovra_host::detail {

MObject newAttribute(MFn::Type kind, const MString& longName, const MString& shortName, MStatus* status)
{
    if (longName.length() == 0) {
        if (status)
            *status = MS::kInvalidParameter;
        return MObject();
    }
    std::vector<MFn::Type> fns{MFn::kAttribute};
    MObject object = Access::makeObject(kind, fns, "kAttribute");
    auto data = std::make_shared<AttributeData>();
    data->longName = longName.asChar();
    data->shortName = shortName.length() ? shortName.asChar() : longName.asChar();
    Access::record(object)->attribute = data;
    Access::record(object)->name = data->longName;
    if (status)
        *status = MS::kSuccess;
    return object;
}

void adopt(const MObject& parent, const MObject& child)
{
    attributeData(parent)->children.push_back(child);
    attributeData(child)->parent = Access::record(parent);
}

MFn::Type compoundFn(MFnNumericData::Type type)
{
    switch (type) {
    case MFnNumericData::k2Double: return MFn::kAttribute2Double;
    case MFnNumericData::k2Float: return MFn::kAttribute2Float;
    case MFnNumericData::k2Short: return MFn::kAttribute2Short;
    case MFnNumericData::k2Int: return MFn::kAttribute2Int;
    case MFnNumericData::k3Double: return MFn::kAttribute3Double;
    case MFnNumericData::k3Float: return MFn::kAttribute3Float;
    case MFnNumericData::k3Short: return MFn::kAttribute3Short;
    case MFnNumericData::k3Int: return MFn::kAttribute3Int;
    case MFnNumericData::k4Double: return MFn::kAttribute4Double;
    default: return MFn::kInvalid;
    }
}

int componentCount(MFnNumericData::Type type)
{
    switch (type) {
    case MFnNumericData::k2Double:
    case MFnNumericData::k2Float:
    case MFnNumericData::k2Short:
    case MFnNumericData::k2Int: return 2;
    case MFnNumericData::k3Double:
    case MFnNumericData::k3Float:
    case MFnNumericData::k3Short:
    case MFnNumericData::k3Int: return 3;
    case MFnNumericData::k4Double: return 4;
    default: return 1;
    }
}

MFnNumericData::Type componentType(MFnNumericData::Type type)
{
    switch (type) {
    case MFnNumericData::k2Double:
    case MFnNumericData::k3Double:
    case MFnNumericData::k4Double: return MFnNumericData::kDouble;
    case MFnNumericData::k2Float:
    case MFnNumericData::k3Float: return MFnNumericData::kFloat;
    case MFnNumericData::k2Short:
    case MFnNumericData::k3Short: return MFnNumericData::kShort;
    case MFnNumericData::k2Int:
    case MFnNumericData::k3Int: return MFnNumericData::kInt;
    default: return type;
    }
}

} // namespace tovra_host::detail

namespace {

// A numeric compound with one child per component, named by the suffixes.
MObject numericCompound(const MString& longName, const MString& shortName, MFnNumericData::Type type,
    const char* const* suffixes, MStatus* status)
{
    MObject object = newAttribute(MFn::kNumericAttribute, longName, shortName, status);
    if (object.isNull())
        return object;
    Access::record(object)->fns.push_back(compoundFn(type));
    AttributeData* data = attributeData(object);
    data->numericType = type;
    for (int i = 0; i < componentCount(type); ++i) {
        MObject child = newAttribute(MFn::kNumericAttribute, longName + suffixes[i], shortName + suffixes[i], nullptr);
        attributeData(child)->numericType = componentType(type);
        adopt(object, child);
    }
    return object;
}

MStatus setDefaults(const MObject& object, std::initializer_list<double> values)
{
    AttributeData* data = attributeData(object);
    if (!data)
        return MS::kInvalidParameter;
    const std::size_t count = values.size();
    if (count > 1 && data->children.size() != count)
        return MS::kInvalidParameter;
    std::size_t i = 0;
    for (double v : values) {
        data->defaults[i] = v;
        if (count > 1)
            attributeData(data->children[i])->defaults[0] = v;
        ++i;
    }
    return MS::kSuccess;
}

MStatus getOptional(const MObject& object, std::optional<double> AttributeData::*member, double& value)
{
    const AttributeData* data = attributeData(object);
    if (!data || !(data->*member))
        return MS::kFailure;
    value = *(data->*member);
    return MS::kSuccess;
}

MStatus setOptional(const MObject& object, std::optional<double> AttributeData::*member, double value)
{
    AttributeData* data = attributeData(object);
    if (!data)
        return MS::kInvalidParameter;
    data->*member = value;
    return MS::kSuccess;
}

} // namespace

// --- MFnAttribute ------------------------------------------------------------------------------

#define TOVRA_ATTR_FLAG(Setter, Getter, member)                                     \
    MStatus MFnAttribute::Setter(bool state)                                        \
    {                                                                               \
        AttributeData* data = attributeData(m_object);                              \
        if (!data)                                                                  \
            return MS::kInvalidParameter;                                           \
        data->member = state;                                                       \
        return MS::kSuccess;                                                        \
    }                                                                               \
    bool MFnAttribute::Getter(MStatus* status) const                                \
    {                                                                               \
        const AttributeData* data = attributeData(m_object);                        \
        return answer(status, data ? MS::kSuccess : MS::kInvalidParameter, data && data->member); \
    }

TOVRA_ATTR_FLAG(setKeyable, isKeyable, keyable)
TOVRA_ATTR_FLAG(setStorable, isStorable, storable)
TOVRA_ATTR_FLAG(setWritable, isWritable, writable)
TOVRA_ATTR_FLAG(setReadable, isReadable, readable)
TOVRA_ATTR_FLAG(setConnectable, isConnectable, connectable)
TOVRA_ATTR_FLAG(setHidden, isHidden, hidden)
TOVRA_ATTR_FLAG(setInternal, isInternal, internal)
TOVRA_ATTR_FLAG(setArray, isArray, array)
TOVRA_ATTR_FLAG(setIndexMatters, isIndexMatters, indexMatters)
TOVRA_ATTR_FLAG(setUsedAsColor, isUsedAsColor, usedAsColor)
TOVRA_ATTR_FLAG(setAffectsAppearance, isAffectsAppearance, affectsAppearance)
#undef TOVRA_ATTR_FLAG

MString MFnAttribute::name(MStatus* status) const
{
    const AttributeData* data = attributeData(m_object);
    return answer(status, data ? MS::kSuccess : MS::kInvalidParameter, MString(data ? data->longName.c_str() : ""));
}

MString MFnAttribute::shortName(MStatus* status) const
{
    const AttributeData* data = attributeData(m_object);
    return answer(status, data ? MS::kSuccess : MS::kInvalidParameter, MString(data ? data->shortName.c_str() : ""));
}

MString MFnAttribute::niceNameOverride(MStatus* status) const
{
    const AttributeData* data = attributeData(m_object);
    return answer(status, data ? MS::kSuccess : MS::kInvalidParameter, MString(data ? data->niceName.c_str() : ""));
}

MObject MFnAttribute::parent(MStatus* status) const
{
    const AttributeData* data = attributeData(m_object);
    if (!data)
        return answer(status, MS::kInvalidParameter, MObject());
    return answer(status, MS::kSuccess, data->parent ? wrap(data->parent) : MObject());
}

MStatus MFnAttribute::setNiceNameOverride(const MString& name)
{
    AttributeData* data = attributeData(m_object);
    if (!data)
        return MS::kInvalidParameter;
    data->niceName = name.asChar();
    return MS::kSuccess;
}

MStatus MFnAttribute::setDisconnectBehavior(DisconnectBehavior behavior)
{
    AttributeData* data = attributeData(m_object);
    if (!data)
        return MS::kInvalidParameter;
    data->disconnectBehavior = behavior;
    return MS::kSuccess;
}

MFnAttribute::DisconnectBehavior MFnAttribute::disconnectBehavior(MStatus* status) const
{
    const AttributeData* data = attributeData(m_object);
    return answer(status, data ? MS::kSuccess : MS::kInvalidParameter, data ? data->disconnectBehavior : kNothing);
}

// --- MFnNumericAttribute ---------------------------------------------------------------------------

MObject MFnNumericAttribute::create(const MString& fullName, const MString& briefName, MFnNumericData::Type unitType,
    double defaultValue, MStatus* status)
{
    static const char* const suffixes[] = {"0", "1", "2", "3"};
    MObject object = compoundFn(unitType) != MFn::kInvalid
        ? numericCompound(fullName, briefName, unitType, suffixes, status)
        : newAttribute(MFn::kNumericAttribute, fullName, briefName, status);
    if (object.isNull())
        return object;
    AttributeData* data = attributeData(object);
    data->numericType = unitType;
    data->defaults[0] = defaultValue;
    for (const MObject& child : data->children)
        attributeData(child)->defaults[0] = defaultValue;
    m_object = object;
    return object;
}

MObject MFnNumericAttribute::createColor(const MString& fullName, const MString& briefName, MStatus* status)
{
    static const char* const suffixes[] = {"R", "G", "B"};
    MObject object = numericCompound(fullName, briefName, MFnNumericData::k3Float, suffixes, status);
    if (!object.isNull()) {
        attributeData(object)->usedAsColor = true;
        m_object = object;
    }
    return object;
}

MObject MFnNumericAttribute::createPoint(const MString& fullName, const MString& briefName, MStatus* status)
{
    static const char* const suffixes[] = {"X", "Y", "Z"};
    MObject object = numericCompound(fullName, briefName, MFnNumericData::k3Float, suffixes, status);
    if (!object.isNull())
        m_object = object;
    return object;
}

MFnNumericData::Type MFnNumericAttribute::unitType(MStatus* status) const
{
    const AttributeData* data = attributeData(m_object);
    return answer(status, data ? MS::kSuccess : MS::kInvalidParameter,
        data ? data->numericType : MFnNumericData::kInvalid);
}

MObject MFnNumericAttribute::child(unsigned int index, MStatus* status) const
{
    const AttributeData* data = attributeData(m_object);
    if (!data || index >= data->children.size())
        return answer(status, MS::kInvalidParameter, MObject());
    return answer(status, MS::kSuccess, data->children[index]);
}

MStatus MFnNumericAttribute::setDefault(bool value) { return setDefaults(m_object, {value ? 1.0 : 0.0}); }
MStatus MFnNumericAttribute::setDefault(int value) { return setDefaults(m_object, {double(value)}); }
MStatus MFnNumericAttribute::setDefault(float value) { return setDefaults(m_object, {double(value)}); }
MStatus MFnNumericAttribute::setDefault(double value) { return setDefaults(m_object, {value}); }
MStatus MFnNumericAttribute::setDefault(int x, int y) { return setDefaults(m_object, {double(x), double(y)}); }
MStatus MFnNumericAttribute::setDefault(float x, float y) { return setDefaults(m_object, {double(x), double(y)}); }
MStatus MFnNumericAttribute::setDefault(double x, double y) { return setDefaults(m_object, {x, y}); }
MStatus MFnNumericAttribute::setDefault(int x, int y, int z)
{
    return setDefaults(m_object, {double(x), double(y), double(z)});
}
MStatus MFnNumericAttribute::setDefault(float x, float y, float z)
{
    return setDefaults(m_object, {double(x), double(y), double(z)});
}
MStatus MFnNumericAttribute::setDefault(double x, double y, double z) { return setDefaults(m_object, {x, y, z}); }
MStatus MFnNumericAttribute::setDefault(double x, double y, double z, double w)
{
    return setDefaults(m_object, {x, y, z, w});
}

MStatus MFnNumericAttribute::setMin(double value) { return setOptional(m_object, &AttributeData::min, value); }
MStatus MFnNumericAttribute::setMax(double value) { return setOptional(m_object, &AttributeData::max, value); }
MStatus MFnNumericAttribute::setSoftMin(double value) { return setOptional(m_object, &AttributeData::softMin, value); }
MStatus MFnNumericAttribute::setSoftMax(double value) { return setOptional(m_object, &AttributeData::softMax, value); }

MStatus MFnNumericAttribute::setMin(double x, double y, double z)
{
    AttributeData* data = attributeData(m_object);
    if (!data || data->children.size() != 3)
        return MS::kInvalidParameter;
    const double v[3] = {x, y, z};
    for (int i = 0; i < 3; ++i)
        attributeData(data->children[i])->min = v[i];
    data->min = std::min({x, y, z});
    return MS::kSuccess;
}

MStatus MFnNumericAttribute::setMax(double x, double y, double z)
{
    AttributeData* data = attributeData(m_object);
    if (!data || data->children.size() != 3)
        return MS::kInvalidParameter;
    const double v[3] = {x, y, z};
    for (int i = 0; i < 3; ++i)
        attributeData(data->children[i])->max = v[i];
    data->max = std::max({x, y, z});
    return MS::kSuccess;
}

bool MFnNumericAttribute::hasMin(MStatus* status) const
{
    const AttributeData* data = attributeData(m_object);
    return answer(status, data ? MS::kSuccess : MS::kInvalidParameter, data && data->min.has_value());
}
bool MFnNumericAttribute::hasMax(MStatus* status) const
{
    const AttributeData* data = attributeData(m_object);
    return answer(status, data ? MS::kSuccess : MS::kInvalidParameter, data && data->max.has_value());
}
bool MFnNumericAttribute::hasSoftMin(MStatus* status) const
{
    const AttributeData* data = attributeData(m_object);
    return answer(status, data ? MS::kSuccess : MS::kInvalidParameter, data && data->softMin.has_value());
}
bool MFnNumericAttribute::hasSoftMax(MStatus* status) const
{
    const AttributeData* data = attributeData(m_object);
    return answer(status, data ? MS::kSuccess : MS::kInvalidParameter, data && data->softMax.has_value());
}

MStatus MFnNumericAttribute::getMin(double& value) const { return getOptional(m_object, &AttributeData::min, value); }
MStatus MFnNumericAttribute::getMax(double& value) const { return getOptional(m_object, &AttributeData::max, value); }
MStatus MFnNumericAttribute::getSoftMin(double& value) const
{
    return getOptional(m_object, &AttributeData::softMin, value);
}
MStatus MFnNumericAttribute::getSoftMax(double& value) const
{
    return getOptional(m_object, &AttributeData::softMax, value);
}

MStatus MFnNumericAttribute::getDefault(bool& value) const
{
    const AttributeData* data = attributeData(m_object);
    if (!data)
        return MS::kInvalidParameter;
    value = data->defaults[0] != 0.0;
    return MS::kSuccess;
}
MStatus MFnNumericAttribute::getDefault(int& value) const
{
    const AttributeData* data = attributeData(m_object);
    if (!data)
        return MS::kInvalidParameter;
    value = static_cast<int>(data->defaults[0]);
    return MS::kSuccess;
}
MStatus MFnNumericAttribute::getDefault(float& value) const
{
    const AttributeData* data = attributeData(m_object);
    if (!data)
        return MS::kInvalidParameter;
    value = static_cast<float>(data->defaults[0]);
    return MS::kSuccess;
}
MStatus MFnNumericAttribute::getDefault(double& value) const
{
    const AttributeData* data = attributeData(m_object);
    if (!data)
        return MS::kInvalidParameter;
    value = data->defaults[0];
    return MS::kSuccess;
}
MStatus MFnNumericAttribute::getDefault(double& x, double& y) const
{
    const AttributeData* data = attributeData(m_object);
    if (!data || data->children.size() != 2)
        return MS::kInvalidParameter;
    x = data->defaults[0];
    y = data->defaults[1];
    return MS::kSuccess;
}
MStatus MFnNumericAttribute::getDefault(double& x, double& y, double& z) const
{
    const AttributeData* data = attributeData(m_object);
    if (!data || data->children.size() != 3)
        return MS::kInvalidParameter;
    x = data->defaults[0];
    y = data->defaults[1];
    z = data->defaults[2];
    return MS::kSuccess;
}
MStatus MFnNumericAttribute::getDefault(double& x, double& y, double& z, double& w) const
{
    const AttributeData* data = attributeData(m_object);
    if (!data || data->children.size() != 4)
        return MS::kInvalidParameter;
    x = data->defaults[0];
    y = data->defaults[1];
    z = data->defaults[2];
    w = data->defaults[3];
    return MS::kSuccess;
}

// --- Typed, enum, message and compound attributes -----------------------------------------------------

MObject MFnTypedAttribute::create(const MString& fullName, const MString& briefName, MFnData::Type dataType,
    const MObject& defaultData, MStatus* status)
{
    MObject object = newAttribute(MFn::kTypedAttribute, fullName, briefName, status);
    if (object.isNull())
        return object;
    attributeData(object)->dataType = dataType;
    attributeData(object)->defaultData = defaultData;
    m_object = object;
    return object;
}

MFnData::Type MFnTypedAttribute::attrType(MStatus* status) const
{
    const AttributeData* data = attributeData(m_object);
    return answer(status, data ? MS::kSuccess : MS::kInvalidParameter, data ? data->dataType : MFnData::kInvalid);
}

MStatus MFnTypedAttribute::setDefault(const MObject& defaultData)
{
    AttributeData* data = attributeData(m_object);
    if (!data)
        return MS::kInvalidParameter;
    data->defaultData = defaultData;
    return MS::kSuccess;
}

MStatus MFnTypedAttribute::getDefault(MObject& defaultData) const
{
    const AttributeData* data = attributeData(m_object);
    if (!data)
        return MS::kInvalidParameter;
    defaultData = data->defaultData;
    return MS::kSuccess;
}

MObject MFnEnumAttribute::create(const MString& fullName, const MString& briefName, short defaultValue,
    MStatus* status)
{
    MObject object = newAttribute(MFn::kEnumAttribute, fullName, briefName, status);
    if (object.isNull())
        return object;
    attributeData(object)->numericType = MFnNumericData::kShort;
    attributeData(object)->defaults[0] = defaultValue;
    m_object = object;
    return object;
}

MStatus MFnEnumAttribute::addField(const MString& fieldName, short value)
{
    AttributeData* data = attributeData(m_object);
    if (!data || fieldName.length() == 0)
        return MS::kInvalidParameter;
    for (const auto& [name, v] : data->fields)
        if (name == fieldName.asChar() || v == value)
            return MS::kInvalidParameter;
    data->fields.emplace_back(fieldName.asChar(), value);
    return MS::kSuccess;
}

MString MFnEnumAttribute::fieldName(short value, MStatus* status) const
{
    const AttributeData* data = attributeData(m_object);
    if (data)
        for (const auto& [name, v] : data->fields)
            if (v == value)
                return answer(status, MS::kSuccess, MString(name.c_str()));
    return answer(status, MS::kInvalidParameter, MString());
}

short MFnEnumAttribute::fieldIndex(const MString& fieldName, MStatus* status) const
{
    const AttributeData* data = attributeData(m_object);
    if (data)
        for (const auto& [name, v] : data->fields)
            if (name == fieldName.asChar())
                return answer(status, MS::kSuccess, v);
    return answer(status, MS::kInvalidParameter, short(0));
}

MStatus MFnEnumAttribute::getMin(short& value) const
{
    const AttributeData* data = attributeData(m_object);
    if (!data || data->fields.empty())
        return MS::kFailure;
    value = std::numeric_limits<short>::max();
    for (const auto& field : data->fields)
        value = std::min(value, field.second);
    return MS::kSuccess;
}

MStatus MFnEnumAttribute::getMax(short& value) const
{
    const AttributeData* data = attributeData(m_object);
    if (!data || data->fields.empty())
        return MS::kFailure;
    value = std::numeric_limits<short>::min();
    for (const auto& field : data->fields)
        value = std::max(value, field.second);
    return MS::kSuccess;
}

MStatus MFnEnumAttribute::setDefault(short value)
{
    AttributeData* data = attributeData(m_object);
    if (!data)
        return MS::kInvalidParameter;
    data->defaults[0] = value;
    return MS::kSuccess;
}

MStatus MFnEnumAttribute::setDefault(const MString& fieldName)
{
    MStatus status;
    const short value = fieldIndex(fieldName, &status);
    return status ? setDefault(value) : status;
}

MStatus MFnEnumAttribute::getDefault(short& value) const
{
    const AttributeData* data = attributeData(m_object);
    if (!data)
        return MS::kInvalidParameter;
    value = static_cast<short>(data->defaults[0]);
    return MS::kSuccess;
}

MObject MFnMessageAttribute::create(const MString& fullName, const MString& briefName, MStatus* status)
{
    MObject object = newAttribute(MFn::kMessageAttribute, fullName, briefName, status);
    if (!object.isNull())
        m_object = object;
    return object;
}

MObject MFnCompoundAttribute::create(const MString& fullName, const MString& briefName, MStatus* status)
{
    MObject object = newAttribute(MFn::kCompoundAttribute, fullName, briefName, status);
    if (!object.isNull())
        m_object = object;
    return object;
}

MStatus MFnCompoundAttribute::addChild(const MObject& child)
{
    AttributeData* data = attributeData(m_object);
    AttributeData* childData = attributeData(child);
    // A child belongs to one parent, and a compound cannot contain itself.
    if (!data || !childData || childData->parent || child == m_object)
        return MS::kInvalidParameter;
    adopt(m_object, child);
    return MS::kSuccess;
}

MStatus MFnCompoundAttribute::removeChild(const MObject& child)
{
    AttributeData* data = attributeData(m_object);
    if (!data)
        return MS::kInvalidParameter;
    auto it = std::find(data->children.begin(), data->children.end(), child);
    if (it == data->children.end())
        return MS::kInvalidParameter;
    attributeData(child)->parent = nullptr;
    data->children.erase(it);
    return MS::kSuccess;
}

unsigned int MFnCompoundAttribute::numChildren(MStatus* status) const
{
    const AttributeData* data = attributeData(m_object);
    return countOf(data ? &data->children : nullptr, status);
}

MObject MFnCompoundAttribute::child(unsigned int index, MStatus* status) const
{
    const AttributeData* data = attributeData(m_object);
    return objectAt(data ? &data->children : nullptr, index, status);
}

// --- Data objects -------------------------------------------------------------------------------------

namespace {

MObject newData(MFn::Type fn, MFnData::Type kind)
{
    MObject object = Access::makeObject(fn, {MFn::kData}, "kData");
    auto data = std::make_shared<DataObject>();
    data->kind = kind;
    Access::record(object)->data = data;
    return object;
}

template <typename T>
MStatus readData(const MObject& object, int count, T* out)
{
    const DataObject* data = dataObject(object);
    if (!data || data->kind != MFnData::kNumeric)
        return MS::kInvalidParameter;
    for (int i = 0; i < count; ++i)
        out[i] = static_cast<T>(data->values[i]);
    return MS::kSuccess;
}

MStatus writeData(const MObject& object, std::initializer_list<double> values)
{
    DataObject* data = dataObject(object);
    if (!data || data->kind != MFnData::kNumeric)
        return MS::kInvalidParameter;
    int i = 0;
    for (double v : values)
        data->values[i++] = v;
    return MS::kSuccess;
}

} // namespace

MObject MFnNumericData::create(Type type, MStatus* status)
{
    MObject object = newData(MFn::kNumericData, MFnData::kNumeric);
    dataObject(object)->numericType = type;
    m_object = object;
    return answer(status, MS::kSuccess, object);
}

MFnNumericData::Type MFnNumericData::numericType(MStatus* status) const
{
    const DataObject* data = dataObject(m_object);
    return answer(status, data ? MS::kSuccess : MS::kInvalidParameter, data ? data->numericType : kInvalid);
}

MStatus MFnNumericData::getData(short& x, short& y) const
{
    short v[2] = {};
    const MStatus s = readData(m_object, 2, v);
    x = v[0];
    y = v[1];
    return s;
}
MStatus MFnNumericData::getData(int& x, int& y) const
{
    int v[2] = {};
    const MStatus s = readData(m_object, 2, v);
    x = v[0];
    y = v[1];
    return s;
}
MStatus MFnNumericData::getData(float& x, float& y) const
{
    float v[2] = {};
    const MStatus s = readData(m_object, 2, v);
    x = v[0];
    y = v[1];
    return s;
}
MStatus MFnNumericData::getData(double& x, double& y) const
{
    double v[2] = {};
    const MStatus s = readData(m_object, 2, v);
    x = v[0];
    y = v[1];
    return s;
}
MStatus MFnNumericData::getData(short& x, short& y, short& z) const
{
    short v[3] = {};
    const MStatus s = readData(m_object, 3, v);
    x = v[0];
    y = v[1];
    z = v[2];
    return s;
}
MStatus MFnNumericData::getData(int& x, int& y, int& z) const
{
    int v[3] = {};
    const MStatus s = readData(m_object, 3, v);
    x = v[0];
    y = v[1];
    z = v[2];
    return s;
}
MStatus MFnNumericData::getData(float& x, float& y, float& z) const
{
    float v[3] = {};
    const MStatus s = readData(m_object, 3, v);
    x = v[0];
    y = v[1];
    z = v[2];
    return s;
}
MStatus MFnNumericData::getData(double& x, double& y, double& z) const
{
    double v[3] = {};
    const MStatus s = readData(m_object, 3, v);
    x = v[0];
    y = v[1];
    z = v[2];
    return s;
}
MStatus MFnNumericData::getData(double& x, double& y, double& z, double& w) const
{
    double v[4] = {};
    const MStatus s = readData(m_object, 4, v);
    x = v[0];
    y = v[1];
    z = v[2];
    w = v[3];
    return s;
}
MStatus MFnNumericData::setData(short x, short y) { return writeData(m_object, {double(x), double(y)}); }
MStatus MFnNumericData::setData(int x, int y) { return writeData(m_object, {double(x), double(y)}); }
MStatus MFnNumericData::setData(float x, float y) { return writeData(m_object, {double(x), double(y)}); }
MStatus MFnNumericData::setData(double x, double y) { return writeData(m_object, {x, y}); }
MStatus MFnNumericData::setData(short x, short y, short z)
{
    return writeData(m_object, {double(x), double(y), double(z)});
}
MStatus MFnNumericData::setData(int x, int y, int z) { return writeData(m_object, {double(x), double(y), double(z)}); }
MStatus MFnNumericData::setData(float x, float y, float z)
{
    return writeData(m_object, {double(x), double(y), double(z)});
}
MStatus MFnNumericData::setData(double x, double y, double z) { return writeData(m_object, {x, y, z}); }
MStatus MFnNumericData::setData(double x, double y, double z, double w) { return writeData(m_object, {x, y, z, w}); }

MObject MFnStringData::create(const MString& text, MStatus* status)
{
    MObject object = newData(MFn::kStringData, MFnData::kString);
    dataObject(object)->text = text.asChar();
    m_object = object;
    return answer(status, MS::kSuccess, object);
}

MObject MFnStringData::create(MStatus* status) { return create(MString(), status); }

MString MFnStringData::string(MStatus* status) const
{
    const DataObject* data = dataObject(m_object);
    return answer(status, data ? MS::kSuccess : MS::kInvalidParameter, MString(data ? data->text.c_str() : ""));
}

MStatus MFnStringData::set(const MString& text)
{
    DataObject* data = dataObject(m_object);
    if (!data)
        return MS::kInvalidParameter;
    data->text = text.asChar();
    return MS::kSuccess;
}
