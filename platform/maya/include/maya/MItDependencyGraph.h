#pragma once
#include <maya/MFn.h>
#include <maya/MObject.h>
#include <maya/MPlug.h>
#include <maya/MStatus.h>
#include <maya/MTypes.h>

#include <vector>

// Walk of the connections from a root node or plug, up or down stream.
class TOVRA_HOST_API MItDependencyGraph {
public:
    enum Direction {
        kDownstream = 0,
        kUpstream = 1,
    };
    enum Traversal {
        kDepthFirst = 0,
        kBreadthFirst = 1,
    };
    enum Level {
        kNodeLevel = 0,
        kPlugLevel = 1,
    };

    MItDependencyGraph(MObject& rootNode, MFn::Type filter = MFn::kInvalid, Direction direction = kDownstream,
        Traversal traversal = kDepthFirst, Level level = kNodeLevel, MStatus* status = nullptr);
    MItDependencyGraph(MPlug& rootPlug, MFn::Type filter = MFn::kInvalid, Direction direction = kDownstream,
        Traversal traversal = kDepthFirst, Level level = kNodeLevel, MStatus* status = nullptr);

    MStatus reset();
    bool isDone(MStatus* status = nullptr) const;
    MStatus next();
    MObject currentItem(MStatus* status = nullptr);
    MObject thisNode(MStatus* status = nullptr);
    MPlug thisPlug(MStatus* status = nullptr);
    MObject rootNode(MStatus* status = nullptr);

private:
    MObject m_root;
    [[maybe_unused]] MPlug m_rootPlug;
    [[maybe_unused]] MFn::Type m_filter;
    [[maybe_unused]] Direction m_direction;
    [[maybe_unused]] Traversal m_traversal;
    [[maybe_unused]] Level m_level;
    // Nodes met, in visiting order; the walk keeps a visited set so cycles end.
    std::vector<MObject> m_items;
    unsigned int m_index = 0;
};
