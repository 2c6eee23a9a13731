#pragma once
// The interface of a scene: the document that owns node-type definitions,
// nodes, observers and the undo history.
//
// The public handle ox::tovra_sdk::Scene forwards each of its methods to one
// operation here, and code built separately calls these operations by slot:
// the order below is fixed. Never reorder, only append.
//
// Node-like results are handles: an empty handle means "none". Failures are
// logged and answered with none, false, 0 or an empty text; nothing throws.

#include <ox/export.h>
#include <ox/math.h>
#include <ox/refcounted.h>
#include <ox/string.h>
#include <ox/string_vector.h>
#include <ox/types.h>

namespace ox::tovra_sdk {

class Scene;
class Node;
class Input;
class Path;
class NodeVector;
class PathVector;
class SceneObserver;

namespace interfaces {

class OX_API IScene : public ox::IRefCounted {
public:
    // ---- hash and file information ----------------------------------------
    // 64-bit hash of everything that affects the rendered image, leaving out the
    // node types and input names of skip (and a fixed list of display settings).
    // Cached until the scene changes.
    virtual u64 hash(const StringVector& skip) = 0;
    // Format version (YYYYMMDD) of the file last read; 20241014 for a new scene.
    virtual u64 fileVersion() = 0;
    virtual String fileTime() = 0;
    virtual StringVector fileComments() = 0;

    // ---- observers (not owned; false when nothing changed) ----------------
    virtual bool subscribe(SceneObserver* observer) = 0;
    virtual bool unsubscribe(SceneObserver* observer) = 0;
    virtual bool unsubscribeAll() = 0;

    // ---- node-type definitions ---------------------------------------------
    // The definitions of one category; all of them, in dependency order, for "".
    virtual NodeVector defs(const String& category) = 0;
    virtual u64 defCount() = 0;
    // The ten category names, "misc." last.
    virtual StringVector defCategories() = 0;
    // Drops every definition; returns how many there were. Existing nodes stay.
    virtual u64 clearDefs() = 0;
    virtual bool parseDefs(const String& text) = 0;
    // "" loads the built-in core definitions.
    virtual bool loadDefs(const String& path) = 0;
    // A new definition with the single String input "name"; none for an illegal
    // or (in any letter case) existing type name.
    virtual Node defineNode(const String& type) = 0;
    virtual Node findDef(u64 index) = 0;
    // Exact type name.
    virtual Node findDef(const String& type) = 0;

    // ---- creation, cloning, conversion, removal -----------------------------
    virtual u64 nodeCount() = 0;
    // A node of type under a legal, unique form of name (type when empty);
    // none when the type can neither be found nor defined.
    virtual Node createNode(const String& type, const String& name, const String& displayName) = 0;
    virtual Node cloneNode(const String& name, bool deep) = 0;
    virtual Node cloneNode(Node node, bool deep) = 0;
    virtual NodeVector cloneNodes(const StringVector& names, bool deep) = 0;
    virtual Node convertNode(Node node, const String& type) = 0;
    // False for the well-known nodes a render needs (settings, world, camera ...).
    virtual bool canRemoveNode(Node node) = 0;
    virtual bool removeNode(const String& name) = 0;
    virtual bool removeNode(Node node) = 0;
    virtual Node restoreNode(const String& name) = 0;
    virtual StringVector removeNodes(const StringVector& names) = 0;
    virtual StringVector removeNodes(const String& type) = 0;
    // Removes every node (for good, not undoable), or with unreferencedOnly the
    // nodes nothing refers to (undoable); returns how many.
    virtual u64 clearNodes(bool unreferencedOnly) = 0;

    // ---- lookup and listings ------------------------------------------------
    // Exact name; none for "".
    virtual Node findNode(const String& name) = 0;
    virtual NodeVector findNodes(const StringVector& names, bool sorted, bool withDependencies) = 0;
    // node.input[2].member to the input it names; none when it does not resolve.
    virtual Input parseInputPath(const String& path) = 0;
    virtual StringVector nodeTypes() = 0;
    // Names in creation order, of the given types (all for an empty list).
    virtual StringVector nodeNames(const StringVector& types) = 0;
    virtual StringVector nodeNames(const String& type) = 0;
    // Nodes of the given types in name-index order, or in dependency order when sorted.
    virtual NodeVector nodes(const StringVector& types, bool sorted) = 0;
    virtual NodeVector nodes(const String& type, bool sorted) = 0;
    // Instance paths below the world node; empty without a world node.
    virtual PathVector paths(const StringVector& types, bool visibleOnly) = 0;
    virtual PathVector paths(const String& type, bool visibleOnly) = 0;
    virtual PathVector pathsTo(const String& name, bool visibleOnly) = 0;
    virtual PathVector pathsTo(Node node, bool visibleOnly) = 0;
    virtual Path firstPathTo(const String& name, bool visibleOnly) = 0;
    virtual Path firstPathTo(Node node, bool visibleOnly) = 0;

