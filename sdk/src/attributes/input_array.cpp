// The container side of array and object inputs: child lookup, creation,
// removal and clearing; appending elements; meta objects; the stash copy kept
// around modifier nodes; reset to default; and the deep copy of an input for a
// cloned node.
//
// Children are the value's child table (one reference each). An element is
// named after its index ("[3]") and renamed after every removal. A child that
// leaves its container is disconnected first: a connected output holds a
// reference on its input, and an input kept alive that way must not point at a
// parent that may be freed.

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include <malloc.h>

#include <ox/log.h>

#include "attributes/attr_info.h"
#include "attributes/input.h"
#include "graph/node.h"
#include "attributes/output.h"
#include "graph/scene.h"

namespace ox::tovra_sdk::impl {

namespace {

// Keeps the tree of inputs below an array or object consistent while children are found, added,
// dropped or copied. The const lookups add nothing to the table; the creating paths meet in
// createChild, which first asks findChild whether an existing child will do. Appending clones the
// first element, or one from the node's definition, then renames and resets it, while single
// removals all end in removeChildAt. The table and m_childCount have to agree, so syncChildCount
// runs after a change of the table and before the node hears of the added or removed child.
bool isContainer(AttrType t) { return t == AttrType::Array || t == AttrType::Object; }

// Simple identifiers and element names ("[2]").
bool isLegalChildName(const String& name)
{
    // The bracket test is what lets appendElement create its first element, "[0]", through
    // createChild, although that is not a simple identifier.
    return name.isSimpleCID() || name.startsWith(String("["), false);
}

// Indices start at zero, so the third element is "[2]". The cast gives %llu exactly the argument
// type it expects, whatever u64 is defined as.
String elementName(u64 index) { return String::format("[%llu]", static_cast<unsigned long long>(index)); }

// Serves the log calls, which print indices with %s. The temporary String lives until the end of
// the full logging expression, so taking its buf() there is valid.
String indexText(u64 index) { return String::format(static_cast<unsigned long long>(index)); }

// Removes input from its output's table (the output's side of a disconnect).
void dropConnection(Input* input)
{
    // An input without an output passes through untouched, so callers need not test for a
    // connection first.
    if (Output* o = input->m_output)
        static_cast<interfaces::IOutput*>(o)->disconnect(input);
}

} // namespace

// ---- lookups -----------------------------------------------------------------------

Input* Input::input(String name) const
{
    const AttrType t = m_value.type;
    // A node-typed value has no child table; the lookup goes on in the node it refers to. An empty
    // reference gives null without a log entry.
    if (t == AttrType::Node) {
        const interfaces::IInputContainer* n = m_value.payload.node;
        return n ? n->input(name) : nullptr;
    }
    if (!isContainer(t)) {
        logError("Cannot retrieve '%s' from (non-array, non-object) %s '%s'.", name.buf(),
                 attrTypeName(t), m_name.buf());
        return nullptr;
    }
    const ValueChildren& c = m_value.payload.children;
    // Exact spelling first, so that members differing only in case stay reachable.
    for (u64 i = 0; i < c.count; ++i)
        if (c.items[i]->m_name == name)
            return c.items[i];
    // The second pass returns the first match in table order: with members "Size" and "size",
    // asking for "size" already ends in the pass above, while "SIZE" gets "Size".
    for (u64 i = 0; i < c.count; ++i)
        if (c.items[i]->m_name.compareNoCase(name) == 0)
            return c.items[i];
    return nullptr;
}

Input* Input::input(String name)
{
    // The cast selects the const overload. Without it this call would pick the method it stands in
    // and recurse without end.
    if (Input* found = static_cast<const Input*>(this)->input(name))
        return found;
    logInfo("Creating ad hoc input '%s'.", name.buf());
    // A missing name is created in objects alone. For an array, or for a node value whose node
    // lacks the input, the miss ends here with null.
    if (m_value.type != AttrType::Object) {
        logError("Cannot create %s '%s' in (non-object) %s '%s'.", "Null", name.buf(),
                 attrTypeName(m_value.type), m_name.buf());
        return nullptr;
    }
    return createChild(name, AttrType::Null, AttrType::Null);
}

Input* Input::input(u64 index) const
{
    // An index of all ones is answered with null before the range check, so it leaves no log
    // entry.
    if (index == ~u64(0))
        return nullptr;
    const AttrType t = m_value.type;
    if (t == AttrType::Node) {
        const interfaces::IInputContainer* n = m_value.payload.node;
        return n ? n->input(index) : nullptr;
    }
    if (!isContainer(t)) {
        logError("Cannot retrieve index %s from (non-array, non-object) %s '%s'.",
                 indexText(index).buf(), attrTypeName(t), m_name.buf());
        return nullptr;
    }
    const ValueChildren& c = m_value.payload.children;
    // Also covers the empty table, whose items pointer is null: with count 0 no index gets past
    // this line.
    if (index >= c.count) {
        logError("Index %s out of range for %s '%s' (count=%s).", indexText(index).buf(),
                 attrTypeName(t), m_name.buf(), indexText(c.count).buf());
        return nullptr;
    }
    return c.items[index];
}

// Unlike the lookup by name, this one creates nothing on a miss; an array grows through
// appendElement.
Input* Input::input(u64 index) { return static_cast<const Input*>(this)->input(index); }

bool Input::hasInput(String name, AttrType type) const
{
    // In a const method this resolves to the const lookup, so asking about a missing member does
    // not create it. A type of Null accepts a child of any type.
    const Input* child = input(name);
    return child && (type == AttrType::Null || child->m_value.type == type);
}

bool Input::hasInput(u64 index, AttrType type) const
{
    const Input* child = input(index);
    return child && (type == AttrType::Null || child->m_value.type == type);
}

// Reads m_childCount, not the count in the payload, so code that changes the table has to call
// syncChildCount before anyone asks.
u64 Input::inputCount() const { return m_childCount; }

bool Input::containsElement(interfaces::IInput* element)
{
    if (m_value.type != AttrType::Array || !element)
        return false;
    const ValueChildren& c = m_value.payload.children;
    // Compares identity, not names, and looks at direct elements alone. The cast brings both sides
    // to the same interface pointer before they are compared.
    for (u64 i = 0; i < c.count; ++i)
        if (static_cast<interfaces::IInput*>(c.items[i]) == element)
            return true;
    return false;
}

// ---- creation --------------------------------------------------------------------

Input* Input::createInput(String name, AttrType type)
{
    if (m_value.type != AttrType::Object) {
        logError("Cannot create %s '%s' in (non-object) %s '%s'.", attrTypeName(type), name.buf(),
                 attrTypeName(m_value.type), m_name.buf());
        return nullptr;
    }
    // The element type is Null, so an Array asked for here has no element type when new; if a
    // typed array of that name exists, findChild returns that one with a warning.
    return createChild(name, type, AttrType::Null);
}

Input* Input::createArray(String name, AttrType elementType)
{
    if (m_value.type != AttrType::Object) {
        logError("Cannot create array<%s> '%s' in (non-object) %s '%s'.", attrTypeName(elementType),
                 name.buf(), attrTypeName(m_value.type), m_name.buf());
        return nullptr;
    }
    return createChild(name, AttrType::Array, elementType);
}

// Decides whether an existing child satisfies a create request. With an Int member "a", asking for
// Int returns it, asking for Null returns it with a warning, and asking for Real returns null,
// upon which createChild adds another child. An array with a different element type is handed back
// unchanged, also with a warning.
Input* Input::findChild(String name, AttrType type, AttrType elementType)
{
    // Has to be the const lookup: the other overload answers a miss with createChild, which would
    // come straight back here.
    Input* child = static_cast<const Input*>(this)->input(name);
    if (!child)
        return nullptr;
    const AttrType have = child->m_value.type;
    // A different explicit type does not count: a second child of that name is made.
    if (type != AttrType::Null && type != have)
        return nullptr;
    if (type == AttrType::Array && child->m_value.payload.children.elemType != elementType) {
        logWarning("Cannot re-create %s input %s as %s[].", child->typeString().buf(),
                   child->m_path.buf(), attrTypeName(elementType));
        return child;
    }
    if (type == AttrType::Null && have != AttrType::Null) {
        logWarning("Cannot re-create %s input %s as %s.", child->typeString().buf(),
                   child->m_path.buf(), "Null");
        return child;
    }
    return child;
}

Input* Input::createChild(String name, AttrType type, AttrType elementType)
{
    if (!isLegalChildName(name)) {
        logError("Cannot create illegally-named Input '%s' at %s.", name.buf(), m_path.buf());
        return nullptr;
    }
    if (!isContainer(m_value.type))
        return nullptr;
    // Makes creation repeatable: a matching child is returned as it is, without a second table
    // entry or another notification.
    if (Input* existing = findChild(name, type, elementType))
        return existing;
    // The reference the child is born with passes to the table. If appendChild fails, the decRef
    // below gives it back instead.
    auto* child = new Input(m_node, this, name, type, elementType);
    if (!appendChild(child)) {
        logError("failed to allocate space to store input '%s' on '%s'.", name.buf(), m_path.buf());
        child->decRef();
        return nullptr;
    }
    syncChildCount();
    // An untyped member is announced when its first setter gives it a type.
    if (type != AttrType::Null && m_node)
        m_node->notifyInputAdded(child);
    return child;
}

// Takes over the caller's reference on success. On failure the table is unchanged and the child
// still belongs to the caller. Calling syncChildCount is left to the caller in both cases.
bool Input::appendChild(Input* child)
{
    ValueChildren& c = m_value.payload.children;
    const u64 bytes = (c.count + 1) * sizeof(Input*);
    // The table grows by doubling when its block is full, so appending n
    // children copies O(n) pointers, not O(n^2) where realloc cannot extend a
    // block in place (as under the address sanitizer). byteCapacity stays the
    // count's size: the block may be larger.
    if (!c.items || malloc_usable_size(c.items) < bytes) {
        // With 8-byte pointers and a full block of four children, the fifth needs 40 bytes and
        // max(40, 64) asks for 64. The first child of an empty table asks for 8.
        const u64 doubled = std::max<u64>(bytes, 2 * c.count * sizeof(Input*));
        auto* grown = static_cast<Input**>(std::realloc(c.items, doubled));
        // A failed realloc leaves the old block alive, and c.items still points at it, so the
        // existing children stay reachable.
        if (!grown)
            return false;
        c.items = grown;
    }
    c.items[c.count] = child;
    c.count += 1;
    c.byteCapacity = bytes;
    return true;
}

// Finds the counterpart of this array in the node type's definition and returns that array's first
// element, if it is an object. The pointer is borrowed: no reference is added. Null means there is
// no scene, no separate definition node, or no such element at that place.
Input* Input::definedElement() const
{
    if (!m_node || !m_node->m_scene)
        return nullptr;
    Node* def = m_node->m_scene->lookupDef(m_node->m_type);
    if (!def || def == m_node)
        return nullptr;
    // The names from the node's own input down to this one.
    std::vector<const Input*> chain;
    for (const Input* at = this; at; at = at->m_parent)
        chain.push_back(at);
    Input* at = def->findNamedInput(chain.back()->m_name, false);
    // Walks down from the definition's top-level input. For "list[3].pts" the chain holds pts,
    // [3], list; the walk starts at the definition's list, takes its first element for [3], then
    // looks up pts by name.
    for (auto it = chain.rbegin() + 1; at && it != chain.rend(); ++it) {
        const ValueChildren& children = at->m_value.payload.children;
        // The definition need not have as many elements as this node, so its element 0 stands for
        // whatever index the chain holds.
        if (at->m_value.type == AttrType::Array)
            at = children.count != 0 ? children.items[0] : nullptr;
        else if (at->m_value.type == AttrType::Object)
            at = static_cast<const Input*>(at)->input((*it)->m_name);
        else
            at = nullptr;
    }
    if (!at || at->m_value.type != AttrType::Array)
        return nullptr;
    const ValueChildren& elements = at->m_value.payload.children;
    if (elements.count == 0 || elements.items[0]->m_value.type != AttrType::Object)
        return nullptr;
    return elements.items[0];
}

Input* Input::appendElement()
{
    if (m_value.type != AttrType::Array) {
        logError("Cannot append to (non-array) %s '%s'.", attrTypeName(m_value.type), m_name.buf());
        return nullptr;
    }
    ValueChildren& c = m_value.payload.children;
    // An object array emptied of its elements takes its members from the
    // definition again; a bare object would have none.
    Input* model = c.count != 0 ? c.items[0] : c.elemType == AttrType::Object ? definedElement() : nullptr;
    // Reached with an empty array whose elements are not objects, or whose definition offers no
    // element. The new child is "[0]" with the declared element type, and createChild does the
    // notifying.
    if (!model)
        return createChild(elementName(0), c.elemType, AttrType::Null);

    // The copy of the model element is an internal step: nobody hears about it.
    bool muted = false;
    // The flag is set, and later cleared, only if it was not set before, so muting begun by a
    // caller outlives this call.
    if (m_node && !m_node->m_muted) {
        m_node->m_muted = 1;
        muted = true;
    }
    // Node and scene stay the same, so clone also repeats the model's connections on the copy;
    // resetToDefault below removes them again.
    Input* element = model->clone(m_node, this);
    if (muted)
        m_node->m_muted = 0;

    if (!appendChild(element)) {
        logError("failed to allocate space to store input '%s' on '%s'.", element->m_name.buf(),
                 m_path.buf());
        element->decRef();
        return nullptr;
    }
    // The clone still carries its model's name. The count already includes the newcomer, so the
    // third element becomes "[2]". The path is rebuilt next, before the members report their
    // resets.
    element->m_name = elementName(c.count - 1);
    element->updatePath();
    // The element's own reset is silent; its members report theirs.
    Node* node = element->m_node;
    element->m_node = nullptr;
    // The clone already has this array as its parent, so the default getters can fall back on the
    // array's metadata.
    element->resetToDefault();
    element->m_node = node;
    syncChildCount();
    if (m_node)
        m_node->notifyInputAdded(element);
    return element;
}

// ---- removal and clearing ---------------------------------------------------------

void Input::disconnectTree()
{
    // Goes depth first: the connections of nested elements and members are dropped before the
    // input's own.
    if (isContainer(m_value.type)) {
        const ValueChildren& c = m_value.payload.children;
        for (u64 i = 0; i < c.count; ++i)
            c.items[i]->disconnectTree();
    }
    dropConnection(this);
}

// Expects a container, since it reads the child table without checking the type. It handles direct
// children and leaves them in the table; releaseChildren then gives up the references.
void Input::detachChildren()
{
    const ValueChildren& c = m_value.payload.children;
    for (u64 i = 0; i < c.count; ++i) {
        Input* child = c.items[i];
        child->m_parent = nullptr;
        // No node: the disconnection below reaches no observer or undo record
        // of a node that is itself being torn down.
        child->setOwnerNode(nullptr);
        dropConnection(child);
    }
}

// Empties the table without notifying the node. Detaching comes first because a child that someone
// else holds survives its decRef and must not point back here. The element type is left alone, so
// an emptied array can still be appended to.
void Input::releaseChildren()
{
    detachChildren();
    ValueChildren& c = m_value.payload.children;
    for (u64 i = 0; i < c.count; ++i)
        c.items[i]->decRef();
    std::free(c.items);
    c.items = nullptr;
    c.count = 0;
    c.byteCapacity = 0;
    syncChildCount();
}

bool Input::removeChildAt(u64 index)
{
    // The const lookup doubles as the range check; the subtraction in the memmove below relies on
    // index being less than count.
    Input* child = static_cast<const Input*>(this)->input(index);
    if (!child)
        return false;
    // Disconnected while still in place, so the change is announced with its
    // real path and no output keeps it once the table lets go.
    child->disconnectTree();

    ValueChildren& c = m_value.payload.children;
    // Closes the gap: with four children and index 1, 4 - 1 - 1 = 2 pointers move down. Removing
    // the last child moves none.
    std::memmove(c.items + index, c.items + index + 1, (c.count - index - 1) * sizeof(Input*));
    c.count -= 1;
    c.byteCapacity = c.count * sizeof(Input*);
    if (c.count == 0) {
        std::free(c.items);
        c.items = nullptr;
    } else if (auto* shrunk = static_cast<Input**>(std::realloc(c.items, c.byteCapacity))) {
        // Should realloc return null, the larger old block stays valid and in use; count and
        // byteCapacity are already right.
        c.items = shrunk;
    }
    // Elements are named by position: removing "[1]" of four turns "[2]" and "[3]" into "[1]" and
    // "[2]". Members of an object keep their names.
    if (m_value.type == AttrType::Array) {
        for (u64 i = 0; i < c.count; ++i) {
            c.items[i]->m_name = elementName(i);
            c.items[i]->updatePath();
        }
    }
    syncChildCount();
    // At this point the child still has its parent and node, and the reference taken from the
    // table keeps it alive until the decRef below.
    if (m_node)
        m_node->notifyInputRemoved(child);
    // Whoever still holds the child must not reach this container, or the
    // node, through it.
    child->m_parent = nullptr;
    child->setOwnerNode(nullptr);
    child->decRef();
    return true;
}

bool Input::removeInput(String name)
{
    if (!isContainer(m_value.type)) {
        logError("Cannot remove '%s' from (non-array, non-object) %s '%s'.", name.buf(),
                 attrTypeName(m_value.type), m_name.buf());
        return false;
    }
    const ValueChildren& c = m_value.payload.children;
    // The same two passes as the lookup, so a name removes the child that a lookup would have
    // returned. The loop ends with the removal, because the table has shifted by then.
    for (u64 i = 0; i < c.count; ++i)
        if (c.items[i]->m_name == name)
            return removeChildAt(i);
    for (u64 i = 0; i < c.count; ++i)
        if (c.items[i]->m_name.compareNoCase(name) == 0)
            return removeChildAt(i);
    return false;
}

bool Input::removeInput(u64 index)
{
    if (!isContainer(m_value.type))
        return false;
    return removeChildAt(index);
}

bool Input::removeLastInput()
{
    // The empty case must be caught first: count is unsigned, and 0 - 1 would wrap round to the
    // largest index.
    if (!isContainer(m_value.type) || m_value.payload.children.count == 0)
        return false;
    return removeChildAt(m_value.payload.children.count - 1);
}

namespace {

// Gives every member of an object element its default: the member's own
// metadata, else the default getters' fallback (0, identity, empty text).
void resetMembersToDefaults(Input* element)
{
    if (!isContainer(element->valueType()))
        return;
    // Read once: setting or clearing a member changes that member, not the number of members in
    // this element.
    const u64 count = element->value()->payload.children.count;
    for (u64 i = 0; i < count; ++i) {
        Input* m = element->value()->payload.children.items[i];
        switch (m->valueType()) {
        case AttrType::Bool: {
            // Left uninitialised on purpose of the getters' contract: they write a fallback before
            // looking for metadata, so v is set even when they return false.
            bool v;
            m->defaultBool(&v);
            m->setBool(v);
            break;
        }
        case AttrType::Int: {
            i64 v;
            m->defaultInt(&v);
            m->setInt(v);
            break;
        }
        case AttrType::UInt: {
            u64 v;
            m->defaultUInt(&v);
            m->setUInt(v);
            break;
        }
        case AttrType::Real: {
            double v;
            m->defaultReal(&v);
            m->setReal(v);
            break;
        }
        case AttrType::Vec2: {
            math::VecT<2, double> v;
            m->defaultVec2(&v);
            m->setVec2(v);
            break;
        }
        case AttrType::Vec3: {
            math::VecT<3, double> v;
            m->defaultVec3(&v);
            m->setVec3(v);
            break;
        }
        case AttrType::Vec4: {
            math::VecT<4, double> v;
            m->defaultVec4(&v);
            m->setVec4(v);
            break;
        }
        case AttrType::Pos2: {
            math::PosT<2, double> v;
            m->defaultPos2(&v);
            m->setPos2(v);
            break;
        }
        case AttrType::Pos3: {
            math::PosT<3, double> v;
            m->defaultPos3(&v);
            m->setPos3(v);
            break;
        }
        case AttrType::Quat: {
            math::QuatT<double> v;
            m->defaultQuat(&v);
            m->setQuat(v);
            break;
        }
        case AttrType::Rgba: {
            math::RgbaT<double> v;
            m->defaultRgba(&v);
            m->setRgba(v);
            break;
        }
        case AttrType::Mat3: {
            math::MatT<3, double> v;
            m->defaultMat3(&v);
            m->setMat3(v);
            break;
        }
        case AttrType::Mat4: {
            math::MatT<4, double> v;
            m->defaultMat4(&v);
            m->setMat4(v);
            break;
        }
        case AttrType::String: {
            String v;
            m->defaultString(&v);
            m->setString(v);
            break;
        }
        case AttrType::Node:
            // Node and buffer members go straight to null and empty here, whereas resetToDefault
            // asks the metadata for these two types as well.
            m->setNode(nullptr);
            break;
        case AttrType::Buffer:
            m->setBuffer(BufRef());
            break;
        case AttrType::Array:
        case AttrType::Object:
            // A nested object loses its members and a nested array its elements, except that an
            // array of objects keeps its first element, reset in the same way.
            m->clearInputs();
            break;
        default:
            break;
        }
    }
}

} // namespace

bool Input::clearInputs()
{
    const AttrType t = m_value.type;
    if (!isContainer(t)) {
        logError("Cannot clear (non-array, non-object) %s '%s'.", attrTypeName(t), m_name.buf());
        return false;
    }
    ValueChildren& c = m_value.payload.children;
    if (t == AttrType::Array && c.elemType == AttrType::Object) {
        // An object array keeps one element as the template of later appends.
        if (c.count == 0)
            return true;
        // Works from the end, so no pointers have to move. Three elements lose "[2]", then "[1]",
        // and "[0]" stays with its members reset. c refers to the live table, so count falls with
        // each removal.
        while (c.count > 1)
            removeChildAt(c.count - 1);
        resetMembersToDefaults(c.items[0]);
        return true;
    }
    while (c.count > 0)
        removeChildAt(c.count - 1);
    return true;
}

// Drops the connection, then writes the default for the current type. The getters' results are
// ignored because the fallback they leave is the wanted value when no metadata exists. An untyped
// input is merely disconnected.
void Input::resetToDefault()
{
    disconnect();
    switch (m_value.type) {
    case AttrType::Bool: {
        bool v;
        defaultBool(&v);
        setBool(v);
        break;
    }
    case AttrType::Int: {
        i64 v;
        defaultInt(&v);
        setInt(v);
        break;
    }
    case AttrType::UInt: {
        u64 v;
        defaultUInt(&v);
        setUInt(v);
        break;
    }
    case AttrType::Real: {
        double v;
        defaultReal(&v);
        setReal(v);
        break;
    }
    case AttrType::Vec2: {
        math::VecT<2, double> v;
        defaultVec2(&v);
        setVec2(v);
        break;
    }
    case AttrType::Vec3: {
        math::VecT<3, double> v;
        defaultVec3(&v);
        setVec3(v);
        break;
    }
    case AttrType::Vec4: {
        math::VecT<4, double> v;
        defaultVec4(&v);
        setVec4(v);
        break;
    }
    case AttrType::Pos2: {
        math::PosT<2, double> v;
        defaultPos2(&v);
        setPos2(v);
        break;
    }
    case AttrType::Pos3: {
        math::PosT<3, double> v;
        defaultPos3(&v);
        setPos3(v);
        break;
    }
    case AttrType::Quat: {
        math::QuatT<double> v;
        defaultQuat(&v);
        setQuat(v);
        break;
    }
    case AttrType::Rgba: {
        math::RgbaT<double> v;
        defaultRgba(&v);
        setRgba(v);
        break;
    }
    case AttrType::Mat3: {
        math::MatT<3, double> v;
        defaultMat3(&v);
        setMat3(v);
        break;
    }
    case AttrType::Mat4: {
        math::MatT<4, double> v;
        defaultMat4(&v);
        setMat4(v);
        break;
    }
    case AttrType::String: {
        String v;
        defaultString(&v);
        setString(v);
        break;
    }
    case AttrType::Node: {
        interfaces::INode* v;
        defaultNode(&v);
        setNode(v);
        break;
    }
    case AttrType::Buffer: {
        BufRef v;
        defaultBuffer(&v);
        setBuffer(v);
        break;
    }
    case AttrType::Array:
        // Elements go without announcements, but not with their connections.
        for (u64 i = 0; i < m_value.payload.children.count; ++i)
            m_value.payload.children.items[i]->disconnectTree();
        // Unlike clearInputs, this keeps no template in an array of objects; a later append turns
        // to definedElement. The pass above is needed because releaseChildren disconnects the
        // direct elements but nothing nested in them.
        releaseChildren();
        break;
    case AttrType::Object:
        // An object keeps its members; each one resets itself, nested objects included.
        for (u64 i = 0; i < m_value.payload.children.count; ++i)
            m_value.payload.children.items[i]->resetToDefault();
        break;
    default:
        break;
    }
}

// ---- meta objects and stash ---------------------------------------------------------

Input* Input::meta(String name, AttrType type)
{
    // Builds the matching place in the node's meta tree from the top down, relying on createInput
    // to return an object that already exists. For "list[2].pts" the element [2] is skipped and
    // the result is the meta object "pts" inside "list".
    Input* object = nullptr;
    if (m_parent && m_parent->m_value.type == AttrType::Array) {
        // All elements of one array share the array's meta object.
        Input* array = m_parent;
        if (array->m_parent) {
            if (Input* outer = array->m_parent->meta(String(), AttrType::Null))
                object = outer->createInput(array->m_name, AttrType::Object);
        } else if (m_node) {
            if (Input* root = m_node->meta())
                object = root->createInput(array->m_name, AttrType::Object);
        }
    } else if (m_parent) {
        if (Input* outer = m_parent->meta(String(), AttrType::Null))
            object = outer->createInput(m_name, AttrType::Object);
    } else if (m_node) {
        if (Input* root = m_node->meta())
            object = root->createInput(m_name, AttrType::Object);
    }
    // With an empty name or a Null type the caller gets the meta object itself; the recursive
    // calls above use this form to reach the enclosing level.
    if (object && !name.isEmpty() && type != AttrType::Null)
        return object->createInput(name, type);
    return object;
}

bool Input::stash()
{
    interfaces::IInputContainer* container = nullptr;
    if (m_parent)
        container = m_parent;
    else if (m_node)
        container = m_node;
    // The one case that returns false: an input with neither parent nor node has nowhere to put
    // the copy.
    if (!container)
        return false;
    const String stashName = m_name + "_stash";
    const AttrType t = m_value.type;
    // This test has to come before createInput, which on a parent input returns an existing child
    // of the same type; the first value would then be overwritten by the modified one.
    if (container->hasInput(stashName, t)) {
        // Later calls: put the first value back before the modifier runs again.
        set(static_cast<interfaces::IInput*>(container->input(stashName)));
    } else if (Input* copy = container->createInput(stashName, t)) {
        copy->set(static_cast<interfaces::IInput*>(this));
    }
    return true;
}

// ---- cloning -----------------------------------------------------------------------

Input* Input::clone(Node* newNode, Input* newParent)
{
    // The cases below replace what the payload points to, so that original and copy do not share
    // text, child tables or buffers.
    auto* copy = new Input(*this, newNode, newParent);
    // The copy's path comes first: the copies of its elements and members
    // build theirs on it, so every path of the tree is made once.
    copy->updateOwnPath();
    Value& v = copy->m_value;
    switch (v.type) {
    case AttrType::String:
        if (m_value.payload.str) {
            const u64 n = std::strlen(m_value.payload.str) + 1;
            v.payload.str = static_cast<char*>(std::malloc(n));
            if (v.payload.str)
                std::memcpy(v.payload.str, m_value.payload.str, n);
        }
        break;
    case AttrType::Array:
    case AttrType::Object: {
        const ValueChildren& src = m_value.payload.children;
        ValueChildren& dst = v.payload.children;
        dst.items = nullptr;
        dst.count = 0;
        dst.byteCapacity = 0;
        if (src.count > 0) {
            dst.items = static_cast<Input**>(std::malloc(src.count * sizeof(Input*)));
            if (dst.items) {
                dst.byteCapacity = src.count * sizeof(Input*);
                for (u64 i = 0; i < src.count; ++i)
                    dst.items[i] = src.items[i]->clone(newNode, copy);
                // Set after the loop, so the copy's table counts as empty until its slots are
                // filled. If the allocation failed, the copy stays an empty container.
                dst.count = src.count;
            }
        }
        break;
    }
    case AttrType::Node: {
        // The reference is resolved again by name in the new node's scene.
        interfaces::INode* src = m_value.payload.node;
        // Cleared first, so each failure below leaves an empty reference instead of a pointer into
        // the source scene.
        v.payload.node = nullptr;
        if (!src)
            break;
        const String srcName = src->name();
        Scene* scene = newNode ? newNode->m_scene : nullptr;
        if (!scene) {
            logError("Trying to clone node '%s' which has no scene.",
                     newNode ? newNode->m_name.buf() : "");
            break;
        }
        if (Node* found = scene->lookupNode(srcName)) {
            // The value holds a reference of its own on the node it names.
            found->incRef();
            v.payload.node = found;
        } else {
            logError("Failed to find node '%s' in cloned scene.", srcName.buf());
        }
        break;
    }
    case AttrType::Buffer: {
        const ValueBuffer& src = m_value.payload.buffer;
        ValueBuffer& dst = v.payload.buffer;
        dst.data = nullptr;
        if (src.data) {
            dst.data = std::malloc(src.byteLength + 32);
            // For 100 bytes of data the block has 132, of which the first 100 are copied. If the
            // allocation fails, count and length drop to zero to match the null data.
            if (dst.data)
                std::memcpy(dst.data, src.data, src.byteLength);
            else
                dst.count = dst.byteLength = 0;
        }
        break;
    }
    default:
        break;
    }
    // Needed for containers, whose table was filled directly above without going through
    // createChild.
    copy->syncChildCount();

    // The connection is rebuilt by name in the new node's scene, after the value is complete. If
    // the scene, node or output is not found, the copy is still returned, just unconnected.
    if (m_output && m_output->ownerNode()) {
        Node* srcNode = m_output->ownerNode();
        Scene* scene = newNode ? newNode->m_scene : nullptr;
        if (!scene) {
            logError("Trying to clone node '%s' which has no scene.",
                     newNode ? newNode->m_name.buf() : "");
        } else if (Node* node = scene->lookupNode(srcNode->m_name)) {
            if (Output* out = node->findNamedOutput(m_output->nameRef(), false))
                static_cast<interfaces::IOutput*>(out)->connect(copy);
            else
                logError("Failed to find output '%s' in cloned scene.", m_output->pathRef().buf());
        } else {
            logError("Failed to find node '%s' in cloned scene.", srcNode->m_name.buf());
        }
    }
    return copy;
}

} // namespace ox::tovra_sdk::impl
