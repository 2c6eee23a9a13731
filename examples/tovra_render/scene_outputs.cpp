// The scene's own outputs under the render command: off by default, or kept
// under the folder the user named. The engine's own rules for a pass's image
// path (the settings' output folder, the pass's override path node, the
// names made plain file names) stay as they are; the command only rewrites
// the folders the scene gives before the render starts, and checks the paths
// the engine then makes.

#include "scene_outputs.h"

#include <sys/stat.h>

#include <set>
#include <system_error>

#include <ox/fs.h>
#include <ox/string.h>

namespace tovra_render {

namespace sdk = ox::tovra_sdk;
namespace stdfs = std::filesystem;
using ox::String;

namespace {

// The path with every link of its existing part followed and the rest added
// as written, "." and ".." settled.
stdfs::path resolved(const stdfs::path& path)
{
    std::error_code ec;
    const stdfs::path absolute = stdfs::absolute(path, ec);
    if (ec)
        return path.lexically_normal();
    const stdfs::path r = stdfs::weakly_canonical(absolute, ec);
    return ec ? absolute.lexically_normal() : r;
}

bool lexicallyWithin(const stdfs::path& root, const stdfs::path& path)
{
    const stdfs::path rel = path.lexically_normal().lexically_relative(root.lexically_normal());
    if (rel.empty())
        return false;
    const auto first = rel.begin();
    return first == rel.end() || *first != "..";
}

// Sets a text input, first taking away a connection that would override it.
void setText(sdk::Input input, const std::string& text)
{
    if (input.connected())
        input.disconnect();
    input.set(String(text.c_str()));
}

std::string quoted(const std::string& text) { return "'" + text + "'"; }

// The folder a scene value names under root, or root with a warning naming
// the node and input when it leads out of it.
stdfs::path folderFor(const stdfs::path& root, sdk::Node node, const char* inputName,
                      std::vector<std::string>& warnings)
{
    sdk::Input input = node.input(String(inputName));
    const std::string value = input ? input.asString(true).buf() : "";
    if (value.empty())
        return root;
    const stdfs::path named(value);
    const stdfs::path wanted = (named.is_absolute() ? named : root / named).lexically_normal();
    if (lexicallyWithin(root, wanted) && isWithinFolder(root, wanted))
        return wanted;
    warnings.push_back("Node '" + std::string(node.name().buf()) + "', input '" + inputName + "': " +
                       quoted(value) + " is outside the scene output folder " + quoted(root.string()) +
                       "; that folder is used.");
    return root;
}

} // namespace

bool isWithinFolder(const stdfs::path& root, const stdfs::path& path)
{
    return lexicallyWithin(resolved(root), resolved(path));
}

bool makeFolderWithin(const stdfs::path& root, const stdfs::path& folder)
{
    const stdfs::path base = resolved(root);
    const stdfs::path target = stdfs::absolute(folder).lexically_normal();
    if (!lexicallyWithin(base, resolved(target)))
        return false;
    // One level at a time from the first missing one, each checked before
    // the next is made in it: a link met on the way must stay inside.
    const stdfs::path rest = resolved(target).lexically_relative(base);
    stdfs::path at = base;
    for (const stdfs::path& part : rest) {
        if (part == ".")
            continue;
        at /= part;
        struct stat st;
        if (::lstat(at.c_str(), &st) != 0) {
            if (::mkdir(at.c_str(), 0777) != 0)
                return false;
            continue;
        }
        if (!lexicallyWithin(base, resolved(at)))
            return false;
        std::error_code ec;
        if (!stdfs::is_directory(at, ec))
            return false;
    }
    return isWithinFolder(base, target);
}

void disableSceneOutputs(sdk::Scene scene)
{
    // The passes a render makes solvers for are beauty passes; the others
    // are written by their beauty pass's solver and follow its saveImage.
    for (sdk::Node pass : scene.nodes(String("beautyPass"))) {
        if (!pass || !pass.isTypeOf(String("beautyPass")))
            continue;
        for (const char* save : {"saveImage", "saveKfi"}) {
            sdk::Input input = pass.input(String(save));
            if (!input)
                continue;
            if (input.connected())
                input.disconnect();
            // "Never" in the definitions' list of either.
            input.set(ox::i64(-1));
        }
    }
}

void confineSceneOutputs(sdk::Scene scene, const stdfs::path& root, std::vector<std::string>& warnings)
{
    const stdfs::path base = resolved(root);
    // A folder the engine does not find makes it fall back to the scene's
    // own folder: every folder given is made before the render starts.
    if (sdk::Node settings = scene.settings(true)) {
        stdfs::path folder = folderFor(base, settings, "outputDir", warnings);
        if (!makeFolderWithin(base, folder)) {
            warnings.push_back("Node '" + std::string(settings.name().buf()) + "', input 'outputDir': cannot make " +
                               quoted(folder.string()) + " inside the scene output folder; that folder is used.");
            folder = base;
        }
        setText(settings.input(String("outputDir")), folder.string());
    }
    std::set<std::string> done;
    for (sdk::Node pass : scene.allPasses()) {
        if (!pass || !pass.hasInput(String("overridePath")))
            continue;
        sdk::Node path = pass.input(String("overridePath")).asNode(false);
        if (!path || !path.isTypeOf(String("path")) || !done.insert(path.name().buf()).second)
            continue;
        const std::string value = path.input(String("dir")).asString(true).buf();
        if (!value.empty())
            setText(path.input(String("dir")), folderFor(base, path, "dir", warnings).string());
    }
    // The paths as the engine makes them (macros expanded, names made plain):
    // each must lie in a folder under the root, made now. A beauty pass's
    // render-state files sit beside its image.
    for (sdk::Node pass : scene.allPasses()) {
        if (!pass)
            continue;
        const std::string image = scene.outputPath(pass).buf();
        if (image.empty())
            continue;
        const stdfs::path folder = stdfs::path(image).parent_path();
        if (!makeFolderWithin(base, folder) || !isWithinFolder(base, image)) {
            warnings.push_back("Pass '" + std::string(pass.name().buf()) + "': its image " + quoted(image) +
                               " would be outside the scene output folder " + quoted(base.string()) +
                               "; the scene writes no files of its own.");
            disableSceneOutputs(scene);
            return;
        }
        if (const String refusal = ox::fs::writeTargetError(String(image.c_str())); !refusal.isEmpty()) {
            warnings.push_back("Pass '" + std::string(pass.name().buf()) + "': " + refusal.buf() +
                               " The scene writes no files of its own.");
            disableSceneOutputs(scene);
            return;
        }
    }
}

} // namespace tovra_render
