#include "engine/bsdf/shading_terms.h"

#include <algorithm>
#include <bit>
#include <cstdint>

namespace ox::tovra {

float clampChoiceProbability(float p)
{
    if (!(p >= 1e-6f))
        return 0.0f;
    if (p > 0.999999f)
        return 1.0f;
    if (p < 0.125f) {
        const float q = 100.0f * p;
        return q > 0.03125f ? std::min(q, 0.125f) : 0.03125f;
    }
    if (p <= 0.875f)
        return p;
    const float q = 1.0f - 100.0f * (1.0f - p);
    return q > 0.875f ? std::min(q, 0.96875f) : 0.875f;
}

Lanes8& beerLambert(Lanes8& out, const Lanes8& sigma, float x)
{
    for (int k = 0; k < kLaneCount; ++k) {
        float v = -x * sigma[k];
        // Written so that NaN takes the lower bound, as a vector max would.
        v = v > -87.3f ? v : -87.3f;
        v = std::min(v, 88.3762589f);
        v = std::max(v, -88.3762589f);
        // exp(v) = 2^n e^r with n = floor(v log2 e + 1/2), |r| <= ln2 / 2;
        // ln 2 is split in two parts so n ln 2 is subtracted exactly.
        const float f = v * 1.44269502f + 0.5f;
        float n = static_cast<float>(static_cast<std::int32_t>(f));
        n = n > f ? n - 1.0f : n;
        const float r = v - n * 0.693359375f - n * -2.12194442e-4f;
        const float p =
            ((((1.98756912e-4f * r + 1.39819994e-3f) * r + 8.33345205e-3f) * r + 4.16657962e-2f) * r + 0.166666657f) *
                r +
            0.5f;
        const float y = p * (r * r) + r + 1.0f;
        const float scale = std::bit_cast<float>(static_cast<std::uint32_t>(static_cast<std::int32_t>(n) + 127) << 23);
        out[k] = y * scale;
    }
    return out;
}

} // namespace ox::tovra
