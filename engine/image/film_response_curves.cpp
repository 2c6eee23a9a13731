#include "engine/image/film_response_curves.h"

#include <cmath>
#include <cstring>
#include <memory>
#include <mutex>

namespace ox::tovra {

const char* const filmResponseModelNames[kFilmResponseModelCount] = {
    "ADVANTIX_100CD", "ADVANTIX_200CD", "ADVANTIX_400CD", "AGFACOLOR_FUTURA_100CD", "AGFACOLOR_FUTURA_200CD",
    "AGFACOLOR_FUTURA_400CD", "AGFACOLOR_FUTURAII_100CD", "AGFACOLOR_FUTURAII_200CD", "AGFACOLOR_FUTURAII_400CD",
    "AGFACOLOR_HDC_100_PLUSCD", "AGFACOLOR_HDC_400_PLUSCD", "AGFACOLOR_HDC_200_PLUSCD", "AGFACOLOR_OPTIMAII_100CD",
    "AGFACOLOR_OPTIMAII_200CD", "AGFACOLOR_ULTRA_050_CD", "AGFACOLOR_VISTA_100CD", "AGFACOLOR_VISTA_200CD",
    "AGFACOLOR_VISTA_400CD", "AGFACOLOR_VISTA_800CD", "AGFAPAN_APX_400_SCD", "AGFAPAN_APX_400CD",
    "AGFAPAN_APX_100CD", "AGFAPAN_APX_025CD", "AGFACHROME_CTPRECISA_100CD", "AGFACHROME_CTPRECISA_200CD",
    "AGFA_SCALA_200XCDSTANDARD", "AGFA_SCALA_200XCDPUSH3", "AGFA_SCALA_200XCDPUSH2", "AGFA_SCALA_200XCDPUSH1",
    "AGFA_SCALA_200XPULL1", "AGFACHROME_RSX2_050CD", "AGFACHROME_RSX2_100CD", "AGFACHROME_RSX2_200CD",
    "EASTMAN_DOUBLE_X_NEGCD12MIN", "EASTMAN_DOUBLE_X_NEGCD6MIN", "EASTMAN_DOUBLE_X_NEGCD5MIN",
    "EASTMAN_DOUBLE_X_NEGCD4MIN", "GOLD_100CD", "GOLD_200CD", "MAX_ZOOM_800CD", "PORTRA_100TCD", "PORTRA_160NCCD",
    "PORTRA_160VCCD", "PORTRA_800CD", "PORTRA_400VCCD", "PORTRA_400NCCD", "EKTACHROME_100_PLUSCD",
    "EKTACHROME_320TCD", "EKTACHROME_400XCD", "EKTACHROME_64CD", "EKTACHROME_64TCD", "EKTACHROME_E100SCD",
    "EKTACHROME_100CD", "KODACHROME_200CD", "KODACHROME_25", "KODACHROME_64CD", "F125CD", "F250CD", "F400CD",
    "FCICD", "KAI0311CD", "KAF2001CD", "KAF3000CD", "KAI0372CD", "KAI1010CD", "GAMMAPLUS0_2", "GAMMAPLUS0_4",
    "GAMMAPLUS0_6", "GAMMAPLUS0_8", "GAMMAPLUS1_0", "GAMMAPLUS1_2", "GAMMAPLUS1_4", "GAMMAPLUS1_6", "GAMMAPLUS1_8",
    "GAMMAPLUS2_0", "GAMMAPLUS2_2", "GAMMAPLUS2_4", "GAMMAPLUS2_6", "DSCS315_1", "DSCS315_2", "DSCS315_3",
    "DSCS315_4", "DSCS315_5", "DSCS315_6", "FP2900Z", "SONY_DXC_9000", "OPTURA981111", "OPTURA981111_SLRR",
    "OPTURA981113", "OPTURA981114",
};

namespace {

const char* const kOneCurveModels[] = {
    "AGFAPAN_APX_400_SCD", "AGFAPAN_APX_400CD", "AGFAPAN_APX_100CD", "AGFAPAN_APX_025CD",
    "AGFA_SCALA_200XCDSTANDARD", "AGFA_SCALA_200XCDPUSH3", "AGFA_SCALA_200XCDPUSH2", "AGFA_SCALA_200XCDPUSH1",
    "AGFA_SCALA_200XPULL1", "EASTMAN_DOUBLE_X_NEGCD12MIN", "EASTMAN_DOUBLE_X_NEGCD6MIN",
    "EASTMAN_DOUBLE_X_NEGCD5MIN", "EASTMAN_DOUBLE_X_NEGCD4MIN", "KAI0311CD", "KAF2001CD", "KAF3000CD", "KAI0372CD",
    "KAI1010CD", "GAMMAPLUS0_2", "GAMMAPLUS0_4", "GAMMAPLUS0_6", "GAMMAPLUS0_8", "GAMMAPLUS1_0", "GAMMAPLUS1_2",
    "GAMMAPLUS1_4", "GAMMAPLUS1_6", "GAMMAPLUS1_8", "GAMMAPLUS2_0", "GAMMAPLUS2_2", "GAMMAPLUS2_4", "GAMMAPLUS2_6",
    "DSCS315_5", "SONY_DXC_9000", "OPTURA981111", "OPTURA981111_SLRR", "OPTURA981113", "OPTURA981114",
};

constexpr const char* kGammaPrefix = "GAMMAPLUS";

// FNV-1a of the name: a fixed, platform-independent seed per model.
u64 nameHash(const char* name)
{
    u64 h = 1469598103934665603ull;
    for (const char* p = name; *p != 0; ++p) {
        h ^= u64(u8(*p));
        h *= 1099511628211ull;
    }
    return h;
}

// Two numbers in [0, 1) taken from different bits of the hash.
double hashUnit(u64 h, int which)
{
    return double((h >> (which * 21)) & 0x1fffff) / double(1u << 21);
}

struct Tables {
    float axis[kFilmResponseSampleCount];
    // Three curves per model; one-curve models fill only the first and point
    // the other two channels at it.
    float curves[kFilmResponseModelCount][3][kFilmResponseSampleCount];
    float* channel[kFilmResponseModelCount][3];
    // A model's curves are computed when it is first asked for: every
    // sensor starts with one model, and all 90 would take a few milliseconds
    // of pow and exp in every process.
    std::once_flag built[kFilmResponseModelCount];
};

// The gamma entries are B = E^γ with γ read from the name ("GAMMAPLUS1_4" is
// γ = 1.4); 1.0 is the identity.
void fillGamma(float* curve, const float* axis, double gamma)
{
    for (u32 i = 0; i < kFilmResponseSampleCount; ++i)
        curve[i] = gamma == 1.0 ? axis[i] : float(std::pow(double(axis[i]), gamma));
}

// A smooth film-like curve: a power toe rolled into an exponential shoulder,
// B = (1 - exp(-a E^g)) / (1 - exp(-a)), exactly 0 at E = 0 and 1 at E = 1.
void fillFilm(float* curve, const float* axis, double g, double a)
{
    const double norm = 1.0 / (1.0 - std::exp(-a));
    for (u32 i = 0; i < kFilmResponseSampleCount; ++i)
        curve[i] = float((1.0 - std::exp(-a * std::pow(double(axis[i]), g))) * norm);
    curve[0] = 0.0f;
    curve[kFilmResponseSampleCount - 1] = 1.0f;
}

// The curves are smooth parametric shapes standing in for measured data:
// each entry's toe (power g) and shoulder (a) are fixed by its name, and
// colour entries spread g slightly between the channels, the way the three
// dye layers of a colour film respond differently.
void buildModel(Tables& t, u32 m)
{
    const u64 prefixLength = std::strlen(kGammaPrefix);
    const char* name = filmResponseModelNames[m];
    float(*curves)[kFilmResponseSampleCount] = t.curves[m];
    const bool one = filmResponseIsOneCurve(m);
    if (std::strncmp(name, kGammaPrefix, prefixLength) == 0) {
        const char* digits = name + prefixLength; // "d_d"
        const double gamma = double(digits[0] - '0') + 0.1 * double(digits[2] - '0');
        fillGamma(curves[0], t.axis, gamma);
    } else {
        const u64 h = nameHash(name);
        const double g = 0.4 + 0.45 * hashUnit(h, 0);
        const double a = 0.5 + 2.5 * hashUnit(h, 1);
        const double spread = 0.02 + 0.06 * hashUnit(h, 2);
        if (one) {
            fillFilm(curves[0], t.axis, g, a);
        } else {
            fillFilm(curves[0], t.axis, g * (1.0 - spread), a);
            fillFilm(curves[1], t.axis, g, a);
            fillFilm(curves[2], t.axis, g * (1.0 + spread), a);
        }
    }
    for (u32 c = 0; c < 3; ++c)
        t.channel[m][c] = one ? curves[0] : curves[c];
}

std::unique_ptr<Tables> buildAxis()
{
    auto t = std::make_unique<Tables>();
    for (u32 i = 0; i < kFilmResponseSampleCount; ++i)
        t->axis[i] = float(i) / 1023.0f;
    return t;
}

Tables& tables()
{
    static const std::unique_ptr<Tables> built = buildAxis();
    return *built;
}

} // namespace

i32 findFilmResponseModel(const char* name)
{
    if (name == nullptr)
        return -1;
    for (u32 m = 0; m < kFilmResponseModelCount; ++m)
        if (std::strcmp(name, filmResponseModelNames[m]) == 0)
            return i32(m);
    return -1;
}

bool filmResponseIsOneCurve(u32 model)
{
    if (model >= kFilmResponseModelCount)
        return false;
    for (const char* name : kOneCurveModels)
        if (std::strcmp(name, filmResponseModelNames[model]) == 0)
            return true;
    return false;
}

float* filmResponseAxis()
{
    return tables().axis;
}

float* filmResponseCurve(u32 model, u32 channel)
{
    if (model >= kFilmResponseModelCount || channel >= 3)
        return nullptr;
    Tables& t = tables();
    std::call_once(t.built[model], [&] { buildModel(t, model); });
    return t.channel[model][channel];
}

} // namespace ox::tovra
