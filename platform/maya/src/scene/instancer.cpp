// Particle instancers: the instancer node holds its particles' placements
// (position, rotation, scale) and prototype indices itself, and takes its
// prototypes through "inputHierarchy[i]" from their "matrix" plugs. Its
// function set answers each particle's matrix and the prototype paths it
// instances, as the host's does.
#include "core/detail.h"
#include "scene/scene.h"

#include <maya/MDagPath.h>
#include <maya/MDagPathArray.h>
#include <maya/MEulerRotation.h>
#include <maya/MFnDagNode.h>
#include <maya/MFnDependencyNode.h>
#include <maya/MFnInstancer.h>
#include <maya/MPlug.h>
#include <maya/MPlugArray.h>
#include <maya/MTransformationMatrix.h>
#include <maya/MVector.h>

#include <cmath>
#include <limits>
#include <vector>

using namespace tovra_host::detail;

namespace {

constexpr double kDegrees = 3.14159265358979323846 / 180.0;

// The numbers of a typed array attribute of the node (three per vector), or
// nothing when it holds none.
std::vector<double> numbersOf(const MObject& node, const char* attribute)
{
    MStatus status;
    const MPlug plug = MFnDependencyNode(node).findPlug(attribute, true, &status);
    if (!status)
        return {};
    MObject data;
    if (!plug.getValue(data) || data.isNull())
        return {};
    const DataObject* object = dataObject(data);
    return object ? object->numbers : std::vector<double>();
}

short enumOf(const MObject& node, const char* attribute)
{
    MStatus status;
    const MPlug plug = MFnDependencyNode(node).findPlug(attribute, true, &status);
    short value = 0;
    if (status)
        plug.getValue(value);
    return value;
}

// The three numbers of element i, or the fallback for an element the array
// does not hold.
MVector vectorAt(const std::vector<double>& numbers, std::size_t i, double fallback)
{
    if (numbers.size() < 3 * (i + 1))
        return MVector(fallback, fallback, fallback);
    return MVector(numbers[3 * i], numbers[3 * i + 1], numbers[3 * i + 2]);
}

// The shape paths at and below the path, depth first; intermediate shapes
// are left out, as the host renders none.
void appendShapePaths(const MDagPath& path, MDagPathArray& out)
{
    const MObject node = path.node();
    if (!node.hasFn(MFn::kTransform)) {
        if (!MFnDagNode(node).isIntermediateObject())
            out.append(path);
        return;
    }
    for (unsigned int i = 0; i < path.childCount(); ++i) {
        MDagPath child = path;
        if (child.push(path.child(i)))
            appendShapePaths(child, out);
    }
}

// The prototypes in "inputHierarchy" order (the element's logical index);
// an element with nothing connected stands for no prototype.
std::vector<MObject> prototypesOf(const MObject& instancer)
{
    std::vector<MObject> out;
    MStatus status;
    const MPlug hierarchy = MFnDependencyNode(instancer).findPlug("inputHierarchy", true, &status);
    if (!status)
        return out;
    for (unsigned int i = 0; i < hierarchy.numElements(); ++i) {
        MPlugArray sources;
        hierarchy.elementByPhysicalIndex(i).connectedTo(sources, true, false);
        out.push_back(sources.length() > 0 ? sources[0].node() : MObject());
    }
    return out;
}

} // namespace

MFnInstancer::MFnInstancer(const MObject& object, MStatus* status)
{
    const MStatus s = setObject(object);
    if (status)
        *status = s;
}

MFnInstancer::MFnInstancer(const MDagPath& path, MStatus* status)
{
    const MStatus s = setObject(path);
    if (status)
        *status = s;
}

MFn::Type MFnInstancer::type() const { return MFn::kInstancer; }

MStatus MFnInstancer::setObject(const MObject& object)
{
    if (object.isNull() || !object.hasFn(MFn::kInstancer))
        return MS::kInvalidParameter;
    return MFnDagNode::setObject(object);
}

MStatus MFnInstancer::setObject(const MDagPath& path)
{
    return path.hasFn(MFn::kInstancer) ? MFnDagNode::setObject(path) : MStatus(MS::kInvalidParameter);
}

int MFnInstancer::particleCount(MStatus* status) const
{
    const MObject node = object();
    if (!nodeData(node) || !node.hasFn(MFn::kInstancer))
        return answer(status, MS::kInvalidParameter, 0);
    const std::size_t count = numbersOf(node, "position").size() / 3;
    return answer(status, MS::kSuccess,
        static_cast<int>(std::min<std::size_t>(count, std::numeric_limits<int>::max())));
}

MStatus MFnInstancer::allInstances(MDagPathArray& paths, MMatrixArray& matrices, MIntArray& particlePathStartIndices,
    MIntArray& pathIndices) const
{
    const MObject node = object();
    if (!nodeData(node) || !node.hasFn(MFn::kInstancer))
        return MS::kInvalidParameter;
    paths.clear();
    matrices.clear();
    particlePathStartIndices.clear();
    pathIndices.clear();

    // Each prototype's shape paths, one after the other in paths.
    std::vector<std::pair<int, int>> ranges;
    for (const MObject& prototype : prototypesOf(node)) {
        const int first = static_cast<int>(paths.length());
        MDagPath path;
        if (!prototype.isNull() && prototype.hasFn(MFn::kDagNode) && MDagPath::getAPathTo(prototype, path))
            appendShapePaths(path, paths);
        ranges.emplace_back(first, static_cast<int>(paths.length()));
    }

    const std::vector<double> positions = numbersOf(node, "position");
    const std::vector<double> rotations = numbersOf(node, "rotation");
    const std::vector<double> scales = numbersOf(node, "scale");
    const std::vector<double> indices = numbersOf(node, "objectIndex");
    const double angle = enumOf(node, "rotationAngleUnits") == 1 ? 1.0 : kDegrees;
    const short order = enumOf(node, "rotationOrder");
    const auto euler = order >= 0 && order <= 5 ? static_cast<MEulerRotation::RotationOrder>(order)
                                                 : MEulerRotation::kXYZ;
    const std::size_t count = positions.size() / 3;
    const long long prototypes = static_cast<long long>(ranges.size());
    for (std::size_t j = 0; j < count; ++j) {
        MTransformationMatrix placement;
        placement.setTranslation(vectorAt(positions, j, 0.0), MSpace::kTransform);
        const MVector r = vectorAt(rotations, j, 0.0);
        placement.rotateTo(MEulerRotation(r.x * angle, r.y * angle, r.z * angle, euler));
        const MVector s = vectorAt(scales, j, 1.0);
        const double scale[3] = {s.x, s.y, s.z};
        placement.setScale(scale, MSpace::kTransform);
        matrices.append(placement.asMatrix());

        particlePathStartIndices.append(static_cast<int>(pathIndices.length()));
        const double given = j < indices.size() ? indices[j] : 0.0;
        const long long index = std::isfinite(given) && std::fabs(given) < 1.0e9 ? std::llround(given) : -1;
        if (index >= 0 && index < prototypes) {
            for (int k = ranges[std::size_t(index)].first; k < ranges[std::size_t(index)].second; ++k)
                pathIndices.append(k);
        } else {
            // An index that names no prototype is handed on outside the path
            // array, past its end by as much as it is past the prototypes.
            const long long past = index < 0 ? index : static_cast<long long>(paths.length()) + (index - prototypes);
            pathIndices.append(static_cast<int>(past));
        }
    }
    particlePathStartIndices.append(static_cast<int>(pathIndices.length()));
    return MS::kSuccess;
}
