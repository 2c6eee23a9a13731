// Where a scene lives and where its files are: the location and its macros,
// the output folder and name, the image path of each render pass (numbered
// when passes collide), the render-state paths of the beauty pass, and the
// search for input files that moved with the scene.
//
// Output names, folders and camera names come from scene files, which may come
// from anyone: every file name put together here is made a plain file name
// before it is joined to its folder.

#include "graph/scene_paths.h"

#include "files/kfi_header.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include <ox/fs.h>
#include <ox/fs_zip.h>
#include <ox/log.h>
#include <ox/path.h>

#include "attributes/attr_info.h"
#include "attributes/enum_item.h"
#include "attributes/input.h"
#include "graph/node.h"
#include "graph/node_iterator.h"
#include "textures/pbr_texture_set.h"
#include "graph/scene.h"

namespace ox::tovra_sdk::impl {

namespace {

// The input of node read as text; empty when node or the input is missing.
String textOf(impl::Node* node, const char* name, bool eval)
{
    String out;
    if (!node || !node->hasInput(String(name), AttrType::Null))
        return out;
    if (impl::Input* in = node->findNamedInput(String(name), false))
        if (!in->asString(&out, eval, nullptr))
            return String();
    return out;
}

// The node held by the node-valued input of node (no evaluation), or null.
impl::Node* linkOf(impl::Node* node, const char* name)
{
    if (!node || !node->hasInput(String(name), AttrType::Null))
        return nullptr;
    impl::Input* in = node->findNamedInput(String(name), false);
    interfaces::INode* value = nullptr;
    if (!in || !in->asNode(&value, false, nullptr))
        return nullptr;
    return static_cast<impl::Node*>(value);
}

std::atomic<KfiResumeCheck> g_resumeCheck{&ox::tovra::canResumeKfiFile};
std::atomic<PbrTextureSetResolver> g_pbrResolver{&resolvePbrTextureSetFiles};

// "$camera" and "$cam" replaced by name.
String replaceCameraMacros(const String& text, const String& name)
{
    return text.replace(String("$camera"), name, false, false).replace(String("$cam"), name, false, false);
}

// The macros of a path: the camera's name enters as one plain file-name part,
// so a camera named "../x" cannot lead the path out of its folder.
String applyPathMacros(Scene* scene, const String& text)
{
    if (!text.contains('$'))
        return text;
    impl::Node* cam = nodeOf(scene->camera());
    if (!cam)
        return text;
    return replaceCameraMacros(text, ox::Path::safeFileName(cam->displayName()));
}

// A pass's own output path with the path macros expanded; the folder and the
// file name are expanded apart, and the file name is cleaned again after.
String expandedPassPath(Scene* scene, impl::Node* pass)
{
    const String own = passOutputPath(pass);
    if (own.isEmpty())
        return own;
    const ox::Path parts(own, false);
    String file = ox::Path::safeFileName(applyPathMacros(scene, parts.file(true)));
    if (file.isEmpty())
        file = "untitled";
    return ox::Path::join(applyPathMacros(scene, parts.dir()), file);
}

} // namespace

KfiResumeCheck setKfiResumeCheck(KfiResumeCheck check)
{
    return g_resumeCheck.exchange(check ? check : &ox::tovra::canResumeKfiFile);
}

PbrTextureSetResolver setPbrTextureSetResolver(PbrTextureSetResolver resolver)
{
    return g_pbrResolver.exchange(resolver ? resolver : &resolvePbrTextureSetFiles);
}

PbrTextureSetResolver pbrTextureSetResolver()
{
    return g_pbrResolver.load();
}

// ---- one pass ---------------------------------------------------------------------

String passOutputPath(impl::Node* pass)
{
    if (!pass || !pass->scene())
        return String();
    Scene* scene = pass->scene();
    String dir, name, ext;

    if (impl::Node* over = linkOf(pass, "overridePath")) {
        if (over->isTypeOf(String("path"))) {
            dir = textOf(over, "dir", true);
            name = textOf(over, "file", true);
            ext = textOf(over, "ext", true);
        } else {
            ox::logError("Found node of type '%s' at %s:overridePath, expected outputImagePath.", over->type().buf(),
                         pass->name().buf());
        }
    }
    if (dir.isEmpty())
        dir = scene->outputDir();
    if (name.isEmpty())
        name = textOf(pass, "outputName", true);
    if (name.isEmpty()) {
        const String base = scene->outputName(true).orElse(String("untitled"));
        if (nodeOf(scene->beautyPass()) == pass) {
            name = base;
        } else {
            // "normalPass" -> "Normal Pass" -> "normal".
            const StringVector words = pass->type().titleCased(true).split(' ');
            name = base + "_" + (words.empty() ? String() : words[0].toLower(true));
        }
    }
    if (ext.isEmpty())
        ext = textOf(pass, "outputExt", true);
    if (ext.isEmpty())
        ext = ".png";

    String file = ox::Path::safeFileName(name + ext);
    if (file.isEmpty())
        file = "untitled.png";
    return ox::Path::join(dir, file);
}

// ---- location and macros (setLocation lives with the scene files) -------------

String Scene::applyMacros(const String& text)
{
    impl::Node* cam = nodeOf(camera());
    if (!cam)
        return text;
    return replaceCameraMacros(text, cam->displayName());
}

String Scene::location(bool expand)
{
    const String stored = location_;
    return expand ? applyMacros(stored) : stored;
}

// ---- output folder, name and paths --------------------------------------------------

String Scene::outputDir()
{
    String result = textOf(nodeOf(settings(false)), "outputDir", true);
    if (!ox::Path::isDir(result, true)) {
        const String sceneDir = ox::Path::dir(location(true), true);
        if (ox::Path::isDir(sceneDir, true))
            result = sceneDir;
    }
    if (!ox::Path::isDir(result, true))
        ox::fs::getTovraOutputDir(result, true);
    return result;
}

String Scene::outputName(bool expand)
{
    String result = textOf(nodeOf(settings(false)), "outputName", true);
    if (result.isEmpty())
        result = ox::Path::file(location(false), false, false);
    if (result.isEmpty())
        result = "untitled";
    return expand ? applyMacros(result) : result;
}

String Scene::outputPath(tovra_sdk::Node passHandle)
{
    impl::Node* pass = nodeOf(passHandle);
    if (!pass || !pass->isTypeOf(String("renderPass"))) {
        ox::logError("Cannot compute output path for %s node '%s'.", pass ? pass->type().buf() : "",
                     pass ? pass->name().buf() : "");
        return String();
    }
    if (pass->scene() != this)
        return expandedPassPath(pass->scene(), pass);

    tovra_sdk::NodeVector all = allPasses();
    ds::Vector<impl::Node*> passes;
    for (const tovra_sdk::Node& h : all)
        passes.push_back(static_cast<impl::Node*>(const_cast<interfaces::INode*>(h.impl())));

    // Among passes sharing one path, the first keeps it and the k-th further
    // one gets k appended to its file name. New names are not checked again.
    std::vector<std::string> paths;
    std::unordered_map<std::string, i64> counters;
    bool collisions = false;
    for (impl::Node* p : passes) {
        const String own = expandedPassPath(this, p);
        paths.emplace_back(own.buf());
        auto found = counters.find(paths.back());
        if (found == counters.end()) {
            counters.emplace(paths.back(), 0);
        } else {
            ++found->second;
            collisions = true;
        }
    }
    if (collisions) {
        for (u64 i = passes.size(); i-- > 0;) {
            const std::string old = paths[i];
            i64& counter = counters[old];
            if (counter <= 0)
                continue;
            const ox::Path parts(String(old.c_str()), false);
            const String renamed =
                ox::Path::join(parts.dir(), parts.file(false) + String::format(static_cast<long long>(counter)) + parts.ext(true));
            paths[i] = renamed.buf();
            --counter;
        }
    }
    for (u64 i = 0; i < passes.size(); ++i)
        if (passes[i] == pass)
            return String(paths[i].c_str());
    return String();
}

// ---- render-state files -------------------------------------------------------------

String Scene::kfiPath(tovra_sdk::Node passHandle)
{
    impl::Node* pass = nodeOf(passHandle);
    if (!pass)
        return ox::Path::join(ox::fs::tovraOutputDir(true), "temp.kfi");
    if (!pass->isTypeOf(String("beautyPass")))
        ox::logError("Computing KFI path for non-beauty pass %s.", pass->name().buf());
    const String image = outputPath(passHandle);
    // No image path, no state path: an empty path would turn into a bare
    // ".kfi" in whatever the current folder is.
    if (image.isEmpty())
        return String();
    return ox::Path::changeExt(image, ".kfi");
}

String Scene::kfiTempPath(tovra_sdk::Node pass)
{
    const String kfi = kfiPath(pass);
    if (kfi.isEmpty())
        return kfi;
    return ox::Path::changeExt(kfi, ".kfi.tmp");
}

bool Scene::canResumeKfi(tovra_sdk::Node pass)
{
    impl::Node* node = nodeOf(pass);
    if (!node || !node->isTypeOf(String("beautyPass")))
        return false;
    const String kfi = kfiPath(pass);
    if (kfi.isEmpty())
        return false;
    const KfiResumeCheck check = g_resumeCheck.load();
    if (check(kfi, pass, hash(StringVector())))
        return true;
    return check(ox::Path::changeExt(kfi, ".kfi.tmp"), pass, hash(StringVector()));
}

// ---- input paths ----------------------------------------------------------------------

StringVector Scene::inputSearchDirs()
{
    // Without a location there is no scene folder to search: the current
    // folder is not where a scene's files are.
    StringVector dirs;
    const String sceneDir = ox::Path(location(true), false).dir();
    if (!sceneDir.isEmpty()) {
        dirs.push_back(sceneDir);
        dirs.push_back(ox::Path::join(sceneDir, "res"));
    }
    // Resources of archives this scene was read from.
    std::lock_guard<std::mutex> lock(archiveFoldersMutex);
    for (const std::shared_ptr<ox::fs::PrivateFolder>& folder : archiveFolders)
        dirs.push_back(ox::Path::join(folder->path(), "res"));
    return dirs;
}

String Scene::resolveInputPath(tovra_sdk::Node handle, bool update)
{
    impl::Node* node = nodeOf(handle);
    if (!node || !node->isPath())
        return String();
    const String raw = node->asPath();
    if (raw.isEmpty())
        return String();
    if (ox::fs::isFile(raw))
        return ox::Path::canonical(raw);

    StringVector exts;
    if (impl::Input* extIn = node->findNamedInput(String("ext"), false))
        if (AttrInfo* info = extIn->info())
            for (u64 i = 0; i < info->enumItemCount(); ++i)
                if (EnumItem* item = info->enumItem(i))
                    if (!item->strValue().isEmpty())
                        exts.push_back(item->strValue());

    const String found = ox::fs::resolvePath(raw, inputSearchDirs(), exts);
    if (found.isEmpty() || !ox::fs::isFile(found))
        return String();
    if (update) {
        const ox::Path parts(found, false);
        node->setPath(parts.dir(), parts.file(false), parts.ext(true));
    }
    return ox::Path::canonical(found);
}

bool Scene::resolveInputPaths(bool update)
{
    tovra_sdk::NodeVector candidates;
    impl::Node* root = lookupNode(String("global"));
    bool minimal = false;
    if (root && root->hasInput(String("writeMinimalKfz"), AttrType::Null))
        root->findNamedInput(String("writeMinimalKfz"), false)->asBool(&minimal, false, nullptr);
    if (minimal && state(false))
        candidates = stateDependencies(StringVector{String("inputPath")}, false);
    else
        candidates = nodes(String("inputPath"), false);

    // Each message says which inputs hold the path and where it was looked
    // for, so a misspelt name or a scene moved away from its files shows.
    String searched;
    for (const String& dir : inputSearchDirs())
        searched += String::format("%s'%s'", searched.isEmpty() ? "" : ", ", dir.buf());
    searched = searched.isEmpty() ? String("nowhere else: the scene has no folder")
                                  : String::format("in %s", searched.buf());
    std::vector<String> messages;
    for (tovra_sdk::Node n = candidates.first(); n; n = candidates.next()) {
        impl::Node* node = nodeOf(n);
        const String own = node->asPath();
        if (own.isEmpty())
            continue;
        const String resolved = resolveInputPath(n, update);
        if (resolved.isEmpty() || !ox::fs::isFile(resolved)) {
            const String name = node->name();
            const char* n = name.buf();
            messages.push_back(String::format(
                "Path not found for %s: '%s' (%s %s.dir, %s.file, %s.ext); looked for it as written and %s",
                n, resolved.orElse(own).buf(), node->type().buf(), n, n, n, searched.buf()));
        }
    }
    for (const String& message : messages)
        ox::logError("%s", message.buf());
    return messages.empty();
}

} // namespace ox::tovra_sdk::impl
