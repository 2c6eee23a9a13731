#pragma once
// The plug-in's renderer: what start-up and shut-down ask of it. The engine it
// owns and the images it hands to the render view land with the final renders.
#include <maya/MStatus.h>

namespace ox::tovra_maya {

// Installs the callback that shuts the renderer down when the host exits.
void subscribeRenderer();
// Stops and empties the plug-in's engine.
void shutdownRenderer();
// Removes the host-exit callback that subscribeRenderer installed.
void removeRendererCallbacks();

} // namespace ox::tovra_maya
