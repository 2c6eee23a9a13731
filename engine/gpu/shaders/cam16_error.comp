#version 450
#extension GL_GOOGLE_include_directive : require
// Per pixel: 0.05 x the CAM16-UCS colour difference of two linear sRGB images,
// under the viewing conditions pushed with the run; the same arithmetic as the
// engine's processor conversion (single precision throughout).
#include "common.glsl"

// The thirteen derived viewing-condition values, in the order of the engine's
// record (from the surround factor on), padded to sixteen floats.
struct SetupCam16 {
    float _F;
    float _FLquarticRoot;
    float _c;
    float _Nc;
    float _DL;
    float _DM;
    float _DS;
    float _FL;
    float _n;
    float _z;
    float _Nbb;
    float _Ncb;
    float _Aw;
    float pad14;
    float pad15;
    float pad16;
};

layout(push_constant) uniform ConstantsBlock {
    SetupCam16 setupCam16;
    uvec2 sizeImage;
    uint isErrorInitialized;
} ctes;

#include "error_frame.glsl"

// Post-adaptation compression of one adapted cone response, odd about its
// +0.1 offset.
float compressResponse(float x)
{
    const float t = pow(ctes.setupCam16._FL * abs(x) * 0.01, 0.42);
    const float c = (1.0 - 27.13 / (t + 27.13)) * 400.0;
    return (x < 0.0 ? -c : c) + 0.1;
}

// Relative XYZ (Y = 1 for the white) to CAM16-UCS (J', a', b'). Colours whose
// achromatic response is not positive have no lightness and sit at the origin.
vec3 xyzToCam16Ucs(vec3 xyz)
{
    const vec3 s = 100.0 * xyz;
    const float coneR = 0.401288 * s.x + 0.650173 * s.y + -0.051461 * s.z;
    const float coneG = -0.250268 * s.x + 1.204414 * s.y + 0.045854 * s.z;
    const float coneB = -0.002079 * s.x + 0.048952 * s.y + 0.953127 * s.z;
    const float ra = compressResponse(ctes.setupCam16._DL * coneR);
    const float ga = compressResponse(ctes.setupCam16._DM * coneG);
    const float ba = compressResponse(ctes.setupCam16._DS * coneB);

    const float a = ra - 12.0 * ga * 0.09090909 + ba * 0.09090909;
    const float b = (ra + ga - 2.0 * ba) * 0.11111111;
    const float h = atan(b, a);

    const float achromatic = (2.0 * ra + ga + ba * 0.05 - 0.305) * ctes.setupCam16._Nbb;
    if (!(achromatic > 0.0) || !(ctes.setupCam16._Aw > 0.0))
        return vec3(0.0);
    const float j = 100.0 * pow(achromatic / ctes.setupCam16._Aw, ctes.setupCam16._c * ctes.setupCam16._z);

    const float et = (cos(h + 2.0) + 3.8) * 0.25;
    const float denominator = ra + ga + 1.05 * ba;
    float t = 0.0;
    if (denominator > 0.0)
        t = (3846.1538 * ctes.setupCam16._Nc * ctes.setupCam16._Ncb * et * sqrt(a * a + b * b)) / denominator;
    const float chroma = pow(t, 0.9) * sqrt(j * 0.01) * pow(1.64 - pow(0.29, ctes.setupCam16._n), 0.73);
    const float colourfulness = chroma * ctes.setupCam16._FLquarticRoot;

    const float jp = 1.7 * j / (1.0 + 0.007 * j);
    const float mp = log(1.0 + 0.0228 * colourfulness) * 43.85965;
    return vec3(jp, mp * cos(h), mp * sin(h));
}

float pixelError(vec3 rgbA, vec3 rgbB)
{
    const vec3 d = xyzToCam16Ucs(rgbToXyz(rgbA)) - xyzToCam16Ucs(rgbToXyz(rgbB));
    return 0.05 * 1.41 * pow(dot(d, d), 0.315);
}
