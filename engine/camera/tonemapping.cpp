/*
 * Compresses, scales or recolours CIE XYZ colours with interchangeable operators, and configures
 * the one that a sensor's node asks for. Configuration runs from setFromSensor to setFromNode,
 * which reads the node's inputs into one operator and points active_ at it; apply then works from
 * those stored parameters. Reinhard scales XYZ directly, while the other operators here pass
 * through RGB and return by rgbToXyz. Linear, reinhard and identity share the single reinhard
 * object, so choosing one overwrites the parameters of the others.
 */
#include "engine/camera/tonemapping.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "engine/geometry/evaluate_context.h"

namespace ox::tovra {

// ---- Reinhard and linear --------------------------------------------------

Triple& Reinhard::apply(Triple& out, Triple& in) const
{
    // With exposure 1, burn 0.5 and Y = 4, f = (2 + 1) / 5 = 0.6, so Y comes out as 2.4. The
    // factor is found before out is written, so out and in may be the same object.
    const float l = exposure * in.y;
    const float f = (l * burn + 1.0f) / (l + 1.0f);
    const float s = exposure * f;
    out = Triple(in.x * s, in.y * s, in.z * s);
    return out;
}

// ---- false colour ---------------------------------------------------------

Triple& FalseColor::apply(Triple& out, Triple& in) const
{
    float v = std::pow(in.y * exposure, gamma);
    if (!(v >= 0.0f)) // a negative luminance to a fractional power; show black
        v = 0.0f;
    Triple rgb;
    if (v < 0.1f) {
        hsvToRgb(rgb, Triple(240.0f, 1.0f, 1.0f));
        // Blue fades in linearly: v = 0.05 gives half intensity, and v near 0.1 meets the full
        // blue at which the hue ramp begins.
        const float fade = std::max(10.0f * v, 0.0f);
        rgb = Triple(rgb.x * fade, rgb.y * fade, rgb.z * fade);
    } else {
        float hue;
        if (v < 1.0f) {
            // Stretches 0.1 .. 1 to 0 .. 1 (1.1111112 is 1 / 0.9): v = 0.55 gives t = 0.5 and hue
            // 150.
            const float t = (v - 0.1f) * 1.1111112f;
            hue = (1.0f - t) * 240.0f + t * 60.0f;
        } else {
            // The cap at 2 holds the hue at 0, red, for larger values; v = 1.5 gives hue 30.
            hue = (1.0f - (std::min(v, 2.0f) - 1.0f)) * 60.0f;
        }
        hsvToRgb(rgb, Triple(hue, 1.0f, 1.0f));
    }
    return rgbToXyz(out, rgb);
}

// ---- ACES fit -------------------------------------------------------------

namespace {

// Input and output matrices of the fit (linear sRGB in and out) and its
// rational curve.
constexpr float kAcesIn[9] = {0.59719f, 0.35458f, 0.04823f, 0.076f, 0.90834f, 0.01566f, 0.0284f, 0.13383f, 0.83777f};
// Each row of both matrices sums to 1 within rounding, so a grey stays grey through them.
constexpr float kAcesOut[9] = {1.60475f, -0.53108f, -0.07367f, -0.10208f, 1.10813f,
                               -0.00605f, -0.00327f, -0.07276f, 1.07602f};

// m holds the matrix row by row; VisionTone uses this for its own RGB matrix as well.
Triple mul3(const float* m, const Triple& v)
{
    return Triple(m[0] * v.x + m[1] * v.y + m[2] * v.z, m[3] * v.x + m[4] * v.y + m[5] * v.z,
                  m[6] * v.x + m[7] * v.y + m[8] * v.z);
}

// At 0 the curve is slightly negative (about -0.00038), and for large v it approaches 1 /
// 0.983729, about 1.017, so results can leave 0 .. 1 a little.
float acesCurve(float v)
{
    return (v * (v + 0.0245786f) - 0.000090537f) / (v * (0.983729f * v + 0.432951f) + 0.238081f);
}

} // namespace

Triple& Aces2::apply(Triple& out, Triple& in) const
{
    in = Triple(in.x * exposure, in.y * exposure, in.z * exposure);
    Triple rgb;
    xyzToRgb(rgb, in);
    Triple a = mul3(kAcesIn, rgb);
    a = Triple(acesCurve(a.x), acesCurve(a.y), acesCurve(a.z));
    return rgbToXyz(out, mul3(kAcesOut, a));
}

// ---- Hable filmic ---------------------------------------------------------

float FilmicHable::curve(float x) const
{
    const float a = shoulderStrength, b = linearStrength, c = linearAngle;
    const float d = toeStrength, e = toeNumerator, f = toeDenominator;
    const float numerator = x * (a * x + c * b) + d * e;
    const float denominator = x * (a * x + b) + d * f;
    float ratio;
    if (denominator != 0.0f)
        ratio = numerator / denominator;
    else if (b != 0.0f) // x = 0 with D F = 0: the limit of (A x + C B) / (A x + B)
        ratio = c;
    else // B = 0 as well: A x² / A x²
        ratio = a != 0.0f ? 1.0f : 0.0f;
    return ratio - e / f;
}

void FilmicHable::set(float a, float b, float c, float d, float e, float f, float whitePoint, float exposure)
{
    shoulderStrength = a;
    linearStrength = b;
    linearAngle = c;
    toeStrength = d;
    toeNumerator = e;
    toeDenominator = f;
    this->exposure = exposure;
    // curve reads the members, so the six parameters must be stored before this call. The white
    // point goes in as it stands, without the exposure that apply puts on each channel.
    const float white = curve(whitePoint);
    const float scale = 1.0f / white;
    // F(W) = 0 makes the reciprocal infinite and a NaN stays NaN; 1 then leaves the curve
    // unscaled.
    whiteScale = std::isfinite(scale) ? scale : 1.0f;
}

Triple& FilmicHable::apply(Triple& out, Triple& in) const
{
    Triple rgb;
    xyzToRgb(rgb, in);
    for (int i = 0; i < 3; ++i) {
        const float x = rgb[i] * exposure;
        // The comparison is false for NaN too, so NaN and negative channels both enter the curve
        // as 0.
        rgb[i] = curve(x > 0.0f ? x : 0.0f);
    }
    rgbToXyz(out, rgb);
    // XYZ is linear in RGB, so scaling here equals scaling the three channels before the
    // conversion.
    out = Triple(out.x * whiteScale, out.y * whiteScale, out.z * whiteScale);
    return out;
}

// ---- VisionTone -----------------------------------------------------------

VisionToneModel::VisionToneModel(const RgbColorSpace& space, float exposure, float contrast, float vibrance)
    : colourSpace(space), exposure(exposure), contrast(contrast), vibrance(vibrance), k{}, p{}, greyScale(1.0f),
      kv{}, r{}
{
    // XYZ to LMS cone responses.
    const Matrix3x3f l = {0.21701f, 0.835734f, -0.0435106f, -0.42998f, 1.20389f, 0.0862109f, 0.0f, 0.0f, 0.465792f};
    const float xw = space.white[0], yw = space.white[1];
    if (yw == 0.0f || std::isnan(yw))
        throw std::runtime_error("Chroma cannot be converted.");
    // The white's XYZ with Y = 1: X = x / y and Z = (1 - x - y) / y, for D65 about 0.9505 and
    // 1.0891.
    const float c = xw / yw;
    const float d = (1.0f - xw - yw) / yw;
    // The white's LMS; dividing each row by it makes the white (1, 1, 1).
    const float w[3] = {0.21701f * c + 0.835734f - 0.0435106f * d, -0.42998f * c + 1.20389f + 0.0862109f * d,
                        0.465792f * d};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            k[3 * i + j] = l[3 * i + j] / w[i];

    // Each normalised row sends the white to 1, so the sum is 3 up to rounding and greyScale is
    // close to 1.
    float whiteSum = 0.0f;
    for (int i = 0; i < 3; ++i)
        whiteSum += k[3 * i] * c + k[3 * i + 1] + k[3 * i + 2] * d;
    greyScale = 1.0f / (whiteSum / 3.0f);

    const float third = 1.0f / 3.0f;
    // Subtracts the mean of the three cones from each: (1, 0.5, 0) becomes (0.5, 0, -0.5).
    p = {2.0f * third, -third, -third, -third, 2.0f * third, -third, -third, -third, 2.0f * third};
    const Matrix3x3f pk = mulMat3f(p, k);
    // Applied to a colour, kv gives each cone plus (vibrance - 1) times its distance from the
    // mean: vibrance 1 changes nothing, 0 collapses all three to the mean, 2 doubles the
    // distances. The white has equal cones, so it stays put.
    for (int i = 0; i < 9; ++i)
        kv[i] = k[i] + (vibrance - 1.0f) * pk[i];
    // Built from k, not kv: inverting kv would cancel the vibrance change.
    r = mulMat3f(space.xyzToRgb, inverseMat3f(k));
}

void VisionTone::set(float exposure, float contrast, float vibrance)
{
    const RgbColorSpace srgb(math::Vec2f(0.64f, 0.33f), math::Vec2f(0.3f, 0.6f), math::Vec2f(0.15f, 0.06f),
                             math::Vec2f(0.3127f, 0.329f));
    // Dropped first, so if the constructor throws, no model is left and apply passes colours
    // through instead of using the old settings.
    model_.reset();
    model_ = std::make_unique<VisionToneModel>(srgb, exposure, contrast, vibrance);
}

Triple& VisionTone::apply(Triple& out, Triple& in) const
{
    const VisionToneModel* m = model_.get();
    if (m == nullptr) {
        out = in;
        return out;
    }
    Triple response;
    for (int i = 0; i < 3; ++i) {
        const float s = (m->kv[3 * i] * in.x + m->kv[3 * i + 1] * in.y + m->kv[3 * i + 2] * in.z) * m->exposure;
        // Half the contrast, because the ratio is squared below: with contrast 2, s = 1 gives q =
        // 1, ratio 0.5 and a response of 0.25. Negative and NaN signals count as 0.
        const float q = std::pow(s > 0.0f ? s : 0.0f, m->contrast * 0.5f);
        // q / (1 + q) tends to 1 for an unbounded q instead of inf / inf.
        const float ratio = std::isinf(q) ? 1.0f : q / (1.0f + q);
        response[i] = ratio * ratio;
    }
    // The mean of the compressed cones is the neutral that colours outside the RGB cube are pulled
    // towards.
    const float grey = (response.x + response.y + response.z) / 3.0f * m->greyScale;
    const Triple rgb = mul3(m->r.data(), response);
    return rgbToXyz(out, clipTowardGrey(Triple(grey), rgb));
}

Triple clipTowardGrey(const Triple& grey, const Triple& colour)
{
    const Triple g(std::clamp(grey.x, 0.0f, 1.0f), std::clamp(grey.y, 0.0f, 1.0f), std::clamp(grey.z, 0.0f, 1.0f));
    // The fraction of the way from grey to colour; 1 keeps the colour. One smallest crossing
    // serves all channels, so the colour moves along a straight line instead of being clamped per
    // channel: grey 0.5 and colour (1.5, 0.5, 0.3) give t = 0.5 and (1, 0.5, 0.4).
    float t = 1.0f;
    for (int i = 0; i < 3; ++i) {
        const float d = colour[i] - g[i];
        // Only the plane the segment runs towards can be where it leaves the
        // cube; the other one lies behind the grey (at t <= 0).
        float crossing;
        if (d > 0.0f)
            crossing = (1.0f - g[i]) / d;
        else if (d < 0.0f)
            crossing = -g[i] / d;
        else
            continue;
        if (crossing >= 0.0f && crossing < t)
            t = crossing;
    }
    return Triple(g.x + t * (colour.x - g.x), g.y + t * (colour.y - g.y), g.z + t * (colour.z - g.z));
}

// ---- the sensor's set -----------------------------------------------------

namespace {

// Node values are read as doubles (evaluated through a connection) and kept
// as f32; a missing input reads 0.
float readReal(const tovra_sdk::Input& input, EvaluateContext& context)
{
    return float(input.asReal(true, &context));
}

float readReal(const tovra_sdk::Node& node, const char* name, EvaluateContext& context)
{
    return readReal(nodeInput(node, name), context);
}

// A member of an object input ("shoulder"."strength"); found, never created.
float readMember(const tovra_sdk::Node& node, const char* group, const char* member, EvaluateContext& context)
{
    const tovra_sdk::Input object = nodeInput(node, group);
    if (!object)
        return 0.0f;
    return readReal(object.input(String(member)), context);
}

// A percentage as a fraction in [0, 1]; NaN gives 0.
float unitFromPercent(float percent)
{
    // 25 gives 0.25, and 150 is held at 1.
    const float fraction = percent * 0.01f;
    return fraction > 0.0f ? std::min(fraction, 1.0f) : 0.0f;
}

} // namespace

Tonemapping* TonemappingSet::makeIdentity()
{
    // With burn 1 the factor is (L + 1) / (L + 1), so exposure 1 returns the input colour.
    reinhard.set(1.0f, 1.0f);
    active_ = &reinhard;
    return active_;
}

void TonemappingSet::setFromSensor(const tovra_sdk::Node& sensorNode)
{
    const tovra_sdk::Input input = nodeInput(sensorNode, "tonemapping");
    // Without a connected input an empty node is passed on, which selects the identity.
    setFromNode(input ? input.asNode(false, nullptr) : tovra_sdk::Node());
}

Tonemapping* TonemappingSet::setFromNode(const tovra_sdk::Node& node)
{
    if (!node) {
        // Forgetting the node means that giving it again later reads it afresh, even if it has not
        // changed.
        configured_ = tovra_sdk::Node();
        return makeIdentity();
    }
    if (active_ != nullptr && node == configured_ && !node.dirty(true))
        return active_;

    // Cleared before any input is read: if a read or a set throws, the null makes the next call
    // configure again rather than return early with a half-set operator.
    active_ = nullptr;
    configured_ = node;
    EvaluateContext context;
    const float bias = readReal(node, "exposureBias", context);

    if (node.isTypeOf(String("linear"))) {
        reinhard.set(bias, 1.0f);
        active_ = &reinhard;
    } else if (node.isTypeOf(String("falseColor"))) {
        falseColor.set(bias, readReal(node, "gamma", context));
        active_ = &falseColor;
    } else if (node.isTypeOf(String("reinhard"))) {
        reinhard.set(bias, unitFromPercent(readReal(node, "burn", context)));
        active_ = &reinhard;
    } else if (node.isTypeOf(String("aces"))) {
        aces.exposure = bias;
        active_ = &aces;
    } else if (node.isTypeOf(String("filmicHable"))) {
        const tovra_sdk::Input type = nodeInput(node, "type");
        // This preset writes the fields directly instead of calling set, so the node's
        // exposureBias and whitePoint have no effect on it. Any other type, or none, takes the
        // curve from the node's own values.
        if (type && type.asString(true, &context) == "uncharted2") {
            // Hable's published constants; 1.3790643 is 1 / F(11.2) with them.
            filmicHable.shoulderStrength = 0.15f;
            filmicHable.linearStrength = 0.5f;
            filmicHable.linearAngle = 0.1f;
            filmicHable.toeStrength = 0.2f;
            filmicHable.toeNumerator = 0.02f;
            filmicHable.toeDenominator = 0.3f;
            filmicHable.exposure = 2.0f;
            filmicHable.whiteScale = 1.3790643f;
        } else {
            filmicHable.set(readMember(node, "shoulder", "strength", context),
                            readMember(node, "linear", "strength", context),
                            readMember(node, "linear", "angle", context),
                            readMember(node, "toe", "strength", context),
                            readMember(node, "toe", "numerator", context),
                            readMember(node, "toe", "denominator", context), readReal(node, "whitePoint", context),
                            bias);
        }
        active_ = &filmicHable;
    } else if (node.isTypeOf(String("visionTone"))) {
        visionTone.set(bias * 5.0f, readReal(node, "contrast", context), readReal(node, "vibrance", context));
        active_ = &visionTone;
    } else if (node.isTypeOf(String("cameraResponse"))) {
        const tovra_sdk::Input model = nodeInput(node, "model");
        // Active whether or not the model was found (the previous curves stay).
        cameraResponse.setModel(model ? model.asString(true, &context) : String(), bias,
                                unitFromPercent(readReal(node, "burn", context)));
        active_ = &cameraResponse;
    } else {
        // configured_ already holds this node, so while it stays unchanged later calls return the
        // identity without testing the types again.
        return makeIdentity();
    }
    return active_;
}

} // namespace ox::tovra
