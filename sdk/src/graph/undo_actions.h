#pragma once
// The actions of the undo history: one recorded change each, able to undo and
// redo itself on its scene.
//
// Every action keeps counted references to everything it may touch again: the
// nodes it restores or removes, the inputs it sets, the outputs it connects, the
// nodes that own them and the nodes held by Node values. The history can outlive
// a node's place in the scene (clearNodes, nodes made while recording was off),
// and undo must never reach freed memory.

#include <ox/refcounted.h>
#include <ox/string.h>

#include "attributes/value.h"

namespace ox::tovra_sdk::impl {

class Scene;
class Node;
class Input;
class Output;

class Action {
public:
    Action() = default;
    explicit Action(const String& p) : path(p) {}
    virtual ~Action() = default;
    Action(const Action&) = delete;
    Action& operator=(const Action&) = delete;

    virtual void undo(Scene& scene) = 0;
    virtual void redo(Scene& scene) = 0;
    // Whether this action takes next (the following action of the same group)
    // into itself; the stack then deletes next. Only value changes merge.
    virtual bool absorb(Action* next);

    // The key of the absorb test: the input's path, empty for node actions.
    String path;
};

class NodeAddedAction final : public Action {
public:
    explicit NodeAddedAction(Node* n);
    void undo(Scene& scene) override;
    void redo(Scene& scene) override;

    RefersTo<Node> node;
};

class NodeRemovedAction final : public Action {
public:
    explicit NodeRemovedAction(Node* n);
    void undo(Scene& scene) override;
    void redo(Scene& scene) override;

    RefersTo<Node> node;
};

class AttrChangeAction final : public Action {
public:
    // Copies both values; Node values take a reference of their own.
    AttrChangeAction(Input* in, const Value& previous);
    ~AttrChangeAction() override;
    void undo(Scene& scene) override;
    void redo(Scene& scene) override;
    // Takes a later value change of the same input: this action then spans the
    // value before the first change and the value after the last.
    bool absorb(Action* next) override;

    RefersTo<Input> input;
    Value value;    // after the change
    Value oldValue; // before the change
    // Keeps the input's node alive: setting a value notifies it.
    RefersTo<Node> owner;
};

class ConnectAction final : public Action {
public:
    // current / previous may be null.
    ConnectAction(Input* in, Output* current, Output* previous);
    void undo(Scene& scene) override;
    void redo(Scene& scene) override;

    RefersTo<Input> input;
    RefersTo<Output> output;    // connected after the change; empty: disconnected
    RefersTo<Output> oldOutput; // connected before; empty: was not connected
    // The nodes of the input and of both outputs, kept alive for the same reason.
    RefersTo<Node> owner;
    RefersTo<Node> outputOwner;
    RefersTo<Node> oldOutputOwner;
};

// "<node label> : <input label>" (array elements: the array's label followed by
// the element's name), as shown in undo texts.
String inputDescription(Input* input);
// "<node label> : <output label>".
String outputDescription(Output* output);

// A copy of v that owns what it needs: its own text for a String, one
// reference for a Node. Release with releaseValue.
Value copyValue(const Value& v);
void releaseValue(Value& v);

} // namespace ox::tovra_sdk::impl
