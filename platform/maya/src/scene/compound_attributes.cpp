// Attributes made of parts or of no value at all: the light-data compound of
// surface shaders, numeric compounds of three given children, and address
// attributes.
#include "scene/scene.h"

#include <maya/MFnLightDataAttribute.h>
#include <maya/MFnNumericAttribute.h>

using namespace tovra_host::detail;

namespace {

// Sets the status only when the caller passed one, and hands back a null object so that a create
// function can fail in one statement.
MObject refuse(MStatus* status)
{
    if (status)
        *status = MS::kInvalidParameter;
    return MObject();
}

// Children must be attributes of their own, not yet in a compound.
bool freeAttributes(std::initializer_list<const MObject*> children)
{
    // The test runs before anything is built, so a refused create leaves no half-made compound
    // behind. An object without attribute data fails too.
    for (const MObject* child : children) {
        const AttributeData* data = attributeData(*child);
        if (!data || data->parent || !data->ownerType.empty())
            return false;
    }
    return true;
}

} // namespace

MFnLightDataAttribute::MFnLightDataAttribute(const MObject& object, MStatus* status)
{
    const MStatus result = setObject(object);
    if (status)
        *status = result;
}

MFn::Type MFnLightDataAttribute::type() const
{
    return MFn::kLightDataAttribute;
}

MStatus MFnLightDataAttribute::setObject(const MObject& object)
{
    // On refusal m_object keeps its earlier value, so the function set stays attached to what it
    // had.
    if (object.isNull() || !object.hasFn(MFn::kLightDataAttribute))
        return MS::kInvalidParameter;
    m_object = object;
    return MS::kSuccess;
}

MObject MFnLightDataAttribute::create(const MString& fullName, const MString& briefName, const MObject& direction,
    const MObject& intensity, const MObject& ambient, const MObject& diffuse, const MObject& specular,
    const MObject& shadowFraction, const MObject& preShadowIntensity, const MObject& blindData, MStatus* status)
{
    // All eight children have to pass before newAttribute runs, because adopt is called on them
    // below without further checks.
    if (!freeAttributes({&direction, &intensity, &ambient, &diffuse, &specular, &shadowFraction, &preShadowIntensity,
            &blindData}))
        return refuse(status);
    MObject object = newAttribute(MFn::kLightDataAttribute, fullName, briefName, status);
    if (object.isNull())
        return object;
    Access::record(object)->fns.push_back(MFn::kCompoundAttribute);
    // The order of this list becomes the child index that setDefault and child() use: direction is
    // 0, intensity 1, ambient 2, up to preShadowIntensity at 6 and blindData at 7.
    for (const MObject* child : {&direction, &intensity, &ambient, &diffuse, &specular, &shadowFraction,
             &preShadowIntensity, &blindData})
        adopt(object, *child);
    m_object = object;
    return object;
}

MObject MFnLightDataAttribute::child(unsigned int index, MStatus* status) const
{
    const AttributeData* data = attributeData(m_object);
    // One test covers a function set without an attribute and an index past the end; with eight
    // children, index 8 is refused.
    if (!data || index >= data->children.size())
        return refuse(status);
    if (status)
        *status = MS::kSuccess;
    return data->children[index];
}

MStatus MFnLightDataAttribute::setDefault(float directionX, float directionY, float directionZ, float intensityR,
    float intensityG, float intensityB, bool ambient, bool diffuse, bool specular, float shadowFraction,
    float preShadowIntensity, void*)
{
    const AttributeData* data = attributeData(m_object);
    // Children 0 to 6 are indexed below without a further check, so the count is settled first.
    // The unnamed pointer argument is ignored and child 7 keeps its default.
    if (!data || data->children.size() != 8)
        return MS::kInvalidParameter;
    // Each number goes into the compound's own slot and into slot 0 of the matching part, because
    // a leaf plug with no stored value reads defaults[0] of its own attribute.
    auto setTriple = [](const MObject& compound, double x, double y, double z) {
        AttributeData* a = attributeData(compound);
        const double v[3] = {x, y, z};
        for (std::size_t i = 0; i < 3 && i < a->children.size(); ++i) {
            a->defaults[i] = v[i];
            attributeData(a->children[i])->defaults[0] = v[i];
        }
    };
    setTriple(data->children[0], directionX, directionY, directionZ);
    setTriple(data->children[1], intensityR, intensityG, intensityB);
    // Flags become 1.0 or 0.0. Entry i belongs to child 2 + i, so shadowFraction, at i = 3, lands
    // in child 5.
    const double singles[5] = {ambient ? 1.0 : 0.0, diffuse ? 1.0 : 0.0, specular ? 1.0 : 0.0, shadowFraction,
        preShadowIntensity};
    for (int i = 0; i < 5; ++i)
        attributeData(data->children[2 + i])->defaults[0] = singles[i];
    return MS::kSuccess;
}

MObject MFnNumericAttribute::create(const MString& fullName, const MString& briefName, const MObject& child1,
    const MObject& child2, const MObject& child3, MStatus* status)
{
    // A null third child asks for a two-part compound and is not an error, so it is left out of
    // the check below.
    const bool three = !child3.isNull();
    if (!freeAttributes({&child1, &child2}) || (three && !freeAttributes({&child3})))
        return refuse(status);
    // The compound's kind follows its children's (all of one numeric type).
    const MFnNumericData::Type unit = attributeData(child1)->numericType;
    // Mixed parts are refused, since one compound type describes them all: float, float and double
    // has no match.
    if (attributeData(child2)->numericType != unit || (three && attributeData(child3)->numericType != unit))
        return refuse(status);
    MFnNumericData::Type compound = MFnNumericData::kInvalid;
    // Two kInt children give k2Int, three give k3Int. A unit type without a case here is refused
    // before an attribute is created.
    switch (unit) {
    case MFnNumericData::kFloat: compound = three ? MFnNumericData::k3Float : MFnNumericData::k2Float; break;
    case MFnNumericData::kDouble: compound = three ? MFnNumericData::k3Double : MFnNumericData::k2Double; break;
    case MFnNumericData::kInt: compound = three ? MFnNumericData::k3Int : MFnNumericData::k2Int; break;
    case MFnNumericData::kShort: compound = three ? MFnNumericData::k3Short : MFnNumericData::k2Short; break;
    default: return refuse(status);
    }
    MObject object = newAttribute(MFn::kNumericAttribute, fullName, briefName, status);
    if (object.isNull())
        return object;
    Access::record(object)->fns.push_back(compoundFn(compound));
    // A numeric type on an attribute with children makes data handles keep the parts together as
    // one value instead of as separate child handles.
    attributeData(object)->numericType = compound;
    // Adoption order fixes the component numbers: child1 is component 0, child2 is 1 and child3,
    // when given, is 2.
    adopt(object, child1);
    adopt(object, child2);
    if (three)
        adopt(object, child3);
    m_object = object;
    return object;
}

MObject MFnNumericAttribute::createAddr(const MString& fullName, const MString& briefName, MStatus* status)
{
    MObject object = newAttribute(MFn::kNumericAttribute, fullName, briefName, status);
    if (object.isNull())
        return object;
    // With this type, data handles keep the value in their 64-bit integer member. The attribute
    // has no children, so it is handled as a single value.
    attributeData(object)->numericType = MFnNumericData::kAddr;
    m_object = object;
    return object;
}
