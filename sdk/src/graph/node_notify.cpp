// impl::Node: observers, change notification, dirty state, dependencies and
// the content hash.

#include <unordered_map>
#include <unordered_set>
#include <vector>

#include <tovra_sdk/handles.h>
#include <tovra_sdk/observers.h>

#include "attributes/input.h"
#include "graph/node.h"
#include "graph/node_iterator.h"
#include "attributes/output.h"
#include "graph/scene.h"

namespace ox::tovra_sdk::impl {

namespace {

// Opens an undo group for the span of one notification when the scene records
// undo and nothing else has opened one, so every action the change causes lands
// in a group of its own; inside a caller's group the actions join that group.
class AutoUndoScope {
public:
    explicit AutoUndoScope(Scene* scene)
    {
        if (scene && scene->undoEnabled() && !scene->inUndoGroup()) {
            m_scene = scene;
            m_scene->pushUndoGroup();
        }
    }
    ~AutoUndoScope()
    {
        if (m_scene)
            m_scene->popUndoGroup(String(), String());
    }
    AutoUndoScope(const AutoUndoScope&) = delete;
    AutoUndoScope& operator=(const AutoUndoScope&) = delete;

private:
    Scene* m_scene = nullptr;
};

// Calls f on each observer, on a copy of the list so that callbacks may
// subscribe and unsubscribe; one unsubscribed meanwhile is skipped, one added
// meanwhile waits for the next change. The recursive mutex stays held.
template <class F>
void callObservers(Node& node, F&& f)
{
    std::lock_guard<std::recursive_mutex> lock(node.m_observerMutex);
    const ds::Vector<NodeObserver*> copy = node.m_observers;
    for (NodeObserver* o : copy)
        if (node.m_observers.contains(o))
            f(o);
}

} // namespace

// ---- subscription ---------------------------------------------------------------

bool Node::subscribe(NodeObserver* observer)
{
    std::lock_guard<std::recursive_mutex> lock(m_observerMutex);
    if (m_observers.contains(observer))
        return false;
    m_observers.push_back(observer);
    return true;
}

bool Node::unsubscribe(NodeObserver* observer)
{
    std::lock_guard<std::recursive_mutex> lock(m_observerMutex);
    return m_observers.erase(observer) > 0;
}

bool Node::unsubscribeAll()
{
    std::lock_guard<std::recursive_mutex> lock(m_observerMutex);
    const bool had = !m_observers.empty();
    m_observers = ds::Vector<NodeObserver*>();
    return had;
}

// ---- notifications ----------------------------------------------------------------

void Node::notifyInputAdded(Input* input)
{
    markDirty();
    if (m_muted || input->m_isMeta)
        return;
    AutoUndoScope undo(m_scene);
    if (m_scene)
        m_scene->notifyInputAdded(input);
}

void Node::notifyInputRemoved(Input* input)
{
    markDirty();
    if (m_muted || input->m_isMeta)
        return;
    AutoUndoScope undo(m_scene);
    if (m_scene)
        m_scene->notifyInputRemoved(input);
}

void Node::notifyInputChanged(Input* input, const Value& oldValue)
{
    markDirty();
    if (m_muted)
        return;
    AutoUndoScope undo(m_scene);
    callObservers(*this, [input](NodeObserver* o) { o->onInputChanged(tovra_sdk::Input(input)); });
    if (m_scene)
        m_scene->notifyInputChanged(input, oldValue);
    if (m_procs.changed)
        m_procs.changed(input);
}

void Node::notifyInputConnected(Input* input, Output* newOutput, Output* oldOutput)
{
    markDirty();
    if (m_muted)
        return;
    AutoUndoScope undo(m_scene);
    callObservers(*this, [input](NodeObserver* o) { o->onInputConnected(tovra_sdk::Input(input)); });
    if (m_scene)
        m_scene->notifyInputConnected(input, newOutput, oldOutput);
}

void Node::notifyOutputsChanged()
{
    markDirty();
    if (m_muted)
        return;
    AutoUndoScope undo(m_scene);
    if (m_scene)
        m_scene->markChanged();
}

void Node::notifyConverted(Node* newNode)
{
    markDirty();
    if (m_muted)
        return;
    AutoUndoScope undo(m_scene);
    callObservers(*this, [newNode](NodeObserver* o) { o->onConverted(tovra_sdk::Node(newNode)); });
}

void Node::notifyRemoved()
{
    markDirty();
    if (m_muted)
        return;
    AutoUndoScope undo(m_scene);
    callObservers(*this, [](NodeObserver* o) { o->onRemoved(); });
}

// ---- dirty state ----------------------------------------------------------------------

namespace {

// Counts changes of dirty flags (and of the scene); deep dirty answers are
// remembered per node together with the epoch they were found in.
std::atomic<u64> g_dirtyEpoch{1};

} // namespace

void Node::directDependencies(const Node* node, std::vector<Node*>& out, std::vector<Input*>& pending)
{
    out.clear();
    pending.clear();
    for (u64 i = node->m_inputs.size(); i-- > 0;)
        pending.push_back(node->m_inputs[i]);
    while (!pending.empty()) {
        Input* input = pending.back();
        pending.pop_back();
        if (input->m_output)
            out.push_back(input->m_output->ownerNode());
        const AttrType type = input->valueType();
        if (type == AttrType::Node) {
            interfaces::INode* held = nullptr;
            if (input->asNode(&held, false, nullptr) && held)
                out.push_back(static_cast<Node*>(held));
        } else if (type == AttrType::Array || type == AttrType::Object) {
            const Input* container = input;
            for (u64 i = input->inputCount(); i-- > 0;)
                if (Input* child = container->input(i))
                    pending.push_back(child);
        }
    }
}

bool Node::dependsOn(const Node* other) const
{
    if (!other || other == this)
        return false;
    std::unordered_set<const Node*> seen{this};
    std::vector<const Node*> stack{this};
    std::vector<Node*> deps;
    std::vector<Input*> pending;
    while (!stack.empty()) {
        const Node* node = stack.back();
        stack.pop_back();
        directDependencies(node, deps, pending);
        for (Node* dep : deps) {
            if (dep == other)
                return true;
            if (dep && seen.insert(dep).second)
                stack.push_back(dep);
        }
    }
    return false;
}

namespace {

// Whether anything that node depends on (itself left out) has its dirty flag
// set. A depth-first walk that does not enter nodes already known clean in
// this epoch and stops at one known to reach a dirty node; what it learns is
// remembered: when it ends clean every node it entered is clean too (each
// depends on a part of what the start depends on), and when it meets a dirty
// node every node on the way down to it reaches that node.
bool reachesDirty(const Node* start)
{
    const u64 epoch = g_dirtyEpoch.load();
    if (start->m_reachesDirtyEpoch.load(std::memory_order_relaxed) == epoch)
        return true;
    if (start->m_cleanEpoch.load(std::memory_order_relaxed) == epoch)
        return false;
    struct Frame {
        const Node* node;
        std::vector<Node*> deps;
        u64 next = 0;
    };
    std::vector<Frame> stack;
    std::vector<Input*> pending;
    std::vector<const Node*> entered;
    // 1 while a node's walk is open, 2 once it is done.
    std::unordered_map<const Node*, u8> state;
    bool cycle = false;

    auto enter = [&](const Node* node) {
        state[node] = 1;
        stack.push_back(Frame{node, {}, 0});
        Node::directDependencies(node, stack.back().deps, pending);
    };
    enter(start);
    while (!stack.empty()) {
        Frame& top = stack.back();
        if (top.next == top.deps.size()) {
            state[top.node] = 2;
            // Done without meeting a node still open: its whole part is clean.
            if (!cycle && top.node != start)
                top.node->m_cleanEpoch.store(epoch, std::memory_order_relaxed);
            stack.pop_back();
            continue;
        }
        const Node* dep = top.deps[top.next++];
        if (!dep)
            continue;
        const auto seen = state.find(dep);
        if (seen != state.end()) {
            cycle = cycle || seen->second == 1;
            continue;
        }
        if (dep->m_dirty || dep->m_reachesDirtyEpoch.load(std::memory_order_relaxed) == epoch) {
            for (const Frame& f : stack)
                f.node->m_reachesDirtyEpoch.store(epoch, std::memory_order_relaxed);
            return true;
        }
        if (dep->m_cleanEpoch.load(std::memory_order_relaxed) == epoch)
            continue;
        entered.push_back(dep);
        enter(dep);
    }
    for (const Node* n : entered)
        n->m_cleanEpoch.store(epoch, std::memory_order_relaxed);
    start->m_cleanEpoch.store(epoch, std::memory_order_relaxed);
    return false;
}

} // namespace

void Node::markDirty() const
{
    m_dirty = 1;
    forgetDirtyAnswers();
}

void Node::markClean() const
{
    if (m_dirty)
        forgetDirtyAnswers();
    m_dirty = 0;
}

void Node::forgetDirtyAnswers() { g_dirtyEpoch.fetch_add(1); }

void Node::setDirty(bool dirty)
{
    if (dirty)
        markDirty();
    else
        markClean();
    if (dirty && m_scene)
        m_scene->markChanged();
}

bool Node::dirty(bool deep) const
{
    if (m_dirty)
        return true;
    // The scene's settled answer covers every node: nothing changed since.
    if (m_scene && m_scene->isDirtyKnown())
        return false;
    if (deep && reachesDirty(this)) {
        // Dirty because of what it depends on: no change of its own, so the
        // answers remembered elsewhere still hold.
        m_dirty = 1;
        return true;
    }
    m_dirty = 0;
    return false;
}

// ---- dependencies ---------------------------------------------------------------------

namespace {

// The dependency walk behind collectNodeDependencies: a depth-first preorder
// over node references, connections and (downstream) fed inputs. The pending
// work sits on an explicit stack, pushed in reverse so it runs in the order a
// recursive walk would take, and a long chain of references cannot exhaust the
// call stack; the set of listed nodes keeps each test for a repeat constant.
class DependencyCollector {
public:
    DependencyCollector(ds::Vector<Node*>& list, bool includeDownstream)
        : m_list(list), m_downstream(includeDownstream)
    {
        m_listed.reserve(list.size());
        for (Node* n : list)
            m_listed.insert(n);
    }

