// Particle instancer export: for each prototype path an "instancer" node that
// carries the particles' matrices as one buffer, and below it an "xform" node
// with the prototype's own placement and shading, below which the node the
// scene walk made for the prototype is linked. The prototypes themselves are
// exported by the walk; the instancer only adds parents to their nodes.
//
// The nodes made for each instancer path are remembered under the path's
// name, so that a later export removes what it no longer produces.

#include "src/exporter/exporter.h"

#include <maya/MDagPath.h>
#include <maya/MDagPathArray.h>
#include <maya/MFn.h>
#include <maya/MFnDependencyNode.h>
#include <maya/MFnInstancer.h>
#include <maya/MFnRenderLayer.h>
#include <maya/MIntArray.h>
#include <maya/MItDag.h>
#include <maya/MMatrixArray.h>

#include <ox/log.h>
#include <ox/string_vector.h>

#include <vector>

#include "src/predicates.h"
#include "src/status.h"

namespace ox::tovra_maya {

namespace {

using tovra_sdk::Input;
using tovra_sdk::Node;

constexpr const char* kSource = "maya/src/exporter";

// The instances of one prototype path, one matrix per particle that
// instances it, in particle order.
struct PrototypeRecord {
    MDagPath path;
    ox::ds::Vector<ox::math::Mat4f> matrices;
};

ox::String fullPathOf(const MDagPath& path)
{
    return ox::String(path.fullPathName().asUTF8());
}

ox::math::Mat4f toMat4f(const MMatrix& m)
{
    ox::math::Mat4f r;
    for (unsigned int i = 0; i < 4; ++i)
        for (unsigned int j = 0; j < 4; ++j)
            r(int(i), int(j)) = static_cast<float>(m(i, j));
    return r;
}

ox::math::Mat4d toMat4d(const MMatrix& m)
{
    ox::math::Mat4d r;
    for (unsigned int i = 0; i < 4; ++i)
        for (unsigned int j = 0; j < 4; ++j)
            r(int(i), int(j)) = m(i, j);
    return r;
}

Input firstStep(Node node)
{
    Input steps = node["steps"];
    if (steps.inputCount() == 0)
        steps.appendElement();
    return steps[u64(0)];
}

// Extends to at least as many elements as source has, then copies the
// members of each element.
void takeOverElements(Input target, const Input& source, std::initializer_list<const char*> members)
{
    const u64 count = source.inputCount();
    while (target.inputCount() < count)
        if (target.appendElement().isNull())
            return;
    for (u64 k = 0; k < count; ++k)
        for (const char* member : members)
            target[k][ox::String(member)].set(source[k][ox::String(member)]);
}

// The instance nodes along the prototype's path give the prototype's world
// placement (their matrices, leaf first) and its shading; a deeper node
// overrides what a shallower one gave.
ox::math::Mat4d takeOverPath(const Exporter& exporter, const ox::StringVector& parts, Node xf)
{
    ox::math::Mat4d placement = ox::math::Mat4d::identity();
    for (u64 p = 0; p < parts.size(); ++p) {
        const Node x = exporter.findNode(parts[p]);
        if (!x || !x.isTypeOf(ox::String("xform")))
            continue;
        const Input steps = x["steps"];
        if (steps.inputCount() > 0)
            placement = steps[u64(0)]["xform"].asMat4() * placement;
        if (x["material"].asNode())
            xf["material"].set(x["material"]);
        takeOverElements(xf["materials"], x["materials"], {"material", "indices"});
        takeOverElements(xf["channels"], x["channels"], {"texture", "channel"});
        xf["visibility"].set(x["visibility"]);
        xf["renderFlags"].set(x["renderFlags"]);
    }
    return placement;
}

// What the walk over the DAG hands the instancer export: the instancers of the
// current render layer, first instances only, intermediate objects left out.
template <class F>
void forEachInstancerPath(F&& f)
{
    MStatus layerStatus;
    const MFnRenderLayer layer(MFnRenderLayer::currentLayer(&layerStatus));
    for (MItDag it(MItDag::kDepthFirst, MFn::kInvalid); !it.isDone(); it.next()) {
        MDagPath path;
        if (it.getPath(path) != MS::kSuccess)
            continue;
        if (path.isInstanced() && path.instanceNumber() != 0)
            continue;
        if (layerStatus) {
            MStatus inLayerStatus;
            const bool inLayer = layer.inCurrentRenderLayer(path, &inLayerStatus);
            if (inLayerStatus && !inLayer)
                continue;
        }
        if (isIntermediateObject(MObjectHandle(path.node())) || !path.hasFn(MFn::kInstancer))
            continue;
        f(path);
    }
}

// The render settings' bound on the instances a scene places, every element
// of an instancer counted: the settings node's value (its declared default
// when not set), the node made as the whole-scene export makes it when the
// scene has none yet.
u64 instanceLimitOf(Exporter& exporter)
{
    Node settings = exporter.scene.settings(false);
    if (!settings && exporter.exportSettingsNode() == MS::kSuccess)
        settings = exporter.scene.settings(false);
    return settings ? settings["maxInstances"].asUInt(true) : 0;
}

// Counting particles ("has N particles") before the host's arrays are read,
// or the instances they place ("places N instances") after.
void warnOverLimit(const ox::String& name, bool particles, u64 count, u64 limit)
{
    ox::logWarning("Instancer '%s' %s %llu %s, more than the render settings' limit of %llu instances "
                   "('maxInstances'); it is left out of the render.",
                   name.buf(), particles ? "has" : "places", static_cast<unsigned long long>(count),
                   particles ? "particles" : "instances", static_cast<unsigned long long>(limit));
}

ox::StringVector namesOf(const tovra_sdk::NodeVector* nodes)
{
    ox::StringVector names;
    if (nodes)
        for (u64 i = 0; i < nodes->size(); ++i)
            names.push_back((*nodes)[i].name());
    return names;
}

} // namespace

MStatus Exporter::exportInstancer(MDagPath instancerPath)
{
    if (!instancerPath.isValid())
        return MS::kInvalidParameter;
    if (!instancerPath.hasFn(MFn::kInstancer)) {
        ox::logError("Cannot export non-Instancer object in exportInstancer.");
        return MS::kInvalidParameter;
    }
    const ox::String key = fullPathOf(instancerPath);
    const ox::math::Mat4d exclusive = toMat4d(instancerPath.exclusiveMatrix());
    MFnInstancer instancer(instancerPath);
    const ox::String name = nodeName(instancerPath, false);
    const int count = instancer.particleCount();

    if (count < 1) {
        const ox::StringVector stale = namesOf(instancerNodes.find(key));
        if (!stale.empty())
            scene.removeNodes(stale);
        return MS::kSuccess;
    }

    // The particles alone can pass what the render may place: then the host's
    // arrays are not even asked for, and the matrices not copied.
    const u64 limit = instanceLimitOf(*this);
    if (static_cast<u64>(count) > limit) {
        warnOverLimit(name, true, static_cast<u64>(count), limit);
        const ox::StringVector stale = namesOf(instancerNodes.find(key));
        if (!stale.empty())
            scene.removeNodes(stale);
        return MS::kSuccess;
    }

    MDagPathArray paths;
    MMatrixArray matrices;
    MIntArray starts;
    MIntArray pathIndices;
    if (instancer.allInstances(paths, matrices, starts, pathIndices) != MS::kSuccess) {
        ox::logError("Path '%s': MFnInstancer::allInstances failed.", key.buf());
        MStatus(MS::kFailure).pAPIerror(kSource, __LINE__);
        return MS::kFailure;
    }

    ox::StringVector stale = namesOf(instancerNodes.find(key));

    // Only the particles the host gave a matrix and a range of paths for are
    // read, and only path indices inside the path array: a particle that
    // names a prototype the instancer does not have is left out and said,
    // rather than read past the arrays.
    u64 particles = static_cast<u64>(count);
    if (matrices.length() < particles || starts.length() < particles + 1) {
        const u64 given = std::min<u64>(matrices.length(), starts.length() > 0 ? starts.length() - 1 : 0);
        ox::logWarning("Instancer '%s': the host gave placements for %llu of its %llu particles; the rest are "
                       "left out.",
                       name.buf(), static_cast<unsigned long long>(given), static_cast<unsigned long long>(particles));
        particles = given;
    }
    // A particle instancing a hierarchy places one instance per path: the
    // total is counted before anything is copied.
    u64 instances = 0;
    for (u64 j = 0; j < particles; ++j) {
        const int begin = std::max(starts[unsigned(j)], 0);
        const int end = std::min(starts[unsigned(j + 1)], static_cast<int>(pathIndices.length()));
        for (int k = begin; k < end; ++k)
            if (pathIndices[unsigned(k)] >= 0 && static_cast<u64>(pathIndices[unsigned(k)]) < paths.length())
                ++instances;
    }
    if (instances > limit) {
        warnOverLimit(name, false, instances, limit);
        if (!stale.empty())
            scene.removeNodes(stale);
        return MS::kSuccess;
    }

    std::vector<PrototypeRecord> records(paths.length());
    u64 outOfRange = 0;
    u64 firstParticle = 0;
    int firstIndex = 0;
    for (u64 j = 0; j < particles; ++j) {
        const ox::math::Mat4f m = toMat4f(matrices[unsigned(j)]);
        const int begin = std::max(starts[unsigned(j)], 0);
        const int end = std::min(starts[unsigned(j + 1)], static_cast<int>(pathIndices.length()));
        for (int k = begin; k < end; ++k) {
            const int h = pathIndices[unsigned(k)];
            if (h < 0 || static_cast<u64>(h) >= records.size()) {
                if (outOfRange++ == 0) {
                    firstParticle = j;
                    firstIndex = h;
                }
                continue;
            }
            records[u64(h)].path = paths[unsigned(h)];
            records[u64(h)].matrices.push_back(m);
        }
    }
    if (outOfRange > 0)
        ox::logWarning("Instancer '%s': %llu particle(s) name a prototype it does not have (the first, particle "
                       "%llu, names %d of %u); they are left out of the render.",
                       name.buf(), static_cast<unsigned long long>(outOfRange),
                       static_cast<unsigned long long>(firstParticle), firstIndex, paths.length());

    for (u64 i = 0; i < records.size(); ++i) {
        const PrototypeRecord& record = records[i];
        if (!record.path.isValid() || record.matrices.empty())
            continue;
        const ox::String full = fullPathOf(record.path);
        MDagPath p = record.path;
        if (!p.node().hasFn(MFn::kTransform))
            p.pop(1);
        if (p.length() == 0)
            continue;
        const ox::StringVector parts = full.split('|', true);
        if (parts.empty())
            continue;
        const ox::String leaf = parts.back();
        Node proto = findNode(leaf);
        if (!proto)
            continue;

        const ox::String instName = nodeName(instancerPath, true) + "_" + ox::String::format("%llu",
                                                                               static_cast<unsigned long long>(i));
        Node inst = ensureNode(ox::String("instancer"), instName, ox::String());
        if (!inst) {
            ox::logError("Failed to export instancer for %s.", key.buf());
            return MS::kFailure;
        }
        Input step = firstStep(inst);
        step["instances"] = ox::BufRef(record.matrices.data(), ox::DataType::Mat4f, record.matrices.size(),
                                       sizeof(ox::math::Mat4f), 0, false);
        step["xform"] = exclusive;

        const ox::String xfName = inst.name() + toNodeName(ox::String("_") + leaf);
        Node xf = ensureNode(ox::String("xform"), xfName, leaf);
        if (!xf) {
            ox::logError("Failed to export instancer sub path parent %s for %s.", xfName.buf(), key.buf());
            return MS::kFailure;
        }
        const ox::math::Mat4d placement = takeOverPath(*this, parts, xf);
        firstStep(xf)["xform"] = placement;

        xf.parentTo(inst);
        proto.parentTo(xf);
        inst.parentTo(scene.world(true));

        stale.erase(xf.name());
        stale.erase(inst.name());
        tovra_sdk::NodeVector& made = instancerNodes[key];
        made.push_back(xf);
        made.push_back(inst);
    }
    if (!stale.empty())
        scene.removeNodes(stale);
    return MS::kSuccess;
}

MStatus Exporter::updateInstancers(bool reexport)
{
    std::vector<MDagPath> found;
    forEachInstancerPath([&found](const MDagPath& path) { found.push_back(path); });
    for (const MDagPath& path : found) {
        if (reexport)
            removeInstancerNodes(MObjectHandle(path.node()));
        exportInstancer(path);
    }
    return MS::kSuccess;
}

MStatus Exporter::removeInstancerNodes(MObjectHandle instancer)
{
    // Every instancer path's nodes go but those of the given instancer's
    // current paths.
    ox::ds::HashMap<ox::String, tovra_sdk::NodeVector> local = instancerNodes;
    const MObject object = instancer.isValid() ? instancer.objectRef() : MObject();
    forEachInstancerPath([&](const MDagPath& path) {
        if (object.isNull() || !(path.node() == object))
            return;
        const ox::String key = fullPathOf(path);
        if (instancerNodes.contains(key))
            local.remove(key);
    });
    local.forEach([this](const ox::String& key, const tovra_sdk::NodeVector& nodes) {
        const ox::StringVector names = namesOf(&nodes);
        instancerNodes.remove(key);
        if (!names.empty())
            scene.removeNodes(names);
    });
    return MS::kSuccess;
}

} // namespace ox::tovra_maya
