// Callbacks and their removal, the ownership ledger, timers and idle work only
// inside the event pump, the main-thread check and forced hash collisions.
#include "host_fixture.h"

#include <maya/MDrawRegistry.h>
#include <maya/MEventMessage.h>
#include <maya/MGlobal.h>
#include <maya/MMessage.h>
#include <maya/MNodeMessage.h>
#include <maya/MObjectHandle.h>
#include <maya/MPxCommand.h>
#include <maya/MPxDragAndDropBehavior.h>
#include <maya/MPxRenderer.h>
#include <maya/MSceneMessage.h>
#include <maya/MTimerMessage.h>

#include <thread>

namespace {

// Callbacks get no test object, so count and tick report through these two globals. SetUp zeroes
// both before each test; without that, totals from one test would leak into the exact counts the
// next one expects.
int g_fired = 0;
MCallbackId g_seenId = 0;

void count(void*)
{
    ++g_fired;
    // Read while the callback runs, since currentCallbackId answers zero once it has returned. The
    // copy lets a test compare the id afterwards.
    g_seenId = MMessage::currentCallbackId();
}

void tick(float, float, void*) { ++g_fired; }

void* makeCommand() { return new MPxCommand; }
void* makeBehavior() { return new MPxDragAndDropBehavior; }
void* makeRenderer() { return new MPxRenderer; }
// A null override is enough here: the test registers and deregisters this creator and never asks
// it for an override.
MHWRender::MPxSurfaceShadingNodeOverride* makeOverride(const MObject&) { return nullptr; }

class RegistrationsTest : public HostTest {
protected:
    void SetUp() override
    {
        // The base set-up runs first, so anything it happens to fire is wiped by the resets below
        // and each test starts at zero.
        HostTest::SetUp();
        g_fired = 0;
        g_seenId = 0;
    }
};

TEST_F(RegistrationsTest, RemovedCallbacksStopFiringAndCannotBeRemovedTwice)
{
    MStatus status;
    const MCallbackId id = MSceneMessage::addCallback(MSceneMessage::kAfterNew, count, nullptr, &status);
    ASSERT_TRUE(status);
    ASSERT_NE(id, 0u);
    tovra_host::newScene();
    EXPECT_EQ(g_fired, 1);
    EXPECT_EQ(g_seenId, id) << "currentCallbackId answers the running callback";
    EXPECT_TRUE(MMessage::removeCallback(id));
    // The second new scene is the proof of removal: the count stays at 1 only if the callback is
    // really gone, whatever removeCallback answered.
    tovra_host::newScene();
    EXPECT_EQ(g_fired, 1);
    EXPECT_FALSE(MMessage::removeCallback(id));
    EXPECT_FALSE(MMessage::currentCallbackId()) << "no callback is running";
}

TEST_F(RegistrationsTest, EveryKindOfRegistrationIsInTheLedgerUntilReleased)
{
    MFnPlugin fn(plugin);
    MObject node = tovra_host::createNode("transform", "t");
    const MCallbackId named = MNodeMessage::addNameChangedCallback(node, [](MObject&, const MString&, void*) {});
    const MCallbackId event = MEventMessage::addEventCallback("SelectionChanged", count);
    const MCallbackId timer = MTimerMessage::addTimerCallback(0.5f, tick);
    ASSERT_TRUE(fn.registerCommand("hostProbe", makeCommand));
    ASSERT_TRUE(fn.registerDragAndDropBehavior("hostProbeBehavior", makeBehavior));
    ASSERT_TRUE(fn.registerRenderer("HostProbe", makeRenderer));
    ASSERT_TRUE(MHWRender::MDrawRegistry::registerSurfaceShadingNodeOverrideCreator("drawdb/shader/surface/probe",
        "probeOverride", makeOverride));
    // Three callbacks (name change, event, timer) and four plug-in registrations (command,
    // behavior, renderer, override creator) make seven. The node created above is not a
    // registration and adds nothing.
    EXPECT_EQ(tovra_host::ledger().size(), 7u);
    EXPECT_FALSE(tovra_host::ledgerIsEmpty());
    // The refused duplicate must not add a record either: one deregisterCommand below has to be
    // enough to leave the ledger empty.
    EXPECT_FALSE(fn.registerCommand("hostProbe", makeCommand)) << "a command name is registered once";

    EXPECT_TRUE(MMessage::removeCallback(named));
    EXPECT_TRUE(MMessage::removeCallback(event));
    EXPECT_TRUE(MMessage::removeCallback(timer));
    EXPECT_TRUE(fn.deregisterCommand("hostProbe"));
    EXPECT_TRUE(fn.deregisterDragAndDropBehavior("hostProbeBehavior"));
    EXPECT_TRUE(fn.deregisterRenderer("HostProbe"));
    EXPECT_TRUE(MHWRender::MDrawRegistry::deregisterSurfaceShadingNodeOverrideCreator("drawdb/shader/surface/probe",
        "probeOverride"));
    EXPECT_TRUE(tovra_host::ledgerIsEmpty());
    EXPECT_TRUE(tovra_host::ledger().empty());
    EXPECT_FALSE(fn.deregisterRenderer("HostProbe")) << "releasing twice is a failure the caller sees";
}

TEST_F(RegistrationsTest, TimersAndIdleWorkRunOnlyInsideThePump)
{
    // Idle and timer callbacks both add to g_fired. The first half second gives one idle call, 1
    // in all. The second completes the one-second period, so idle and timer bring it to 3. Ten
    // more seconds add one of each, not ten timer calls, giving 5.
    const MCallbackId timer = MTimerMessage::addTimerCallback(1.0f, tick);
    const MCallbackId idle = MEventMessage::addEventCallback("idle", count);
    ASSERT_TRUE(MGlobal::executeCommandOnIdle("print \"later\""));
    EXPECT_EQ(g_fired, 0);
    EXPECT_EQ(tovra_host::pendingIdleCommands().size(), 1u);
    tovra_host::pumpEvents(0.5);
    EXPECT_EQ(g_fired, 1) << "the idle event, not yet the timer";
    EXPECT_TRUE(tovra_host::pendingIdleCommands().empty());
    // The queue being empty does not show that the command ran; finding it last in the MEL history
    // does.
    EXPECT_EQ(tovra_host::melHistory().back(), "print \"later\"");
    tovra_host::pumpEvents(0.5);
    EXPECT_EQ(g_fired, 3) << "idle again and the timer now due";
    tovra_host::pumpEvents(10.0);
    EXPECT_EQ(g_fired, 5) << "a late timer fires once per pump";
    // The removal results are not checked here. The last pump shows their effect, because the
    // count stays at 5.
    MMessage::removeCallback(timer);
    MMessage::removeCallback(idle);
    tovra_host::pumpEvents(10.0);
    EXPECT_EQ(g_fired, 5);
}

TEST_F(RegistrationsTest, InjectedFailuresStopRegistrationsWithoutLeavingRecords)
{
    // Failures are keyed by the API function's name and set before the calls they affect. With 1,
    // 1 the first registerCommand passes and the next one fails; without those numbers, the first
    // addCallback below fails.
    tovra_host::injectFailure("MFnPlugin::registerCommand", MS::kFailure, 1, 1);
    tovra_host::injectFailure("MSceneMessage::addCallback", MS::kInsufficientMemory);
    MFnPlugin fn(plugin);
    EXPECT_TRUE(fn.registerCommand("first", makeCommand));
    EXPECT_FALSE(fn.registerCommand("second", makeCommand)) << "the second call fails";
    MStatus status;
    EXPECT_EQ(MSceneMessage::addCallback(MSceneMessage::kAfterOpen, count, nullptr, &status), 0u);
    EXPECT_EQ(status.statusCode(), MS::kInsufficientMemory);
    // Only the successful command has a record. This is an ASSERT because front() on an empty
    // ledger would be undefined behaviour.
    ASSERT_EQ(tovra_host::ledger().size(), 1u);
    EXPECT_EQ(tovra_host::ledger().front().name, "first");
    fn.deregisterCommand("first");
}

TEST_F(RegistrationsTest, MainThreadOnlyCallsFromAnotherThreadAreRecorded)
{
    std::thread worker([] {
        MGlobal::displayInfo("from a worker");
        MEventMessage::addEventCallback("idle", count);
    });
    // The join comes before the list is read, so the worker has finished both calls and their
    // order is settled.
    worker.join();
    const std::vector<std::string> violations = tovra_host::threadViolations();
    ASSERT_EQ(violations.size(), 2u);
    // displayInfo is recorded under the shorter name "MGlobal::display", so tests must match that
    // text rather than the method called.
    EXPECT_EQ(violations[0], "MGlobal::display");
    EXPECT_EQ(violations[1], "MEventMessage::addEventCallback");
    tovra_host::resetHost(); // the fixture asserts none are left
    EXPECT_TRUE(tovra_host::threadViolations().empty());
    // The same call that was recorded from the worker is accepted here, so the thread decides, not
    // the function.
    MGlobal::displayInfo("from the main thread");
    EXPECT_TRUE(tovra_host::threadViolations().empty());
}

TEST_F(RegistrationsTest, ForcedHashCodesMakeDistinctNodesCollide)
{
    MObject first = tovra_host::createNode("transform");
    MObject second = tovra_host::createNode("transform");
    EXPECT_NE(MObjectHandle(first).hashCode(), MObjectHandle(second).hashCode());
    // The forced code is state of the whole host and applies to every node. Each check builds a
    // new MObjectHandle, so none relies on a handle made before the change.
    tovra_host::forceHashCode(42u);
    EXPECT_EQ(MObjectHandle(first).hashCode(), 42u);
    EXPECT_EQ(MObjectHandle(second).hashCode(), 42u);
    EXPECT_NE(MObjectHandle(first), MObjectHandle(second)) << "handles still compare by object";
    // An empty optional ends the forcing, and nodes answer with their own codes again.
    tovra_host::forceHashCode(std::nullopt);
    EXPECT_NE(MObjectHandle(first).hashCode(), 42u);
}

} // namespace
