#pragma once
// Shared by the input tests: a scene observer that records input events and a
// scene fixture, beside the common log capture and scene-less nodes.

#include <string>
#include <vector>

#include <ox/log.h>
#include <tovra_sdk/handles.h>
#include <tovra_sdk/observers.h>

#include "attributes/input.h"
#include "graph/node.h"
#include "attributes/output.h"
#include "graph/scene.h"
#include "sdk_test_support.h"

namespace input_test {

// Only the SDK namespace is opened: the core has an impl namespace of its own.
using namespace ox::tovra_sdk;
using ox::BufRef;
using ox::DataType;
using ox::i32;
using ox::i64;
using ox::LogType;
using ox::String;
using ox::StringVector;
using ox::u64;
namespace math = ox::math;
using ox::tovra_sdk::impl::Value;
using sdk_test::implOf;
using sdk_test::LogCapture;
using sdk_test::Nodes;

// Records the input events a scene reports, as "added n.a[0]" and the like.
class InputEvents : public SceneObserver {
public:
    void onInputAdded(Input input) override { events.push_back("added " + path(input)); }
    void onInputRemoved(Input input) override { events.push_back("removed " + path(input)); }
    void onInputChanged(Input input) override { events.push_back("changed " + path(input)); }
    void onInputConnected(Input input) override { events.push_back("connected " + path(input)); }
    std::vector<std::string> events;

private:
    static std::string path(Input& input)
    {
        return static_cast<impl::Input*>(input.impl())->pathRef().buf();
    }
};

// A scene with one node type "thing" and an observer subscribed.
struct SceneFixture {
    SceneFixture()
    {
        scene.defineNode("thing");
        scene.subscribe(&events);
    }
    ~SceneFixture() { scene.unsubscribe(&events); }
    impl::Node* node(const char* name)
    {
        Node n = scene.createNode("thing", name, "");
        return implOf(n);
    }
    Scene scene;
    InputEvents events;
};

} // namespace input_test
