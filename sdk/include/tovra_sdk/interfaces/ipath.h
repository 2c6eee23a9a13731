#pragma once
// The interfaces of an instance path (one place of a node in the transform
// hierarchy) and of the list of paths that path queries hand back.
//
// Both have a fixed slot order shared with code built separately: never
// reorder the operations, only append. Nodes and paths returned here carry no
// added reference unless the comment says otherwise.

#include <ox/export.h>
#include <ox/math.h>
#include <ox/refcounted.h>
#include <ox/string.h>
#include <ox/types.h>

#include <tovra_sdk/interfaces/inode.h>

namespace ox::tovra_sdk::interfaces {

// A chain of transform nodes from a start node down to a leaf. A path is
// built once and never changes; it holds one reference on each of its nodes.
class OX_API IPath : public ox::IRefCounted {
public:
    // The node names from root to leaf joined with "|"; empty for an empty path.
    virtual String path() const = 0;
    // Hash of path(), computed once.
    virtual u64 hash() const = 0;
    // Whether a node below the root changed (deeply) since the path was built,
    // so that the path should be built again.
    virtual bool dirty() const = 0;
    // The nodes of the chain in order: a new iterator with one reference for
    // the caller.
    virtual impl::NodeIterator* nodes() const = 0;
    virtual u64 count() const = 0;
    // Whether node is part of the chain; false for null.
    virtual bool contains(impl::Node* node) const = 0;
    // First and last node; null for an empty path.
    virtual impl::Node* root() const = 0;
    virtual impl::Node* leaf() const = 0;
    // parent(0) is the leaf's parent, each higher level one node nearer the
    // root; null when the chain is shorter than level + 2 nodes.
    virtual impl::Node* parent(u64 level) const = 0;
    // World matrix of the leaf at time (row vectors, translation in the last
    // row). An instance other than all ones (-1) also applies that instance's
    // matrix of every instancer on the chain.
    virtual ox::math::MatT<4, double> transform(double time, u64 instance) const = 0;
    // Decided by the transform node nearest the leaf whose "visibility" reads
    // "hidden" or "visible" (any case); true when none decides.
    virtual bool visible() const = 0;
    // The material (or subdivision) node assigned nearest the leaf along the
    // chain of transform nodes; null when none is.
    virtual impl::Node* material() const = 0;
    virtual impl::Node* subdivision() const = 0;

protected:
    ~IPath() override = default;
};

// The instance paths a walk found, in walk order, with a cursor. Created with
// one reference for the receiver; it holds one reference on every path.
class OX_API IPathIterator : public ox::IRefCounted {
public:
    virtual u64 count() const = 0;
    // Whether a listed path contains node; false for null.
    virtual bool contains(impl::Node* node) const = 0;
    // Whether path is one of the listed path objects (identity).
    virtual bool contains(impl::Path* path) const = 0;
    // Rewinds and returns the first path; null when there is none.
    virtual impl::Path* first() = 0;
    // The next path, or null after the last (the call after that starts again
    // from the first path).
    virtual impl::Path* next() = 0;

protected:
    ~IPathIterator() override = default;
};

} // namespace ox::tovra_sdk::interfaces
