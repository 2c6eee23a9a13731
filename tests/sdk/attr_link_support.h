#pragma once
// Shared by the output, connection and setter tests: the common log capture,
// scene-less nodes and a node observer that counts notifications.

#include <string>
#include <vector>

#include <ox/log.h>

#include <tovra_sdk/handles.h>
#include <tovra_sdk/observers.h>

#include "attributes/input.h"
#include "graph/node.h"
#include "attributes/output.h"
#include "sdk_test_support.h"

namespace attr_link_test {

using namespace ox;
using namespace ox::tovra_sdk;
// The core has an impl namespace too.
namespace impl = ox::tovra_sdk::impl;
using sdk_test::LogCapture;

// Counts the notifications one node sends to its observers.
class CountingObserver : public NodeObserver {
public:
    void onInputChanged(Input) override { ++changed; }
    void onInputConnected(Input) override { ++connected; }
    int changed = 0;
    int connected = 0;
};

// Nodes without a scene (which all count as one scene); released at the end.
using Graph = sdk_test::Nodes;

} // namespace attr_link_test
