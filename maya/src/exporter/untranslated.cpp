// Plug-in nodes whose engine type the renderer does not render as the node
// says: the exporter still makes their SDK nodes (a scene saved from the
// host keeps them), but the user hears which object is left out or rendered
// otherwise, once per object per export.
//
// One table holds what the exporter knows of the engine here. A type that
// the renderer implements somewhere, but not where the host can attach it
// (the modifiers the engine applies to meshes only, while only the plug-in's
// procedural shapes take modifiers), is named only when it is attached to a
// shape, with the shapes that render without it.

#include "src/exporter/exporter.h"

#include <maya/MFnDependencyNode.h>
#include <maya/MPlug.h>
#include <maya/MPlugArray.h>

#include <ox/log.h>

#include <algorithm>
#include <string>
#include <vector>

#include "src/node_type_info.h"

namespace ox::tovra_maya {

namespace {

enum class Reach {
    Never,      // the renderer never does what the node says
    MeshesOnly, // it does for meshes, which take no modifiers from the host
};

struct UntranslatedType {
    const char* engineType;
    Reach reach;
    const char* what; // completes "'<name>' is ..."
};

// clang-format off
const UntranslatedType kUntranslatedTypes[] = {
    {"grassPlane",    Reach::Never,      "a grass plane; its blades are not made and it renders as a plain plane"},
    {"terrain",       Reach::Never,      "a terrain; its height map is not applied and it renders as a plain plane"},
    {"ribbon",        Reach::Never,      "a ribbon, which the renderer does not make; it is left out of the render"},
    {"blobSystem",    Reach::Never,      "a blob system, which the renderer does not make; it is left out of the render"},
    {"scatter",       Reach::Never,      "a scatter modifier, which the renderer does not apply"},
    {"hair",          Reach::Never,      "a hair modifier, which the renderer does not apply"},
    {"smoothNormals", Reach::MeshesOnly, "a smooth-normals modifier, which the renderer applies to meshes only"},
    {"subdivision",   Reach::MeshesOnly, "a subdivision modifier, which the renderer applies to meshes only"},
    {"grass",         Reach::MeshesOnly, "a grass modifier, which the renderer grows only through a mesh's grass attribute"},
};
// clang-format on

const UntranslatedType* untranslatedType(const MString& engineType)
{
    for (const UntranslatedType& row : kUntranslatedTypes)
        if (engineType == MString(row.engineType))
            return &row;
    return nullptr;
}

// The host nodes whose "modifiers" take this node, in connection order, each
// once.
std::vector<std::string> modifiedShapes(const MFnDependencyNode& fn)
{
    std::vector<std::string> names;
    MStatus status;
    const MPlug message = fn.findPlug(MString("message"), true, &status);
    if (!status || message.isNull())
        return names;
    MPlugArray targets;
    message.connectedTo(targets, false, true);
    for (unsigned int i = 0; i < targets.length(); ++i) {
        const MPlug target = targets[i].isElement() ? targets[i].array() : targets[i];
        if (target.partialName(false, false, false, false, false, true) != MString("modifiers"))
            continue;
        const std::string name(MFnDependencyNode(target.node()).name().asUTF8());
        if (std::find(names.begin(), names.end(), name) == names.end())
            names.push_back(name);
    }
    return names;
}

} // namespace

void Exporter::reportUntranslated(MObjectHandle object, const char* what)
{
    if (!object.isValid() || untranslatedReported.contains(object))
        return;
    untranslatedReported.set(object, true);
    const MFnDependencyNode node(object.object());
    ox::logWarning("'%s' is %s.", node.name().asUTF8(), what);
}

void Exporter::reportUntranslatedPluginNode(MObjectHandle object, const MString& engineType)
{
    const UntranslatedType* row = untranslatedType(engineType);
    if (!row || !object.isValid() || untranslatedReported.contains(object))
        return;
    const MFnDependencyNode fn(object.object());
    const std::vector<std::string> shapes = modifiedShapes(fn);
    if (row->reach == Reach::MeshesOnly && shapes.empty())
        return; // attached to no shape: nothing renders otherwise for it
    if (shapes.empty()) {
        reportUntranslated(object, row->what);
        return;
    }
    std::string what = std::string(row->what) + "; ";
    for (u64 i = 0; i < shapes.size(); ++i)
        what += (i ? ", '" : "'") + shapes[i] + "'";
    what += shapes.size() == 1 ? " renders without it" : " render without it";
    reportUntranslated(object, what.c_str());
}

} // namespace ox::tovra_maya
