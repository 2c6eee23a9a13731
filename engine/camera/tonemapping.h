#pragma once
// The tonemapping operators of the sensor and the set that holds one of each.
// Colours in and out are CIE XYZ; operators that work on RGB convert with the
// linear sRGB (D65) matrices of colour.h.
//
// Reinhard, Stark, Shirley and Ferwerda 2002, "Photographic Tone Reproduction for Digital Images", SIGGRAPH 2002 (Reinhard).
// Hable 2010, "Uncharted 2: HDR Lighting", Game Developers Conference (FilmicHable).

#include <memory>

#include <tovra_sdk/handles.h>

#include "engine/image/film_response.h"
#include "engine/image/tonemapping_interface.h"
#include "engine/spectral/colour_space.h"

namespace ox::tovra {

// Reinhard on luminance: L = e Y, f = (L k + 1) / (L + 1), out = e · in · f,
// so the chromaticity stays. k = 1 is the linear operator (out = e · in),
// k = 0 the classic L / (1 + L).
class Reinhard : public Tonemapping {
public:
    void set(float exposure, float burn)
    {
        this->exposure = exposure;
        this->burn = burn;
    }
    Triple& apply(Triple& out, Triple& in) const override;

    float exposure = 1.0f; // e
    float burn = 0.75f;    // k
};

// Luminance shown as a hue: v = (e Y)^g; black to blue below 0.1, blue
// through green to yellow up to 1, yellow to red up to 2, red above.
class FalseColor : public Tonemapping {
public:
    void set(float exposure, float gamma)
    {
        this->exposure = exposure;
        this->gamma = gamma;
    }
    Triple& apply(Triple& out, Triple& in) const override;

    float exposure = 1.0f; // e
    float gamma = 1.0f;    // g
};

// A rational fit of the ACES reference transforms on linear sRGB. Scales the
// caller's `in` by the exposure bias in place; no clamping.
class Aces2 : public Tonemapping {
public:
    Triple& apply(Triple& out, Triple& in) const override;

    float exposure = 1.0f; // e
};

// Hable's filmic curve per linear sRGB channel:
// F(x) = (x (A x + C B) + D E) / (x (A x + B) + D F) - E / F, with x the
// exposed channel (negative 0), out = XYZ of F(x) · s, s = 1 / F(W).
class FilmicHable : public Tonemapping {
public:
    // Stores the parameters and s = 1 / F(W); s = 1 when F(W) is 0 or not a
    // finite number (no usable white).
    void set(float a, float b, float c, float d, float e, float f, float whitePoint, float exposure);
    Triple& apply(Triple& out, Triple& in) const override;

    // The curve F at x >= 0 with the current parameters. Where the
    // denominator vanishes (x = 0 without a toe, D F = 0) it is the limit from
    // above.
    float curve(float x) const;

    float shoulderStrength = 0.0f; // A
    float linearStrength = 0.0f;   // B
    float linearAngle = 0.0f;      // C
    float toeStrength = 0.0f;      // D
    float toeNumerator = 0.0f;     // E
    float toeDenominator = 0.0f;   // F
    float exposure = 1.0f;         // e
    float whiteScale = 0.0f;       // s
};

// The VisionTone model: a cone-space (LMS) compression with contrast and
// vibrance, its result clipped toward grey into the RGB cube.
struct VisionToneModel {
    // Throws std::runtime_error("Chroma cannot be converted.") for a colour
    // space whose white has y = 0, and inverseMat3f's error for a singular K.
    VisionToneModel(const RgbColorSpace& space, float exposure, float contrast, float vibrance);

    RgbColorSpace colourSpace;
    float exposure;   // the node's exposure bias times 5
    float contrast;
    float vibrance;
    Matrix3x3f k;     // white-normalised LMS from XYZ
    Matrix3x3f p;     // mean-removing projector
    float greyScale;  // 1 / mean of the white's normalised LMS
    Matrix3x3f kv;    // K + (vibrance - 1) P K
    Matrix3x3f r;     // XYZ-to-RGB · K⁻¹
};

class VisionTone : public Tonemapping {
public:
    // Replaces the model (sRGB primaries, D65 white).
    void set(float exposure, float contrast, float vibrance);
    // Without a model (never set) out = in.
    Triple& apply(Triple& out, Triple& in) const override;

    const VisionToneModel* model() const { return model_.get(); }

private:
    std::unique_ptr<VisionToneModel> model_;
};

// The point where the segment from the grey g (clamped into the unit cube)
// to c leaves the cube, or c when it stays inside.
Triple clipTowardGrey(const Triple& grey, const Triple& colour);

// One operator of every kind, owned by the sensor, and the one its
// "tonemapping" node chose.
class TonemappingSet {
public:
    TonemappingSet() = default;
    TonemappingSet(const TonemappingSet&) = delete;
    TonemappingSet& operator=(const TonemappingSet&) = delete;

    // Configures the set from the node connected to the sensor node's
    // "tonemapping" input (the sensor's setTonemapping).
    void setFromSensor(const tovra_sdk::Node& sensorNode);

    // Configures from a tonemapping node (empty: identity). When the same
    // node is given again, an operator is active and the node reports no
    // change, nothing is re-read. Otherwise the first of the types "linear",
    // "falseColor", "reinhard", "aces", "filmicHable", "visionTone",
    // "cameraResponse" that the node is becomes active with the node's values;
    // any other node gives the identity. Returns the active operator.
    Tonemapping* setFromNode(const tovra_sdk::Node& tonemappingNode);

    // The chosen operator; null before the first configuration.
    Tonemapping* active() const { return active_; }

    Reinhard reinhard;
    FalseColor falseColor;
    Aces2 aces;
    FilmicHable filmicHable;
    VisionTone visionTone;
    CameraResponseFunctions cameraResponse;

private:
    Tonemapping* makeIdentity();

    Tonemapping* active_ = nullptr;
    tovra_sdk::Node configured_; // the node the active operator was read from
};

} // namespace ox::tovra
