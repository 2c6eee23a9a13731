#pragma once
// CAM16 viewing conditions and the response compression of the colour
// appearance model, as the sensor model uses them. The engine's default
// conditions (D65 white, adapting luminance 50 cd/m², background 20, average
// surround) are built when the module loads and never change afterwards.
//
// Li et al. 2017, "Comprehensive Color Solutions: CAM16, CAT16, and CAM16-UCS", Color Research & Application 42(6).

#include <cmath>

#include <ox/math.h>

namespace ox::tovra {

// The CAM16 quantities of one set of viewing conditions: 18 f32 in this order.
struct Cam16ViewingConditions {
    float whiteX, whiteY, whiteZ;  // tristimulus values of the reference white
    float backgroundY;             // relative luminance of the background, Y_b
    float adaptingLuminance;       // adapting field luminance L_A, cd/m²
    float surroundF;               // surround factor F
    float flRoot;                  // F_L^0.25
    float surroundC;               // impact of surround c
    float surroundNc;              // chromatic induction factor N_c
    float adaptR, adaptG, adaptB;  // degree-of-adaptation factors D_R, D_G, D_B
    float fl;                      // luminance adaptation factor F_L
    float n;                       // background induction ratio Y_b / Y_w
    float z;                       // base exponential nonlinearity
    float nbb;                     // brightness induction factor N_bb
    float ncb;                     // chromatic induction factor N_cb
    float achromaticWhite;         // achromatic response of the white A_w
};
static_assert(sizeof(Cam16ViewingConditions) == 18 * sizeof(float));

// The engine's default conditions; achromaticWhite (about 35.9417) is computed
// at load from the other fields.
extern const Cam16ViewingConditions defaultViewingConditions;

// Post-adaptation compression of cone responses: per channel x = D_i · input_i,
// t = (F_L |x| / 100)^0.42, output = ±400 t / (t + 27.13) (the sign of x)
// plus 0.1, in single precision. Reads only D_R, D_G, D_B and F_L of
// `conditions` (the defaults when null). Returns the output triple.
math::Rgbf cam16ResponseCompression(math::Rgbf& out, const math::Rgbf& cone,
                                    const Cam16ViewingConditions* conditions = nullptr);

// One channel of that compression, x = D_i · input_i already formed; inline
// for the conversions of the noise measure, three a pixel.
inline float cam16Compress(float x, float fl)
{
    const float t = std::pow(fl * std::fabs(x) * 0.01f, 0.42f);
    const float c = (1.0f - 27.13f / (t + 27.13f)) * 400.0f;
    return (x < 0.0f ? -c : c) + 0.1f;
}

} // namespace ox::tovra
