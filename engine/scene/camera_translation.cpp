// Camera translation: the camera step of an update finds the scene's active
// camera, checks that it can be rendered, picks the thin- or thick-lens
// camera object and lets it set itself up from the camera's instance path.

#include <climits>
#include <cmath>

#include <ox/log.h>

#include "engine/geometry/evaluate_context.h"
#include "engine/scene/engine_scene.h"
#include "engine/geometry/input_reports.h"

namespace ox::tovra {

namespace sdk = tovra_sdk;

namespace {

// A resolution component rounded half away from zero, as an integer; NaN
// counts as 0 and the infinities as the extreme values, so no conversion is
// undefined and a NaN never passes the minimum.
i64 roundedComponent(double x)
{
    const double r = std::round(x);
    if (std::isnan(r))
        return 0;
    if (r >= 9.2e18)
        return INT64_MAX;
    if (r <= -9.2e18)
        return INT64_MIN;
    return static_cast<i64>(r);
}

int asMessageInt(i64 v)
{
    return v > INT_MAX ? INT_MAX : (v < INT_MIN ? INT_MIN : static_cast<int>(v));
}

// The camera reads its position and its view (z) and up (y) axes from its
// world matrix; the length of an axis does not matter.
double rowLength(const math::MatT<4, double>& m, int row)
{
    return std::sqrt(m(row, 0) * m(row, 0) + m(row, 1) * m(row, 1) + m(row, 2) * m(row, 2));
}

bool placesCamera(const math::MatT<4, double>& m, String* = nullptr)
{
    return placesPoint(m) && rowLength(m, 2) > 0.0;
}

bool givesCameraUp(const math::MatT<4, double>& m, String* = nullptr)
{
    const double y = rowLength(m, 1), z = rowLength(m, 2);
    const double cx = m(1, 1) * m(2, 2) - m(1, 2) * m(2, 1);
    const double cy = m(1, 2) * m(2, 0) - m(1, 0) * m(2, 2);
    const double cz = m(1, 0) * m(2, 1) - m(1, 1) * m(2, 0);
    return y > 0.0 && std::sqrt(cx * cx + cy * cy + cz * cz) > 1e-9 * y * z;
}

// False (an error logged) when the camera's world matrix cannot place it: a
// value that is not finite, a position out of reach, or no view axis. An up
// axis that is missing or lies along the view is a warning: the world's up
// stands in.
bool checkCameraTransform(const sdk::Path& path, const sdk::Node& camera)
{
    const math::MatT<4, double> m = path.transform(0, ~u64(0));
    String node, input;
    if (!placesCamera(m)) {
        transformOwner(path, &placesCamera, node, input);
        String why;
        if (placesPoint(m, &why))
            why = String("scales its view axis (z) to zero");
        reportInput(LogType::Error, node, input,
                    String::format("the transform of camera '%s' %s; the camera cannot be placed.",
                                   camera.name().buf(), why.buf()));
        return false;
    }
    if (!givesCameraUp(m)) {
        transformOwner(path, &givesCameraUp, node, input);
        reportInput(LogType::Warning, node, input,
                    String::format("the transform of camera '%s' gives no up axis (y) apart from its view axis; "
                                   "the world's up is used.",
                                   camera.name().buf()));
    }
    return true;
}

} // namespace

bool EngineScene::updateCamera(const UpdateFlags& flags)
{
    cameraNode = sdkScene.camera();
    if (!cameraNode) {
        logError("No active camera found in the scene.");
        return false;
    }
    cameraPath = sdkScene.cameraPath();
    if (!cameraPath) {
        logError("No parent xform found for the current camera '%s'.", cameraNode.name().buf());
        return false;
    }
    const sdk::Node leaf = cameraPath.leaf();
    if (leaf != cameraNode) {
        logError("Camera path refers to the wrong camera (expected '%s', found '%s')", leaf.name().buf(),
                 cameraNode.name().buf());
        return false;
    }

    if (!checkCameraTransform(cameraPath, cameraNode))
        return false;

    // Only the transform moved: the current camera object follows it.
    if (flags.isCameraXformOnly()) {
        camera->update(cameraPath, interactive != 0, orvane == 0);
        return true;
    }

    const sdk::Node lens = nodeInput(cameraNode, "lens").asNode(true, nullptr);
    if (!lens) {
        logError("Cannot render with camera '%s' as it has no lens.", cameraNode.name().buf());
        return false;
    }
    const sdk::Node sensor = nodeInput(cameraNode, "sensor").asNode(true, nullptr);
    if (!sensor) {
        logError("Cannot render with camera '%s' as it has no sensor.", cameraNode.name().buf());
        return false;
    }

    const math::VecT<2, double> resolution = nodeInput(cameraNode, "resolution").asVec2(true, nullptr);
    const i64 w = roundedComponent(resolution.x);
    const i64 h = roundedComponent(resolution.y);
    if (w < 32 || h < 32) {
        logError("Cannot render camera '%s' as has resolution %d x %d (minimum: 32 x 32).", cameraNode.name().buf(),
                 asMessageInt(w), asMessageInt(h));
        return false;
    }

    // Written as "not at least" so that a NaN size fails too.
    const math::VecT<2, double> size = nodeInput(sensor, "size").asVec2(true, nullptr);
    if (!(size.x >= 0.001) || !(size.y >= 0.001)) {
        logError("Cannot render sensor '%s' as it has size %f x %f (minimum: 0.001 x 0.001).", sensor.name().buf(),
                 size.x, size.y);
        return false;
    }

    if (lens.isTypeOf(String("thickLens")))
        camera = &thickLens;
    else
        camera = &thinLens;
    camera->update(cameraPath, interactive != 0, orvane == 0);
    return true;
}

} // namespace ox::tovra
