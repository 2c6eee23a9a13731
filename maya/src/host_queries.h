#pragma once
// Questions the host layer asks the running host again and again: where the
// scene and the installation are, the units, the colour-management
// preferences, the render-view size and camera, the main progress bar and the
// error box. Nothing is kept between calls: each one asks the host afresh,
// mostly through MEL (never shown, never undoable). Main thread only.
#include <maya/MColor.h>
#include <maya/MCommonRenderSettingsData.h>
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

// The host's common render settings as the render and export commands use
// them: the image prefix, taken from the scene, cannot climb out of the
// folder images go to ("../../../x" names "x" there), though it may name
// subfolders of it.
MCommonRenderSettingsData commonRenderSettings();

bool queryColorManagementFlag(ox::String flag);
ox::String queryColorManagementString(ox::String flag);
ox::String colorManagementConfigPath(bool loadIntoSdk);
ColorManagementPrefs queryColorManagementPrefs();

MStatus resolutionNode(MFnDependencyNode& out);
MStatus renderViewResolution(int& width, int& height);
MDagPath currentRenderCamera(bool activeViewOnly);

} // namespace ox::tovra_maya
