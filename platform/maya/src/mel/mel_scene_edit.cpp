// The scene-editing commands on nodes: createNode, rename, delete, lockNode,
// parent, select, ls, nodeType, currentTime and relationship. Connections,
// sets and the poly primitives are in their own files; all are added here.
#include "mel/mel_scene_edit.h"

#include "scene/scene.h"

#include "tovra_host/host.h"

#include <maya/MDagPath.h>
#include <maya/MDagPathArray.h>
#include <maya/MFnTransform.h>
#include <maya/MGlobal.h>
#include <maya/MMatrix.h>
#include <maya/MTransformationMatrix.h>

#include <algorithm>
#include <cctype>
#include <map>
#include <set>

namespace tovra_host::detail {

using M = MSyntax;

// Drops a colon only at the start of the text or straight after a '|': ":time1" becomes "time1"
// and "|:a|:b" becomes "|a|b", while the colon in "ns:a" stays. Commands here resolve typed names
// through this, so both spellings reach the same node. The result is null when nothing is left (an
// empty name or ":" alone) and callers test isNull().
MObject nodeNamed(const std::string& name)
{
    // ":name" is the root namespace's node; "|:a|:b" its DAG path form.
    std::string plain;
    plain.reserve(name.size());
    for (std::size_t i = 0; i < name.size(); ++i)
        if (!(name[i] == ':' && (i == 0 || name[i - 1] == '|')))
            plain += name[i];
    if (plain.empty())
        return MObject();
    return nodeByName(plain);
}

// Gives an empty string for an object without a record. A long name is only possible for a DAG
// node that has a path; in other cases the record's own name is the answer. An instanced node gets
// a single path here, which is why lsCommand lists the paths itself for -dag -long.
std::string displayName(const MObject& node, bool longName)
{
    const Record* r = Access::record(node);
    if (!r)
        return {};
    if (longName && node.hasFn(MFn::kDagNode)) {
        MDagPath path;
        if (MDagPath::getAPathTo(node, path))
            return path.fullPathName().asChar();
    }
    return r->name;
}

// Returns the failure status so a command can report and leave in one statement. namedNodes calls
// it for the message alone and signals the failure with its own false.
MStatus noObjectMatches(const std::string& name)
{
    melError("No object matches name: " + name);
    return MS::kFailure;
}

MStatus commandFailure(const std::string& command, const std::string& message)
{
    melError(command + ": " + message);
    return MS::kFailure;
}

// Replaces the whole selection under the scene lock; nothing that was selected before is kept.
void selectOnly(const MObject& node)
{
    Lock lock(scene().mutex);
    scene().selection = {node};
}

// Filters while reading, because the selection may still hold nodes that were removed since they
// were selected. The answer is a copy in selection order, so callers can go on using it after the
// lock is released, and front() is the node selected first.
std::vector<MObject> selectedNodes()
{
    Lock lock(scene().mutex);
    std::vector<MObject> out;
    for (const MObject& n : scene().selection)
        if (nodeData(n) && Access::record(n)->valid)
            out.push_back(n);
    return out;
}

// Two leniencies depend on this: createNode accepting a type it does not know, and select -ne
// making a default node that is absent. Outside of opening a file both are refused.
bool openingFile()
{
    Lock lock(scene().mutex);
    return scene().openingFile;
}

std::shared_ptr<NodeType> inertType(const std::string& name, bool dag, bool quiet)
{
    Scene& s = scene();
    {
        // Lookup and insertion share one lock, so a name cannot be registered twice by callers
        // running side by side. The block ends before the warning is shown, which keeps this lock
        // from being held during the display call.
        Lock lock(s.mutex);
        if (auto known = findType(name))
            return known;
        auto type = std::make_shared<NodeType>();
        type->name = name;
        type->fn = MFn::kDependencyNode;
        type->fns = {MFn::kDependencyNode};
        if (dag)
            type->fns.push_back(MFn::kDagNode);
        // Not looked up by id: it has none of its own.
        type->builtin = true;
        type->dag = dag;
        // createNodeCommand tests this flag: once registered, the type is found by findType, yet
        // it must still count as unknown when no file is being opened.
        type->inert = true;
        MObject message = newAttribute(MFn::kMessageAttribute, "message", "msg", nullptr);
        attributeData(message)->ownerType = name;
        type->attributes.push_back(message);
        s.types[name] = type;
        if (quiet)
            return type;
    }
    MGlobal::displayWarning(
        MString(("Unrecognized node type '" + name + "'; preserving node information during this session.").c_str()));
    return findType(name);
}

MObject missingDefaultNode(const std::string& name)
{
    // Only a plain root name qualifies. ":time1" passes; ":" is too short, and ":a:b", ":a|b",
    // ":a.b" and ":a[0]" are stopped by the search, which starts at index 1 to step over the
    // leading colon.
    if (!openingFile() || name.size() < 2 || name[0] != ':' || name.find_first_of("|:.[]", 1) != std::string::npos)
        return MObject();
    // Its type is not written in the file: the host's type for nodes it cannot classify.
    const std::shared_ptr<NodeType> type = inertType("unknown", false, true);
    MStatus made;
    const MObject node = createNodeOfType(type->name, name.substr(1), MObject(), &made);
    if (!made)
        return MObject();
    // Written back as the file wrote it: an edit of a node every scene has.
    Lock lock(scene().mutex);
    // Besides its effect on writing, this flag makes deleteCommand refuse the node.
    nodeData(node)->defaultNode = true;
    return node;
}

bool isPattern(const std::string& name) { return name.find_first_of("*?") != std::string::npos; }

// The pattern must cover the whole text, and case counts. Take "a*b" against "acbb": 'a' matches,
// the star first takes nothing, 'b' fails on 'c' so the star takes "c", then 'b' matches but text
// is left over, so the star takes "cb" and the last 'b' ends both. An empty pattern matches only
// empty text.
bool matchesPattern(const std::string& pattern, const std::string& text)
{
    // Iterative glob: the last '*' seen absorbs what does not match.
    std::size_t p = 0, t = 0, star = std::string::npos, resume = 0;
    while (t < text.size()) {
        if (p < pattern.size() && (pattern[p] == '?' || pattern[p] == text[t])) {
            ++p;
            ++t;
        } else if (p < pattern.size() && pattern[p] == '*') {
            // The star begins by absorbing nothing; resume marks where its share of the text ends
            // for now.
            star = p++;
            resume = t;
        } else if (star != std::string::npos) {
            // Let the star absorb one more character and retry the rest of the pattern from there.
            // Going back to the last star is enough, since widening an earlier one could not reach
            // a match that this one misses.
            p = star + 1;
            t = ++resume;
        } else {
            return false;
        }
    }
    // Stars left at the end match the empty string, so "ab*" accepts "ab".
    while (p < pattern.size() && pattern[p] == '*')
        ++p;
    return p == pattern.size();
}

namespace {

// An absent flag and a flag without arguments both give an empty string, so a caller that must
// tell them apart checks count() first. The use index picks one occurrence of a repeatable flag,
// as lsCommand does for -type.
std::string flagText(const ArgData& a, const char* flag, unsigned int use = 0)
{
    const FlagUse* u = a.use(flag, use);
    return u && !u->args.empty() ? u->args[0] : std::string();
}

// A boolean flag's value: true when given without one (or "on").
bool flagOn(const ArgData& a, const char* flag)
{
    const FlagUse* u = a.use(flag);
    if (!u)
        return false;
    bool value = true;
    if (!u->args.empty())
        parseBool(u->args[0], value);
    return value;
}

// The nodes a command works on: those named (every match of a pattern), or
// the selection when none is named. False (reported) when a name matches nothing.
bool namedNodes(const ArgData& a, std::vector<MObject>& out)
{
    // On failure the list may already hold the nodes of earlier names, so callers must not act on
    // it after a false. An empty list with true means that nothing was named and nothing was
    // selected; each command decides whether that is an error.
    out.clear();
    if (a.objects.empty()) {
        out = selectedNodes();
        return true;
    }
    for (const std::string& name : a.objects) {
        if (isPattern(name)) {
            bool any = false;
            Lock lock(scene().mutex);
            // Patterns are compared with the node's own name, not its DAG path, so a pattern
            // containing '|' is not a way to pick by parent.
            for (const MObject& n : scene().nodes)
                if (matchesPattern(name, Access::record(n)->name)) {
                    // Duplicates are kept: "a a*" lists node a twice. deleteCommand copes with
                    // this through its valid test before each removal.
                    out.push_back(n);
                    any = true;
                }
            if (any)
                continue;
        } else if (MObject n = nodeNamed(name); !n.isNull()) {
            out.push_back(n);
            continue;
        }
        // Reached by a pattern without a match as well as by a plain name without a node.
        noObjectMatches(name);
        return false;
    }
    return true;
}

// A node without data counts as unlocked.
bool isLocked(const MObject& node)
{
    const NodeData* data = nodeData(node);
    return data && data->locked;
}

// --- createNode ------------------------------------------------------------------------

MStatus createNodeCommand(const ArgData& a, MelValue& result)
{
    // Parent and type are both settled before anything is created, so a refusal on either leaves
    // no half-made node behind. The shared case returns earlier still, before parent or type is
    // looked at.
    const std::string typeName = a.commandArgs[0];
    const std::string name = flagText(a, "n");
    const bool shared = a.count("s") != 0;
    const bool select = a.count("ss") == 0;
    // A shared node that exists is the one meant (the host's default nodes).
    if (shared && !name.empty()) {
        if (MObject existing = nodeNamed(name); !existing.isNull()) {
            if (select)
                selectOnly(existing);
            // An existing shared node answers with its name exactly as a new one would, so a
            // script reading the result cannot tell the two apart.
            result = MelValue::ofString(displayName(existing));
            return MS::kSuccess;
        }
    }
    MObject parent;
    if (a.count("p")) {
        const std::string parentName = flagText(a, "p");
        parent = nodeNamed(parentName);
        if (parent.isNull())
            return noObjectMatches(parentName);
        // Shapes are DAG nodes too, but only a transform can have children, hence the test for
        // kTransform and not for kDagNode.
        if (!parent.hasFn(MFn::kTransform))
            return commandFailure("createNode", "'" + parentName + "' is not a transform and cannot be a parent.");
    }
    std::shared_ptr<NodeType> type = findType(typeName);
    // An inert type left by an earlier file is treated like a missing one, so typing its name in a
    // command fails the same way before and after such a file was opened.
    if (!type || type->inert) {
        if (!openingFile()) {
            melError("Unknown object type: " + typeName);
            return MS::kFailure;
        }
        // The host keeps nodes of types it does not know, with their values.
        type = inertType(typeName, !parent.isNull(), false);
        // inertType may have returned a type registered earlier without a parent, in which case
        // the dag argument had no effect. The flag and the function-set list are changed together,
        // as inertType does for a type first seen with a parent.
        if (!parent.isNull() && !type->dag) {
            // Its first node had no parent; this one shows it is a DAG type.
            Lock lock(scene().mutex);
            type->dag = true;
            type->fns.push_back(MFn::kDagNode);
        }
    }
    // Inert types have been turned into DAG types by now if a parent was given, so this refuses
    // known types only.
    if (!parent.isNull() && !type->dag)
        return commandFailure("createNode", "'" + typeName + "' is not a DAG node type and cannot take a parent.");
    MStatus made;
    const MObject node = createNodeOfType(type->name, name, parent, &made);
    // This code means the DAG refused the node, and the reason is in dagRefusal. It has to be
    // tested before the general failure below, which would hide that reason.
    if (made.statusCode() == MS::kInsufficientMemory)
        return commandFailure("createNode", scene().dagRefusal);
    if (!made)
        return commandFailure("createNode", "cannot create a node of type '" + typeName + "'.");
    if (select)
        selectOnly(node);
    // The name is read from the node and not echoed from -n, so there is an answer even when no
    // name was given.
    result = MelValue::ofString(displayName(node));
    return MS::kSuccess;
}

// --- rename ----------------------------------------------------------------------------

// The host's node identities: 8-4-4-4-12 hexadecimal digits.
bool isUuid(const std::string& text)
{
    // 32 digits and 4 dashes make 36 characters.
    if (text.size() != 36)
        return false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // The dash positions follow from the group lengths: 8, then 8+1+4 = 13, 13+1+4 = 18 and
        // 18+1+4 = 23.
        const bool dash = i == 8 || i == 13 || i == 18 || i == 23;
        // The cast matters: isxdigit is undefined for negative values, which a plain char can hold
        // for non-ASCII text.
        if (dash ? text[i] != '-' : !std::isxdigit(static_cast<unsigned char>(text[i])))
            return false;
    }
    return true;
}

// Works in two modes. With -uid it replaces the node's identity and leaves its name alone;
// otherwise it changes the name. In both, a missing object means the first selected node.
MStatus renameCommand(const ArgData& a, MelValue& result)
{
    if (a.count("uid")) {
        const std::string uuid = flagText(a, "uid");
        if (!isUuid(uuid))
            return commandFailure("rename", "'" + uuid + "' is not a valid UUID.");
        // The syntax allows two objects for the sake of "rename old new"; with -uid the new value
        // is the flag's argument, so a second object has no meaning.
        if (a.objects.size() > 1)
            return commandFailure("rename", "-uuid takes one object.");
        MObject node;
        if (a.objects.empty()) {
            const std::vector<MObject> selected = selectedNodes();
            if (selected.empty())
                return commandFailure("rename", "No object was given or selected.");
            node = selected.front();
        } else {
            node = nodeNamed(a.objects[0]);
            if (node.isNull())
                return noObjectMatches(a.objects[0]);
        }
        {
            Lock lock(scene().mutex);
            nodeData(node)->uuid = uuid;
        }
        result = MelValue::ofString(displayName(node));
        return MS::kSuccess;
    }
    MObject node;
    std::string newName;
    if (a.objects.size() == 2) {
        node = nodeNamed(a.objects[0]);
        if (node.isNull())
            return noObjectMatches(a.objects[0]);
        newName = a.objects[1];
    } else if (a.objects.size() == 1) {
        // A single word is the new name and not the node: rename "ball" gives that name to the
        // first selected node.
        const std::vector<MObject> selected = selectedNodes();
        if (selected.empty())
            return commandFailure("rename", "No object was given or selected.");
        node = selected.front();
        newName = a.objects[0];
    } else {
        return commandFailure("rename", "an object and a new name are expected.");
    }
    // Only plain names: paths, namespaces and components are not names.
    if (newName.empty() || newName.find_first_of("|:.[] \t\"") != std::string::npos
        || std::isdigit(static_cast<unsigned char>(newName[0])))
        return commandFailure("rename", "'" + newName + "' is not a valid name.");
    // Tested after the name, so a bad name is reported first even for a locked node.
    if (isLocked(node))
        return commandFailure("rename", "Cannot rename '" + displayName(node) + "': the node is locked.");
    if (!setNodeName(node, newName))
        return commandFailure("rename", "cannot rename '" + displayName(node) + "'.");
    // Read back after the change, so the answer is the name the node really holds.
    result = MelValue::ofString(displayName(node));
    return MS::kSuccess;
}

// --- delete ----------------------------------------------------------------------------

MStatus deleteCommand(const ArgData& a, MelValue&)
{
    // Works in two passes: every node is checked before the first is removed, so one locked or
    // default node in the list leaves the whole list in place.
    std::vector<MObject> nodes;
    if (!namedNodes(a, nodes))
        return MS::kFailure;
    if (nodes.empty())
        return commandFailure("delete", "Not enough objects or values.");
    for (const MObject& n : nodes) {
        if (isLocked(n))
            return commandFailure("delete", "Cannot delete locked node '" + displayName(n) + "'.");
        // Every scene has them: scene files edit them and never make them.
        if (nodeData(n)->defaultNode)
            return commandFailure("delete", "Cannot delete the default node '" + displayName(n) + "'.");
    }
    for (const MObject& n : nodes) {
        // An earlier one may have taken this one with it (a transform's shapes).
        if (!Access::record(n)->valid)
            continue;
        if (!removeNode(n))
            return commandFailure("delete", "cannot delete '" + displayName(n) + "'.");
    }
    Scene& s = scene();
    Lock lock(s.mutex);
    // A removed node's record stays readable with valid set to false; both clean-ups below rely on
    // that.
    const auto gone = [](const MObject& n) { return !Access::record(n)->valid; };
    std::erase_if(s.selection, gone);
    // What the file said about a deleted node goes with it.
    std::erase_if(s.keptConnections,
        [&](const KeptConnection& c) { return gone(c.source) || gone(c.destination); });
    return MS::kSuccess;
}

// --- lockNode --------------------------------------------------------------------------

MStatus lockNodeCommand(const ArgData& a, MelValue& result)
{
    std::vector<MObject> nodes;
    if (!namedNodes(a, nodes))
        return MS::kFailure;
    // The query comes before the empty test, so asking with nothing named or selected gives an
    // empty array and not an error. The values follow the order of the nodes, 1 for locked and 0
    // for unlocked.
    if (a.query) {
        std::vector<std::string> answer;
        for (const MObject& n : nodes)
            answer.push_back(isLocked(n) ? "1" : "0");
        result = {MelValue::Kind::IntArray, std::move(answer)};
        return MS::kSuccess;
    }
    // Without -lock the command locks; only an explicit false value unlocks.
    if (nodes.empty())
        return commandFailure("lockNode", "No object was given or selected.");
    // -lockUnpublished concerns containers' attributes, which this host has not.
    const bool locked = a.count("l") ? flagOn(a, "l") : true;
    Lock lock(scene().mutex);
    for (const MObject& n : nodes)
        nodeData(n)->locked = locked;
    return MS::kSuccess;
}

// --- parent ----------------------------------------------------------------------------

// The parent a child named by this text sits under: the one its path names,
// else its only (or first) parent. Null at the world level.
MObject currentParent(const std::string& name, const MObject& child)
{
    // Matters for instances. If b sits under both a and c, "|c|b" gives c, while plain "b" gives
    // the first entry in the parents list. The child must have node data, which parentCommand
    // ensures by passing only DAG nodes found by name.
    const NodeData* data = nodeData(child);
    if (data->parents.empty())
        return MObject();
    if (!name.empty() && (name[0] == '|' || (name.size() > 1 && name[0] == ':' && name[1] == '|'))) {
        MDagPathArray paths;
        MDagPath::getAllPathsTo(child, paths);
        for (unsigned int i = 0; i < paths.length(); ++i) {
            const std::string full = paths[i].fullPathName().asChar();
            // A path of length 1 is a node directly under the world, with no transform above it to
            // pop to.
            if (full == name && paths[i].length() > 1) {
                MDagPath above = paths[i];
                above.pop();
                return above.node();
            }
        }
    }
    return wrap(data->parents.front());
}

// Reads the objects by position: with -world all are children, otherwise the last one is the
// parent. Then it checks every child, and only after that moves or instances them one by one.
MStatus parentCommand(const ArgData& a, MelValue& result)
{
    const bool world = a.count("w") != 0;
    const bool add = a.count("add") != 0;
    if (world && add)
        return commandFailure("parent", "-world and -addObject cannot be used together.");
    // "parent a b c" moves a and b under c, so the count is 2. A lone object without -world gives
    // 0 and is refused, as is an empty list, which needs its own case because size() - 1 would
    // wrap around.
    const std::size_t childCount = world ? a.objects.size() : (a.objects.empty() ? 0 : a.objects.size() - 1);
    if (childCount == 0)
        return commandFailure("parent", world ? "No object was given to move to the world."
                                              : "a child and a parent are expected.");
    // Stays null for -world, and a null parent stands for the world level in the rest of the
    // command.
    MObject parent;
    if (!world) {
        parent = nodeNamed(a.objects.back());
        if (parent.isNull())
            return noObjectMatches(a.objects.back());
        if (!parent.hasFn(MFn::kTransform))
            return commandFailure("parent", "'" + a.objects.back() + "' is not a transform.");
    }
    // The text is kept beside the node because currentParent needs the path as typed to know which
    // instance is to be moved.
    std::vector<std::pair<std::string, MObject>> children;
    for (std::size_t i = 0; i < childCount; ++i) {
        const MObject child = nodeNamed(a.objects[i]);
        if (child.isNull())
            return noObjectMatches(a.objects[i]);
        if (!child.hasFn(MFn::kDagNode))
            return commandFailure("parent", "'" + a.objects[i] + "' is not a DAG node.");
        // A shape cannot sit at the world level, so -world accepts transforms only among
        // transforms and shapes.
        if (child.hasFn(MFn::kShape) && world)
            return commandFailure("parent", "the shape '" + a.objects[i] + "' needs a transform above it.");
        // Placing a node under its own descendant would close a loop in the DAG. With -world the
        // parent is null and no loop is possible.
        if (!parent.isNull() && isDagAncestor(child, parent))
            return commandFailure("parent", "'" + a.objects[i] + "' cannot be placed under itself.");
        children.emplace_back(a.objects[i], child);
    }
    // Without -relative a moved transform keeps its place in the world: its
    // local values become its old world placement seen from the new parent.
    const bool relative = a.count("r") != 0;
    std::vector<std::string> answer;
    for (const auto& [name, child] : children) {
        if (add) {
            // Adds a parent and keeps the existing ones, so the child's local values are left
            // alone. The two specific codes are told apart before the general failure: kFailure
            // for a child already there, kInsufficientMemory for a refusal by the DAG's bounds.
            const MStatus s = addInstance(child, parent);
            if (s.statusCode() == MS::kFailure)
                return commandFailure("parent", "'" + name + "' is already under '" + displayName(parent) + "'.");
            if (s.statusCode() == MS::kInsufficientMemory)
                return commandFailure("parent", scene().dagRefusal);
            if (!s)
                return commandFailure("parent", "cannot add '" + name + "' under '" + displayName(parent) + "'.");
        } else {
            Lock lock(scene().mutex);
            // The old parent and the world matrix must both be taken before unlinkDag, because
            // afterwards the path they come from is gone.
            const MObject from = currentParent(name, child);
            const bool keepWorld = !relative && child.hasFn(MFn::kTransform);
            MMatrix world;
            if (keepWorld) {
                MDagPath path;
                if (!MDagPath::getAPathTo(child, path))
                    return commandFailure("parent", "'" + name + "' has no path.");
                if (!from.isNull()) {
                    MDagPath above;
                    MDagPath::getAPathTo(from, above);
                    // Maya multiplies row vectors, so local comes first and the parent's world
                    // matrix second. The product is built from the chosen old parent because
                    // getAPathTo on an instanced child could return the path of another instance.
                    world = MFnTransform(child).transformation().asMatrix() * above.inclusiveMatrix();
                } else {
                    world = path.inclusiveMatrix();
                }
            }
            // Moving a child to where it already is succeeds without a change, and the child is
            // left out of the answer.
            if (!from.isNull() && from == parent)
                continue;
            // Here the child is under the target through another of its instances; linking again
            // would give it the same parent twice.
            if (!parent.isNull() && isDagParent(parent, child))
                return commandFailure("parent", "'" + name + "' is already under '" + displayName(parent) + "'.");
            if (!from.isNull())
                unlinkDag(from, child);
            if (!parent.isNull() && !linkDag(parent, child)) {
                // Past the DAG's bounds: the child stays where it was.
                const std::string why = scene().dagRefusal;
                if (!from.isNull())
                    linkDag(from, child);
                return commandFailure("parent", why);
            }
            if (keepWorld) {
                MMatrix local = world;
                if (!parent.isNull()) {
                    MDagPath above;
                    MDagPath::getAPathTo(parent, above);
                    // The inverse of the new parent's world matrix takes the old placement into
                    // its space. With plain translations: a child at x 2 under a parent at x 3 is
                    // at world x 5, and under a new parent at x 1 its local x becomes 5 - 1 = 4.
                    // At the world level the local matrix is the world matrix.
                    local = world * above.inclusiveMatrixInverse();
                }
                MFnTransform(child).set(MTransformationMatrix(local));
            }
        }
        answer.push_back(displayName(child));
    }
    result = MelValue::ofStrings(std::move(answer));
    return MS::kSuccess;
}

// --- select ----------------------------------------------------------------------------

MStatus selectCommand(const ArgData& a, MelValue&)
{
    // Names are all resolved into a separate list first, so apart from -clear an unknown name
    // leaves the selection as it was. If several modes are given, -deselect comes before -add and
    // -toggle, and replacing is what happens when none of them is there.
    Scene& s = scene();
    // With names as well, the command goes on after clearing and the names then act on an empty
    // selection.
    if (a.count("cl")) {
        Lock lock(s.mutex);
        s.selection.clear();
        if (a.objects.empty())
            return MS::kSuccess;
    }
    std::vector<MObject> nodes;
    for (const std::string& name : a.objects) {
        if (isPattern(name)) {
            bool any = false;
            Lock lock(s.mutex);
            for (const MObject& n : s.nodes)
                if (matchesPattern(name, Access::record(n)->name)) {
                    nodes.push_back(n);
                    any = true;
                }
            if (!any)
                return noObjectMatches(name);
            continue;
        }
        // -noExpand makes an absent default node only while a file is being opened; in other cases
        // missingDefaultNode returns null and the name is reported as usual.
        MObject n = nodeNamed(name);
        if (n.isNull() && a.count("ne"))
            n = missingDefaultNode(name);
        if (n.isNull())
            return noObjectMatches(name);
        nodes.push_back(n);
    }
    Lock lock(s.mutex);
    if (a.count("d")) {
        for (const MObject& n : nodes)
            std::erase(s.selection, n);
        return MS::kSuccess;
    }
    if (a.count("add") || a.count("tgl")) {
        for (const MObject& n : nodes) {
            // A node already selected keeps its place under -add, so no duplicate arises; under
            // -toggle it is taken out. Because the list is searched anew for every name, a node
            // named twice with -toggle ends up as it began.
            const auto at = std::find(s.selection.begin(), s.selection.end(), n);
            if (at == s.selection.end())
                s.selection.push_back(n);
            else if (a.count("tgl"))
                s.selection.erase(at);
        }
        return MS::kSuccess;
    }
    if (nodes.empty() && !a.count("cl"))
        return commandFailure("select", "Not enough objects or values.");
    s.selection = nodes;
    return MS::kSuccess;
}

// --- ls --------------------------------------------------------------------------------

// Type names `ls -type` and `nodeType -inherited` take for a family of types.
struct TypeFamily {
    const char* name;
    MFn::Type fn;
};
// The order runs from general to specific, and nodeType -inherited lists families in this order,
// so a new entry belongs after the families that contain it.
constexpr TypeFamily kTypeFamilies[] = {{"dagNode", MFn::kDagNode}, {"shape", MFn::kShape},
    {"transform", MFn::kTransform}, {"light", MFn::kLight}, {"lambert", MFn::kLambert}, {"objectSet", MFn::kSet},
    {"texture2d", MFn::kTexture2d}};

// An exact type name wins. A name from the family table is then decided by function set, so
// "dagNode" accepts transforms and shapes alike. Other names match only their exact type.
bool isOfType(const MObject& node, const std::string& typeName)
{
    const NodeData* data = nodeData(node);
    if (data->type->name == typeName)
        return true;
    for (const TypeFamily& f : kTypeFamilies)
        if (typeName == f.name)
            return node.hasFn(f.fn);
    return false;
}

// The filters combine: a node must pass -dag, at least one of the -type values and at least one of
// the names, where given. The answer follows the scene's or the selection's order and not that of
// the names, and a name without a match leaves the list shorter and is no error.
MStatus lsCommand(const ArgData& a, MelValue& result)
{
    Scene& s = scene();
    std::vector<MObject> candidates;
    if (a.count("sl")) {
        candidates = selectedNodes();
    } else {
        Lock lock(s.mutex);
        candidates = s.nodes;
    }
    const bool longNames = a.count("l") != 0;
    const bool dagOnly = a.count("dag") != 0;
    std::vector<std::string> answer;
    Lock lock(s.mutex);
    for (const MObject& n : candidates) {
        if (dagOnly && !n.hasFn(MFn::kDagNode))
            continue;
        if (a.count("type")) {
            bool any = false;
            // Each use of the flag is one more accepted type, so "-type transform -type lambert"
            // lists both kinds.
            for (unsigned int t = 0; t < a.count("type"); ++t)
                any = any || isOfType(n, flagText(a, "type", t));
            if (!any)
                continue;
        }
        if (!a.objects.empty()) {
            bool named = false;
            for (const std::string& name : a.objects)
                named = named
                    || (isPattern(name) ? matchesPattern(name, Access::record(n)->name) : nodeNamed(name) == n);
            if (!named)
                continue;
        }
        if (dagOnly && longNames) {
            // Each instance by its path.
            MDagPathArray paths;
            // A node instanced under two parents gives two entries here, where displayName would
            // give one.
            MDagPath::getAllPathsTo(n, paths);
            for (unsigned int i = 0; i < paths.length(); ++i)
                answer.push_back(paths[i].fullPathName().asChar());
            continue;
        }
        answer.push_back(displayName(n, longNames));
    }
    result = MelValue::ofStrings(std::move(answer));
    return MS::kSuccess;
}

// --- nodeType --------------------------------------------------------------------------

MStatus nodeTypeCommand(const ArgData& a, MelValue& result)
{
    // With both flags given, -api is answered and -inherited is not looked at.
    if (a.objects.size() != 1)
        return commandFailure("nodeType", "one object is expected.");
    const MObject node = nodeNamed(a.objects[0]);
    if (node.isNull())
        return noObjectMatches(a.objects[0]);
    const NodeData* data = nodeData(node);
    const std::string& name = data->type->name;
    if (a.count("api")) {
        // The function-set kind named as the host names it ("kTransform").
        std::string api = "k" + name;
        // Index 1 is the first letter after the 'k': "transform" becomes "ktransform" and then
        // "kTransform". Types that are not built in, and inert ones although they are marked built
        // in, answer kPluginDependNode.
        api[1] = static_cast<char>(std::toupper(static_cast<unsigned char>(api[1])));
        result = MelValue::ofString(data->type->builtin && !data->type->inert ? api : "kPluginDependNode");
        return MS::kSuccess;
    }
    if (a.count("i")) {
        std::vector<std::string> chain;
        // A type that is itself a family is skipped in the loop and appended once at the end, so a
        // transform answers "dagNode", "transform".
        for (const TypeFamily& f : kTypeFamilies)
            if (name != f.name && node.hasFn(f.fn))
                chain.push_back(f.name);
        chain.push_back(name);
        result = MelValue::ofStrings(std::move(chain));
        return MS::kSuccess;
    }
    result = MelValue::ofString(name);
    return MS::kSuccess;
}

// --- currentTime -----------------------------------------------------------------------

MStatus currentTimeCommand(const ArgData& a, MelValue& result)
{
    if (a.query) {
        Lock lock(scene().mutex);
        result = MelValue::ofDouble(scene().currentTime);
        return MS::kSuccess;
    }
    if (a.objects.size() != 1)
        return commandFailure("currentTime", "a time is expected.");
    double frame = 0.0;
    // The text is parsed in full before applyTime, so a bad argument leaves the current time
    // untouched.
    if (!parseDouble(a.objects[0], frame))
        return commandFailure("currentTime", "Invalid argument '" + a.objects[0] + "': a number is expected.");
    applyTime(frame);
    result = MelValue::ofDouble(frame);
    return MS::kSuccess;
}

// --- relationship ----------------------------------------------------------------------

MStatus relationshipCommand(const ArgData& a, MelValue&)
{
    if (a.objects.size() < 2)
        return commandFailure("relationship", "a relationship and the node that holds it are expected.");
    // Light and shadow links are not modelled: the statement is kept as the
    // file wrote it and written back, so the link survives a save.
    std::string statement = "relationship";
    // Flags are rebuilt from their count and the words are quoted again by melQuoted, so the kept
    // text is a statement that can be read back as MEL.
    for (unsigned int i = 0; i < a.count("b"); ++i)
        statement += " -b";
    for (const std::string& word : a.objects)
        statement += " " + melQuoted(word);
    Lock lock(scene().mutex);
    // Appending keeps the statements in the order in which they were run.
    scene().keptStatements.push_back(std::move(statement));
    return MS::kSuccess;
}

} // namespace

