// The host's built-in node types with their standard attributes, long and
// short names and defaults.
#include "scene/scene.h"

#include <maya/MFnCompoundAttribute.h>
#include <maya/MFnEnumAttribute.h>
#include <maya/MFnMessageAttribute.h>
#include <maya/MFnNumericAttribute.h>
#include <maya/MFnStringData.h>
#include <maya/MFnTypedAttribute.h>

namespace tovra_host::detail {

namespace {

struct TypeBuilder {
    std::shared_ptr<NodeType> type;

    TypeBuilder(const std::string& name, MFn::Type fn, std::vector<MFn::Type> fns, bool dag = false,
        bool shape = false)
        : type(std::make_shared<NodeType>())
    {
        type->name = name;
        type->fn = fn;
        type->fns = std::move(fns);
        type->fns.push_back(MFn::kDependencyNode);
        if (dag)
            type->fns.push_back(MFn::kDagNode);
        if (shape)
            type->fns.push_back(MFn::kShape);
        type->builtin = true;
        type->dag = dag;
        type->shape = shape;
        add(MFnMessageAttribute().create("message", "msg"));
        // What every node of the host has; scene files set them on default nodes.
        number("caching", "cch", MFnNumericData::kBoolean, 0.0);
        number("frozen", "fzn", MFnNumericData::kBoolean, 0.0);
        number("isHistoricallyInteresting", "ihi", MFnNumericData::kByte, 2.0);
        enumeration("nodeState", "nds", 0, {"normal", "passThrough", "blocking", "internallyDisabled", "waiting"});
        text("binMembership", "bnm", "");
        if (dag) {
            add(MFnNumericAttribute().create("visibility", "v", MFnNumericData::kBoolean, 1.0));
            number("template", "tmp", MFnNumericData::kBoolean, 0.0);
            number("intermediateObject", "io", MFnNumericData::kBoolean, 0.0);
            // Set membership of each instance, whole ("instObjGroups[i]") or by
            // components ("instObjGroups[i].objectGroups[k]": the faces in
            // "objectGrpCompList", the group's id and the set's colour fed in).
            MFnNumericAttribute numeric;
            MObject id = numeric.create("objectGroupId", "gid", MFnNumericData::kInt, 0.0);
            MObject color = numeric.create("objectGrpColor", "gco", MFnNumericData::kShort, -1.0);
            MObject faces = MFnTypedAttribute().create("objectGrpCompList", "gcl", MFnData::kComponentList);
            MFnCompoundAttribute compound;
            MObject groups = compound.create("objectGroups", "og");
            compound.addChild(faces);
            compound.addChild(id);
            compound.addChild(color);
            compound.setArray(true);
            MObject instances = compound.create("instObjGroups", "iog");
            compound.addChild(groups);
            compound.setArray(true);
            add(instances);
        }
    }

