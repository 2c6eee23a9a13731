// The nodes a new scene of the host holds.
#include "scene/scene.h"

#include <maya/MFnDependencyNode.h>
#include <maya/MTime.h>

namespace tovra_host::detail {

void buildDefaultScene()
{
    Scene& s = scene();
    Lock lock(s.mutex);
    if (s.types.empty())
        buildTypes();
    s.currentRenderLayer = "defaultRenderLayer";
    s.currentTime = 1.0;
    s.minTime = 1.0;
    s.maxTime = 120.0;
    s.animationStart = 1.0;
    s.animationEnd = 200.0;
    s.animations.clear();
    s.timeUnit = MTime::kFilm;
    auto make = [](const char* type, const char* name, const MObject& parent = MObject()) {
        return createNodeOfType(type, name, parent, nullptr);
    };
    auto link = [](const MObject& source, const char* output, const MObject& destination, const char* input) {
        const MPlug to = MFnDependencyNode(destination).findPlug(input, true);
        // An array input takes the next free element, as "connectAttr -na" does.
        connectPlugs(MFnDependencyNode(source).findPlug(output, true),
            to.isArray() ? to.elementByLogicalIndex(to.numElements()) : to);
    };
    // The nodes a new scene of the host holds, as scene files address them
    // ("select -ne :time1", "connectAttr ... :renderPartition.st -na").
    make("time", "time1");
    MObject globals = make("renderGlobals", "defaultRenderGlobals");
    MObject resolution = make("resolution", "defaultResolution");
    link(resolution, "message", globals, "resolution");
    MObject globalsList = make("renderGlobalsList", "renderGlobalsList1");
    link(globals, "message", globalsList, "renderGlobals");
    make("hwRenderGlobals", "hardwareRenderGlobals");
    make("hardwareRenderingGlobals", "hardwareRenderingGlobals");
    make("colorManagementGlobals", "defaultColorMgtGlobals");
    MObject layer = make("renderLayer", "defaultRenderLayer");
    MFnDependencyNode(layer).findPlug("global", true).setValue(true);
    make("defaultRenderingList", "defaultRenderingList1");
    MObject partition = make("partition", "renderPartition");
    MObject shaders = make("defaultShaderList", "defaultShaderList1");
    make("defaultTextureList", "defaultTextureList1");
    make("defaultRenderUtilityList", "defaultRenderUtilityList1");
    make("postProcessList", "postProcessList1");
    make("lightList", "lightList1");
    make("objectSet", "defaultLightSet");
    make("objectSet", "defaultObjectSet");
    make("lightLinker", "lightLinker1");
    make("ikSystem", "ikSystem");
    // The default shading groups. Recent hosts shade new objects with
    // standardSurface1; lambert1 is kept for the scenes that name it.
    MObject lambert = make("lambert", "lambert1");
    MObject surface = make("standardSurface", "standardSurface1");
    MObject group = make("shadingEngine", "initialShadingGroup");
    MObject particles = make("shadingEngine", "initialParticleSE");
    MObject info = make("materialInfo", "initialMaterialInfo");
    link(surface, "outColor", group, "surfaceShader");
    link(group, "message", info, "shadingGroup");
    link(surface, "message", info, "material");
    for (const MObject& set : {group, particles}) {
        MFnDependencyNode(set).findPlug("renderableOnlySet", true).setValue(true);
        link(set, "partition", partition, "sets");
    }
    link(lambert, "message", shaders, "shaders");
    link(surface, "message", shaders, "shaders");
    // The four default cameras where the host puts them in a new scene; only
    // the perspective one renders. It looks down at the origin from above and
    // to the side; the orthographic ones stand 1000.1 units out along their
    // axis, looking back at the origin.
    struct View {
        const char* transform;
        const char* shape;
        double translate[3];
        double rotate[3];
        double centerOfInterest;
        bool orthographic;
    };
    const View views[] = {
        {"persp", "perspShape", {28.0, 21.0, 28.0}, {-27.938352729602379, 44.999999999999972, 0.0}, 44.82186966202994,
            false},
        {"top", "topShape", {0.0, 1000.1, 0.0}, {-90.0, 0.0, 0.0}, 1000.1, true},
        {"front", "frontShape", {0.0, 0.0, 1000.1}, {0.0, 0.0, 0.0}, 1000.1, true},
        {"side", "sideShape", {1000.1, 0.0, 0.0}, {0.0, 90.0, 0.0}, 1000.1, true}};
    const char* const axes[] = {"X", "Y", "Z"};
    for (const View& view : views) {
        MObject transform = make("transform", view.transform);
        MFnDependencyNode placement(transform);
        for (int a = 0; a < 3; ++a) {
            placement.findPlug((std::string("translate") + axes[a]).c_str(), true).setValue(view.translate[a]);
            // The host keeps rotations in radians.
            placement.findPlug((std::string("rotate") + axes[a]).c_str(), true)
                .setValue(view.rotate[a] * 3.14159265358979323846 / 180.0);
        }
        MFnDependencyNode fn(make("camera", view.shape, transform));
        if (view.orthographic) {
            fn.findPlug("renderable", true).setValue(false);
            fn.findPlug("orthographic", true).setValue(true);
        }
        fn.findPlug("centerOfInterest", true).setValue(view.centerOfInterest);
    }
    for (const MObject& node : s.nodes)
        if (NodeData* data = nodeData(node))
            data->defaultNode = true;
    for (Connection& connection : s.connections)
        connection.defaultConnection = true;
}

} // namespace tovra_host::detail
