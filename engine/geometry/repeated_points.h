#pragma once
// Exact welding of a point list: which stored points are one position held
// several times (the seams along which exporters split vertices for UVs or
// normals). Mesh subdivision, displacement and smooth normals weld through it.

#include <ox/math.h>
#include <ox/types.h>

#include "engine/runtime/vector.h"

namespace ox::tovra {

struct Geometry {
    // Work record of the search: a position and the input index it came from.
    struct RemoveRepeated {
        float x, y, z;
        u32 index;
    };

    // Finds the distinct positions of `points`: `vPointsUnique` receives them
    // in increasing (x, y, z) order, `vIndices` the distinct position of every
    // input point. Two points are one position when all three coordinates
    // compare equal (no tolerance; -0 equals +0; a NaN coordinate never counts
    // as different). False when an array cannot be created; the outputs are
    // then incomplete and must not be used.
    static bool SearchRepeatedPoints(Vector<u32>& vIndices, Vector<math::Vec3f>& vPointsUnique,
                                     const Vector<math::Vec3f>& points);
};

// The lists welding builds over the distinct positions, kept in one array: a
// list's head is {first node, last node}, a node {value, next node}; kNoEntry
// ends a list.
inline constexpr u32 kNoEntry = ~u32(0);
struct ListLink {
    u32 first = kNoEntry;
    u32 second = kNoEntry;
};

// Appends `value` to the list of `head` as node `node`, stored at
// nodes[base + node]; later appends keep the order.
inline void appendToList(Vector<ListLink>& nodes, u64 base, ListLink& head, u32 node, u32 value)
{
    nodes[base + node] = ListLink{value, kNoEntry};
    if (head.first == kNoEntry)
        head.first = node;
    else
        nodes[base + head.second].second = node;
    head.second = node;
}

} // namespace ox::tovra
