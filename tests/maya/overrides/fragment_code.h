#pragma once
// The code of the texture types' shade fragments as a shader compiler sees
// it: each type's function fragment and output struct, taken from the
// documents its override hands the host's fragment manager, their functions
// and struct declarations per language, and glslangValidator run on a
// shader made of them. Nothing here compiles the Cg texts: the machine has
// no Cg compiler.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <maya/MObject.h>

#include <tovra_host/host.h>
#include <tovra_host/viewport_session.h>

namespace fragment_code {

namespace fs = std::filesystem;

// A property of a fragment or a member of its output struct: the fragment
// type (float, float2, float3, bool, int, texture2, sampler) and the name.
struct Field {
    std::string type;
    std::string name;
    std::string element; // the whole element
};

struct FragmentCode {
    std::string type;      // the node type
    std::string function;  // the function fragment, and the function's name
    std::string structure; // the output struct; empty for the texture transforms, whose output is outUV
    std::vector<Field> parameters; // the function's, in the order it takes them
    std::vector<Field> members;    // the output struct's, in order; outUV for the texture transforms
    std::map<std::string, std::string> source;      // language -> the function's code
    std::map<std::string, std::string> declaration; // language -> the struct's declaration
};

// The attribute's value in an element's text ("" when absent).
inline std::string attribute(const std::string& element, const std::string& name)
{
    const std::string key = " " + name + "=\"";
    const std::size_t at = element.find(key);
    if (at == std::string::npos)
        return std::string();
    const std::size_t from = at + key.size();
    return element.substr(from, element.find('"', from) - from);
}

// The elements of a section (<properties>, <outputs>) as fields, in order.
inline std::vector<Field> fields(const std::string& document, const std::string& section)
{
    std::vector<Field> out;
    const std::size_t from = document.find("<" + section + ">");
    const std::size_t to = document.find("</" + section + ">");
    if (from == std::string::npos || to == std::string::npos)
        return out;
    for (std::size_t at = document.find('<', from + 1); at < to; at = document.find('<', at + 1)) {
        const std::string element = document.substr(at, document.find('>', at) - at + 1);
        const std::string type = element.substr(1, element.find(' ') - 1);
        out.push_back({type, attribute(element, "name"), element});
    }
    return out;
}

// Language -> the CDATA text of each implementation's code element (source
// or declaration).
inline std::map<std::string, std::string> implementations(const std::string& document, const std::string& code)
{
    std::map<std::string, std::string> out;
    const std::string open = "<implementation render=";
    for (std::size_t at = document.find(open); at != std::string::npos; at = document.find(open, at + 1)) {
        const std::string element = document.substr(at, document.find('>', at) - at + 1);
        const std::size_t end = document.find("</implementation>", at);
        const std::size_t tag = document.find("<" + code, at);
        if (tag == std::string::npos || tag > end)
            continue;
        const std::size_t text = document.find("<![CDATA[", tag) + 9;
        out[attribute(element, "language")] = document.substr(text, document.find("]]>", text) - text);
    }
    return out;
}

// The type's fragments, registered by a viewport session on a node of the
// type (the host fixture has registered the drawn types).
inline FragmentCode fragmentCode(const std::string& type)
{
    FragmentCode code;
    code.type = type;
    const MObject node = tovra_host::createNode(type, type + "Code");
    tovra_host::ViewportSession session(node);
    code.function = type + "ShaderFragment";
    const std::string function = tovra_host::fragmentText(code.function);
    code.parameters = fields(function, "properties");
    code.source = implementations(function, "source");
    const std::vector<Field> outputs = fields(function, "outputs");
    if (outputs.size() == 1 && outputs[0].type == "struct") {
        code.structure = attribute(outputs[0].element, "struct_name");
        const std::string structure = tovra_host::fragmentText(code.structure);
        for (const Field& member : fields(structure, "outputs"))
            if (member.type != "alias")
                code.members.push_back(member);
        code.declaration = implementations(structure, "declaration");
    } else {
        code.members = outputs;
    }
    return code;
}

// What the function returns, in GLSL or HLSL.
inline std::string resultType(const FragmentCode& code, bool glsl)
{
    return code.structure.empty() ? (glsl ? "vec2" : "float2") : code.structure;
}

// The result folded into one four-component value, so that every member is
// used.
inline std::string foldedResult(const FragmentCode& code, bool glsl)
{
    const std::string vec4 = glsl ? "vec4" : "float4";
    if (code.structure.empty())
        return vec4 + "(r, 0.0, 0.0)";
    std::string sum;
    for (const Field& m : code.members) {
        const std::string r = "r." + m.name;
        sum += (sum.empty() ? "" : " + ") + vec4 + (m.type == "float" ? "(" + r + ", " + r + ", " + r + ", " + r + ")"
                                                                      : "(" + r + ", 0.0)");
    }
    return sum;
}

// The GLSL type of a fragment type; empty for the sampler, which GLSL does
// without (its sampler2D carries it).
inline std::string glslType(const std::string& type)
{
    if (type == "float2")
        return "vec2";
    if (type == "float3")
        return "vec3";
    if (type == "texture2")
        return "sampler2D";
    if (type == "sampler")
        return std::string();
    return type;
}

inline std::string hlslType(const std::string& type)
{
    if (type == "texture2")
        return "Texture2D";
    if (type == "sampler")
        return "SamplerState";
    return type;
}

// A compile's outcome: glslangValidator's exit status and messages, and the
// SPIR-V it wrote when asked for some.
struct Compiled {
    bool ok = false;
    std::string log;
    std::vector<unsigned char> spirv;
};

// glslangValidator on shader texts written into a scratch folder of the
// process and compiler, removed with the compiler.
class Compiler {
public:
    Compiler()
        : m_folder(fs::temp_directory_path()
              / ("tovra_fragment_code_" + std::to_string(::getpid()) + "_" + std::to_string(++made())))
    {
        fs::create_directories(m_folder);
    }
    ~Compiler()
    {
        std::error_code ec;
        fs::remove_all(m_folder, ec);
    }
    Compiler(const Compiler&) = delete;
    Compiler& operator=(const Compiler&) = delete;

