// The shade fragments of the texture types drawn with their own fragments, as
// the viewport's fragment manager takes them: one XML document per function
// fragment, output struct fragment and fragment graph.
//
// The documents are written from one description per fragment (its parameters
// with types and defaults, its outputs, its code): the graph repeats the
// function's parameters, and the code is written once with HLSL types and
// turned into GLSL by renaming them, so the three stay in step. Cg and HLSL
// share one text; in GLSL the texture and its sampler are one sampler2D.

#include <string>
#include <vector>

#include "tovra_nodes/node_classes_overrides.h"
#include "src/node_type_info.h"

namespace ox::tovra_maya::nodes {

namespace {

// Turns C++ descriptions of texture shaders into the XML that registers them. makeFragments picks
// a function description and, except for the texture transform, a struct description from the node
// type, then has functionFragment, structFragment and graphFragment write the documents. The graph
// wires the function's output into the struct fragment, so the names made in makeFragments have to
// be the same in all three texts. Shader bodies carry the placeholders RESULT and SAMPLE(uv),
// which are replaced as plain text while the function document is written.
struct Parameter {
    const char* type; // fragment type: float, float2, float3, bool, int, texture2, sampler
    const char* name;
    // Null keeps the parameter out of the values block, as for the UV, the texture and the
    // sampler, which have no literal default.
    const char* value; // default as the fragment writes it; null for none
};

// The UV input every texture fragment but the colour transform takes.
const Parameter kUv = {"float2", "uvCoord", nullptr};

// One field of an output struct. The XML output line keeps the fragment type, while the struct
// declaration for GLSL has it renamed, so float3 appears there as vec3.
struct Member {
    const char* type;
    const char* name;
    const char* semantic; // null for none
};

// Filled by position in the brace lists below, so the order of the fields here is the order of the
// values there.
struct FunctionDescription {
    const char* description;
    std::vector<Parameter> parameters; // in the order the function takes them
    const char* versions[3];           // Cg, HLSL, GLSL
    // Starts at the opening brace, because signature() supplies the line before it. Besides RESULT
    // it may use SAMPLE(uv), spelled exactly so, which needs a local named uv and parameters named
    // map and textureSampler.
    const char* body;                  // HLSL types; RESULT is the return type
    // Graph defaults that differ from the function's (name, value).
    std::vector<std::pair<const char*, const char*>> graphValues;
};

struct StructDescription {
    const char* description;
    std::vector<Member> members;
};

// The search resumes behind the inserted text, so a replacement that contains the searched text is
// not replaced again. The searched text must not be empty: an empty one matches at every position
// and the loop would not end.
void replaceAll(std::string& text, const std::string& from, const std::string& to)
{
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
}

// Works on raw text, not on tokens, so it also changes identifiers that contain one of these
// words; function and parameter names must therefore avoid them. For example, "return float2(u,
// v);" becomes "return vec2(u, v);". The sampled texture is the sampler2D parameter, which has to
// be called map.
std::string glsl(std::string code)
{
    replaceAll(code, "float2", "vec2");
    replaceAll(code, "float3", "vec3");
    replaceAll(code, "float4", "vec4");
    replaceAll(code, "frac(", "fract(");
    replaceAll(code, "SAMPLE(uv)", "texture(map, uv)");
    return code;
}

// The types are already HLSL, so only the sampling call is replaced, here by the method of the
// texture object with its separate sampler. Cg receives the same result.
std::string hlsl(std::string code)
{
    replaceAll(code, "SAMPLE(uv)", "map.Sample(textureSampler, uv)");
    return code;
}

// Maps a fragment type to the type written in the shader's parameter list. Only the texture needs
// a different word in both languages; float3 becomes vec3 for GLSL, and float, bool and int pass
// through unchanged.
std::string codeType(const char* type, bool glslCode)
{
    const std::string t = type;
    if (t == "texture2")
        return glslCode ? "sampler2D" : "Texture2D";
    if (t == "sampler")
        return "sampler";
    return glslCode ? glsl(t) : t;
}

// Writes the function's first line from the same parameter list that produces the XML properties,
// so both have the same names and order. The result type is taken as given: a float2 result is
// renamed later, when functionFragment passes the whole GLSL text through glsl().
std::string signature(const std::string& result, const std::string& name, const std::vector<Parameter>& parameters,
    bool glslCode)
{
    std::string text = result + " " + name + "(";
    bool first = true;
    for (const Parameter& p : parameters) {
        if (glslCode && std::string(p.type) == "sampler")
            continue; // the sampler2D carries it
        // The comma depends on what has been written, not on the position in the list, so a
        // skipped sampler leaves no stray comma behind.
        text += (first ? "" : ", ") + codeType(p.type, glslCode) + " " + p.name;
        first = false;
    }
    return text + ")\n";
}

// One property line; uvCoord is the varying UV of the host's UV semantic.
std::string property(const Parameter& p, const std::string& ref)
{
    std::string line = std::string("        <") + p.type + " name=\"" + p.name + "\"";
    // The function document passes no ref. The graph passes "function.parameter", which forwards
    // its own property of that name to the function inside it.
    if (!ref.empty())
        line += " ref=\"" + ref + "\"";
    // Recognised by name alone, so a texture coordinate has to be called uvCoord to receive the
    // surface's UVs.
    if (std::string(p.name) == "uvCoord")
        line += " semantic=\"mayaUvCoordSemantic\" flags=\"varyingInputParam\"";
    return line + " />\n";
}

// Writes the defaults, with an override matched by name taking precedence. The colour transform's
// map shows it: the function document says 0.5,0.5,0.5, and the graph, which passes graphValues,
// says 0,0,0.
std::string values(const std::vector<Parameter>& parameters,
    const std::vector<std::pair<const char*, const char*>>& overrides)
{
    std::string text = "    <values>\n";
    for (const Parameter& p : parameters) {
        const char* value = p.value;
        for (const auto& [name, other] : overrides)
            if (std::string(name) == p.name)
                value = other;
        // Tested after the overrides, so an override could also give a value to a parameter whose
        // own default is null.
        if (value)
            text += std::string("        <") + p.type + " name=\"" + p.name + "\" value=\"" + value + "\" />\n";
    }
    return text + "    </values>\n";
}

// The CDATA section lets shader code keep its < and && unescaped. The source must not contain the
// sequence that closes such a section, or the document would end early.
std::string implementation(const char* language, const char* version, const std::string& function,
    const std::string& source)
{
    return std::string("        <implementation render=\"OGSRenderer\" language=\"") + language
        + "\" lang_version=\"" + version + "\">\n            <function_name val=\"" + function
        + "\" />\n            <source><![CDATA[\n" + source + "]]></source>\n        </implementation>\n";
}

// A function fragment; its output is the struct "output" of the output struct
// fragment, or (structure empty) the float2 outUV.
std::string functionFragment(const std::string& name, const std::string& structure, const FunctionDescription& d)
{
    // Without a structure the function returns the coordinate itself, as the texture transform
    // does; otherwise it returns the struct that structFragment declares under this very name.
    const std::string result = structure.empty() ? "float2" : structure;
    std::string text = "<fragment uiName=\"" + name + "\" name=\"" + name
        + "\" type=\"plumbing\" class=\"ShadeFragment\" version=\"1.0\">\n";
    text += std::string("    <description><![CDATA[") + d.description + "]]></description>\n";
    text += "    <properties>\n";
    for (const Parameter& p : d.parameters)
        text += property(p, std::string());
    text += "    </properties>\n";
    text += values(d.parameters, {});
    text += "    <outputs>\n";
    text += structure.empty() ? std::string("        <float2 name=\"outUV\" />\n")
                              : "        <struct name=\"output\" struct_name=\"" + structure + "\" />\n";
    text += "    </outputs>\n    <implementation>\n";
    std::string body = d.body;
    // Matching is case-sensitive, so in "RESULT result;" only the type is replaced and the
    // variable keeps its name. It is done before the language versions split, so both get the same
    // type.
    replaceAll(body, "RESULT", result);
    // The signature is built separately for each language because the GLSL one drops the sampler,
    // which a renaming of the finished text could not do.
    const std::string shared = hlsl(signature(result, name, d.parameters, false) + body);
    const std::string glslSource = glsl(signature(result, name, d.parameters, true) + body);
    text += implementation("Cg", d.versions[0], name, shared);
    text += implementation("HLSL", d.versions[1], name, shared);
    text += implementation("GLSL", d.versions[2], name, glslSource);
    return text + "    </implementation>\n</fragment>\n";
}

// Describes a fragment that only declares a type and passes it through: the struct comes in as a
// property, goes out as an alias, and its members are listed as outputs of their own.
std::string structFragment(const std::string& name, const StructDescription& d)
{
    std::string text = "<fragment uiName=\"" + name + "\" name=\"" + name
        + "\" type=\"structure\" class=\"ShadeFragment\" version=\"1.0\">\n";
    text += std::string("    <description><![CDATA[") + d.description + "]]></description>\n";
    // The property has the same name as the fragment itself, which is why graphFragment connects
    // to the structure name written twice, with a dot between.
    text += "    <properties>\n        <struct name=\"" + name + "\" struct_name=\"" + name
        + "\" />\n    </properties>\n";
    text += "    <values>\n    </values>\n";
    text += "    <outputs>\n        <alias name=\"" + name + "\" struct_name=\"" + name + "\" />\n";
    for (const Member& m : d.members)
        text += std::string("        <") + m.type + " name=\"" + m.name + "\""
            + (m.semantic ? std::string(" semantic=\"") + m.semantic + "\"" : std::string()) + " />\n";
    text += "    </outputs>\n    <implementation>\n";
    // The semantics stay in the XML outputs above; the declaration holds plain types and names.
    std::string declaration = "struct " + name + " {\n";
    for (const Member& m : d.members)
        declaration += std::string("    ") + m.type + " " + m.name + ";\n";
    declaration += "};\n";
    const char* languages[3][2] = {{"Cg", "2.1"}, {"HLSL", "11.0"}, {"GLSL", "3.0"}};
    for (const auto& [language, version] : languages) {
        // One declaration serves Cg and HLSL, and only GLSL needs its vector types renamed. The
        // function name is left empty because there is no code to call.
        const std::string code = std::string(language) == "GLSL" ? glsl(declaration) : declaration;
        text += std::string("        <implementation render=\"OGSRenderer\" language=\"") + language
            + "\" lang_version=\"" + version + "\">\n            <function_name val=\"\" />\n"
            + "            <declaration name=\"" + name + "\"><![CDATA[\n" + code
            + "]]></declaration>\n        </implementation>\n";
    }
    return text + "    </implementation>\n</fragment>\n";
}

// Joins the two fragments into the graph that a node uses. It takes the same description as the
// function document, so each function parameter appears as a property of the graph under the same
// name.
std::string graphFragment(const std::string& name, const std::string& function, const std::string& structure,
    const FunctionDescription& d)
{
    std::string text = "<fragment_graph name=\"" + name + "\" ref=\"" + name
        + "\" class=\"FragmentGraph\" version=\"1.0\">\n";
    text += "    <fragments>\n        <fragment_ref name=\"" + function + "\" ref=\"" + function
        + "\" />\n        <fragment_ref name=\"" + structure + "\" ref=\"" + structure + "\" />\n    </fragments>\n";
    // The function's output is the one called "output" in functionFragment; renaming it there
    // breaks this connection.
    text += "    <connections>\n        <connect from=\"" + function + ".output\" to=\"" + structure + "."
        + structure + "\" />\n    </connections>\n";
    text += "    <properties>\n";
    for (const Parameter& p : d.parameters)
        text += property(p, function + "." + p.name);
    text += "    </properties>\n";
    // The graph has its own defaults, taken from the function's unless graphValues names another.
    text += values(d.parameters, d.graphValues);
    text += "    <outputs>\n        <struct name=\"output\" ref=\"" + structure + "." + structure
        + "\" />\n    </outputs>\n</fragment_graph>\n";
    return text;
}

// ---- the fragments' descriptions ------------------------------------------------------------

const FunctionDescription& fileTextureFunction()
{
    // Without a transform, uv (1.25, 0.3) wraps to (0.25, 0.3) and is flipped to (0.25, 0.7). With
    // one, the same u of 1.25 lies outside the tile and gives borderColor with alpha 1. The
    // override sets usesTovraTexform, because it depends on what is connected to uvCoord and not
    // on an attribute.
    static const FunctionDescription d = {"Simple file texture fragment",
        {kUv, {"float3", "borderColor", "0,0,0"}, {"texture2", "map", nullptr}, {"sampler", "textureSampler", nullptr},
            {"bool", "usesTovraTexform", "false"}},
        {"2.100000", "11.000000", "3.0"},
        // Outside 0..1 under a texture transform: the border. Otherwise the
        // texture repeats; the transform already flips v, so only a texture
        // without one flips it here.
        "{\n"
        "    RESULT result;\n"
        "    float2 uv = uvCoord;\n"
        "    if (usesTovraTexform && (uv.x < 0.0 || uv.x > 1.0 || uv.y < 0.0 || uv.y > 1.0)) {\n"
        "        result.outColor = borderColor;\n"
        "        result.outAlpha = 1.0;\n"
        "        return result;\n"
        "    }\n"
        "    uv = uv - floor(uv);\n"
        "    if (!usesTovraTexform)\n"
        "        uv.y = 1.0 - uv.y;\n"
        "    float4 texel = SAMPLE(uv);\n"
        "    result.outColor = texel.rgb;\n"
        "    result.outAlpha = texel.a;\n"
        "    return result;\n"
        "}\n",
        {}};
    return d;
}

// Each UV tile is cut into four quarters. At (0.25, 0.75) and (0.75, 0.25) the result is color1,
// at (0.25, 0.25) and (0.75, 0.75) it is color2, and invert swaps them. Subtracting the floor
// keeps the pattern going for negative coordinates too: -0.75 becomes 0.25.
const FunctionDescription& checkerFunction()
{
    static const FunctionDescription d = {"Checker procedural texture fragment",
        {{"float3", "color1", "0.0,0.58824,0.644"}, {"float3", "color2", "1,1,1"}, {"bool", "invert", "false"}, kUv},
        {"2.1", "11.0", "3.0"},
        "{\n"
        "    float2 uv = uvCoord - floor(uvCoord);\n"
        "    bool first = (uv.x < 0.5 && uv.y >= 0.5) || (uv.x >= 0.5 && uv.y < 0.5);\n"
        "    if (invert)\n"
        "        first = !first;\n"
        "    RESULT result;\n"
        "    result.outColor = first ? color1 : color2;\n"
        "    return result;\n"
        "}\n",
        {}};
    return d;
}

const FunctionDescription& colorFunction()
{
    static const FunctionDescription d = {"Color procedural texture fragment",
        {{"float3", "color", "0.5,0.5,0.5"}, kUv}, {"2.1", "11.0", "3.0"},
        "{\n"
        "    RESULT result;\n"
        "    result.outColor = color;\n"
        "    return result;\n"
        "}\n",
        {}};
    return d;
}

const FunctionDescription& gridFunction()
{
    static const FunctionDescription d = {"Grid procedural texture fragment",
        {{"float3", "color", "0.8,0.8,0.8"}, {"float3", "background", "0.2,0.2,0.2"}, {"bool", "invert", "false"},
            {"float2", "count", "4,4"}, {"float2", "thickness", "0.1,0.1"}, kUv},
        {"2.1", "11.0", "3.0"},
        // mod as a - b floor(a / b) in every language.
        "{\n"
        "    float fu = 1.0 / count.x;\n"
        "    float fv = 1.0 / count.y;\n"
        "    float wu = fu * thickness.x;\n"
        "    float wv = fv * thickness.y;\n"
        "    float au = uvCoord.x + wu * 0.5;\n"
        "    float av = uvCoord.y + wv * 0.5;\n"
        "    bool onGrid = (au - fu * floor(au / fu)) < wu || (av - fv * floor(av / fv)) < wv;\n"
        "    if (invert)\n"
        "        onGrid = !onGrid;\n"
        "    RESULT result;\n"
        "    result.outColor = onGrid ? color : background;\n"
        "    return result;\n"
        "}\n",
        {}};
    return d;
}

// The order matters: invert, hue, then saturation, contrast and brightness, and the clamp last.
// Hue turns the colour about the grey axis by hue times 180 degrees; each row of the matrix adds
// up to co + 3f = 1, so greys stay as they are. The luminance weights also add up to 1, and a
// saturation of -1 leaves pure grey. Contrast scales around 0.5: with contrast 1 and nothing else,
// 0.75 becomes 2 * 0.25 + 0.5 = 1. If min exceeds max, max wins.
const FunctionDescription& rgbXformFunction()
{
    // min and max are the node's attribute names, so the code clamps without
    // the functions of those names.
    static const FunctionDescription d = {"RgbXform procedural texture fragment",
        {{"float3", "map", "0.5,0.5,0.5"}, {"bool", "invert", "false"}, {"float", "hue", "0"},
            {"float", "saturation", "0"}, {"float", "brightness", "0"}, {"float", "contrast", "0"},
            {"float", "min", "0"}, {"float", "max", "1"}},
        {"2.1", "11.0", "3.0"},
        "{\n"
        "    float3 rgb = map;\n"
        "    if (invert)\n"
        "        rgb = float3(1.0, 1.0, 1.0) - rgb;\n"
        "    if (hue != 0.0) {\n"
        "        float co = cos(hue * 3.14159265358979323846);\n"
        "        float si = sin(hue * 3.14159265358979323846);\n"
        "        float f = (1.0 - co) / 3.0;\n"
        "        float g = sqrt(1.0 / 3.0) * si;\n"
        "        float3 c = rgb;\n"
        "        rgb.x = (co + f) * c.x + (f - g) * c.y + (f + g) * c.z;\n"
        "        rgb.y = (f + g) * c.x + (co + f) * c.y + (f - g) * c.z;\n"
        "        rgb.z = (f - g) * c.x + (f + g) * c.y + (co + f) * c.z;\n"
        "    }\n"
        "    if (brightness != 0.0 || contrast != 0.0 || saturation != 0.0) {\n"
        "        float k = 1.0 + contrast;\n"
        "        float s = 1.0 + saturation;\n"
        "        float L = 0.3086 * rgb.x + 0.6094 * rgb.y + 0.0820 * rgb.z;\n"
        "        rgb = k * ((1.0 - s) * L + s * rgb - 0.5) + 0.5 + brightness;\n"
        "    }\n"
        "    rgb.x = rgb.x < min ? min : rgb.x;\n"
        "    rgb.y = rgb.y < min ? min : rgb.y;\n"
        "    rgb.z = rgb.z < min ? min : rgb.z;\n"
        "    rgb.x = rgb.x > max ? max : rgb.x;\n"
        "    rgb.y = rgb.y > max ? max : rgb.y;\n"
        "    rgb.z = rgb.z > max ? max : rgb.z;\n"
        "    RESULT result;\n"
        "    result.outAlpha = 1.0;\n"
        "    result.outVector = rgb;\n"
        "    result.outColor = rgb;\n"
        "    return result;\n"
        "}\n",
        {{"map", "0,0,0"}}};
    return d;
}

// Returns a changed coordinate rather than a colour, to be connected to a texture's uvCoord. v is
// turned over at the start, which is why the file texture does not flip it again. Decal mode
// scales and rotates about the centre, and divides the offset by repeat because the later
// multiplication brings it back to its full size. Any mode other than 1, including the default -1,
// scales first, then adds the offset, then rotates.
const FunctionDescription& texformFunction()
{
    // With repeat 2 and mirrorU, a u of 0.6 becomes 1.2, which lies in odd tile 1; 1 - 1.2 = -0.2
    // then wraps to 0.8, the mirror image of 0.2. The parity formula also holds left of zero: tile
    // -1 gives -1 - 2 * floor(-0.5) = 1, so odd. Stagger moves odd rows by half a tile, and takes
    // the mirrored direction of the tile into account.
    static const FunctionDescription d = {"Tovra texform procedural texture fragment",
        {{"bool", "mirrorU", "false"}, {"bool", "mirrorV", "false"}, {"bool", "wrapU", "true"},
            {"bool", "wrapV", "true"}, {"bool", "stagger", "false"}, {"float2", "repeat", "1,1"},
            {"float2", "offset", "0,0"}, {"float", "rotate", "0"}, {"int", "mode", "-1"},
            {"float2", "center", "0.5,0.5"}, {"bool", "flipU", "false"}, {"bool", "flipV", "false"}, kUv},
        {"2.1", "11.0", "3.0"},
        // Rotation by -rotate degrees about the centre; tile parities are taken
        // once, before the mirror and stagger rules change u and v.
        "{\n"
        "    bool decal = (mode == 1);\n"
        "    float u = uvCoord.x;\n"
        "    float v = 1.0 - uvCoord.y;\n"
        "    if (flipU)\n"
        "        u = 1.0 - u;\n"
        "    if (flipV)\n"
        "        v = 1.0 - v;\n"
        "    float a = -rotate * 3.141592653589793238462 / 180.0;\n"
        "    float ca = cos(a);\n"
        "    float sa = sin(a);\n"
        "    if (decal) {\n"
        "        u = u - offset.x / repeat.x - center.x;\n"
        "        v = v - offset.y / repeat.y - center.y;\n"
        "        if (rotate != 0.0) {\n"
        "            float ru = u * ca - v * sa;\n"
        "            v = u * sa + v * ca;\n"
        "            u = ru;\n"
        "        }\n"
        "        u = u * repeat.x + center.x;\n"
        "        v = v * repeat.y + center.y;\n"
        "    } else {\n"
        "        u = u * repeat.x + offset.x;\n"
        "        v = v * repeat.y + offset.y;\n"
        "        if (rotate != 0.0) {\n"
        "            float du = u - center.x;\n"
        "            float dv = v - center.y;\n"
        "            u = center.x + du * ca - dv * sa;\n"
        "            v = center.y + du * sa + dv * ca;\n"
        "        }\n"
        "    }\n"
        "    float tu = floor(u);\n"
        "    float tv = floor(v);\n"
        "    bool oddU = (tu - 2.0 * floor(tu * 0.5)) == 1.0;\n"
        "    bool oddV = (tv - 2.0 * floor(tv * 0.5)) == 1.0;\n"
        "    if (mirrorU && oddU)\n"
        "        u = 1.0 - u;\n"
        "    if (oddV) {\n"
        "        if (mirrorV)\n"
        "            v = 1.0 - v;\n"
        "        if (stagger) {\n"
        "            if (!mirrorU)\n"
        "                u = u + 0.5;\n"
        "            else if (oddU)\n"
        "                u = (u - 0.5 < floor(u)) ? (1.0 - u) - 0.5 : u - 0.5;\n"
        "            else\n"
        "                u = (u + 0.5 > ceil(u)) ? (1.0 - u) + 0.5 : u + 0.5;\n"
        "        }\n"
        "    }\n"
        "    if (wrapU)\n"
        "        u = u - floor(u);\n"
        "    if (wrapV)\n"
        "        v = v - floor(v);\n"
        "    return float2(u, v);\n"
        "}\n",
        {}};
    return d;
}

// The member names must be the ones the function body assigns, here outColor and outAlpha, since
// the body is compiled against this declaration.
const StructDescription kFileTextureStruct = {"Struct output for simple file texture fragment",
    {{"float3", "outColor", "mayaCMSemantic"}, {"float", "outAlpha", nullptr}}};
const StructDescription kCheckerStruct = {"Struct output for simple checker texture fragment",
    {{"float3", "outColor", nullptr}}};
const StructDescription kColorStruct = {"Struct output for simple color texture fragment",
    {{"float3", "outColor", nullptr}}};
const StructDescription kGridStruct = {"Struct output for simple grid texture fragment",
    {{"float3", "outColor", nullptr}}};
// The colour is offered twice, as a vector and as a colour, and the body fills both from the same
// value.
const StructDescription kRgbXformStruct = {"Struct output for simple rgbXform texture fragment",
    {{"float", "outAlpha", nullptr}, {"float3", "outVector", nullptr}, {"float3", "outColor", nullptr}}};

} // namespace

// Makes the names and texts for one node type without touching the viewport; registerFragments
// hands them over later. File textures and transforms are recognised through their base types as
// well, the procedural textures only by their exact name.
ShaderFragments TextureShadingOverride::makeFragments(const NodeTypeInfo& type)
{
    const std::string name = type.mayaTypeName.asChar();
    ShaderFragments made;
    // Names are derived from the node type, so types that share a description still register
    // separate fragments. tovraGrid gives tovraGridShaderFragment, tovraGridShaderFragmentOutput
    // and tovraGridShaderGraph.
    const std::string function = name + "ShaderFragment";
    made.function = MString(function.c_str());
    const Group group = groupOf(type);
    // A transform is a single function fragment, so its structure and graph stay empty;
    // registerFragments treats this group apart for the same reason.
    if (group == Group::TextureTransform) {
        made.functionText = ox::String(functionFragment(function, std::string(), texformFunction()).c_str());
        return made;
    }
    const FunctionDescription* description = nullptr;
    const StructDescription* structure = nullptr;
    if (group == Group::FileTexture) {
        description = &fileTextureFunction();
        structure = &kFileTextureStruct;
    } else if (name == "tovraChecker") {
        description = &checkerFunction();
        structure = &kCheckerStruct;
    } else if (name == "tovraColor") {
        description = &colorFunction();
        structure = &kColorStruct;
    } else if (name == "tovraGrid") {
        description = &gridFunction();
        structure = &kGridStruct;
    } else if (name == "tovraRgbXform") {
        description = &rgbXformFunction();
        structure = &kRgbXformStruct;
    } else {
        // A fresh value is returned and not made, whose function name is already set:
        // registerFragments takes an empty function name as the sign that there is nothing to
        // register.
        return ShaderFragments(); // a procedural texture without fragments of its own draws nothing
    }
    const std::string output = name + "ShaderFragmentOutput";
    const std::string graph = name + "ShaderGraph";
    made.structure = MString(output.c_str());
    made.graph = MString(graph.c_str());
    made.functionText = ox::String(functionFragment(function, output, *description).c_str());
    made.structureText = ox::String(structFragment(output, *structure).c_str());
    made.graphText = ox::String(graphFragment(graph, function, output, *description).c_str());
    return made;
}

} // namespace ox::tovra_maya::nodes
