#pragma once
// The host's scene: node types, nodes, attribute definitions, plug values,
// connections and callbacks. Private to the library.
#include "core/detail.h"
#include "core/host_state.h"

#include <maya/MFnAttribute.h>
#include <maya/MFnData.h>
#include <maya/MFnNumericData.h>
#include <maya/MNodeMessage.h>
#include <maya/MPlug.h>
#include <maya/MPxNode.h>
#include <maya/MTypeId.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

class MPxDragAndDropBehavior;
class MPxRenderer;

namespace tovra_host::detail {

struct AttributeData {
    std::string longName;
    std::string shortName;
    std::string niceName;
    bool keyable = false;
    bool storable = true;
    bool writable = true;
    bool readable = true;
    bool connectable = true;
    bool hidden = false;
    // Internal: the node may take over the attribute's value
    // (MPxNode::setInternalValue); a node that does not keeps it as stored.
    bool internal = false;
    bool array = false;
    // Only arrays that the plug-in flags need an index to connect.
    bool indexMatters = false;
    bool usedAsColor = false;
    bool affectsAppearance = false;
    MFnAttribute::DisconnectBehavior disconnectBehavior = MFnAttribute::kNothing;
    // A set's member list takes connections from any kind of plug.
    bool acceptsAnySource = false;
    MFnNumericData::Type numericType = MFnNumericData::kInvalid;
    // An angle (the host's doubleAngle): held in radians, given to MEL and
    // scene files in the scene's angle unit.
    bool angle = false;
    MFnData::Type dataType = MFnData::kInvalid;
    double defaults[4] = {0.0, 0.0, 0.0, 0.0};
    MObject defaultData;
    std::optional<double> min, max, softMin, softMax;
    std::vector<std::pair<std::string, short>> fields;
    std::vector<MObject> children;
    // Not counted: the parent keeps its children alive.
    Record* parent = nullptr;
    // The type that owns it once added (by addAttribute or as an extension).
    std::string ownerType;
};

// The payload of a data object (numeric or text data).
struct DataObject {
    MFnData::Type kind = MFnData::kInvalid;
    MFnNumericData::Type numericType = MFnNumericData::kInvalid;
    double values[4] = {0.0, 0.0, 0.0, 0.0};
    std::string text;
    // Array and matrix data (matrix, stringArray, Int32Array, doubleArray,
    // floatArray, componentList): numbers or texts in order.
    std::vector<double> numbers;
    std::vector<std::string> strings;
};

struct NodeType {
    std::string name;
    MTypeId id;
    MCreatorFunction creator = nullptr;
    MInitializeFunction initializer = nullptr;
    MPxNode::Type kind = MPxNode::kDependNode;
    std::string classification;
    MFn::Type fn = MFn::kDependencyNode;
    std::vector<MFn::Type> fns;
    bool builtin = false;
    // The plug-in that registered the type (empty for the host's own types).
    std::string plugin;
    bool dag = false;
    bool shape = false;
    // Made while a scene file was read, for a type this host does not know:
    // its nodes only hold what the file gave them.
    bool inert = false;
    std::vector<MObject> attributes;
    std::vector<MObject> extensions;
    std::vector<std::pair<MObject, MObject>> affects;
};

// Identity of one plug value: the leaf attribute and the indices down to it.
using PlugKey = std::pair<const Record*, std::vector<int>>;

struct PlugValue {
    double number = 0.0;
    std::string text;
    MObject data;
};

// The logical indices of one array plug's elements, kept in order; an
// element's physical index is its position, found without a walk.
class IndexSet {
public:
    void insert(int index)
    {
        const auto at = std::lower_bound(m_indices.begin(), m_indices.end(), index);
        if (at == m_indices.end() || *at != index)
            m_indices.insert(at, index);
    }
    void erase(int index)
    {
        const auto at = std::lower_bound(m_indices.begin(), m_indices.end(), index);
        if (at != m_indices.end() && *at == index)
            m_indices.erase(at);
    }
    std::size_t size() const { return m_indices.size(); }
    int operator[](std::size_t physical) const { return m_indices[physical]; }
    std::vector<int>::const_iterator begin() const { return m_indices.begin(); }
    std::vector<int>::const_iterator end() const { return m_indices.end(); }

private:
    std::vector<int> m_indices;
};

// What setAttr's flags say of one plug beyond its value.
struct PlugFlags {
    std::optional<bool> keyable, locked, channelBox, caching;
    bool alteredValue = false;
};

struct NodeData {
    std::shared_ptr<NodeType> type;
    MPxNode* user = nullptr;
    std::map<PlugKey, PlugValue> values;
    // Existing logical indices of each array plug (keyed with the array level's index -1).
    std::map<PlugKey, IndexSet> elements;
    // DAG links; parents are not counted (the scene keeps nodes alive).
    // Only linkDag and unlinkDag change them, which keep the counts below.
    std::vector<Record*> parents;
    std::vector<MObject> children;
    // The node's DAG paths, their nodes in all and the longest one's length,
    // kept as links change so that no query lists paths to count them
    // (each saturates far above the DAG's bounds).
    std::uint64_t pathCount = 1;
    std::uint64_t pathNodes = 1;
    std::uint64_t depth = 1;
    // The parents the depth comes through (those one level above it).
    std::uint64_t deepestParents = 0;
    // Where each parent lies among the parents and the paths through those
    // before it, as a path's instance number reads them; made again once the
    // DAG's links changed (Scene::dagChanges), so that numbering every path
    // of a node with many parents walks them once, not once a path.
    struct ParentPaths {
        std::uint64_t madeAt = 0;
        std::unordered_map<const Record*, std::size_t> position;
        std::vector<std::uint64_t> before;
    };
    ParentPaths parentPaths;
    // Set while the node is removed with its children.
    bool leaving = false;
    bool intermediate = false;
    std::string icon;
    // Faces of a mesh's per-face set memberships, by instance and "objectGroups" element.
    std::map<std::pair<int, int>, std::vector<int>> groupFaces;
    // The nodes a render layer holds.
    std::vector<MObject> layerMembers;
    // Attributes added to this node alone (addAttr, MFnDependencyNode::addAttribute).
    std::vector<MObject> dynamicAttributes;
    // The node's lasting identity, as scene files keep it ("rename -uid").
    std::string uuid;
    bool locked = false;
    // Made by every new scene: a scene file edits it rather than creating it.
    bool defaultNode = false;
    // Values a scene file gave to attributes the stand-in does not model,
    // kept as written (the words after "setAttr", plug name relative to the
    // node, e.g. `".vir" yes`) and written back when the scene is saved.
    std::vector<std::string> keptValues;
    std::map<PlugKey, PlugFlags> plugFlags;
};

// A connection a scene file made to or from an attribute the stand-in does
// not model: kept with its nodes (so renames follow) and written back.
struct KeptConnection {
    MObject source;
    std::string sourceAttribute; // the plug's text after the node name, e.g. "dli[0]"
    MObject destination;
    std::string destinationAttribute;
    bool nextAvailable = false; // made with -na
};

struct Connection {
    MPlug source;
    MPlug destination;
    // Made by every new scene: not written to scene files.
    bool defaultConnection = false;
};

struct Callback {
    enum class Kind { AttributeChanged, NameChanged, DirtyPlug, PreRemoval, Scene, Event, Timer, NodeAdded, NodeRemoved,
        TimeChange };
    MCallbackId id = 0;
    Kind kind = Kind::Event;
    MObject node;
    void* function = nullptr;
    void* clientData = nullptr;
    int sceneMessage = -1;
    std::string eventName;
    // The node type a node-added or node-removed callback listens for.
    std::string nodeType;
    double period = 0.0;
    double nextDue = 0.0;
    double lastFired = 0.0;
};

struct Registration {
    std::string name;
    std::string registrant;
    void* creator = nullptr;
};

struct Scene {
    std::recursive_mutex mutex;
    std::map<std::string, std::shared_ptr<NodeType>> types;
    std::vector<MObject> nodes;
    std::vector<Connection> connections;
    // Positions in connections of every node's incoming and outgoing ones,
    // in order; made again by the first query after a change (whoever
    // changes connections sets connectionIndexStale).
    std::unordered_map<const Record*, std::vector<std::size_t>> incomingByNode;
    std::unordered_map<const Record*, std::vector<std::size_t>> outgoingByNode;
    bool connectionIndexStale = true;
    // While a New or Open empties the scene: a broken connection leaves the
    // index only (the list is dropped whole at the end, not shifted once per
    // connection), and the plug-ins hear no removal per node.
    bool emptying = false;
    // By id, which is the order of registration; and the ids of each kind
    // and of each node's own, so that a message looks only at its listeners.
    std::map<MCallbackId, Callback> callbacks;
    std::map<Callback::Kind, std::set<MCallbackId>> callbacksByKind;
    std::unordered_map<const Record*, std::set<MCallbackId>> callbacksByNode;
    MCallbackId nextCallbackId = 1;
    double clock = 0.0;
    std::vector<Registration> surfaceOverrides;
    std::vector<Registration> shadingOverrides;
    std::vector<Registration> behaviors;
    std::vector<Registration> renderers;
    // The type whose initializer runs now (addAttribute adds to it).
    std::shared_ptr<NodeType> initializing;
    std::map<std::string, unsigned int> nameCounters;
    // The nodes by name (names are unique), and for each stem the lowest
    // number that may be free: every stem+n below it names a node. They keep
    // naming and lookups from scanning every node.
    std::unordered_map<std::string, Record*> nodesByName;
    std::unordered_map<std::string, unsigned int> freeNumberFrom;
    // The nodes on every DAG path, summed over the DAG nodes: what a walk of
    // every path touches. The reason the last link was refused, if it was.
    std::uint64_t dagPathNodes = 0;
    std::string dagRefusal;
    // Counts every change of the DAG's links (what nodes keep of them is
    // current while it stays).
    std::uint64_t dagChanges = 1;
    // The render view's frame being drawn, when one is.
    bool rendering = false;
    bool ready = false;
    // The render layer whose members render; the default layer holds everything.
    std::string currentRenderLayer = "defaultRenderLayer";
    // Time: the current frame, the playback range and the animated plugs.
    double currentTime = 1.0;
    double minTime = 1.0;
    double maxTime = 120.0;
    double animationStart = 1.0;
    double animationEnd = 200.0;
    std::vector<std::pair<std::string, std::vector<std::pair<double, double>>>> animations;
    std::string projectDirectory;
    int timeUnit = 24;
    // The selection: createNode and select set it; setAttr of a bare ".attr" works on it.
    std::vector<MObject> selection;
    // True while a scene file is being read (MFileIO::isOpeningFile).
    bool openingFile = false;
    std::vector<KeptConnection> keptConnections;
    // Whole statements of a scene file kept as written (relationship, ...), in file order.
    std::vector<std::string> keptStatements;
};

Scene& scene();
// Held around every read or edit of the scene; the scene's mutex is recursive
// because callbacks run under it may call back into the API.
using Lock = std::lock_guard<std::recursive_mutex>;

// The API's calls report through an optional status and return a value.
template <typename T>
T answer(MStatus* status, MStatus code, T value)
{
    if (status)
        *status = code;
    return value;
}

// How many objects a list holds; a missing owner (null list) is an invalid parameter.
inline unsigned int countOf(const std::vector<MObject>* list, MStatus* status)
{
    return answer(status, list ? MS::kSuccess : MS::kInvalidParameter,
        list ? static_cast<unsigned int>(list->size()) : 0u);
}

// The list's object at the index; a missing owner or an index past the end is an invalid parameter.
inline MObject objectAt(const std::vector<MObject>* list, unsigned int index, MStatus* status)
{
    if (!list || index >= list->size())
        return answer(status, MS::kInvalidParameter, MObject());
    return answer(status, MS::kSuccess, (*list)[index]);
}

// A new attribute object of the kind (the function sets' create calls).
MObject newAttribute(MFn::Type kind, const MString& longName, const MString& shortName, MStatus* status);
void adopt(const MObject& parent, const MObject& child);
// The attribute function-set kind of a numeric compound type (kInvalid for single values).
MFn::Type compoundFn(MFnNumericData::Type type);
// Makes the host's built-in node types (the scene's mutex held).
void buildTypes();
// Fills the built-in types and the default nodes (the scene's mutex held).
void buildDefaultScene();
void clearScene();

// The polygon data of a mesh node (made anew from its creator when one feeds
// it), of a mesh-data object or of a mesh it owns; null for anything else.
MeshGeometry* meshOf(const MObject& object);
// The face-vertices of the mesh a poly creator makes from its values now,
// counted without making it (0 for any other node).
long long creatorFaceVertices(const MObject& creator);
// The meshes a poly creator feeds, made again when its values changed; each
// remade one sends kAttributeEval on its "outMesh".
void reevaluateMeshesFedBy(const MObject& creator);
// A mesh object outside the DAG holding the geometry (what mesh data owns).
MObject newMeshObject(std::shared_ptr<MeshGeometry> geometry);
// Per-face set membership: the faces of a mesh instance's group element
// ("instObjGroups[instance].objectGroups[group]"), as its "objectGrpCompList"
// holds them. The items are the host's component-list words ("f[480:485]",
// "f[7]"); a malformed item or more faces than a mesh can hold gives nothing. faceComponentItems writes faces back as such words, runs merged.
std::optional<std::vector<int>> parseFaceComponents(const std::vector<std::string>& items);
std::vector<std::string> faceComponentItems(const std::vector<int>& faces);
void setGroupComponents(const MObject& mesh, int instance, int group, std::vector<int> faces);
// Time: moves the scene to the frame, setting every animated plug.
void applyTime(double frame);

NodeData* nodeData(const MObject& node);
AttributeData* attributeData(const MObject& attribute);
DataObject* dataObject(const MObject& data);
// A counted object of a record that is kept alive elsewhere.
MObject wrap(Record* record);
std::shared_ptr<NodeType> findType(const std::string& name);
std::shared_ptr<NodeType> findType(const MTypeId& id);
// Finds an attribute of the type (its own, its children and extensions) by long or short name.
MObject findAttribute(const NodeType& type, const std::string& name);
// Every attribute of the type: top-level ones, their descendants, then extensions.
std::vector<MObject> allAttributes(const NodeType& type);
// The same for one node: its type's attributes, then the ones added to it alone.
MObject findAttribute(const NodeData& node, const std::string& name);
std::vector<MObject> allAttributes(const NodeData& node);
// The attribute's ancestors from the top, itself last.
std::vector<Record*> attributeChain(const Record* attribute);
// Appends the attribute and its descendants, each before its children.
void collect(const MObject& attribute, std::vector<MObject>& out);
MObject createNodeOfType(const std::string& typeName, const std::string& name, const MObject& parent,
    MStatus* status);
MStatus removeNode(const MObject& node);
MStatus setNodeName(const MObject& node, const std::string& name);
MStatus connectPlugs(const MPlug& source, const MPlug& destination);
// The connections arriving at or leaving the node, in connection order.
std::vector<Connection> connectionsTouching(const MObject& node);
MStatus disconnectPlugs(const MPlug& source, const MPlug& destination);
std::string uniqueName(const std::string& base);
// The DAG's links. Every edit of them goes through these, which keep the
// nodes' path counts and depths and the scene's sum of path nodes. linkDag
// puts child under parent (at position among the parent's children, else
// last) unless that passes the DAG's bounds (kMaxDagDepth levels,
// kMaxInstancePaths paths of one node, kMaxDagPathNodes path nodes in all):
// then nothing changes, the answer is kInsufficientMemory and dagRefusal says
// why. It does not check for cycles (isDagAncestor does). Instances of
// instances multiply level by level, so a few lines of `parent -add` would
// otherwise give a node more paths than memory holds, and every walk of the
// scene (naming a node, listing it, saving it) would pay for each of them.
inline constexpr std::uint64_t kMaxDagDepth = 1000;
inline constexpr std::uint64_t kMaxInstancePaths = 100000;
inline constexpr std::uint64_t kMaxDagPathNodes = 100000000;
// Path counts add up to at most this, far above the bounds.
inline constexpr std::uint64_t kSaturated = std::uint64_t(1) << 62;
inline std::uint64_t saturatingSum(std::uint64_t a, std::uint64_t b) { return std::min(a + b, kSaturated); }
MStatus linkDag(const MObject& parent, const MObject& child, std::size_t position = SIZE_MAX);
void unlinkDag(const MObject& parent, const MObject& child);
// True when ancestor is the node or lies above it on any path.
bool isDagAncestor(const MObject& ancestor, const MObject& node);
// True when child lies directly under parent. The shorter of the two lists
// is searched: a shape may have very many instances, a transform many children.
bool isDagParent(const MObject& parent, const MObject& child);
// Every path to the node, in the host's order: by the node's parents in
// order, then by theirs.
void allPaths(const MObject& node, std::vector<std::vector<MObject>>& out);
// The path through every node's first parent.
std::vector<MObject> firstPath(const MObject& node);
// The host's name for a transform's shape: "ball" gives "ballShape", "pCube2" gives "pCubeShape2".
std::string shapeNameFor(const std::string& transformName);

// Callbacks of a kind (and node), copied so they may be removed while they run.
std::vector<Callback> callbacksOf(Callback::Kind kind, const MObject& node = MObject());
// Runs a callback with currentCallbackId answering its id.
void invoke(const Callback& callback, const std::function<void()>& call);
void sendAttributeChanged(const MPlug& plug, const MPlug& other, int message);
void fireEventCallbacks(const std::string& eventName);
void fireSceneCallbacks(int message);
// The graph's messages: a node made (once it exists), a node about to go,
// the current time changed.
void fireNodeAdded(const MObject& node);
void fireNodeRemoved(const MObject& node);
void fireTimeChanged(double frame);
// Advances the host clock and fires the timers that are due.
void advanceTimers(double seconds);

} // namespace tovra_host::detail
