// impl::NodeIterator: snapshots of nodes, the definition categories and the
// dependency sort.

#include "node_iterator.h"

#include <algorithm>
#include <unordered_map>
#include <vector>

#include <ox/log.h>

#include "input.h"
#include "node.h"
#include "output.h"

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

// The dependency graph: vertices in the order they were added, each with the
// vertices it depends on (no repeats).
class DependencyGraph {
public:
    void add(Node* node)
    {
        if (!node || m_index.count(node))
            return;
        vertex(node);
        for (Input* in : node->m_inputs)
            visit(node, in);
    }

    // The walk, dependencies first; false when a cycle stops it.
    bool walk(ds::Vector<Node*>& result)
    {
        for (u64 root = 0; root < m_nodes.size(); ++root) {
            if (m_marks[root] != 0)
                continue;
            // An explicit stack: a long chain of references must not exhaust
            // the call stack.
            struct Frame {
                u64 vertex;
                std::vector<u64> deps;
                u64 pos;
            };
            std::vector<Frame> stack;
            m_marks[root] = 1;
            stack.push_back({root, sortedDeps(root), 0});
            while (!stack.empty()) {
                Frame& top = stack.back();
                if (top.pos == top.deps.size()) {
                    m_marks[top.vertex] = 2;
                    result.push_back(m_nodes[top.vertex]);
                    stack.pop_back();
                    continue;
                }
                const u64 next = top.deps[top.pos++];
                if (m_marks[next] == 2)
                    continue;
                if (m_marks[next] == 1)
                    return false;
                m_marks[next] = 1;
                stack.push_back({next, sortedDeps(next), 0});
            }
        }
        return true;
    }

private:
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

    void depend(Node* a, Node* b)
    {
        if (!a || !b)
            return;
        const u64 va = vertex(a);
        const u64 vb = vertex(b);
        if (va == vb)
            return;
        std::vector<u64>& deps = m_dependsOn[va];
        if (std::find(deps.begin(), deps.end(), vb) == deps.end())
            deps.push_back(vb);
    }

    void visit(Node* owner, Input* in)
    {
        const AttrType type = in->valueType();
        if (type == AttrType::Node) {
            interfaces::INode* held = nullptr;
            if (in->asNode(&held, false, nullptr) && held) {
                add(static_cast<Node*>(held));
                depend(owner, static_cast<Node*>(held));
            }
        } else if (type == AttrType::Array || type == AttrType::Object) {
            const u64 n = in->inputCount();
            for (u64 i = 0; i < n; ++i)
                if (Input* child = static_cast<const Input*>(in)->input(i))
                    visit(owner, child);
        }
        if (in->m_output) {
            Node* source = in->m_output->ownerNode();
            add(source);
            depend(owner, source);
        }
    }

    // Dependencies are visited in vertex order, not in the order recorded.
    std::vector<u64> sortedDeps(u64 v) const
    {
        std::vector<u64> deps = m_dependsOn[v];
        std::sort(deps.begin(), deps.end());
        return deps;
    }

    std::vector<Node*> m_nodes;
    std::vector<std::vector<u64>> m_dependsOn;
    std::vector<u8> m_marks;
    std::unordered_map<Node*, u64> m_index;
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
    ds::Vector<Node*> own;
    for (Node* n : order)
        if (list.contains(n))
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
