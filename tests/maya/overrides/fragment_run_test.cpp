// What the texture types' shade fragments compute: each type's GLSL and HLSL
// function, as its override registers it, runs on the machine's Vulkan
// device (Mesa's processor device will do) under the validation layer,
// inside a compute shader that calls it once per case of a table and stores
// every output. The results are held against the textures' computations
// written below from their definitions, not from the fragments' code. The
// file textures' texture is a stand-in that returns the point it is sampled
// at, so the colour that comes back says where the fragment sampled.

#include "gpu_context_support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "overrides/fragment_code.h"
#include "overrides/override_support.h"

namespace {

using fragment_code::Compiled;
using fragment_code::Compiler;
using fragment_code::Field;
using fragment_code::FragmentCode;

// Parameter or output name -> its components.
using Values = std::map<std::string, std::vector<double>>;

// Single precision: a handful of operations on values below 16 keep within
// a few units of 2^-20, so 1e-5 holds. Where the fragment turns a colour or a
// point, Vulkan allows its sine and cosine (of angles within -pi..pi) 2^-11
// of absolute error each, which the turn multiplies by values below 2 and
// adds up over two or three terms: 4e-3.
constexpr double kTolerance = 1e-5;
constexpr double kTurnTolerance = 4e-3;

// What the stand-in texture returns at the point (s, t): (s, t, 0.25) with
// alpha 0.625.
constexpr double kSampleBlue = 0.25;
constexpr double kSampleAlpha = 0.625;

unsigned width(const std::string& type)
{
    if (type == "float2")
        return 2;
    if (type == "float3")
        return 3;
    if (type == "texture2" || type == "sampler")
        return 0;
    return 1;
}

// The compute shader around the function, in its GLSL or its HLSL form:
// case i reads its parameters from the input buffer at i times their width,
// in the function's order, and writes every output at i times theirs. For a
// function that samples, the texture becomes the stand-in above (in HLSL an
// object whose Sample returns it, the sampler a plain number).
std::string computeStage(const FragmentCode& code, bool glsl)
{
    const std::string vec2 = glsl ? "vec2(" : "float2(";
    const std::string vec3 = glsl ? "vec3(" : "float3(";
    const std::string input = glsl ? "caseInputs.v[in0 + " : "caseInputs[in0 + ";
    const std::string output = glsl ? "caseOutputs.v[out0 + " : "caseOutputs[out0 + ";
    unsigned inputs = 0;
    std::string args;
    bool samples = false;
    for (const Field& p : code.parameters) {
        const unsigned n = width(p.type);
        const std::string at = input + std::to_string(inputs) + "u]";
        std::string arg;
        if (p.type == "texture2") {
            samples = true;
            arg = glsl ? "0" : "standInTexture";
        } else if (p.type == "sampler") {
            if (glsl)
                continue; // GLSL's sampler2D carries it
            arg = "0";
        } else if (p.type == "bool") {
            arg = at + " != 0.0";
        } else if (p.type == "int") {
            arg = "int(" + at + ")";
        } else if (n == 1) {
            arg = at;
        } else {
            arg = (n == 2 ? vec2 : vec3) + at;
            for (unsigned k = 1; k < n; ++k)
                arg += ", " + input + std::to_string(inputs + k) + "u]";
            arg += ")";
        }
        inputs += n;
        args += (args.empty() ? "" : ", ") + arg;
    }
    const std::string sample = std::to_string(kSampleBlue) + ", " + std::to_string(kSampleAlpha);
    std::string text;
    if (glsl) {
        text = "#version 450\n"
               "layout(local_size_x_id = 0, local_size_y_id = 1, local_size_z = 1) in;\n"
               "layout(std430, set = 0, binding = 0) readonly buffer CaseInputs { float v[]; } caseInputs;\n"
               "layout(std430, set = 0, binding = 1) writeonly buffer CaseOutputs { float v[]; } caseOutputs;\n"
               "layout(push_constant) uniform CaseRun { uint cases; } caseRun;\n";
        if (samples)
            text += "vec4 sampledAt(vec2 at) { return vec4(at, " + sample
                + "); }\n#define sampler2D int\n#define texture(map, at) sampledAt(at)\n";
    } else {
        text = "[[vk::binding(0, 0)]] StructuredBuffer<float> caseInputs;\n"
               "[[vk::binding(1, 0)]] RWStructuredBuffer<float> caseOutputs;\n"
               "struct CaseRun { uint cases; };\n"
               "[[vk::push_constant]] ConstantBuffer<CaseRun> caseRun;\n";
        if (samples)
            text += "struct StandInTexture {\n    float unused;\n"
                    "    float4 Sample(int s, float2 at) { return float4(at, "
                + sample + "); }\n};\n#define Texture2D StandInTexture\n#define sampler int\n";
    }
    if (!code.structure.empty())
        text += code.declaration.at(glsl ? "GLSL" : "HLSL");
    text += code.source.at(glsl ? "GLSL" : "HLSL");
    unsigned outputs = 0;
    std::string stores;
    for (const Field& m : code.members) {
        const std::string value = code.structure.empty() ? std::string("r") : "r." + m.name;
        const unsigned n = width(m.type);
        for (unsigned k = 0; k < n; ++k)
            stores += "    " + output + std::to_string(outputs + k) + "u] = " + value
                + (n == 1 ? std::string() : std::string(".") + "xyz"[k]) + ";\n";
        outputs += n;
    }
    const std::string head = glsl ? "void main()\n{\n    const uint i = gl_GlobalInvocationID.x;\n"
                                  : "[numthreads(" + std::to_string(ox::tovra::kBufferWorkgroup.n)
            + ", 1, 1)]\nvoid main(uint3 id : SV_DispatchThreadID)\n{\n    const uint i = id.x;\n";
    return text + head + "    if (i >= caseRun.cases)\n        return;\n"
        + (samples && !glsl ? "    StandInTexture standInTexture;\n    standInTexture.unused = 0.0;\n" : "")
        + "    const uint in0 = i * " + std::to_string(inputs) + "u;\n    const uint out0 = i * "
        + std::to_string(outputs) + "u;\n    " + fragment_code::resultType(code, glsl) + " r = " + code.function
        + "(" + args + ");\n" + stores + "}\n";
}

class FragmentRun : public gpu_test::GpuContextTest {
protected:
    void SetUp() override
    {
        GpuContextTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        if (!Compiler::present())
            GTEST_SKIP() << "no glslangValidator at " << Compiler::program() << " (Debian: glslang-tools)";
        ASSERT_NO_FATAL_FAILURE(override_support::startHostWithDrawnTypes());
        m_runner.emplace(context());
    }
    void TearDown() override
    {
        m_runner.reset();
        tovra_host::resetHost();
        GpuContextTest::TearDown();
    }

