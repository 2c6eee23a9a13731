// The film and camera response operator and its built-in curves.

#include <cmath>
#include <limits>
#include <set>
#include <string>

#include <gtest/gtest.h>

#include <ox/log.h>
#include <tovra_sdk/tovra_sdk.h>

#include "engine/image/film_response.h"
#include "engine/image/film_response_curves.h"
#include "material_test_support.h"

namespace {

using ox::String;
using ox::tovra::CameraResponseFunctions;
using ox::tovra::kFilmResponseModelCount;
using ox::tovra::kFilmResponseSampleCount;
using ox::tovra::Triple;

Triple xyzOf(float r, float g, float b)
{
    Triple xyz;
    return ox::tovra::rgbToXyz(xyz, Triple(r, g, b));
}

TEST(FilmResponseCurves, AxisAndCurvesAreAscendingFromZeroToOne)
{
    const float* axis = ox::tovra::filmResponseAxis();
    for (ox::u32 i = 0; i < kFilmResponseSampleCount; ++i)
        ASSERT_EQ(axis[i], float(i) / 1023.0f);
    for (ox::u32 m = 0; m < kFilmResponseModelCount; ++m) {
        for (ox::u32 c = 0; c < 3; ++c) {
            const float* curve = ox::tovra::filmResponseCurve(m, c);
            ASSERT_NE(curve, nullptr);
            EXPECT_EQ(curve[0], 0.0f) << ox::tovra::filmResponseModelNames[m];
            EXPECT_EQ(curve[kFilmResponseSampleCount - 1], 1.0f) << ox::tovra::filmResponseModelNames[m];
            for (ox::u32 i = 1; i < kFilmResponseSampleCount; ++i)
                ASSERT_GE(curve[i], curve[i - 1]) << ox::tovra::filmResponseModelNames[m] << " " << i;
        }
        const bool shared = ox::tovra::filmResponseCurve(m, 0) == ox::tovra::filmResponseCurve(m, 1) &&
                            ox::tovra::filmResponseCurve(m, 1) == ox::tovra::filmResponseCurve(m, 2);
        EXPECT_EQ(shared, ox::tovra::filmResponseIsOneCurve(m)) << ox::tovra::filmResponseModelNames[m];
    }
    EXPECT_EQ(ox::tovra::filmResponseCurve(kFilmResponseModelCount, 0), nullptr);
    EXPECT_EQ(ox::tovra::filmResponseCurve(0, 3), nullptr);
}

TEST(FilmResponseCurves, NamesMatchTheNodeDefinition)
{
    std::set<std::string> ours;
    int oneCurve = 0;
    for (ox::u32 m = 0; m < kFilmResponseModelCount; ++m) {
        ours.insert(ox::tovra::filmResponseModelNames[m]);
        EXPECT_EQ(ox::tovra::findFilmResponseModel(ox::tovra::filmResponseModelNames[m]), ox::i32(m));
        oneCurve += ox::tovra::filmResponseIsOneCurve(m) ? 1 : 0;
    }
    EXPECT_EQ(ours.size(), size_t(kFilmResponseModelCount));
    EXPECT_EQ(oneCurve, 37);
    EXPECT_EQ(ox::tovra::findFilmResponseModel("kodachrome_64cd"), -1);

    material_test::NodeScope node("cameraResponse");
    ASSERT_TRUE(node.node);
    const ox::tovra_sdk::Input model = node.in("model");
    EXPECT_EQ(std::string(model.asString().buf()), "KODACHROME_64CD");
    std::set<std::string> offered;
    for (ox::u64 i = 0; i < model.enumItemCount(); ++i)
        offered.insert(model.enumItem(i).strValue().buf());
    EXPECT_EQ(offered, ours);
}

TEST(FilmResponseCurves, GammaEntries)
{
    const float* axis = ox::tovra::filmResponseAxis();
    const ox::i32 identity = ox::tovra::findFilmResponseModel("GAMMAPLUS1_0");
    const ox::i32 square = ox::tovra::findFilmResponseModel("GAMMAPLUS2_0");
    const ox::i32 fifth = ox::tovra::findFilmResponseModel("GAMMAPLUS0_2");
    for (ox::u32 i = 0; i < kFilmResponseSampleCount; i += 31) {
        EXPECT_EQ(ox::tovra::filmResponseCurve(ox::u32(identity), 0)[i], axis[i]);
        EXPECT_NEAR(ox::tovra::filmResponseCurve(ox::u32(square), 1)[i], axis[i] * axis[i], 1e-7f);
        EXPECT_NEAR(ox::tovra::filmResponseCurve(ox::u32(fifth), 2)[i], std::pow(double(axis[i]), 0.2), 1e-6);
    }
}

TEST(CameraResponse, ModelNameIsTrimmedAndUpperCased)
{
    CameraResponseFunctions op;
    EXPECT_EQ(std::string(op.modelName().buf()), "KODACHROME_64CD");
    EXPECT_EQ(op.exposure(), 100.0f);
    EXPECT_EQ(op.burn(), 1.0f);
    EXPECT_TRUE(op.setModel(String(" gammaplus2_0 "), 1.0f, 0.0f));
    EXPECT_TRUE(op.setModel(String(" kodachrome_64cd "), 2.0f, 0.5f));
    EXPECT_EQ(std::string(op.modelName().buf()), "KODACHROME_64CD");
    const ox::u32 kodachrome = ox::u32(ox::tovra::findFilmResponseModel("KODACHROME_64CD"));
    EXPECT_EQ(op.curve(0).data(), ox::tovra::filmResponseCurve(kodachrome, 0));
    EXPECT_EQ(op.curve(2).data(), ox::tovra::filmResponseCurve(kodachrome, 2));
    EXPECT_TRUE(op.curve(0).borrowed());
    EXPECT_EQ(op.irradianceAxis().size(), ox::u64(kFilmResponseSampleCount));
    EXPECT_EQ(op.exposure(), 2.0f);
    EXPECT_EQ(op.burn(), 0.5f);
}

std::string lastLogged;
void keepLast(void*, ox::LogType, const char* text)
{
    lastLogged = text;
}

TEST(CameraResponse, UnknownModelKeepsTheCurvesAndLogs)
{
    CameraResponseFunctions op;
    ASSERT_TRUE(op.setModel(String("GAMMAPLUS2_0"), 1.0f, 1.0f));
    const float* before = op.curve(1).data();
    int context = 0;
    ox::flushStartupMessages(); // deliver to subscribers, not the start-up buffer
    ox::subscribeLog(&context, keepLast);
    EXPECT_FALSE(op.setModel(String("no such film"), 3.0f, 0.25f));
    ox::unsubscribeLog(&context);
    EXPECT_NE(lastLogged.find("Camera response model 'NO SUCH FILM' not found."), std::string::npos) << lastLogged;
    EXPECT_EQ(op.curve(1).data(), before);
    EXPECT_EQ(op.exposure(), 3.0f);
    EXPECT_EQ(op.burn(), 0.25f);
}

TEST(CameraResponse, LookupBisectsAndInterpolates)
{
    const float* axis = ox::tovra::filmResponseAxis();
    const float* curve = ox::tovra::filmResponseCurve(ox::u32(ox::tovra::findFilmResponseModel("PORTRA_400NCCD")), 1);
    const ox::u64 n = kFilmResponseSampleCount;
    // 0.5 lies between samples 511 and 512.
    const float t = (0.5f - axis[511]) / (axis[512] - axis[511]);
    EXPECT_NEAR(t, (0.5 - 511.0 / 1023.0) * 1023.0, 1e-4);
    EXPECT_EQ(CameraResponseFunctions::lookup(0.5f, axis, curve, n), (1.0f - t) * curve[511] + t * curve[512]);
    // Exactly on a sample, at and beyond the ends.
    EXPECT_EQ(CameraResponseFunctions::lookup(axis[700], axis, curve, n), curve[700]);
    EXPECT_EQ(CameraResponseFunctions::lookup(0.0f, axis, curve, n), curve[0]);
    EXPECT_EQ(CameraResponseFunctions::lookup(-3.0f, axis, curve, n), curve[0]);
    EXPECT_EQ(CameraResponseFunctions::lookup(1.0f, axis, curve, n), curve[n - 1]);
    EXPECT_EQ(CameraResponseFunctions::lookup(7.0f, axis, curve, n), curve[n - 1]);
    // Every interval is found: the midpoint of each interpolates its ends.
    for (ox::u64 j = 0; j + 1 < n; j += 37) {
        const float x = 0.5f * (axis[j] + axis[j + 1]);
        const float y = CameraResponseFunctions::lookup(x, axis, curve, n);
        EXPECT_GE(y, curve[j]);
        EXPECT_LE(y, curve[j + 1]);
    }
}

TEST(CameraResponse, BlackAndIdentityCurves)
{
    CameraResponseFunctions op;
    ASSERT_TRUE(op.setModel(String("GAMMAPLUS1_0"), 1.0f, 0.0f));
    Triple in = xyzOf(0.25f, 0.5f, 0.75f);
    Triple out;
    op.apply(out, in);
    for (int i = 0; i < 3; ++i)
        EXPECT_NEAR(out[i], in[i], 1e-5f);

    ASSERT_TRUE(op.setModel(String("KODACHROME_64CD"), 1.0f, 0.0f));
    Triple black(0.0f, 0.0f, 0.0f);
    op.apply(out, black);
    EXPECT_EQ(out, Triple(0.0f, 0.0f, 0.0f));
    Triple negative = xyzOf(-1.0f, -0.5f, -2.0f);
    op.apply(out, negative);
    EXPECT_EQ(out, Triple(0.0f, 0.0f, 0.0f));
    const float nan = std::numeric_limits<float>::quiet_NaN();
    Triple notANumber(nan, nan, nan);
    op.apply(out, notANumber);
    EXPECT_EQ(out, Triple(0.0f, 0.0f, 0.0f));
}

TEST(CameraResponse, SaturatedPixelsAndBurn)
{
    CameraResponseFunctions op;
    const float* axis = ox::tovra::filmResponseAxis();
    const ox::u32 model = ox::u32(ox::tovra::findFilmResponseModel("AGFACOLOR_VISTA_200CD"));
    const ox::u64 n = kFilmResponseSampleCount;
    // Linear sRGB (2, 1, 0.5): red at the top of its curve, green and blue at
    // the curve values of 0.5 and 0.25.
    const float g = CameraResponseFunctions::lookup(0.5f, axis, ox::tovra::filmResponseCurve(model, 1), n);
    const float b = CameraResponseFunctions::lookup(0.25f, axis, ox::tovra::filmResponseCurve(model, 2), n);
    for (float burn : {0.0f, 1.0f, 0.5f}) {
        ASSERT_TRUE(op.setModel(String("AGFACOLOR_VISTA_200CD"), 1.0f, burn));
        Triple in = xyzOf(2.0f, 1.0f, 0.5f);
        const Triple untouched = in;
        Triple out;
        op.apply(out, in);
        EXPECT_EQ(in, untouched);
        Triple rgb;
        ox::tovra::xyzToRgb(rgb, out);
        const float scale = burn * 2.0f + (1.0f - burn);
        EXPECT_NEAR(rgb.x, 1.0f * scale, 2e-4f) << burn;
        EXPECT_NEAR(rgb.y, g * scale, 2e-4f) << burn;
        EXPECT_NEAR(rgb.z, b * scale, 2e-4f) << burn;
    }
    // Exposure scales the input before the curves.
    ASSERT_TRUE(op.setModel(String("GAMMAPLUS1_0"), 4.0f, 0.0f));
    Triple in = xyzOf(0.05f, 0.1f, 0.2f);
    Triple out;
    op.apply(out, in);
    Triple rgb;
    ox::tovra::xyzToRgb(rgb, out);
    EXPECT_NEAR(rgb.x, 0.2f, 1e-4f);
    EXPECT_NEAR(rgb.z, 0.8f, 1e-4f);
}

} // namespace
