#pragma once
// impl::Node: one node of a scene.
//
// A node owns its top-level inputs and its outputs (one reference each, kept in
// creation order), finds them by name, index or path, answers questions about
// its type, holds its type's procedures with the per-node record they keep, and
// is the single point from which changes of its inputs and outputs are
// announced: to its own observers, to the scene, and to the type's changed
// procedure.
//
// The node takes no locks of its own except the observer mutex: edits of one
// node are serialised by the caller (the scene holds its node mutex).
//
// The fields are public: the scene fills a definition node's type data when it
// defines or loads a type, inputs mute their node while they clone elements,
// and the undo actions read and restore them.

#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

#include <ox/data_type.h>
#include <ox/ds/hashmap.h>
#include <ox/ds/vector.h>
#include <ox/refcounted.h>
#include <ox/string.h>
#include <ox/string_vector.h>

#include <tovra_sdk/attr_type.h>
#include <tovra_sdk/interfaces/ilib_info.h>
#include <tovra_sdk/interfaces/inode.h>

namespace ox::tovra_sdk {

class NodeObserver;
class Node;

namespace impl {

class Input;
class Layout;
class NodeIterator;
class Output;
class Scene;
struct Value;

// The six procedures of a node type, in library order. Each is null when the
// library has none. Complete means init, eval and free, or modify alone (a
// modifier type needs nothing else).
struct NodeProcs {
    NodeInitProc init = nullptr;
    NodePrepProc prep = nullptr;
    NodeEvalProc eval = nullptr;
    NodeModifyProc modify = nullptr;
    NodeFreeProc free = nullptr;
    NodeChangedProc changed = nullptr;

    bool complete() const { return (init && eval && free) || modify; }
};

// Texts by language (labels, help). Every node of a type shares its type's
// texts, which are only written while the type is defined; a write gives the
// writer a copy of its own first. Sharing matters: a node's own texts would
// cost two 256-bucket tables per node.
class SharedTexts {
public:
    using Map = ds::HashMap<String, String>;

    const Map& map() const
    {
        static const Map empty;
        return m_map ? *m_map : empty;
    }
    operator const Map&() const { return map(); }
    const String* find(const String& language) const { return map().find(language); }

    // The texts to change, no longer shared with any other node.
    Map& edit()
    {
        if (!m_map)
            m_map = std::make_shared<Map>();
        else if (m_map.use_count() > 1)
            m_map = std::make_shared<Map>(*m_map);
        return *m_map;
    }
    void set(const String& language, const String& text) { edit().set(language, text); }

private:
    std::shared_ptr<Map> m_map;
};

class Node : public interfaces::INode {
public:
    // A node of type named name in scene (no reference on the scene is held).
    // The reference count starts at 1: the creator's.
    Node(Scene* scene, String type, String name);
    // An empty node without scene, type or name; duplicate fills it.
    Node();

    Node(const Node&) = delete;
    Node& operator=(const Node&) = delete;

    // Number of live nodes in the process.
    static i64 instanceCount();

    // ---- IInputContainer -------------------------------------------------
    Input* createInput(String name, AttrType type) override;
    Input* createArray(String name, AttrType elementType) override;
    bool hasInput(String name, AttrType type = AttrType::Null) const override;
    bool hasInput(u64 index, AttrType type = AttrType::Null) const override;
    u64 inputCount() const override;
    Input* input(String name) const override;
    Input* input(String name) override;
    Input* input(u64 index) const override;
    Input* input(u64 index) override;
    bool removeInput(String name) override;
    bool removeInput(u64 index) override;
    bool removeLastInput() override;
    bool clearInputs() override;
    ~Node() override;

