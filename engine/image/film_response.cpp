/*
 * Runs a colour through a film's curves: setModel borrows the shared axis and three channel
 * curves, then apply exposes the XYZ input, converts it to RGB, sends each channel through lookup
 * and converts back. Because apply reads those borrowed arrays, the constructor already selects a
 * model. The axis ends at 1, so brighter colours are normalised before the lookup and rescaled
 * after it.
 */
#include "engine/image/film_response.h"

#include <algorithm>

#include <ox/log.h>

#include "engine/image/film_response_curves.h"

namespace ox::tovra {

CameraResponseFunctions::CameraResponseFunctions() : modelName_("ADVANTIX_100CD")
{
    setModel(String("KODACHROME_64CD"), 100.0f, 1.0f);
}

bool CameraResponseFunctions::setModel(const String& name, float exposure, float burn)
{
    modelName_ = name.trim(true, true).toUpper(true);
    exposure_ = exposure;
    burn_ = burn;
    axis_.borrow(filmResponseAxis(), kFilmResponseSampleCount);
    const i32 model = findFilmResponseModel(modelName_.buf());
    if (model < 0) {
        logError("Camera response model '%s' not found.", modelName_.buf());
        return false;
    }
    red_.borrow(filmResponseCurve(u32(model), 0), kFilmResponseSampleCount);
    green_.borrow(filmResponseCurve(u32(model), 1), kFilmResponseSampleCount);
    blue_.borrow(filmResponseCurve(u32(model), 2), kFilmResponseSampleCount);
    return true;
}

float CameraResponseFunctions::lookup(float x, const float* axis, const float* curve, u64 n)
{
    u64 j;
    float t;
    if (x <= axis[0]) {
        j = 0;
        t = 0.0f;
    } else if (x >= axis[n - 1]) {
        // The last interval with t = 1, not j = n - 1, because the result also reads curve[j + 1].
        j = n - 2;
        t = 1.0f;
    } else {
        // Keeps axis[lo] <= x < axis[hi] and stops at hi = lo + 1: on the 1024-sample axis x = 0.5
        // gives lo = 511, hi = 512, t = 0.5.
        u64 lo = 0, hi = n - 1, mid = (n - 1) / 2;
        while (lo != mid) {
            if (x < axis[mid])
                hi = mid;
            else
                lo = mid;
            mid = (lo + hi) / 2;
        }
        j = lo;
        t = (x - axis[lo]) / (axis[hi] - axis[lo]);
    }
    return (1.0f - t) * curve[j] + t * curve[j + 1];
}

Triple& CameraResponseFunctions::apply(Triple& out, Triple& in) const
{
    const Triple exposed(in.x * exposure_, in.y * exposure_, in.z * exposure_);
    Triple rgb;
    xyzToRgb(rgb, exposed);
    for (int c = 0; c < 3; ++c)
        if (!(rgb[c] > 0.0f)) // also NaN, which no curve lookup could place
            rgb[c] = 0.0f;

    const float m = std::max(rgb.x, std::max(rgb.y, rgb.z));
    if (m > 1.0f) {
        rgb.x /= m;
        rgb.y /= m;
        rgb.z /= m;
    }

    const u64 n = axis_.size();
    const float* axis = axis_.data();
    Triple response(lookup(rgb.x, axis, red_.data(), n), lookup(rgb.y, axis, green_.data(), n),
                    lookup(rgb.z, axis, blue_.data(), n));
    if (m > 1.0f) {
        // For m = 4 the factor is 4 at burn 1, 2.5 at burn 0.5 and 1 at burn 0.
        const float scale = burn_ * m + (1.0f - burn_);
        response.x *= scale;
        response.y *= scale;
        response.z *= scale;
    }
    return rgbToXyz(out, response);
}

} // namespace ox::tovra