    void fromNode(Node* node)
    {
        m_stack.push_back({node, nullptr});
        run();
    }

    void fromInput(Input* input)
    {
        m_stack.push_back({nullptr, input});
        run();
    }

private:
    // Either a node to list or an input to look into.
    struct Task {
        Node* node;
        Input* input;
    };

    void run()
    {
        while (!m_stack.empty()) {
            const Task task = m_stack.back();
            m_stack.pop_back();
            if (task.input)
                expandInput(task.input);
            else
                expandNode(task.node);
        }
    }

    void expandNode(Node* node)
    {
        if (!node || !m_listed.insert(node).second)
            return;
        m_list.push_back(node);
        // Pushed last-first: the inputs come before the fed nodes, each in order.
        if (m_downstream) {
            for (u64 o = node->m_outputs.size(); o-- > 0;) {
                Output* out = node->m_outputs[o];
                for (u64 i = out->inputCount(); i-- > 0;)
                    if (auto* fed = static_cast<Input*>(out->input(i)))
                        m_stack.push_back({fed->ownerNode(), nullptr});
            }
        }
        for (u64 i = node->m_inputs.size(); i-- > 0;)
            m_stack.push_back({nullptr, node->m_inputs[i]});
    }

    void expandInput(Input* input)
    {
        // The source of a connection comes after the value's own references.
        if (input->m_output)
            m_stack.push_back({input->m_output->ownerNode(), nullptr});
        const AttrType type = input->valueType();
        if (type == AttrType::Node) {
            interfaces::INode* held = nullptr;
            if (input->asNode(&held, false, nullptr) && held)
                m_stack.push_back({static_cast<Node*>(held), nullptr});
        } else if (type == AttrType::Array || type == AttrType::Object) {
            const Input* container = input;
            for (u64 i = input->inputCount(); i-- > 0;)
                if (Input* child = container->input(i))
                    m_stack.push_back({nullptr, child});
        }
    }

