// The files a scene refers to through its input-path nodes: listing them (all,
// referenced, missing) and gathering the existing ones into the "res" folder
// beside the scene file, where the zipped scene container keeps them too.
// Gathering copies files only; no node is changed.

#include <ox/fs.h>
#include <ox/log.h>
#include <ox/path.h>

#include "attributes/input.h"
#include "graph/node.h"
#include "graph/scene.h"
#include "graph/scene_paths.h"

namespace ox::tovra_sdk::impl {

namespace {

// The node's "file" input, evaluated.
String fileNameOf(impl::Node* node)
{
    String file;
    if (impl::Input* in = node->findNamedInput(String("file"), false))
        in->asString(&file, true, nullptr);
    return file;
}

bool listed(const StringVector& list, const String& path)
{
    for (const String& s : list)
        if (s == path)
            return true;
    return false;
}

// The one collector behind the listings. referenced: only the nodes the render
// state depends on (when there is a world); withMissing: missing files too;
// missingOnly: nothing but missing files. Existing files are listed by their
// canonical path, missing ones by their normalised own path, each once.
StringVector collectResources(Scene* scene, bool referenced, bool withMissing, bool missingOnly)
{
    const StringVector types{String("inputPath")};
    tovra_sdk::NodeVector candidates = (referenced && scene->world(false))
                                           ? scene->stateDependencies(types, false)
                                           : scene->nodes(types, false);
    StringVector result;
    for (tovra_sdk::Node handle = candidates.first(); handle; handle = candidates.next()) {
        impl::Node* node = nodeOf(handle);
        const String own = node->asPath();
        const ox::Path ownPath(own, false);
        // A node naming only a folder has no file to list: its joined path
        // would end in the folder's own name.
        if (ownPath.file(true).isEmpty() || fileNameOf(node).isEmpty())
            continue;
        const ox::Path resolved(scene->resolveInputPath(handle, false), true);
        if (resolved.isFile()) {
            const String canonical = resolved.canonical();
            if (missingOnly || listed(result, canonical))
                continue;
            // A texture set named by its base path stands for several files,
            // listed before the base path's own entry; an archive is one file.
            if (node->isTypeOf(String("pbr")) && !own.endsWith(String(".zip"), true)) {
                if (PbrTextureSetResolver resolve = pbrTextureSetResolver()) {
                    for (const String& texture : resolve(canonical)) {
                        const ox::Path texPath(texture, true);
                        if (texPath.isFile() && !listed(result, texPath.canonical()))
                            result.push_back(texPath.canonical());
                    }
                }
            }
            result.push_back(canonical);
        } else if (withMissing || missingOnly) {
            const String normalized = ownPath.normalized();
            if (!listed(result, normalized))
                result.push_back(normalized);
        }
    }
    return result;
}

} // namespace

StringVector Scene::allResources(bool withMissing)
{
    return collectResources(this, false, withMissing, false);
}

StringVector Scene::referencedResources(bool withMissing)
{
    return collectResources(this, true, withMissing, false);
}

StringVector Scene::missingResources(bool referencedOnly)
{
    return collectResources(this, referencedOnly, true, true);
}

bool Scene::gatherResources(bool referencedOnly)
{
    const StringVector files = collectResources(this, referencedOnly, false, false);
    if (files.empty()) {
        ox::logInfo("There are no referenced resources to gather.");
        return true;
    }

    // Without a location the "res" folder would land in the current folder.
    const String location = this->location(true);
    if (location.isEmpty()) {
        ox::logError("Cannot gather resources of a scene without a location.");
        return false;
    }
    const String target = ox::Path::join(ox::Path(location, true).dir(), "res");
    if (!ox::fs::mkDir(target)) {
        ox::logError("Failed to create 'res' dir: %s", target.buf());
        return false;
    }
    ox::logInfo("Gathering %llu resource%s to: %s", static_cast<unsigned long long>(files.size()),
                files.size() > 1 ? "s" : "", target.buf());

    const String targetCanonical = ox::Path::canonical(target);
    bool failed = false;
    for (const String& source : files) {
        // The name of a listed file is a plain name already; cleaning it again
        // keeps the copy inside "res" whatever the list holds.
        const String name = ox::Path::safeFileName(ox::Path::file(source, false, true));
        if (name.isEmpty())
            continue;
        const String destination = ox::Path::join(target, name);
        if (source == destination || source == ox::Path::join(targetCanonical, name))
            continue;
        // The copy's open of a FIFO would wait for a writer.
        if (const String refusal = ox::fs::nonRegularFileError(source); !refusal.isEmpty()) {
            ox::logError("%s", refusal.buf());
            ox::logError(" Failed: %s", source.buf());
            failed = true;
            continue;
        }
        // The copy keeps the rule of every written file: no device, FIFO or
        // system folder is written over, a link is written through.
        if (String why; ox::fs::copyToTarget(source, destination, &why)) {
            ox::logInfo("  Copied: %s", source.buf());
        } else {
            ox::logError("%s", why.buf());
            ox::logError(" Failed: %s", source.buf());
            failed = true;
        }
    }
    ox::logInfo("Gather done.");
    return !failed;
}

} // namespace ox::tovra_sdk::impl
