// Scene files: reading a scene from .kfa, .kfx and .kfz files, writing it back,
// and the bookkeeping around both (file identity, name index, render states).

#include "files/scene_io.h"

#include <memory>
#include <mutex>
#include <optional>
#include <unordered_set>
#include <vector>

#include <ox/file.h>
#include <ox/fs.h>
#include <ox/fs_zip.h>
#include <ox/log.h>
#include <ox/path.h>

#include "attributes/input.h"
#include "files/kfa.h"
#include "files/kfi_header.h"
#include "files/kfx.h"
#include "graph/node.h"
#include "attributes/output.h"
#include "graph/scene.h"

namespace ox::tovra_sdk::impl {

namespace {

// Puts a flag back to the value it had when the scope opened.
class FlagScope {
public:
    FlagScope(u8& flag, u8 value) : m_flag(flag), m_old(flag) { m_flag = value; }
    ~FlagScope() { m_flag = m_old; }
    FlagScope(const FlagScope&) = delete;
    FlagScope& operator=(const FlagScope&) = delete;

private:
    u8& m_flag;
    u8 m_old;
};

// The events-disabled counter one higher for the scope's lifetime.
class EventsOffScope {
public:
    explicit EventsOffScope(Scene* scene) : m_scene(scene) { m_scene->disableEvents(); }
    ~EventsOffScope() { m_scene->enableEvents(); }
    EventsOffScope(const EventsOffScope&) = delete;
    EventsOffScope& operator=(const EventsOffScope&) = delete;

private:
    Scene* m_scene;
};

void removeIfThere(const String& path)
{
    if (!path.isEmpty() && fs::exists(path))
        fs::rmFile(path);
}

bool boolInput(Scene* scene, const char* node, const char* input)
{
    tovra_sdk::Node found(scene->lookupNode(String(node)));
    if (!found || !found.hasInput(String(input)))
        return false;
    return found.input(String(input)).asBool();
}

std::vector<tovra_sdk::Node> listOf(tovra_sdk::NodeVector nodes)
{
    std::vector<tovra_sdk::Node> list;
    for (tovra_sdk::Node n = nodes.first(); n; n = nodes.next())
        list.push_back(n);
    return list;
}

// Cuts every connection to and node value of a node in gone, through arrays
// and objects.
void detachFrom(impl::Input* input, const std::unordered_set<impl::Node*>& gone)
{
    if (!input)
        return;
    if (impl::Output* out = input->connectedOutput())
        if (gone.count(static_cast<impl::Node*>(out->node())))
            input->disconnect();
    if (input->isNode()) {
        if (impl::Node* value = nodeValue(input); value && gone.count(value))
            input->setNode(nullptr);
    } else if (input->isArray(AttrType::Null) || input->isObject()) {
        for (u64 i = 0; i < input->inputCount(); ++i)
            detachFrom(input->input(i), gone);
    }
}

// The "dir" inputs of the "inputPath" nodes emptied for the scope's lifetime,
// so that an archived scene names its resources by file name alone.
class ClearedInputPathDirs {
public:
    explicit ClearedInputPathDirs(Scene* scene)
    {
        for (tovra_sdk::Node node : listOf(scene->nodes(String("inputPath"), false))) {
            if (!node.hasInput(String("dir")))
                continue;
            tovra_sdk::Input dir = node.input(String("dir"));
            m_saved.emplace_back(dir, dir.asString());
            dir.set(String());
        }
    }
    ~ClearedInputPathDirs()
    {
        for (auto& [input, value] : m_saved)
            input.set(value);
    }
    ClearedInputPathDirs(const ClearedInputPathDirs&) = delete;
    ClearedInputPathDirs& operator=(const ClearedInputPathDirs&) = delete;

private:
    std::vector<std::pair<tovra_sdk::Input, String>> m_saved;
};

} // namespace

// ---- render-state carry-over ---------------------------------------------------

KfiProbe kfiHeaderProbe(tovra_sdk::Node pass, u64 sceneHash)
{
    return [pass, sceneHash](const String& path, u64& iterations) {
        if (path.isEmpty() || !fs::isFile(path))
            return false;
        ox::tovra::KfiHeader header;
        String error;
        if (!header.readFile(path, error) || !header.canResume(pass, sceneHash))
            return false;
        iterations = header.iterations;
        return true;
    };
}

void carryOverKfi(const KfiPaths& p, bool locationChanged, const KfiProbe& usable)
{
    // The old main file is never deleted, whatever the new paths turn out to be.
    auto discard = [&p](const String& path) {
        if (!(path == p.oldKfiPath))
            removeIfThere(path);
    };

    if (locationChanged) {
        String best;
        u64 count = 0;
        u64 iterations = 0;
        if (usable(p.oldKfiPath, iterations)) {
            best = p.oldKfiPath;
            count = iterations;
        }
        for (const String* candidate : {&p.oldKfiTempPath, &p.newKfiPath, &p.newKfiTempPath}) {
            iterations = 0;
            if (usable(*candidate, iterations) && iterations > count) {
                best = *candidate;
                count = iterations;
            }
        }
        if (best.isEmpty()) {
            discard(p.newKfiPath);
            discard(p.newKfiTempPath);
        } else if (!(best == p.newKfiPath) && !p.newKfiPath.isEmpty()) {
            if (String why; !fs::copyToTarget(best, p.newKfiPath, &why))
                logWarning("Could not carry the render state %s over to %s: %s", best.buf(), p.newKfiPath.buf(),
                           why.buf());
        }
        discard(p.oldKfiTempPath);
        discard(p.newKfiTempPath);
        return;
    }

    u64 tempIterations = 0;
    u64 mainIterations = 0;
    if (usable(p.newKfiTempPath, tempIterations) &&
        (!usable(p.newKfiPath, mainIterations) || mainIterations < tempIterations) && !p.newKfiPath.isEmpty())
        if (String refusal; !fs::moveToTarget(p.newKfiTempPath, p.newKfiPath, &refusal))
            logWarning("%s", refusal.buf());
    discard(p.newKfiTempPath);
}

// ---- file identity ---------------------------------------------------------------

String Scene::setLocation(const String& location)
{
    String previous = location_;
    location_ = location;
    return previous;
}

// ---- reading ---------------------------------------------------------------------

bool Scene::read(const String& requested, bool keepFileInfo)
{
    FlagScope readingScope(reading, 1);
    DisableUndoAndEvents quiet(this);

    const bool sharedScene = lookupDef(String("__cli__shared__scene__")) != nullptr;

    if (!fs::isFile(requested)) {
        logError("File not found: %s", requested.buf());
        return false;
    }
    if (const String refusal = fs::nonRegularFileError(requested); !refusal.isEmpty()) {
        logError("%s", refusal.buf());
        return false;
    }
    const bool isKfz = requested.endsWith(String(".kfz"), true);
    String path = ox::Path::canonical(requested);
    // Messages about the file's content name it as the caller did.
    const String source = requested;
    // The location an archive's scene takes: its scene file's name beside
    // it, so output names and folders follow the archive. Nothing is written
    // there.
    String archiveLocation;
    std::shared_ptr<fs::PrivateFolder> archiveFolder;

    if (isKfz) {
        // Archives come from anywhere: they are unpacked into a folder of this
        // process alone, never beside themselves, and the scene is read from
        // there, its resources found in the folder's "res".
        const String archive = path;
        fs::KfzContents contents;
        if (!fs::readKfzPrivately(archive, contents)) {
            logError("Unable to expand the specified KFZ archive: %s", archive.buf());
            return false;
        }
        if (contents.sceneFile.isEmpty()) {
            logError("The KFZ archive did not contain the expected scene file: %s", archive.buf());
            return false;
        }
        path = contents.sceneFile;
        archiveLocation = ox::Path::changeExt(archive, String(".kfx"));
        archiveFolder = contents.folder;
    }

    const String previousLocation = location_;
    const u64 previousVersion = fileVersion_;
    const String previousTime = fileTime_;
    // A plain copy would share the list that the reader appends to.
    const StringVector previousComments = fileComments_.dup();
    const String finalLocation = keepFileInfo ? location_ : isKfz ? archiveLocation : path;
    location_ = path;

    auto restoreIdentity = [&]() {
        location_ = previousLocation;
        fileVersion_ = previousVersion;
        fileTime_ = previousTime;
        fileComments_ = previousComments;
    };

    // The nodes before the read, held so that none of them can be freed and
    // its address taken by a node the read makes.
    ds::Vector<impl::Node*> before;
    {
        std::lock_guard<std::recursive_mutex> lock(nodesMutex);
        before = nodeList;
        for (impl::Node* n : before)
            n->incRef();
    }
    struct Release {
        ds::Vector<impl::Node*>& nodes;
        ~Release()
        {
            for (impl::Node* n : nodes)
                n->decRef();
        }
    } release{before};

    File file;
    if (!file.openReadBinary(path)) {
        restoreIdentity();
        logError("Failed to open file in binary mode: %s", path.buf());
        return false;
    }
    bool ok = false;
    if (isKfxFile(file)) {
        ok = readKfx(this, file, source);
    } else {
        if (!file.close()) {
            restoreIdentity();
            logError("Failed to close file, in order to re-open in text mode: %s", path.buf());
            return false;
        }
        if (!file.openReadText(path)) {
            restoreIdentity();
            logError("Failed to re-open file in text mode: %s", path.buf());
            return false;
        }
        ok = readKfa(this, file, source);
    }
    file.close();

    if (!ok) {
        // A failed read leaves the scene as it found it: the nodes it made go
        // again, with every reference to them, and the file identity is the
        // previous one.
        removeNodesSince(before);
        restoreIdentity();
    } else {
        if (keepFileInfo) {
            fileTime_ = previousTime;
            fileVersion_ = previousVersion;
            fileComments_ = previousComments;
        } else {
            upgradeOlderContent();
        }
        checkCameraSettings();
    }

    rebuildNameSequences();

    if (ok) {
        if (isKfz) {
            // The unpacked files stay while this scene, or a copy of it, may use them.
            std::lock_guard<std::mutex> lock(archiveFoldersMutex);
            archiveFolders.push_back(archiveFolder);
        }
        // The scene read from an archive is not written back anywhere: its
        // paths now name the unpacked files, which go with the scene.
        if (isKfz && !sharedScene)
            resolveInputPaths(true);
        location_ = finalLocation;
    }
    return ok;
}

void Scene::removeNodesSince(const ds::Vector<impl::Node*>& before)
{
    std::lock_guard<std::recursive_mutex> lock(nodesMutex);
    const std::unordered_set<impl::Node*> kept(before.begin(), before.end());
    std::unordered_set<impl::Node*> gone;
    for (impl::Node* n : nodeList)
        if (!kept.count(n))
            gone.insert(n);
    if (gone.empty())
        return;

    // Cut every tie first, so that no node is freed while another still points at it.
    for (impl::Node* n : nodeList) {
        for (u64 i = 0; i < n->inputCount(); ++i) {
            if (gone.count(n))
                cutInputTree(n->input(i));
            else
                detachFrom(n->input(i), gone);
        }
    }

    ds::Vector<impl::Node*> remaining;
    for (impl::Node* n : nodeList)
        if (!gone.count(n))
            remaining.push_back(n);
    nodeList = remaining;
    // A read may have taken over the name of an older node: the index is made
    // again from the nodes that stay.
    nodesByName.clear();
    for (impl::Node* n : nodeList)
        nodesByName.set(n->name(), n);
    for (impl::Node* n : gone) {
        n->m_scene = nullptr;
        n->decRef();
    }
    markChanged();
}

void Scene::rebuildNameSequences()
{
    std::lock_guard<std::recursive_mutex> lock(nodesMutex);
    for (impl::Node* n : nodeList) {
        const String name = n->name();
        String stem;
        u64 number = ~u64(0);
        name.splitSeq(stem, number);
        nameSequences[stem].set(number, name);
    }
}

// ---- writing ---------------------------------------------------------------------

bool Scene::write(const String& requested)
{
    EventsOffScope silent(this);
    FlagScope writingScope(writing, 1);

    String target = applyMacros(ox::Path::normalize(requested));
    const bool isKfz = target.endsWith(String(".kfz"), true);
    String archive;
    // The archive's scene entry is named after the archive, so its scene file
    // is written under that name into a folder of this write's own: a shared
    // temporary folder would let two writes of like-named archives, or anyone
    // else's file of that name, trade contents before the archive is closed.
    std::optional<fs::PrivateFolder> staging;
    if (isKfz) {
        archive = ox::Path::normalize(target);
        // Refused before anything is staged, by the rule of every written file.
        if (const String refusal = fs::writeTargetError(archive); !refusal.isEmpty()) {
            logError("%s", refusal.buf());
            return false;
        }
        staging.emplace("tovra-kfz-write-");
        if (!staging->ok())
            return false;
        target = ox::Path::join(staging->path(), ox::Path::file(archive, false, false) + String(".kfx"));
    }
    const bool locationChanged = !(ox::Path::normalize(location(true)) == target);
    const bool isKfa = target.endsWith(String(".kfa"), true);
    const bool writeDefaults = boolInput(this, "global", "writeDefaults");

    std::vector<KfiPaths> kfi;
    if (!isKfz) {
        for (tovra_sdk::Node pass : listOf(beautyPasses())) {
            KfiPaths p;
            p.pass = pass;
            p.oldKfiPath = kfiPath(pass);
            p.oldKfiTempPath = kfiTempPath(pass);
            kfi.push_back(p);
        }
    }

    // The writer fills a sibling of the target (a link's file, through the
    // link) that replaces it only once complete and on disk: a failed save
    // leaves the previous file whole.
    fs::TargetFile replacement(target);
    File file;
    if (!replacement.ok() && replacement.errorCode() == 0) {
        // Refused by the rule of written files: its message says why.
        logError("%s", replacement.error().buf());
        return false;
    }
    if (!replacement.ok() || !file.open(replacement.temporaryPath(), File::Write, isKfa ? File::Text : File::Binary)) {
        logError("failed to open file for writing: %s", target.buf());
        return false;
    }
    bool ok = false;
    {
        std::optional<ClearedInputPathDirs> dirs;
        if (isKfz)
            dirs.emplace(this);
        ok = isKfa ? writeKfa(this, file, writeDefaults) : writeKfx(this, file, writeDefaults);
    }
    // A writer that stopped part-way leaves its file open; a buffered write
    // that failed shows only at close.
    const bool closed = file.close();
    if (ok && !closed) {
        logError("Failed to write %s: %s", target.buf(), file.error().buf());
        ok = false;
    }
    if (ok && !replacement.commit()) {
        logError("Failed to replace %s with the newly written scene: %s", target.buf(), replacement.error().buf());
        ok = false;
    }
    if (!ok)
        return false;

    if (isKfz) {
        const bool minimal = boolInput(this, "global", "writeMinimalKfz");
        StringVector files;
        const String canonicalTarget = ox::Path::canonical(target);
        files.push_back(canonicalTarget);
        for (const String& f : minimal ? referencedResources(false) : allResources(false)) {
            if (!fs::isFile(f))
                continue;
            const String c = ox::Path::canonical(f);
            if (c == canonicalTarget || files.contains(c))
                continue;
            files.push_back(c);
        }
        ok = fs::writeKfz(archive, files, [](fs::KfzProgress) {});
        if (ok)
            logInfo("saved KFZ: %s", archive.buf());
        removeIfThere(target);
        return ok;
    }

    location_ = target;
    const u64 sceneHash = hash(StringVector());
    for (KfiPaths& p : kfi) {
        p.newKfiPath = kfiPath(p.pass);
        p.newKfiTempPath = kfiTempPath(p.pass);
        carryOverKfi(p, locationChanged, kfiHeaderProbe(p.pass, sceneHash));
    }
    return true;
}

} // namespace ox::tovra_sdk::impl
