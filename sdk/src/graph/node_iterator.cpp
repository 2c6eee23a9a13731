// impl::NodeIterator: snapshots of nodes, the definition categories and the
// dependency sort.

#include "graph/node_iterator.h"

#include <algorithm>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include <ox/log.h>

#include "attributes/input.h"
#include "graph/node.h"
#include "attributes/output.h"

namespace ox::tovra_sdk::impl {

namespace {

struct Category {
    String name;
    StringVector types;
};

// Tested in this order; a definition belongs to the first category that lists
// its type or one of its bases. Built once, kept for the life of the process.
const std::vector<Category>& categoryTable()
{
    static const std::vector<Category> table = {
        {"environment", {"environment", "location", "dateTime", "groundPlane"}},
        {"camera", {"camera", "lens", "region", "sensor", "lensFilter", "tonemapping"}},
        {"light", {"light"}},
        {"geometry", {"xform", "geometry", "renderFlags", "modifier"}},
        {"material",
         {"material", "layer", "thinFilm", "scattering", "filterCaustics", "emitterProjector",
          "spectrum", "bevel"}},
        {"texture", {"texture"}},
        {"math", {"maths", "texform"}},
        {"path", {"path", "dir"}},
        {"pass", {"renderPass"}},
    };
    return table;
}

// Only nodes of one of types survive; every node when types is empty.
ds::Vector<Node*> ofTypes(const ds::Vector<Node*>& nodes, const StringVector& types)
{
    if (types.size() == 0)
        return nodes;
    ds::Vector<Node*> kept;
    for (Node* n : nodes)
        if (n->isTypeOf(types))
            kept.push_back(n);
    return kept;
}

// The dependency graph: vertices numbered in the order a depth-first preorder
// over references and connections first reaches them, each with the vertices
// it depends on. The walks keep their pending work on explicit stacks, so a
// long chain of references cannot exhaust the call stack.
class DependencyGraph {
public:
    void add(Node* node)
    {
        m_tasks.push_back({Task::Add, nullptr, node, nullptr});
        while (!m_tasks.empty()) {
            const Task task = m_tasks.back();
            m_tasks.pop_back();
            switch (task.kind) {
            case Task::Add:
                expand(task.node);
                break;
            case Task::Visit:
                visit(task.owner, task.input);
                break;
            case Task::Depend:
                depend(task.owner, task.node);
                break;
            }
        }
    }

    // The walk, dependencies first; false when a cycle stops it.
    bool walk(ds::Vector<Node*>& result)
    {
        for (u64 root = 0; root < m_nodes.size(); ++root) {
            if (m_marks[root] != 0)
                continue;
            struct Frame {
                u64 vertex;
                u64 pos;
            };
            std::vector<Frame> stack;
            m_marks[root] = 1;
            stack.push_back({root, 0});
            settle(root);
            while (!stack.empty()) {
                Frame& top = stack.back();
                const std::vector<u64>& deps = m_dependsOn[top.vertex];
                if (top.pos == deps.size()) {
                    m_marks[top.vertex] = 2;
                    result.push_back(m_nodes[top.vertex]);
                    stack.pop_back();
                    continue;
                }
                const u64 next = deps[top.pos++];
                if (m_marks[next] == 2)
                    continue;
                if (m_marks[next] == 1)
                    return false;
                m_marks[next] = 1;
                settle(next);
                stack.push_back({next, 0});
            }
        }
        return true;
    }

private:
    // One step of add: a node to number and look into, an input of owner to
    // look into, or the record that owner depends on node.
    struct Task {
        enum Kind : u8 { Add, Visit, Depend } kind;
        Node* owner;
        Node* node;
        Input* input;
    };

    u64 vertex(Node* node)
    {
        auto it = m_index.find(node);
        if (it != m_index.end())
            return it->second;
        const u64 v = m_nodes.size();
        m_index.emplace(node, v);
        m_nodes.push_back(node);
        m_dependsOn.emplace_back();
        m_marks.push_back(0);
        return v;
    }

    // Pushed last-first, so the inputs are looked into in their order.
    void expand(Node* node)
    {
        if (!node || m_index.count(node))
            return;
        vertex(node);
        for (u64 i = node->m_inputs.size(); i-- > 0;)
            m_tasks.push_back({Task::Visit, node, nullptr, node->m_inputs[i]});
    }

