// Tone mapping of one XYZ value by the operator the push block selects. The
// including shader declares its push block `ctes` with TONEMAP_HEAD_MEMBERS
// first.

vec3 hsvToRgb(float hueDegrees, float s, float v)
{
    const float h = mod(hueDegrees, 360.0) / 60.0;
    const float sextant = floor(h);
    const float f = h - sextant;
    const float p = v * (1.0 - s);
    const float q = v * (1.0 - s * f);
    const float t = v * (1.0 - s * (1.0 - f));
    switch (int(sextant)) {
    case 0: return vec3(v, t, p);
    case 1: return vec3(q, v, p);
    case 2: return vec3(p, v, t);
    case 3: return vec3(p, q, v);
    case 4: return vec3(t, p, v);
    default: return vec3(v, p, q);
    }
}

vec3 acesCurve(vec3 v)
{
    return (v * (v + 0.0245786) - 0.000090537) / (v * (0.983729 * v + 0.4329510) + 0.238081);
}

vec3 hableCurve(vec3 v)
{
    const float A = ctes.filmicHable.A;
    const float B = ctes.filmicHable.B;
    const float C = ctes.filmicHable.C;
    const float D = ctes.filmicHable.D;
    const float E = ctes.filmicHable.E;
    const float F = ctes.filmicHable.F;
    return (v * (A * v + C * B) + D * E) / (v * (A * v + B) + D * F) - E / F;
}

vec3 tonemapXyz(vec3 xyz)
{
    switch (ctes.tmType) {
    case 1u: {
        const mat3 m1Rows = mat3(0.59719, 0.35458, 0.04823,
                                       0.07600, 0.90834, 0.01566,
                                       0.02840, 0.13383, 0.83777);
        const mat3 m2Rows = mat3(1.60475, -0.53108, -0.07367,
                                       -0.10208, 1.10813, -0.00605,
                                       -0.00327, -0.07276, 1.07602);
        const vec3 rgb = xyzToRgb(xyz * ctes.aces.exposureBias) * m1Rows;
        return rgbToXyz(acesCurve(rgb) * m2Rows);
    }
    case 2u: {
        const vec3 rgb = xyzToRgb(xyz) * ctes.filmicHable.exposureBias;
        return rgbToXyz(hableCurve(rgb)) * ctes.filmicHable.invWhite;
    }
    case 3u: {
        // A negative luminance has no power; it shows as black.
        const float y = pow(max(xyz.y * ctes.falsecolor.exposureBias, 0.0), ctes.falsecolor.gamma);
        vec3 rgb;
        if (y < 0.1)
            rgb = hsvToRgb(240.0, 1.0, 1.0) * max(0.0, 10.0 * y);
        else if (y < 1.0)
            rgb = hsvToRgb(mix(240.0, 60.0, (y - 0.1) / 0.9), 1.0, 1.0);
        else
            rgb = hsvToRgb(mix(60.0, 0.0, min(y, 2.0) - 1.0), 1.0, 1.0);
        return rgbToXyz(rgb);
    }
    default: {
        const vec3 biased = xyz * ctes.reinhard.exposureBias;
        const float scale = (1.0 + biased.y * ctes.reinhard.burn) / (1.0 + biased.y);
        return biased * scale;
    }
    }
}

// The pixel's chromaticity carrying luminance L x factor: XYZ x L x factor / Y.
// A pixel without luminance is black, and so is a luminance that is not a
// number (a sub-pixel merged over no samples): multiplying it by a zero
// factor would still give NaN.
vec3 replaceLuminance(vec3 pixelXyz, float luminance, float factor)
{
    if (!(pixelXyz.y > 1.0e-24) || isnan(luminance) || isinf(luminance))
        return vec3(0.0);
    return pixelXyz * (luminance * (factor / pixelXyz.y));
}

vec3 tonemapToRgb(vec3 xyz)
{
    return xyzToRgb(tonemapXyz(xyz));
}
