#pragma once
// EmitterIES ("iesLight"): a point light shaped by a measured photometric
// distribution (IES LM-63 or EULUMDAT), oriented by three rotation angles.
// Sampling, pdf and light-tracing emission are the point light's; only the
// emission a shading point receives (evalEmission) is weighted by the table,
// so the distribution is never importance-sampled.

#include <ox/math.h>

#include "engine/lights/emitter_point.h"
#include "engine/lights/photometric.h"

namespace ox::tovra {

class EmitterIES : public EmitterPoint {
public:
    explicit EmitterIES(const tovra_sdk::Node& node);
    ~EmitterIES() override;

    // The point light's part, "multiplier" × 0.006 as power, the file (re-read
    // on every parse; power 0 when it cannot be used) and the orientation.
    // Always true.
    bool parseNode(const tovra_sdk::Node& node);

    // The point light's emission times the table value in the direction of
    // emission, taken into the photometric frame.
    void evalEmission(Lanes8& out, const WavelengthSet& wavelengths, const LightSample& sample) const override;

    // Polar angle (from the axis) and azimuth (from the 0-degree direction,
    // in [0, 2π)) of a direction in the light's local frame.
    void photometricAngles(const math::Vec3f& local, float& polar, float& azimuth) const;

    // Polar axis, 0-degree azimuth direction, 90-degree azimuth direction.
    math::Vec3f orientation[3] = {{0.0f, 0.0f, 1.0f}, {1.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f}};
    PhotometricTable photometry;
};

// Product of the elementary rotations (each the transpose of the right-handed
// rotation about its axis) in the order the three letters name; "xyz" (and
// any unknown or null order) gives X·Y·Z.
math::Mat3d eulerRotation(double x, double y, double z, const char* order);

} // namespace ox::tovra
