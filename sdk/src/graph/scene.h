#pragma once
// impl::Scene: the scene document behind the public Scene handle.
//
// It owns the node-type definitions (themselves impl::Node objects), the nodes,
// the name registries, the observers, the undo history and the change state.
// Lock order: typesMutex, then nodesMutex, then observersMutex; undoMutex and
// colorMutex are taken alone. The counters and flags read without a lock are
// atomics.

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <vector>

#include <ox/ds/hashmap.h>
#include <ox/ds/vector.h>
#include <ox/string.h>
#include <ox/string_vector.h>

#include <tovra_sdk/attr_type.h>
#include <tovra_sdk/handles.h>
#include <tovra_sdk/interfaces/iscene.h>
#include <tovra_sdk/observers.h>

#include "graph/undo.h"

namespace ox::fs {
class PrivateFolder;
}

namespace ox::tovra_sdk::impl {

class Node;
class Input;
class Output;
struct Value;
class NodeIterator;
class LibInfo;

class Scene final : public interfaces::IScene {
public:
    Scene();

    Scene(const Scene&) = delete;
    Scene& operator=(const Scene&) = delete;

    // ---- IScene, in slot order ------------------------------------------------
    void incRef() override;
    void decRef() override;

    u64 hash(const StringVector& skip) override;
    u64 fileVersion() override;
    String fileTime() override;
    StringVector fileComments() override;

    // subscribe, unsubscribe and unsubscribeAll are in the undo section.

    tovra_sdk::NodeVector defs(const String& category) override;
    u64 defCount() override;
    StringVector defCategories() override;
    u64 clearDefs() override;
    bool parseDefs(const String& text) override;
    bool loadDefs(const String& path) override;
    tovra_sdk::Node defineNode(const String& type) override;
    tovra_sdk::Node findDef(u64 index) override;
    tovra_sdk::Node findDef(const String& type) override;

    u64 nodeCount() override;
    tovra_sdk::Node createNode(const String& type, const String& name, const String& displayName) override;
    tovra_sdk::Node cloneNode(const String& name, bool deep) override;
    tovra_sdk::Node cloneNode(tovra_sdk::Node node, bool deep) override;
    tovra_sdk::NodeVector cloneNodes(const StringVector& names, bool deep) override;
    tovra_sdk::Node convertNode(tovra_sdk::Node node, const String& type) override;
    bool canRemoveNode(tovra_sdk::Node node) override;
    bool removeNode(const String& name) override;
    bool removeNode(tovra_sdk::Node node) override;
    tovra_sdk::Node restoreNode(const String& name) override;
    StringVector removeNodes(const StringVector& names) override;
    StringVector removeNodes(const String& type) override;
    u64 clearNodes(bool unreferencedOnly) override;

    tovra_sdk::Node findNode(const String& name) override;
    tovra_sdk::NodeVector findNodes(const StringVector& names, bool sorted, bool withDependencies) override;
    tovra_sdk::Input parseInputPath(const String& path) override;
    StringVector nodeTypes() override;
    StringVector nodeNames(const StringVector& types) override;
    StringVector nodeNames(const String& type) override;
    tovra_sdk::NodeVector nodes(const StringVector& types, bool sorted) override;
    tovra_sdk::NodeVector nodes(const String& type, bool sorted) override;
    tovra_sdk::PathVector paths(const StringVector& types, bool visibleOnly) override;
    tovra_sdk::PathVector paths(const String& type, bool visibleOnly) override;
    tovra_sdk::PathVector pathsTo(const String& name, bool visibleOnly) override;
    tovra_sdk::PathVector pathsTo(tovra_sdk::Node node, bool visibleOnly) override;
    tovra_sdk::Path firstPathTo(const String& name, bool visibleOnly) override;
    tovra_sdk::Path firstPathTo(tovra_sdk::Node node, bool visibleOnly) override;

