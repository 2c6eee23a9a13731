// Upgrade of scenes saved with older node layouts (see upgrade.h).

#include "src/upgrade.h"

#include <maya/MDGModifier.h>
#include <maya/MDataHandle.h>
#include <maya/MFnCompoundAttribute.h>
#include <maya/MFnMessageAttribute.h>
#include <maya/MFnNumericAttribute.h>
#include <maya/MFnNumericData.h>
#include <maya/MPlug.h>

#include <cmath>
#include <string_view>

#include <ox/ds/vector.h>
#include <ox/log.h>

#include "src/exporter/plugs.h"
#include "src/node_attributes.h"
#include "src/status.h"
#include "src/connection_walkers.h"
#include "src/plug_readers.h"
#include "src/upgrade_moves.h"
#include "src/node_type_info.h"

namespace ox::tovra_maya {

namespace {

constexpr const char* kUnit = "maya/src/upgrade";
constexpr double kDegreesToRadians = 0.017453292519943295;
constexpr double kRadiansToDegrees = 57.29577951308232;

using TypeNames = ox::ds::Vector<ox::String>;

bool isOneOf(const MFnDependencyNode& node, const TypeNames& names)
{
    return names.contains(ox::String(node.typeName().asUTF8()));
}

// Each step keeps its own list, so that either can change alone.
const TypeNames& layersTypesBeforeLoad()
{
    static const TypeNames names{ox::String("tovraConductor"), ox::String("tovraDielectric")};
    return names;
}
const TypeNames& layersTypesAfterLoad()
{
    static const TypeNames names{ox::String("tovraConductor"), ox::String("tovraDielectric")};
    return names;
}
const TypeNames& pathTypesBeforeLoad()
{
    static const TypeNames names{ox::String("tovraFileTexture"), ox::String("tovraImageDome")};
    return names;
}
const TypeNames& pathTypesAfterLoad()
{
    static const TypeNames names{ox::String("tovraFileTexture"), ox::String("tovraImageDome")};
    return names;
}
const TypeNames& texformTypesBeforeLoad()
{
    static const TypeNames names{ox::String("tovraTexform"), ox::String("tovraMayaTexform")};
    return names;
}
const TypeNames& texformTypesAfterLoad()
{
    static const TypeNames names{ox::String("tovraTexform"), ox::String("tovraMayaTexform")};
    return names;
}
const TypeNames& strengthTypes()
{
    static const TypeNames names{ox::String("tovraBumpMap"), ox::String("tovraNormalMap")};
    return names;
}

bool isLayerOrSheet(const MFnDependencyNode& node)
{
    const MString type = node.typeName();
    return type == "tovraLayer" || type == "tovraSheet";
}

double iorDefault(const MFnDependencyNode& node) { return node.typeName() == "tovraLayer" ? 1.35 : 1.51; }

MPlug findPlug(const MFnDependencyNode& node, const char* name)
{
    MStatus status;
    const MPlug plug = node.findPlug(MString(name), true, &status);
    return status ? plug : MPlug();
}

void removeAttribute(MFnDependencyNode& node, const char* name)
{
    const MObject attribute = node.attribute(MString(name));
    if (!attribute.isNull())
        reportFailure(node.removeAttribute(attribute), kUnit, __LINE__);
}

// A hidden internal message input of the old layout.
void addMessage(MFnDependencyNode& node, const char* name, const char* niceName, bool array)
{
    MStatus status;
    MFnMessageAttribute fn;
    const MObject attribute = fn.create(MString(name), MString(name), &status);
    if (reportFailure(status, kUnit, __LINE__))
        return;
    nodes::setAttributeFlags(fn, MString(niceName), true, array, false);
    reportFailure(fn.setHidden(true), kUnit, __LINE__);
    reportFailure(fn.setInternal(true), kUnit, __LINE__);
    node.addAttribute(attribute);
}

void connectPlugs(const MPlug& source, const MPlug& destination)
{
    MDGModifier modifier;
    reportFailure(modifier.connect(source, destination), kUnit, __LINE__);
    reportFailure(modifier.doIt(), kUnit, __LINE__);
}

void disconnectPlugs(const MPlug& source, const MPlug& destination)
{
    MDGModifier modifier;
    reportFailure(modifier.disconnect(source, destination), kUnit, __LINE__);
    reportFailure(modifier.doIt(), kUnit, __LINE__);
}

MPlug directSourceOf(const MPlug& plug)
{
    if (!plug.isConnected())
        return MPlug();
    ox::ds::Vector<MPlug> chain;
    appendSourcePlugs(plug, chain);
    return chain.empty() ? MPlug() : chain[0];
}

void writeFloat3(MPlug plug, const ox::math::VecT<3, double>& v)
{
    MStatus status;
    MDataHandle handle = plug.asMDataHandle(&status);
    if (reportFailure(status, kUnit, __LINE__))
        return;
    handle.set3Float(static_cast<float>(v.x), static_cast<float>(v.y), static_cast<float>(v.z));
    reportFailure(plug.setMDataHandle(handle), kUnit, __LINE__);
}

void upgradeDomeTransform(MPlug scalePlug, MPlug rotationPlug)
{
    ox::math::VecT<3, double> scale(1.0, 1.0, 1.0);
    ox::math::VecT<3, double> rotation(0.0, 0.0, 0.0);
    if (!getPlugVec3(scalePlug, scale))
        scale = ox::math::VecT<3, double>(1.0, 1.0, 1.0);
    if (!getPlugVec3(rotationPlug, rotation))
        rotation = ox::math::VecT<3, double>(0.0, 0.0, 0.0);
    const DomeTransform converted = convertDomeTransform(scale, rotation);
    writeFloat3(scalePlug, converted.scale);
    writeFloat3(rotationPlug, converted.rotation);
}

ox::math::Mat3d rows(double a0, double a1, double a2, double b0, double b1, double b2, double c0, double c1,
    double c2)
{
    ox::math::Mat3d m;
    m.m[0] = ox::math::VecT<3, double>(a0, a1, a2);
    m.m[1] = ox::math::VecT<3, double>(b0, b1, b2);
    m.m[2] = ox::math::VecT<3, double>(c0, c1, c2);
    return m;
}

} // namespace

// ---- before the file's values arrive ----

void addLegacyLayersAttribute(MFnDependencyNode& node)
{
    if (isOneOf(node, layersTypesBeforeLoad()))
        addMessage(node, "layers", "Layers", true);
}

void addLegacyPathAttribute(MFnDependencyNode& node)
{
    if (isOneOf(node, pathTypesBeforeLoad()))
        addMessage(node, "path", "Path", false);
}

void addLegacySurfaceMediumAttributes(MFnDependencyNode& node)
{
    if (!isLayerOrSheet(node))
        return;
    // The factories read no record here; an empty one stands for the type.
    const nodes::NodeTypeInfo info;
    const double ior = iorDefault(node);
    MStatus status;

    MFnCompoundAttribute surface;
    surface.create("surface", "surface", &status);
    if (!reportFailure(status, kUnit, __LINE__)) {
        const MObject parent = surface.object();
        nodes::addRealAttribute(&info, "surface_opacity", "Opacity", parent, true, false, nullptr, 100.0, 0, 100.0, 0,
            100.0);
        nodes::addRealAttribute(&info, "surface_roughness", "Roughness", parent, true, false, nullptr, 0, 0, 100.0, 0,
            100.0);
        nodes::addRealAttribute(&info, "surface_anisotropy", "Anisotropy", parent, true, false, nullptr, 0, 0, 100.0,
            0, 100.0);
        nodes::addRealAttribute(&info, "surface_rotation", "Rotation", parent, true, false, nullptr, 0, 0, 360.0, 0,
            360.0);
        nodes::addRealAttribute(&info, "surface_ior", "IOR", parent, true, false, nullptr, ior, 0.1, 20.0, 1.1, 2.5);
        nodes::addMessageAttribute(&info, "surface_coating", "Coating", parent, true, false, nullptr);
        node.addAttribute(parent);
    }

    MFnCompoundAttribute medium;
    medium.create("medium", "medium", &status);
    if (!reportFailure(status, kUnit, __LINE__)) {
        const MObject parent = medium.object();
        nodes::addColorAttribute(&info, "medium_transmittance", "Transmittance", parent, true, false, nullptr, 1, 1, 1);
        nodes::addMessageAttribute(&info, "medium_scattering", "Scattering", parent, true, false, nullptr);
        node.addAttribute(parent);
    }
}

void addLegacyTexformAttributes(MFnDependencyNode& node)
{
    if (!isOneOf(node, texformTypesBeforeLoad()))
        return;
    // Older files hold "repeatUV" as a pair (u, v) and "rotateUV" as one
    // angle, the shapes of today's "repeat" and "rotate", so a stored value
    // reaches its new attribute as it is. Both start at the value the move
    // takes for "nothing stored": a file that does not set them (today's
    // layout, or the old default) leaves the current attributes alone.
    MStatus status;
    MFnNumericAttribute repeat;
    const MObject repeatAttribute = repeat.create("repeatUV", "repeatUV", MFnNumericData::k2Float, 0.0, &status);
    if (!reportFailure(status, kUnit, __LINE__)) {
        reportFailure(repeat.setDefault(0.0f, 0.0f), kUnit, __LINE__);
        node.addAttribute(repeatAttribute);
    }
    MFnNumericAttribute rotate;
    const MObject rotateAttribute = rotate.create("rotateUV", "rotateUV", MFnNumericData::kFloat, 0.0, &status);
    if (!reportFailure(status, kUnit, __LINE__))
        node.addAttribute(rotateAttribute);
}

void addLegacyAttributes(MFnDependencyNode& node)
{
    addLegacyLayersAttribute(node);
    addLegacyPathAttribute(node);
    addLegacySurfaceMediumAttributes(node);
    addLegacyTexformAttributes(node);
}

// ---- after the file is read ----

void upgradeLayersArray(MFnDependencyNode& node)
{
    if (!isOneOf(node, layersTypesAfterLoad()) || node.attribute("layers").isNull())
        return;
    const MPlug layer = findPlug(node, "layer");
    const MPlug layers = findPlug(node, "layers");
    if (layer.isNull() || layers.isNull())
        return;
    // Today's node takes one layer: the first connected element's source.
    MPlug kept;
    // The count is read again after each element; the first count bounds the
    // walk too, in case looking an element up makes it exist.
    const unsigned int firstCount = layers.numElements();
    for (unsigned int i = 0; i < layers.numElements() && i < firstCount && kept.isNull(); ++i) {
        const MPlug element = layers.elementByLogicalIndex(i);
        if (!element.isNull())
            kept = directSourceOf(element);
    }
    if (!kept.isNull()) {
        ox::logInfo("Upgrading %s from using old layers array.", node.name().asUTF8());
        connectPlugs(kept, layer);
    }
    removeAttribute(node, "layers");
}

void upgradeInputPath(MFnDependencyNode& node)
{
    if (!isOneOf(node, pathTypesAfterLoad()) || node.attribute("path").isNull())
        return;
    const MPlug path = findPlug(node, "path");
    if (path.isNull())
        return;
    const MPlug old = directSourceOf(path);
    if (!old.isNull()) {
        ox::logInfo("Upgrading %s from using separate inputPath.", node.name().asUTF8());
        if (node.typeName() == "tovraImageDome") {
            const MPlug scale = findPlug(node, "xformScale");
            const MPlug rotation = findPlug(node, "xformRotation");
            if (!scale.isNull() && !rotation.isNull())
                upgradeDomeTransform(scale, rotation);
        }
        const MFnDependencyNode pathNode(old.node());
        for (const char* name : {"dir", "file", "ext"})
            copyPlugValueIfChanged(findPlug(pathNode, name), node, MString(name), MString(""));
        disconnectPlugs(old, path);
    }
    removeAttribute(node, "path");
}

void upgradeSurfaceMedium(MFnDependencyNode& node)
{
    if (!isLayerOrSheet(node))
        return;
    const MPlug surface = findPlug(node, "surface");
    const MPlug medium = findPlug(node, "medium");
    if (surface.isNull() || medium.isNull())
        return;
    const double ior = iorDefault(node);
    // The compounds always have their children here (they were added before
    // the read), so the message waits for something actually moved: a scene
    // in today's layout opens without it.
    bool moved = false;

    struct ValueMove {
        const char* from;
        const char* to;
        double defaultValue;
    };
    const ValueMove surfaceValues[] = {
        {"surface_opacity", "opacity", 100.0},
        {"surface_roughness", "roughness", 0.0},
        {"surface_anisotropy", "anisotropy", 0.0},
        {"surface_rotation", "rotation", 0.0},
        {"surface_ior", "ior", ior},
    };
    for (unsigned int i = 0; i < surface.numChildren(); ++i) {
        const MPlug child = surface.child(i);
        const ox::String name = plugName(child);
        if (name == "surface_coating") {
            moved = reconnectSourceTo(child, node, "thinFilm") || moved;
            continue;
        }
        for (const ValueMove& move : surfaceValues) {
            if (name != move.from)
                continue;
            // A layer has no material opacity of its own: its surface's
            // opacity would be dropped, so it goes where the layer keeps it.
            const bool toSurface = std::string_view(move.to) == "opacity" && node.attribute("opacity").isNull();
            moved = copyPlugValueIfChanged(child, node, MString(toSurface ? "surfaceOpacity" : move.to),
                                           move.defaultValue)
                    || moved;
        }
    }
    for (unsigned int i = 0; i < medium.numChildren(); ++i) {
        const MPlug child = medium.child(i);
        const ox::String name = plugName(child);
        if (name == "medium_transmittance")
            moved = copyPlugValueIfChanged(child, node, "transmittance", 1.0, 1.0, 1.0) || moved;
        else if (name == "medium_scattering")
            moved = reconnectSourceTo(child, node, "scattering") || moved;
    }
    if (moved)
        ox::logInfo("Upgrading %s from using old surface/medium sub-objects.", node.name().asUTF8());
    removeAttribute(node, "medium");
    removeAttribute(node, "surface");
}

void upgradeTexformUV(MFnDependencyNode& node)
{
    if (!isOneOf(node, texformTypesAfterLoad()))
        return;
    const MPlug repeat = findPlug(node, "repeatUV");
    const MPlug rotate = findPlug(node, "rotateUV");
    if (repeat.isNull() || rotate.isNull())
        return;
    copyPlugValueIfChanged(repeat, node, "repeat", 0.0, 0.0);
    copyPlugValueIfChanged(rotate, node, "rotate", 0.0);
    removeAttribute(node, "repeatUV");
    removeAttribute(node, "rotateUV");
}

void upgradeNode(MFnDependencyNode& node)
{
    upgradeLayersArray(node);
    upgradeInputPath(node);
    upgradeSurfaceMedium(node);
    upgradeTexformUV(node);
}

bool upgradeStrength(MFnDependencyNode& node)
{
    if (!isOneOf(node, strengthTypes()))
        return false;
    MPlug strength = findPlug(node, "strength");
    if (strength.isNull())
        return false;
    return !reportFailure(strength.setFloat(strength.asFloat() * 0.01f), kUnit, __LINE__);
}

// ---- the image dome's old transform ----

ox::math::Mat3d eulerRotationMatrix(double a, double b, double c, const ox::String& order)
{
    const ox::math::Mat3d x = rows(1, 0, 0, 0, std::cos(a), std::sin(a), 0, -std::sin(a), std::cos(a));
    const ox::math::Mat3d y = rows(std::cos(b), 0, -std::sin(b), 0, 1, 0, std::sin(b), 0, std::cos(b));
    const ox::math::Mat3d z = rows(std::cos(c), std::sin(c), 0, -std::sin(c), std::cos(c), 0, 0, 0, 1);
    if (order == "xzy")
        return x * z * y;
    if (order == "yxz")
        return y * x * z;
    if (order == "yzx")
        return y * z * x;
    if (order == "zxy")
        return z * x * y;
    if (order == "zyx")
        return z * y * x;
    return x * y * z;
}

DomeTransform convertDomeTransform(const ox::math::VecT<3, double>& scale, const ox::math::VecT<3, double>& rotation)
{
    // The old dome's angles name y and z the other way round and turn the
    // other way about them: the orientation they make is read back as
    // today's angles (and the y and z scales swap alike).
    const double a = rotation.x * kDegreesToRadians;
    const double b = -rotation.z * kDegreesToRadians;
    const double c = -rotation.y * kDegreesToRadians;
    const ox::math::Mat3d m = eulerRotationMatrix(a, b, c, ox::String("yzx"));
    const double s = m.m[0][2];
    double first = 0.0;
    double second = 0.0;
    double third = 0.0;
    if (s < -0.999) {
        first = std::atan2(m.m[1][0], m.m[2][0]) * kRadiansToDegrees;
        second = 90.0;
    } else if (s > 0.999) {
        first = std::atan2(-m.m[1][0], -m.m[2][0]) * kRadiansToDegrees;
        second = -90.0;
    } else {
        first = std::atan2(m.m[1][2], m.m[2][2]) * kRadiansToDegrees;
        second = -std::asin(s) * kRadiansToDegrees;
        third = std::atan2(m.m[0][1], m.m[0][0]) * kRadiansToDegrees;
    }
    DomeTransform out;
    out.scale = ox::math::VecT<3, double>(scale.x, scale.z, scale.y);
    out.rotation = ox::math::VecT<3, double>(first, second, third);
    return out;
}

} // namespace ox::tovra_maya
