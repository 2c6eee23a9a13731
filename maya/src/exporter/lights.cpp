// Host lights as engine emitters: area, point, spot and directional lights,
// a spot light linked to an IES profile, and the other renderer's area and
// photometric lights (read as attributes only). Every export re-creates the
// emitter, so its type follows the light's current kind and nothing stale
// survives; the light's placement comes from its instance paths.

#include <maya/MFn.h>
#include <maya/MFnDependencyNode.h>
#include <maya/MPlug.h>
#include <maya/MPlugArray.h>

#include <ox/log.h>

#include "src/exporter/exporter.h"
#include "src/predicates.h"
#include "src/connection_walkers.h"

namespace ox::tovra_maya {

using ox::tovra_sdk::Node;
using Rgba = ox::math::RgbaT<double>;

namespace {

constexpr double kDegreesPerRadian = 57.29577951308232;

MPlug plugOf(const MFnDependencyNode& fn, const char* name)
{
    return fn.findPlug(MString(name), true);
}

} // namespace

// Hands the emitter material linked to an area or spot light to every
// transform directly above the emitter.
static void assignEmitterMaterial(Exporter& exporter, const MObjectHandle& light, const Node& emitter)
{
    const MObjectHandle linked = connectedSourceOfType(light, "tovraEmitter", "tovraEmitter");
    if (!linked.isValid())
        return;
    const Node material = exporter.exportedNode(linked);
    if (material.isNull()) {
        ox::logError("Failed to find emitter '%s'.", nodeName(linked, false).buf());
        return;
    }
    for (const ox::tovra_sdk::Path& path : exporter.scene.pathsTo(emitter, true)) {
        Node parent = path.parent(0);
        parent["material"] = material;
    }
}

bool Exporter::isDirectionTransform(MObjectHandle node)
{
    if (!node.isValid() || !node.object().hasFn(MFn::kTransform))
        return false;
    const MFnDependencyNode fn(node.object());
    const MPlug message = fn.findPlug(MString("message"), true);
    if (message.isNull())
        return false;
    MPlugArray targets;
    if (!message.connectedTo(targets, false, true) || targets.length() == 0)
        return false;
    for (unsigned int i = 0; i < targets.length(); ++i)
        if (!targets[i].isNull() && targets[i].partialName() == MString("direction"))
            return true;
    return false;
}

MStatus Exporter::exportLight(MObjectHandle light)
{
    if (!light.isValid())
        return MS::kInvalidParameter;
    if (isIntermediateObject(light))
        return MS::kSuccess;

    // 100 times the square of the world transform's mean scale.
    const ox::math::VecT<3, double> s = scene.scale();
    const double k = (s.x + (s.y + s.z)) * (s.x + (s.y + s.z)) * 11.11111111111111;

    const MObjectHandle ies = findIesLight(light);
    removeExportedNode(light);
    removeExportedNode(ies);

    if (ies.isValid()) {
        Node emitter = createNode(light, ox::String("iesLight"));
        exportInstances(light);
        // Both host nodes lead to the one emitter.
        recordNode(ies, emitter);
        exportInputs(ies, emitter);
        const MFnDependencyNode profile(ies.object());
        warnOfUnsoundLightPower(profile, emitter, {"intensity", "multiplier"});
        warnOfUnusableFile(profile, emitter);
        return MS::kSuccess;
    }

    MFnDependencyNode fn(light.object());
    const Rgba white(1.0, 1.0, 1.0, 1.0);
    const Rgba color = plugValue(fn, MString("color"), white);
    const double intensity = plugValue(fn, MString("intensity"), 1.0);
    const double multiplier = plugValue(fn, MString("tovraMultiplier"), 1.0);
    const ox::String output = plugValue(fn, MString("tovraOutput"), ox::String("absolute"));

    if (isAiPhotometricLight(light)) {
        Node emitter = createNode(light, ox::String("iesLight"));
        emitter.setPath(plugValue(fn, MString("aiFilename"), ox::String()));
        emitter["color"] = color;
        emitter["multiplier"] = intensity * k;
        exportConnections(plugOf(fn, "color"), emitter["color"]);
        if (plugValue(fn, MString("aiUseColorTemperature"), false)) {
            // Named after the light, not the emitter: a re-created emitter
            // cannot take back its old name, and the temperature node must be
            // found again.
            const ox::String name = nodeName(light, true) + "_temp";
            Node temperature = findNode(name);
            if (temperature.isNull())
                temperature = scene.createNode("temperature", name, ox::String());
            temperature["value"].setReal(static_cast<double>(plugValue(fn, MString("aiColorTemperature"), 6503)));
            emitter["color"] |= temperature.output("outColor");
        }
        exportInstances(light);
    } else if (isAreaLight(light)) {
        Node emitter = createNode(light, ox::String("areaLight"));
        emitter["sizeX"] = 2.0;
        emitter["sizeY"] = 2.0;
        emitter["color"] = color;
        emitter["intensity"] = intensity * k * 100.0;
        emitter["multiplier"] = multiplier;
        emitter["output"] = output;
        emitter["shape"] = plugValue(fn, MString("tovraShape"), ox::String("rectangle"));
        emitter["sides"] = static_cast<u64>(static_cast<i64>(plugValue(fn, MString("tovraSides"), 4)));
        exportConnections(plugOf(fn, "color"), emitter["color"]);
        if (exportInstances(light) == MS::kSuccess)
            assignEmitterMaterial(*this, light, emitter);
    } else if (isPointLight(light)) {
        Node emitter = createNode(light, ox::String("pointLight"));
        emitter["color"] = color;
        emitter["intensity"] = intensity * k * 400.0;
        emitter["multiplier"] = multiplier;
        exportConnections(plugOf(fn, "color"), emitter["color"]);
        exportInstances(light);
    } else if (isSpotLight(light)) {
        Node emitter = createNode(light, ox::String("spotLight"));
        emitter["color"] = color;
        emitter["intensity"] = intensity * k * 100.0;
        emitter["multiplier"] = multiplier;
        emitter["aperture"] = plugValue(fn, MString("coneAngle"), 40.0) * kDegreesPerRadian;
        emitter["penumbra"] = plugValue(fn, MString("penumbraAngle"), 0.0) * kDegreesPerRadian;
        emitter["radius"] = plugValue(fn, MString("tovraRadius"), 0.0);
        emitter["output"] = output;
        exportConnections(plugOf(fn, "color"), emitter["color"]);
        if (exportInstances(light) == MS::kSuccess)
            assignEmitterMaterial(*this, light, emitter);
    } else if (isAiMeshLight(light)) {
        // Mesh lights have no engine counterpart.
    } else if (isDirectionalLight(light)) {
        Node emitter = createNode(light, ox::String("directionalLight"));
        emitter["color"] = color;
        // A sun is as bright whatever the scene's unit.
        emitter["intensity"] = intensity;
        emitter["multiplier"] = multiplier;
        emitter["size"] = plugValue(fn, MString("tovraSize"), 1.0);
        emitter["output"] = output;
        exportInstances(light);
    }
    // The host lets a light's intensity go below 0; the engine's lights are not made for it.
    const Node emitter = exportedNode(light);
    if (!emitter.isNull())
        warnOfUnsoundLightPower(fn, emitter, {"intensity", "tovraMultiplier"});
    return MS::kSuccess;
}

} // namespace ox::tovra_maya