    // ---- INode -----------------------------------------------------------
    bool subscribe(NodeObserver* observer) override;
    bool unsubscribe(NodeObserver* observer) override;
    bool unsubscribeAll() override;
    Input* meta() override;
    Scene* scene() override;
    u64 hash(StringVector skip) const override;
    bool dirty(bool deep) const override;
    void setDirty(bool dirty) override;
    String type() override;
    StringVector bases() override;
    Node* convertTo(String type) override;
    bool isAbstract() const override;
    bool isInternal() const override;
    bool isTypeOf(StringVector types) const override;
    bool isTypeOf(String type) const override;
    String typeDesc() override;
    String name() override;
    String label(String language) override;
    String help(String language) override;
    Layout* layout() override;
    void setLayout(Layout* layout) override;
    String displayName() override;
    bool setDisplayName(String text) override;
    Input* findInput(String path) override;
    Output* findOutput(String path) override;
    Input* parseInputPath(String path) override;
    bool hasOutput(String name, AttrType type = AttrType::Null) const override;
    bool hasOutput(u64 index, AttrType type = AttrType::Null) const override;
    u64 outputCount() const override;
    Output* output(String name) const override;
    Output* output(String name) override;
    Output* output(u64 index) const override;
    Output* output(u64 index) override;
    Output* createOutput(String name, AttrType type) override;
    bool removeOutput(u64 index) override;
    bool removeOutput(String name) override;
    bool removeLastOutput() override;
    bool clearOutputs() override;
    bool isPath() const override;
    String asPath() override;
    bool setPath(String path) override;
    bool setPath(String dir, String file, String ext) override;
    NodeIterator* children(i64 depth) override;
    i64 indexIn(Node* parent) const override;
    bool parentTo(Node* parent) override;
    bool unparentFrom(Node* parent) override;
    PathIterator* paths(StringVector types, bool visibleOnly) override;
    PathIterator* paths(String type, bool visibleOnly) override;
    PathIterator* pathsTo(String nodeName, bool visibleOnly) override;
    PathIterator* pathsTo(Node* target, bool visibleOnly) override;
    Path* firstPathTo(String nodeName, bool visibleOnly) override;
    Path* firstPathTo(Node* target, bool visibleOnly) override;
    String nodeDefPath() override;
    bool hasNodeInit() const override;
    bool hasNodePrep() const override;
    bool hasNodeEval() const override;
    bool hasNodeModify() const override;
    bool hasNodeFree() const override;
    bool nodeInit() override;
    bool nodePrep() const override;
    bool nodeEval(EvalCtx* ctx, void* out) override;
    bool nodeModify(Node* target) override;
    bool nodeFree() override;
    void* data() const override;
    String svgIcon(bool noDefault) override;
    String htmlHelp(bool flag, String text) override;
    NodeIterator* dependencies(bool includeDownstream, bool sorted) override;
    String serialize(bool withDependencies, bool option) override;
    Node* clone(bool flag) override;
    String checkMesh() override;
    Output* createBufferOutput(String name, DataType elementType) override;

    // ---- IRefCounted -----------------------------------------------------
    void incRef() override;
    void decRef() override;
    // For tests and diagnostics: the count may change right after it is read.
    i32 refCount() const { return m_refCount.load(std::memory_order_relaxed); }

    // ---- Change notification (node_notify.cpp) ---------------------------
    // Called by the node itself, by its inputs and outputs and by the scene.
    // Each sets the dirty flag, then stops while the node is muted.
    // A top-level input was created, an element or member added, or an ad hoc
    // input got its first type. Meta inputs are not announced.
    void notifyInputAdded(Input* input);
    // input (still alive) was taken out of its container.
    void notifyInputRemoved(Input* input);
    // input's value changed; oldValue is the value before the change.
    void notifyInputChanged(Input* input, const Value& oldValue);
    // input is now connected to newOutput (null: disconnected); it was
    // connected to oldOutput (null: it was not).
    void notifyInputConnected(Input* input, Output* newOutput, Output* oldOutput);
    // An output was created or removed.
    void notifyOutputsChanged();
    // The scene converted this node into newNode.
    void notifyConverted(Node* newNode);
    // The scene removed this node.
    void notifyRemoved();

