#pragma once
// The interface of one node of a scene, and of the snapshot of nodes that
// scene and node queries hand back.
//
// Both classes have a fixed slot order shared with code built separately
// (the public handles forward each method to exactly one slot): never reorder
// the operations, only append. Pointers returned here carry no added reference
// unless the comment says otherwise; texts and text lists are new handles.
// As for inputs, the pointers are those of the implementation objects.

#include <ox/data_type.h>
#include <ox/refcounted.h>
#include <ox/string.h>
#include <ox/string_vector.h>
#include <ox/types.h>

#include <tovra_sdk/attr_type.h>
#include <tovra_sdk/interfaces/iinput.h>

namespace ox::tovra_sdk {

class EvalCtx;
class NodeObserver;

namespace impl {
class Input;
class Layout;
class Node;
class NodeIterator;
class Output;
class Scene;
// Instance paths and their iteration; built by later work.
class Path;
class PathIterator;
} // namespace impl

namespace interfaces {
class INode;
class IInput;
} // namespace interfaces

// The six plain procedures a node library exports per node type (type name
// followed by "Init", "Prep", "Eval", "Modify", "Free", "Changed"). Results are
// one-byte bools; any of them may be missing.
using NodeInitProc = bool (*)(interfaces::INode* node, void** userData);
using NodePrepProc = bool (*)(interfaces::INode* node, void* userData);
using NodeEvalProc = bool (*)(EvalCtx* ctx, void* out);
using NodeModifyProc = bool (*)(interfaces::INode* modifier, interfaces::INode* target);
using NodeFreeProc = bool (*)(interfaces::INode* node, void** userData);
using NodeChangedProc = void (*)(interfaces::IInput* input);

namespace interfaces {

// A reference-counted snapshot of nodes with a cursor. It holds one reference
// on every node it lists, so they stay alive while it exists, even when they
// leave their scene meanwhile.
class OX_API INodeIterator : public ox::IRefCounted {
public:
    // Number of nodes in the snapshot.
    virtual u64 count() const = 0;
    // Whether node is listed (by identity); false for null.
    virtual bool contains(impl::Node* node) const = 0;
    // Rewinds and returns the first node, null when the snapshot is empty.
    virtual impl::Node* first() = 0;
    // The next node, or null after the last (the call after that starts again
    // from the first node).
    virtual impl::Node* next() = 0;

protected:
    ~INodeIterator() override = default;
};

// One node of a scene: a typed set of named inputs and outputs. The first
// thirteen operations are the child-input container's (IInputContainer).
class OX_API INode : public IInputContainer, public ox::IRefCounted {
public:
    // Observers (not owned). subscribe is false when already subscribed;
    // unsubscribe removes every occurrence and is true when one was removed;
    // unsubscribeAll is true when the list was not empty.
    virtual bool subscribe(NodeObserver* observer) = 0;
    virtual bool unsubscribe(NodeObserver* observer) = 0;
    virtual bool unsubscribeAll() = 0;

    // The node's meta object input "_meta", created on first use.
    virtual impl::Input* meta() = 0;
    // The owning scene, null for a node outside any scene.
    virtual impl::Scene* scene() = 0;

    // Content hash ignoring what skip names (type names, input names and
    // "__node_name__"); 0 when the node's type is listed in skip.
    virtual u64 hash(StringVector skip) const = 0;
    // Whether the node changed since it was last found clean; with deep, also
    // whether a node it depends on did.
    virtual bool dirty(bool deep) const = 0;
    virtual void setDirty(bool dirty) = 0;

    // The type name and the base type names of the node's definition.
    virtual String type() = 0;
    virtual StringVector bases() = 0;
    // The scene's conversion of this node into a node of type; null without a
    // scene or when the conversion fails.
    virtual impl::Node* convertTo(String type) = 0;
    virtual bool isAbstract() const = 0;
    virtual bool isInternal() const = 0;
    // True when the type or one of the bases equals one of the given names
    // (exact comparison); false for an empty list.
    virtual bool isTypeOf(StringVector types) const = 0;
    virtual bool isTypeOf(String type) const = 0;
    // "type" or "type [base1, base2]".
    virtual String typeDesc() = 0;
    virtual String name() = 0;
    // The type's label in language, else the display name, title-cased.
    virtual String label(String language) = 0;
    // The type's help text in language; empty when there is none.
    virtual String help(String language) = 0;
    // The type's user-interface layout, null when none; setLayout takes a
    // reference on the new one and releases the old one.
    virtual impl::Layout* layout() = 0;
    virtual void setLayout(impl::Layout* layout) = 0;
    // The "name" input's text when set, else a path node's file name, else the
    // node name.
    virtual String displayName() = 0;
    // Stores text into the "name" input; false when there is none.
    virtual bool setDisplayName(String text) = 0;

