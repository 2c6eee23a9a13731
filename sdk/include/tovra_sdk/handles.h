#pragma once
// The public handles of the scene SDK.
//
// Each handle holds one reference on an implementation object (or none: an
// empty handle). Copying a handle shares the object; the last handle to let go
// of it (together with the scene's own references) destroys it. Methods forward
// to the object's interface; on an empty handle they give the empty result.

#include <ox/ds/hashmap.h>
#include <ox/export.h>
#include <ox/math.h>
#include <ox/refcounted.h>
#include <ox/string.h>
#include <ox/string_vector.h>
#include <ox/types.h>

#include <tovra_sdk/attr_type.h>
#include <tovra_sdk/interfaces/ienum_item.h>
#include <tovra_sdk/interfaces/iinput.h>
#include <tovra_sdk/interfaces/ilayout.h>
#include <tovra_sdk/interfaces/inode.h>
#include <tovra_sdk/interfaces/ioutput.h>
#include <tovra_sdk/interfaces/ipath.h>
#include <tovra_sdk/interfaces/iscene.h>

namespace ox::tovra_sdk {

class Scene;
class Node;
class Input;
class Output;
class SceneObserver;
class NodeObserver;

class OX_API Output : public RefersTo<interfaces::IOutput> {
public:
    using RefersTo<interfaces::IOutput>::RefersTo;
    Output() = default;

    // Number of live outputs in the process.
    static i64 instanceCount();

    String name() const;
    AttrType type() const;
    Node node() const;
};

class OX_API Input : public RefersTo<interfaces::IInput> {
public:
    using RefersTo<interfaces::IInput>::RefersTo;
    Input() = default;

    // Number of live inputs in the process.
    static i64 instanceCount();

    String name() const;
    AttrType type() const;
    // The input's path, node name first ("lamp.color").
    String path() const;
    Node node() const;

    // Value setters; false when the value cannot be stored (logged).
    bool set(bool value);
    bool set(i64 value);
    bool set(int value) { return set(static_cast<i64>(value)); }
    bool set(double value);
    bool set(const String& value);
    bool set(const char* value) { return set(String(value)); }
    bool set(const Node& value);
    bool set(const math::VecT<3, double>& value);
    Input& operator=(bool value);
    Input& operator=(i64 value);
    Input& operator=(int value);
    Input& operator=(double value);
    Input& operator=(const String& value);
    Input& operator=(const char* value);
    Input& operator=(const Node& value);

    // Connections: connecting to an empty output disconnects.
    bool connect(const Output& output);
    bool disconnect();
    bool connected() const;
    Output output() const;

    // Typed getters: the stored value (evaluated through a connection with
    // eval); the empty value of the type when the input is empty or missing.
    bool asBool(bool eval = false) const;
    i64 asInt(bool eval = false) const;
    double asReal(bool eval = false) const;
    String asString(bool eval = false) const;
    Node asNode(bool eval = false) const;

    u64 hash(const StringVector& skip = StringVector()) const;
};

// A snapshot of nodes with a cursor (see interfaces::INodeIterator).
class OX_API NodeVector : public RefersTo<interfaces::INodeIterator> {
public:
    using RefersTo<interfaces::INodeIterator>::RefersTo;
    NodeVector() = default;

    // Wraps an iterator that was made with one reference for its caller: the
    // handle takes that reference over.
    static NodeVector adopt(interfaces::INodeIterator* iterator);

    u64 size() const;
    bool empty() const { return size() == 0; }
    bool contains(const Node& node) const;
    // Rewinds and gives the first node; empty at the end.
    Node first();
    Node next();
    // The node names in snapshot order (handy for tests and messages).
    StringVector names() const;
};

class OX_API Node : public RefersTo<interfaces::INode> {
public:
    using RefersTo<interfaces::INode>::RefersTo;
    Node() = default;

    // Number of live nodes in the process.
    static i64 instanceCount();

    String name() const;
    String type() const;
    StringVector bases() const;
    bool isTypeOf(const String& type) const;
    bool isTypeOf(const StringVector& types) const;
    bool isAbstract() const;
    bool isInternal() const;
    String displayName() const;
    bool setDisplayName(const String& text);
    // The owning scene; empty for a node that left its scene for good.
    Scene scene() const;