    // Appends node and everything it depends on (through node-valued inputs,
    // also inside arrays and objects, and connections) to list, each once;
    // with includeDownstream also the nodes fed by their outputs.
    static void collectNodeDependencies(Node* node, ds::Vector<Node*>& list,
                                        bool includeDownstream);
    static void collectInputDependencies(Input* input, ds::Vector<Node*>& list,
                                         bool includeDownstream);
    // The nodes node refers to directly, into out: the nodes its node-valued
    // inputs hold (also inside arrays and objects) and the sources of its
    // connections, the links collectNodeDependencies follows. pending is
    // scratch space; both are cleared first.
    static void directDependencies(const Node* node, std::vector<Node*>& out, std::vector<Input*>& pending);
    // Whether other is among the nodes this one depends on (never itself):
    // the answer of dependencies(false, false)->contains(other), from a walk
    // that stops once it finds other.
    bool dependsOn(const Node* other) const;

    // Sets or clears the dirty flag as a change of the node: the answers that
    // deep dirty queries remembered are forgotten.
    void markDirty() const;
    void markClean() const;
    // Forgets every remembered deep dirty answer, of every node.
    static void forgetDirtyAnswers();

    // ---- Procedures and copies -------------------------------------------
    // Stores library and binds the procedures of this node's type, or of the
    // first base type with a complete set; false (with the type's own,
    // incomplete set bound) when none is complete.
    bool bindLibrary(interfaces::ILibInfo* library);
    // A new node of this node's type (this is normally a definition node)
    // named name in scene: type data shared, inputs cloned, outputs copied,
    // then initialised by the type's init procedure. Reference count 1;
    // nothing is announced.
    Node* duplicate(Scene* scene, String name);
    // Brackets a modifier pass over this node (see stashModifiedInputs).
    void beginModify() { m_modifying = true; }
    void endModify() { m_modifying = false; }
    // Saves (first pass) or restores (later passes) the inputs that this
    // node's modifiers change.
    void stashModifiedInputs();
    // The render engine's name for the same pass: every modifier run starts
    // from the stashed base values.
    void restoreModifiedInputs() { stashModifiedInputs(); }

    // The reporting lookup by name: logs "not found" when missing.
    Input* findNamedInput(const String& name, bool report) const;
    Output* findNamedOutput(const String& name, bool report) const;

    // ---- Fields ------------------------------------------------------------
    ds::Vector<NodeObserver*> m_observers;
    mutable std::recursive_mutex m_observerMutex;
    Scene* m_scene = nullptr;
    String m_type;
    StringVector m_bases;
    u8 m_abstract = 0;
    u8 m_internal = 0;
    String m_name;
    // Changed by const queries (dirty), hence mutable.
    mutable u8 m_dirty = 0;
    // The change epoch in which a deep dirty query found everything this node
    // depends on clean, or found a dirty node among it (0: none). A deep
    // query takes either answer while no change has happened since, so a
    // scan that asks every node of a deep hierarchy walks it once.
    mutable std::atomic<u64> m_cleanEpoch{0};
    mutable std::atomic<u64> m_reachesDirtyEpoch{0};
    // While set, no notification leaves the node.
    u8 m_muted = 0;
    u8 m_serializing = 0;
    u8 m_modifying = 0;
    ds::Vector<Input*> m_inputs;
    ds::Vector<Output*> m_outputs;
    SharedTexts m_labels;
    SharedTexts m_helps;
    Layout* m_layout = nullptr;
    RefersTo<interfaces::ILibInfo> m_library;
    NodeProcs m_procs;
    String m_icon;
    void* m_userData = nullptr;

private:
    // Removal steps shared by the input and output forms.
    void removeInputAt(u64 index);
    void removeOutputAt(u64 index);
    // The creation rules shared by createInput and createArray.
    Input* createInputOf(const String& name, AttrType type, AttrType elementType);
    // The creation rules shared by createOutput and createBufferOutput.
    Output* createOutputOf(const String& name, AttrType type, DataType elementType);

    std::atomic<i32> m_refCount{1};
};

// The node behind a public handle; null for an empty one.
Node* nodeOf(const tovra_sdk::Node& node);
// The node an input holds as its own value, read without evaluation; null
// for a missing input or one that holds no node.
Node* nodeValue(Input* input);

} // namespace impl
} // namespace ox::tovra_sdk
