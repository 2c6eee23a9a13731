#pragma once
// The exporter: translates the host's scene into an SDK scene and keeps it up
// to date. Its member operations are grouped by concern, one source file each
// in this folder (named beside each group below).

#include <maya/MDagPath.h>
#include <maya/MObjectHandle.h>
#include <maya/MStatus.h>

#include <ox/ds/hashmap.h>
#include <ox/string.h>
#include <tovra_sdk/handles.h>

#include "src/exporter/geometry_record.h"
#include "src/hash_keys.h"

namespace ox::tovra_maya {

class MainProgressBar;

class Exporter {
public:
    Exporter();
    ~Exporter();
    Exporter(const Exporter&) = delete;
    Exporter& operator=(const Exporter&) = delete;

    // ---- binding and node bookkeeping (exporter.cpp) ----

    // ---- plug access and attribute translation (plugs.cpp) ----

    // ---- plug-in node export (plugin_nodes.cpp) ----

    // ---- connection translation (connections.cpp) ----

    // ---- whole-scene export (scene.cpp) ----

    // Binds the scene (when it is not the bound one), exports the whole host
    // scene into it, then applies the IPR camera and region. The flag is
    // carried through to the walk, which does not read it. Without a
    // progress bar the export shows its own.
    MStatus exportToScene(tovra_sdk::Scene scene, bool flag = false, MainProgressBar* progress = nullptr);
    // The whole export into the bound scene, as one group of scene changes.
    MStatus exportModel(bool flag = false, MainProgressBar* progress = nullptr);
    // Every plug-in node, then the settings node.
    MStatus exportPluginNodes();
    // The DAG walk: collects cameras, lights, geometry and instancers, then
    // exports them in that order of collection.
    MStatus exportScene(bool flag, MainProgressBar* progress);
    // Live-light nodes, exported again even when already exported.
    MStatus exportLiveLights();
    // Beauty pass, environment and default material where settings has none.
    MStatus exportDefaults(bool verbose);
    // Finds or makes the settings node and selects it in the scene's state.
    MStatus exportSettingsNode();

    // ---- transforms and instances (transforms.cpp) ----

    // ---- mesh geometry and mesh export (mesh_geometry.cpp, mesh.cpp) ----

    // ---- cameras (camera.cpp) ----

    // Creates the camera's SDK node when it has none, then fills it.
    MStatus exportCamera(MObjectHandle camera);
    // Fills the camera, its sensor and its lens; cameraNode may be replaced
    // by a linked plug-in camera node.
    MStatus updateCamera(MObjectHandle camera, tovra_sdk::Node& cameraNode);
    // The plug-in camera, sensor and lens nodes linked to the host camera,
    // exported when needed.
    MStatus linkedCameraNodes(MObjectHandle camera, tovra_sdk::Node& outCamera, tovra_sdk::Node& outSensor,
                              tovra_sdk::Node& outLens);
    // The SDK camera node named by the IPR camera, or a null node.
    tovra_sdk::Node currentCameraNode();
    // settings "camera" = the current camera; false when there is none.
    bool applySettingsCamera();
    // Applies the stored region to the current camera at the IPR scale.
    bool applyIprResolution();
    void setIprCamera(ox::String mayaCameraName);
    // Inclusive pixel bounds, rows from the bottom; all zero is the whole frame.
    void setRegion(u64 left, u64 right, u64 top, u64 bottom);
    // Re-exports the cameras of the camera-and-aim rigs the transform belongs to.
    MStatus exportAimGroupCameras(MObjectHandle transform);

    // ---- lights (lights.cpp) ----

    // ---- material assignment and shading groups (materials.cpp) ----

    // ---- host materials and textures (host_materials.cpp, host_textures.cpp) ----

    // ---- colour management (color_management.cpp) ----

    // Carries the host's colour-management preferences into the settings:
    // the OCIO configuration and the colour space standing for the host's
    // display transform. Never fails the export.
    void exportColorManagement();

private:
};

// cameras (camera.cpp): sets or clears the camera's region node from inclusive
// pixel bounds of an image scaled by scale (rows from the bottom); false,
// changing nothing, for a null scene or camera.
bool setCameraRegion(tovra_sdk::Scene scene, tovra_sdk::Node camera, double scale, u64 left, u64 right, u64 top,
                     u64 bottom);

} // namespace ox::tovra_maya
