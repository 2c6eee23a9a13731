#pragma once
// Helpers shared by the engine-object tests: a scripted solver installed as
// every solver class through the factory table, an observer that records
// events, and SDK scenes with a settings node and render passes.

#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include <ox/string.h>

#include <tovra_sdk/handles.h>

#include "engine/control/solver_factory.h"
#include "engine/control/tovra.h"
#include "engine/runtime/tovra_observer.h"
#include "engine/scene/engine_scene.h"
#include "engine/solvers/tile_solver.h"
#include "scene_camera_support.h"

namespace control_test {

using ox::String;
using ox::u64;
namespace sdk = ox::tovra_sdk;
namespace tv = ox::tovra;

inline std::string str(const String& s) { return std::string(s.buf()); }

// What the next solvers made through the factory do.
struct Script {
    enum Mode { untilStopped, afterDelay, failAtStart };
    Mode mode = untilStopped;
    int delayMs = 0;
    bool writeResult = true;
    bool postStarted = false;  // onStarted from run (the runner's thread)
    bool postProgress = false; // one progress event from the solver's own thread
};

// Shared record of what the fake solvers did, in order.
class Journal {
public:
    void add(const std::string& line)
    {
        std::lock_guard lock(mutex_);
        lines_.push_back(line);
    }
    std::vector<std::string> lines() const
    {
        std::lock_guard lock(mutex_);
        return lines_;
    }
    void clear()
    {
        std::lock_guard lock(mutex_);
        lines_.clear();
    }

private:
    mutable std::mutex mutex_;
    std::vector<std::string> lines_;
};

// A solver that renders nothing: its thread waits until it is told to stop
// (or a delay passed) and then posts the stopped event.
class FakeSolver : public tv::TileSolver {
public:
    FakeSolver(sdk::Node pass, const char* madeAs, bool madeInteractive, Script script, Journal* journal)
        : TileSolver(pass), madeAs(madeAs), madeInteractive(madeInteractive), script_(script), journal_(journal)
    {
    }
    ~FakeSolver() override
    {
        if (renderThread.joinable())
            renderThread.join();
    }

    bool supportsKfi() const override { return false; }
    bool applyOption(const tv::SolverOption& option) override
    {
        std::lock_guard lock(mutex_);
        options.emplace_back(str(option.name), str(option.value));
        return false;
    }
    void createThreads(ox::u32) override {}
    void renderTile(tv::BandWorker&) override {}
    bool writeImageFile(const String& path, u64, const String&, const tv::ImageRgb*) override
    {
        journal_->add("write " + str(passName()) + " " + str(path));
        return script_.writeResult;
    }
    void run() override
    {
        journal_->add("start " + str(passName()));
        const String name = passName();
        if (script_.postStarted)
            notify([&](tv::TovraObserver* o) { o->onStarted(name); });
        if (renderThread.joinable())
            renderThread.join();
        if (script_.mode == Script::failAtStart) {
            ownContext().failed = true;
            notifyStopped();
            return;
        }
        renderThread = std::thread([this, name] {
            if (script_.postProgress)
                notify([&](tv::TovraObserver* o) { o->onProgress(name, sdk::Progress(String("Fake"), 0.5)); });
            const auto begin = std::chrono::steady_clock::now();
            for (;;) {
                if (ownContext().stopping || ownContext().aborting)
                    break;
                if (script_.mode == Script::afterDelay &&
                    std::chrono::steady_clock::now() - begin >= std::chrono::milliseconds(script_.delayMs))
                    break;
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
            journal_->add(std::string(ownContext().aborting   ? "aborted "
                                      : ownContext().stopping ? "stopped "
                                                              : "ended ") +
                          str(passName()));
            notifyStopped();
        });
    }

    // What the engine object handed over, as the solver holds it.
    bool interactiveNow() const { return interactive(); }
    bool displayTransformNow() const { return renderContext().displayTransform.load(); }
    using TileSolver::finished;
    using TileSolver::ownContext;

    std::vector<std::pair<std::string, std::string>> optionList()
    {
        std::lock_guard lock(mutex_);
        return options;
    }

    const char* madeAs;
    bool madeInteractive;

private:
    Script script_;
    Journal* journal_;
    std::mutex mutex_;
    std::vector<std::pair<std::string, std::string>> options;
};

// Installs the fake solver as every solver class while it lives (the
// previous makers come back afterwards). A class can be left out to test a
// build without it.
class FakeSolvers {
public:
    explicit FakeSolvers(bool withPtg2 = true)
    {
        for (tv::SolverClass c : {tv::SolverClass::orvane, tv::SolverClass::tiki, tv::SolverClass::ptg2})
            saved_.push_back(tv::solverFactory(c));
        install(tv::SolverClass::orvane, "orvane");
        install(tv::SolverClass::tiki, "tiki");
        if (withPtg2)
            install(tv::SolverClass::ptg2, "ptg2");
        else
            tv::setSolverFactory(tv::SolverClass::ptg2, {});
    }
    ~FakeSolvers()
    {
        int i = 0;
        for (tv::SolverClass c : {tv::SolverClass::orvane, tv::SolverClass::tiki, tv::SolverClass::ptg2})
            tv::setSolverFactory(c, saved_[i++]);
    }
    FakeSolvers(const FakeSolvers&) = delete;
    FakeSolvers& operator=(const FakeSolvers&) = delete;

