/*
 * Feeds fixed text to the memory readers of ox::os, so the expected byte counts hold on any
 * machine. The first two tests take the inputs apart: the meminfo text, then a control group's
 * limit and usage. The third hands the same texts to availableMemoryOf, which answers with the
 * least bound. Only the last test reads the running machine, so it can assert no more than bounds.
 */
#include <gtest/gtest.h>

#include <string>

#include <ox/os.h>

namespace {

namespace os = ox::os;
using ox::String;
using ox::u64;

constexpr u64 kKiB = 1024;
constexpr u64 kGiB = u64(1) << 30;
// All bits set means "no bound", both as a result of cgroupMemoryRoom and as an address-space
// limit. Being the largest u64, it cannot be the least bound while any other exists.
constexpr u64 kNone = ~u64(0);

// Free, buffers and cache add up to 13186488 kB here, not the 13126220 kB of MemAvailable, so a
// result shows which way was taken.
const char* const kMeminfo = "MemTotal:       24677816 kB\n"
                             "MemFree:         2710856 kB\n"
                             "MemAvailable:   13126220 kB\n"
                             "Buffers:           31908 kB\n"
                             "Cached:         10443724 kB\n";

TEST(OsMemoryTest, MeminfoTextGivesTheAvailableMemory)
{
    struct Case {
        const char* name;
        const char* text;
        u64 bytes;
    };
    const Case cases[] = {
        {"the estimate, not the total", kMeminfo, 13126220 * kKiB},
        {"an old kernel: free, buffers and cache", "MemTotal: 100 kB\nMemFree: 10 kB\nBuffers: 2 kB\nCached: 3 kB\n",
         15 * kKiB},
        {"a similar key is not the key", "MemAvailableX: 5 kB\nMemFree: 7 kB\n", 7 * kKiB},
        {"last line without a newline", "MemFree: 1 kB\nMemAvailable: 42 kB", 42 * kKiB},
        {"empty", "", 0},
        {"not a number", "MemAvailable: lots kB\n", 0},
        {"too large for bytes", "MemAvailable: 99999999999999999999 kB\n", 0},
        {"garbage", "\x01\x02:::\n\n:", 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(os::memAvailableOf(String(c.text)), c.bytes) << c.name;
}

TEST(OsMemoryTest, AControlGroupLimitLeavesItsRoom)
{
    struct Case {
        const char* name;
        const char* limit;
        const char* usage;
        u64 room;
    };
    // Room is limit minus usage, held at 0 where 1000 - 5000 would wrap. The older hierarchy's
    // number lies just below 2^63 and counts as no limit; an unreadable usage counts as 0.
    const Case cases[] = {
        {"two gibibytes, one used", "2147483648\n", "1073741824\n", kGiB},
        {"no limit in the unified hierarchy", "max\n", "1073741824\n", kNone},
        {"no limit in the older hierarchy", "9223372036854771712\n", "23599054848\n", kNone},
        {"no group", "", "", kNone},
        {"over the limit", "1000\n", "5000\n", 0},
        {"usage unreadable", "4096\n", "", 4096},
    };
    for (const Case& c : cases)
        EXPECT_EQ(os::cgroupMemoryRoom(String(c.limit), String(c.usage)), c.room) << c.name;
}

TEST(OsMemoryTest, TheLeastBoundIsTheAvailableMemory)
{
    struct Case {
        const char* name;
        os::MemoryReadings readings;
        u64 bytes;
    };
    // VmSize is exactly 1 GiB; the lines around it carry other values, so reading the wrong one
    // changes the result.
    const String status("Name:\ttest\nVmPeak:\t  900 kB\nVmSize:\t  1048576 kB\nVmRSS:\t 10 kB\n");
    const Case cases[] = {
        {"the machine alone", {String(kMeminfo), String(), String(), String(), kNone}, 13126220 * kKiB},
        {"a group of two gibibytes with one used",
         {String(kMeminfo), String("2147483648"), String("1073741824"), String(), kNone}, kGiB},
        {"an address-space limit of 3 GiB with 1 GiB mapped",
         {String(kMeminfo), String("max"), String("0"), status, 3 * kGiB}, 2 * kGiB},
        {"an address space already past its limit", {String(kMeminfo), String(), String(), status, kGiB / 2}, 0},
        {"nothing known without meminfo", {String(), String("4096"), String("0"), String(), kNone}, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(os::availableMemoryOf(c.readings), c.bytes) << c.name;
}

TEST(OsMemoryTest, ThisProcessHasSomeMemoryAndNoMoreThanTheMachine)
{
    const u64 available = os::availableMemory();
    EXPECT_GT(available, u64(1) << 24);
    EXPECT_LE(available, os::physicalMemory());
    EXPECT_GT(os::vmSizeOf(String(std::string("VmSize: 1 kB\n").c_str())), 0u);
}

} // namespace