    TypeBuilder& add(const MObject& attribute)
    {
        attributeData(attribute)->ownerType = type->name;
        type->attributes.push_back(attribute);
        return *this;
    }
    TypeBuilder& number(const char* longName, const char* shortName, MFnNumericData::Type kind, double value)
    {
        return add(MFnNumericAttribute().create(longName, shortName, kind, value));
    }
    TypeBuilder& triple(const char* longName, const char* shortName, double value, bool color = false)
    {
        MFnNumericAttribute fn;
        MObject a = color ? fn.createColor(longName, shortName)
                          : fn.create(longName, shortName, MFnNumericData::k3Double, value);
        fn.setDefault(value, value, value);
        return add(a);
    }
    TypeBuilder& color(const char* longName, const char* shortName, double r, double g, double b)
    {
        MFnNumericAttribute fn;
        MObject a = fn.createColor(longName, shortName);
        fn.setDefault(static_cast<float>(r), static_cast<float>(g), static_cast<float>(b));
        return add(a);
    }
    // A compound of named numeric children ("translate" of "translateX", ...).
    TypeBuilder& group(const char* longName, const char* shortName, MFnNumericData::Type kind,
        std::vector<std::pair<std::string, std::string>> names, std::vector<double> values)
    {
        MFnNumericAttribute fn;
        std::vector<MObject> children;
        for (std::size_t i = 0; i < names.size(); ++i)
            children.push_back(fn.create(names[i].first.c_str(), names[i].second.c_str(), kind, values[i]));
        MObject a = children.size() == 2 ? fn.create(longName, shortName, children[0], children[1])
                                         : fn.create(longName, shortName, children[0], children[1], children[2]);
        return add(a);
    }
    TypeBuilder& enumeration(const char* longName, const char* shortName, short value,
        std::vector<const char*> fields)
    {
        MFnEnumAttribute fn;
        MObject a = fn.create(longName, shortName, value);
        for (std::size_t i = 0; i < fields.size(); ++i)
            fn.addField(fields[i], static_cast<short>(i));
        return add(a);
    }
    TypeBuilder& text(const char* longName, const char* shortName, const char* value)
    {
        MObject data = MFnStringData().create(value);
        return add(MFnTypedAttribute().create(longName, shortName, MFnData::kString, data));
    }
    TypeBuilder& message(const char* longName, const char* shortName, bool array = false)
    {
        MFnMessageAttribute fn;
        MObject a = fn.create(longName, shortName);
        if (array)
            fn.setArray(true);
        return add(a);
    }
    // Makes the last attribute added (and its children) an angle: radians
    // here, the scene's angle unit in MEL and scene files.
    TypeBuilder& angular()
    {
        AttributeData* a = attributeData(type->attributes.back());
        a->angle = true;
        for (const MObject& child : a->children)
            attributeData(child)->angle = true;
        return *this;
    }
    // Makes the last attribute added an array ("shaders[i]", ...).
    TypeBuilder& many()
    {
        attributeData(type->attributes.back())->array = true;
        return *this;
    }
    TypeBuilder& typed(const char* longName, const char* shortName, MFnData::Type kind)
    {
        return add(MFnTypedAttribute().create(longName, shortName, kind));
    }
    // A compound of the given children, an array when asked.
    TypeBuilder& compound(const char* longName, const char* shortName, std::vector<MObject> children, bool array)
    {
        MFnCompoundAttribute fn;
        MObject a = fn.create(longName, shortName);
        for (const MObject& child : children)
            fn.addChild(child);
        fn.setArray(array);
        return add(a);
    }
    void done() { scene().types[type->name] = type; }
};

const std::vector<const char*> kRotateOrders = {"xyz", "yzx", "zxy", "xzy", "yxz", "zyx"};

// The Lambert family's shared attributes.
TypeBuilder& lambertAttributes(TypeBuilder& b)
{
    using N = MFnNumericData;
    return b.color("color", "c", 0.5, 0.5, 0.5)
        .color("transparency", "it", 0.0, 0.0, 0.0)
        .color("ambientColor", "ac", 0.0, 0.0, 0.0)
        .color("incandescence", "ic", 0.0, 0.0, 0.0)
        .number("diffuse", "dc", N::kFloat, 0.8)
        .number("translucence", "tc", N::kFloat, 0.0)
        .group("normalCamera", "n", N::kFloat, {{"normalCameraX", "nx"}, {"normalCameraY", "ny"}, {"normalCameraZ", "nz"}},
            {0.0, 0.0, 0.0})
        .color("outColor", "oc", 0.0, 0.0, 0.0)
        .color("outTransparency", "ot", 0.0, 0.0, 0.0);
}

TypeBuilder& textureAttributes(TypeBuilder& b)
{
    using N = MFnNumericData;
    return b.group("uvCoord", "uv", N::kFloat, {{"uCoord", "u"}, {"vCoord", "v"}}, {0.0, 0.0})
        .color("defaultColor", "dc", 0.5, 0.5, 0.5)
        .color("colorGain", "cg", 1.0, 1.0, 1.0)
        .color("colorOffset", "co", 0.0, 0.0, 0.0)
        .number("alphaGain", "ag", N::kFloat, 1.0)
        .number("alphaOffset", "ao", N::kFloat, 0.0)
        .number("invert", "i", N::kBoolean, 0.0)
        .color("outColor", "oc", 0.0, 0.0, 0.0)
        .number("outAlpha", "oa", N::kFloat, 0.0);
}

// What a 2D placement feeds a file texture, on both ends ("coverage" ... "vertexCameraOne").
TypeBuilder& placementAttributes(TypeBuilder& b)
{
    using N = MFnNumericData;
    return b.group("coverage", "c", N::kFloat, {{"coverageU", "cu"}, {"coverageV", "cv"}}, {1.0, 1.0})
        .group("translateFrame", "tf", N::kFloat, {{"translateFrameU", "tfu"}, {"translateFrameV", "tfv"}}, {0.0, 0.0})
        .number("rotateFrame", "rf", N::kFloat, 0.0)
        .angular()
        .number("mirrorU", "mu", N::kBoolean, 0.0)
        .number("mirrorV", "mv", N::kBoolean, 0.0)
        .number("stagger", "s", N::kBoolean, 0.0)
        .number("wrapU", "wu", N::kBoolean, 1.0)
        .number("wrapV", "wv", N::kBoolean, 1.0)
        .group("repeatUV", "re", N::kFloat, {{"repeatU", "reu"}, {"repeatV", "rev"}}, {1.0, 1.0})
        .group("offset", "of", N::kFloat, {{"offsetU", "ofu"}, {"offsetV", "ofv"}}, {0.0, 0.0})
        .group("noiseUV", "n", N::kFloat, {{"noiseU", "nu"}, {"noiseV", "nv"}}, {0.0, 0.0})
        .group("vertexUvOne", "vt1", N::kFloat, {{"vertexUvOneU", "t1u"}, {"vertexUvOneV", "t1v"}}, {0.0, 0.0})
        .group("vertexUvTwo", "vt2", N::kFloat, {{"vertexUvTwoU", "t2u"}, {"vertexUvTwoV", "t2v"}}, {0.0, 0.0})
        .group("vertexUvThree", "vt3", N::kFloat, {{"vertexUvThreeU", "t3u"}, {"vertexUvThreeV", "t3v"}}, {0.0, 0.0})
        .group("vertexCameraOne", "vc1", N::kFloat,
            {{"vertexCameraOneX", "c1x"}, {"vertexCameraOneY", "c1y"}, {"vertexCameraOneZ", "c1z"}}, {0.0, 0.0, 0.0});
}

// The attributes of every set: its members, how it shows and what it may hold.
TypeBuilder& setAttributes(TypeBuilder& b)
{
    using N = MFnNumericData;
    b.message("dagSetMembers", "dsm", true).message("dnSetMembers", "dnsm", true);
    attributeData(b.type->attributes[b.type->attributes.size() - 2])->acceptsAnySource = true;
    attributeData(b.type->attributes.back())->acceptsAnySource = true;
    return b.number("memberWireframeColor", "mwc", N::kShort, -1.0)
        .text("annotation", "an", "")
        .number("isLayer", "il", N::kBoolean, 0.0)
        .number("verticesOnlySet", "vo", N::kBoolean, 0.0)
        .number("edgesOnlySet", "eo", N::kBoolean, 0.0)
        .number("facetsOnlySet", "fo", N::kBoolean, 0.0)
        .number("editPointsOnlySet", "epo", N::kBoolean, 0.0)
        .number("renderableOnlySet", "ro", N::kBoolean, 0.0)
        .message("groupNodes", "gn", true)
        .message("partition", "pa");
}

// A compound array of message pairs (the light linker's "link[i].light", ...).
MObject messagePairs(const char* longName, const char* shortName, std::pair<const char*, const char*> first,
    std::pair<const char*, const char*> second)
{
    MFnCompoundAttribute fn;
    MObject a = fn.create(longName, shortName);
    fn.addChild(MFnMessageAttribute().create(first.first, first.second));
    fn.addChild(MFnMessageAttribute().create(second.first, second.second));
    fn.setArray(true);
    return a;
}

MObject numberPair(const char* longName, const char* shortName, std::pair<const char*, const char*> x,
    std::pair<const char*, const char*> y)
{
    MFnNumericAttribute fn;
    return fn.create(longName, shortName, fn.create(x.first, x.second, MFnNumericData::kFloat, 0.0),
        fn.create(y.first, y.second, MFnNumericData::kFloat, 0.0));
}

} // namespace

void buildTypes()
{
    using N = MFnNumericData;
    TypeBuilder("transform", MFn::kTransform, {}, true)
        .group("translate", "t", N::kDouble, {{"translateX", "tx"}, {"translateY", "ty"}, {"translateZ", "tz"}},
            {0.0, 0.0, 0.0})
        .group("rotate", "r", N::kDouble, {{"rotateX", "rx"}, {"rotateY", "ry"}, {"rotateZ", "rz"}}, {0.0, 0.0, 0.0})
        .angular()
        .group("scale", "s", N::kDouble, {{"scaleX", "sx"}, {"scaleY", "sy"}, {"scaleZ", "sz"}}, {1.0, 1.0, 1.0})
        .enumeration("rotateOrder", "ro", 0, kRotateOrders)
        .group("rotatePivot", "rp", N::kDouble, {{"rotatePivotX", "rpx"}, {"rotatePivotY", "rpy"}, {"rotatePivotZ", "rpz"}},
            {0.0, 0.0, 0.0})
        .group("rotatePivotTranslate", "rpt", N::kDouble,
            {{"rotatePivotTranslateX", "rptx"}, {"rotatePivotTranslateY", "rpty"}, {"rotatePivotTranslateZ", "rptz"}},
            {0.0, 0.0, 0.0})
        .group("scalePivot", "sp", N::kDouble, {{"scalePivotX", "spx"}, {"scalePivotY", "spy"}, {"scalePivotZ", "spz"}},
            {0.0, 0.0, 0.0})
        .group("scalePivotTranslate", "spt", N::kDouble,
            {{"scalePivotTranslateX", "sptx"}, {"scalePivotTranslateY", "spty"}, {"scalePivotTranslateZ", "sptz"}},
            {0.0, 0.0, 0.0})
        // The local matrix as a plug, for what takes a transform by it (an
        // instancer's prototypes); its value is not held here.
        .typed("matrix", "m", MFnData::kMatrix)
        .done();
    TypeBuilder("camera", MFn::kCamera, {}, true, true)
        .number("focalLength", "fl", N::kDouble, 35.0)
        .number("nearClipPlane", "ncp", N::kDouble, 0.1)
        .number("farClipPlane", "fcp", N::kDouble, 10000.0)
        .group("cameraAperture", "cap", N::kDouble,
            {{"horizontalFilmAperture", "hfa"}, {"verticalFilmAperture", "vfa"}}, {1.41732, 0.94488})
        .group("filmOffset", "fio", N::kDouble, {{"horizontalFilmOffset", "hfo"}, {"verticalFilmOffset", "vfo"}},
            {0.0, 0.0})
        .number("shakeEnabled", "se", N::kBoolean, 0.0)
        .number("horizontalShake", "hs", N::kDouble, 0.0)
        .number("verticalShake", "vs", N::kDouble, 0.0)
        .enumeration("filmFit", "ff", 0, {"fill", "horizontal", "vertical", "overscan"})
        .number("cameraScale", "cs", N::kDouble, 1.0)
        .number("centerOfInterest", "coi", N::kDouble, 5.0)
        .number("fStop", "fs", N::kDouble, 5.6)
        .number("focusDistance", "fd", N::kDouble, 5.0)
        .number("depthOfField", "dof", N::kBoolean, 0.0)
        .number("orthographic", "o", N::kBoolean, 0.0)
        .number("orthographicWidth", "ow", N::kDouble, 30.0)
        .number("renderable", "rnd", N::kBoolean, 1.0)
        .text("imageName", "imn", "")
        .text("depthName", "den", "")
        .text("maskName", "man", "")
        .text("homeCommand", "hc", "")
        .group("tumblePivot", "tp", N::kDouble, {{"tumblePivotX", "tpx"}, {"tumblePivotY", "tpy"}, {"tumblePivotZ", "tpz"}},
            {0.0, 0.0, 0.0})
        .number("displayResolution", "dr", N::kBoolean, 0.0)
        .done();
    TypeBuilder mesh("mesh", MFn::kMesh, {}, true, true);
    mesh
        .message("inMesh", "i")
        .message("outMesh", "o")
        .number("displaySmoothMesh", "dsm", N::kInt, 0.0)
        .number("smoothLevel", "lev", N::kInt, 2.0)
        .number("renderSmoothLevel", "rsl", N::kInt, 2.0)
        .number("useSmoothPreviewForRender", "uspr", N::kBoolean, 1.0)
        .number("osdVertBoundary", "ovb", N::kInt, 1.0)
        .number("osdFvarBoundary", "ofb", N::kInt, 2.0)
        .number("osdFvarPropagateCorners", "ofc", N::kBoolean, 0.0)
        .number("osdSmoothTriangles", "ost", N::kBoolean, 0.0)
        .number("osdCreaseMethod", "ocr", N::kInt, 0.0)
        .text("currentUVSet", "cuvs", "map1")
        .text("displayColorChannel", "dcc", "Ambient+Diffuse")
        .number("visibleInReflections", "vir", N::kBoolean, 0.0)
        .number("visibleInRefractions", "vif", N::kBoolean, 0.0)
        .number("castsShadows", "csh", N::kBoolean, 1.0)
        .number("receiveShadows", "rcsh", N::kBoolean, 1.0)
        .number("primaryVisibility", "vis", N::kBoolean, 1.0)
        .number("doubleSided", "ds", N::kBoolean, 1.0)
        .number("backfaceCulling", "bck", N::kInt, 0.0)
        .group("uvPivot", "pv", N::kDouble, {{"uvPivotX", "pvx"}, {"uvPivotY", "pvy"}}, {0.0, 0.0});
    {
        // A mesh saved without history holds its own points, edges, faces,
        // normals and uv points ("vrts", "edge", "face", "normals", "uvSetPoints").
        MFnNumericAttribute numeric;
        MFnCompoundAttribute compound;
        auto numbers = [&](const char* longName, const char* shortName,
                           std::vector<std::pair<const char*, const char*>> children, MFnNumericData::Type kind) {
            MObject a = compound.create(longName, shortName);
            for (const auto& [childLong, childShort] : children)
                compound.addChild(numeric.create(childLong, childShort, kind, 0.0));
            compound.setArray(true);
            return a;
        };
        mesh.add(numbers("vrts", "vt", {{"vrtx", "vx"}, {"vrty", "vy"}, {"vrtz", "vz"}}, N::kFloat))
            .add(numbers("edge", "ed", {{"edg1", "e1"}, {"edg2", "e2"}, {"edgh", "eh"}}, N::kInt))
            .add(numbers("normals", "n", {{"normalx", "nx"}, {"normaly", "ny"}, {"normalz", "nz"}}, N::kFloat))
            .add(numbers("pnts", "pt", {{"pntx", "px"}, {"pnty", "py"}, {"pntz", "pz"}}, N::kFloat))
            .typed("face", "fc", MFnData::kInvalid)
            .many();
        // The mesh's uv sets by name and points, as "uvSet[i].uvSetName".
        MObject name = MFnTypedAttribute().create("uvSetName", "uvsn", MFnData::kString, MFnStringData().create("map1"));
        MObject points = numbers("uvSetPoints", "uvsp", {{"uvSetPointsU", "uvspu"}, {"uvSetPointsV", "uvspv"}}, N::kFloat);
        mesh.compound("uvSet", "uvst", {name, points}, true);
        mesh.done();
    }
    // NURBS surfaces: the surface comes from the creator feeding "create"
    // (or is the shape's own); the tessellation settings a renderer reads.
    TypeBuilder("nurbsSurface", MFn::kNurbsSurface, {}, true, true)
        .message("create", "cr")
        .message("worldSpace", "ws")
        .number("explicitTessellationAttributes", "eta", N::kBoolean, 1.0)
        .number("modeU", "mu", N::kInt, 3.0)
        .number("modeV", "mv", N::kInt, 3.0)
        .number("numberU", "nu", N::kInt, 3.0)
        .number("numberV", "nv", N::kInt, 3.0)
        .number("edgeSwap", "es", N::kBoolean, 0.0)
        .number("smoothEdge", "ues", N::kBoolean, 0.0)
        .number("smoothEdgeRatio", "sdr", N::kDouble, 0.99)
        .number("curvatureTolerance", "cvto", N::kInt, 2.0)
        .number("castsShadows", "csh", N::kBoolean, 1.0)
        .number("receiveShadows", "rcsh", N::kBoolean, 1.0)
        .number("primaryVisibility", "vis", N::kBoolean, 1.0)
        .number("visibleInReflections", "vir", N::kBoolean, 1.0)
        .number("visibleInRefractions", "vif", N::kBoolean, 1.0)
        .number("doubleSided", "ds", N::kBoolean, 1.0)
        .done();
    TypeBuilder("makeNurbSphere", MFn::kDependencyNode, {})
        .number("radius", "r", N::kDouble, 1.0)
        .number("sections", "s", N::kInt, 8.0)
        .number("spans", "nsp", N::kInt, 4.0)
        .number("degree", "d", N::kInt, 3.0)
        .message("outputSurface", "os")
        .done();
    TypeBuilder("makeNurbPlane", MFn::kDependencyNode, {})
        .number("width", "w", N::kDouble, 1.0)
        .number("lengthRatio", "lr", N::kDouble, 1.0)
        .number("patchesU", "u", N::kInt, 1.0)
        .number("patchesV", "v", N::kInt, 1.0)
        .number("degree", "d", N::kInt, 3.0)
        .message("outputSurface", "os")
        .done();
    // Subdivision surfaces: the cage is the mesh feeding the polyToSubdiv
    // node that feeds "create"; "depth" and "sampleCount" say how finely a
    // renderer should show it.
    TypeBuilder("subdiv", MFn::kSubdiv, {}, true, true)
        .message("create", "cr")
        .message("worldSubdiv", "ws")
        .number("depth", "dpt", N::kInt, 0.0)
        .number("sampleCount", "sc", N::kInt, 4.0)
        .number("castsShadows", "csh", N::kBoolean, 1.0)
        .number("receiveShadows", "rcsh", N::kBoolean, 1.0)
        .number("primaryVisibility", "vis", N::kBoolean, 1.0)
        .number("doubleSided", "ds", N::kBoolean, 1.0)
        .done();
    TypeBuilder("polyToSubdiv", MFn::kDependencyNode, {})
        .message("inMesh", "im")
        .message("outSubdiv", "os")
        .number("maxPolyCount", "mpc", N::kInt, 1000.0)
        .number("maxEdgesPerVert", "me", N::kInt, 32.0)
        .done();
    auto primitive = [&](const char* name, MFn::Type fn) {
        return TypeBuilder(name, fn, {MFn::kPolyCreator, MFn::kPolyPrimitive}).message("output", "out");
    };
    primitive("polyPlane", MFn::kPolyPlane)
        .number("width", "w", N::kDouble, 1.0)
        .number("height", "h", N::kDouble, 1.0)
        .number("subdivisionsWidth", "sw", N::kInt, 10.0)
        .number("subdivisionsHeight", "sh", N::kInt, 10.0)
        .number("createUVs", "cuv", N::kInt, 1.0)
        .done();
    primitive("polySphere", MFn::kPolySphere)
        .number("radius", "r", N::kDouble, 1.0)
        .number("subdivisionsAxis", "sa", N::kInt, 20.0)
        .number("subdivisionsHeight", "sh", N::kInt, 20.0)
        .number("createUVs", "cuv", N::kInt, 1.0)
        .done();
    primitive("polyDisc", MFn::kPolyPrimitive).number("sides", "s", N::kInt, 3.0).done();
    primitive("polyCylinder", MFn::kPolyCylinder)
        .number("radius", "r", N::kDouble, 1.0)
        .number("height", "h", N::kDouble, 2.0)
        .number("subdivisionsAxis", "sa", N::kInt, 20.0)
        .number("subdivisionsHeight", "sh", N::kInt, 1.0)
        .number("subdivisionsCaps", "sc", N::kInt, 0.0)
        .number("roundCap", "rcp", N::kBoolean, 0.0)
        .number("createUVs", "cuv", N::kInt, 1.0)
        .done();
    primitive("polyCone", MFn::kPolyPrimitive)
        .number("radius", "r", N::kDouble, 1.0)
        .number("height", "h", N::kDouble, 2.0)
        .number("subdivisionsAxis", "sa", N::kInt, 20.0)
        .number("subdivisionsHeight", "sh", N::kInt, 1.0)
        .number("subdivisionsCap", "sc", N::kInt, 0.0)
        .number("roundCap", "rcp", N::kBoolean, 0.0)
        .number("createUVs", "cuv", N::kInt, 1.0)
        .done();
    primitive("polyCube", MFn::kPolyCube)
        .number("width", "w", N::kDouble, 1.0)
        .number("height", "h", N::kDouble, 1.0)
        .number("depth", "d", N::kDouble, 1.0)
        .number("subdivisionsWidth", "sw", N::kInt, 1.0)
        .number("subdivisionsHeight", "sh", N::kInt, 1.0)
        .number("subdivisionsDepth", "sd", N::kInt, 1.0)
        .number("createUVs", "cuv", N::kInt, 1.0)
        .done();
    auto light = [&](const char* name, MFn::Type fn, std::vector<MFn::Type> fns) {
        fns.push_back(MFn::kLight);
        return TypeBuilder(name, fn, fns, true, true)
            .triple("color", "cl", 1.0, true)
            .number("intensity", "in", N::kFloat, 1.0)
            .number("emitDiffuse", "de", N::kBoolean, 1.0)
            .number("emitSpecular", "sn", N::kBoolean, 1.0)
            .color("shadowColor", "shc", 0.0, 0.0, 0.0)
            .number("useRayTraceShadows", "urs", N::kBoolean, 0.0)
            // What the light hands the scene's light list ("lightList1.lights").
            .message("lightData", "ltd");
    };
    const std::vector<MFn::Type> nonExtended = {MFn::kNonAmbientLight, MFn::kNonExtendedLight};
    light("pointLight", MFn::kPointLight, nonExtended)
        .number("decayRate", "dr", N::kShort, 0.0)
        .number("lightRadius", "lr", N::kFloat, 0.0)
        .done();
    // Angles in radians: 40 and 0 degrees.
    light("spotLight", MFn::kSpotLight, nonExtended)
        .number("decayRate", "dr", N::kShort, 0.0)
        .number("lightRadius", "lr", N::kFloat, 0.0)
        .number("coneAngle", "ca", N::kDouble, 0.6981317007977318)
        .angular()
        .number("penumbraAngle", "pa", N::kDouble, 0.0)
        .angular()
        .number("dropoff", "dro", N::kDouble, 0.0)
        .done();
    light("ambientLight", MFn::kAmbientLight, {}).number("ambientShade", "as", N::kFloat, 0.45).done();
    light("areaLight", MFn::kAreaLight, nonExtended).number("decayRate", "dr", N::kShort, 0.0).done();
    light("directionalLight", MFn::kDirectionalLight, nonExtended)
        .number("decayRate", "dr", N::kShort, 0.0)
        .number("lightAngle", "lang", N::kFloat, 0.0)
        .done();
    TypeBuilder lambert("lambert", MFn::kLambert, {});
    lambertAttributes(lambert).done();
    TypeBuilder blinn("blinn", MFn::kBlinn, {MFn::kLambert});
    lambertAttributes(blinn)
        .color("specularColor", "sc", 0.5, 0.5, 0.5)
        .number("eccentricity", "ec", N::kFloat, 0.3)
        .number("specularRollOff", "sro", N::kFloat, 0.7)
        .number("reflectivity", "rfl", N::kFloat, 0.5)
        .color("reflectedColor", "rc", 0.0, 0.0, 0.0)
        .done();
    TypeBuilder phong("phong", MFn::kPhong, {MFn::kLambert});
    lambertAttributes(phong)
        .color("specularColor", "sc", 0.5, 0.5, 0.5)
        .number("cosinePower", "cp", N::kFloat, 20.0)
        .number("reflectivity", "rfl", N::kFloat, 0.5)
        .color("reflectedColor", "rc", 0.0, 0.0, 0.0)
        .done();
    // Shapes the host has whose geometry is not modelled here: a scene can hold
    // them (and a plug-in can find them by kind and name), nothing more.
    // A particle instancer holds its particles' data itself (instancer.cpp):
    // positions, rotations (in its angle unit, turned in its order), scales
    // and prototype indices, one element per particle; the prototypes arrive
    // from their "matrix" plugs.
    TypeBuilder("instancer", MFn::kInstancer, {}, true)
        .typed("inputHierarchy", "ih", MFnData::kMatrix)
        .many()
        .typed("position", "pos", MFnData::kVectorArray)
        .typed("rotation", "rot", MFnData::kVectorArray)
        .typed("scale", "sc", MFnData::kVectorArray)
        .typed("objectIndex", "oi", MFnData::kDoubleArray)
        .enumeration("rotationOrder", "ro", 0, kRotateOrders)
        .enumeration("rotationAngleUnits", "rau", 0, {"degrees", "radians"})
        .done();
    TypeBuilder("standardSurface", MFn::kStandardSurface, {})
        .number("base", "b", N::kFloat, 0.8)
        .color("baseColor", "bc", 0.8, 0.8, 0.8)
        .number("diffuseRoughness", "dr", N::kFloat, 0.0)
        .number("metalness", "m", N::kFloat, 0.0)
        .number("specular", "s", N::kFloat, 1.0)
        .color("specularColor", "sc", 1.0, 1.0, 1.0)
        .number("specularRoughness", "sr", N::kFloat, 0.2)
        .number("specularIOR", "sior", N::kFloat, 1.5)
        .number("transmission", "t", N::kFloat, 0.0)
        .color("transmissionColor", "tc", 1.0, 1.0, 1.0)
        .number("transmissionExtraRoughness", "ter", N::kFloat, 0.0)
        .number("subsurface", "sss", N::kFloat, 0.0)
        .color("subsurfaceColor", "sssc", 1.0, 1.0, 1.0)
        .number("coat", "c", N::kFloat, 0.0)
        .color("coatColor", "cc", 1.0, 1.0, 1.0)
        .number("coatRoughness", "cr", N::kFloat, 0.1)
        .number("emission", "e", N::kFloat, 0.0)
        .color("emissionColor", "ec", 1.0, 1.0, 1.0)
        .color("opacity", "o", 1.0, 1.0, 1.0)
        .number("thinWalled", "tw", N::kBoolean, 0.0)
        .color("outColor", "oc", 0.0, 0.0, 0.0)
        .done();
    TypeBuilder checker("checker", MFn::kChecker, {MFn::kTexture2d});
    textureAttributes(checker)
        .color("color1", "c1", 1.0, 1.0, 1.0)
        .color("color2", "c2", 0.0, 0.0, 0.0)
        .number("contrast", "ct", N::kFloat, 1.0)
        .done();
    TypeBuilder grid("grid", MFn::kGrid, {MFn::kTexture2d});
    textureAttributes(grid)
        .color("lineColor", "lc", 1.0, 1.0, 1.0)
        .color("fillerColor", "fc", 0.0, 0.0, 0.0)
        .number("uWidth", "uw", N::kFloat, 0.1)
        .number("vWidth", "vw", N::kFloat, 0.1)
        .number("contrast", "ct", N::kFloat, 1.0)
        .done();
    TypeBuilder file("file", MFn::kFileTexture, {MFn::kTexture2d});
    textureAttributes(file)
        .text("fileTextureName", "ftn", "")
        .text("colorSpace", "cs", "sRGB")
        .number("ignoreColorSpaceFileRules", "ifr", N::kBoolean, 0.0)
        .number("uvTilingMode", "uvt", N::kInt, 0.0)
        .number("filterType", "ft", N::kInt, 3.0)
        .number("alphaIsLuminance", "ail", N::kBoolean, 0.0)
        .number("colorManagementEnabled", "cme", N::kBoolean, 1.0)
        .number("colorManagementConfigFileEnabled", "cmcf", N::kBoolean, 0.0)
        .text("colorManagementConfigFilePath", "cmcp", "")
        .text("workingSpace", "ws", "")
        .number("rotateUV", "ro", N::kFloat, 0.0)
        .angular()
        .group("uvFilterSize", "fs", N::kFloat, {{"uvFilterSizeX", "fsx"}, {"uvFilterSizeY", "fsy"}}, {0.0, 0.0});
    placementAttributes(file).done();
    TypeBuilder placement("place2dTexture", MFn::kPlace2dTexture, {});
    placementAttributes(placement)
        .number("rotateUV", "r", N::kFloat, 0.0)
        .angular()
        .group("uvCoord", "uv", N::kFloat, {{"uCoord", "u"}, {"vCoord", "v"}}, {0.0, 0.0})
        .group("outUV", "o", N::kFloat, {{"outU", "ou"}, {"outV", "ov"}}, {0.0, 0.0})
        .group("outUvFilterSize", "ofs", N::kFloat, {{"outUvFilterSizeX", "ofsx"}, {"outUvFilterSizeY", "ofsy"}},
            {0.0, 0.0})
        .done();
    {
        TypeBuilder engine("shadingEngine", MFn::kShadingEngine, {MFn::kSet});
        engine.color("surfaceShader", "ss", 0.0, 0.0, 0.0)
            .color("volumeShader", "vs", 0.0, 0.0, 0.0)
            .number("displacementShader", "ds", N::kFloat, 0.0)
            .message("miMaterialShader", "mims");
        setAttributes(engine).done();
    }
    {
        TypeBuilder set("objectSet", MFn::kSet, {});
        setAttributes(set).done();
    }
    TypeBuilder("renderLayer", MFn::kRenderLayer, {})
        .number("global", "g", N::kBoolean, 0.0)
        .number("renderable", "rndr", N::kBoolean, 1.0)
        .number("renderLayerId", "rlid", N::kInt, 0.0)
        .done();
    // The bookkeeping nodes every scene has. They hold no render content;
    // only what scene files connect is modelled, the values a file sets
    // beyond it are kept as written.
    TypeBuilder("renderLayerManager", MFn::kDependencyNode, {})
        .number("currentRenderLayer", "crl", N::kShort, 0.0)
        .number("renderLayerId", "rlmi", N::kInt, 0.0)
        .many()
        .done();
    TypeBuilder("displayLayerManager", MFn::kDependencyNode, {})
        .number("currentDisplayLayer", "cdl", N::kShort, 0.0)
        .number("displayLayerId", "dli", N::kInt, 0.0)
        .many()
        .done();
    TypeBuilder("displayLayer", MFn::kDisplayLayer, {})
        .number("identification", "id", N::kShort, 0.0)
        .enumeration("displayType", "dt", 0, {"normal", "template", "reference"})
        .number("visibility", "v", N::kBoolean, 1.0)
        .done();
    TypeBuilder("groupId", MFn::kDependencyNode, {}).number("groupId", "id", N::kInt, 0.0).done();
    TypeBuilder("materialInfo", MFn::kDependencyNode, {})
        .message("shadingGroup", "sg")
        .message("material", "m")
        .message("texture", "t", true)
        .done();
    TypeBuilder("partition", MFn::kDependencyNode, {})
        .message("sets", "st", true)
        .number("partitionType", "pt", N::kInt, 0.0)
        .text("annotation", "an", "")
        .done();
    TypeBuilder("lightLinker", MFn::kDependencyNode, {})
        .add(messagePairs("link", "lnk", {"light", "llnk"}, {"object", "olnk"}))
        .add(messagePairs("ignore", "ign", {"lightIgnored", "lli"}, {"objectIgnored", "oli"}))
        .add(messagePairs("shadowLink", "slnk", {"shadowLight", "sllk"}, {"shadowObject", "solk"}))
        .add(messagePairs("shadowIgnore", "sign", {"shadowLightIgnored", "slli"}, {"shadowObjectIgnored", "soli"}))
        .done();
    TypeBuilder("script", MFn::kDependencyNode, {})
        .text("before", "b", "")
        .text("after", "a", "")
        .enumeration("scriptType", "st", 0,
            {"demand", "openClose", "guiOpenClose", "uiConfiguration", "softwareRender", "softwareFrameRender", "time"})
        .enumeration("sourceType", "stp", 0, {"mel", "python"})
        .done();
    {
        TypeBuilder info("nodeGraphEditorInfo", MFn::kDependencyNode, {});
        MObject name = MFnTypedAttribute().create("tabName", "tn", MFnData::kString, MFnStringData().create(""));
        info.compound("tabGraphInfo", "tgi",
                {name, numberPair("viewRectLow", "vl", {"viewRectLowX", "vlx"}, {"viewRectLowY", "vly"}),
                    numberPair("viewRectHigh", "vh", {"viewRectHighX", "vhx"}, {"viewRectHighY", "vhy"})},
                true)
            .done();
    }
    TypeBuilder("time", MFn::kDependencyNode, {})
        .number("outTime", "o", N::kDouble, 1.0)
        .number("unwarpedTime", "unw", N::kDouble, 1.0)
        .done();
    TypeBuilder("colorManagementGlobals", MFn::kDependencyNode, {})
        .number("cmEnabled", "cme", N::kBoolean, 1.0)
        .number("configFileEnabled", "cfe", N::kBoolean, 0.0)
        .text("configFilePath", "cfp", "")
        .text("workingSpaceName", "wsn", "scene-linear Rec.709-sRGB")
        .text("viewTransformName", "vtn", "")
        .done();
    // Lists of the scene's shaders, textures, utilities and lights, each a message array.
    const std::pair<const char*, std::pair<const char*, const char*>> lists[] = {
        {"defaultShaderList", {"shaders", "s"}}, {"defaultTextureList", {"textures", "tx"}},
        {"defaultRenderUtilityList", {"utilities", "u"}}, {"defaultRenderingList", {"rendering", "r"}},
        {"postProcessList", {"postProcesses", "p"}}, {"lightList", {"lights", "l"}},
        {"renderGlobalsList", {"renderGlobals", "rg"}}};
    for (const auto& [typeName, member] : lists)
        TypeBuilder(typeName, MFn::kDependencyNode, {}).message(member.first, member.second, true).done();
    for (const char* typeName :
        {"shapeEditorManager", "poseInterpolatorManager", "hardwareRenderingGlobals", "hwRenderGlobals", "ikSystem"})
        TypeBuilder(typeName, MFn::kDependencyNode, {}).done();
    {
        // Picks a mesh's uv set by name for the textures it feeds.
        TypeBuilder chooser("uvChooser", MFn::kDependencyNode, {});
        chooser.text("uvSets", "uvs", "");
        attributeData(chooser.type->attributes.back())->array = true;
        chooser.group("outUv", "ouv", N::kFloat, {{"outU", "ou"}, {"outV", "ov"}}, {0.0, 0.0})
            .group("outVertexUvOne", "ov1", N::kFloat, {{"outVertexUvOneU", "ov1u"}, {"outVertexUvOneV", "ov1v"}},
                {0.0, 0.0})
            .done();
    }
    TypeBuilder("unitConversion", MFn::kUnitConversion, {})
        .number("conversionFactor", "cf", N::kDouble, 1.0)
        .number("input", "i", N::kDouble, 0.0)
        .number("output", "o", N::kDouble, 0.0)
        .done();
    TypeBuilder("renderGlobals", MFn::kDependencyNode, {})
        .text("currentRenderer", "ren", "mayaSoftware")
        .text("imageFilePrefix", "ifp", "")
        .number("startFrame", "fs", N::kDouble, 1.0)
        .number("endFrame", "ef", N::kDouble, 10.0)
        .number("byFrameStep", "bfs", N::kDouble, 1.0)
        .number("animation", "an", N::kBoolean, 0.0)
        .number("imageFormat", "if", N::kInt, 7.0)
        .number("extensionPadding", "ep", N::kInt, 1.0)
        .number("outFormatControl", "oft", N::kInt, 0.0)
        .text("imfPluginKey", "ifk", "")
        .message("resolution", "res")
        .done();
    TypeBuilder("resolution", MFn::kDependencyNode, {})
        .number("width", "w", N::kInt, 640.0)
        .number("height", "h", N::kInt, 480.0)
        .number("deviceAspectRatio", "dar", N::kFloat, 1.333f)
        .number("pixelAspect", "pa", N::kFloat, 1.0)
        .done();
}

} // namespace tovra_host::detail