    // Lookups by path ("node.input[2].member"; the node name may be left out).
    // findInput compares without regard to case and never logs; findOutput
    // needs the exact case; parseInputPath grows arrays on the way ("[*]"
    // appends) and is null when the path names no input.
    virtual impl::Input* findInput(String path) = 0;
    virtual impl::Output* findOutput(String path) = 0;
    virtual impl::Input* parseInputPath(String path) = 0;

    // Outputs: lookups mirror the input forms but never create.
    virtual bool hasOutput(String name, AttrType type) const = 0;
    virtual bool hasOutput(u64 index, AttrType type) const = 0;
    virtual u64 outputCount() const = 0;
    virtual impl::Output* output(String name) const = 0;
    virtual impl::Output* output(String name) = 0;
    virtual impl::Output* output(u64 index) const = 0;
    virtual impl::Output* output(u64 index) = 0;
    // The existing output of that name and type, or a new one; null for an
    // illegal name or for the types Node, Buffer, Array and Object.
    virtual impl::Output* createOutput(String name, AttrType type) = 0;
    virtual bool removeOutput(u64 index) = 0;
    virtual bool removeOutput(String name) = 0;
    virtual bool removeLastOutput() = 0;
    virtual bool clearOutputs() = 0;

    // Path nodes: nodes with String inputs "dir", "file" and "ext".
    virtual bool isPath() const = 0;
    virtual String asPath() = 0;
    virtual bool setPath(String path) = 0;
    virtual bool setPath(String dir, String file, String ext) = 0;

    // Transform hierarchy and instance paths. children and the path iterators
    // are new objects with one reference for the caller; firstPathTo adds one
    // reference to the path it returns.
    virtual impl::NodeIterator* children(i64 depth) = 0;
    virtual i64 indexIn(impl::Node* parent) const = 0;
    virtual bool parentTo(impl::Node* parent) = 0;
    virtual bool unparentFrom(impl::Node* parent) = 0;
    virtual impl::PathIterator* paths(StringVector types, bool visibleOnly) = 0;
    virtual impl::PathIterator* paths(String type, bool visibleOnly) = 0;
    virtual impl::PathIterator* pathsTo(String nodeName, bool visibleOnly) = 0;
    virtual impl::PathIterator* pathsTo(impl::Node* target, bool visibleOnly) = 0;
    virtual impl::Path* firstPathTo(String nodeName, bool visibleOnly) = 0;
    virtual impl::Path* firstPathTo(impl::Node* target, bool visibleOnly) = 0;

    // Canonical path of the definition document whose library supplied the
    // procedures; empty without a library.
    virtual String nodeDefPath() = 0;

    // The type's procedures. A missing init, prep or free succeeds; a missing
    // eval or modify fails.
    virtual bool hasNodeInit() const = 0;
    virtual bool hasNodePrep() const = 0;
    virtual bool hasNodeEval() const = 0;
    virtual bool hasNodeModify() const = 0;
    virtual bool hasNodeFree() const = 0;
    virtual bool nodeInit() = 0;
    virtual bool nodePrep() const = 0;
    virtual bool nodeEval(EvalCtx* ctx, void* out) = 0;
    virtual bool nodeModify(impl::Node* target) = 0;
    virtual bool nodeFree() = 0;
    // The record the procedures keep for this node; null until init sets it.
    virtual void* data() const = 0;

    // The type's SVG icon; without one, empty with noDefault, else the
    // built-in default icon.
    virtual String svgIcon(bool noDefault) = 0;
    virtual String htmlHelp(bool flag, String text) = 0;
    // The nodes this node depends on (never the node itself), optionally with
    // the nodes fed by them, optionally in dependency order. A new iterator
    // with one reference for the caller.
    virtual impl::NodeIterator* dependencies(bool includeDownstream, bool sorted) = 0;
    // The node in the text scene format, optionally followed by its upstream
    // dependencies.
    virtual String serialize(bool withDependencies, bool option) = 0;
    // The scene's clone of this node; null without a scene.
    virtual impl::Node* clone(bool flag) = 0;
    // Empty when the node's mesh is sound, else what is wrong with it.
    virtual String checkMesh() = 0;
    // The existing Buffer output of that name, or a new one whose elements are
    // of elementType; null for an illegal name.
    virtual impl::Output* createBufferOutput(String name, DataType elementType) = 0;

protected:
    ~INode() override = default;
};

} // namespace interfaces
} // namespace ox::tovra_sdk
