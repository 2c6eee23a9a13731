// impl::Node: construction, identity, inputs and outputs and lookups by path.
// Procedures, copies, path nodes and the forwarding services are in
// node_procs.cpp.

#include "graph/node.h"

#include <vector>

#include <ox/log.h>
#include <ox/os.h>
#include <ox/path.h>

#include <tovra_sdk/handles.h>

#include "attributes/input.h"
#include "attributes/input_path.h"
#include "attributes/layout.h"
#include "graph/node_iterator.h"
#include "attributes/output.h"
#include "graph/scene.h"

namespace ox::tovra_sdk::impl {

namespace {

std::atomic<i32> liveNodes{0};

bool sameName(const String& a, const String& b) { return a.compareNoCase(b) == 0; }

// The operations whose work belongs to later parts of the SDK answer with the
// empty result and say so.
[[maybe_unused]] void notAvailable(const char* operation) { logError("%s is not available yet.", operation); }

} // namespace

Node::Node(Scene* scene, String type, String name)
    : m_scene(scene), m_type(std::move(type)), m_name(std::move(name))
{
    liveNodes.fetch_add(1);
}

Node::Node() { liveNodes.fetch_add(1); }

Node::~Node()
{
    m_muted = 1;
    {
        std::lock_guard<std::recursive_mutex> lock(m_observerMutex);
        m_observers = ds::Vector<NodeObserver*>();
    }
    if (m_procs.free)
        m_procs.free(this, &m_userData);
    if (m_userData)
        logError("MEMORY LEAK: user data not freed for node '%s'.", m_name.buf());

    // Detach first, so nothing the inputs and outputs do while they are cut
    // loose or released reaches this dying node.
    for (Input* in : m_inputs)
        in->setOwnerNode(nullptr);
    for (Output* out : m_outputs)
        out->setNode(nullptr);
    for (Input* in : m_inputs)
        if (in->m_output)
            in->disconnect();
    for (Input* in : m_inputs)
        in->decRef();
    for (Output* out : m_outputs)
        out->decRef();
    if (m_layout)
        m_layout->decRef();
    m_inputs = ds::Vector<Input*>();
    m_outputs = ds::Vector<Output*>();
    m_layout = nullptr;
    liveNodes.fetch_sub(1);
}

i64 Node::instanceCount() { return liveNodes.load(); }

void Node::incRef() { m_refCount.fetch_add(1); }

void Node::decRef()
{
    if (m_refCount.fetch_sub(1) != 1)
        return;
    // A node whose destructor drops the last reference on another would free
    // it from inside, one nested destructor per link of a chain, and a long
    // chain of transforms would exhaust the stack. Nodes freed while another
    // is being freed on this thread wait for the outermost release instead.
    thread_local std::vector<Node*>* pending = nullptr;
    if (pending) {
        pending->push_back(this);
        return;
    }
    std::vector<Node*> list{this};
    pending = &list;
    while (!list.empty()) {
        Node* node = list.back();
        list.pop_back();
        delete node;
    }
    pending = nullptr;
}

// ---- lookups by name --------------------------------------------------------

Input* Node::findNamedInput(const String& name, bool report) const
{
    for (Input* in : m_inputs)
        if (sameName(in->nameRef(), name))
            return in;
    if (report)
        logError("Input '%s' not found in '%s' node '%s'.", name.buf(), m_type.buf(), m_name.buf());
    return nullptr;
}

Output* Node::findNamedOutput(const String& name, bool report) const
{
    for (Output* out : m_outputs)
        if (sameName(out->nameRef(), name))
            return out;
    if (report)
        logError("Output '%s' not found in '%s' node '%s'.", name.buf(), m_type.buf(), m_name.buf());
    return nullptr;
}

// ---- inputs -------------------------------------------------------------------

Input* Node::createInputOf(const String& name, AttrType type, AttrType elementType)
{
    if (!name.isSimpleCID()) {
        logError("Cannot create illegally-named %s '%s' on node %s.", "Input", name.buf(), m_name.buf());
        return nullptr;
    }
    for (Input* in : m_inputs) {
        if (!sameName(in->nameRef(), name))
            continue;
        const AttrType existing = in->valueType();
        if (type == AttrType::Null) {
            if (existing != AttrType::Null)
                logWarning("Cannot re-create %s input %s as %s.", in->typeString().buf(),
                           in->pathRef().buf(), attrTypeName(AttrType::Null));
            return in;
        }
        if (existing != type)
            continue;
        if (type == AttrType::Array && elementType != AttrType::Null &&
            in->arrayType() != elementType)
            logWarning("Cannot re-create %s input %s as %s[].", in->typeString().buf(),
                       in->pathRef().buf(), attrTypeName(elementType));
        return in;
    }
    Input* in = new Input(this, nullptr, name, type, elementType);
    markDirty();
    m_inputs.push_back(in);
    notifyInputAdded(in);
    return in;
}

Input* Node::createInput(String name, AttrType type) { return createInputOf(name, type, AttrType::Null); }

Input* Node::createArray(String name, AttrType elementType)
{
    return createInputOf(name, AttrType::Array, elementType);
}

bool Node::hasInput(String name, AttrType type) const
{
    Input* in = findNamedInput(name, false);
    return in && (type == AttrType::Null || in->valueType() == type);
}

bool Node::hasInput(u64 index, AttrType type) const
{
    return index < m_inputs.size() &&
           (type == AttrType::Null || m_inputs[index]->valueType() == type);
}

u64 Node::inputCount() const { return m_inputs.size(); }

Input* Node::input(String name) const { return findNamedInput(name, true); }

Input* Node::input(String name)
{
    if (Input* in = findNamedInput(name, true))
        return in;
    return createInput(name, AttrType::Null);
}

Input* Node::input(u64 index) const
{
    if (index < m_inputs.size())
        return m_inputs[index];
    logError("Input index %llu out of range (%llu) for '%s' node '%s'.", (unsigned long long)index,
             (unsigned long long)m_inputs.size(), m_type.buf(), m_name.buf());
    return nullptr;
}

Input* Node::input(u64 index) { return static_cast<const Node*>(this)->input(index); }

void Node::removeInputAt(u64 index)
{
    Input* in = m_inputs[index];
    markDirty();
    // Cut loose while still in place, so the change is announced with its real
    // path and no output keeps feeding an input the node no longer has.
    in->disconnectTree();
    m_inputs.erase_at(index);
    // The announcement sees the input gone from the list but still alive.
    notifyInputRemoved(in);
    // Whoever still holds the input must not reach this node through it.
    in->setOwnerNode(nullptr);
    in->decRef();
}

bool Node::removeInput(String name)
{
    Input* in = findNamedInput(name, true);
    if (!in)
        return false;
    removeInputAt(static_cast<u64>(m_inputs.find(in)));
    return true;
}

bool Node::removeInput(u64 index)
{
    if (!static_cast<const Node*>(this)->input(index))
        return false;
    removeInputAt(index);
    return true;
}

bool Node::removeLastInput()
{
    if (m_inputs.empty())
        return false;
    return removeInput(m_inputs.size() - 1);
}

bool Node::clearInputs()
{
    while (!m_inputs.empty())
        removeInputAt(0);
    return true;
}

Input* Node::meta() { return createInput("_meta", AttrType::Object); }

// ---- outputs ------------------------------------------------------------------

Output* Node::createOutputOf(const String& name, AttrType type, DataType elementType)
{
    if (!name.isSimpleCID()) {
        logError("Cannot create illegally-named %s '%s' on node %s.", "Output", name.buf(), m_name.buf());
        return nullptr;
    }
    for (Output* out : m_outputs) {
        if (!sameName(out->nameRef(), name))
            continue;
        const AttrType existing = out->type();
        if (type == AttrType::Null) {
            if (existing != AttrType::Null)
                logWarning("Cannot re-create %s output %s as %s.", out->typeString().buf(),
                           out->pathRef().buf(), attrTypeName(AttrType::Null));
            return out;
        }
        if (existing != type)
            continue;
        if (type == AttrType::Buffer && elementType != DataType::Null &&
            out->bufferType() != elementType)
            logWarning("Cannot re-create %s output %s as %s[].", out->typeString().buf(),
                       out->pathRef().buf(), dataTypeName(elementType));
        return out;
    }
    Output* out = type == AttrType::Buffer ? new Output(this, name, elementType)
                                           : new Output(this, name, type);
    markDirty();
    m_outputs.push_back(out);
    notifyOutputsChanged();
    return out;
}

Output* Node::createOutput(String name, AttrType type)
{
    if (!name.isSimpleCID())
        return createOutputOf(name, type, DataType::Null);
    const u32 t = static_cast<u32>(type);
    if (t >= static_cast<u32>(AttrType::Node) && t <= static_cast<u32>(AttrType::Object)) {
        logError("Cannot create output %s '%s' (type not supported for output).", name.buf(),
                 attrTypeName(type));
        return nullptr;
    }
    return createOutputOf(name, type, DataType::Null);
}

Output* Node::createBufferOutput(String name, DataType elementType)
{
    return createOutputOf(name, AttrType::Buffer, elementType);
}

bool Node::hasOutput(String name, AttrType type) const
{
    Output* out = findNamedOutput(name, false);
    return out && (type == AttrType::Null || out->type() == type);
}

bool Node::hasOutput(u64 index, AttrType type) const
{
    return index < m_outputs.size() && (type == AttrType::Null || m_outputs[index]->type() == type);
}

u64 Node::outputCount() const { return m_outputs.size(); }

Output* Node::output(String name) const { return findNamedOutput(name, true); }

Output* Node::output(String name) { return findNamedOutput(name, true); }

Output* Node::output(u64 index) const
{
    if (index < m_outputs.size())
        return m_outputs[index];
    logError("Output index %llu out of range (%llu) for '%s' node '%s'.", (unsigned long long)index,
             (unsigned long long)m_outputs.size(), m_type.buf(), m_name.buf());
    return nullptr;
}

Output* Node::output(u64 index) { return static_cast<const Node*>(this)->output(index); }

void Node::removeOutputAt(u64 index)
{
    Output* out = m_outputs[index];
    markDirty();
    // The fed inputs are told while the output is still in place; a holder of
    // the output must not reach this node through it afterwards.
    while (out->inputCount() > 0)
        out->disconnect(out->input(0));
    m_outputs.erase_at(index);
    notifyOutputsChanged();
    out->setNode(nullptr);
    out->decRef();
}

bool Node::removeOutput(u64 index)
{
    if (!static_cast<const Node*>(this)->output(index))
        return false;
    removeOutputAt(index);
    return true;
}

bool Node::removeOutput(String name)
{
    Output* out = findNamedOutput(name, true);
    if (!out)
        return false;
    removeOutputAt(static_cast<u64>(m_outputs.find(out)));
    return true;
}

bool Node::removeLastOutput()
{
    if (m_outputs.empty())
        return false;
    return removeOutput(m_outputs.size() - 1);
}

bool Node::clearOutputs()
{
    while (!m_outputs.empty())
        removeOutputAt(0);
    return true;
}

// ---- identity and type ----------------------------------------------------------

Scene* Node::scene() { return m_scene; }
String Node::type() { return m_type; }
StringVector Node::bases() { return m_bases; }
String Node::name() { return m_name; }
bool Node::isAbstract() const { return m_abstract != 0; }
bool Node::isInternal() const { return m_internal != 0; }

bool Node::isTypeOf(String type) const { return m_type == type || m_bases.contains(type); }

bool Node::isTypeOf(StringVector types) const
{
    for (u64 i = 0; i < types.size(); ++i)
        if (isTypeOf(types[i]))
            return true;
    return false;
}

String Node::typeDesc()
{
    if (m_bases.size() == 0)
        return m_type;
    return m_type + " [" + m_bases.join(", ") + "]";
}

String Node::label(String language)
{
    String text = os::localizedItem(m_labels, language);
    if (text.isEmpty())
        text = displayName();
    return text.titleCased(true);
}

String Node::help(String language) { return os::localizedItem(m_helps, language); }

Layout* Node::layout() { return m_layout; }

void Node::setLayout(Layout* layout)
{
    if (layout)
        layout->incRef();
    if (m_layout)
        m_layout->decRef();
    m_layout = layout;
}

String Node::displayName()
{
    if (Input* in = findNamedInput("name", false); in && in->valueType() == AttrType::String) {
        String text;
        if (in->asString(&text, true, nullptr)) {
            text = text.trim(true, true);
            if (!text.isEmpty())
                return text;
        }
    }
    if (isTypeOf(String("path"))) {
        const ox::Path path(asPath(), false);
        if (!path.file(false).isEmpty())
            return path.file(true);
    }
    return m_name;
}

bool Node::setDisplayName(String text)
{
    Input* in = findNamedInput("name", true);
    return in && in->setString(text);
}

String Node::nodeDefPath()
{
    if (!m_library)
        return String();
    return m_library->defPath();
}

// ---- lookups by path ------------------------------------------------------------

namespace {

// The path with "name." in front unless it already starts so (any case).
String prefixed(const String& path, const String& nodeName)
{
    const String prefix = nodeName + ".";
    return path.startsWith(prefix, true) ? path : prefix + path;
}

Input* searchInputTree(Input* in, const String& path)
{
    if (sameName(in->pathRef(), path))
        return in;
    if (in->valueType() == AttrType::Array || in->valueType() == AttrType::Object) {
        const u64 n = in->inputCount();
        for (u64 i = 0; i < n; ++i)
            if (Input* found = searchInputTree(static_cast<const Input*>(in)->input(i), path))
                return found;
    }
    return nullptr;
}

} // namespace

Input* Node::findInput(String path)
{
    const String full = prefixed(path, m_name);
    for (Input* in : m_inputs)
        if (Input* found = searchInputTree(in, full))
            return found;
    return nullptr;
}

Output* Node::findOutput(String path)
{
    const String full = prefixed(path, m_name);
    for (Output* out : m_outputs)
        if (out->pathRef() == full)
            return out;
    return nullptr;
}

Input* Node::parseInputPath(String path)
{
    if (path.isEmpty())
        return nullptr;

    // A path may start with the node's type or one of its base types in place
    // of its name.
    const int dot = path.find('.');
    const String first = dot < 0 ? String() : path.left(static_cast<u64>(dot));
    if (!first.isEmpty() && (first == m_type || m_bases.contains(first, true)))
        path = path.replace(first + ".", m_name + ".");
    path = prefixed(path, m_name);

    const ParsedInputPath parts = splitInputPath(path);
    if (parts.size() == 0)
        return nullptr;

    Input* cursor = nullptr;
    u64 i = 0;
    if (!sameName(parts[0].name, m_name)) {
        if (!hasInput(parts[0].name, AttrType::Null))
            return nullptr;
        cursor = input(parts[0].name);
    }
    i = 1;
    for (; i < parts.size(); ++i) {
        const InputPathPart& part = parts[i];
        if (!cursor) {
            if (!hasInput(part.name, AttrType::Null))
                return nullptr;
            cursor = input(part.name);
            continue;
        }
        if (part.index == -1) {
            if (!cursor->hasInput(part.name, AttrType::Null))
                return nullptr;
            cursor = cursor->input(part.name);
            continue;
        }
        if (cursor->valueType() != AttrType::Array)
            return nullptr;
        const u64 count = cursor->inputCount();
        // "[*]" and unreadable index text stand for the next new element.
        const u64 index = part.index < 0 ? count : static_cast<u64>(part.index);
        // Growing through a path is meant for the next few elements; an absurd
        // index would otherwise allocate without bound.
        if (index >= count && index - count >= kMaxArrayGrowth) {
            logError("Element index %llu in input path '%s' is too far past the end of '%s' (%llu elements).",
                     (unsigned long long)index, path.buf(), cursor->pathRef().buf(),
                     (unsigned long long)count);
            return nullptr;
        }
        while (cursor->inputCount() <= index)
            if (!cursor->appendElement())
                return nullptr;
        cursor = static_cast<const Input*>(cursor)->input(index);
    }
    return cursor;
}

Node* nodeOf(const tovra_sdk::Node& node)
{
    return static_cast<Node*>(const_cast<interfaces::INode*>(node.impl()));
}

Node* nodeValue(Input* input)
{
    interfaces::INode* value = nullptr;
    if (!input || !input->asNode(&value, false, nullptr))
        return nullptr;
    return static_cast<Node*>(value);
}

} // namespace ox::tovra_sdk::impl
