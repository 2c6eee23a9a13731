#pragma once
// Driving the host's material preview and Viewport 2.0 from tests: making a
// registered preview renderer, the ids the preview names objects by, what the
// renderer handed back, and drawing a node through its shading override.
#include <maya/MObject.h>
#include <maya/MPxRenderer.h>
#include <maya/MStatus.h>
#include <maya/MTypes.h>
#include <maya/MUuid.h>

#include <memory>
#include <string>
#include <vector>

namespace tovra_host {

// --- Material preview --------------------------------------------------------

// A renderer made by the creator registered under the name (MFnPlugin::
// registerRenderer), as the host makes one for a preview; null when no
// renderer has that name. Forgets the progress and images of earlier ones.
TOVRA_HOST_API std::unique_ptr<MPxRenderer> createRenderer(const std::string& name);
// The node's lasting id, made when the node has none yet.
TOVRA_HOST_API MUuid nodeUuid(const MObject& node);

struct PreviewProgress {
    float progress = 0.0f;
    std::string description;
};
struct PreviewImage {
    unsigned int width = 0, height = 0;
    unsigned int left = 0, right = 0, bottom = 0, top = 0;
    unsigned int channels = 0, bytesPerChannel = 0;
    std::vector<unsigned char> bytes;
};
TOVRA_HOST_API std::vector<PreviewProgress> previewProgress();
TOVRA_HOST_API std::vector<PreviewImage> previewImages();

// --- Viewport 2.0 ----------------------------------------------------------------

// One parameter the override set on the shader instance, as text
// ("true", "3", "0.5", "texture:<file>", "texture:", "sampler:<filter>").
struct ShaderParameter {
    std::string name;
    std::string value;
};
struct ViewportDraw {
    bool drawn = false; // an override was registered for the node's draw classification
    std::string fragment;
    // Each mapping as "parameter=attribute".
    std::vector<std::string> mappings;
    std::vector<ShaderParameter> parameters;
};
// Draws the node as Viewport 2.0 does: makes the override registered for the
// draw classification in its type's classification ("drawdb/..."), asks its
// fragment and mappings, then updateDG and updateShader. The override lives
// for the one draw.
TOVRA_HOST_API ViewportDraw drawNode(const MObject& node);
// The fragments and graphs the fragment manager holds, by name.
TOVRA_HOST_API std::vector<std::string> registeredFragments();

} // namespace tovra_host