    // ---- well-known nodes and settings ---------------------------------------
    virtual Node global(bool create) = 0;
    virtual Node state(bool create) = 0;
    virtual Node world(bool create) = 0;
    virtual Node settings(bool create) = 0;
    virtual String ocioConfig() = 0;
    virtual String applyOcioConfig() = 0;
    virtual String colorSpace() = 0;
    virtual Node camera() = 0;
    virtual Node environment() = 0;
    virtual Node sun() = 0;
    virtual Node solarContext() = 0;
    virtual Node groundPlane() = 0;
    virtual math::MatT<4, double> axisSystem() = 0;
    virtual math::VecT<3, double> scale() = 0;
    virtual Node beautyPass() = 0;
    virtual NodeVector beautyPasses() = 0;
    virtual NodeVector extraPasses() = 0;
    virtual NodeVector allPasses() = 0;
    virtual Node defaultMaterial() = 0;
    virtual Node overrideMaterial() = 0;
    virtual NodeVector stateDependencies(const StringVector& types, bool flag) = 0;
    virtual NodeVector unreferencedNodes(const StringVector& types) = 0;

    // ---- scene text and files ---------------------------------------------------
    virtual bool parse(const String& text) = 0;
    virtual Node import(const String& path) = 0;
    virtual bool read(const String& path, bool keepIdentity) = 0;
    virtual bool write(const String& path) = 0;
    // A new scene with copies of the definitions, nodes and removed nodes.
    virtual Scene clone() = 0;
    virtual String applyMacros(const String& text) = 0;

    // ---- locations and output paths ---------------------------------------------
    virtual String location(bool applyMacros) = 0;
    virtual String setLocation(const String& location) = 0;
    virtual String outputName(bool fallback) = 0;
    virtual String outputDir() = 0;
    virtual String outputPath(Node pass) = 0;
    virtual String resolveInputPath(Node node, bool flag) = 0;
    virtual bool resolveInputPaths(bool flag) = 0;
    virtual u64 numThreads(bool interactive) = 0;
    virtual String kfiPath(Node pass) = 0;
    virtual String kfiTempPath(Node pass) = 0;
    virtual bool canResumeKfi(Node pass) = 0;

    // ---- help pages ----------------------------------------------------------------
    virtual String htmlHelp(const String& language) = 0;
    virtual String writeHtmlHelp(String& error, const String& language) = 0;
    virtual bool showHtmlHelp(String& error, const String& language) = 0;

    // ---- undo and events --------------------------------------------------------
    // Undo recording is a flag (off in a new scene); events are a count.
    virtual void enableUndo() = 0;
    virtual void disableUndo() = 0;
    virtual bool undoEnabled() = 0;
    virtual i64 undoLimit() = 0;
    virtual void setUndoLimit(i64 limit) = 0;
    // Forgets the history; removed nodes can no longer be restored.
    virtual void clearUndo() = 0;
    virtual bool canUndo() = 0;
    virtual bool canRedo() = 0;
    // n steps; 0 means all.
    virtual bool undo(u64 n) = 0;
    virtual bool redo(u64 n) = 0;
    // Newest first; "(no description)" for a step without text.
    virtual StringVector undoList() = 0;
    virtual StringVector redoList() = 0;
    virtual void pushUndoGroup() = 0;
    virtual void popUndoGroup(const String& doText, const String& undoText) = 0;
    virtual bool inUndoGroup() = 0;
    virtual void enableEvents() = 0;
    virtual void disableEvents() = 0;
    virtual bool eventsEnabled() = 0;
    virtual void pushEventGroup() = 0;
    virtual void popEventGroup() = 0;
    virtual bool inEventGroup() = 0;

    // ---- change state -------------------------------------------------------------
    // Whether anything the render state depends on changed since last settled.
    virtual bool isDirty() = 0;

    // ---- resources -------------------------------------------------------------
    virtual StringVector allResources(bool withMissing) = 0;
    virtual StringVector referencedResources(bool withMissing) = 0;
    virtual StringVector missingResources(bool referencedOnly) = 0;
    virtual bool gatherResources(bool referencedOnly) = 0;

protected:
    ~IScene() override = default;
};

} // namespace interfaces
} // namespace ox::tovra_sdk