    tovra_sdk::Node global(bool create) override;
    tovra_sdk::Node state(bool create) override;
    tovra_sdk::Node world(bool create) override;
    tovra_sdk::Node settings(bool create) override;
    String ocioConfig() override;
    String applyOcioConfig() override;
    String colorSpace() override;
    tovra_sdk::Node camera() override;
    tovra_sdk::Node environment() override;
    tovra_sdk::Node sun() override;
    tovra_sdk::Node solarContext() override;
    tovra_sdk::Node groundPlane() override;
    math::MatT<4, double> axisSystem() override;
    math::VecT<3, double> scale() override;
    tovra_sdk::Node beautyPass() override;
    tovra_sdk::NodeVector beautyPasses() override;
    tovra_sdk::NodeVector extraPasses() override;
    tovra_sdk::NodeVector allPasses() override;
    tovra_sdk::Node defaultMaterial() override;
    tovra_sdk::Node overrideMaterial() override;
    tovra_sdk::NodeVector stateDependencies(const StringVector& types, bool flag) override;
    tovra_sdk::NodeVector unreferencedNodes(const StringVector& types) override;

    bool parse(const String& text) override;
    tovra_sdk::Node import(const String& path) override;
    bool read(const String& path, bool keepIdentity) override;
    bool write(const String& path) override;
    tovra_sdk::Scene clone() override;
    String applyMacros(const String& text) override;

    String location(bool applyMacros) override;
    String setLocation(const String& location) override;
    String outputName(bool fallback) override;
    String outputDir() override;
    String outputPath(tovra_sdk::Node pass) override;
    String resolveInputPath(tovra_sdk::Node node, bool flag) override;
    bool resolveInputPaths(bool flag) override;
    u64 numThreads(bool interactive) override;
    String kfiPath(tovra_sdk::Node pass) override;
    String kfiTempPath(tovra_sdk::Node pass) override;
    bool canResumeKfi(tovra_sdk::Node pass) override;

    String htmlHelp(const String& language) override;
    String writeHtmlHelp(String& error, const String& language) override;
    bool showHtmlHelp(String& error, const String& language) override;

    // Undo switch, history queries and the events count (scene_notify.cpp); the
    // rest of the undo and event-group operations are in the undo section.
    void enableUndo() override;
    void disableUndo() override;
    void clearUndo() override;
    bool canUndo() override;
    bool canRedo() override;
    bool inUndoGroup() override;
    void enableEvents() override;
    void disableEvents() override;
    bool eventsEnabled() override;
    bool inEventGroup() override;

    bool isDirty() override;

    StringVector allResources(bool withMissing) override;
    StringVector referencedResources(bool withMissing) override;
    StringVector missingResources(bool referencedOnly) override;
    bool gatherResources(bool referencedOnly) override;

    // ---- creation and naming (scene_nodes.cpp) ----------------------------------
    // The legal, unique name a new node of type gets for the requested name;
    // autoNamed is set when the name had to be made legal. Registers the name.
    String uniqueName(const String& name, const String& type, bool& autoNamed);
    // findNode(name), or else createNode(type, name, "").
    tovra_sdk::Node findOrCreateNode(const String& name, const String& type);
    // The removed nodes stored under name, or a shared empty vector.
    const ds::Vector<impl::Node*>& removedNodesNamed(const String& name);
    // The removed nodes stored under name, created empty when missing.
    ds::Vector<impl::Node*>& removedNodesSlot(const String& name);

    // ---- plain-pointer lookups (no reference added) ---------------------------
    // The node of exactly that name, or null; "" gives null. Follows renames
    // while a rename batch is open.
    impl::Node* lookupNode(const String& name);
    // The definition of exactly that type, or null.
    impl::Node* lookupDef(const String& type);

    // ---- definition documents and node libraries (scene_defs.cpp) -------------
    // Runs the document reader on text, quietly, looking up enumeration
    // functions in module; logs "Failed to parse json." on failure.
    bool parseDefinitions(const String& text, void* module);
    // The library of path: true when it is registered already, else it is made,
    // registered (whatever follows) and opened. False for "".
    bool loadLibrary(const String& path);
    // The registered library of path, or null (no reference added).
    LibInfo* library(const String& path);
    // Resolves the procedures of the definitions from position first on with the
    // library of path and binds them; calls init on the definitions that have
    // one. Logs one line naming the types left without procedures.
    bool bindLibraryProcs(const String& path, u64 first = 0);
    // Gives the definitions from position first on their icons: built-in ones
    // for the built-in library, else the files of the icon folder beside the
    // document (which must exist).
    bool loadLibraryIcons(const String& path, u64 first = 0);
    // The steps of loadDefs once the text is at hand: library, reading, binding
    // and icons, each failure logged with path. Only the types that text
    // defines are bound and get icons: types of other documents keep theirs.
    bool loadDocument(const String& path, const String& text);

