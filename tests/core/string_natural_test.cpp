/*
 * Checks how a name splits into a base and a trailing number, and how that split decides
 * comparison and list sorting. The table tests send each row through the related calls, so
 * splitSeq must agree with seqBase and seqValue, and the member compareNatural with the static
 * one. The sorting tests turn lists into standard strings through texts(), so that a whole order
 * is compared in one step.
 */
#include <ox/string.h>
#include <ox/string_vector.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

// All 64 bits set. It stands for "no number" and is also the largest number a name can carry, so
// only the found flag tells "frame" from "a18446744073709551615".
constexpr ox::u64 kNoSeq = ~ox::u64(0);

std::vector<std::string> texts(const ox::StringVector& list)
{
    std::vector<std::string> out;
    for (const ox::String& s : list)
        out.emplace_back(s.buf(), s.len());
    return out;
}

struct SeqCase {
    const char* text;
    bool found;
    const char* base;
    ox::u64 seq;
};

TEST(StringNatural, SplitSeq)
{
    const SeqCase cases[] = {
        {"frame12", true, "frame", 12},
        {"12", true, "", 12},
        {"a007", true, "a", 7},
        {"v2x10", true, "v2x", 10},
        {"frame", false, "frame", kNoSeq},
        {"", false, "", kNoSeq},
        {"a18446744073709551615", true, "a", kNoSeq}, // the largest value itself
    };
    for (const auto& c : cases) {
        // Both outputs start with values that no row expects together, so a split that fails
        // without writing them is noticed: "frame" must replace "stale" with the whole text and 0
        // with kNoSeq.
        ox::String base("stale");
        ox::u64 seq = 0;
        const ox::String text(c.text);
        EXPECT_EQ(text.splitSeq(base, seq), c.found) << c.text;
        EXPECT_EQ(base, ox::String(c.base)) << c.text;
        EXPECT_EQ(seq, c.seq) << c.text;
        EXPECT_EQ(text.seqBase(), ox::String(c.found ? c.base : c.text)) << c.text;
        EXPECT_EQ(text.seqValue(), c.found ? c.seq : kNoSeq) << c.text;
    }
}

struct OrderCase {
    const char* a;
    const char* b;
    int result;
};

TEST(StringNatural, CompareNatural)
{
    const OrderCase cases[] = {
        {"file9", "file10", -1}, // byte order would say 1
        {"file10", "file9", 1},
        {"file10", "file10", 0},
        {"file007", "file7", 0}, // same number, different text
        {"file", "file1", -1},   // a plain name before its numbered forms
        {"file1", "file", 1},
        {"File", "file1", -1},
        {" a ", "a", 0},         // blanks at the ends do not count
        {"ABC", "abc", 0},
        {"File2", "file10", 1},  // bases differ in case: plain case-insensitive bytes
        {"a9b", "a10b", 1},      // only a trailing number counts as a number
        {"alpha", "beta", -1},
        {"", "a", -1},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ox::String(c.a).compareNatural(ox::String(c.b)), c.result) << c.a << " vs " << c.b;
        EXPECT_EQ(ox::String::compareNatural(c.a, c.b), c.result) << c.a << " vs " << c.b;
    }
    // A null pointer compares as the empty text, so it ties with "" and sorts before "a".
    EXPECT_EQ(ox::String::compareNatural(nullptr, ""), 0);
    EXPECT_EQ(ox::String::compareNatural(nullptr, "a"), -1);
}

TEST(StringNatural, SortInPlace)
{
    ox::StringVector list{ox::String("file10"), ox::String("file9"), ox::String("file1")};
    // The copy shares its elements with list, so the sort below must show through sameList too.
    const ox::StringVector sameList = list;
    list.sort(false, false);
    EXPECT_EQ(texts(sameList), (std::vector<std::string>{"file1", "file9", "file10"})) << "sorting changes the shared list";

    // With the second argument true the digits count as plain characters: "file10" goes before
    // "file9" because '1' is below '9'.
    list.sort(false, true);
    EXPECT_EQ(texts(list), (std::vector<std::string>{"file1", "file10", "file9"}));

    ox::StringVector empty;
    empty.sort(false, false);
    EXPECT_EQ(empty.size(), 0u);
}

TEST(StringNatural, SortedLeavesTheOriginal)
{
    const ox::StringVector list{ox::String("b2"), ox::String("B"), ox::String("a")};
    const ox::StringVector copy = list.sorted(false, false);
    EXPECT_EQ(texts(list), (std::vector<std::string>{"b2", "B", "a"}));
    EXPECT_EQ(texts(copy), (std::vector<std::string>{"a", "B", "b2"}));
}

// The natural order is not transitive across case ("a9" < "a10" < "A9" while
// "A9" ties with "a9"); sorting many such names must still only permute them.
TEST(StringNatural, SortSurvivesInconsistentOrder)
{
    ox::StringVector list;
    std::vector<std::string> expected;
    // 37 and 23 share no factor, so n runs through 0 to 22 in mixed order, then repeats and yields
    // duplicates. Odd i gives "a", even i "A", and every fifth name has no number: i = 1 gives
    // "a14", i = 5 gives "a".
    for (int i = 0; i < 300; ++i) {
        const int n = (i * 37) % 23;
        const std::string name = std::string(i % 2 ? "a" : "A") + (i % 5 ? std::to_string(n) : "");
        list.push_back(ox::String(name.c_str()));
        expected.push_back(name);
    }
    list.sort(false, false);
    std::vector<std::string> got = texts(list);
    // Byte order is consistent where the natural order is not. Sorting both sides by it compares
    // them as multisets, so a lost or doubled name fails the test whatever order list.sort chose.
    std::sort(got.begin(), got.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(got, expected);
}

} // namespace
