#pragma once
// The plug-in's entry: start-up and shut-down, the log sink that routes the
// core log into the host, and the start-up filter that keeps developer-only
// node types out of the host.
#include <maya/MObject.h>
#include <maya/MTypes.h>
#include <maya/MStatus.h>
#include <maya/MString.h>

#include <ox/ds/vector.h>
#include <ox/log.h>
#include <ox/string_vector.h>
#include <ox/version.h>

#include "src/node_type_info.h"

class MFnPlugin;

namespace ox::tovra_maya {

// 24.6.0.0: the version the host shows for the plug-in.
Version pluginVersion();

// The key under which logSink is subscribed to the core log.
void* logSinkContext();

// Prints every message of the four kinds to standard output and, in an
// interactive host, shows it in the script editor. The host's display calls
// are made on its main thread only: messages logged on other threads wait in a
// queue that the main thread empties (on its next message or on the sink's
// timer).
void logSink(void* context, LogType type, const char* text);

// Types that the filter registers whatever their bases, and types it never
// registers outside developer mode.
const StringVector& alwaysRegisteredTypes();
const StringVector& neverRegisteredTypes();

// True when TOVRA_DEV, trimmed, is "1".
bool developerMode();

// The start-up filter: true means the type is neither registered at start-up
// nor deregistered at shut-down.
bool skipNodeType(bool developerMode, const nodes::NodeTypeInfo& info);

// The host type names of every entry, bucket by bucket in insertion order.
ds::Vector<MString> nodeTypeNames(const nodes::NodeTypeTable& table);

// Registers the types the filter keeps with their viewport overrides, then
// sources "tovra_sdk.mel". True when every registration succeeded; status holds
// the last registration's result.
bool registerNodeTypes(MFnPlugin& plugin, MStatus& status);
// The mirror image (no MEL).
bool deregisterNodeTypes(MFnPlugin& plugin, MStatus& status);

} // namespace ox::tovra_maya

// The host's two entry points.
PLUGIN_EXPORT MStatus initializePlugin(MObject object);
PLUGIN_EXPORT MStatus uninitializePlugin(MObject object);
