// DAG paths.
#include "scene/scene.h"

#include <maya/MDagPath.h>
#include <maya/MDagPathArray.h>

#include <algorithm>
#include <climits>
#include <optional>

using namespace tovra_host::detail;

bool MDagPath::isValid(MStatus* status) const
{
    // One invalid node anywhere along the path invalidates the whole path, and so does having no
    // nodes. The status is success either way; only the answer tells.
    bool valid = !m_nodes.empty();
    for (const MObject& n : m_nodes)
        valid = valid && Access::record(n)->valid;
    return answer(status, MS::kSuccess, valid);
}

MString MDagPath::fullPathName(MStatus* status) const
{
    if (m_nodes.empty())
        return answer(status, MS::kFailure, MString());
    std::string name;
    // Each name gets its own leading bar, root first, so nodes a and b give "|a|b".
    for (const MObject& n : m_nodes)
        name += "|" + Access::record(n)->name;
    return answer(status, MS::kSuccess, MString(name.c_str()));
}

MString MDagPath::partialPathName(MStatus* status) const
{
    // Node names are unique in this host, so the leaf's name is the shortest unique path.
    if (m_nodes.empty())
        return answer(status, MS::kFailure, MString());
    return answer(status, MS::kSuccess, MString(Access::record(m_nodes.back())->name.c_str()));
}

MObject MDagPath::node(MStatus* status) const
{
    if (m_nodes.empty())
        return answer(status, MS::kFailure, MObject());
    return answer(status, MS::kSuccess, m_nodes.back());
}

MObject MDagPath::transform(MStatus* status) const
{
    // Searched from the leaf upwards: a path ending in a transform answers that transform, one
    // ending in a shape the closest transform above it.
    for (auto it = m_nodes.rbegin(); it != m_nodes.rend(); ++it)
        if (it->hasFn(MFn::kTransform))
            return answer(status, MS::kSuccess, *it);
    return answer(status, MS::kFailure, MObject());
}

bool MDagPath::hasFn(MFn::Type type, MStatus* status) const
{
    // Only the leaf is asked. An empty path answers false with a success status.
    return answer(status, MS::kSuccess, !m_nodes.empty() && m_nodes.back().hasFn(type));
}

MFn::Type MDagPath::apiType(MStatus* status) const
{
    return answer(status, MS::kSuccess, m_nodes.empty() ? MFn::kInvalid : m_nodes.back().apiType());
}

unsigned int MDagPath::length(MStatus* status) const
{
    return answer(status, MS::kSuccess, static_cast<unsigned int>(m_nodes.size()));
}

unsigned int MDagPath::childCount(MStatus* status) const
{
    const NodeData* data = m_nodes.empty() ? nullptr : nodeData(m_nodes.back());
    return answer(status, data ? MS::kSuccess : MS::kFailure,
        data ? static_cast<unsigned int>(data->children.size()) : 0u);
}

MObject MDagPath::child(unsigned int index, MStatus* status) const
{
    const NodeData* data = m_nodes.empty() ? nullptr : nodeData(m_nodes.back());
    // An empty path is reported just like an index past the last child.
    if (!data || index >= data->children.size())
        return answer(status, MS::kInvalidParameter, MObject());
    return answer(status, MS::kSuccess, data->children[index]);
}

MStatus MDagPath::push(const MObject& child)
{
    const NodeData* data = m_nodes.empty() ? nullptr : nodeData(m_nodes.back());
    // Only a direct child of the leaf may be appended, which keeps each node a parent of the next;
    // instanceNumber fails on a broken chain.
    if (!data || std::find(data->children.begin(), data->children.end(), child) == data->children.end())
        return MS::kInvalidParameter;
    m_nodes.push_back(child);
    return MS::kSuccess;
}

MStatus MDagPath::pop(unsigned int count)
{
    // Checked before the subtraction below, which is unsigned and would wrap. Popping exactly the
    // full length is allowed and leaves an empty path.
    if (count > m_nodes.size())
        return MS::kInvalidParameter;
    m_nodes.resize(m_nodes.size() - count);
    return MS::kSuccess;
}

MStatus MDagPath::extendToShape()
{
    if (m_nodes.empty())
        return MS::kFailure;
    // A path already ending in a shape is left as it is and counts as success.
    if (m_nodes.back().hasFn(MFn::kShape))
        return MS::kSuccess;
    MObject shape;
    for (const MObject& c : nodeData(m_nodes.back())->children) {
        if (!c.hasFn(MFn::kShape))
            continue;
        // A second shape child makes the choice ambiguous. The path is extended only after the
        // loop, so this failure leaves it untouched.
        if (!shape.isNull())
            return MS::kFailure;
        shape = c;
    }
    if (shape.isNull())
        return MS::kFailure;
    m_nodes.push_back(shape);
    return MS::kSuccess;
}

