#pragma once
// Helpers behind the scene's well-known nodes and settings, shared with the
// code that reads them.

#include <ox/types.h>

namespace ox::tovra_sdk::impl {

class Node;
class Scene;

// The thread count for a requested setting on a machine with processors
// logical processors: 0 takes them all, a positive request is used as it is,
// a negative one leaves that many free (never fewer than one thread).
u64 computeNumThreads(i64 requested, u64 processors);

// The scene's "global" node for a reader that needs it; logs an error naming
// what could not be done (purpose, e.g. "read the render state") and returns
// null when the scene has none.
impl::Node* requireGlobal(Scene& scene, const char* purpose);

} // namespace ox::tovra_sdk::impl
