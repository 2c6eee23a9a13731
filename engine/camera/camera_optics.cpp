#include "engine/camera/camera_optics.h"

#include <algorithm>
#include <cmath>

#include "engine/camera/sensor.h"
#include "engine/geometry/evaluate_context.h"
#include "engine/shading/input_reports.h"

namespace ox::tovra {

namespace sdk = tovra_sdk;

namespace {

sdk::Input firstStep(const sdk::Node& lens)
{
    const sdk::Input steps = nodeInput(lens, "steps");
    return steps[u64(0)];
}

bool isOffOrEmpty(const String& text)
{
    return text.isEmpty() || text == "never";
}

} // namespace

void CameraOptics::setScene(const sdk::Scene& scene)
{
    scene_ = scene;
    if (apertureShape() != 2) {
        const sdk::Input aperture = apertureInput();
        const u32 blades = static_cast<u32>(std::min<u64>(aperture[String("blades")].asUInt(true, nullptr), 1u << 16));
        const float rotation =
            static_cast<float>(aperture[String("rotation")].asReal(true, nullptr) * 0.017453292519943295);
        const float radius = focalLength() / effectiveFStop() * 0.5f;
        aperturePolygon_.resize(blades);
        const float step = 6.2831855f * (1.0f / static_cast<float>(blades));
        for (u32 i = 0; i < blades; ++i) {
            const float t = static_cast<float>(i) * step + rotation;
            aperturePolygon_[i] = math::Vec2f(std::cos(t) * radius, std::sin(t) * radius);
        }
    }
    updateFilters();
}

void CameraOptics::updateFilters()
{
    diffraction = isOffOrEmpty(apertureInput()[String("diffraction")].asString(true, nullptr)) ? 0 : 1;
    const sdk::Input bloomObject = bloomInput();
    const String apply = bloomObject[String("apply")].asString(true, nullptr);
    bloom = isOffOrEmpty(apply) ? 0 : 1;
    dirt = 0;
    bloomAtEachLevel = apply == "eachLevel" ? 1 : 0;

    double product = 1;
    const sdk::Input filters = filtersInput();
    for (u64 i = 0; i < filters.inputCount(); ++i) {
        const sdk::Node filter = filters[i].asNode(false, nullptr);
        if (filter.isTypeOf(String("ndFilter")))
            product *= nodeInput(filter, "ndNumber").asReal(true, nullptr);
    }
    ndFactor_ = static_cast<float>(product);

    // Bloom too faint to see is no bloom.
    if (bloomObject[String("uniform")].asReal(true, nullptr) < 0.001 &&
        bloomObject[String("vertical")].asReal(true, nullptr) < 0.001) {
        bloom = 0;
        bloomAtEachLevel = 0;
    }
}

sdk::Node CameraOptics::camera() const
{
    return scene_ ? scene_.camera() : sdk::Node();
}

sdk::Node CameraOptics::lensNode() const
{
    return nodeInput(camera(), "lens").asNode(false, nullptr);
}

sdk::Node CameraOptics::sensorNode() const
{
    return nodeInput(camera(), "sensor").asNode(false, nullptr);
}

sdk::Input CameraOptics::apertureInput() const
{
    return nodeInput(lensNode(), "aperture");
}

int CameraOptics::apertureShape() const
{
    const String shape = apertureInput()[String("shape")].asString(true, nullptr);
    if (shape == "curved")
        return 0;
    if (shape == "straight")
        return 1;
    return 2;
}

sdk::Input CameraOptics::filtersInput() const
{
    return nodeInput(lensNode(), "filters");
}

sdk::Node CameraOptics::gratingFilterNode() const
{
    const sdk::Input filters = filtersInput();
    for (u64 i = 0; i < filters.inputCount(); ++i) {
        const sdk::Node filter = filters[i].asNode(false, nullptr);
        if (filter.isTypeOf(String("gratingFilter")))
            return filter;
    }
    return sdk::Node();
}

sdk::Input CameraOptics::bloomInput() const
{
    return nodeInput(sensorNode(), "bloom");
}

float CameraOptics::bloomUniform() const
{
    const double v = bloomInput()[String("uniform")].asReal(true, nullptr);
    return static_cast<float>(std::clamp(std::isnan(v) ? 0.0 : v, 0.0, 10.0));
}

float CameraOptics::bloomVertical() const
{
    const double v = bloomInput()[String("vertical")].asReal(true, nullptr);
    return static_cast<float>(std::clamp(std::isnan(v) ? 0.0 : v, 0.0, 1.0));
}

math::Vec2u CameraOptics::resolution() const
{
    // The render's own reading: kept in the input's declared range.
    const math::VecT<2, unsigned int> r = tovra_sdk::Scene::resolution(camera(), false);
    return math::Vec2u(r[0], r[1]);
}

math::Vec2f CameraOptics::sensorSize() const
{
    const math::Vec2d s = declaredVec2(nodeInput(sensorNode(), "size"));
    return math::Vec2f(static_cast<float>(s.x * 0.001), static_cast<float>(s.y * 0.001));
}

float CameraOptics::focalLength() const
{
    return static_cast<float>(firstStep(lensNode())[String("focalLen")].asReal(true, nullptr) * 0.001);
}

float CameraOptics::fStop() const
{
    const double f = firstStep(lensNode())[String("fStop")].asReal(true, nullptr);
    return static_cast<float>(f > 0.01 ? f : 0.01);
}

String CameraOptics::exposureModeText() const
{
    return nodeInput(camera(), "exposureMode").asString(true, nullptr);
}

double CameraOptics::evInput() const
{
    return declaredReal(nodeInput(camera(), "ev"));
}

float CameraOptics::effectiveFStop() const
{
    if (exposureModeText() == "shutter")
        return static_cast<float>(fStopFromExposure(shutterInput(), 100, evInput()));
    return fStop();
}

float CameraOptics::shutterInput() const
{
    return static_cast<float>(declaredReal(nodeInput(camera(), "shutter")));
}

float CameraOptics::shutter() const
{
    if (exposureModeText() == "aperture")
        return static_cast<float>(shutterFromExposure(fStop(), 100, evInput()));
    return shutterInput();
}

float CameraOptics::iso() const
{
    if (exposureModeText() == "both")
        return static_cast<float>(isoFromExposure(shutterInput(), fStop(), evInput()));
    // An ISO that is not a positive number would expose nothing (or NaN):
    // 100 stands in, as the sensor's update reports.
    const double v = nodeInput(sensorNode(), "iso").asReal(true, nullptr);
    return v > 0.0 && std::isfinite(v) ? static_cast<float>(v) : 100.0f;
}

} // namespace ox::tovra