    // The type's function, in GLSL and in HLSL, run on each case: one output
    // record per case and language, none for a language whose shader did not
    // compile or run (a failure is reported).
    std::map<std::string, std::vector<Values>> run(const std::string& type, const std::vector<Values>& cases)
    {
        const FragmentCode code = fragment_code::fragmentCode(type);
        std::vector<float> inputs;
        for (const Values& c : cases)
            for (const Field& p : code.parameters) {
                const unsigned n = width(p.type);
                if (n == 0)
                    continue;
                const auto value = c.find(p.name);
                if (value == c.end() || value->second.size() != n) {
                    ADD_FAILURE() << "a case without " << n << " values for " << p.name;
                    return {};
                }
                inputs.insert(inputs.end(), value->second.begin(), value->second.end());
            }
        unsigned outputWidth = 0;
        for (const Field& m : code.members)
            outputWidth += width(m.type);

        std::map<std::string, std::vector<Values>> byLanguage;
        for (const bool glsl : {true, false}) {
            const std::string language = glsl ? "GLSL" : "HLSL";
            const std::string stage = computeStage(code, glsl);
            const Compiled compiled = glsl
                ? m_compiler.compile(type + ".comp", stage, {"-V", "--target-env", "vulkan1.0", "-S", "comp"}, true)
                : m_compiler.compile(type + ".hlsl", stage,
                      {"-D", "-V", "--target-env", "vulkan1.0", "-e", "main", "-S", "comp"}, true);
            if (!compiled.ok) {
                ADD_FAILURE() << language << "\n" << compiled.log << stage;
                continue;
            }
            ox::tovra::SpirvCode spirv;
            spirv.resize(compiled.spirv.size());
            std::memcpy(spirv.data(), compiled.spirv.data(), compiled.spirv.size());
            std::vector<gpu_test::ShaderBuffer> buffers = {gpu_test::ShaderBuffer::floats(inputs),
                gpu_test::ShaderBuffer::floats(
                    std::vector<float>(cases.size() * outputWidth, std::numeric_limits<float>::quiet_NaN()))};
            const ox::u32 count = ox::u32(cases.size());
            if (!m_runner->run1d(spirv, buffers, &count, sizeof count, count)) {
                ADD_FAILURE() << language << ": the compute shader did not run\n" << stage;
                continue;
            }
            std::vector<Values>& results = byLanguage[language];
            results.resize(cases.size());
            std::size_t at = 0;
            for (Values& result : results)
                for (const Field& m : code.members)
                    for (unsigned k = 0; k < width(m.type); ++k)
                        result[m.name].push_back(buffers[1].at(at++));
        }
        return byLanguage;
    }

private:
    Compiler m_compiler;
    std::optional<gpu_test::ProgramRunner> m_runner;
};

std::string describe(const Values& values)
{
    std::string text;
    for (const auto& [name, components] : values) {
        text += name + "=(";
        for (std::size_t k = 0; k < components.size(); ++k)
            text += (k ? "," : "") + std::to_string(components[k]);
        text += ") ";
    }
    return text;
}

// Every case's outputs, in both languages, against the expected ones of
// compute.
template <typename Compute>
void expectOutputs(const std::vector<Values>& cases, const std::map<std::string, std::vector<Values>>& results,
    Compute compute, double tolerance)
{
    for (const char* language : {"GLSL", "HLSL"}) {
        SCOPED_TRACE(language);
        ASSERT_EQ(results.count(language), 1u);
        const std::vector<Values>& got = results.at(language);
        ASSERT_EQ(got.size(), cases.size());
        for (std::size_t i = 0; i < cases.size(); ++i)
            for (const auto& [name, components] : compute(cases[i])) {
                ASSERT_EQ(got[i].count(name), 1u) << name;
                const std::vector<double>& value = got[i].at(name);
                ASSERT_EQ(value.size(), components.size()) << name;
                for (std::size_t k = 0; k < components.size(); ++k)
                    EXPECT_NEAR(value[k], components[k], tolerance)
                        << name << "[" << k << "] of case " << i << ": " << describe(cases[i]);
            }
    }
}

// Cases made of a base and, per case, the parameters that differ.
std::vector<Values> casesOf(const Values& base, const std::vector<Values>& changes)
{
    std::vector<Values> out;
    for (const Values& change : changes) {
        Values c = base;
        for (const auto& [name, value] : change)
            c[name] = value;
        out.push_back(c);
    }
    return out;
}

double fraction(double x) { return x - std::floor(x); }
bool on(const Values& c, const char* name) { return c.at(name)[0] != 0.0; }

// ---- the textures' computations -----------------------------------------------------------

// color1 where exactly one of the fractional u and v is below one half, read
// (u < 1/2 and v >= 1/2) or (u >= 1/2 and v < 1/2); invert swaps the colours.
Values checker(const Values& c)
{
    const double u = fraction(c.at("uvCoord")[0]);
    const double v = fraction(c.at("uvCoord")[1]);
    const bool first = (u < 0.5 && v >= 0.5) || (u >= 0.5 && v < 0.5);
    return {{"outColor", c.at(first != on(c, "invert") ? "color1" : "color2")}};
}

// On a line when (u + w/2) mod (1/count) < w, w = thickness/count, per axis.
Values grid(const Values& c)
{
    const auto mod = [](double a, double b) { return a - b * std::floor(a / b); };
    const double fu = 1.0 / c.at("count")[0];
    const double fv = 1.0 / c.at("count")[1];
    const double wu = fu * c.at("thickness")[0];
    const double wv = fv * c.at("thickness")[1];
    const bool line = mod(c.at("uvCoord")[0] + wu / 2, fu) < wu || mod(c.at("uvCoord")[1] + wv / 2, fv) < wv;
    return {{"outColor", c.at(line != on(c, "invert") ? "color" : "background")}};
}

// Invert, turn about the grey axis by hue half-turns, contrast / saturation /
// brightness about the luminance, then clamp up to min and down to max.
Values rgbXform(const Values& c)
{
    std::vector<double> rgb = c.at("map");
    if (on(c, "invert"))
        for (double& x : rgb)
            x = 1 - x;
    const double hue = c.at("hue")[0];
    if (hue != 0) {
        const double pi = 3.14159265358979323846;
        const double co = std::cos(hue * pi);
        const double si = std::sin(hue * pi);
        const double f = (1 - co) / 3;
        const double g = std::sqrt(1.0 / 3) * si;
        const std::vector<double> x = rgb;
        rgb = {(co + f) * x[0] + (f - g) * x[1] + (f + g) * x[2], (f + g) * x[0] + (co + f) * x[1] + (f - g) * x[2],
            (f - g) * x[0] + (f + g) * x[1] + (co + f) * x[2]};
    }
    const double brightness = c.at("brightness")[0];
    const double contrast = c.at("contrast")[0];
    const double saturation = c.at("saturation")[0];
    if (brightness != 0 || contrast != 0 || saturation != 0) {
        const double k = 1 + contrast;
        const double s = 1 + saturation;
        const double luminance = 0.3086 * rgb[0] + 0.6094 * rgb[1] + 0.0820 * rgb[2];
        for (double& x : rgb)
            x = k * ((1 - s) * luminance + s * x - 0.5) + 0.5 + brightness;
    }
    for (double& x : rgb) {
        x = std::max(x, c.at("min")[0]);
        x = std::min(x, c.at("max")[0]);
    }
    return {{"outColor", rgb}, {"outVector", rgb}, {"outAlpha", {1.0}}};
}

bool oddTile(double x)
{
    const double r = std::fmod(std::floor(x), 2.0);
    return r == 1 || r == -1;
}

// The texture transform's steps, in their order.
Values texform(const Values& c)
{
    const std::vector<double>& repeat = c.at("repeat");
    const std::vector<double>& offset = c.at("offset");
    const std::vector<double>& center = c.at("center");
    const double rotate = c.at("rotate")[0];
    const bool decal = c.at("mode")[0] == 1;
    double u = c.at("uvCoord")[0];
    double v = 1 - c.at("uvCoord")[1];
    if (on(c, "flipU"))
        u = 1 - u;
    if (on(c, "flipV"))
        v = 1 - v;
    const double a = -rotate * 3.141592653589793238462 / 180;
    const auto turn = [&](double cu, double cv) {
        if (rotate == 0)
            return;
        const double du = u - cu;
        const double dv = v - cv;
        u = cu + du * std::cos(a) - dv * std::sin(a);
        v = cv + du * std::sin(a) + dv * std::cos(a);
    };
    if (decal) {
        u = u - offset[0] / repeat[0] - center[0];
        v = v - offset[1] / repeat[1] - center[1];
        turn(0, 0);
        u = u * repeat[0] + center[0];
        v = v * repeat[1] + center[1];
    } else {
        u = u * repeat[0] + offset[0];
        v = v * repeat[1] + offset[1];
        turn(center[0], center[1]);
    }
    const bool oddU = oddTile(u);
    const bool oddV = oddTile(v);
    const bool mirrorU = on(c, "mirrorU");
    if (mirrorU && oddU)
        u = 1 - u;
    if (oddV) {
        if (on(c, "mirrorV"))
            v = 1 - v;
        if (on(c, "stagger")) {
            if (!mirrorU)
                u += 0.5;
            else if (oddU)
                u = u - 0.5 < std::floor(u) ? (1 - u) - 0.5 : u - 0.5;
            else
                u = u + 0.5 > std::ceil(u) ? (1 - u) + 0.5 : u + 0.5;
        }
    }
    if (on(c, "wrapU"))
        u = fraction(u);
    if (on(c, "wrapV"))
        v = fraction(v);
    return {{"outUV", {u, v}}};
}

// Under a texture transform a point outside 0..1 shows the border (alpha 1);
// otherwise the fractional point is sampled, v flipped without a transform.
Values fileTexture(const Values& c)
{
    const double u = c.at("uvCoord")[0];
    const double v = c.at("uvCoord")[1];
    const bool transformed = on(c, "usesTovraTexform");
    if (transformed && (u < 0 || u > 1 || v < 0 || v > 1))
        return {{"outColor", c.at("borderColor")}, {"outAlpha", {1.0}}};
    const double s = fraction(u);
    const double t = transformed ? fraction(v) : 1 - fraction(v);
    return {{"outColor", {s, t, kSampleBlue}}, {"outAlpha", {kSampleAlpha}}};
}

// ---- the tables -----------------------------------------------------------------------------

const std::vector<double> kOff = {0};
const std::vector<double> kOn = {1};

TEST_F(FragmentRun, TheCheckerTakesColorOneWhereOneFractionIsBelowAHalf)
{
    const Values base = {{"color1", {0.1, 0.2, 0.3}}, {"color2", {0.9, 0.8, 0.7}}, {"invert", kOff}};
    std::vector<Values> changes;
    // Each quadrant, both sides of the halves, other tiles and negative ones.
    for (const std::vector<double>& uv : std::vector<std::vector<double>>{{0.25, 0.25}, {0.25, 0.75}, {0.75, 0.25},
             {0.75, 0.75}, {0.5, 0.5}, {0.5, 0.49}, {0.49, 0.5}, {0.0, 0.0}, {0.49, 0.49}, {1.25, 2.75},
             {-0.25, 0.25}, {-0.75, -0.25}, {-1.5, -0.5}, {3.5, -2.0}})
        for (const std::vector<double>& invert : {kOff, kOn})
            changes.push_back({{"uvCoord", uv}, {"invert", invert}});
    const std::vector<Values> cases = casesOf(base, changes);
    expectOutputs(cases, run("tovraChecker", cases), checker, kTolerance);
}

TEST_F(FragmentRun, TheColorIsItsColorAnywhere)
{
    const std::vector<Values> cases = {{{"color", {0.2, 0.4, 0.6}}, {"uvCoord", {0.3, 0.7}}},
        {{"color", {0.2, 0.4, 0.6}}, {"uvCoord", {-4.5, 12.25}}}, {{"color", {1.5, 0.0, 0.25}}, {"uvCoord", {0, 0}}}};
    expectOutputs(cases, run("tovraColor", cases), [](const Values& c) { return Values{{"outColor", c.at("color")}}; },
        kTolerance);
}

TEST_F(FragmentRun, TheGridDrawsLinesOfItsThicknessAtEveryCount)
{
    const Values base = {{"color", {0.9, 0.85, 0.8}}, {"background", {0.05, 0.1, 0.15}}, {"invert", kOff}};
    using Points = std::vector<std::vector<double>>;
    std::vector<Values> changes;
    // Lines 0.025 wide around the quarters: inside and just outside each
    // side of a line, in u and in v, across tiles and below 0.
    const Points even = {{0.1, 0.1}, {0.25, 0.1}, {0.1, 0.505}, {0.27, 0.1}, {0.2385, 0.6}, {0.2365, 0.6},
        {-0.01, 0.3}, {-0.02, 0.3}, {1.0, 3.3}, {0.6, 0.7385}, {0.0108, 0.1}, {0.1, 0.2608}, {0.7608, 0.1}};
    // Two columns 0.15 wide, five rows 0.01 wide.
    const Points uneven = {{0.5, 0.1}, {0.6, 0.1}, {0.3, 0.4}, {0.3, 0.41}, {0.3, 0.396}, {0.43, 0.1}, {0.9, 0.1},
        {0.7, -0.2}, {0.7, 0.8049}};
    for (const std::vector<double>& invert : {kOff, kOn}) {
        for (const auto& uv : even)
            changes.push_back({{"uvCoord", uv}, {"invert", invert}, {"count", {4, 4}}, {"thickness", {0.1, 0.1}}});
        for (const auto& uv : uneven)
            changes.push_back({{"uvCoord", uv}, {"invert", invert}, {"count", {2, 5}}, {"thickness", {0.3, 0.05}}});
    }
    const std::vector<Values> cases = casesOf(base, changes);
    expectOutputs(cases, run("tovraGrid", cases), grid, kTolerance);
}

TEST_F(FragmentRun, TheRgbXformInvertsTurnsTheHueSetsContrastAndClamps)
{
    const Values base = {{"map", {0.2, 0.5, 0.9}}, {"invert", kOff}, {"hue", {0}}, {"saturation", {0}},
        {"brightness", {0}}, {"contrast", {0}}, {"min", {0}}, {"max", {1}}};
    const std::vector<Values> plain = casesOf(base,
        {{}, {{"invert", kOn}}, {{"contrast", {0.5}}}, {{"saturation", {-1}}}, {{"saturation", {0.5}}},
            {{"brightness", {0.1}}}, {{"brightness", {-0.3}}, {"contrast", {-0.5}}},
            // The clamp: up to min, down to max, max winning when they cross.
            {{"min", {0.3}}, {"max", {0.6}}}, {{"map", {0.1, 0.5, 0.95}}, {"contrast", {2}}},
            {{"map", {0.1, 0.5, 0.95}}, {"contrast", {2}}, {"min", {-1}}, {"max", {2}}},
            {{"min", {0.7}}, {"max", {0.4}}}});
    expectOutputs(plain, run("tovraRgbXform", plain), rgbXform, kTolerance);
    const std::vector<Values> turned = casesOf(base,
        {{{"hue", {0.5}}}, {{"hue", {-0.25}}}, {{"hue", {1}}}, {{"hue", {-0.9}}}, {{"hue", {0.125}}, {"invert", kOn}},
            {{"hue", {0.3}}, {"saturation", {0.2}}, {"brightness", {0.05}}, {"contrast", {0.4}}, {"invert", kOn},
                {"min", {0.1}}, {"max", {0.8}}}});
    expectOutputs(turned, run("tovraRgbXform", turned), rgbXform, kTurnTolerance);
}

// A texture-transform case: a point and the settings that differ from the
// defaults.
Values texformCase(std::vector<double> uv, Values change)
{
    Values c = {{"mirrorU", kOff}, {"mirrorV", kOff}, {"wrapU", kOn}, {"wrapV", kOn}, {"stagger", kOff},
        {"repeat", {1, 1}}, {"offset", {0, 0}}, {"rotate", {0}}, {"mode", {-1}}, {"center", {0.5, 0.5}},
        {"flipU", kOff}, {"flipV", kOff}, {"uvCoord", uv}};
    for (const auto& [name, value] : change)
        c[name] = value;
    return c;
}

// The table must keep away from the rules' edges (tile borders, the stagger's
// choice, the wrap), where single and double precision may fall on either
// side: the expected point moves little for a nudge of the input.
void expectAwayFromEdges(const std::vector<Values>& cases)
{
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const std::vector<double> at = texform(cases[i]).at("outUV");
        for (const double nudge : {-1e-4, 1e-4})
            for (int axis : {0, 1}) {
                Values moved = cases[i];
                moved["uvCoord"][std::size_t(axis)] += nudge;
                const std::vector<double> near = texform(moved).at("outUV");
                ASSERT_LT(std::abs(near[0] - at[0]) + std::abs(near[1] - at[1]), 0.01)
                    << "case " << i << " lies on an edge: " << describe(cases[i]);
            }
    }
}

