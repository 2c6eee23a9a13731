// The primitive commands (polyCube, polySphere, polyPlane, polyCylinder,
// polyCone, sphere, nurbsPlane): each makes its creator node and a shape
// (a mesh or a NURBS surface) under a new transform, fed by the creator and in
// the default shading group, as the host does.
#include "mel/mel_scene_edit.h"

#include "mel/attribute_values.h"
#include "scene/scene.h"
#include "scene/surfaces.h"

#include "tovra_host/host.h"

#include <maya/MFnDependencyNode.h>
#include <maya/MGlobal.h>

#include <cctype>

namespace tovra_host::detail {

namespace {

using M = MSyntax;

// A flag of a primitive command and the creator attribute it sets.
struct SizeFlag {
    const char* shortName;
    const char* longName;
    // Looked up on the creator's type when the command runs. A name the type lacks costs a warning
    // and the flag's effect, not the command.
    const char* attribute;
    // Sizes are distances by default; counts, switches, angles and ratios name their own type in
    // the table.
    MSyntax::MArgType argument = MSyntax::kDistance;
};
// More than a shorthand: makePrimitive compares a flag's argument with it to decide whether the
// subdivision limit applies. A flag declared as kLong is therefore capped as well, -degree and
// -createUVs among them.
constexpr MSyntax::MArgType kCount = MSyntax::kLong;

struct Primitive {
    const char* command;
    const char* creatorType;
    const char* transformStem; // "pCube": pCube1 with pCubeShape1
    // The flags peculiar to this primitive. The shared ones (-name, -createUVs, -axis,
    // -constructionHistory) are not listed here but added at registration.
    std::vector<SizeFlag> flags;
    // The shape made and the plugs that feed it.
    const char* shapeType = "mesh";
    // These defaults fit the polygon creators. The NURBS entries at the end of the table override
    // the shape type, the output and the input together, since the three must fit each other.
    const char* creatorOutput = "output";
    const char* shapeInput = "inMesh";
};

// Every creator lays out uvs as this flag says.
constexpr SizeFlag kCreateUVs{"cuv", "createUVs", "createUVs", MSyntax::kLong};

const std::vector<Primitive>& primitives()
{
    // Static because the registered lambdas refer to its elements for as long as the commands
    // exist.
    static const std::vector<Primitive> table = {
        {"polyCube", "polyCube", "pCube",
            {{"w", "width", "width"}, {"h", "height", "height"}, {"d", "depth", "depth"},
                {"sx", "subdivisionsX", "subdivisionsWidth", kCount}, {"sy", "subdivisionsY", "subdivisionsHeight", kCount},
                {"sz", "subdivisionsZ", "subdivisionsDepth", kCount}}},
        {"polySphere", "polySphere", "pSphere",
            {{"r", "radius", "radius"}, {"sx", "subdivisionsAxis", "subdivisionsAxis", kCount},
                {"sy", "subdivisionsHeight", "subdivisionsHeight", kCount}}},
        {"polyPlane", "polyPlane", "pPlane",
            {{"w", "width", "width"}, {"h", "height", "height"}, {"sx", "subdivisionsWidth", "subdivisionsWidth", kCount},
                {"sy", "subdivisionsHeight", "subdivisionsHeight", kCount}}},
        {"polyCylinder", "polyCylinder", "pCylinder",
            {{"r", "radius", "radius"}, {"h", "height", "height"}, {"sx", "subdivisionsAxis", "subdivisionsAxis", kCount},
                {"sy", "subdivisionsHeight", "subdivisionsHeight", kCount}, {"sz", "subdivisionsCaps", "subdivisionsCaps", kCount},
                {"rcp", "roundCap", "roundCap", MSyntax::kBoolean}}},
        {"polyCone", "polyCone", "pCone",
            {{"r", "radius", "radius"}, {"h", "height", "height"}, {"sx", "subdivisionsAxis", "subdivisionsAxis", kCount},
                {"sy", "subdivisionsHeight", "subdivisionsHeight", kCount}, {"sz", "subdivisionsCap", "subdivisionsCap", kCount},
                {"rcp", "roundCap", "roundCap", MSyntax::kBoolean}}},
        {"sphere", "makeNurbSphere", "nurbsSphere",
            {{"r", "radius", "radius"}, {"s", "sections", "sections", kCount}, {"nsp", "spans", "spans", kCount},
                {"d", "degree", "degree", kCount}, {"ssw", "startSweep", "startSweep", MSyntax::kDouble},
                {"esw", "endSweep", "endSweep", MSyntax::kDouble}, {"hr", "heightRatio", "heightRatio", MSyntax::kDouble}},
            "nurbsSurface", "outputSurface", "create"},
        {"nurbsPlane", "makeNurbPlane", "nurbsPlane",
            {{"w", "width", "width"}, {"lr", "lengthRatio", "lengthRatio", MSyntax::kDouble},
                {"u", "patchesU", "patchesU", kCount}, {"v", "patchesV", "patchesV", kCount},
                {"d", "degree", "degree", kCount}},
            "nurbsSurface", "outputSurface", "create"},
    };
    return table;
}

// Works in stages so that failure is cheap to undo: read the flags, create the nodes, set the
// values, check the mesh size, and only then connect, assign and select. Each failure after the
// transform exists removes what was made.
MStatus makePrimitive(const Primitive& p, const ArgData& a, MelValue& result)
{
    const std::shared_ptr<NodeType> type = findType(p.creatorType);
    if (!type || type->inert) {
        melError(std::string("Unknown object type: ") + p.creatorType);
        return MS::kFailure;
    }
    // The values first: a size the creator refuses is an error before anything is made.
    std::vector<std::pair<MObject, double>> values;
    // A copy, because the shared table is constant and -createUVs has to be handled in the same
    // loop as the primitive's own flags.
    std::vector<SizeFlag> flags = p.flags;
    flags.push_back(kCreateUVs);
    for (const SizeFlag& f : flags) {
        if (!a.count(f.shortName))
            continue;
        const std::string& word = a.use(f.shortName)->args[0];
        double value = 0.0;
        argumentNumber(f.argument, word, value);
        // Too large a count is lowered with a warning instead of failing, so the script goes on
        // with the largest primitive allowed. Distances and ratios are not capped.
        if (f.argument == kCount && value > kMaxCreatorSubdivisions) {
            MGlobal::displayWarning(MString((std::string(p.command) + ": -" + f.longName + " " + word
                + " is more than the " + std::to_string(kMaxCreatorSubdivisions) + " a creator makes; "
                + std::to_string(kMaxCreatorSubdivisions) + " is used.")
                                                .c_str()));
            value = kMaxCreatorSubdivisions;
        }
        // The lookup needs only the type, which lets it happen before a creator node exists; the
        // attribute found is joined to the real node further down.
        const MObject attribute = findAttribute(*type, f.attribute);
        if (attribute.isNull()) {
            MGlobal::displayWarning(MString((std::string(p.command) + ": -" + f.longName
                + " is not modelled by this host's " + p.creatorType + "; ignored.")
                                                .c_str()));
            // Nothing is stored for this flag, so the primitive is still made, without that
            // setting.
            continue;
        }
        values.emplace_back(attribute, value);
    }
    // The flag is part of the syntax, so scripts that pass it still run; its values are not read.
    if (a.count("ax"))
        MGlobal::displayWarning(MString((std::string(p.command) + ": -axis is not modelled by this host; the "
            "primitive keeps its default orientation.")
                                            .c_str()));
    // History is kept unless -constructionHistory turns it off.
    bool history = true;
    if (a.count("ch"))
        parseBool(a.use("ch")->args[0], history);

    const std::string transformName = uniqueName(a.count("n") ? a.use("n")->args[0] : p.transformStem + std::string("1"));
    MStatus made;
    const MObject transform = createNodeOfType("transform", transformName, MObject(), &made);
    if (!made)
        return commandFailure(p.command, "cannot create the transform.");
    const MObject shape = createNodeOfType(p.shapeType, shapeNameFor(displayName(transform)), transform, &made);
    // The creator is tried only if the shape was made, so the single test below covers both
    // failures. It has no parent, unlike the shape, and so later failures must remove it
    // separately from the transform.
    const MObject creator = made ? createNodeOfType(p.creatorType, std::string(), MObject(), &made) : MObject();
    if (!made) {
        removeNode(transform);
        return commandFailure(p.command, std::string("cannot create the ") + p.creatorType + " node.");
    }
    // Values go in before the creator is connected, so a refused one is undone while nothing
    // depends on the creator yet.
    for (auto& [attribute, value] : values) {
        MPlug plug(creator, attribute);
        if (!plug.setValue(value)) {
            removeNode(creator);
            removeNode(transform);
            return commandFailure(p.command, "Invalid value " + std::to_string(value) + " for '"
                    + attributeData(attribute)->longName + "'.");
        }
    }
    // A mesh whose lists pass the element bound could not be saved as a
    // file that opens again: it is refused before anything is made of it.
    if (const long long faceVertices = creatorFaceVertices(creator); faceVertices > kMaxElements) {
        removeNode(creator);
        removeNode(transform);
        return commandFailure(p.command, "its mesh would have " + std::to_string(faceVertices)
                + " face-vertices, more than the " + std::to_string(kMaxElements)
                + " elements a mesh's list may hold; use fewer subdivisions.");
    }
    MFnDependencyNode creatorFn(creator);
    MFnDependencyNode shapeFn(shape);
    connectPlugs(creatorFn.findPlug(p.creatorOutput, true), shapeFn.findPlug(p.shapeInput, true));
    // A scene without this group is no error: the shape is then simply left unassigned.
    if (const MObject group = nodeNamed("initialShadingGroup"); !group.isNull())
        assignToSet(group, shape);
    std::vector<std::string> answer{displayName(transform)};
    // With history the answer is the transform and the creator, otherwise the transform alone. The
    // shape's name is not part of it.
    if (history) {
        answer.push_back(displayName(creator));
    } else {
        // Without history the shape keeps the creator's polygons or surface as its own data.
        meshOf(shape);
        nurbsOf(shape);
        // Must follow the two calls above: they fetch the shape's geometry while the creator still
        // feeds it, and once the creator is gone there is nothing left to compute it from.
        removeNode(creator);
    }
    // Comes after the last failure return, so an error above leaves this command's selection step
    // undone.
    selectOnly(transform);
    result = MelValue::ofStrings(std::move(answer));
    return MS::kSuccess;
}

} // namespace

void addPolyPrimitiveCommands(BuiltinTable& table)
{
    for (const Primitive& p : primitives()) {
        SyntaxData s;
        s.add("n", "name", {M::kString});
        for (const SizeFlag& f : p.flags)
            s.add(f.shortName, f.longName, {f.argument});
        // Registered apart from p.flags for the same reason makePrimitive appends it: no entry of
        // the table lists it.
        s.add(kCreateUVs.shortName, kCreateUVs.longName, {kCreateUVs.argument});
        s.add("ax", "axis", {M::kDouble, M::kDouble, M::kDouble});
        s.add("ch", "constructionHistory", {M::kBoolean});
        // Capturing p by reference relies on the table being static; iterating over a temporary
        // copy would leave the command with a dangling reference.
        table[p.command] = {s, [&p](const ArgData& a, MelValue& result) { return makePrimitive(p, a, result); }};
    }
}

} // namespace tovra_host::detail