    ds::Vector<Node*>& m_list;
    const bool m_downstream;
    std::unordered_set<Node*> m_listed;
    std::vector<Task> m_stack;
};

} // namespace

void Node::collectNodeDependencies(Node* node, ds::Vector<Node*>& list, bool includeDownstream)
{
    DependencyCollector(list, includeDownstream).fromNode(node);
}

void Node::collectInputDependencies(Input* input, ds::Vector<Node*>& list, bool includeDownstream)
{
    if (input)
        DependencyCollector(list, includeDownstream).fromInput(input);
}

NodeIterator* Node::dependencies(bool includeDownstream, bool sorted)
{
    ds::Vector<Node*> list;
    collectNodeDependencies(this, list, includeDownstream);
    list.erase(this);
    // The list is already closed under dependency; sorting keeps only its own
    // entries, so a downstream walk that leads back here never yields the node.
    return NodeIterator::fromList(list, sorted, false);
}

// ---- content hash -----------------------------------------------------------------------

u64 Node::hash(StringVector skip) const
{
    if (isTypeOf(skip))
        return 0;
    u64 seed = skip.contains("__node_name__") ? m_type.hash() : m_name.hash();
    // A path node's folder is where the file happens to lie, not what it holds.
    const bool pathNode = isTypeOf(String("path"));
    for (Input* in : m_inputs) {
        if (pathNode && in->nameRef() == "dir")
            continue;
        const u64 h = in->hash(skip);
        if (h != 0)
            seed ^= h + 0x9e3779b9ull + (seed << 6) + (seed >> 2);
    }
    return seed;
}

} // namespace ox::tovra_sdk::impl