    bool hasInput(const String& name, AttrType type = AttrType::Null) const;
    u64 inputCount() const;
    // The input of that name; empty (with a logged error) when missing.
    Input input(const String& name) const;
    Input input(u64 index) const;
    Input operator[](const String& name) const { return input(name); }
    // The existing input of that name and type, or a new one.
    Input createInput(const String& name, AttrType type);
    bool removeInput(const String& name);
    u64 outputCount() const;
    Output output(const String& name) const;
    Output createOutput(const String& name, AttrType type);

    u64 hash(const StringVector& skip = StringVector()) const;
    bool dirty(bool deep = false) const;
    void setDirty(bool dirty);
    // The nodes this node depends on.
    NodeVector dependencies(bool includeDownstream, bool sorted) const;

    // Transform hierarchy (the "children" of transform nodes) and the
    // instance paths below this node.
    NodeVector children(i64 depth = 0) const;
    i64 indexIn(const Node& parent) const;
    bool parentTo(const Node& parent);
    bool unparentFrom(const Node& parent);
    PathVector paths(const StringVector& types, bool visibleOnly = false) const;
    PathVector paths(const String& type, bool visibleOnly = false) const;
    PathVector pathsTo(const Node& target, bool visibleOnly = false) const;
    PathVector pathsTo(const String& name, bool visibleOnly = false) const;
    Path firstPathTo(const Node& target, bool visibleOnly = false) const;
    Path firstPathTo(const String& name, bool visibleOnly = false) const;
    // Empty when the node's mesh buffers fit together, else what is wrong.
    String checkMesh() const;

    bool subscribe(NodeObserver* observer);
    bool unsubscribe(NodeObserver* observer);
};

// One instance path: a chain of transform nodes from a start node down to a
// leaf (see interfaces::IPath).
class OX_API Path : public RefersTo<interfaces::IPath> {
public:
    using RefersTo<interfaces::IPath>::RefersTo;
    Path() = default;

    // Wraps a path that was returned with one reference for its caller: the
    // handle takes that reference over.
    static Path adopt(interfaces::IPath* path);

    // The node names from root to leaf joined with "|".
    String path() const;
    u64 hash() const;
    bool dirty() const;
    NodeVector nodes() const;
    u64 count() const;
    bool contains(const Node& node) const;
    Node root() const;
    Node leaf() const;
    Node parent(u64 level) const;
    // The world matrix at time; instance -1 (all ones) applies no instance.
    math::MatT<4, double> transform(double time = 0, u64 instance = ~u64(0)) const;
    bool visible() const;
    Node material() const;
    Node subdivision() const;
};

// The instance paths of a query, in walk order, with a cursor (see
// interfaces::IPathIterator).
class OX_API PathVector : public RefersTo<interfaces::IPathIterator> {
public:
    using RefersTo<interfaces::IPathIterator>::RefersTo;
    PathVector() = default;

    // Wraps an iterator that was made with one reference for its caller: the
    // handle takes that reference over.
    static PathVector adopt(interfaces::IPathIterator* iterator);

    u64 size() const;
    bool empty() const { return size() == 0; }
    bool contains(const Node& node) const;
    bool contains(const Path& path) const;
    // Rewinds and gives the first path; empty at the end.
    Path first();
    Path next();
    // The text of every path in order (handy for tests and messages).
    StringVector texts() const;
};

class OX_API Layout : public RefersTo<interfaces::ILayout> {
public:
    using RefersTo<interfaces::ILayout>::RefersTo;
    Layout() = default;
};

class OX_API EnumItem : public RefersTo<interfaces::IEnumItem> {
public:
    using RefersTo<interfaces::IEnumItem>::RefersTo;
    EnumItem() = default;
};

class OX_API Scene : public RefersTo<interfaces::IScene> {
public:
    // A new, empty scene.
    Scene();
    // A handle to an existing scene (empty for null).
    Scene(interfaces::IScene* scene);
    Scene(const Scene&) = default;
    Scene(Scene&&) = default;
    Scene& operator=(const Scene&) = default;
    Scene& operator=(Scene&&) = default;
    ~Scene() override = default;

