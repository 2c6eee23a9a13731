// The queue of live-scene changes: arrival order, the coalescing of repeated
// changes of one input, and a bounded size under a long drag.

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <tovra_sdk/tovra_sdk.h>

#include "engine/facade/change_queue.h"

namespace {

namespace sdk = ox::tovra_sdk;
using ox::String;
using sdk::ipr::ChangeKind;
using sdk::ipr::ChangeQueue;
using sdk::ipr::ChangeRecord;
using sdk::ipr::inputRecord;
using sdk::ipr::nodeRecord;

// Two nodes of the same type, so records of equally named inputs differ only in the node they
// belong to. The definitions are loaded before the first node is created.
struct Fixture {
    Fixture()
    {
        scene.loadDefs(String());
        a = scene.createNode(String("lambert"), String("a"));
        b = scene.createNode(String("lambert"), String("b"));
    }
    sdk::Input in(const sdk::Node& n, const char* name) { return sdk::Node(n).input(String(name)); }
    sdk::Scene scene;
    sdk::Node a, b;
};

// "kind path" of every record taken, in order.
std::vector<std::string> texts(std::vector<ChangeRecord> records)
{
    std::vector<std::string> out;
    for (const ChangeRecord& r : records) {
        // The kind is printed as its enumerator's number: 2 is NodeRemoved, 6 InputChanged, 7
        // InputConnected. Reordering ChangeKind breaks the expected texts below.
        std::string t = std::to_string(static_cast<int>(r.kind)) + " ";
        // A node record carries no input, so the node's name stands in for the path.
        t += r.input ? r.path.buf() : r.node.name().buf();
        out.push_back(t);
    }
    return out;
}

TEST(ChangeQueue, KeepsArrivalOrderAndMovesARepeatedChangeToItsLatestPlace)
{
    Fixture f;
    ChangeQueue q;
    const sdk::Input ar = f.in(f.a, "reflectance");
    const sdk::Input br = f.in(f.b, "reflectance");
    q.push(inputRecord(ChangeKind::InputChanged, ar));
    q.push(inputRecord(ChangeKind::InputChanged, br));
    q.push(inputRecord(ChangeKind::InputConnected, ar));
    q.push(nodeRecord(ChangeKind::NodeRemoved, f.b));
    q.push(inputRecord(ChangeKind::InputChanged, ar));
    // Five pushes leave four records: the last change of a.reflectance drops the first one and
    // goes to the end, behind the connection and the removal that arrived in between.
    EXPECT_EQ(q.size(), 4u);
    EXPECT_EQ(texts(q.take()), (std::vector<std::string>{"6 b.reflectance", "7 a.reflectance", "2 b",
                                                          "6 a.reflectance"}));
    EXPECT_TRUE(q.empty());
    // Taking hands over the whole content, so a second take finds nothing.
    EXPECT_TRUE(q.take().empty());
}

TEST(ChangeQueue, OnlyInputChangesOfOneInputCoalesce)
{
    Fixture f;
    ChangeQueue q;
    const sdk::Input ar = f.in(f.a, "reflectance");
    // Connections, additions, removals and node changes all stay, however
    // often they repeat.
    for (int i = 0; i < 3; ++i) {
        q.push(inputRecord(ChangeKind::InputConnected, ar));
        q.push(inputRecord(ChangeKind::InputAdded, ar));
        q.push(inputRecord(ChangeKind::InputRemoved, ar));
        q.push(nodeRecord(ChangeKind::NodeAdded, f.a));
    }
    // Three rounds of four kinds, none merged: 3 * 4 = 12.
    EXPECT_EQ(q.size(), 12u);
    // Two inputs of one node are two inputs.
    const sdk::Node light = f.scene.createNode(String("areaLight"), String("light"));
    q.push(inputRecord(ChangeKind::InputChanged, f.in(light, "sizeX")));
    q.push(inputRecord(ChangeKind::InputChanged, f.in(light, "sizeY")));
    // Coalescing goes by input and not by node, so sizeX and sizeY add one record each: 12 + 2 =
    // 14.
    EXPECT_EQ(q.size(), 14u);
}

TEST(ChangeQueue, ALongDragStaysOneRecordAndClearReleasesEverything)
{
    Fixture f;
    ChangeQueue q;
    const sdk::Input ar = f.in(f.a, "reflectance");
    const sdk::Input br = f.in(f.b, "reflectance");
    q.push(inputRecord(ChangeKind::InputChanged, br));
    for (int i = 0; i < 100000; ++i)
        q.push(inputRecord(ChangeKind::InputChanged, ar));
    // The size is bounded by the number of distinct inputs changed, not by the number of changes.
    EXPECT_EQ(q.size(), 2u);
    EXPECT_EQ(texts(q.take()), (std::vector<std::string>{"6 b.reflectance", "6 a.reflectance"}));

    q.push(inputRecord(ChangeKind::InputChanged, ar));
    q.clear();
    EXPECT_TRUE(q.empty());
    // After a clear the input queues afresh.
    q.push(inputRecord(ChangeKind::InputChanged, ar));
    // If clear() emptied the records but kept the memory of queued inputs, this push would count
    // as a repeat of a record that is gone.
    EXPECT_EQ(q.size(), 1u);
}

TEST(ChangeQueue, ARecordTakesThePlaceOfItsInputAsItArrived)
{
    Fixture f;
    sdk::Node x = f.scene.createNode(String("xform"), String("x"));
    sdk::Input children = x.input(String("children"));
    for (int i = 0; i < 3; ++i)
        children.appendElement();
    // Indices start at zero, so this is the last of the three elements. The handle follows its
    // element when the list shifts, while the record holds texts taken when it was made.
    const sdk::Input third = children.input(ox::u64(2));
    const ChangeRecord before = inputRecord(ChangeKind::InputChanged, third);
    EXPECT_EQ(std::string(before.path.buf()), "x.children[2]");
    EXPECT_EQ(std::string(before.parentPath.buf()), "x.children");
    EXPECT_EQ(before.parent, sdk::ipr::ParentKind::array);
    EXPECT_EQ(before.parentCount, 3u);
    // The element moves up when one before it leaves; the record keeps
    // where the change was made.
    children.removeInput(ox::u64(0));
    // Removing element 0 shifts index 2 to 1, and the live handle reports the new place.
    EXPECT_EQ(std::string(third.path().buf()), "x.children[1]");
    EXPECT_EQ(std::string(before.path.buf()), "x.children[2]");
}

} // namespace
