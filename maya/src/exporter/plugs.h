#pragma once
// Reading host plugs, and the names that tie host attributes and plugs to SDK
// inputs and outputs. Free functions without state; host main thread only.
//
// Readers by name fall back silently when the node lacks the attribute; a
// present scalar attribute whose read fails reports the host's status. The
// readers from a plug are the shared plug readers' (plug_readers.h).

#include <maya/MColor.h>
#include <maya/MDagPath.h>
#include <maya/MFnDependencyNode.h>
#include <maya/MObjectHandle.h>
#include <maya/MPlug.h>
#include <maya/MStatus.h>
#include <maya/MString.h>

#include <ox/ds/hashmap.h>
#include <ox/ds/vector.h>
#include <ox/math.h>
#include <ox/string.h>
#include <ox/string_vector.h>
#include <tovra_sdk/handles.h>

namespace ox::tovra_maya {

// ---- readers by attribute name ----

// The value of the node's attribute `name`, or `fallback` when the node has
// no such attribute or it cannot be read. Instances: int, float, double,
// bool, VecT<2, double>, MColor (alpha 1 on success), RgbaT<double>, String.
template <typename T>
T plugValue(const MFnDependencyNode& node, const MString& name, T fallback);

extern template int plugValue<int>(const MFnDependencyNode&, const MString&, int);
extern template float plugValue<float>(const MFnDependencyNode&, const MString&, float);
extern template double plugValue<double>(const MFnDependencyNode&, const MString&, double);
extern template bool plugValue<bool>(const MFnDependencyNode&, const MString&, bool);
extern template ox::math::VecT<2, double> plugValue<ox::math::VecT<2, double>>(
    const MFnDependencyNode&, const MString&, ox::math::VecT<2, double>);
extern template MColor plugValue<MColor>(const MFnDependencyNode&, const MString&, MColor);
extern template ox::math::RgbaT<double> plugValue<ox::math::RgbaT<double>>(
    const MFnDependencyNode&, const MString&, ox::math::RgbaT<double>);
extern template ox::String plugValue<ox::String>(const MFnDependencyNode&, const MString&, ox::String);

// Host colours may be 0..255: when any channel (alpha included) is above 1,
// all four are divided by 255.
ox::math::RgbaT<double> toRgba(const MColor& color);

// ---- node names ----

// SDK node name of a host node name or DAG path: leading '|' removed, ':'
// replaced by '_'.
ox::String toNodeName(const ox::String& name);
// The host node's name, through toNodeName when convert is true; empty for an
// invalid handle or path.
ox::String nodeName(MObjectHandle object, bool convert);
ox::String nodeName(const MDagPath& path, bool convert);

// ---- host names of SDK inputs and outputs ----

// Host attribute name to SDK input name where the two differ.
const ox::ds::HashMap<ox::String, ox::String>& inputNameMap();
// SDK input name to the output a ".message" connection into it uses.
const ox::ds::HashMap<ox::String, ox::String>& messageOutputNames();

// The SDK input name of a host attribute name: the table above, else without
// a leading "tovra", else unchanged.
ox::String toInputName(const ox::String& attributeName);

// The SDK input of node that a host plug name ("node.group_member",
// "node.layers[2].layers_weight") designates; null when it does not resolve.
ox::tovra_sdk::Input inputOfPlug(ox::tovra_sdk::Node node, ox::String name);
// The remaining name parts resolved inside input; null when they do not resolve.
ox::tovra_sdk::Input inputAtPath(ox::tovra_sdk::Input input, ox::StringVector parts);
// The output of node named by the attribute part of a plug name, or null.
ox::tovra_sdk::Output outputOfPlug(ox::tovra_sdk::Node node, ox::String name);

// Connects input to output, replacing its connection; a null output
// disconnects it.
void connectInput(ox::tovra_sdk::Input input, ox::tovra_sdk::Output output);

} // namespace ox::tovra_maya
