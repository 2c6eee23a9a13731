// The SDK engine's observer list, filter and scene loading.

#include <cstdio>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include <tovra_sdk/engine.h>

#include "engine/facade/engine_impl.h"
#include "facade_test_support.h"
#include "log_capture_support.h"
#include "solver_test_support.h"

namespace {

using namespace facade_test;

// Gives the tests the implementation object behind the public engine, so they can read the
// observer list and filter and send events by hand. The cast is unchecked and relies on impl()
// pointing to an sdk::impl::Engine; the pointer is borrowed from the engine passed in.
sdk::impl::Engine* implOf(sdk::Engine& e)
{
    return static_cast<sdk::impl::Engine*>(e.impl());
}

TEST(FacadeObservers, SubscribeUnsubscribeResults)
{
    Recorder a;
    Recorder b;
    sdk::Engine engine;
    EXPECT_FALSE(engine.unsubscribeAll()); // empty list
    EXPECT_FALSE(engine.unsubscribe(&a));  // not subscribed
    EXPECT_TRUE(engine.subscribe(&a));
    EXPECT_FALSE(engine.subscribe(&a)); // already there: still one entry
    EXPECT_TRUE(engine.subscribe(&b));
    // The list keeps the order of subscription, and the refused second subscribe of a left no
    // duplicate. The extra parentheses keep the macro from splitting its arguments at the comma
    // inside the braces.
    EXPECT_EQ(implOf(engine)->observerList(), (std::vector<sdk::EngineObserver*>{&a, &b}));
    EXPECT_TRUE(engine.unsubscribe(&a));
    EXPECT_FALSE(engine.unsubscribe(&a));
    EXPECT_EQ(implOf(engine)->observerList(), (std::vector<sdk::EngineObserver*>{&b}));
    EXPECT_TRUE(engine.unsubscribeAll());
    EXPECT_TRUE(implOf(engine)->observerList().empty());
}

// The list is copied before a notification: an observer that unsubscribes
// another during an event takes effect from the next event on.
TEST(FacadeObservers, ChangesDuringANotificationApplyToTheNext)
{
    Recorder second;
    sdk::Engine engine;
    sdk::impl::Engine* e = implOf(engine);
    // Records the event first, then removes the victim from inside the callback. On the second
    // event the victim is already gone, and the false that unsubscribe returns is ignored.
    struct Remover : Recorder {
        sdk::Engine* engine = nullptr;
        sdk::EngineObserver* victim = nullptr;
        void onStatus(String pass, String text) override
        {
            Recorder::onStatus(pass, text);
            engine->unsubscribe(victim);
        }
    } first;
    first.engine = &engine;
    first.victim = &second;
    engine.subscribe(&first);
    // The victim must come after the remover. If it came first, it would get "one" before being
    // removed, and the test would pass even without the copied list.
    engine.subscribe(&second);
    // Sent straight to the implementation, so no scene or render is needed.
    e->onStatus(String("p"), String("one"));
    e->onStatus(String("p"), String("two"));
    // For "one" the copied list still holds both observers, so second hears it although first has
    // just removed it; for "two" only first is left. That makes one event against two.
    EXPECT_EQ(second.only("status"), std::vector<std::string>{"status p one"});
    EXPECT_EQ(first.count("status"), 2);
}

TEST(FacadeObservers, FilterKeepsTheGivenNodes)
{
    sdk::Engine engine;
    sdk::Scene scene = solver_test::makeTestScene();
    sdk::NodeVector nodes;
    nodes.push_back(scene.findNode(String("beauty")));
    nodes.push_back(scene.settings());
    engine.setFilter(nodes);
    const sdk::NodeVector kept = implOf(engine)->filterNodes();
    // Must stop the test on a mismatch, because the next lines index both elements.
    ASSERT_EQ(kept.size(), 2u);
    EXPECT_EQ(kept.data()[0], nodes.data()[0]);
    EXPECT_EQ(kept.data()[1], nodes.data()[1]);
    // An empty vector clears the filter rather than leaving the old nodes in place.
    engine.setFilter(sdk::NodeVector());
    EXPECT_TRUE(implOf(engine)->filterNodes().empty());
}

TEST(FacadeScene, LoadingAnotherSceneSendsUnloadedThenLoaded)
{
    // Declared before the engine so that it is destroyed after it: the recorder is still
    // subscribed when the engine goes away.
    Recorder rec;
    sdk::Engine engine;
    engine.subscribe(&rec);
    // A new engine already holds a scene, which is why even the first load reports sceneUnloaded.
    const sdk::Scene before = engine.scene();
    sdk::Scene scene = solver_test::makeTestScene();
    ASSERT_TRUE(engine.loadScene(scene));
    EXPECT_EQ(rec.events(), (std::vector<std::string>{"sceneUnloaded", "sceneLoaded"}));
    EXPECT_TRUE(engine.scene() == scene);
    EXPECT_FALSE(engine.scene() == before);

    rec.clear();
    ASSERT_TRUE(engine.loadScene(scene)); // the same scene: nothing happens
    EXPECT_TRUE(rec.events().empty());
}

TEST(FacadeScene, LoadingAFileThatCannotBeReadKeepsTheNewScene)
{
    Recorder rec;
    sdk::Engine engine;
    engine.subscribe(&rec);
    sdk::Scene old = solver_test::makeTestScene();
    ASSERT_TRUE(engine.loadScene(old));
    rec.clear();
    // The old scene is given up before the file proves unreadable, so sceneUnloaded arrives with
    // no sceneLoaded after it, and the failed load does not bring the old scene back.
    EXPECT_FALSE(engine.loadScene(String("/nonexistent/dir/scene.tvs")));
    EXPECT_EQ(rec.events(), std::vector<std::string>{"sceneUnloaded"});
    EXPECT_FALSE(engine.scene() == old);
    EXPECT_TRUE(engine.scene().findNode(String("beauty")).isNull());
}

TEST(FacadeScene, LoadingAFileReadsIt)
{
    const std::string path = ::testing::TempDir() + "facade_scene_test_scene.tvs";
    // The distinctive name ties the node found after loading to the file's content.
    sdk::Scene written = solver_test::makeTestScene("fromFile");
    ASSERT_TRUE(written.write(String(path.c_str())));

    Recorder rec;

    sdk::Engine engine;
    engine.subscribe(&rec);
    ASSERT_TRUE(engine.loadScene(String(path.c_str())));
    EXPECT_EQ(rec.events(), (std::vector<std::string>{"sceneUnloaded", "sceneLoaded"}));
    EXPECT_FALSE(engine.scene().findNode(String("fromFile")).isNull());
    std::remove(path.c_str());
}

// The scene reader's messages reach whoever loads a file through the engine,
// naming the file and line; a mistake the format tolerates still loads, a
// syntax error does not.
TEST(FacadeScene, MistakesInASceneFileAreReportedWithFileAndLine)
{
    const std::string path = ::testing::TempDir() + "facade_scene_test_mistakes.kfa";
    auto load = [&](const char* text) {
        // The temporary stream is flushed and closed at the end of this statement, before the
        // engine opens the file. Binary mode keeps the line ends as written.
        std::ofstream(path, std::ios::binary) << text;
        sdk::Engine engine;
        return engine.loadScene(String(path.c_str()));
    };
    {
        log_capture::LogCapture log;
        EXPECT_TRUE(load("sphere ball:\n  .radius = 1;\n  .raduis = 2;\nlambart mat;\n"));
        // The expected text ends after the input's name, so the wording that follows is left open.
        EXPECT_EQ(log.count(path + ":3: Node 'ball', input 'raduis': "), 1);
        EXPECT_EQ(log.count(path + ":4: Node type missing for 'mat': an ad hoc 'lambart' type will be created; did "
                                   "you mean 'lambert'?"),
                  1);
    }
    {
        log_capture::LogCapture log;
        EXPECT_FALSE(load("sphere ball:\n  .radius = ;\n"));
        // The line counts from 1 but the column from 0: in "  .radius = ;" twelve characters
        // precede the semicolon, giving (2,12).
        EXPECT_EQ(log.count(path + ":2: BAD TOKEN (2,12): expected '(scalar|buffer|reference)', found ';'."), 1);
    }
    std::remove(path.c_str());
}

} // namespace
