// The node-definition reader: documents, the base graph and definition order,
// node type entries and their texts.
//
// A type entry is applied more than once to its definition: once on its own,
// then after the entries of its bases, then on its own again, so that the own
// entry's elements win over inherited ones while elements only a base gives
// stay.

#include <algorithm>
#include <cstring>
#include <exception>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include <ox/log.h>

#include "attributes/attr_info.h"
#include "attributes/input.h"
#include "attributes/layout.h"
#include "graph/node.h"
#include "defs/node_defs.h"
#include "graph/scene.h"

namespace ox::tovra_sdk::impl {

namespace {

String toString(const std::string& text)
{
    return text.empty() ? String() : String(text.data(), text.size());
}

std::string toStd(const String& text)
{
    return text.isEmpty() ? std::string() : std::string(text.buf(), text.len());
}

// The member name of object, or null when absent (also when object is no object).
const Json* member(const Json& object, const char* name)
{
    if (!object.is_object())
        return nullptr;
    const auto it = object.find(name);
    return it == object.end() ? nullptr : &*it;
}

bool present(const Json* value) { return value && !value->is_null(); }

// A definition is not a node of the scene: filling it must reach no observer,
// record no undo step and leave it as clean as defineNode made it.
class QuietDefinition {
public:
    explicit QuietDefinition(Node* def) : m_def(def), m_muted(def->m_muted), m_dirty(def->m_dirty)
    {
        m_def->m_muted = 1;
    }
    ~QuietDefinition()
    {
        m_def->m_muted = m_muted;
        if (m_dirty)
            m_def->markDirty();
        else
            m_def->markClean();
    }
    QuietDefinition(const QuietDefinition&) = delete;
    QuietDefinition& operator=(const QuietDefinition&) = delete;

private:
    Node* m_def;
    u8 m_muted;
    u8 m_dirty;
};

// "abstract" and "internal": absent or null leaves the flag alone.
bool readFlag(const Json& entry, const char* name, const String& type, u8& flag)
{
    const Json* value = member(entry, name);
    if (!present(value))
        return true;
    if (!value->is_boolean())
        return kndError(String::format("expected boolean at %s.%s, found %s", type.buf(), name,
                                       jsonKind(*value).buf()));
    flag = value->get<bool>() ? 1 : 0;
    return true;
}

// parseNodeType with the type's own English label made by the caller: one
// definition takes several entries, and its label is the same for each.
bool applyNodeType(Node* definition, const Json& entry, ox::os::ModuleHandle module, const String& title);

} // namespace

// ---- reporting and helpers ----------------------------------------------------------

bool kndError(const String& message)
{
    ox::logError("KND: %s.", message.buf());
    return false;
}

void kndWarning(const String& message) { ox::logWarning("%s", message.buf()); }

String jsonKind(const Json& value) { return String(value.type_name()); }

String inputPathOrNull(Input* input) { return input ? input->pathRef() : String("(null)"); }

String nodeNameOrNull(Node* node) { return node ? node->m_name : String("(null)"); }

bool parseTexts(KndTextMap& map, const Json& value)
{
    if (!value.is_object())
        return false;
    for (const auto& [language, text] : value.items()) {
        if (!text.is_string())
            return false;
        setText(map, language, text.get_ref<const std::string&>());
    }
    return true;
}

void setText(KndTextMap& map, const std::string& key, const std::string& text)
{
    const String language = key == "en" ? englishLanguage() : toString(key);
    // An entry applied again finds its text in place: no new String for it.
    if (const String* held = map.find(language)) {
        const u64 length = ::strnlen(text.data(), text.size());
        if (held->len() == length && std::memcmp(held->buf(), text.data(), length) == 0)
            return;
    }
    map.set(language, toString(text));
}

// ---- DependencyGraph ------------------------------------------------------------------

void DependencyGraph::addVertex(const String& name)
{
    if (index.emplace(toStd(name), vertices.size()).second)
        vertices.push_back(Vertex{name, {}, 0, {}});
}

bool DependencyGraph::addEdge(const String& from, const String& to)
{
    addVertex(from);
    addVertex(to);
    if (from == to)
        return false;
    Vertex* v = vertex(from);
    if (!v->edgeSet.insert(toStd(to)).second)
        return false;
    v->edges.push_back(to);
    return true;
}

DependencyGraph::Vertex* DependencyGraph::vertex(const String& name)
{
    const auto found = index.find(toStd(name));
    return found == index.end() ? nullptr : &vertices[found->second];
}

void DependencyGraph::collectEdges(const Vertex& start, StringVector& list, u64 limit)
{
    // Depth first in edge order. A name already listed is not walked again:
    // in a graph without cycles everything below it is listed already, and
    // walking it again would take exponential time on diamond-shaped bases.
    std::unordered_set<std::string> listed;
    for (const String& name : list)
        listed.insert(toStd(name));
    std::vector<std::pair<const Vertex*, u64>> stack{{&start, 0}};
    while (!stack.empty() && list.size() <= limit) {
        auto& [v, next] = stack.back();
        if (next >= v->edges.size()) {
            stack.pop_back();
            continue;
        }
        const String& name = v->edges[next++];
        if (!listed.insert(toStd(name)).second)
            continue;
        list.push_back(name);
        if (const Vertex* w = vertex(name))
            stack.emplace_back(w, 0);
    }
}

bool DependencyGraph::definitionOrder(StringVector& order)
{
    // Successors of a vertex are taken in vertex order, not in edge order.
    std::vector<std::vector<u64>> successors(vertices.size());
    for (u64 i = 0; i < vertices.size(); ++i) {
        for (const String& edge : vertices[i].edges) {
            const auto found = index.find(toStd(edge));
            if (found != index.end())
                successors[i].push_back(found->second);
        }
        std::sort(successors[i].begin(), successors[i].end());
        successors[i].erase(std::unique(successors[i].begin(), successors[i].end()), successors[i].end());
    }

    // An explicit stack: a long chain of bases must not exhaust the call stack.
    bool cycle = false;
    for (u64 root = 0; root < vertices.size() && !cycle; ++root) {
        if (vertices[root].mark != 0)
            continue;
        std::vector<std::pair<u64, u64>> stack{{root, 0}};
        vertices[root].mark = 1;
        while (!stack.empty() && !cycle) {
            auto& [v, next] = stack.back();
            if (next < successors[v].size()) {
                const u64 w = successors[v][next++];
                if (vertices[w].mark == 1) {
                    cycle = true;
                } else if (vertices[w].mark == 0) {
                    vertices[w].mark = 1;
                    stack.emplace_back(w, 0);
                }
                continue;
            }
            vertices[v].mark = 2;
            order.push_back(vertices[v].name);
            stack.pop_back();
        }
    }
    for (Vertex& v : vertices)
        v.mark = 0;
    return !cycle;
}

// ---- documents ----------------------------------------------------------------------------

bool parseNodeDefs(Scene* scene, const String& text, ox::os::ModuleHandle module)
{
    if (!scene)
        return kndError("input scene null");
    // Nothing the JSON library or the standard containers throw may leave the
    // SDK: a failure of any kind is a failed read.
    try {
        const String stripped = text.stripComments();
        const char* begin = stripped.isEmpty() ? "" : stripped.buf();
        Json document;
        try {
            document = Json::parse(begin, begin + stripped.len(), nullptr, true, false);
        } catch (const Json::exception& e) {
            return kndError(String::format("%s", e.what()));
        }
        if (!document.is_object())
            return kndError("json input is invalid (not an object)");

        // Pass 1: this document's types; names are compared exactly here.
        std::unordered_set<std::string> all;
        for (const String& type : scene->nodeTypes())
            all.insert(toStd(type));
        DependencyGraph graph;
        std::vector<std::string> ownTypes;
        for (const auto& [name, entry] : document.items()) {
            if (all.count(name))
                return kndError(String::format("duplicate definition of type '%s' in scene", name.c_str()));
            ownTypes.push_back(name);
            graph.addVertex(toString(name));
        }
        all.insert(ownTypes.begin(), ownTypes.end());

        // Pass 2: the declared bases.
        for (const auto& [name, entry] : document.items()) {
            const String type = toString(name);
            const Json* bases = member(entry, "bases");
            Json implied = Json::array();
            if (!present(bases)) {
                if (name != "node")
                    implied.push_back("node");
                bases = &implied;
            } else if (!bases->is_array()) {
                return kndError(String::format("expected array for bases element, found %s", jsonKind(*bases).buf()));
            }
            // A repeated base is found through a set: "bases" may be long.
            std::unordered_set<std::string> seen;
            for (const Json& base : *bases) {
                if (!base.is_string())
                    return kndError(String::format("expected string for bases child-element, found %s",
                                                   jsonKind(base).buf()));
                const std::string& baseName = base.get_ref<const std::string&>();
                if (baseName.empty())
                    continue;
                if (baseName == name)
                    return kndError(String::format("type '%s' cannot have itself as a base", name.c_str()));
                if (!all.count(baseName))
                    return kndError(String::format("unknown base node type '%s'", baseName.c_str()));
                if (!seen.insert(baseName).second || !graph.addEdge(type, toString(baseName)))
                    return kndError(String::format("node base '%s' specified more than once", baseName.c_str()));
            }
        }
        return defineNodeTypes(scene, graph, document, module);
    } catch (const std::exception& e) {
        return kndError(String::format("failed to read node definitions: %s", e.what()));
    }
}

bool defineNodeTypes(Scene* scene, DependencyGraph& graph, const Json& document, ox::os::ModuleHandle module)
{
    StringVector order;
    if (!graph.definitionOrder(order))
        return kndError("dependency cycle detected");

    // The document's own, non-null entry of a type, or null.
    auto entryOf = [&document](const String& type) -> const Json* {
        const Json* entry = member(document, toStd(type).c_str());
        return present(entry) ? entry : nullptr;
    };

    // Phase 1: define each type, fill it from its own entry, set its flags
    // and its full base list.
    for (const String& type : order) {
        const Json* entry = entryOf(type);
        if (!entry)
            continue;
        if (!type.isSimpleCID())
            return kndError(String::format("'%s' is not a valid node type name", type.buf()));
        Node* def = scene->lookupDef(type);
        if (!def) {
            scene->defineNode(type);
            def = scene->lookupDef(type);
        }
        if (!def)
            return kndError(String::format("failed to find or define node type '%s'", type.buf()));
        QuietDefinition quiet(def);
        if (!parseNodeType(def, *entry, module))
            return kndError(String::format("failed to parse node type '%s'", type.buf()));
        if (!readFlag(*entry, "abstract", type, def->m_abstract) ||
            !readFlag(*entry, "internal", type, def->m_internal))
            return kndError(String::format("failed to parse node type '%s'", type.buf()));

        StringVector reachable;
        if (const DependencyGraph::Vertex* v = graph.vertex(type))
            graph.collectEdges(*v, reachable);
        std::unordered_set<std::string> bases;
        for (const String& base : def->m_bases)
            bases.insert(toStd(base));
        for (u64 i = reachable.size(); i-- > 0;)
            if (bases.insert(toStd(reachable[i])).second)
                def->m_bases.push_back(reachable[i]);
        if (def->m_bases.size() > kKndMaxBases)
            return kndError(String::format("node type '%s' has more than %llu bases", type.buf(),
                                           static_cast<unsigned long long>(kKndMaxBases)));
    }

    // Phase 2: apply the entries of the bases in base-list order, then the own
    // entry again so that its elements win.
    for (const String& type : order) {
        Node* def = scene->lookupDef(type);
        if (!def)
            continue;
        QuietDefinition quiet(def);
        const StringVector bases = def->m_bases;
        const String title = def->m_type.titleCased();
        for (const String& base : bases) {
            const Json* baseEntry = base == type ? nullptr : entryOf(base);
            if (baseEntry && !applyNodeType(def, *baseEntry, module, title))
                return kndError(String::format("failed to extend node '%s' with definition '%s'", def->m_type.buf(),
                                               base.buf()));
        }
        if (const Json* entry = entryOf(type); entry && !applyNodeType(def, *entry, module, title))
            return kndError("failed final round parsing");
    }

    // Phase 3: layouts, now that every type has all its inputs.
    for (const String& type : order) {
        const Json* entry = entryOf(type);
        const Json* layout = entry ? member(*entry, "layout") : nullptr;
        if (!present(layout))
            continue;
        Node* def = scene->lookupDef(type);
        if (!def)
            continue;
        QuietDefinition quiet(def);
        Layout* root = Layout::createRoot();
        def->setLayout(root);
        Input* name = def->findInput("name");
        if (!name)
            return kndError(String::format("failed to find 'name' for node type '%s'", type.buf()));
        Layout::addInput(root, name);
        const StringVector bases = def->m_bases;
        if (!parseLayout(root, *layout, def, document, bases))
            return kndError(String::format("failed to parse 'layout' for node type '%s'", type.buf()));
    }

    // Phase 4: a type without a layout shares the one of its last base that has one.
    for (const String& type : order) {
        Node* def = scene->lookupDef(type);
        if (!def || def->m_layout)
            continue;
        Layout* inherited = nullptr;
        for (const String& base : def->m_bases)
            if (Node* baseDef = scene->lookupDef(base); baseDef && baseDef->m_layout)
                inherited = baseDef->m_layout;
        if (inherited)
            def->setLayout(inherited);
    }
    return true;
}

// ---- node type entries -----------------------------------------------------------------------

bool parseNodeType(Node* definition, const Json& entry, ox::os::ModuleHandle module)
{
    return applyNodeType(definition, entry, module, definition->m_type.titleCased());
}

namespace {

bool applyNodeType(Node* definition, const Json& entry, ox::os::ModuleHandle module, const String& title)
{
    if (!entry.is_object())
        return kndError(String::format("malformed json, expected object, found %s", jsonKind(entry).buf()));
    const String& type = definition->m_type;

    if (const Json* inputs = member(entry, "inputs"); present(inputs)) {
        if (!inputs->is_object())
            return kndError(String::format("'inputs' must be an obejct, not %s", jsonKind(*inputs).buf()));
        if (!parseInputs(definition, *inputs, module))
            return kndError(String::format("failed to parse 'inputs' for node type '%s'", type.buf()));
    }
    if (const Json* outputs = member(entry, "outputs"); present(outputs)) {
        if (!outputs->is_object())
            return kndError(String::format("'outputs' must be an obejct, not %s", jsonKind(*outputs).buf()));
        if (!parseOutputs(definition, *outputs))
            return kndError(String::format("failed to parse 'outputs' for node type '%s'", type.buf()));
    }

    // Set on every application: an "en" that a base's label gave must not
    // outlive the type's own default.
    definition->m_labels.set(englishLanguage(), title);
    if (const Json* label = member(entry, "label"); present(label) && !parseTexts(definition->m_labels.edit(), *label))
        return kndError(String::format("failed to parse ''label' for node type '%s'", type.buf()));
    if (const Json* help = member(entry, "help"); present(help) && !parseTexts(definition->m_helps.edit(), *help))
        return kndError(String::format("failed to parse 'help' for node type '%s'", type.buf()));
    return true;
}

} // namespace

} // namespace ox::tovra_sdk::impl
