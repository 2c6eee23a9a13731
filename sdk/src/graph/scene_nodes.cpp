// Node creation, naming, removal checks and clearing the scene.

#include <ox/log.h>
#include <ox/os.h>

#include "attributes/input.h"
#include "graph/node.h"
#include "graph/node_iterator.h"
#include "graph/scene.h"

namespace ox::tovra_sdk::impl {

namespace {

// TOVRA_DEV=1 reports every automatic rename, to track down where clashing
// names come from.
bool developerSwitch()
{
    // The environment is read on the first call and the answer kept, so a later change to the
    // variable has no effect. Values other than exactly 1 leave the switch off.
    static const bool on = ox::os::getEnv("TOVRA_DEV") == String("1");
    return on;
}

// Types that are renamed as a matter of course; reporting them is noise.
bool quietType(const String& type)
{
    return type == String("impactInfo") || type == String("defaultUVs") || type == String("namedUV");
}

} // namespace

u64 Scene::nodeCount()
{
    std::lock_guard<std::recursive_mutex> lock(nodesMutex);
    return nodeList.size();
}

// Finds the definition of the type, copies it under a free name, registers the copy and then
// announces it. The result is empty when the type has no definition and none can be made.
tovra_sdk::Node Scene::createNode(const String& type, const String& name, const String& displayName)
{
    // The types mutex is taken before the nodes mutex; code that needs both must keep this order,
    // or two threads could block each other.
    std::lock_guard<std::recursive_mutex> typesLock(typesMutex);
    std::lock_guard<std::recursive_mutex> nodesLock(nodesMutex);

    impl::Node* def = lookupDef(type);
    if (!def) {
        // A legal type name without a definition becomes a type of its own.
        tovra_sdk::Node defined = defineNode(type);
        if (!defined)
            return {};
        def = nodeOf(defined);
    }

    // The groups open only after the last early return, so each push has its pop. They gather the
    // display name and the creation into one step.
    pushEventGroup();
    pushUndoGroup();

    bool autoNamed = false;
    const String finalName = uniqueName(name, type, autoNamed);
    impl::Node* node = def->duplicate(this, finalName);
    // The creation reference is the scene's.
    nodeList.push_back(node);
    nodesByName.set(finalName, node);

    // A name that had to be made legal is still shown as it was asked for.
    String shown = displayName;
    // autoNamed reports an illegal name only, not a clash. A second lamp becomes lamp0 with
    // autoNamed still false, so it gets no display name here.
    if (autoNamed && !name.isEmpty() && shown.isEmpty())
        shown = name;
    if (!shown.isEmpty())
        node->setDisplayName(shown);

    // The notice comes after the node is in both the list and the index, so an observer can
    // already find it by name.
    notifyNodeAdded(node);

    popUndoGroup(String(), String());
    popEventGroup();
    return tovra_sdk::Node(node);
}

// Makes the name legal, splits it into a base and a number, and counts up until that number is
// free for the base. The name is reserved on return, so a call uses it up even if no node follows.
String Scene::uniqueName(const String& requested, const String& type, bool& autoNamed)
{
    std::lock_guard<std::recursive_mutex> lock(nodesMutex);
    String name = requested.isEmpty() ? type : requested;
    // A file names its nodes itself; the reader registers the names afterwards.
    if (reading)
        return name;

    if (!name.isSimpleCID()) {
        const String legal = name.toSimpleCID("unnamed");
        autoNamed = true;
        ox::logWarning("Cannot create node with illegal name '%s', using '%s' instead.", name.buf(), legal.buf());
        name = legal;
    }

    // Taken after the name was made legal, so the comparisons below detect only a change of
    // number.
    const String wanted = name;
    String base;
    // All ones stands for a name without a number.
    u64 number = ~u64(0);
    name.splitSeq(base, number);
    ds::HashMap<u64, String>& taken = nameSequences[base];
    if (taken.contains(number)) {
        // Counting on from the name's own number (all ones wraps to 0) keeps
        // lamp, lamp0, lamp1 ... in the order the names were asked for.
        std::unordered_map<u64, u64>& jumps = nameJumps[base];
        // With lamp and lamp0 taken, a third lamp starts at all ones, follows the stored jump to
        // 0, finds that taken and stops at 1. The jump from all ones then leads to 1, so the next
        // lamp skips the numbers already tried.
        const u64 start = number;
        while (taken.contains(number)) {
            const auto jump = jumps.find(number);
            number = jump != jumps.end() ? jump->second : number + 1;
        }
        jumps[start] = number;
        name = base + String::format(static_cast<unsigned long long>(number));
    }
    taken.set(number, name);

    if (developerSwitch() && !(name == wanted) && !quietType(type))
        ox::logWarning("Scene %llu: create '%s' (auto-named from '%s').", static_cast<unsigned long long>(id),
                       name.buf(), wanted.buf());
    // lookupNode() uses this entry: once lamp has become lamp0 in the batch, a lookup of lamp
    // returns the node lamp0.
    if (renaming && !(name == wanted))
        renames.set(wanted, name);
    return name;
}

tovra_sdk::Node Scene::findOrCreateNode(const String& name, const String& type)
{
    // The type plays no part in the search, so an existing node of another type is returned as it
    // is. An empty name finds nothing and leads to a new node named after its type.
    tovra_sdk::Node found = findNode(name);
    if (found)
        return found;
    return createNode(type, name, String());
}

const ds::Vector<impl::Node*>& Scene::removedNodesNamed(const String& name)
{
    // A shared empty list gives the returned reference something lasting to point at and avoids
    // adding an entry for an unknown name.
    static const ds::Vector<impl::Node*> none;
    std::lock_guard<std::recursive_mutex> lock(nodesMutex);
    const ds::Vector<impl::Node*>* list = removedNodes.find(name);
    return list ? *list : none;
}

ds::Vector<impl::Node*>& Scene::removedNodesSlot(const String& name)
{
    std::lock_guard<std::recursive_mutex> lock(nodesMutex);
    // Unlike removedNodesNamed(), this adds an empty list when the name has none, so the caller
    // can fill it.
    return removedNodes[name];
}

bool Scene::canRemoveNode(tovra_sdk::Node node)
{
    // With empty handles ruled out here, the comparisons below cannot match merely because the
    // scene lacks a state, world or settings node.
    if (!node)
        return false;
    if (findNode("global") == node)
        return false;
    if (state(false) == node || world(false) == node)
        return false;
    tovra_sdk::Node set = settings(false);
    if (set == node || environment() == node || beautyPass() == node)
        return false;
    if (set && set.hasInput("defaultMaterial", AttrType::Null) && set.input("defaultMaterial").asNode() == node)
        return false;
    tovra_sdk::Node cam = camera();
    if (cam) {
        if (cam == node)
            return false;
        // The lens and sensor are protected only while the current camera holds them; those of
        // other cameras do not count.
        for (const char* part : {"lens", "sensor"})
            if (cam.hasInput(part, AttrType::Node) && cam.input(part).asNode() == node)
                return false;
    }
    return true;
}

// Either removes just the unreferenced nodes through removeNodes(), or drops every node and resets
// the name tables. Returns the number of nodes taken from the scene; removed nodes still kept for
// undo are released in the full case but not counted.
u64 Scene::clearNodes(bool unreferencedOnly)
{
    std::lock_guard<std::recursive_mutex> lock(nodesMutex);
    if (unreferencedOnly) {
        tovra_sdk::NodeVector unused = unreferencedNodes(StringVector());
        const StringVector names = unused.names();
        if (names.empty())
            return 0;
        const u64 count = names.size();
        const char* plural = count == 1 ? "" : "s";
        pushEventGroup();
        pushUndoGroup();
        removeNodes(names);
        popUndoGroup(String::format("Remove %llu unreferenced node%s", static_cast<unsigned long long>(count), plural),
                     String::format("Restore %llu unreferenced node%s", static_cast<unsigned long long>(count), plural));
        popEventGroup();
        return count;
    }

    const u64 count = nodeList.size();
    pushEventGroup();
    pushUndoGroup();
    removedNodes.forEach([](const String&, ds::Vector<impl::Node*>& list) {
        for (impl::Node* n : list) {
            // The scene pointer is cleared first because decRef() may destroy the node. A node
            // that others still hold lives on without a scene.
            n->m_scene = nullptr;
            n->decRef();
        }
    });
    for (impl::Node* n : nodeList) {
        n->m_scene = nullptr;
        // Gives back the creation reference that createNode() left with the scene.
        n->decRef();
    }
    nodeList.clear();
    nodesByName.clear();
    // Clearing the sequences and jumps along with the nodes frees all numbers, so the next lamp is
    // called lamp again, not lamp1.
    nameSequences.clear();
    nameJumps.clear();
    removedNodes.clear();
    markChanged();
    const char* plural = count == 1 ? "" : "s";
    popUndoGroup(String::format("Remove all (%llu) node%s", static_cast<unsigned long long>(count), plural),
                 String::format("Restore all (%llu) node%s", static_cast<unsigned long long>(count), plural));
    popEventGroup();
    return count;
}

ds::HashMap<String, impl::Node*>::Entry eraseBucketEntry(ds::HashMap<String, impl::Node*>::Bucket& bucket, u64 index)
{
    return bucket.extract(index);
}

void cutInputTree(impl::Input* input)
{
    if (!input)
        return;
    // Disconnecting comes before the kind is looked at, so arrays and objects lose their own
    // connection as well as those of their elements.
    input->disconnect();
    if (input->isNode()) {
        if (nodeValue(input))
            input->setNode(nullptr);
    } else if (input->isArray(AttrType::Null) || input->isObject()) {
        for (u64 i = 0; i < input->inputCount(); ++i)
            cutInputTree(input->input(i));
    }
}

// Empties only the inputs in the tree that hold this node. Connections and references to other
// nodes stay, unlike in cutInputTree().
void clearNodeReferences(impl::Input* input, impl::Node* node)
{
    if (!input || !node)
        return;
    if (input->isNode()) {
        if (nodeValue(input) == node)
            input->setNode(nullptr);
    } else if (input->isArray(AttrType::Null) || input->isObject()) {
        for (u64 i = 0; i < input->inputCount(); ++i)
            clearNodeReferences(input->input(i), node);
    }
}

} // namespace ox::tovra_sdk::impl