TEST_F(FragmentRun, TheTextureTransformsFlipRepeatTurnMirrorStaggerAndWrap)
{
    const Values stagger = {{"stagger", kOn}, {"repeat", {4, 4}}};
    const Values staggerMirror = {{"stagger", kOn}, {"mirrorU", kOn}, {"repeat", {4, 4}}};
    std::vector<Values> plain = {
        texformCase({0.3, 0.2}, {}),
        // Standard: repeat and offset, wrapped or not; every mode but 1.
        texformCase({0.35, 0.15}, {{"repeat", {3, 2}}, {"offset", {0.1, 0.2}}}),
        texformCase({0.35, 0.15}, {{"repeat", {3, 2}}, {"offset", {0.1, 0.2}}, {"wrapU", kOff}, {"wrapV", kOff}}),
        texformCase({0.35, 0.15}, {{"repeat", {3, 2}}, {"offset", {0.1, 0.2}}, {"mode", {0}}, {"wrapV", kOff}}),
        texformCase({0.35, 0.15}, {{"repeat", {3, 2}}, {"offset", {0.1, 0.2}}, {"mode", {2}}, {"wrapU", kOff}}),
        // Decal: the offset in repeats, scaled about the centre.
        texformCase({0.65, 0.3}, {{"mode", {1}}, {"repeat", {2, 2}}, {"offset", {0.2, 0.1}}}),
        texformCase({0.95, 0.05}, {{"mode", {1}}, {"repeat", {2, 3}}, {"offset", {0.2, 0.1}}, {"center", {0.4, 0.7}},
                                      {"wrapU", kOff}, {"wrapV", kOff}}),
        // Flips come before everything else.
        texformCase({0.3, 0.2}, {{"flipU", kOn}}),
        texformCase({0.3, 0.2}, {{"flipV", kOn}, {"repeat", {2, 2}}, {"wrapV", kOff}}),
        texformCase({0.3, 0.2}, {{"flipU", kOn}, {"flipV", kOn}, {"mode", {1}}, {"repeat", {3, 3}},
                                     {"wrapU", kOff}, {"wrapV", kOff}}),
        // Mirrors in odd tiles, even ones left alone, negative tiles odd too.
        texformCase({0.45, 0.2}, {{"mirrorU", kOn}, {"repeat", {3, 3}}}),
        texformCase({0.7, 0.2}, {{"mirrorU", kOn}, {"repeat", {3, 3}}}),
        texformCase({0.45, 0.2}, {{"mirrorV", kOn}, {"repeat", {3, 3}}}),
        texformCase({0.45, 0.55}, {{"mirrorV", kOn}, {"repeat", {3, 3}}}),
        texformCase({0.2, 0.3}, {{"mirrorU", kOn}, {"mirrorV", kOn}, {"offset", {-1.1, -2.2}}, {"wrapU", kOff},
                                     {"wrapV", kOff}}),
        texformCase({0.2, 0.3}, {{"mirrorU", kOn}, {"mirrorV", kOn}, {"offset", {-2.1, -1.15}}}),
        // Stagger: half a tile along u in odd v tiles, after the mirror.
        texformCase({0.1, 0.6}, stagger),
        texformCase({0.1, 0.9}, stagger),
        texformCase({0.1, 0.6}, {{"stagger", kOn}, {"repeat", {4, 4}}, {"wrapU", kOff}}),
        // With the mirror: an odd u tile, u - 0.5 below its floor, then
        // within it; an even one, u + 0.5 above its ceiling, then within it.
        texformCase({0.45, 0.6}, staggerMirror),
        texformCase({0.3, 0.6}, staggerMirror),
        texformCase({0.675, 0.6}, staggerMirror),
        texformCase({0.55, 0.6}, staggerMirror),
        texformCase({0.1, 0.4}, stagger), // an even v tile: no stagger
    };
    for (const double u : {0.45, 0.3, 0.675, 0.55})
        plain.push_back(
            texformCase({u, 0.6}, {{"stagger", kOn}, {"mirrorU", kOn}, {"repeat", {4, 4}}, {"wrapU", kOff}}));
    const std::vector<Values> turned = {
        texformCase({0.3, 0.2}, {{"rotate", {30}}}),
        texformCase({0.3, 0.2}, {{"rotate", {30}}, {"center", {0.4, 0.6}}, {"wrapU", kOff}, {"wrapV", kOff}}),
        texformCase({0.3, 0.2}, {{"rotate", {-75}}, {"repeat", {2, 3}}, {"offset", {0.1, -0.2}}, {"wrapU", kOff},
                                     {"wrapV", kOff}}),
        texformCase({0.65, 0.3}, {{"rotate", {45}}, {"mode", {1}}, {"repeat", {2, 2}}, {"offset", {0.2, 0.1}},
                                      {"wrapU", kOff}, {"wrapV", kOff}}),
        texformCase({0.65, 0.3}, {{"rotate", {120}}, {"mode", {1}}, {"repeat", {2, 2}}, {"center", {0.3, 0.2}}}),
        texformCase({0.3, 0.2}, {{"rotate", {30}}, {"repeat", {3, 3}}, {"mirrorU", kOn}, {"mirrorV", kOn},
                                     {"stagger", kOn}}),
    };
    ASSERT_NO_FATAL_FAILURE(expectAwayFromEdges(plain));
    ASSERT_NO_FATAL_FAILURE(expectAwayFromEdges(turned));
    for (const char* type : {"tovraTexform", "tovraMayaTexform"}) {
        SCOPED_TRACE(type);
        expectOutputs(plain, run(type, plain), texform, kTolerance);
        expectOutputs(turned, run(type, turned), texform, kTurnTolerance);
    }
}

TEST_F(FragmentRun, TheFileTexturesShowTheBorderOutsideATransformElseRepeatAndFlipV)
{
    std::vector<Values> changes;
    using Points = std::vector<std::vector<double>>;
    // Inside, on the edges, and outside on each side.
    for (const auto& uv : Points{{0.3, 0.2}, {0.0, 0.0}, {1.0, 1.0}, {1.0, 0.0}, {0.0, 1.0}, {1.25, -0.25},
             {-0.6, 2.9}, {0.5, -0.1}, {-0.01, 0.5}, {0.5, 1.01}, {1.2, 0.5}, {3.75, 4.5}})
        for (const std::vector<double>& transformed : {kOff, kOn})
            changes.push_back({{"uvCoord", uv}, {"usesTovraTexform", transformed}});
    const std::vector<Values> cases = casesOf({{"borderColor", {0.7, 0.1, 0.4}}}, changes);
    for (const char* type : {"tovraFileTexture", "tovraBumpMap", "tovraDisplacementMap", "tovraNormalMap"}) {
        SCOPED_TRACE(type);
        expectOutputs(cases, run(type, cases), fileTexture, kTolerance);
    }
}

} // namespace