    // Each referenced node is added before the dependency on it is recorded,
    // and before the next reference is looked at; the connection source last.
    void visit(Node* owner, Input* in)
    {
        if (in->m_output) {
            Node* source = in->m_output->ownerNode();
            m_tasks.push_back({Task::Depend, owner, source, nullptr});
            m_tasks.push_back({Task::Add, nullptr, source, nullptr});
        }
        const AttrType type = in->valueType();
        if (type == AttrType::Node) {
            interfaces::INode* held = nullptr;
            if (in->asNode(&held, false, nullptr) && held) {
                m_tasks.push_back({Task::Depend, owner, static_cast<Node*>(held), nullptr});
                m_tasks.push_back({Task::Add, nullptr, static_cast<Node*>(held), nullptr});
            }
        } else if (type == AttrType::Array || type == AttrType::Object) {
            const Input* container = in;
            for (u64 i = in->inputCount(); i-- > 0;)
                if (Input* child = container->input(i))
                    m_tasks.push_back({Task::Visit, owner, nullptr, child});
        }
    }

    // Repeats are dropped when the vertex is settled, not here.
    void depend(Node* a, Node* b)
    {
        if (!a || !b)
            return;
        const u64 va = vertex(a);
        const u64 vb = vertex(b);
        if (va != vb)
            m_dependsOn[va].push_back(vb);
    }

    // Dependencies are visited in vertex order, each once.
    void settle(u64 v)
    {
        std::vector<u64>& deps = m_dependsOn[v];
        std::sort(deps.begin(), deps.end());
        deps.erase(std::unique(deps.begin(), deps.end()), deps.end());
    }

    std::vector<Node*> m_nodes;
    std::vector<std::vector<u64>> m_dependsOn;
    std::vector<u8> m_marks;
    std::unordered_map<Node*, u64> m_index;
    std::vector<Task> m_tasks;
};

} // namespace

ds::Vector<Node*> NodeIterator::dependencySort(const ds::Vector<Node*>& nodes,
                                               const StringVector& types)
{
    DependencyGraph graph;
    for (Node* n : nodes)
        if (n && (types.size() == 0 || n->isTypeOf(types)))
            graph.add(n);
    ds::Vector<Node*> order;
    if (!graph.walk(order)) {
        logError("Dependency cycle detected, failure to link nodes may occur.");
        return ofTypes(nodes, types);
    }
    return ofTypes(order, types);
}

String NodeIterator::categoryOf(Node* definition)
{
    for (const Category& c : categoryTable())
        if (definition->isTypeOf(c.types))
            return c.name;
    return "misc.";
}

NodeIterator* NodeIterator::fromList(const ds::Vector<Node*>& list, bool sortByDependencies,
                                     bool includeDependencies)
{
    if (!sortByDependencies)
        return new NodeIterator(list);
    ds::Vector<Node*> order = dependencySort(list, StringVector());
    if (includeDependencies)
        return new NodeIterator(std::move(order));
    const std::unordered_set<Node*> listed(list.begin(), list.end());
    ds::Vector<Node*> own;
    for (Node* n : order)
        if (listed.count(n))
            own.push_back(n);
    return new NodeIterator(std::move(own));
}

NodeIterator* NodeIterator::fromDefinitions(const ds::Vector<Node*>& definitions,
                                            const String& category, bool sortByDependencies)
{
    if (category.isEmpty())
        return new NodeIterator(sortByDependencies ? dependencySort(definitions, StringVector())
                                                   : definitions);
    ds::Vector<Node*> members;
    for (Node* d : definitions)
        if (categoryOf(d) == category)
            members.push_back(d);
    if (sortByDependencies)
        return new NodeIterator(dependencySort(members, StringVector()));
    std::sort(members.begin(), members.end(),
              [](Node* a, Node* b) { return a->m_name.compare(b->m_name) < 0; });
    return new NodeIterator(std::move(members));
}

NodeIterator* NodeIterator::fromNameIndex(const ds::HashMap<String, Node*>& nameIndex,
                                          const StringVector& types, bool sortByDependencies)
{
    ds::Vector<Node*> all;
    nameIndex.forEach([&all](const String&, Node* const& node) { all.push_back(node); });
    return new NodeIterator(sortByDependencies ? dependencySort(all, types) : ofTypes(all, types));
}

NodeIterator::NodeIterator(ds::Vector<Node*> items) : m_items(std::move(items))
{
    for (Node* n : m_items)
        n->incRef();
}

NodeIterator::~NodeIterator()
{
    for (Node* n : m_items)
        n->decRef();
}

void NodeIterator::incRef() { m_refCount.fetch_add(1); }

void NodeIterator::decRef()
{
    if (m_refCount.fetch_sub(1) == 1)
        delete this;
}

u64 NodeIterator::count() const { return m_items.size(); }

bool NodeIterator::contains(Node* node) const { return node && m_items.contains(node); }

Node* NodeIterator::first()
{
    m_position = 0;
    return m_items.empty() ? nullptr : m_items[0];
}

Node* NodeIterator::next()
{
    ++m_position;
    if (m_position < 0 || static_cast<u64>(m_position) >= m_items.size()) {
        m_position = -1;
        return nullptr;
    }
    return m_items[static_cast<u64>(m_position)];
}

} // namespace ox::tovra_sdk::impl
