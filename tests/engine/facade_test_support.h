#pragma once
// An EngineObserver that records what the SDK engine tells it, for the
// engine facade's tests.

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include <ox/string.h>

#include <tovra_sdk/engine.h>

#include "solver_test_support.h"

namespace facade_test {

using ox::String;
using ox::u64;
namespace sdk = ox::tovra_sdk;

inline std::string str(const String& s) { return std::string(s.buf()); }

// Every event as "kind pass [detail]"; images as "image pass #number wxh"
// (number -1 when the pixels were not the test pattern).
class Recorder : public sdk::EngineObserver {
public:
    void onSceneLoaded(sdk::Scene) override { add("sceneLoaded"); }
    void onSceneUnloaded(sdk::Scene) override { add("sceneUnloaded"); }
    void onStarting() override { add("starting"); }
    void onStarted(String pass) override { add("started " + str(pass)); }
    void onStatus(String pass, String text) override { add("status " + str(pass) + " " + str(text)); }
    void onError(String pass, String text) override { add("error " + str(pass) + " " + str(text)); }
    void onProgress(String pass, sdk::Progress) override
    {
        add("progress " + str(pass));
        if (progressHook)
            progressHook();
    }
    void onImage(String pass, sdk::Image image) override
    {
        add("image " + str(pass) + " #" + std::to_string(solver_test::imageNumber(image)) + " " +
            std::to_string(image.width()) + "x" + std::to_string(image.height()));
        if (imageHook)
            imageHook();
    }
    void onStopping(String pass) override { add("stopping " + str(pass)); }
    void onStopped(String pass) override { add("stopped " + str(pass)); }

    std::vector<std::string> events() const
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return events_;
    }
    void clear()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        events_.clear();
    }
    int count(const std::string& prefix) const
    {
        int n = 0;
        for (const std::string& e : events())
            if (e.rfind(prefix, 0) == 0)
                ++n;
        return n;
    }
    // Waits until `n` events start with the prefix; false after 20 s (a
    // hang, not a timing requirement).
    bool waitFor(const std::string& prefix, int n = 1) const
    {
        std::unique_lock<std::mutex> lock(mutex_);
        return changed_.wait_for(lock, std::chrono::seconds(20), [&] {
            int k = 0;
            for (const std::string& e : events_)
                if (e.rfind(prefix, 0) == 0)
                    ++k;
            return k >= n;
        });
    }
    // The events starting with the prefix, in order.
    std::vector<std::string> only(const std::string& prefix) const
    {
        std::vector<std::string> out;
        for (const std::string& e : events())
            if (e.rfind(prefix, 0) == 0)
                out.push_back(e);
        return out;
    }

    std::function<void()> imageHook;
    std::function<void()> progressHook;

private:
    void add(const std::string& e)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        events_.push_back(e);
        changed_.notify_all();
    }
    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    std::vector<std::string> events_;
};

// The kinds of the events, without pass names and details.
inline std::vector<std::string> kinds(const std::vector<std::string>& events)
{
    std::vector<std::string> out;
    for (const std::string& e : events)
        out.push_back(e.substr(0, e.find(' ')));
    return out;
}

} // namespace facade_test
