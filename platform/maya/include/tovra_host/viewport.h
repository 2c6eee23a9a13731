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
// The latest images (at most 64), oldest first.
TOVRA_HOST_API std::vector<PreviewImage> previewImages();

// --- Swatches --------------------------------------------------------------------

// The picture the host's material viewer lights its swatches by (a
// latitude-longitude image, linear colours): a neutral sky brightening to the
// zenith, a soft key light high on the viewer's left front, a weaker strip
// on its right, and a dark tiled floor from 25 degrees below the horizon.
// Written once per process into the temporary folder and removed at exit;
// empty when it cannot be written.
TOVRA_HOST_API std::string materialViewerEnvironment();

// The host's material viewer, showing one shading node's swatch at a time.
struct SwatchOptions {
    unsigned int width = 64;
    unsigned int height = 64;
    std::string renderer = "Tovra";
    // The "imageFile" property: the picture the preview is lit by, the
    // viewer's own unless another is given; empty for the renderer's own lighting.
    std::string imageFile = materialViewerEnvironment();
    // The job's thread and sample budget (0: the renderer's choice).
    unsigned int maxThreads = 0;
    unsigned int maxSamples = 0;
};
// Shows the node's swatch as the host does: closes the swatch shown before,
// makes the renderer registered under the name, makes the preview objects (a
// shader ball "swatchBall" at the origin and a camera "swatchCamera" four
// units up +z looking at it), walks the renderer through one scene update
// (begin; mesh; camera; the two transforms; shader; the shader set on the
// ball; "imageFile"; the resolution; end, which every begun update gets) and
// starts a progressive job "swatch". The renderer's images then arrive as the
// swatch. kNotFound when no renderer has the name; the first failing step's
// status otherwise, the swatch then closed again. Host main thread.
TOVRA_HOST_API MStatus showSwatch(const MObject& shader, const SwatchOptions& options = SwatchOptions());
TOVRA_HOST_API bool swatchShown();
// The swatch as its renderer's float tiles painted it: RGBA, rows bottom up;
// `updates` counts the tiles taken since it was shown.
struct SwatchImage {
    unsigned int width = 0, height = 0;
    std::vector<float> pixels;
    std::size_t updates = 0;
};
TOVRA_HOST_API SwatchImage swatchImage();
// Waits until the shown swatch has taken more than `afterUpdates` tiles,
// running the host's event loop meanwhile (pumpEvents, a clock step per 10 ms
// of waiting) as the viewer does; false when none came within the time or no
// swatch is shown. Host main thread.
TOVRA_HOST_API bool waitForSwatch(std::size_t afterUpdates, double timeoutSeconds);
// Stops the job, destroys the renderer's scene, deletes the renderer and the
// preview objects. Nothing when no swatch is shown. Host main thread.
TOVRA_HOST_API void closeSwatch();
// What the host asks before unloading a plug-in: the creator the shown
// swatch's renderer was made by (null when none is shown), and whether that
// renderer says it may be unloaded now (true when none is shown).
TOVRA_HOST_API const void* swatchRendererCreator();
TOVRA_HOST_API bool swatchRendererSafeToUnload();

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
