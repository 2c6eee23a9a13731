#pragma once

// Coordinate spaces of the transform and geometry queries.
class MSpace {
public:
    enum Space {
        kInvalid = 0,
        kTransform = 1,
        kPreTransform = 2,
        kPostTransform = 3,
        kWorld = 4,
        kLast = 5,
        // Object space is the space before the node's own transform.
        kObject = kPreTransform,
    };
};
