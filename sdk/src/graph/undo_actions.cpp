// The four undo actions, their recorders and the texts shown for them.

#include "graph/undo_actions.h"

#include <cstdlib>
#include <cstring>

#include <tovra_sdk/interfaces/iattr_info.h>
#include <tovra_sdk/interfaces/ienum_item.h>

#include "attributes/input.h"
#include "graph/node.h"
#include "attributes/output.h"
#include "graph/scene.h"
#include "graph/undo.h"

namespace ox::tovra_sdk::impl {

namespace {

const String kAuto("auto");

// Whether node still belongs to scene: nodes dropped for good (clearNodes,
// scene teardown) are detached and must not be brought back into it.
bool inScene(interfaces::INode* node, Scene& scene) { return node && node->scene() == &scene; }

// The node a Node value refers to, if any.
interfaces::INode* valueNode(const Value& v) { return v.type == AttrType::Node ? v.payload.node : nullptr; }

// Shows an enum value by its item's label where it has one.
String enumLabelOr(Input* input, const String& text)
{
    interfaces::IAttrInfo* info = input->attrInfo();
    if (!info || !info->isEnum())
        return text;
    interfaces::IEnumItem* item = info->findEnumItem(text);
    if (!item)
        return text;
    String label = item->label(kAuto);
    return label.isEmpty() ? text : label;
}

} // namespace

// --- values -------------------------------------------------------------------

Value copyValue(const Value& v)
{
    Value copy;
    copy.type = v.type;
    std::memcpy(static_cast<void*>(&copy.payload), &v.payload, sizeof(copy.payload));
    if (v.type == AttrType::String) {
        copy.payload.str = nullptr;
        if (v.payload.str) {
            const size_t n = std::strlen(v.payload.str) + 1;
            copy.payload.str = static_cast<char*>(std::malloc(n));
            std::memcpy(copy.payload.str, v.payload.str, n);
        }
    } else if (v.type == AttrType::Node && v.payload.node) {
        // The history may outlive every other holder of this node.
        v.payload.node->incRef();
    }
    return copy;
}

void releaseValue(Value& v)
{
    if (v.type == AttrType::String) {
        std::free(v.payload.str);
    } else if (v.type == AttrType::Node && v.payload.node) {
        v.payload.node->decRef();
    }
    // Anything else is a plain snapshot: nothing of it is owned.
    v.zero();
}

// --- texts --------------------------------------------------------------------

String inputDescription(Input* input)
{
    String text;
    if (interfaces::INode* node = input->node())
        text = node->label(kAuto);
    text = text + " : ";
    Input* parent = input->parentInput();
    if (parent && input->isArrayElement())
        return text + parent->label(kAuto) + input->name();
    return text + input->label(kAuto);
}

String outputDescription(Output* output)
{
    String text;
    if (interfaces::INode* node = output->node())
        text = node->label(kAuto);
    return text + " : " + output->label(kAuto);
}

// --- Action -------------------------------------------------------------------

bool Action::absorb(Action*) { return false; }

// --- node actions ---------------------------------------------------------------
//
// removeNode and restoreNode find nodes by name, so each call first checks that
// the name still leads to this very node: after clearNodes another node may
// have taken the name, and it must not be removed or replaced in its place.

namespace {

void removeIfLive(Scene& scene, Node* node, const char* marker)
{
    std::lock_guard<std::recursive_mutex> lock(scene.nodesMutex);
    const String name = node->name();
    if (scene.lookupNode(name) != node)
        return;
    scene.removeNode(String(marker) + name);
}

void restoreIfRemoved(Scene& scene, Node* node, const char* marker)
{
    std::lock_guard<std::recursive_mutex> lock(scene.nodesMutex);
    if (!inScene(node, scene))
        return;
    const String name = node->name();
    const ds::Vector<Node*>& removed = scene.removedNodesNamed(name);
    if (removed.empty() || removed.back() != node)
        return;
    scene.restoreNode(String(marker) + name);
}

} // namespace

NodeAddedAction::NodeAddedAction(Node* n) : node(n) {}

void NodeAddedAction::undo(Scene& scene) { removeIfLive(scene, node.impl(), "$undo_add$"); }

void NodeAddedAction::redo(Scene& scene) { restoreIfRemoved(scene, node.impl(), "$redo_add$"); }

NodeRemovedAction::NodeRemovedAction(Node* n) : node(n) {}

void NodeRemovedAction::undo(Scene& scene) { restoreIfRemoved(scene, node.impl(), "$undo_remove$"); }

void NodeRemovedAction::redo(Scene& scene) { removeIfLive(scene, node.impl(), "$redo_remove$"); }

// --- value changes --------------------------------------------------------------

AttrChangeAction::AttrChangeAction(Input* in, const Value& previous)
    : Action(in->path()), input(in), value(copyValue(in->valueRef())), oldValue(copyValue(previous)),
      owner(in->ownerNode())
{
}

AttrChangeAction::~AttrChangeAction()
{
    releaseValue(value);
    releaseValue(oldValue);
}

namespace {

void setIfLive(Scene& scene, Input* input, Node* owner, const Value& v)
{
    // A node that left the scene for good is neither edited nor referenced again.
    if (!inScene(owner, scene))
        return;
    interfaces::INode* target = valueNode(v);
    if (target && !inScene(target, scene))
        return;
    input->setValue(v);
}

} // namespace

void AttrChangeAction::undo(Scene& scene) { setIfLive(scene, input.impl(), owner.impl(), oldValue); }

void AttrChangeAction::redo(Scene& scene) { setIfLive(scene, input.impl(), owner.impl(), value); }

bool AttrChangeAction::absorb(Action* next)
{
    // Only a later value change of the same input merges: a connection change
    // of the same input must stay undoable on its own.
    auto* change = dynamic_cast<AttrChangeAction*>(next);
    if (!change || change->path != path)
        return false;
    releaseValue(value);
    value = copyValue(input->valueRef());
    return true;
}

// --- connections ----------------------------------------------------------------

namespace {

Node* outputNode(Output* output) { return output ? output->ownerNode() : nullptr; }

void connectIfLive(Scene& scene, Input* input, Node* owner, Output* output, Node* outputOwner)
{
    if (!inScene(owner, scene))
        return;
    if (output && !inScene(outputOwner, scene))
        return;
    input->connect(output);
}

} // namespace

ConnectAction::ConnectAction(Input* in, Output* current, Output* previous)
    : Action(in->path()), input(in), output(current), oldOutput(previous), owner(in->ownerNode()),
      outputOwner(outputNode(current)), oldOutputOwner(outputNode(previous))
{
}

void ConnectAction::undo(Scene& scene)
{
    connectIfLive(scene, input.impl(), owner.impl(), oldOutput.impl(), oldOutputOwner.impl());
}

void ConnectAction::redo(Scene& scene)
{
    connectIfLive(scene, input.impl(), owner.impl(), output.impl(), outputOwner.impl());
}

// --- recorders (UndoStack) ------------------------------------------------------

void UndoStack::recordNodeAdded(Node* node)
{
    if (!node || !canRecord())
        return;
    const String type = node->type();
    const String name = node->displayName();
    pushAction(new NodeAddedAction(node), String::format("Restore %s '%s'", type.buf(), name.buf()),
               String::format("Remove %s '%s'", type.buf(), name.buf()));
}

void UndoStack::recordNodeRemoved(Node* node)
{
    if (!node || !canRecord())
        return;
    const String type = node->type();
    const String name = node->displayName();
    pushAction(new NodeRemovedAction(node), String::format("Remove %s '%s'", type.buf(), name.buf()),
               String::format("Restore %s '%s'", type.buf(), name.buf()));
}

void UndoStack::recordAttrChange(Input* input, const Value& previous)
{
    if (!input || !canRecord())
        return;
    // Preview images and bulk buffers are not worth (or cheap enough for) undo.
    Input* parent = input->parentInput();
    if (parent && parent->name().compareNoCase("preview") == 0)
        return;
    if (input->type() == AttrType::Buffer)
        return;

    const String what = inputDescription(input);
    String newText = input->desc();
    String oldText = valueDesc(previous);
    if (input->type() != AttrType::Rgba) {
        newText = enumLabelOr(input, newText);
        oldText = enumLabelOr(input, oldText);
    }
    pushAction(new AttrChangeAction(input, previous), String::format("%s = %s", what.buf(), newText.buf()),
               String::format("%s = %s", what.buf(), oldText.buf()));
}

void UndoStack::recordConnect(Input* input, Output* current, Output* previous)
{
    if (!input || !canRecord())
        return;
    const String what = inputDescription(input);
    const String redo = current ? String::format("%s -> %s", what.buf(), outputDescription(current).buf())
                                : String::format("Disconnect %s", what.buf());
    const String undo = previous ? String::format("%s -> %s", what.buf(), outputDescription(previous).buf())
                                 : String::format("Disconnect %s", what.buf());
    pushAction(new ConnectAction(input, current, previous), redo, undo);
}

} // namespace ox::tovra_sdk::impl
