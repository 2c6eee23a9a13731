// The light and camera commands (pointLight, directionalLight, spotLight,
// areaLight, ambientLight, camera): each makes a shape under a new transform,
// sets what its flags give and selects the transform, as the host does. The
// lights answer their shape's name, the camera its transform's and shape's.
#include "mel/mel_scene_edit.h"

#include "scene/scene.h"

#include <maya/MFnDependencyNode.h>
#include <maya/MGlobal.h>

#include <cmath>

namespace tovra_host::detail {

namespace {

using M = MSyntax;

constexpr double kRadiansPerDegree = 3.14159265358979323846 / 180.0;

// A flag and the shape attribute it sets: one value, or the three children
// of a compound; degrees become the attribute's radians.
struct ShapeFlag {
    const char* shortName;
    const char* longName;
    const char* attribute;
    // Either 1 or 3. With 3, setFlag writes the attribute's children instead of the attribute
    // itself, and the flag is registered with three arguments.
    int values = 1;
    bool degrees = false;
    // Used twice, to declare the flag's argument and to read its word as a number, so the two
    // cannot disagree. A three-value flag is declared as doubles whatever stands here.
    MSyntax::MArgType argument = MSyntax::kDouble;
};

struct ShapeCommand {
    const char* command;
    const char* shapeType;
    const char* transformStem; // "pointLight": pointLight1 with pointLightShape1
    std::vector<ShapeFlag> flags;
    // Also decides whether the command takes the flags in kTransformFlags, both when its syntax is
    // built and when the node is made.
    bool answersTransform = false;
};

const std::vector<ShapeCommand>& shapeCommands()
{
    const ShapeFlag intensity{"i", "intensity", "intensity"};
    const ShapeFlag colour{"rgb", "rgb", "color", 3};
    const ShapeFlag decay{"d", "decayRate", "decayRate"};
    // Built once, on the first call, and constant from then on. The registered commands hold
    // references to its elements, so it has to keep static storage.
    static const std::vector<ShapeCommand> table = {
        {"pointLight", "pointLight", "pointLight", {intensity, colour, decay}},
        {"directionalLight", "directionalLight", "directionalLight", {intensity, colour}},
        {"spotLight", "spotLight", "spotLight",
            {intensity, colour, decay, {"ca", "coneAngle", "coneAngle", 1, true},
                {"p", "penumbra", "penumbraAngle", 1, true}, {"dro", "dropOff", "dropoff"}}},
        {"areaLight", "areaLight", "areaLight", {intensity, colour, decay}},
        {"ambientLight", "ambientLight", "ambientLight", {intensity, colour, {"ss", "ambientShade", "ambientShade"}}},
        {"camera", "camera", "camera",
            {{"fl", "focalLength", "focalLength"}, {"coi", "centerOfInterest", "centerOfInterest"},
                {"fs", "fStop", "fStop"}, {"fd", "focusDistance", "focusDistance"},
                {"dof", "depthOfField", "depthOfField", 1, false, M::kBoolean},
                {"o", "orthographic", "orthographic", 1, false, M::kBoolean},
                {"ow", "orthographicWidth", "orthographicWidth"}},
            true},
    };
    return table;
}

// Transform flags the camera command takes: -position and -rotation.
struct TransformFlag {
    const char* shortName;
    const char* longName;
    const char* attribute;
    bool degrees;
};
constexpr TransformFlag kTransformFlags[] = {
    {"p", "position", "translate", false},
    {"rot", "rotation", "rotate", true},
};

// Sets one flag's value or values on a node and reports any failure itself. The flag must be
// present, since the result of a.use is dereferenced unchecked, and it must carry at least as many
// arguments as values says.
MStatus setFlag(const char* command, const MObject& node, const std::string& attribute, const ArgData& a,
    const char* shortName, int values, bool degrees, MSyntax::MArgType argument = MSyntax::kDouble)
{
    MFnDependencyNode fn(node);
    const std::vector<std::string>& args = a.use(shortName)->args;
    MStatus found;
    const MPlug plug = fn.findPlug(attribute.c_str(), true, &found);
    if (!found || plug.isNull())
        return commandFailure(command, std::string("this host's ") + fn.typeName().asChar() + " has no '" + attribute + "'.");
    for (int i = 0; i < values; ++i) {
        double value = 0.0;
        // Infinity and NaN are refused here even though they may parse as numbers, so they never
        // reach the plug.
        if (!argumentNumber(argument, args[static_cast<std::size_t>(i)], value) || !std::isfinite(value))
            return commandFailure(command, "Invalid value '" + args[static_cast<std::size_t>(i)] + "' for '" +
                attribute + "'.");
        // The conversion comes after the finite check and before the plug is set: a cone angle of
        // 40 is stored as about 0.698.
        if (degrees)
            value *= kRadiansPerDegree;
        // Arguments map to children by position: -rgb 1 0.5 0 writes 1 to child 0, 0.5 to child 1
        // and 0 to child 2. If a later one is refused the earlier ones stay written, which is why
        // makeShape removes the nodes on failure.
        MPlug target = values == 1 ? plug : plug.child(static_cast<unsigned>(i));
        if (!target.setValue(value))
            return commandFailure(command, "Invalid value '" + args[static_cast<std::size_t>(i)] + "' for '" +
                attribute + "'.");
    }
    return MS::kSuccess;
}

MStatus makeShape(const ShapeCommand& c, const ArgData& a, MelValue& result)
{
    const std::shared_ptr<NodeType> type = findType(c.shapeType);
    // Tested before any node exists, so an unknown or inert type leaves nothing to undo.
    if (!type || type->inert) {
        melError(std::string("Unknown object type: ") + c.shapeType);
        return MS::kFailure;
    }
    // Without -name the request is the stem plus "1", such as "spotLight1"; either way it passes
    // through uniqueName before the node is made.
    const std::string transformName = uniqueName(a.count("n") ? a.use("n")->args[0] : c.transformStem + std::string("1"));
    MStatus made;
    const MObject transform = createNodeOfType("transform", transformName, MObject(), &made);
    if (!made)
        return commandFailure(c.command, "cannot create the transform.");
    // The shape's name is built from the name the transform really has, not from the one
    // requested, so the two stay matched.
    const MObject shape = createNodeOfType(c.shapeType, shapeNameFor(displayName(transform)), transform, &made);
    if (!made) {
        removeNode(transform);
        return commandFailure(c.command, std::string("cannot create the ") + c.shapeType + ".");
    }
    // A value the shape refuses undoes the whole command.
    for (const ShapeFlag& f : c.flags) {
        // A flag that was not given is skipped, which leaves the attribute at the value the new
        // shape started with.
        if (!a.count(f.shortName))
            continue;
        if (!setFlag(c.command, shape, f.attribute, a, f.shortName, f.values, f.degrees, f.argument)) {
            removeNode(transform);
            return MS::kFailure;
        }
    }
    if (c.answersTransform) {
        for (const TransformFlag& f : kTransformFlags) {
            // These flags act on the transform, not the shape, and take three values each;
            // -rotation is converted from degrees while -position is stored as given.
            if (a.count(f.shortName) && !setFlag(c.command, transform, f.attribute, a, f.shortName, 3, f.degrees)) {
                removeNode(transform);
                return MS::kFailure;
            }
        }
    }
    // Reached only once each given flag has been accepted, so a refused value returns before this
    // call replaces the selection.
    selectOnly(transform);
    if (c.answersTransform)
        result = MelValue::ofStrings({displayName(transform), displayName(shape)});
    else
        result = MelValue::ofString(displayName(shape));
    return MS::kSuccess;
}

} // namespace

void addLightCameraCommands(BuiltinTable& table)
{
    for (const ShapeCommand& c : shapeCommands()) {
        SyntaxData s;
        s.add("n", "name", {M::kString});
        for (const ShapeFlag& f : c.flags) {
            // Three-value flags need three declared arguments, because setFlag indexes args up to
            // values - 1 without checking their number.
            if (f.values == 3)
                s.add(f.shortName, f.longName, {M::kDouble, M::kDouble, M::kDouble});
            else
                s.add(f.shortName, f.longName, {f.argument});
        }
        // Only the camera gets these. Its -p is then the position, while the spotLight's -p is the
        // penumbra; the short names do not meet because no light takes the transform flags.
        if (c.answersTransform)
            for (const TransformFlag& f : kTransformFlags)
                s.add(f.shortName, f.longName, {M::kDouble, M::kDouble, M::kDouble});
        // The lambda keeps a reference to c, which stays valid because c is an element of the
        // static table and not a local copy.
        table[c.command] = {s, [&c](const ArgData& a, MelValue& result) { return makeShape(c, a, result); }};
    }
}

} // namespace tovra_host::detail
