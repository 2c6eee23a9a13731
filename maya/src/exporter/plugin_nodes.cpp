// Generic export of the plug-in's own node types: each host attribute carries
// the name of the SDK input it feeds, so no per-type code is needed beyond
// saying a colour ramp's slips (no stops, stops out of order) and leaving out
// a file that is found nowhere. Also the
// reverse lookups from host plug names to SDK inputs and outputs that the
// interactive updates use.

#include "src/exporter/exporter.h"

#include <maya/MFnDependencyNode.h>
#include <maya/MPlug.h>

#include <algorithm>

#include <cmath>

#include <ox/log.h>
#include <tovra_sdk/engine.h>

#include "src/host_queries.h"
#include "src/node_type_info.h"
#include "tovra_nodes/overrides/export_names.h"

namespace ox::tovra_maya {

namespace {

const ox::ds::HashMap<ox::String, ox::String>& buildInputNameMap()
{
    return nodes::mayaAttributeRenameTable();
}

// Whether input can be asked for a member or element without the SDK
// complaining about a leaf.
bool isContainer(const ox::tovra_sdk::Input& input)
{
    return input.isObject() || input.isArray();
}

// "base[3]" -> base "base", index "[3]"; false when the text has no '['.
bool splitElement(const ox::String& text, ox::String& base, ox::String& index)
{
    if (!text.endsWith(ox::String("]"), false))
        return false;
    const int open = text.rfind('[');
    if (open < 0)
        return false;
    base = text.left(u64(open));
    index = text.substring(u64(open));
    return true;
}

// The rest of the parts resolved inside input, or input itself when none is left.
ox::tovra_sdk::Input resolveRest(ox::tovra_sdk::Input input, const ox::StringVector& rest)
{
    if (rest.empty())
        return input;
    return inputAtPath(input, rest);
}

// The element index of container's member base, when both exist.
ox::tovra_sdk::Input elementOf(ox::tovra_sdk::Input member, const ox::String& index)
{
    if (member.isNull() || !isContainer(member) || !member.hasInput(index))
        return ox::tovra_sdk::Input();
    return member.input(index);
}

// The host node name at the front of a plug name names the SDK node as it is
// or in its SDK form ("ns:look" for "ns_look").
bool namesNode(const ox::String& part, const ox::tovra_sdk::Node& node)
{
    const ox::String name = node.name();
    return part == name || toNodeName(part) == name;
}

// A region that reaches outside the image renders only its part inside, as
// the engine decides; the user hears which node to mend.
void warnOfRegionOutsideImage(const MFnDependencyNode& fn, const ox::tovra_sdk::Node& node)
{
    if (!node.isTypeOf(ox::String("region")))
        return;
    MStatus offsetStatus, sizeStatus;
    const MPlug offset = fn.findPlug(MString("offset"), true, &offsetStatus);
    const MPlug size = fn.findPlug(MString("size"), true, &sizeStatus);
    if (!offsetStatus || !sizeStatus || offset.numChildren() < 2 || size.numChildren() < 2)
        return;
    const double x = offset.child(0).asDouble(), y = offset.child(1).asDouble();
    const double w = size.child(0).asDouble(), h = size.child(1).asDouble();
    if (w <= 0 || h <= 0)
        return; // no area: the region is off
    int width = 640;
    int height = 480;
    renderViewResolution(width, height);
    if (x < 0 || y < 0 || x + w > width || y + h > height)
        ox::logWarning("%s.offset and %s.size place the region at (%g, %g) sized %g x %g, outside the %d x %d image.",
            fn.name().asUTF8(), fn.name().asUTF8(), x, y, w, h, width, height);
}

} // namespace

void warnOfUnsoundLightPower(const MFnDependencyNode& fn, const ox::tovra_sdk::Node& node,
                             std::initializer_list<const char*> plugs)
{
    if (!node.isTypeOf(ox::String("light")))
        return;
    for (const char* name : plugs) {
        MStatus status;
        const MPlug plug = fn.findPlug(MString(name), true, &status);
        if (!status || plug.isNull())
            continue;
        const double value = plug.asDouble();
        if (!std::isfinite(value) || value < 0)
            ox::logWarning("%s.%s is %g; a light's power is a finite value of 0 or more.", fn.name().asUTF8(), name,
                value);
    }
}

// The file named by the node's dir, file and ext is looked for as the engine
// looks for it and then judged by the engine, as a render would read it.
void warnOfUnusableFile(const MFnDependencyNode& fn, const ox::tovra_sdk::Node& node)
{
    const bool ies = node.isTypeOf(ox::String("iesLight"));
    const bool dome = node.type() == ox::String("imageDome");
    if (!ies && !dome)
        return;
    const ox::String named = node.asPath();
    if (named.isEmpty())
        return; // no file asked for
    const MString hostName = fn.name();
    const char* what = dome ? "the image " : "";
    const ox::String path = node.scene().resolveInputPath(node, false);
    if (path.isEmpty()) {
        // What follows is the engine's: a final render refuses a path it cannot resolve.
        ox::logWarning("%s.file names %s'%s', which is not found.", hostName.asUTF8(), what, named.buf());
        return;
    }
    const ox::String problem = ox::tovra_sdk::Engine::checkInputFile(node);
    if (!problem.isEmpty())
        ox::logWarning("%s.file names %s'%s', which %s; %s.", hostName.asUTF8(), what, path.buf(), problem.buf(),
            ies ? "the light stays dark" : "the dome stays dark");
}

const ox::ds::HashMap<ox::String, ox::String>& inputNameMap()
{
    return buildInputNameMap();
}

ox::String toInputName(const ox::String& attributeName)
{
    if (const ox::String* mapped = inputNameMap().find(attributeName))
        return *mapped;
    if (attributeName.startsWith(ox::String("tovra"), false))
        return attributeName.substring(5);
    return attributeName;
}

ox::tovra_sdk::Input inputOfPlug(ox::tovra_sdk::Node node, ox::String name)
{
    if (node.isNull() || name.isEmpty())
        return ox::tovra_sdk::Input();
    // A fresh list: the split result is changed in place below.
    ox::StringVector parts = name.split('.', true, false);
    if (!parts.empty() && namesNode(parts[0], node))
        parts.erase_at(0);
    if (parts.empty())
        return ox::tovra_sdk::Input();

    if (parts[0].contains('_')) {
        const ox::StringVector pieces = parts[0].split('_', true, false);
        parts.erase_at(0);
        for (u64 i = pieces.size(); i-- > 0;)
            parts.insert(0, pieces[i]);
        if (parts.empty())
            return ox::tovra_sdk::Input();
    }
    const ox::String first = parts.extract(0);

    ox::String base, index;
    if (splitElement(first, base, index)) {
        if (!node.hasInput(base))
            return ox::tovra_sdk::Input();
        const ox::tovra_sdk::Input element = elementOf(node.input(base), index);
        return element.isNull() ? element : resolveRest(element, parts);
    }
    const ox::String inputName = toInputName(first);
    if (!node.hasInput(inputName))
        return ox::tovra_sdk::Input();
    return resolveRest(node.input(inputName), parts);
}

ox::tovra_sdk::Input inputAtPath(ox::tovra_sdk::Input input, ox::StringVector parts)
{
    if (input.isNull() || parts.empty())
        return ox::tovra_sdk::Input();
    // The list is a shared handle: work on a copy so the caller's stays whole.
    parts = parts.dup();
    ox::String name = parts.extract(0);

    const ox::tovra_sdk::Input parent = input.parent();
    const ox::String prefix = (!parent.isNull() && parent.isArray() ? parent.name() : input.name()) + "_";
    if (name.startsWith(prefix, false))
        name = name.substring(prefix.len());

    if (!isContainer(input))
        return ox::tovra_sdk::Input();
    ox::String base, index;
    if (splitElement(name, base, index)) {
        if (!input.hasInput(base))
            return ox::tovra_sdk::Input();
        const ox::tovra_sdk::Input element = elementOf(input.input(base), index);
        return element.isNull() ? element : resolveRest(element, parts);
    }
    const ox::String member = toInputName(name);
    if (!input.hasInput(member))
        return ox::tovra_sdk::Input();
    return resolveRest(input.input(member), parts);
}

ox::tovra_sdk::Output outputOfPlug(ox::tovra_sdk::Node node, ox::String name)
{
    if (node.isNull() || name.isEmpty())
        return ox::tovra_sdk::Output();
    ox::StringVector parts = name.split('.', true, false);
    if (!parts.empty() && namesNode(parts[0], node))
        parts.erase_at(0);
    if (parts.empty())
        return ox::tovra_sdk::Output();
    const ox::String first = parts[0];
    return node.hasOutput(first) ? node.output(first) : ox::tovra_sdk::Output();
}

namespace {

// A colour ramp without stops renders black and one whose stops are out of
// order is read sorted by position; both are likely slips, so they are said.
void reportRampStops(const MFnDependencyNode& fn, ox::tovra_sdk::Node node)
{
    // The host's stops count: the engine array may hold elements beyond them.
    const MPlug hostStops = fn.findPlug(MString("stops"), true);
    const ox::tovra_sdk::Input stops = node.input(ox::String("stops"));
    const u64 count = hostStops.isNull() || !stops ? 0 : std::min<u64>(hostStops.numElements(), stops.inputCount());
    if (count == 0) {
        ox::logWarning("%s.stops has no stops; the ramp renders black.", fn.name().asUTF8());
        return;
    }
    for (u64 i = 1; i < count; ++i)
        if (stops.input(i).input(ox::String("position")).asReal() <
            stops.input(i - 1).input(ox::String("position")).asReal()) {
            ox::logWarning("%s.stops are not in order of position; the ramp reads them sorted.", fn.name().asUTF8());
            return;
        }
}

// A file that is found nowhere would make the final render refuse to start
// (the engine resolves every path it reads first), so the node is exported
// without it: the user hears which node and attribute name it, and the render
// goes on with the node's look without its file.
void dropMissingFile(const MFnDependencyNode& fn, ox::tovra_sdk::Node node)
{
    if (!node.isTypeOf(ox::String("inputPath")) || !node.isPath())
        return;
    const ox::String path = node.asPath();
    if (path.isEmpty() || !node.scene().resolveInputPath(node, false).isEmpty())
        return;
    const bool named = !node.input(ox::String("file")).asString().isEmpty();
    ox::logWarning("%s.%s names '%s', which is not found; %s renders without it.", fn.name().asUTF8(),
        named ? "file" : "dir", path.buf(), fn.name().asUTF8());
    node.input(ox::String("dir")).setString(ox::String());
    node.input(ox::String("file")).setString(ox::String());
}

} // namespace

MStatus Exporter::exportPluginNode(MObjectHandle object)
{
    if (!object.isValid())
        return MS::kFailure;
    MFnDependencyNode fn(object.objectRef());
    const MString typeName = fn.typeName();
    const nodes::NodeTypeEntry* entry = nodes::findNodeTypeInfo(nodes::nodeTypeTable(), typeName);
    if (!entry) {
        ox::logError("Failed to find Tovra node info for '%s' of type '%s'.", fn.name().asUTF8(), typeName.asUTF8());
        return MS::kFailure;
    }
    ox::tovra_sdk::Node node = exportedNode(object);
    if (!node.isNull() && skipExported)
        return MS::kSuccess;
    if (node.isNull())
        node = createNode(object, ox::String(entry->value.engineTypeName.asUTF8()));
    reportUntranslatedPluginNode(object, entry->value.engineTypeName);
    warnOfUnsoundLightPower(fn, node, {"intensity", "multiplier"});
    warnOfRegionOutsideImage(fn, node);
    const MStatus status = exportInputs(object, node);
    if (status == MS::kSuccess)
        warnOfUnusableFile(fn, node);
    if (status == MS::kSuccess && entry->value.engineTypeName == MString("colorRamp"))
        reportRampStops(fn, node);
    if (status == MS::kSuccess)
        dropMissingFile(fn, node);
    if (status == MS::kSuccess)
        resolveDisplayTransform(node);
    // The engine's camera takes a resolution written after its preset as
    // leaving the preset ("custom"), and its inputs are written preset first:
    // the preset is written again last, so a preset chosen in the host sizes
    // the image as it does in the engine.
    if (status == MS::kSuccess && node.isTypeOf(ox::String("camera"))) {
        const MPlug preset = fn.findPlug("preset", true);
        if (!preset.isNull() && node.input(ox::String("preset")))
            exportAttribute(preset, node.input(ox::String("preset")));
    }
    return status;
}

MStatus Exporter::exportInputs(MObjectHandle object, ox::tovra_sdk::Node node)
{
    if (!object.isValid())
        return MS::kInvalidParameter;
    const MObject mayaNode = object.object();
    MFnDependencyNode fn(mayaNode);
    for (u64 i = 0; i < node.inputCount(); ++i) {
        ox::tovra_sdk::Input input = node.input(i);
        if (input.isMat3() || input.isMat4()) {
            exportXform(mayaNode, input);
            continue;
        }
        const MObject attribute = fn.attribute(MString(input.name().buf()));
        if (attribute.isNull())
            continue;
        const MPlug plug(mayaNode, attribute);
        if (plug.isNull())
            continue;
        exportAttribute(plug, input);
    }
    return MS::kSuccess;
}

} // namespace ox::tovra_maya
