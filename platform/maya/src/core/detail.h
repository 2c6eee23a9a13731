#pragma once
// Host-side records behind the API's value types. Private to the library.
#include <maya/MDataHandle.h>
#include <maya/MFn.h>
#include <maya/MObject.h>
#include <maya/MStatus.h>

#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class MPlug;
class MPxNode;
class MDagPath;
class MSyntax;

namespace tovra_host::detail {

struct NodeData;
struct AttributeData;
struct DataObject;
struct MeshGeometry;
struct NurbsGeometry;

// One host object. MObject copies share it; it is freed with the last one.
struct Record {
    std::atomic<long> refs{0};
    MFn::Type type = MFn::kInvalid;
    // Every function set the object supports, its own type included.
    std::vector<MFn::Type> fns;
    // Alive: the host still keeps the object. Valid: alive and in the scene.
    bool alive = true;
    bool valid = true;
    unsigned int serial = 0;
    std::string name;
    std::string typeName;
    // The folder a plug-in object's module was loaded from.
    std::string pluginPath;
    // What the object is: one of these is set for nodes, attributes and data.
    std::shared_ptr<NodeData> node;
    std::shared_ptr<AttributeData> attribute;
    std::shared_ptr<DataObject> data;
    // Polygon data of a mesh node, a mesh-data object or the mesh it owns;
    // meshSource names the creator values it was last made from.
    std::shared_ptr<MeshGeometry> mesh;
    std::string meshSource;
    // The surface of a NURBS shape or NURBS data; nurbsSource names the
    // creator values it was last made from.
    std::shared_ptr<NurbsGeometry> nurbs;
    std::string nurbsSource;
    // The element indices of a component.
    std::vector<int> elements;
};

struct DataValue {
    union {
        bool b;
        char c;
        short s[3];
        int i[3];
        std::int64_t l;
        float f[3];
        double d[4];
    } u{};
    std::string text;
    MObject data;
};

struct ArrayData {
    std::vector<unsigned int> logicalIndices;
    std::vector<MDataHandle> elements;
};

// A walk of the DAG's paths made as it goes, so that its memory is the
// current path's (depth first) or the waiting paths' (breadth first), never
// every path at once.
struct DagWalk {
    // Depth first: the current path, and for each of its nodes the list it
    // was taken from (roots, then each node's children) and its place there.
    std::vector<MObject> path;
    std::vector<std::pair<std::vector<MObject>, std::size_t>> levels;
    // Breadth first: the current path first, then the ones waiting.
    std::deque<std::vector<MObject>> waiting;
    bool breadthFirst = false;
    bool pruned = false;
    MFn::Type filter = MFn::kInvalid;
};

// SyntaxData and ArgData belong to the MEL dispatcher (mel.h).
struct SyntaxData;
// One edit of a modifier and how to revert it.
struct Operation {
    std::function<MStatus()> doIt;
    std::function<MStatus()> undoIt;
};

struct Access {
    // A new record of the type; fns lists the further function sets.
    static MObject makeObject(MFn::Type type, std::vector<MFn::Type> fns, const std::string& typeName = {});
    static Record* record(const MObject& object) { return object.m_record; }
    // The flags and arguments an MSyntax holds (mel_syntax.cpp).
    static SyntaxData* syntaxData(const MSyntax& syntax);
    static MObject wrap(Record* record);
    static std::vector<int>& indices(MPlug& plug);
    static const std::vector<int>& indices(const MPlug& plug);
    static MPlug makePlug(const MObject& node, const MObject& attribute, std::vector<int> indices);
    static void setSelf(MPxNode& node, const MObject& self);
    static std::vector<MObject>& nodes(MDagPath& path);
    static const std::vector<MObject>& nodes(const MDagPath& path);
};

} // namespace tovra_host::detail
