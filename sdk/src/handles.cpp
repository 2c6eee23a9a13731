// The public handles: thin forwards to the implementation interfaces. An empty
// handle answers with the empty result.

#include <tovra_sdk/handles.h>

#include "input.h"
#include "node.h"
#include "node_iterator.h"
#include "output.h"
#include "scene.h"

namespace ox::tovra_sdk {

} // namespace ox::tovra_sdk
