// The links scene readers make once a file is read: a chain thousands of
// transforms deep reads whole from text and binary files, and a file whose
// links close cycles is answered link by link exactly as the setters answer
// on their own, with the same messages.

#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <ox/file.h>

#include "attributes/output.h"
#include "files/kfa.h"
#include "files/kfx.h"
#include "graph/pending_links.h"
#include "scene_test_support.h"

using namespace scene_test;

namespace {

namespace impl = ox::tovra_sdk::impl;

constexpr int kRefs = 3;

// "thing": three node-valued inputs ref0..ref2, a Real input in and a Real
// output out, so things link by reference and by connection.
void defineThing(Scene& scene)
{
    Node def = scene.defineNode("thing");
    for (int r = 0; r < kRefs; ++r)
        def.createInput(("ref" + std::to_string(r)).c_str(), AttrType::Node);
    def.createInput("in", AttrType::Real);
    implOf(def)->createOutput("out", AttrType::Real);
}

bool parse(Scene& scene, const std::string& text)
{
    impl::DisableUndoAndEvents quiet(implOf(scene));
    return impl::parseKfa(implOf(scene), String(text.c_str(), text.size()));
}

impl::Node* held(impl::Node* node, const std::string& input)
{
    return impl::nodeValue(node->input(String(input.c_str())));
}

impl::Node* feeding(impl::Node* node)
{
    impl::Output* out = static_cast<impl::Output*>(node->input(String("in"))->output());
    return out ? out->ownerNode() : nullptr;
}

std::string tempPath(const char* name)
{
    return ::testing::TempDir() + "reader_links_test_" + std::to_string(::getpid()) + "_" + name;
}

// A chain t0 -> t1 -> ... -> t<depth-1> by reference (ref0) and, alongside,
// by connection (t<i>.in fed by t<i+1>.out), the top first as a person
// writes it.
std::string chainText(int depth)
{
    std::string t;
    for (int i = 0; i < depth; ++i)
        t += "thing t" + std::to_string(i) + ";\n";
    for (int i = 0; i + 1 < depth; ++i) {
        const std::string next = "t" + std::to_string(i + 1);
        t += "t" + std::to_string(i) + ".ref0 = " + next + ";\n";
        t += "t" + std::to_string(i) + ".in |= " + next + ".out;\n";
    }
    return t;
}

void expectChain(Scene& scene, int depth)
{
    for (int i = 0; i < depth; ++i) {
        impl::Node* node = implOf(scene.findNode(("t" + std::to_string(i)).c_str()));
        ASSERT_TRUE(node) << i;
        impl::Node* next = i + 1 < depth ? implOf(scene.findNode(("t" + std::to_string(i + 1)).c_str())) : nullptr;
        ASSERT_EQ(held(node, "ref0"), next) << i;
        ASSERT_EQ(feeding(node), next) << i;
    }
}

constexpr int kChain = 3000;

TEST(ReaderLinks, ADeepChainReadsWholeFromTextAndBinaryFiles)
{
    Scene scene;
    defineThing(scene);
    {
        LogCapture log;
        ASSERT_TRUE(parse(scene, chainText(kChain)));
        EXPECT_TRUE(log.quiet()) << log.messages.back();
    }
    expectChain(scene, kChain);

    // Written back, dependencies come first: the other order of resolving.
    for (const char* name : {"chain.kfa", "chain.kfx"}) {
        SCOPED_TRACE(name);
        const std::string path = tempPath(name);
        ASSERT_TRUE(scene.write(path.c_str()));
        Scene again;
        defineThing(again);
        LogCapture log;
        ASSERT_TRUE(again.read(path.c_str()));
        EXPECT_TRUE(log.quiet()) << log.messages.back();
        expectChain(again, kChain);
        std::remove(path.c_str());
    }
}

// Each text ends in a link that would close a cycle; the messages are those
// of the setters, then the reader's line.
TEST(ReaderLinks, ALinkThatClosesACycleIsRefusedWithItsMessages)
{
    const struct {
        const char* text;
        std::vector<std::string> errors;
    } cases[] = {
        {"thing a;\nthing b;\na.ref0 = b;\nb.ref0 = a;\n",
         {"Cannot assign 'a' to 'b.ref0', as it would create a cycle.",
          "<text>:4: Node 'b', input 'ref0': cannot refer to node 'a'; it keeps its value."}},
        {"thing a;\na.ref1 = a;\n",
         {"Cannot assign 'a' to itself at 'a.ref1'.",
          "<text>:2: Node 'a', input 'ref1': cannot refer to node 'a'; it keeps its value."}},
        {"thing a;\nthing b;\na.in |= b.out;\nb.in |= a.out;\n",
         {"Cannot connect 'b.in' to 'a.out', it would create a cycle.",
          "<text>:4: Node 'b', input 'in': cannot be connected to 'a.out'; it stays unconnected."}},
        // Connections are made first, so the reference is the one refused.
        {"thing a;\nthing b;\na.ref0 = b;\nb.in |= a.out;\n",
         {"Cannot assign 'b' to 'a.ref0', as it would create a cycle.",
          "<text>:3: Node 'a', input 'ref0': cannot refer to node 'b'; it keeps its value."}},
        // Three nodes around, the last link given first.
        {"thing a;\nthing b;\nthing c;\nc.ref2 = a;\na.ref0 = b;\nb.ref1 = c;\n",
         {"Cannot assign 'c' to 'b.ref1', as it would create a cycle.",
          "<text>:6: Node 'b', input 'ref1': cannot refer to node 'c'; it keeps its value."}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        Scene scene;
        defineThing(scene);
        LogCapture log;
        EXPECT_TRUE(parse(scene, c.text));
        EXPECT_EQ(log.errors(), c.errors);
    }
}

TEST(ReaderLinks, TheLinkClosingALongChainIntoACycleIsTheOneRefused)
{
    Scene scene;
    defineThing(scene);
    const std::string last = "t" + std::to_string(kChain - 1);
    LogCapture log;
    ASSERT_TRUE(parse(scene, chainText(kChain) + last + ".ref1 = t0;\n"));
    expectChain(scene, kChain);
    EXPECT_EQ(held(implOf(scene.findNode(last.c_str())), "ref1"), nullptr);
    ASSERT_EQ(log.errors().size(), 2u);
    EXPECT_EQ(log.errors()[0], "Cannot assign 't0' to '" + last + ".ref1', as it would create a cycle.");
}

// Random links among a few nodes, many of them closing cycles, read at once
// and made one by one through the plain setters in the reader's order
// (connections, then references, each by line, the last statement for an
// input winning): both end with the same links.
TEST(ReaderLinks, ManyCyclesEndAsWhenLinkedOneByOne)
{
    constexpr int kNodes = 30;
    std::mt19937 random(1234);
    for (int round = 0; round < 20; ++round) {
        SCOPED_TRACE(round);
        std::string nodes;
        for (int i = 0; i < kNodes; ++i)
            nodes += "thing n" + std::to_string(i) + ";\n";
        struct Link {
            int from, input, to; // input kRefs: the connection of "in"
        };
        std::vector<Link> links;
        std::string text = nodes;
        for (int k = 0; k < 90; ++k) {
            const Link l{int(random() % kNodes), int(random() % (kRefs + 1)), int(random() % kNodes)};
            links.push_back(l);
            const std::string from = "n" + std::to_string(l.from), to = "n" + std::to_string(l.to);
            text += l.input == kRefs ? from + ".in |= " + to + ".out;\n"
                                     : from + ".ref" + std::to_string(l.input) + " = " + to + ";\n";
        }
        Scene read;
        defineThing(read);
        EXPECT_TRUE(parse(read, text));

        Scene oneByOne;
        defineThing(oneByOne);
        ASSERT_TRUE(parse(oneByOne, nodes));
        auto node = [&oneByOne](int i) { return implOf(oneByOne.findNode(("n" + std::to_string(i)).c_str())); };
        std::vector<bool> last(links.size(), true);
        for (size_t k = 0; k < links.size(); ++k)
            for (size_t later = k + 1; later < links.size(); ++later)
                if (links[later].from == links[k].from && links[later].input == links[k].input)
                    last[k] = false;
        {
            LogCapture quiet;
            for (bool connections : {true, false})
                for (size_t k = 0; k < links.size(); ++k) {
                    const Link& l = links[k];
                    if (!last[k] || (l.input == kRefs) != connections)
                        continue;
                    impl::Node* from = node(l.from);
                    if (connections)
                        from->input(String("in"))->connect(node(l.to)->output(String("out")));
                    else
                        from->input(String(("ref" + std::to_string(l.input)).c_str()))->setNode(node(l.to));
                }
        }
        for (int i = 0; i < kNodes; ++i) {
            impl::Node* a = implOf(read.findNode(("n" + std::to_string(i)).c_str()));
            impl::Node* b = node(i);
            auto nameOf = [](impl::Node* n) { return n ? std::string(n->name().buf()) : std::string("-"); };
            for (int r = 0; r < kRefs; ++r) {
                const std::string input = "ref" + std::to_string(r);
                EXPECT_EQ(nameOf(held(a, input)), nameOf(held(b, input))) << "n" << i << "." << input;
            }
            EXPECT_EQ(nameOf(feeding(a)), nameOf(feeding(b))) << "n" << i << ".in";
        }
    }
}

// The batch's answers follow links made outside it meanwhile (as a node
// type's changed procedure may make), and links it was not told of.
TEST(ReaderLinks, ABatchSeesLinksMadeOutsideIt)
{
    Scene scene;
    defineThing(scene);
    ASSERT_TRUE(parse(scene, "thing a;\nthing b;\nthing c;\n"));
    impl::Node* a = implOf(scene.findNode("a"));
    impl::Node* b = implOf(scene.findNode("b"));
    impl::Node* c = implOf(scene.findNode("c"));
    impl::PendingLinks links(implOf(scene));
    links.add(a, b);
    links.add(c, a);
    EXPECT_FALSE(links.closesCycle(a, b));
    ASSERT_TRUE(a->input(String("ref0"))->setNode(b, &links));
    // b comes to depend on c outside the batch: c on a would now close a loop.
    ASSERT_TRUE(b->input(String("ref0"))->setNode(c));
    EXPECT_TRUE(links.closesCycle(c, a));
    LogCapture log;
    EXPECT_FALSE(c->input(String("ref0"))->setNode(a, &links));
    EXPECT_EQ(log.errors(), std::vector<std::string>{"Cannot assign 'a' to 'c.ref0', as it would create a cycle."});
    // Links the batch was not told of are answered exactly too.
    EXPECT_TRUE(links.closesCycle(c, b));
    EXPECT_FALSE(links.closesCycle(a, c));
}

} // namespace
