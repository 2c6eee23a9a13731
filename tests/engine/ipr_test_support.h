#pragma once
// Interactive-rendering tests: a scene observer that turns the changes of a
// live scene into the change records the engine queues (with the live scene
// itself as their source), and the Cornell box read for them.

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <ox/math.h>
#include <ox/string.h>

#include <tovra_sdk/observers.h>
#include <tovra_sdk/tovra_sdk.h>

#include "engine/facade/change_queue.h"
#include "engine/scene/update_flags.h"
#include "example_scene_support.h"

namespace ipr_test {

namespace sdk = ox::tovra_sdk;
namespace ipr = ox::tovra_sdk::ipr;
using ox::String;

// The records of every change, as the engine would queue them (every input
// change and connection, every node removal, environment nodes added); the
// name input and metadata are left out as the engine leaves them out.
class ChangeRecorder : public sdk::SceneObserver {
public:
    explicit ChangeRecorder(sdk::Scene scene) : scene_(scene) { scene_.subscribe(this); }
    ~ChangeRecorder() override { scene_.unsubscribe(this); }
    ChangeRecorder(const ChangeRecorder&) = delete;
    ChangeRecorder& operator=(const ChangeRecorder&) = delete;

    void onNodeAdded(sdk::Node node) override
    {
        if (node.isTypeOf(String("environment")))
            records.push_back(ipr::nodeRecord(ipr::ChangeKind::NodeAdded, node));
    }
    void onNodeRemoved(sdk::Node node) override
    {
        records.push_back(ipr::nodeRecord(ipr::ChangeKind::NodeRemoved, node));
    }
    void onInputAdded(sdk::Input input) override { add(ipr::ChangeKind::InputAdded, input); }
    void onInputRemoved(sdk::Input input) override { add(ipr::ChangeKind::InputRemoved, input); }
    void onInputChanged(sdk::Input input) override
    {
        const sdk::Node node = input.node();
        if (node && node.hasInput(String("name")) && input == static_cast<const sdk::Node&>(node).input(String("name")))
            return;
        add(ipr::ChangeKind::InputChanged, input);
    }
    void onInputConnected(sdk::Input input) override { add(ipr::ChangeKind::InputConnected, input); }

    std::vector<ipr::ChangeRecord> records;

private:
    void add(ipr::ChangeKind kind, const sdk::Input& input)
    {
        if (!input.isMeta())
            records.push_back(ipr::inputRecord(kind, input));
    }
    sdk::Scene scene_;
};

// The flags as a word list in their order ("camera cameraXform ..."), for
// readable comparisons.
inline std::string flagText(const ox::tovra::UpdateFlags& f)
{
    std::string t;
    auto add = [&](ox::u8 on, const char* name) {
        if (on) {
            if (!t.empty())
                t += ' ';
            t += name;
        }
    };
    add(f.camera, "camera");
    add(f.cameraXform, "cameraXform");
    add(f.materials, "materials");
    add(f.environment, "environment");
    add(f.groundPlane, "groundPlane");
    add(f.assignments, "materialAssignment");
    add(f.geometry, "geometry");
    add(f.lights, "lights");
    add(f.sun, "sun");
    return t;
}

// A transform matrix (row-vector form) translating by (x, y, z).
inline ox::math::MatT<4, double> translation(double x, double y, double z)
{
    ox::math::MatT<4, double> m;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            m(i, j) = i == j ? 1.0 : 0.0;
    m(3, 0) = x;
    m(3, 1) = y;
    m(3, 2) = z;
    return m;
}

// The first step's transform input of an xform node.
inline sdk::Input stepXform(sdk::Node xform)
{
    return xform.input(String("steps")).input(ox::u64(0)).input(String("xform"));
}

// Reads the Cornell box into scene (fatal failure when it cannot).
inline void readCornell(sdk::Scene& scene)
{
    ASSERT_TRUE(scene.loadDefs(String()));
    const std::string path = example_scene_test::examplePath("cornell.kfa");
    ASSERT_TRUE(scene.read(String(path.c_str()))) << path;
}

} // namespace ipr_test
