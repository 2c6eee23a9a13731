#pragma once
// Questions the host layer asks the running host again and again: where the
// scene and the installation are, the units, the colour-management
// preferences, the render-view size and camera, the main progress bar and the
// error box; and the walks along the host's connections and the node lookups
// the exporter, the commands and the scene upgrade share. Nothing is kept
// between calls: each one asks the host afresh, mostly through MEL (never
// shown, never undoable). Main thread only.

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

#include "src/predicates.h"

namespace ox::tovra_maya {

// The host's colour-management preferences as one record.
struct ColorManagementPrefs {
    bool cmEnabled = false;
    ox::String configFilePath;
    bool cmConfigFileEnabled = false;
    bool outputTransformEnabled = false;
    ox::String renderingSpaceName;
    ox::String displayName;
    ox::String viewName;
};

// The host's main progress bar ($gMainProgressBar). Outside the interactive
// host every operation does nothing and succeeds (isCancelled is false).
// Static, so it can be used through an instance or the class alike.
class MainProgressBar {
public:
    static bool begin(const MString& status, bool interruptable);
    // progress in percent, rounded to a whole number.
    static bool update(double progress, const MString& status);
    static bool isCancelled();
    static bool end();
};

bool isInteractive();

ox::Path currentScenePath();
// Beside the open scene with the scene-file extension, else in the user's
// output folder as "untitled.kfx".
ox::Path autoOutputPath();
// The save dialog; empty when the user cancels.
ox::Path chooseOutputFile(ox::String defaultPath);

ox::Path tovraDir();
ox::Path nodesDir();
ox::Path standaloneAppPath();
// The file name of the standalone application inside TOVRA_DIR.
const char* standaloneAppName();

// The scene-file extensions, the default first.
const ox::StringVector& sceneFileExtensions();

// Shows the message to the user (interactive host only) and logs it as an error.
void errorBox(ox::String message);

double timeUnitFps();
double linearUnitScale();
// The frames per second of a time-unit text and the metres per unit of a
// linear-unit text; 0 when the text is none the tables know.
double fpsOfTimeUnit(const ox::String& unit);
double metresOfLinearUnit(const ox::String& unit);
// The render view's test-resolution factor of an option value; 1 for the
// values that leave the size unchanged.
float testResolutionFactor(int index);

// Whether the render settings' frame range can be walked: a step that moves
// forward and a start at or before the end. Otherwise logs why, as
// "Cannot <action> the sequence: ...", and answers false: a step that does
// not move forward would repeat one frame forever, and a range that ends
// before it starts would write nothing while the command reported success.
bool frameRangeIsWalkable(double start, double end, double step, const char* action);

bool queryColorManagementFlag(ox::String flag);
ox::String queryColorManagementString(ox::String flag);
ox::String colorManagementConfigPath(bool loadIntoSdk);
ColorManagementPrefs queryColorManagementPrefs();

MStatus resolutionNode(MFnDependencyNode& out);
MStatus renderViewResolution(int& width, int& height);
MDagPath currentRenderCamera(bool activeViewOnly);

// Reads the node's attribute into value; on failure value keeps what it held.
template <typename T>
MStatus getPlugValue(MFnDependencyNode& node, MString attribute, T& value);
extern template MStatus getPlugValue<int>(MFnDependencyNode&, MString, int&);
extern template MStatus getPlugValue<bool>(MFnDependencyNode&, MString, bool&);
extern template MStatus getPlugValue<float>(MFnDependencyNode&, MString, float&);

// ---- readers from a plug ----
// Each writes its out-parameter only on success (components the data does not
// supply keep their value) and says so in the returned status.

// Two, three or four components from double or float numeric data; x, y come
// from any accepted kind, z and w only from kinds that have them.
MStatus getPlugVec2(MPlug plug, ox::math::VecT<2, double>& value);
MStatus getPlugVec3(MPlug plug, ox::math::VecT<3, double>& value);
MStatus getPlugVec4(MPlug plug, ox::math::VecT<4, double>& value);
// r, g and b; alpha is never written.
MStatus getPlugColor(MPlug plug, MColor& color);
MStatus getPlugString(MPlug plug, ox::String& text);

// ---- connection walkers and node lookups ----
// A plug's sources are the plugs connected into it, its destinations the plugs
// it feeds; "first" is the first the host lists. Plugs are looked up as
// networked plugs. The lookups and walkers never log: a missing node, plug or
// connection answers a null handle, an empty array or false.

// The node of the attribute's first source; null when the node lacks the
// attribute or nothing feeds it.
MObjectHandle connectedSourceNode(const MFnDependencyNode& node, MString attribute);
// The node of the plug's first source; null for a null or unfed plug.
MObjectHandle connectedSource(MPlug plug);
// The first source node that is a plug-in node of the type or of a type
// derived from it (the type with or without the "tovra" prefix); null when
// none is.
MObjectHandle connectedSourceOfType(MPlug plug, MString type);
MObjectHandle connectedSourceOfType(MObjectHandle node, MString attribute, MString type);
// The IES profile node feeding a spot light's "tovraIesLight"; null for any
// other light.
MObjectHandle findIesLight(MObjectHandle light);

// Appends the plug's whole upstream chain, depth first: each source is
// followed at once by its own sources. Element 0 of a fresh list is the direct
// source. A plug already on the way up is listed but not followed again, so a
// cycle of connections ends.
void appendSourcePlugs(MPlug plug, ox::ds::Vector<MPlug>& out);
// The destinations of the first listed attribute the node has; names after it
// are not looked at. Empty for a null node or when none is present.
MPlugArray existingPlugs(const MFnDependencyNode& node, const ox::ds::Vector<MString>& names);
// Empties out (releasing its storage), then appends every mesh downstream of
// the node, breadth first; returns how many. 0 for a handle that is not valid.
int downstreamMeshes(MObjectHandle node, ox::ds::Vector<MObjectHandle>& out);
// Resets out, then looks upstream of the mesh for the creator of each row of
// the primitive table in the table's order; the first node of the row's host
// type fills out with the row and creator. False (out default) when none is
// found or the handle is not valid.
bool findPolyPrimitive(MObjectHandle mesh, PolyPrimitiveInfo& out);

// The node of that name, or null.
MObjectHandle nodeByName(ox::String name);
// The scene's node of a plug-in type (a type whose record's host type is
// the one given): the node named as the type wins, else the last one in the
// host's node order; null when there is none. Every node of the type, in that
// order, goes to all when given.
MObjectHandle pluginNodeOfType(const MString& mayaType, ox::ds::Vector<MObjectHandle>* all = nullptr);
// The scene's settings node (the plug-in type "tovraSettings", as above).
MObjectHandle settingsNode();
// The node feeding the settings node's "beautyPass"; null when any step fails.
MObjectHandle beautyPassNode();

// The type name of the node of that name, else the text itself when it names
// a node type the host knows, else empty.
ox::String resolveTypeName(ox::String nodeOrTypeName);
// "tovraIesLight" -> "iesLight": the prefix removed and the next letter
// lower-cased. False (out empty) for "tovra" itself or a name without the prefix.
bool toEngineTypeName(ox::String mayaType, ox::String& out);
// The engine names of a plug-in type's bases in the record's order, the type's
// own first when includeSelf; bases without the prefix are skipped. False when
// the type is no plug-in type, its own name does not convert, or out is empty.
bool engineTypeNames(ox::String mayaType, ox::StringVector& out, bool includeSelf);
// The plug's partial name with long attribute names, without the node name
// ("uvSet[0].uvSetName").
ox::String plugName(MPlug plug);

// ---- moving old attributes onto current ones ----
// Both change the scene and report failing host calls; the old plug is left
// as it is (the caller removes its attribute).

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
