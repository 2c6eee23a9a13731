#include "src/renderer.h"

#include <maya/MMessage.h>
#include <maya/MSceneMessage.h>

namespace ox::tovra_maya {
namespace {

constexpr const char* kSource = "renderer.cpp";

MCallbackId g_mayaExitingCallback = 0;

void onMayaExiting(void*) { shutdownRenderer(); }

} // namespace

void subscribeRenderer()
{
    MStatus status;
    g_mayaExitingCallback = MSceneMessage::addCallback(MSceneMessage::kMayaExiting, onMayaExiting, nullptr, &status);
    if (!status) {
        status.pAPIerror(kSource, __LINE__);
        g_mayaExitingCallback = 0;
    }
}

void shutdownRenderer() {}

void removeRendererCallbacks()
{
    if (g_mayaExitingCallback == 0)
        return;
    const MStatus status = MMessage::removeCallback(g_mayaExitingCallback);
    if (!status)
        status.pAPIerror(kSource, __LINE__);
    g_mayaExitingCallback = 0;
}

} // namespace ox::tovra_maya
