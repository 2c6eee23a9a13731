// Host connections into SDK inputs. A node-reference input takes the source's
// SDK node as its value; any other input is connected to an output of the
// source's SDK node, chosen by the source attribute's name or, for message
// connections, by the input's name and type. Source nodes are exported on
// demand.

#include "src/exporter/exporter.h"
#include "src/connection_walkers.h"

#include <maya/MFn.h>

#include <ox/log.h>

#include "tovra_nodes/overrides/export_names.h"

namespace ox::tovra_maya {

namespace {

// The node layer's table, and the exporter's own rule for "map": its walk of
// the textures behind a plug-in node follows "map" too, though the lookup of a
// message output for it never consults the table (see messageOutput).
const ox::ds::HashMap<ox::String, ox::String>& buildMessageOutputNames()
{
    static const ox::ds::HashMap<ox::String, ox::String> map = [] {
        ox::ds::HashMap<ox::String, ox::String> m;
        for (const auto& entry : nodes::messageOutputTable())
            m.set(entry.key, entry.value);
        m.set(ox::String("map"), ox::String("outColor|outAverage|outVector"));
        return m;
    }();
    return map;
}

// The first of names that node has as an output; null when none.
ox::tovra_sdk::Output firstOutput(const ox::tovra_sdk::Node& node, std::initializer_list<const char*> names)
{
    for (const char* name : names)
        if (node.hasOutput(ox::String(name)))
            return node.output(ox::String(name));
    return ox::tovra_sdk::Output();
}

// The output a ".message" connection into input uses.
ox::tovra_sdk::Output messageOutput(const ox::tovra_sdk::Node& node, const ox::tovra_sdk::Input& input)
{
    const ox::String inputName = input.name();
    // "map" is fed by several kinds of texture; its type decides below.
    if (inputName != "map") {
        if (const ox::String* mapped = messageOutputNames().find(inputName))
            if (node.hasOutput(*mapped))
                return node.output(*mapped);
    }
    if (input.isReal())
        return firstOutput(node, {"outAverage", "outX", "outY", "outZ", "outW"});
    if (input.isRgba())
        return firstOutput(node, {"outColor", "outVector", "outVec3"});
    if (input.isVec3())
        return firstOutput(node, {"outVector", "outColor", "outVec3"});
    return ox::tovra_sdk::Output();
}

} // namespace

const ox::ds::HashMap<ox::String, ox::String>& messageOutputNames()
{
    return buildMessageOutputNames();
}

void connectInput(ox::tovra_sdk::Input input, ox::tovra_sdk::Output output)
{
    input |= output;
}

MStatus Exporter::exportConnections(MPlug plug, ox::tovra_sdk::Input input)
{
    if (!plug.isConnected())
        return MS::kSuccess;
    ox::ds::Vector<MPlug> sources;
    appendSourcePlugs(plug, sources);

    for (u64 i = 0; i < sources.size(); ++i) {
        const MPlug& source = sources[i];
        const MObject srcObject = source.node();
        const MObjectHandle srcHandle(srcObject);

        ox::tovra_sdk::Node node;
        if (srcHandle.isValid())
            if (const ox::tovra_sdk::Node* found = exportedNodes.find(srcHandle))
                node = *found;
        if (node.isNull())
            node = exportNode(srcHandle);
        if (node.isNull() && srcObject.hasFn(MFn::kTransform)) {
            // A transform stands for its first instance node.
            const ox::tovra_sdk::NodeVector instances = instanceNodesOf(srcHandle);
            if (instances.size() > 0)
                node = instances[0];
        }
        if (node.isNull())
            continue;

        if (input.isNode()) {
            if (input.accepts(node)) {
                if (input.asNode() != node)
                    input = node;
            } else {
                input = ox::tovra_sdk::Node();
                ox::logWarning("Cannot connect %s of type %s to %s (accepts nodes of type %s).", node.name().buf(),
                               node.type().buf(), input.path().buf(), input.accepted().join(", ").buf());
            }
            continue;
        }

        if (input.isArray(ox::tovra_sdk::AttrType::Node)) {
            while (input.inputCount() < i + 1)
                input.appendElement();
            input.input(i) = node;
            continue;
        }

        const ox::String srcName = plugName(source);
        if (srcName == "message") {
            const ox::tovra_sdk::Output out = messageOutput(node, input);
            if (!out.isNull()) {
                connectInput(input, out);
            } else {
                input.disconnect();
                ox::logWarning("Don't know how to connect %s to %s.message.", input.path().buf(), node.name().buf());
            }
            continue;
        }

        ox::tovra_sdk::Output out = node.hasOutput(srcName) ? node.output(srcName) : ox::tovra_sdk::Output();
        if (srcName == "outAlpha") {
            const ox::String inputName = input.name();
            if ((inputName == "opacity" && node.isTypeOf(ox::String("checker"))) ||
                (inputName == "map" && node.isTypeOf(ox::String("fileTexture"))))
                out = node.output(ox::String("outAverage"));
        }
        if (!out.isNull()) {
            connectInput(input, out);
        } else {
            input.disconnect();
            ox::logWarning("Don't know how to connect %s to node %s.", input.path().buf(), node.name().buf());
        }
    }
    return MS::kSuccess;
}

} // namespace ox::tovra_maya