    Script script;
    Journal journal;
    std::atomic<int> made{0};

private:
    void install(tv::SolverClass c, const char* name)
    {
        tv::setSolverFactory(c, [this, name](bool interactive, sdk::Node, sdk::Node pass) -> tv::PassSolver* {
            ++made;
            return new FakeSolver(pass, name, interactive, script, &journal);
        });
    }
    std::vector<tv::SolverFactory> saved_;
};

inline FakeSolver* fake(tv::PassSolver* s) { return dynamic_cast<FakeSolver*>(s); }

// Records every event as "kind pass [detail]".
class Recorder : public tv::TovraObserver {
public:
    void onStarted(String pass) override
    {
        add("started " + str(pass));
        if (onStartedHook)
            onStartedHook();
    }
    void onProgress(String pass, sdk::Progress progress) override
    {
        add("progress " + str(pass) + " " + str(progress.info()));
        if (onProgressHook)
            onProgressHook();
    }
    void onStopping(String pass) override { add("stopping " + str(pass)); }
    void onAborting(String pass) override { add("aborting " + str(pass)); }
    void onStopped(String pass) override
    {
        add("stopped " + str(pass));
        if (onStoppedHook)
            onStoppedHook();
    }
    void onError(String pass, String text) override { add("error " + str(pass) + " " + str(text)); }
    void doEvents() override { ++doEventsCalls; }

    std::vector<std::string> events() const
    {
        std::lock_guard lock(mutex_);
        return events_;
    }
    bool has(const std::string& e) const
    {
        for (const std::string& x : events())
            if (x == e)
                return true;
        return false;
    }
    int count(const std::string& prefix) const
    {
        int n = 0;
        for (const std::string& x : events())
            if (x.rfind(prefix, 0) == 0)
                ++n;
        return n;
    }

    std::function<void()> onStartedHook;
    std::function<void()> onProgressHook;
    std::function<void()> onStoppedHook;
    std::atomic<int> doEventsCalls{0};

private:
    void add(const std::string& e)
    {
        std::lock_guard lock(mutex_);
        events_.push_back(e);
    }
    mutable std::mutex mutex_;
    std::vector<std::string> events_;
};

// An SDK scene with a settings node whose beauty pass and extra passes are
// given as (type, name) pairs; an empty beauty type leaves the settings'
// beauty pass unset.
inline sdk::Scene makeScene(const std::pair<const char*, const char*>& beauty,
                            const std::vector<std::pair<const char*, const char*>>& extras = {})
{
    sdk::Scene scene;
    EXPECT_TRUE(scene.loadDefs(String()));
    sdk::Node settings = scene.settings(true);
    EXPECT_TRUE(settings);
    if (beauty.first[0] != '\0') {
        sdk::Node pass = scene.createNode(String(beauty.first), String(beauty.second));
        EXPECT_TRUE(pass);
        settings[String("beautyPass")] = pass;
    }
    sdk::Input list = settings[String("extraPasses")];
    for (const auto& [type, name] : extras) {
        sdk::Node pass = scene.createNode(String(type), String(name));
        EXPECT_TRUE(pass);
        sdk::Input element = list.appendElement();
        element = pass;
    }
    scene_camera::addCamera(scene);
    return scene;
}

// The pass node of that name in the engine object's render scene.
inline sdk::Node renderPass(tv::Tovra& t, const char* name)
{
    return t.renderScene()->sdkScene.findNode(String(name));
}

inline void setInput(tv::Tovra& t, const char* pass, const char* input, const char* value)
{
    sdk::Node n = renderPass(t, pass);
    n[String(input)] = String(value);
}

inline void setInput(tv::Tovra& t, const char* pass, const char* input, double value)
{
    sdk::Node n = renderPass(t, pass);
    n[String(input)] = value;
}

inline std::vector<std::string> passNames(const std::vector<tv::PassSolver*>& solvers)
{
    std::vector<std::string> names;
    for (tv::PassSolver* s : solvers)
        names.push_back(str(s->passNode().name()));
    return names;
}

} // namespace control_test
