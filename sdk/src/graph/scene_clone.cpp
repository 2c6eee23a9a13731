// Copies of nodes and of whole scenes, and the rename batch that keeps copies
// made together referring to each other.

#include <ox/log.h>

#include "attributes/input.h"
#include "graph/node.h"
#include "graph/node_iterator.h"
#include "graph/rename_batch.h"
#include "graph/scene.h"

namespace ox::tovra_sdk::impl {

// ---- RenameBatch -----------------------------------------------------------

RenameBatch::RenameBatch(Scene* scene, const String& doText, const String& undoText)
    : m_scene(scene), m_outermost(false), m_open(scene != nullptr), m_doText(doText), m_undoText(undoText)
{
    if (!m_scene)
        return;
    std::lock_guard<std::recursive_mutex> lock(m_scene->nodesMutex);
    if (m_scene->renaming)
        return;
    m_outermost = true;
    m_scene->pushEventGroup();
    m_scene->pushUndoGroup();
    m_scene->renaming = 1;
    m_scene->renames.clear();
}

RenameBatch::~RenameBatch()
{
    close();
}

void RenameBatch::close()
{
    if (!m_open)
        return;
    m_open = false;
    if (!m_outermost)
        return;
    {
        std::lock_guard<std::recursive_mutex> lock(m_scene->nodesMutex);
        m_scene->renaming = 0;
        m_scene->renames.clear();
    }
    m_scene->popUndoGroup(m_doText, m_undoText);
    m_scene->popEventGroup();
}

namespace {

// A path node whose "name" input is empty shows its file name: its copy keeps
// showing its own file name rather than a number.
bool isUnnamedPath(impl::Node* node)
{
    if (!node->isTypeOf(String("path")) || !node->hasInput(String("name"), AttrType::String))
        return false;
    String text;
    node->findNamedInput(String("name"), false)->asString(&text, false, nullptr);
    return text.isEmpty();
}

// Announces every value of a fresh copy, top-level values first, then the
// elements and members of arrays and objects at every depth.
void announceValues(Scene* scene, impl::Node* copy)
{
    for (impl::Input* in : copy->m_inputs)
        if (!in->isArray(AttrType::Null) && !in->isObject())
            scene->notifyInputSet(in);
    for (impl::Input* in : copy->m_inputs)
        if (in->isArray(AttrType::Null) || in->isObject())
            scene->notifyInputTreeSet(in);
}

// The display name of copy gets the next number after those shown by the other
// nodes of its type with the same base ("Lamp" beside "Lamp" becomes "Lamp0",
// beside "Lamp3" becomes "Lamp4").
void numberDisplayName(const ds::Vector<impl::Node*>& nodes, impl::Node* copy)
{
    if (!copy->hasInput(String("name"), AttrType::String))
        return;
    String base;
    u64 seq = 0;
    if (!copy->displayName().splitSeq(base, seq))
        seq = 0;
    i64 number = static_cast<i64>(seq);
    bool matched = false;
    for (impl::Node* other : nodes) {
        if (other == copy || !(other->m_type == copy->m_type))
            continue;
        String otherBase;
        u64 otherSeq = 0;
        other->displayName().splitSeq(otherBase, otherSeq);
        if (!(otherBase == base))
            continue;
        matched = true;
        // Without a number the other node counts as -1, below every number.
        const i64 otherNumber = static_cast<i64>(otherSeq);
        if (otherNumber >= number)
            number = otherNumber + 1;
    }
    if (matched)
        copy->setDisplayName(base + String::format(static_cast<long long>(number)));
}

} // namespace

// ---- cloneNode, cloneNodes -------------------------------------------------

tovra_sdk::Node Scene::cloneNode(const String& name, bool deep)
{
    std::lock_guard<std::recursive_mutex> typesLock(typesMutex);
    std::lock_guard<std::recursive_mutex> nodesLock(nodesMutex);
    // Inside a batch a name copied before leads to its copy.
    impl::Node* node = lookupNode(name);
    if (!node)
        return {};
    return cloneNode(tovra_sdk::Node(node), deep);
}

tovra_sdk::Node Scene::cloneNode(tovra_sdk::Node handle, bool deep)
{
    std::lock_guard<std::recursive_mutex> typesLock(typesMutex);
    std::lock_guard<std::recursive_mutex> nodesLock(nodesMutex);
    impl::Node* node = nodeOf(handle);
    if (!node)
        return {};
    Scene* source = node->m_scene;
    if (!source)
        return {};

    // The set is taken from the node itself rather than looked up by its name:
    // inside a batch the name may already lead to a copy.
    ds::Vector<impl::Node*> set;
    {
        std::lock_guard<std::recursive_mutex> sourceTypes(source->typesMutex);
        std::lock_guard<std::recursive_mutex> sourceNodes(source->nodesMutex);
        NodeIterator* list = NodeIterator::fromList(ds::Vector<impl::Node*>{node}, true, deep);
        set = list->items();
        // The iterator's references go; the source scene's keep the nodes alive
        // while its lock is ours.
        for (impl::Node* n : set)
            n->incRef();
        list->decRef();
    }
    if (set.empty())
        return {};

    const String sourceName = node->m_name;
    RenameBatch batch(this, String::format("Clone %s.", sourceName.buf()),
                      String::format("Remove cloned %s.", sourceName.buf()));
    tovra_sdk::Node result;
    for (impl::Node* original : set) {
        const bool unnamedPath = isUnnamedPath(original);
        String shown = original->displayName();
        const String name = original->m_name;
        bool autoNamed = false;
        const String newName = uniqueName(name, original->m_type, autoNamed);

        impl::Node* copy = original->duplicate(this, newName);
        // The creation reference is the scene's.
        nodeList.push_back(copy);
        nodesByName.set(newName, copy);
        notifyNodeAdded(copy);
        announceValues(this, copy);

        if (autoNamed && !name.isEmpty() && shown.isEmpty())
            shown = name;
        if (!unnamedPath) {
            if (!shown.isEmpty() && copy->hasInput(String("name"), AttrType::String))
                copy->setDisplayName(shown);
            numberDisplayName(nodeList, copy);
        }
        if (original == node)
            result = tovra_sdk::Node(copy);
    }
    for (impl::Node* n : set)
        n->decRef();
    batch.close();
    return result;
}

tovra_sdk::NodeVector Scene::cloneNodes(const StringVector& names, bool deep)
{
    std::lock_guard<std::recursive_mutex> typesLock(typesMutex);
    std::lock_guard<std::recursive_mutex> nodesLock(nodesMutex);
    if (names.empty())
        return {};
    const u64 count = names.size();
    const String word = String::pluralize("node", count);
    RenameBatch batch(this, String::format("Clone %llu %s.", static_cast<unsigned long long>(count), word.buf()),
                      String::format("Remove %llu cloned %s.", static_cast<unsigned long long>(count), word.buf()));
    ds::Vector<impl::Node*> copies;
    // The handles keep the copies alive until the iterator holds them.
    ds::Vector<tovra_sdk::Node> kept;
    for (const String& name : names) {
        tovra_sdk::Node copy = cloneNode(name, deep);
        if (!copy)
            continue;
        copies.push_back(nodeOf(copy));
        kept.push_back(copy);
    }
    tovra_sdk::NodeVector result = tovra_sdk::NodeVector::adopt(NodeIterator::fromList(copies, true, false));
    batch.close();
    return result;
}

// ---- clone -------------------------------------------------------------------

tovra_sdk::Scene Scene::clone()
{
    std::lock_guard<std::recursive_mutex> typesLock(typesMutex);
    std::lock_guard<std::recursive_mutex> nodesLock(nodesMutex);

    Scene* copy = scene_new();
    tovra_sdk::Scene result(static_cast<interfaces::IScene*>(copy));
    {
        // Building the copy is no edit of it: nothing to undo, nobody to tell.
        DisableUndoAndEvents quiet(copy);
        std::lock_guard<std::recursive_mutex> copyTypes(copy->typesMutex);
        std::lock_guard<std::recursive_mutex> copyNodes(copy->nodesMutex);

        copy->fileTime_ = fileTime_;
        copy->fileVersion_ = fileVersion_;
        copy->fileComments_ = fileComments_.dup();
        copy->location_ = location_;
        {
            std::lock_guard<std::mutex> folders(archiveFoldersMutex);
            copy->archiveFolders = archiveFolders;
        }
        copy->nameSequences = nameSequences;

        for (impl::Node* def : defList) {
            impl::Node* d = def->duplicate(copy, def->m_name);
            copy->defList.push_back(d);
            copy->defsByType.set(d->m_type, d);
        }

        // Removed nodes left with their inputs cut, so they refer to nothing
        // that would have to exist in the copy first.
        removedNodes.forEach([copy](const String& name, ds::Vector<impl::Node*>& list) {
            ds::Vector<impl::Node*>& slot = copy->removedNodes[name];
            for (impl::Node* n : list)
                slot.push_back(n->duplicate(copy, n->m_name));
        });

        // Each node after those it refers to, so that its references and
        // connections find their copies by name.
        tovra_sdk::NodeVector ordered = nodes(StringVector(), true);
        for (const tovra_sdk::Node& h : ordered) {
            impl::Node* n = static_cast<impl::Node*>(const_cast<interfaces::INode*>(h.impl()));
            impl::Node* c = n->duplicate(copy, n->m_name);
            copy->nodeList.push_back(c);
            copy->nodesByName.set(c->m_name, c);
        }
        copy->undoStack.clear();
    }
    copy->markChanged();
    return result;
}

} // namespace ox::tovra_sdk::impl