    // Number of live scene objects in the process.
    static i64 instanceCount();
    // The built-in SVG icon of name (a node type or a user-interface item),
    // "" when the SDK has none.
    static String findSvg(const String& name);

    // Gathers the undo records of its lifetime into one undo step.
    class OX_API UndoScope {
    public:
        UndoScope(Scene scene, const String& redoText = String(), const String& undoText = String());
        ~UndoScope();
        UndoScope(const UndoScope&) = delete;
        UndoScope& operator=(const UndoScope&) = delete;

    private:
        RefersTo<interfaces::IScene> m_scene;
        String m_redoText;
        String m_undoText;
    };

    // Gathers the observer events of its lifetime into one event group.
    class OX_API EventScope {
    public:
        explicit EventScope(Scene scene);
        ~EventScope();
        EventScope(const EventScope&) = delete;
        EventScope& operator=(const EventScope&) = delete;

    private:
        RefersTo<interfaces::IScene> m_scene;
    };

    // Switches events off for its lifetime (the events count goes up and down again).
    class OX_API DisableEvents {
    public:
        explicit DisableEvents(Scene scene);
        ~DisableEvents();
        DisableEvents(const DisableEvents&) = delete;
        DisableEvents& operator=(const DisableEvents&) = delete;

    private:
        RefersTo<interfaces::IScene> m_scene;
    };

    u64 hash(const StringVector& skip = StringVector()) const;
    u64 fileVersion() const;
    String fileTime() const;
    StringVector fileComments() const;
    bool subscribe(SceneObserver* observer);
    bool unsubscribe(SceneObserver* observer);
    bool unsubscribeAll();

    NodeVector defs(const String& category = String()) const;
    u64 defCount() const;
    StringVector defCategories() const;
    u64 clearDefs();
    Node defineNode(const String& type);
    Node findDef(u64 index) const;
    Node findDef(const String& type) const;
    Node findDef(const char* type) const { return findDef(String(type)); }

    u64 nodeCount() const;
    Node createNode(const String& type, const String& name = String(), const String& displayName = String());
    bool canRemoveNode(const Node& node);
    bool removeNode(const String& name);
    bool removeNode(const Node& node);
    Node restoreNode(const String& name);
    u64 clearNodes(bool unreferencedOnly = false);

    Node findNode(const String& name) const;
    NodeVector findNodes(const StringVector& names, bool sorted = false, bool withDependencies = false) const;
    Input parseInputPath(const String& path) const;
    StringVector nodeTypes() const;
    StringVector nodeNames(const StringVector& types) const;
    StringVector nodeNames(const String& type = String()) const;
    NodeVector nodes(const StringVector& types, bool sorted = false) const;
    NodeVector nodes(const String& type = String(), bool sorted = false) const;
    PathVector paths(const String& type, bool visibleOnly = false) const;
    PathVector pathsTo(const String& name, bool visibleOnly = false) const;
    Path firstPathTo(const String& name, bool visibleOnly = false) const;

    Node global(bool create = false);
    Node state(bool create = false);
    Node world(bool create = false);
    Node settings(bool create = false);

    void enableUndo();
    void disableUndo();
    bool undoEnabled() const;
    void clearUndo();
    bool canUndo() const;
    bool canRedo() const;
    bool undo(u64 n = 1);
    bool redo(u64 n = 1);
    StringVector undoList() const;
    StringVector redoList() const;
    void pushUndoGroup();
    void popUndoGroup(const String& redoText = String(), const String& undoText = String());
    bool inUndoGroup() const;
    void enableEvents();
    void disableEvents();
    bool eventsEnabled() const;
    void pushEventGroup();
    void popEventGroup();
    bool inEventGroup() const;

    bool isDirty();
};

} // namespace ox::tovra_sdk

namespace ox::ds {

// A node handle as a map key stands for the node object itself.
template <>
struct KeyHash<ox::tovra_sdk::Node> {
    static u64 get(const ox::tovra_sdk::Node& node)
    {
        return static_cast<u64>(reinterpret_cast<std::uintptr_t>(node.impl()));
    }
};

} // namespace ox::ds