    static const char* program() { return TOVRA_GLSLANG_VALIDATOR; }
    static bool present() { return ::access(program(), X_OK) == 0; }

    // Compiles the text, saved under file (whose extension names the stage
    // unless the options do), with the options; with spirv, "-o" and a file
    // are added and the code read back.
    Compiled compile(const std::string& file, const std::string& text, std::vector<std::string> options,
        bool spirv = false)
    {
        const fs::path source = m_folder / file;
        const fs::path log = m_folder / (file + ".log");
        const fs::path output = m_folder / (file + ".spv");
        std::ofstream(source) << text;
        std::vector<std::string> args = {program()};
        args.insert(args.end(), options.begin(), options.end());
        if (spirv)
            args.insert(args.end(), {"-o", output.string()});
        args.push_back(source.string());
        std::vector<char*> argv;
        for (std::string& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        // The compiler writes its messages to the standard output.
        posix_spawn_file_actions_t files;
        posix_spawn_file_actions_init(&files);
        posix_spawn_file_actions_addopen(&files, STDOUT_FILENO, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        posix_spawn_file_actions_adddup2(&files, STDOUT_FILENO, STDERR_FILENO);
        Compiled compiled;
        pid_t child = 0;
        int status = 0;
        const bool ran = posix_spawn(&child, program(), &files, nullptr, argv.data(), environ) == 0
            && ::waitpid(child, &status, 0) == child;
        posix_spawn_file_actions_destroy(&files);
        compiled.ok = ran && WIFEXITED(status) && WEXITSTATUS(status) == 0;
        std::stringstream messages;
        messages << std::ifstream(log).rdbuf();
        compiled.log = (ran ? std::string() : "glslangValidator did not run\n") + messages.str();
        if (compiled.ok && spirv) {
            std::ifstream in(output, std::ios::binary);
            compiled.spirv.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
            compiled.ok = !compiled.spirv.empty();
        }
        return compiled;
    }

private:
    static int& made()
    {
        static int count = 0;
        return count;
    }
    fs::path m_folder;
};

// The ten texture types drawn with fragments of their own.
inline const std::vector<std::string>& fragmentTypes()
{
    static const std::vector<std::string> types = {"tovraBumpMap", "tovraChecker", "tovraColor",
        "tovraDisplacementMap", "tovraFileTexture", "tovraGrid", "tovraMayaTexform", "tovraNormalMap",
        "tovraRgbXform", "tovraTexform"};
    return types;
}

} // namespace fragment_code
