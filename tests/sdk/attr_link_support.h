#pragma once
// Shared by the output, connection and setter tests: a log capture and a small
// graph of scene-less nodes that releases what it made.

#include <string>
#include <vector>

#include <ox/log.h>

#include <tovra_sdk/handles.h>
#include <tovra_sdk/observers.h>

#include "input.h"
#include "node.h"
#include "output.h"

namespace attr_link_test {

using namespace ox;
using namespace ox::tovra_sdk;
// The core has an impl namespace too.
namespace impl = ox::tovra_sdk::impl;

struct LogEntry {
    LogType type;
    std::string text;
};

// Collects every message logged during its lifetime.
class LogCapture {
public:
    LogCapture()
    {
        // A blank line first, so repeat suppression cannot hide a message that
        // an earlier test logged last.
        logNewLine();
        flushStartupMessages();
        subscribeLog(this, &LogCapture::receive);
    }
    ~LogCapture() { unsubscribeLog(this); }
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    // Messages of one level, in order.
    std::vector<std::string> of(LogType type) const
    {
        std::vector<std::string> out;
        for (const LogEntry& e : entries)
            if (e.type == type)
                out.push_back(e.text);
        return out;
    }
    std::vector<std::string> errors() const { return of(LogType::Error); }
    std::vector<std::string> warnings() const { return of(LogType::Warning); }
    std::vector<std::string> infos() const { return of(LogType::Info); }
    bool quiet() const { return errors().empty() && warnings().empty(); }
    void clear() { entries.clear(); }

    std::vector<LogEntry> entries;

private:
    static void receive(void* context, LogType type, const char* text)
    {
        if (text && text[0])
            static_cast<LogCapture*>(context)->entries.push_back({type, text});
    }
};

// Counts the notifications one node sends to its observers.
class CountingObserver : public NodeObserver {
public:
    void onInputChanged(Input) override { ++changed; }
    void onInputConnected(Input) override { ++connected; }
    int changed = 0;
    int connected = 0;
};

// Nodes without a scene (which all count as one scene); released at the end.
class Graph {
public:
    Graph() = default;
    Graph(const Graph&) = delete;
    Graph& operator=(const Graph&) = delete;
    ~Graph()
    {
        for (impl::Node* n : nodes)
            n->decRef();
    }

    impl::Node* node(const char* name, impl::Scene* scene = nullptr)
    {
        auto* n = new impl::Node(scene, "thing", name);
        nodes.push_back(n);
        return n;
    }

    std::vector<impl::Node*> nodes;
};

} // namespace attr_link_test
