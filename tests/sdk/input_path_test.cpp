// Splitting input paths into name and index parts.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "attributes/input_path.h"
#include "input_test_support.h"

using namespace input_test;
using impl::InputPathPart;

namespace {

struct Part {
    std::string name;
    i32 kind;
    i64 index;
    bool operator==(const Part& o) const { return name == o.name && kind == o.kind && index == o.index; }
};

std::vector<Part> split(const char* path)
{
    std::vector<Part> out;
    impl::ParsedInputPath parts = impl::splitInputPath(String(path));
    for (const InputPathPart& p : parts)
        out.push_back({p.name.buf(), p.kind, p.index});
    return out;
}

void PrintTo(const Part& p, std::ostream* os) { *os << "(" << p.name << ", " << p.kind << ", " << p.index << ")"; }

} // namespace

TEST(InputPathSplit, PartsOfWellFormedPaths)
{
    struct Case {
        const char* path;
        std::vector<Part> parts;
    } cases[] = {
        {"node", {{"node", 2, -1}}},
        {"node.input", {{"node", 1, -1}, {"input", 2, -1}}},
        {"node.input.member", {{"node", 1, -1}, {"input", 3, -1}, {"member", 2, -1}}},
        {"node.input[2]", {{"node", 1, -1}, {"input", 4, -1}, {"[2]", 2, 2}}},
        {"node.input[*].member", {{"node", 1, -1}, {"input", 4, -1}, {"[*]", 3, -2}, {"member", 2, -1}}},
        {"node.input[1][2]", {{"node", 1, -1}, {"input", 4, -1}, {"[1]", 2, 1}, {"[2]", 2, 2}}},
        {"input[3]", {{"input", 1, -1}, {"[3]", 2, 3}}},
        {"node.input[2].", {{"node", 1, -1}, {"input", 4, -1}, {"[2]", 3, 2}}},
        {"a..b", {{"a", 1, -1}, {".b", 2, -1}}},
        {"Node.My Input", {{"Node", 1, -1}, {"My Input", 2, -1}}},
        {"n.a[-1]", {{"n", 1, -1}, {"a", 4, -1}, {"[-1]", 2, -1}}},
        {"", {}},
    };
    LogCapture log;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(split(c.path), c.parts);
    }
    EXPECT_TRUE(log.quiet());
}

TEST(InputPathSplit, BadIndicesAreLoggedAndMarked)
{
    struct Case {
        const char* path;
        std::vector<Part> parts;
    } cases[] = {
        {"n.a[x].b", {{"n", 1, -1}, {"a", 4, -1}, {"[x]", 3, -3}, {"b", 2, -1}}},
        {"n.a[]", {{"n", 1, -1}, {"a", 4, -1}, {"[]", 2, -3}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        LogCapture log;
        EXPECT_EQ(split(c.path), c.parts);
        EXPECT_TRUE(log.has(std::string("Invalid element index in path: ") + c.path));
    }
    // A stray ']' is harmless: marked as a bad index, the rest still split.
    LogCapture log;
    std::vector<Part> parts = split("n.a]b");
    ASSERT_EQ(parts.size(), 3u);
    EXPECT_EQ(parts[1].index, InputPathPart::kBadIndex);
    EXPECT_EQ(parts[2], (Part{"b", 2, -1}));
}

TEST(InputPathSplit, IsLastMarksTheFinalPart)
{
    impl::ParsedInputPath parts = impl::splitInputPath(String("n.a[1].b"));
    ASSERT_EQ(parts.size(), 4u);
    EXPECT_FALSE(parts.isLast(2));
    EXPECT_TRUE(parts.isLast(3));
}