    // ---- change notification (scene_notify.cpp) --------------------------------
    // The scene changed: the cached hash and the settled dirty state are dropped.
    void markChanged();
    // While quiet, nothing is recorded for undo and no observer is called.
    bool isQuiet() const;
    // The dirty state is settled and isDirty can answer without asking the nodes.
    bool isDirtyKnown() const;
    void notifyNodeAdded(impl::Node* node);
    void notifyNodeConverted(impl::Node* from, impl::Node* to);
    // Called by node removal after the node left the scene; observers only.
    void notifyNodeRemoved(impl::Node* node);
    void notifyInputAdded(impl::Input* input);
    void notifyInputRemoved(impl::Input* input);
    // previous is the value before the change, kept by the undo action.
    void notifyInputChanged(impl::Input* input, const impl::Value& previous);
    // current is the output connected now, previous the one before; either may be null.
    void notifyInputConnected(impl::Input* input, impl::Output* current, impl::Output* previous);
    // As notifyInputChanged with an empty previous value of the input's kind.
    void notifyInputSet(impl::Input* input);
    // notifyInputSet on the input, or on every element or member of an array or
    // object, at every depth.
    void notifyInputTreeSet(impl::Input* input);

    // Calls f(observer) for every subscribed observer under observersMutex, on a
    // copy of the list, skipping those unsubscribed meanwhile.
    template <class F>
    void broadcast(F&& f)
    {
        std::lock_guard<std::recursive_mutex> lock(observersMutex);
        const ds::Vector<SceneObserver*> copy = observers;
        for (SceneObserver* o : copy)
            if (observers.contains(o))
                f(o);
    }

    // ---- removal and well-known nodes (scene_remove.cpp, scene_camera.cpp) -----
    // Calls f once for every node waiting in the removed-node store, working on
    // a copy of the store so that f may change it.
    void visitRemovedNodes(const std::function<void(impl::Node*)>& f);
    // Raises every camera's resolution to at least 32 x 32 pixels and every
    // sensor's size to at least 0.001 x 0.001, warning once per corrected node.
    void correctCameras();
    // The reader's name for the same check, run after every read.
    void checkCameraSettings() { correctCameras(); }

    // ---- scene files (scene_io.cpp) -----------------------------------------------
    // Removes the nodes that are not in before (the node list as it was), with
    // every connection and node value that refers to them: a failed read goes.
    void removeNodesSince(const ds::Vector<impl::Node*>& before);
    // Records every node's name in the name-sequence index (readers name their
    // nodes themselves and leave it behind).
    void rebuildNameSequences();

    // ---- legacy upgrade (scene_upgrade.cpp) ------------------------------------------
    // The reader's name for upgradeLegacyScene(this): rewrites what older file
    // versions wrote and stamps the current file version.
    void upgradeOlderContent();

    // ---- misc ------------------------------------------------------------------
    void clearFileComments();
    void setFileVersion(u64 version) { fileVersion_ = version; }
    void setFileTime(const String& time) { fileTime_ = time; }
    void addFileComment(const String& comment) { fileComments_.push_back(comment); }

