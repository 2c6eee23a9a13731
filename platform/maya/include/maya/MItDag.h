#pragma once
#include <maya/MDagPath.h>
#include <maya/MFn.h>
#include <maya/MObject.h>
#include <maya/MStatus.h>
#include <maya/MTypes.h>

#include <memory>

namespace tovra_host::detail {
struct DagWalk;
} // namespace tovra_host::detail

// Walk of the DAG from the world (or a root), optionally by function set.
class TOVRA_HOST_API MItDag {
public:
    enum TraversalType {
        kInvalidType = 0,
        kDepthFirst = 1,
        kBreadthFirst = 2,
    };

    explicit MItDag(TraversalType type = kDepthFirst, MFn::Type filter = MFn::kInvalid, MStatus* status = nullptr);
    ~MItDag();

    MStatus reset();
    bool isDone(MStatus* status = nullptr) const;
    MStatus next();
    MObject currentItem(MStatus* status = nullptr);
    MObject item(MStatus* status = nullptr);
    MStatus getPath(MDagPath& path) const;
    MString fullPathName(MStatus* status = nullptr) const;
    unsigned int depth(MStatus* status = nullptr) const;
    MStatus prune();

private:
    MItDag(const MItDag&) = delete;
    MItDag& operator=(const MItDag&) = delete;
    std::unique_ptr<tovra_host::detail::DagWalk> m_walk;
};
