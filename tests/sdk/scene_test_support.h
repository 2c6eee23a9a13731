#pragma once
// Shared pieces of the scene tests: the common log capture, a recording observer and a
// minimal render-state skeleton (global -> states[0] -> state -> world/settings)
// built from types defined through the scene itself.

#include <string>
#include <vector>

#include <ox/log.h>
#include <tovra_sdk/handles.h>
#include <tovra_sdk/observers.h>

#include "attributes/input.h"
#include "graph/node.h"
#include "graph/scene.h"
#include "sdk_test_support.h"

namespace scene_test {

// Not the whole of ox: its impl namespace would make the SDK's ambiguous.
using namespace ox::tovra_sdk;
using ox::i64;
using ox::LogType;
using ox::String;
using ox::StringVector;
using ox::u64;
using sdk_test::implOf;
using sdk_test::LogCapture;

// Records every scene event as a short text ("added lamp", "begin events" ...).
class Recorder : public SceneObserver {
public:
    void onNodeAdded(Node node) override { events.push_back("added " + std::string(node.name().buf())); }
    void onNodeRemoved(Node node) override { events.push_back("removed " + std::string(node.name().buf())); }
    void onInputAdded(Input input) override { events.push_back("input added " + std::string(input.name().buf())); }
    void onInputChanged(Input input) override { events.push_back("changed " + std::string(input.name().buf())); }
    void onBeginEventGroup() override { events.push_back("begin events"); }
    void onEndEventGroup() override { events.push_back("end events"); }

    std::vector<std::string> events;
};

// Defines type with the given node-valued inputs (added to its definition).
inline Node defineWithLinks(Scene& scene, const char* type, std::initializer_list<const char*> links)
{
    Node def = scene.defineNode(type);
    for (const char* link : links)
        def.createInput(link, AttrType::Node);
    return def;
}

// The render-state skeleton: a global node whose states[0] holds a state
// node, which links a world xform and a settings node.
struct Skeleton {
    Node global;
    Node state;
    Node world;
    Node settings;
};

inline Skeleton makeSkeleton(Scene& scene)
{
    Node globalDef = scene.defineNode("global");
    implOf(globalDef)->createArray("states", AttrType::Node);
    globalDef.createInput("currentState", AttrType::UInt);
    defineWithLinks(scene, "state", {"world", "settings"});
    defineWithLinks(scene, "xform", {"child"});
    defineWithLinks(scene, "settings", {"camera", "environment", "defaultMaterial", "overrideMaterial"});
    Skeleton s;
    s.global = scene.global(true);
    s.state = scene.state(true);
    s.world = scene.world(true);
    s.settings = scene.settings(true);
    return s;
}

} // namespace scene_test
