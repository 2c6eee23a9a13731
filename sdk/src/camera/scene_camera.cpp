// The check of camera and sensor sizes that follows every scene read: a
// camera renders at least 32 x 32 pixels and a sensor measures at least
// 0.001 x 0.001. Values already large enough are never written.

#include <cmath>

#include <ox/log.h>
#include <ox/math.h>

#include "attributes/input.h"
#include "graph/node.h"
#include "graph/node_iterator.h"
#include "graph/scene.h"

namespace ox::tovra_sdk::impl {

namespace {

constexpr double kMinResolution = 32.0;
constexpr double kMinSensorSize = 0.001;

// The nearest whole number (halves away from zero) as the renderer takes it.
// NaN reads as 0 and values beyond the 64-bit range are clamped, where a plain
// conversion would be undefined.
long long wholePixels(double value)
{
    if (std::isnan(value))
        return 0;
    const double rounded = std::round(value);
    if (rounded >= 9.2e18)
        return 9200000000000000000LL;
    if (rounded <= -9.2e18)
        return -9200000000000000000LL;
    return static_cast<long long>(rounded);
}

// Calls f(node, input) for every node of type that has a Vec2 input named name.
template <class F>
void forEachVec2(Scene& scene, const char* type, const char* name, F&& f)
{
    tovra_sdk::NodeVector list = scene.nodes(String(type), false);
    for (const tovra_sdk::Node& handle : list) {
        auto* node = static_cast<impl::Node*>(const_cast<interfaces::INode*>(handle.impl()));
        if (!node)
            continue;
        if (!node->hasInput(String(name), AttrType::Null))
            continue;
        if (impl::Input* in = node->findNamedInput(String(name), false))
            f(node, in);
    }
}

} // namespace

void Scene::correctCameras()
{
    forEachVec2(*this, "camera", "resolution", [](impl::Node* node, impl::Input* in) {
        math::VecT<2, double> res{};
        in->asVec2(&res, false, nullptr);
        const long long w = wholePixels(res.x);
        const long long h = wholePixels(res.y);
        // NaN reads as 0 above, so it is corrected like any too-small value.
        if (w >= kMinResolution && h >= kMinResolution)
            return;
        ox::logWarning("Correcting camera '%s' resolution from %lld x %lld to minimum of 32 x 32.",
                       node->m_name.buf(), w, h);
        const math::VecT<2, double> fixed{w < kMinResolution ? kMinResolution : static_cast<double>(w),
                                          h < kMinResolution ? kMinResolution : static_cast<double>(h)};
        in->setVec2(fixed);
    });

    forEachVec2(*this, "sensor", "size", [](impl::Node* node, impl::Input* in) {
        math::VecT<2, double> size{};
        in->asVec2(&size, false, nullptr);
        const auto tooSmall = [](double v) { return std::isnan(v) || v < kMinSensorSize; };
        if (!tooSmall(size.x) && !tooSmall(size.y))
            return;
        ox::logWarning("Correcting sensor '%s' size from %f x %f to minimum of 0.001 x 0.001.", node->m_name.buf(),
                       size.x, size.y);
        const math::VecT<2, double> fixed{tooSmall(size.x) ? kMinSensorSize : size.x,
                                          tooSmall(size.y) ? kMinSensorSize : size.y};
        in->setVec2(fixed);
    });
}

} // namespace ox::tovra_sdk::impl