// Fills the table with one entry per command: the accepted syntax and the function that runs it.
// The functions look flags up by the short name, so a short name changed here must be changed
// there too.
void addSceneEditCommands(BuiltinTable& table)
{
    {
        SyntaxData s;
        // The type name is a fixed argument and not an object; createNodeCommand reads it as
        // commandArgs[0].
        s.args = {M::kString};
        s.add("n", "name", {M::kString});
        s.add("p", "parent", {M::kString});
        s.add("s", "shared");
        s.add("ss", "skipSelect");
        table["createNode"] = {s, createNodeCommand};
    }
    {
        SyntaxData s;
        s.add("uid", "uuid", {M::kString});
        s.add("is", "ignoreShape");
        // Objects are taken as strings, so patterns, new names and names of nodes that do not
        // exist reach the command as typed and it can resolve or report them itself.
        s.objectFormat = M::kStringObjects;
        s.maxObjects = 2;
        table["rename"] = {s, renameCommand};
    }
    {
        SyntaxData s;
        s.objectFormat = M::kStringObjects;
        table["delete"] = {s, deleteCommand};
    }
    {
        SyntaxData s;
        s.query = true;
        s.add("l", "lock", {M::kBoolean});
        s.add("lu", "lockUnpublished", {M::kBoolean});
        s.objectFormat = M::kStringObjects;
        table["lockNode"] = {s, lockNodeCommand};
    }
    {
        SyntaxData s;
        s.add("s", "shape");
        s.add("r", "relative");
        s.add("a", "absolute");
        s.add("nc", "noConnections");
        s.add("add", "addObject");
        s.add("w", "world");
        s.objectFormat = M::kStringObjects;
        table["parent"] = {s, parentCommand};
    }
    {
        SyntaxData s;
        s.add("ne", "noExpand");
        s.add("r", "replace");
        s.add("add", "add");
        s.add("tgl", "toggle");
        s.add("d", "deselect");
        s.add("cl", "clear");
        s.objectFormat = M::kStringObjects;
        table["select"] = {s, selectCommand};
    }
    {
        SyntaxData s;
        // Repeated uses must be allowed here, since lsCommand loops over all of them.
        s.add("type", "type", {M::kString}).multiUse = true;
        s.add("sl", "selection");
        s.add("dag", "dag");
        s.add("l", "long");
        s.objectFormat = M::kStringObjects;
        table["ls"] = {s, lsCommand};
    }
    {
        SyntaxData s;
        s.add("api", "apiType");
        s.add("i", "inherited");
        s.objectFormat = M::kStringObjects;
        table["nodeType"] = {s, nodeTypeCommand};
    }
    {
        SyntaxData s;
        s.query = true;
        s.edit = true;
        s.add("u", "update", {M::kBoolean});
        s.objectFormat = M::kStringObjects;
        // The single object is the frame, which arrives as text and is turned into a number by the
        // command.
        s.maxObjects = 1;
        table["currentTime"] = {s, currentTimeCommand};
    }
    {
        SyntaxData s;
        s.add("b", "break");
        s.objectFormat = M::kStringObjects;
        table["relationship"] = {s, relationshipCommand};
    }
    addConnectionCommands(table);
    addPolyPrimitiveCommands(table);
    addLightCameraCommands(table);
}

} // namespace tovra_host::detail
