// Every texture type's shade-fragment function compiles, in GLSL and in
// HLSL, inside a fragment shader of its own: the output struct's declaration,
// the function, uniforms of its parameters' types, the UV as the varying
// input and an entry point that calls the function and uses every member of
// its result. The Cg texts are held to be the HLSL ones (one code for both);
// nothing here compiles Cg, for which the machine has no compiler.

#include <gtest/gtest.h>

#include <string>

#include "overrides/fragment_code.h"
#include "overrides/override_support.h"

namespace {

using fragment_code::Compiled;
using fragment_code::Compiler;
using fragment_code::Field;
using fragment_code::FragmentCode;
using FragmentCompile = override_support::DrawnTypesTest;

// The oldest GLSL of the core profile with texture() and in/out variables.
std::string glslStage(const FragmentCode& code, const std::string& function)
{
    std::string text = "#version 330\n";
    if (!code.structure.empty())
        text += code.declaration.at("GLSL");
    text += function;
    std::string args;
    for (const Field& p : code.parameters) {
        const std::string type = fragment_code::glslType(p.type);
        if (type.empty())
            continue;
        text += (p.name == "uvCoord" ? "in " : "uniform ") + type + " p_" + p.name + ";\n";
        args += (args.empty() ? "" : ", ") + std::string("p_") + p.name;
    }
    return text + "out vec4 fragmentColor;\nvoid main()\n{\n    " + fragment_code::resultType(code, true) + " r = "
        + code.function + "(" + args + ");\n    fragmentColor = " + fragment_code::foldedResult(code, true)
        + ";\n}\n";
}

std::string hlslStage(const FragmentCode& code, const std::string& function)
{
    std::string text;
    if (!code.structure.empty())
        text += code.declaration.at("HLSL");
    text += function;
    std::string args;
    std::string input;
    for (const Field& p : code.parameters) {
        if (p.name == "uvCoord")
            input = "float2 p_uvCoord : TEXCOORD0";
        else
            text += fragment_code::hlslType(p.type) + " p_" + p.name + ";\n";
        args += (args.empty() ? "" : ", ") + std::string("p_") + p.name;
    }
    return text + "float4 main(" + input + ") : SV_Target\n{\n    " + fragment_code::resultType(code, false) + " r = "
        + code.function + "(" + args + ");\n    return " + fragment_code::foldedResult(code, false) + ";\n}\n";
}

const std::vector<std::string> kGlslOptions = {"-l"};
const std::vector<std::string> kHlslOptions = {"-D", "-V", "-e", "main", "-S", "frag"};

TEST_F(FragmentCompile, EveryGlslAndHlslFunctionCompilesInAFragmentShader)
{
    if (!Compiler::present())
        GTEST_SKIP() << "no glslangValidator at " << Compiler::program() << " (Debian: glslang-tools)";
    Compiler compiler;
    for (const std::string& type : fragment_code::fragmentTypes()) {
        SCOPED_TRACE(type);
        const FragmentCode code = fragment_code::fragmentCode(type);
        ASSERT_FALSE(code.parameters.empty());
        ASSERT_FALSE(code.members.empty());
        ASSERT_EQ(code.source.size(), 3u) << "Cg, HLSL and GLSL";
        EXPECT_EQ(code.source.at("Cg"), code.source.at("HLSL")) << "Cg and HLSL share one code";
        if (!code.structure.empty()) {
            ASSERT_EQ(code.declaration.size(), 3u);
            EXPECT_EQ(code.declaration.at("Cg"), code.declaration.at("HLSL"));
        }
        const std::string glsl = glslStage(code, code.source.at("GLSL"));
        const Compiled glslCompiled = compiler.compile(type + ".frag", glsl, kGlslOptions);
        EXPECT_TRUE(glslCompiled.ok) << glslCompiled.log << glsl;
        const std::string hlsl = hlslStage(code, code.source.at("HLSL"));
        const Compiled hlslCompiled = compiler.compile(type + ".hlsl", hlsl, kHlslOptions, true);
        EXPECT_TRUE(hlslCompiled.ok) << hlslCompiled.log << hlsl;
    }
}

// The stages above are checked, not only parsed: a function that names a
// member its struct lacks, or that lost its closing brace, is refused.
TEST_F(FragmentCompile, AFunctionWithAFaultIsRefused)
{
    if (!Compiler::present())
        GTEST_SKIP() << "no glslangValidator at " << Compiler::program() << " (Debian: glslang-tools)";
    Compiler compiler;
    const FragmentCode code = fragment_code::fragmentCode("tovraChecker");
    for (const char* language : {"GLSL", "HLSL"}) {
        SCOPED_TRACE(language);
        const std::string source = code.source.at(language);
        ASSERT_NE(source.find("result.outColor"), std::string::npos);
        std::string unknownMember = source;
        unknownMember.replace(unknownMember.find("result.outColor"), 15, "result.outColour");
        std::string unclosed = source.substr(0, source.rfind('}'));
        for (const std::string& faulty : {unknownMember, unclosed}) {
            const bool glsl = std::string(language) == "GLSL";
            const Compiled compiled = glsl
                ? compiler.compile("faulty.frag", glslStage(code, faulty), kGlslOptions)
                : compiler.compile("faulty.hlsl", hlslStage(code, faulty), kHlslOptions, true);
            EXPECT_FALSE(compiled.ok) << faulty;
            EXPECT_NE(compiled.log.find("ERROR"), std::string::npos) << compiled.log;
        }
    }
}

} // namespace
