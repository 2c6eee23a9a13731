// The translation of host attributes into SDK inputs.
//
// Values reach the SDK inputs as the host stores them: the plug-in's node
// attributes are plain numbers, so the only conversions are the 0..255 colour
// rule and, for xform groups, degrees to radians.

#include "src/exporter/exporter.h"
#include "src/connection_walkers.h"
#include "src/plug_readers.h"

#include <maya/MColor.h>

#include <ox/log.h>
#include <ox/math_routines.h>

namespace ox::tovra_maya {

namespace {

// The units the reports name: a single value is read as the plug readers
// read it, an array or compound is walked by the exporter.
constexpr const char* kUtilUnit = "maya/src/util";
constexpr const char* kExporterUnit = "maya/src/exporter";

// Whether text may be given to the input: any text where the input is not a
// fixed list of choices, else one of its ids. Colour spaces are matched more
// loosely by the colour management, which reports its own misses.
bool isListedChoice(const ox::tovra_sdk::Input& input, const ox::String& text)
{
    if (!input.isEnum() || input.enumItemCount() == 0 || input.name() == ox::String("colorSpace"))
        return true;
    for (u64 i = 0; i < input.enumItemCount(); ++i)
        if (input.enumItem(i).strValue() == text)
            return true;
    return false;
}

// Single-value step of exportAttribute by the SDK input's type.
void exportValue(const MPlug& plug, ox::tovra_sdk::Input& input)
{
    using ox::tovra_sdk::AttrType;
    switch (input.type()) {
    case AttrType::Bool: {
        bool v = false;
        if (const MStatus s = plug.getValue(v); s)
            input.setBool(v);
        else
            s.pAPIerror(kUtilUnit, __LINE__);
        break;
    }
    case AttrType::Int: {
        int v = 0;
        if (const MStatus s = plug.getValue(v); s)
            input.setInt(static_cast<i64>(v));
        else
            s.pAPIerror(kUtilUnit, __LINE__);
        break;
    }
    case AttrType::UInt: {
        int v = 0;
        // A negative host value would wrap to an enormous count; it stops at 0.
        if (const MStatus s = plug.getValue(v); s)
            input.setUInt(v < 0 ? 0u : static_cast<u64>(v));
        else
            s.pAPIerror(kUtilUnit, __LINE__);
        break;
    }
    case AttrType::Real: {
        double v = 0.0;
        if (const MStatus s = plug.getValue(v); s)
            input.setReal(v);
        else
            s.pAPIerror(kUtilUnit, __LINE__);
        break;
    }
    case AttrType::Vec2: {
        ox::math::VecT<2, double> v = input.asVec2();
        if (getPlugVec2(plug, v))
            input.setVec2(v);
        break;
    }
    case AttrType::Pos2: {
        const ox::math::PosT<2, double> p = input.asPos2();
        ox::math::VecT<2, double> v{p.x, p.y};
        if (getPlugVec2(plug, v))
            input.setPos2({v.x, v.y});
        break;
    }
    case AttrType::Vec3: {
        ox::math::VecT<3, double> v = input.asVec3();
        if (getPlugVec3(plug, v))
            input.setVec3(v);
        break;
    }
    case AttrType::Pos3: {
        const ox::math::PosT<3, double> p = input.asPos3();
        ox::math::VecT<3, double> v{p.x, p.y, p.z};
        if (getPlugVec3(plug, v))
            input.setPos3({v.x, v.y, v.z});
        break;
    }
    case AttrType::Vec4: {
        ox::math::VecT<4, double> v = input.asVec4();
        if (getPlugVec4(plug, v))
            input.setVec4(v);
        break;
    }
    case AttrType::Quat: {
        const ox::math::QuatT<double> q = input.asQuat();
        ox::math::VecT<4, double> v{q.x, q.y, q.z, q.w};
        if (getPlugVec4(plug, v))
            input.setQuat({v.x, v.y, v.z, v.w});
        break;
    }
    case AttrType::Rgba: {
        const ox::math::RgbaT<double> start = input.asRgba();
        MColor c(static_cast<float>(start.r), static_cast<float>(start.g), static_cast<float>(start.b),
                 static_cast<float>(start.a));
        if (getPlugColor(plug, c))
            input.setRgba(toRgba(MColor(c.r, c.g, c.b, static_cast<float>(start.a))));
        break;
    }
    case AttrType::String: {
        ox::String text = input.asString();
        if (!getPlugString(plug, text))
            break;
        // A stored id outside the choices (a scene from another version, a
        // script's typo) would reach the engine as a choice it does not know:
        // the input keeps its value and the render goes on.
        if (!isListedChoice(input, text)) {
            ox::logWarning("%s holds '%s', which is not one of its choices; it stays '%s'.", plug.name().asUTF8(),
                text.buf(), input.asString().buf());
            break;
        }
        input.setString(text);
        break;
    }
    default:
        // Matrices come from their attribute groups, node references from
        // connections; buffers and containers have no host attribute.
        break;
    }
}

} // namespace

MStatus Exporter::exportAttribute(MPlug plug, ox::tovra_sdk::Input input)
{
    if (plug.isArray() && input.isArray()) {
        if (plug.numElements() == 0) {
            exportConnections(plug, input);
            return MS::kSuccess;
        }
        // Elements go by physical position: the host's logical indices are
        // not carried over.
        for (unsigned int i = 0; i < plug.numElements(); ++i) {
            if (input.inputCount() <= i)
                input.appendElement();
            const MStatus status = exportAttribute(plug.elementByPhysicalIndex(i), input.input(u64(i)));
            if (status != MS::kSuccess) {
                status.pAPIerror(kExporterUnit, __LINE__);
                return status;
            }
        }
        return MS::kSuccess;
    }

    if (plug.isCompound() && input.isObject()) {
        for (unsigned int i = 0; i < plug.numChildren(); ++i) {
            const MPlug child = plug.child(i);
            // Compound members are named group_member.
            const ox::String member = plugName(child).fromLast('_');
            if (member.isEmpty() || !input.hasInput(member))
                continue;
            const MStatus status = exportAttribute(child, input.input(member));
            if (status != MS::kSuccess) {
                status.pAPIerror(kExporterUnit, __LINE__);
                return status;
            }
        }
        return MS::kSuccess;
    }

    if (!exportDisplayTransform(plug, input))
        exportValue(plug, input);
    exportConnections(plug, input);
    return MS::kSuccess;
}

MStatus Exporter::exportXform(const MObject& object, ox::tovra_sdk::Input input)
{
    const bool isMat3 = input.isMat3();
    if (!isMat3 && !input.isMat4())
        return MS::kInvalidParameter;
    MStatus status;
    MFnDependencyNode fn(object, &status);
    if (!status)
        return MS::kInvalidParameter;
    const ox::String name = input.name();
    const MObject rotationAttr = fn.attribute(MString((name + "Rotation").buf()));
    const MObject scaleAttr = fn.attribute(MString((name + "Scale").buf()));
    const MObject positionAttr = isMat3 ? MObject() : fn.attribute(MString((name + "Position").buf()));
    if (rotationAttr.isNull() || scaleAttr.isNull() || (!isMat3 && positionAttr.isNull()))
        return MS::kSuccess;

    ox::math::VecT<3, double> position{0, 0, 0};
    ox::math::VecT<3, double> rotation{0, 0, 0};
    ox::math::VecT<3, double> scale{1, 1, 1};
    if (!isMat3)
        getPlugVec3(MPlug(object, positionAttr), position);
    getPlugVec3(MPlug(object, rotationAttr), rotation);
    getPlugVec3(MPlug(object, scaleAttr), scale);

    // Degrees on the host side; always in xyz order, whatever else the node holds.
    constexpr double k = 0.017453292519943295;
    const ox::math::MatT<3, double> r = ox::math::toMat3(
        ox::math::toQuat(ox::math::eulerToMat3(rotation.x * k, rotation.y * k, rotation.z * k, "xyz")));
    ox::math::MatT<3, double> sr;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            sr.m[i][j] = r.m[i][j] * scale[i];

    if (isMat3) {
        input.setMat3(sr);
        return MS::kSuccess;
    }
    ox::math::MatT<4, double> m;
    for (int i = 0; i < 3; ++i)
        m.m[i] = {sr.m[i][0], sr.m[i][1], sr.m[i][2], 0.0};
    m.m[3] = {position.x, position.y, position.z, 1.0};
    input.setMat4(m);
    return MS::kSuccess;
}

} // namespace ox::tovra_maya
