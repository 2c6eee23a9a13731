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

    // ---- transforms and instances (transforms.cpp) ----

    // ---- mesh geometry and mesh export (mesh_geometry.cpp, mesh.cpp) ----

    // ---- cameras (camera.cpp) ----

    // ---- lights (lights.cpp) ----

    // ---- material assignment and shading groups (materials.cpp) ----

    // ---- host materials and textures (host_materials.cpp, host_textures.cpp) ----

    // ---- colour management (color_management.cpp) ----

private:
};

} // namespace ox::tovra_maya
