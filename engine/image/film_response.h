#pragma once
// Tonemapping by the measured response curves of a photographic film or a
// camera (node type "cameraResponse"): the exposed colour goes to linear sRGB,
// each channel through its curve, and back to XYZ.

#include <ox/string.h>

#include "engine/image/tonemapping_interface.h"
#include "engine/runtime/vector.h"

namespace ox::tovra {

class CameraResponseFunctions : public Tonemapping {
public:
    // Selects "KODACHROME_64CD" with exposure 100 and burn 1; the sensor only
    // makes the operator active after configuring it.
    CameraResponseFunctions();

    // Selects the curves of `name` (trimmed and upper-cased first, and kept in
    // that form) and stores exposure and burn. True when the name is one of
    // the built-in models; otherwise logs "Camera response model '<name>' not
    // found." and keeps the previous curves (exposure and burn are still set).
    bool setModel(const String& name, float exposure, float burn);

    // c = in · exposure to linear sRGB, negative (and NaN) channels 0; a colour
    // brighter than 1 is divided by its largest channel m, mapped through the
    // curves, and scaled by burn · m + (1 - burn) (burn 0 holds a saturated
    // pixel at the curve's top, burn 1 keeps its energy).
    Triple& apply(Triple& out, Triple& in) const override;

    const String& modelName() const { return modelName_; }
    float exposure() const { return exposure_; }
    float burn() const { return burn_; }
    // The curve of channel 0-2 now in use (1024 samples over the axis).
    const Vector<float>& curve(u32 channel) const { return channel == 0 ? red_ : (channel == 1 ? green_ : blue_); }
    const Vector<float>& irradianceAxis() const { return axis_; }

    // The response of one channel value x through `curve` over the ascending
    // `axis` of n >= 2 samples: bisection for the interval, then linear
    // interpolation; values outside the axis take the end samples.
    static float lookup(float x, const float* axis, const float* curve, u64 n);

private:
    String modelName_;
    Vector<float> axis_;  // borrows the shared irradiance axis
    Vector<float> red_;   // borrow the built-in curves
    Vector<float> green_;
    Vector<float> blue_;
    float exposure_ = 0.0f;
    float burn_ = 0.0f;
};

} // namespace ox::tovra
