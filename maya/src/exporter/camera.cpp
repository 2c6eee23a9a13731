// Camera export: the camera node with its sensor and lens, the IPR camera and
// the render region.
//
// The host gives film sizes and offsets in inches and scene distances in its
// own unit; the renderer wants millimetres and its own unit (unitScale). The
// camera's placement comes from its transforms (exportInstances), not from
// here.

#include "src/exporter/exporter.h"

#include <maya/MDagPath.h>
#include <maya/MFn.h>
#include <maya/MFnCamera.h>
#include <maya/MFnDagNode.h>
#include <maya/MFnDependencyNode.h>
#include <maya/MObject.h>
#include <maya/MPlug.h>
#include <maya/MPlugArray.h>

#include <ox/log.h>
#include <tovra_sdk/film_fit.h>

#include <algorithm>
#include <cmath>

#include "src/connection_walkers.h"
#include "src/host_queries.h"

namespace ox::tovra_maya {
namespace {

using Vec2 = math::VecT<2, double>;
using tovra_sdk::Input;
using tovra_sdk::Node;

constexpr double kMillimetresPerInch = 25.4;
constexpr double kInchesPerMillimetre = 0.03937007874015748;
// The cotangent of half a degree: an orthographic camera becomes a lens that
// sees about half a degree across its film.
constexpr double kOrthographicFocalFactor = 114.58865012930961;


// The defaults of one engine node type, read from its definition: an input's
// value in the definition is its default. A path the definition lacks reads
// as the type's empty value.
class Defaults {
public:
    Defaults(const tovra_sdk::Scene& scene, const char* type) : definition(scene.findDef(type)) {}

    double real(const char* path) const
    {
        const Input input = find(path);
        if (input.isUInt())
            return double(input.asUInt());
        if (input.isInt())
            return double(input.asInt());
        return input.asReal();
    }
    bool boolean(const char* path) const { return find(path).asBool(); }
    ox::String text(const char* path) const { return find(path).asString(); }

private:
    // An element field of an object array ("steps.fStop") is declared on the
    // array's first element.
    Input find(const char* path) const
    {
        if (!definition)
            return Input();
        Input input = definition.findInput(ox::String(path));
        if (input)
            return input;
        const ox::String text(path);
        const int dot = text.find('.');
        if (dot < 0)
            return Input();
        const Input array = definition.findInput(text.substring(0, u64(dot)));
        if (!array || array.inputCount() == 0)
            return Input();
        return array.input(u64(0)).input(text.substring(u64(dot) + 1));
    }

