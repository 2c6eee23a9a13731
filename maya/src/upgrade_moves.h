#pragma once
// The scene upgrade's moves of old attributes onto current ones: a source
// reconnected, a value copied when it differs from its default. Both change
// the scene and report failing host calls; the old plug is left as it is (the
// caller removes its attribute). Main thread only.
#include <maya/MColor.h>
#include <maya/MDagPath.h>
#include <maya/MFnDependencyNode.h>
#include <maya/MObjectHandle.h>
#include <maya/MPlug.h>
#include <maya/MPlugArray.h>
#include <maya/MStatus.h>
#include <maya/MString.h>

#include <ox/ds/vector.h>
#include <ox/math.h>
#include <ox/path.h>
#include <ox/string.h>
#include <ox/string_vector.h>

namespace ox::tovra_maya {

// Connects the direct source of oldPlug into node's attribute. False when the
// node lacks the attribute or nothing feeds oldPlug.
bool reconnectSourceTo(MPlug oldPlug, MFnDependencyNode& node, MString attribute);
// Writes oldPlug's value into node's attribute when it differs from the
// value's default (by at least 1e-5 for floats and float triples, 1e-12 for
// pairs; any difference for texts). Nothing is written when the node lacks
// the attribute or the old value cannot be read; true when written.
bool copyPlugValueIfChanged(MPlug oldPlug, MFnDependencyNode& node, MString attribute, double defaultValue);
bool copyPlugValueIfChanged(MPlug oldPlug, MFnDependencyNode& node, MString attribute, double defaultX,
    double defaultY, double defaultZ);
bool copyPlugValueIfChanged(MPlug oldPlug, MFnDependencyNode& node, MString attribute, double defaultX,
    double defaultY);
bool copyPlugValueIfChanged(MPlug oldPlug, MFnDependencyNode& node, MString attribute, MString defaultValue);

} // namespace ox::tovra_maya