    // ---- members, in record order --------------------------------------------
    std::atomic<i32> refCount{0};
    u64 id = 0;
    String location_;
    u64 fileVersion_ = 20241014;
    String fileTime_;
    StringVector fileComments_;
    u8 reading = 0;
    u8 parsing = 0;
    u8 definingTypes = 0;
    u8 writing = 0;
    u8 renaming = 0;
    std::recursive_mutex typesMutex;
    std::recursive_mutex nodesMutex;
    ds::HashMap<String, impl::Node*> defsByType;
    ds::HashMap<String, impl::Node*> nodesByName;
    ds::HashMap<String, ds::Vector<impl::Node*>> removedNodes;
    ds::Vector<impl::Node*> defList;
    ds::Vector<impl::Node*> nodeList;
    ds::HashMap<String, ds::HashMap<u64, String>> nameSequences;
    ds::HashMap<String, String> renames;
    // Per base name, where the last search for a free number from a given start
    // ended. Numbers are never freed while it lives (clearNodes drops both), so
    // a search may jump there: asking 100,000 times for "item" stays linear.
    ds::HashMap<String, std::unordered_map<u64, u64>> nameJumps;
    ds::Vector<SceneObserver*> observers;
    std::recursive_mutex observersMutex;
    // Node libraries by definition path, one reference each (the loader comes later).
    ds::HashMap<String, IRefCounted*> libraries;
    std::atomic<i64> eventsOff{0};
    std::atomic<i64> eventGroupDepth{0};
    // Links made (node references set, connections made) and nodes added or
    // removed other than through a batch of pending links: a batch whose
    // count moved answers its cycle checks afresh (graph/pending_links.h).
    std::atomic<u64> linkChanges{0};
    void countLinkChange() { linkChanges.fetch_add(1, std::memory_order_relaxed); }

    // @section undo
    // Owned by the undo work (scene_undo.cpp): the undo history and the observer,
    // event-group and undo-group operations. Declared here so the class is
    // complete; the owner of this section may reshape it.
    UndoStack undoStack{this};
    bool subscribe(SceneObserver* observer) override;
    bool unsubscribe(SceneObserver* observer) override;
    bool unsubscribeAll() override;
    bool undoEnabled() override;
    i64 undoLimit() override;
    void setUndoLimit(i64 limit) override;
    bool undo(u64 n) override;
    bool redo(u64 n) override;
    StringVector undoList() override;
    StringVector redoList() override;
    void pushUndoGroup() override;
    void popUndoGroup(const String& doText, const String& undoText) override;
    void pushEventGroup() override;
    void popEventGroup() override;
    // popUndoGroup with both texts, then popEventGroup: closes a batch.
    void popChangeGroups(const String& doText, const String& undoText);
    // @endsection undo

    std::recursive_mutex undoMutex;
    static constexpr u64 noHash = ~u64(0);
    std::atomic<u64> cachedHash{noHash};
    std::atomic<u64> hashSkipKey{~u64(0)};
    std::atomic<u8> dirty{1};
    std::atomic<u8> dirtyKnown{0};
    std::mutex colorMutex;
    // The private folders that archives read into this scene were unpacked
    // to: their files stay while the scene or a copy of it lives, and path
    // lookups search their "res" after the scene's own folders. The mutex is
    // taken alone.
    std::vector<std::shared_ptr<ox::fs::PrivateFolder>> archiveFolders;
    std::mutex archiveFoldersMutex;

private:
    ~Scene() override;
    // The folders an input path that is not found as written is looked for
    // in: the scene's folder and its "res", then the archives' "res".
    StringVector inputSearchDirs();
};

// A new scene with reference count 0; the first handle takes the first reference.
Scene* scene_new();
// Number of live scene objects in the process.
i64 liveSceneCount();

// Switches undo recording off and events off for its lifetime, restoring both
// on exit (undo only when it was on at entry).
class DisableUndoAndEvents {
public:
    explicit DisableUndoAndEvents(Scene* scene);
    ~DisableUndoAndEvents();
    DisableUndoAndEvents(const DisableUndoAndEvents&) = delete;
    DisableUndoAndEvents& operator=(const DisableUndoAndEvents&) = delete;

private:
    Scene* m_scene;
    bool m_undoWasEnabled;
    bool m_eventsWereEnabled;
};

// Removes the entry at index from one bucket of the name index, the later
// entries moving up one place, and returns it.
ds::HashMap<String, impl::Node*>::Entry eraseBucketEntry(ds::HashMap<String, impl::Node*>::Bucket& bucket, u64 index);

// Input helpers of node removal and restoration.
// Disconnects the input and clears node values in it, through arrays and objects.
void cutInputTree(impl::Input* input);
// Clears every node value equal to node in the input tree; connections stay.
void clearNodeReferences(impl::Input* input, impl::Node* node);
// Makes every input of nodes (but from itself) that refers to from, by value or
// by connection, refer to to instead; a connection to an output that to lacks
// is cut.
void redirectReferences(const ds::Vector<impl::Node*>& nodes, impl::Node* from, impl::Node* to);

} // namespace ox::tovra_sdk::impl