    Node definition;
};

bool hasTypeName(const MObjectHandle& node, const char* typeName)
{
    if (!node.isValid())
        return false;
    MStatus status;
    const MFnDependencyNode fn(node.object(), &status);
    return status && fn.typeName() == MString(typeName);
}

const char* filmFitName(MFnCamera::FilmFit fit)
{
    switch (fit) {
    case MFnCamera::kFillFilmFit:
        return "fill";
    case MFnCamera::kHorizontalFilmFit:
        return "horizontal";
    case MFnCamera::kVerticalFilmFit:
        return "vertical";
    case MFnCamera::kOverscanFilmFit:
        return "overscan";
    default:
        return "horizontal";
    }
}

// The first element of an object array, appended when the array has none.
Input firstElement(Input array)
{
    if (array.inputCount() == 0)
        return array.appendElement();
    return array[u64(0)];
}

} // namespace

MStatus Exporter::exportCamera(MObjectHandle camera)
{
    if (!camera.isValid())
        return MS::kInvalidParameter;
    Node node = exportedNode(camera);
    if (node && skipExported)
        return MS::kSuccess;
    if (!node)
        node = createNode(camera, "camera");
    return updateCamera(camera, node) == MS::kSuccess ? MS::kSuccess : MS::kFailure;
}

MStatus Exporter::updateCamera(MObjectHandle camera, tovra_sdk::Node& cameraNode)
{
    if (!camera.isValid() || !camera.object().hasFn(MFn::kCamera) || !cameraNode) {
        ox::logError("Non-camera or null node passed to updateCamera.");
        return MS::kFailure;
    }
    const MObject object = camera.object();
    const MFnCamera fnCamera(object);
    const MFnDependencyNode fn(object);
    Node& C = cameraNode;
    const Node passedCamera = cameraNode;

    // Film in millimetres.
    const Vec2 aperture = plugValue<Vec2>(fn, "cameraAperture", Vec2(1.4173228346456692, 0.9448818897637795));
    const double aw = aperture.x * kMillimetresPerInch;
    const double ah = aperture.y * kMillimetresPerInch;

    int width = 640;
    int height = 480;
    renderViewResolution(width, height);
    const double imageAspect = double(width) / double(height);

    double deviceAspect = imageAspect;
    MFnDependencyNode resolution;
    if (resolutionNode(resolution) == MS::kSuccess)
        deviceAspect = plugValue<double>(resolution, "deviceAspectRatio", imageAspect);
    const double pixelAspect = deviceAspect / imageAspect;

    const char* fitName = filmFitName(fnCamera.filmFit());

    Vec2 offset = plugValue<Vec2>(fn, "filmOffset", Vec2(0.0, 0.0));
    if (plugValue<bool>(fn, "shakeEnabled", false)) {
        offset.x += plugValue<double>(fn, "horizontalShake", 0.0);
        offset.y += plugValue<double>(fn, "verticalShake", 0.0);
    }

    const Vec2 film = tovra_sdk::fitFilmToResolution(tovra_sdk::filmFitFromString(fitName), Vec2(aw, ah),
                                                     Vec2(double(width), double(height)), pixelAspect);
    // A film without extent has no shift to express; a zero division would
    // put non-numbers into the lens.
    Vec2 shift(0.0, 0.0);
    if (film.x > 0.0)
        shift.x = offset.x / (film.x * kInchesPerMillimetre) * 100.0;
    if (film.y > 0.0)
        shift.y = offset.y / (film.y * kInchesPerMillimetre) * 100.0;

    double focusDistance = plugValue<double>(fn, "centerOfInterest", 50.0);
    const MObjectHandle conversion = connectedSourceNode(fn, "centerOfInterest");
    if (conversion.isValid() && conversion.object().hasFn(MFn::kUnitConversion)) {
        const double factor = plugValue<double>(MFnDependencyNode(conversion.object()), "conversionFactor", 1.0);
        if (factor != 0.0)
            focusDistance /= factor;
    }
    if (plugValue<bool>(fn, "tovraUseFocusDist", false))
        focusDistance = plugValue<double>(fn, "tovraFocusDist", focusDistance);
    focusDistance *= unitScale;

    const double cameraScale = plugValue<double>(fn, "cameraScale", 1.0);
    double focalLength = 0.0;
    if (fnCamera.isOrtho())
        focalLength = aw * kOrthographicFocalFactor;
    else
        focalLength = cameraScale != 0.0 ? fnCamera.focalLength() / cameraScale : fnCamera.focalLength();

    // A camera without the extension attributes exports as new engine nodes
    // would be: the fallbacks are the definitions' defaults (ISO 100, EV 14,
    // bloom uniform 0.5), which are also the extension attributes' own
    // defaults. A fixed older table (ISO 400, EV 12, bloom 15) made a camera
    // render differently before and after the attributes were added to it.
    const Defaults camDef(scene, "camera");
    const Defaults sensorDef(scene, "sensor");
    const Defaults thinDef(scene, "thinLens");
    const Defaults thickDef(scene, "thickLens");
    const ox::String exposureMode =
        plugValue<ox::String>(fn, "tovraExposureMode", camDef.text("exposureMode"));
    const double ev = plugValue<double>(fn, "tovraEV", camDef.real("ev"));
    const double fStop = plugValue<double>(fn, "tovraFStop", thinDef.real("steps.fStop"));
    const double shutter = std::max(plugValue<double>(fn, "tovraShutter", camDef.real("shutter")), 0.001);
    const double iso = plugValue<double>(fn, "tovraIso", sensorDef.real("iso"));
    // The lens type and the focus distance have no engine input of their own.
    ox::String lensType = plugValue<ox::String>(fn, "tovraLensType", "thin");
    const double radius = plugValue<double>(fn, "tovraRadius", thickDef.real("radius")) * cameraScale;
    const double thickness = plugValue<double>(fn, "tovraThickness", thickDef.real("thickness")) * cameraScale;
    const bool dispersion = plugValue<bool>(fn, "tovraDispersion", thickDef.boolean("dispersion"));
    const double abbe = plugValue<double>(fn, "tovraAbbe", thickDef.real("abbe"));
    const ox::String apertureShape = plugValue<ox::String>(fn, "tovraAperture", thinDef.text("aperture.shape"));
    const int blades = std::max(plugValue<int>(fn, "tovraBlades", int(thinDef.real("aperture.blades"))), 3);
    const double rotation = plugValue<double>(fn, "tovraRotation", thinDef.real("aperture.rotation"));
    const double naturalVignetting =
        plugValue<double>(fn, "tovraNaturalVignetting", thinDef.real("vignetting.natural"));
    const double opticalVignetting =
        plugValue<double>(fn, "tovraOpticalVignetting", thinDef.real("vignetting.optical"));
    const ox::String diffraction =
        plugValue<ox::String>(fn, "tovraDiffraction", thinDef.text("aperture.diffraction"));
    const double sharpness = plugValue<double>(fn, "tovraSharpness", sensorDef.real("sharpness"));
    const ox::String bloom = plugValue<ox::String>(fn, "tovraBloom", sensorDef.text("bloom.apply"));
    const double bloomUniform = plugValue<double>(fn, "tovraBloomUniform", sensorDef.real("bloom.uniform"));
    const double bloomVertical = plugValue<double>(fn, "tovraBloomVertical", sensorDef.real("bloom.vertical"));

    const bool pinhole = lensType.compareNoCase("pinhole") == 0;
    if (pinhole)
        lensType = "thin";

    Node tonemapping = exportedNode(connectedSourceNode(fn, "tovraTonemapping"));
    if (!tonemapping.isTypeOf("tonemapping"))
        tonemapping = Node();

    tovra_sdk::NodeVector filters;
    {
        MStatus status;
        const MPlug array = fn.findPlug("tovraLensFilters", true, &status);
        if (status && !array.isNull()) {
            const unsigned int count = array.numElements();
            for (unsigned int i = 0; i < count; ++i) {
                Node filter = exportedNode(connectedSource(array.elementByPhysicalIndex(i)));
                filters.push_back(filter.isTypeOf("lensFilter") ? filter : Node());
            }
        }
    }

    // Sensor and lens are found through the camera, else by name, else made.
    const ox::String N = C.name();
    Node S = C["sensor"].asNode();
    if (!S) {
        const ox::String sensorName = N + "_sensor";
        S = scene.findNode(sensorName);
        if (!S)
            S = scene.createNode("sensor", sensorName, ox::String());
        C["sensor"] = S;
    }
    const ox::String lensNodeType = lensType + "Lens";
    Node L = C["lens"].asNode();
    if (!L || L.type() != lensNodeType) {
        const ox::String lensName = N + "_" + lensNodeType;
        L = scene.findNode(lensName);
        if (!L)
            L = scene.createNode(lensNodeType, lensName, ox::String());
        C["lens"] = L;
    }

    C["resolution"] = Vec2(double(width), double(height));
    C["exposureMode"] = exposureMode;
    C["ev"] = ev;
    C["shutter"] = shutter;
    C["pinhole"] = pinhole;

    S["size"] = Vec2(aw, ah);
    S["iso"] = iso;
    S["sharpness"] = sharpness;
    S["pixelAspect"] = pixelAspect;
    S["filmFit"] = fitName;
    S["tonemapping"] = tonemapping;
    Input bloomInput = S["bloom"];
    bloomInput["apply"] = bloom;
    bloomInput["uniform"] = bloomUniform;
    bloomInput["vertical"] = bloomVertical;

    if (L) {
        L["shift"] = shift;
        Input vignetting = L["vignetting"];
        vignetting["natural"] = naturalVignetting;
        vignetting["optical"] = opticalVignetting;
        Input apertureInput = L["aperture"];
        apertureInput["shape"] = apertureShape;
        apertureInput["blades"] = u64(blades);
        apertureInput["rotation"] = rotation;
        apertureInput["diffraction"] = diffraction;
        Input step = firstElement(L["steps"]);
        step["fStop"] = fStop;
        step["focalLen"] = focalLength;
        step["focusDist"] = focusDistance;
        if (L.isTypeOf("thickLens")) {
            L["radius"] = radius;
            L["thickness"] = thickness;
            L["dispersion"] = dispersion;
            L["abbe"] = abbe;
        }
        // Surplus filter elements are emptied, never removed.
        Input filterArray = L["filters"];
        while (filterArray.inputCount() < filters.size())
            filterArray.appendElement();
        const u64 elements = filterArray.inputCount();
        for (u64 i = 0; i < elements; ++i)
            filterArray[i] = i < filters.size() ? filters[i] : Node();
    }

    applyIprResolution();

    bool active = false;
    if (skipExported) {
        const MDagPath viewCamera = currentRenderCamera(true);
        if (viewCamera.isValid()) {
            MDagPath shape = viewCamera;
            shape.extendToShape();
            active = shape.node() == object || viewCamera.node() == object;
        }
    }
    if (!active)
        active = currentCameraNode() == C;
    Node settings = scene.settings(true);
    if (active)
        settings["camera"] = C;

    // The camera's DAG paths become transforms above its node; whether they
    // could be made does not change the camera.
    exportInstances(camera);

    const Node holder = scene.cameraPath().parent(0);

    Node linkedCamera;
    Node linkedSensor;
    Node linkedLens;
    if (linkedCameraNodes(camera, linkedCamera, linkedSensor, linkedLens) == MS::kSuccess) {
        if (linkedCamera) {
            cameraNode = linkedCamera;
        } else {
            if (linkedSensor)
                C["sensor"] = linkedSensor;
            if (linkedLens)
                C["lens"] = linkedLens;
        }
    }

    if (active) {
        if (linkedCamera && linkedCamera != passedCamera) {
            linkedCamera.parentTo(holder);
            settings["camera"] = linkedCamera;
        } else {
            settings["camera"] = passedCamera;
        }
    }
    return MS::kSuccess;
}

MStatus Exporter::linkedCameraNodes(MObjectHandle camera, tovra_sdk::Node& outCamera, tovra_sdk::Node& outSensor,
                                    tovra_sdk::Node& outLens)
{
    outCamera = Node();
    outSensor = Node();
    outLens = Node();
    if (!camera.isValid() || !camera.object().hasFn(MFn::kCamera))
        return MS::kFailure;
    const MFnDependencyNode fn(camera.object());

    // The linked node's SDK node, exported now when it has none yet.
    auto linkedNode = [this](const MObjectHandle& source) {
        Node node = exportedNode(source);
        if (!node) {
            exportPluginNode(source);
            node = exportedNode(source);
        }
        return node;
    };

    const MObjectHandle cameraSource = connectedSourceNode(fn, "tovraCamera");
    if (hasTypeName(cameraSource, "tovraCamera")) {
        outCamera = linkedNode(cameraSource);
        if (!outCamera)
            return MS::kFailure;
        outSensor = outCamera["sensor"].asNode();
        outLens = outCamera["lens"].asNode();
        return outSensor && outLens ? MS::kSuccess : MS::kFailure;
    }

    const MObjectHandle sensorSource = connectedSourceNode(fn, "tovraSensor");
    if (hasTypeName(sensorSource, "tovraSensor"))
        outSensor = linkedNode(sensorSource);
    const MObjectHandle lensSource = connectedSourceNode(fn, "tovraLens");
    if (hasTypeName(lensSource, "tovraThinLens") || hasTypeName(lensSource, "tovraThickLens"))
        outLens = linkedNode(lensSource);
    return outSensor || outLens ? MS::kSuccess : MS::kFailure;
}

tovra_sdk::Node Exporter::currentCameraNode()
{
    if (iprCamera.isEmpty())
        return Node();
    Node node = findNode(iprCamera);
    if (node.isTypeOf("xform")) {
        const Input children = node["children"];
        const u64 count = children.inputCount();
        Node found;
        for (u64 i = 0; i < count && !found; ++i) {
            const Node child = children[i].asNode();
            if (child.isTypeOf("camera"))
                found = child;
        }
        node = found;
    }
    return node.isTypeOf("camera") ? node : Node();
}

bool Exporter::applySettingsCamera()
{
    const Node camera = currentCameraNode();
    if (!camera)
        return false;
    Node settings = scene.settings(true);
    if (!settings)
        return false;
    settings["camera"] = camera;
    return true;
}

bool Exporter::applyIprResolution()
{
    const Node camera = currentCameraNode();
    if (!camera)
        return false;
    const Node settings = scene.settings(true);
    if (!settings)
        return false;
    const double scale = settings["iprScale"].asReal() * 0.01;
    return setCameraRegion(scene, camera, scale, region.left, region.right, region.top, region.bottom);
}

void Exporter::setIprCamera(ox::String mayaCameraName)
{
    iprCamera = toNodeName(mayaCameraName);
}

void Exporter::setRegion(u64 left, u64 right, u64 top, u64 bottom)
{
    region.left = left;
    region.right = right;
    region.top = top;
    region.bottom = bottom;
}

MStatus Exporter::exportAimGroupCameras(MObjectHandle transform)
{
    MStatus result = MS::kFailure;
    if (!transform.isValid() || !transform.object().hasFn(MFn::kTransform))
        return result;
    const MFnDagNode node(transform.object());
    const unsigned int parents = node.parentCount();
    for (unsigned int p = 0; p < parents; ++p) {
        const MObject group = node.parent(p);
        if (!group.hasFn(MFn::kAimConstraint))
            continue;
        const MFnDagNode groupFn(group);
        const unsigned int members = groupFn.childCount();
        for (unsigned int m = 0; m < members; ++m) {
            const MObject member = groupFn.child(m);
            if (!member.hasFn(MFn::kTransform))
                continue;
            const MFnDagNode memberFn(member);
            const unsigned int shapes = memberFn.childCount();
            for (unsigned int s = 0; s < shapes; ++s) {
                const MObject shape = memberFn.child(s);
                if (shape.hasFn(MFn::kCamera))
                    result = exportCamera(MObjectHandle(shape));
            }
        }
    }
    return result;
}

bool setCameraRegion(tovra_sdk::Scene scene, tovra_sdk::Node camera, double scale, u64 left, u64 right, u64 top,
                     u64 bottom)
{
    if (!scene || !camera)
        return false;
    if (left == 0 && right == 0 && top == 0 && bottom == 0) {
        camera["region"] = Node();
        return true;
    }
    if (!scene.settings(true))
        return false;

    const double e = 1.0 / std::max(scale, 0.0001);
    const Vec2 resolution = camera["resolution"].asVec2();
    const double W = std::round(resolution.x);
    const double H = std::round(resolution.y);

    double width = (double(right) + 1.0) * e - double(left) * e;
    double height = (double(top) + 1.0) * e - double(bottom) * e;
    if (!(width > 0.0) || !(height > 0.0)) {
        camera["region"] = Node();
        return true;
    }
    // One scaled pixel more each way, so the region covers its edge pixels.
    width = width - 3.0 * e + 4.0 * e;
    height = height - 3.0 * e + 4.0 * e;
    double offsetX = double(left) * e;
    double offsetY = H - (double(top) + 1.0) * e - e;
    width = std::clamp(width, 0.0, std::max(W, 0.0));
    offsetX = std::clamp(offsetX, 0.0, std::max(W, 0.0));
    height = std::clamp(height, 0.0, std::max(H, 0.0));
    offsetY = std::clamp(offsetY, 0.0, std::max(H, 0.0));

    Node regionNode = camera["region"].asNode();
    if (!regionNode) {
        const ox::String name = toNodeName(camera.name() + "_region");
        regionNode = scene.findNode(name);
        if (!regionNode)
            regionNode = scene.createNode("region", name, ox::String());
    }
    regionNode["size"] = Vec2(width, height);
    regionNode["offset"] = Vec2(offsetX, offsetY);
    camera["region"] = regionNode;
    return true;
}

tovra_sdk::Node findSceneCameraNode(tovra_sdk::Scene scene, const ox::String& mayaCamera)
{
    if (mayaCamera.isEmpty())
        return tovra_sdk::Node();
    const ox::String name = mayaCamera.trimCharsStart(ox::String("|")).replace(':', '_');
    tovra_sdk::Node node = scene.findNode(name);
    if (node && node.isTypeOf(ox::String("xform"))) {
        for (const tovra_sdk::Input& child : node[ox::String("children")].inputs()) {
            const tovra_sdk::Node c = child.asNode(false, nullptr);
            if (c && c.isTypeOf(ox::String("camera"))) {
                node = c;
                break;
            }
        }
    }
    return node && node.isTypeOf(ox::String("camera")) ? node : tovra_sdk::Node();
}

} // namespace ox::tovra_maya