namespace {

// The node's paths through its parents before `above` among them; nothing
// when `above` is not one of them. A node with many parents keeps where each
// lies until the DAG changes.
std::optional<std::uint64_t> pathsBefore(NodeData& d, const Record* above)
{
    constexpr std::size_t kFewParents = 16;
    if (d.parents.size() <= kFewParents) {
        std::uint64_t number = 0;
        for (const Record* p : d.parents) {
            if (p == above)
                return number;
            // Each earlier parent contributes all the paths that reach it. With parents holding 2,
            // 3 and 1 paths, the third has 2 + 3 = 5 before it.
            number = saturatingSum(number, p->node->pathCount);
        }
        return std::nullopt;
    }
    // This table lives in the node and is rewritten here, so the caller must hold the scene mutex,
    // as instanceNumber does.
    NodeData::ParentPaths& kept = d.parentPaths;
    // A differing change count means the DAG was edited since the table was made, so both halves
    // are rebuilt together: position maps a parent to its index, and before holds the running sum
    // at that index.
    if (kept.madeAt != scene().dagChanges) {
        kept.position.clear();
        kept.before.clear();
        std::uint64_t number = 0;
        for (std::size_t j = 0; j < d.parents.size(); ++j) {
            // A parent listed twice keeps its first index, matching the short scan above, which
            // stops at the first match.
            kept.position.try_emplace(d.parents[j], j);
            kept.before.push_back(number);
            number = saturatingSum(number, d.parents[j]->node->pathCount);
        }
        kept.madeAt = scene().dagChanges;
    }
    const auto at = kept.position.find(above);
    if (at == kept.position.end())
        return std::nullopt;
    return kept.before[at->second];
}

} // namespace

unsigned int MDagPath::instanceNumber(MStatus* status) const
{
    if (m_nodes.empty())
        return answer(status, MS::kFailure, 0u);
    // The paths through the parents before this path's, level by level:
    // the position allPaths gives it, found without listing a path.
    Lock lock(scene().mutex);
    std::uint64_t number = 0;
    for (std::size_t i = 0; i < m_nodes.size(); ++i) {
        NodeData* data = nodeData(m_nodes[i]);
        if (!data)
            return answer(status, MS::kFailure, 0u);
        // The first node must be a root. A path starting lower down cannot be numbered, since the
        // paths above it are unknown.
        if (i == 0) {
            if (!data->parents.empty())
                return answer(status, MS::kFailure, 0u);
            continue;
        }
        // Suppose the path is B, P, S, where P has parents A and B with one path each, and S has
        // parents Q with three paths and then P. P's level adds 1 for A and S's level adds 3 for
        // Q, giving instance 4.
        const std::optional<std::uint64_t> before = pathsBefore(*data, Access::record(m_nodes[i - 1]));
        if (!before)
            return answer(status, MS::kFailure, 0u);
        number = saturatingSum(number, *before);
    }
    // The 64-bit sum is capped before narrowing, so a huge count gives UINT_MAX instead of
    // wrapping to a small, wrong number.
    return answer(status, MS::kSuccess, static_cast<unsigned int>(std::min<std::uint64_t>(number, UINT_MAX)));
}

bool MDagPath::isInstanced(MStatus* status) const
{
    if (m_nodes.empty())
        return answer(status, MS::kFailure, false);
    const NodeData* data = nodeData(m_nodes.back());
    Lock lock(scene().mutex);
    // The count covers whole paths, so a node with a single parent is still instanced when that
    // parent is reached by several paths.
    return answer(status, MS::kSuccess, data && data->pathCount > 1);
}

MStatus MDagPath::getAPathTo(const MObject& node, MDagPath& path)
{
    // Cleared first, so a failed call leaves an empty path and not the caller's earlier one.
    path = MDagPath();
    if (!node.hasFn(MFn::kDagNode) || !nodeData(node))
        return MS::kFailure;
    Lock lock(scene().mutex);
    path.m_nodes = firstPath(node);
    return MS::kSuccess;
}

MStatus MDagPath::getAllPathsTo(const MObject& node, MDagPathArray& paths)
{
    paths.clear();
    std::vector<std::vector<MObject>> all;
    if (node.hasFn(MFn::kDagNode)) {
        Lock lock(scene().mutex);
        allPaths(node, all);
    }
    for (auto& nodes : all) {
        MDagPath p;
        // Moving empties the inner lists only; the outer vector keeps its size, so the emptiness
        // test after the loop still tells whether paths were found.
        p.m_nodes = std::move(nodes);
        paths.append(p);
    }
    return all.empty() ? MS::kFailure : MS::kSuccess;
}
