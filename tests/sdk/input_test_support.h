#pragma once
// Shared by the input tests: a log capture, scene-less nodes released at the
// end of a test, and a scene observer that records input events.

#include <string>
#include <vector>

#include <ox/log.h>
#include <tovra_sdk/handles.h>
#include <tovra_sdk/observers.h>

#include "input.h"
#include "node.h"
#include "output.h"
#include "scene.h"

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

class LogCapture {
public:
    LogCapture()
    {
        ox::flushStartupMessages();
        ox::subscribeLog(this, &LogCapture::receive);
        // The log drops exact repeats; a fresh marker keeps the previous
        // capture's last message from hiding the first one here.
        static int serial = 0;
        ox::logInfo("-- input capture %d --", ++serial);
        messages.clear();
        types.clear();
    }
    ~LogCapture() { ox::unsubscribeLog(this); }
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    bool has(const std::string& text) const { return count(text) > 0; }
    size_t count(const std::string& text) const
    {
        size_t n = 0;
        for (const std::string& m : messages)
            n += m == text;
        return n;
    }
    size_t countOf(LogType type) const
    {
        size_t n = 0;
        for (LogType t : types)
            n += t == type;
        return n;
    }
    bool quiet() const { return countOf(LogType::Error) == 0 && countOf(LogType::Warning) == 0; }

    std::vector<std::string> messages;
    std::vector<LogType> types;

private:
    static void receive(void* context, LogType type, const char* text)
    {
        auto* self = static_cast<LogCapture*>(context);
        self->messages.emplace_back(text);
        self->types.push_back(type);
    }
};

// Nodes outside any scene, released at the end of the test.
class Nodes {
public:
    Nodes() = default;
    Nodes(const Nodes&) = delete;
    Nodes& operator=(const Nodes&) = delete;
    ~Nodes()
    {
        for (impl::Node* n : nodes)
            n->decRef();
    }
    impl::Node* make(const char* name, const char* type = "thing")
    {
        auto* n = new impl::Node(nullptr, type, name);
        nodes.push_back(n);
        return n;
    }
    std::vector<impl::Node*> nodes;
};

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

inline impl::Node* implOf(const Node& node)
{
    return static_cast<impl::Node*>(const_cast<interfaces::INode*>(node.impl()));
}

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
