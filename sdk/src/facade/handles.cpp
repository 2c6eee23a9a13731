// The public handles: thin forwards to the implementation interfaces. An empty
// handle answers with the empty result.

#include <tovra_sdk/handles.h>

#include "attributes/input.h"
#include "graph/node.h"
#include "graph/node_iterator.h"
#include "attributes/output.h"
#include "graph/scene.h"

namespace ox::tovra_sdk {

} // namespace ox::tovra_sdk
