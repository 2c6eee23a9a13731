// GPU buffers, pairs, fills and copies on the processor device, under the
// validation layer.

#include "gpu_context_support.h"

#include <bit>
#include <limits>
#include <stdexcept>

#include "log_capture_support.h"

namespace {

using namespace ox::tovra;
using gpu_test::GpuContextTest;
using log_capture::LogCapture;
using ox::i32;
using ox::u32;
using ox::u64;

using GpuBufferTest = GpuContextTest;

TEST(GpuBufferUsage, RequestFlagsBecomeVulkanUsage)
{
    constexpr u32 src = VK_BUFFER_USAGE_TRANSFER_SRC_BIT, dst = VK_BUFFER_USAGE_TRANSFER_DST_BIT;
    constexpr u32 storage = VK_BUFFER_USAGE_STORAGE_BUFFER_BIT, uniform = VK_BUFFER_USAGE_UNIFORM_BUFFER_BIT;
    // Each pair holds request flags and the usage expected for them. Combined bits add up: 12 is 8
    // | 4 and gives storage with both transfer directions, 18 is 16 | 2 and gives uniform with the
    // destination bit only.
    const std::pair<u32, u32> cases[] = {
        {0, 0},           {2, dst},           {4, src | dst}, {6, dst}, // 2 wins over 4
        {8, storage},     {12, storage | src | dst},          {16, uniform},
        {18, uniform | dst}, {24, storage | uniform},
    };
    for (const auto& [flags, usage] : cases)
        EXPECT_EQ(gpuBufferUsage(flags), usage) << flags;
}

TEST_F(GpuBufferTest, ADataBufferRecordsItsRequestAndIsEmptyAgainAfterDestroy)
{
    GpuBuffer b;
    ASSERT_TRUE(b.create(ctx(), 1001, kGpuDataBuffer, kGpuDeviceMemory));
    EXPECT_EQ(b.count, 1001u);
    EXPECT_EQ(b.byteSize(), 4004u);
    EXPECT_EQ(b.usage, u32(VK_BUFFER_USAGE_TRANSFER_SRC_BIT | VK_BUFFER_USAGE_TRANSFER_DST_BIT |
                           VK_BUFFER_USAGE_STORAGE_BUFFER_BIT));
    EXPECT_EQ(b.memoryFlags, kGpuDeviceMemory);
    EXPECT_EQ(b.context, ctx());
    EXPECT_NE(b.buffer, VK_NULL_HANDLE);
    EXPECT_NE(b.memory, VK_NULL_HANDLE);
    EXPECT_EQ(b.descriptor.buffer, b.buffer);
    EXPECT_EQ(b.descriptor.offset, 0u);
    // The descriptor spans the buffer from offset 0 to its end, whatever the count, so it can be
    // bound as it stands.
    EXPECT_EQ(b.descriptor.range, VK_WHOLE_SIZE);
    EXPECT_GT(b.alignment, 0u);
    EXPECT_EQ(b.mapped, nullptr);
    EXPECT_EQ(b.descriptorType, u32(VK_DESCRIPTOR_TYPE_STORAGE_BUFFER));
    b.destroy();
    EXPECT_TRUE(b.empty());
    EXPECT_EQ(b.memory, VK_NULL_HANDLE);
    b.destroy(); // twice is harmless
}

TEST_F(GpuBufferTest, AUniformBlockOfFourIs64BytesMappedOnceAndBoundAsUniform)
{
    GpuBuffer b;
    ASSERT_TRUE(b.create16(ctx(), 4, kGpuUniformBuffer, kGpuUniformMemory));
    EXPECT_EQ(b.byteSize(), 64u);
    EXPECT_EQ(b.descriptorType, u32(VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER));
    EXPECT_EQ(b.usage, u32(VK_BUFFER_USAGE_UNIFORM_BUFFER_BIT | VK_BUFFER_USAGE_TRANSFER_DST_BIT));
    ASSERT_TRUE(b.map());
    void* first = b.mapped;
    ASSERT_NE(first, nullptr);
    // Vulkan forbids mapping memory that is already mapped, so a second map has to succeed by
    // keeping the pointer of the first.
    EXPECT_TRUE(b.map());
    EXPECT_EQ(b.mapped, first) << "mapped once";
    std::memset(b.mapped, 0x5a, 64);
    b.unmap();
    EXPECT_EQ(b.mapped, nullptr);
    b.destroy();
}

// Odd counts, one word and a count that is no multiple of a work group: the
// host's words reach the device half and come back.
TEST_F(GpuBufferTest, PairsCarryWordsUpAndBackAtAnyCount)
{
    for (const i32 count : {1, 3, 127, 1001}) {
        GpuBufferPair pair;
        ASSERT_TRUE(pair.create(ctx(), count, kGpuDataBuffer)) << count;
        EXPECT_EQ(pair.count, count);
        EXPECT_EQ(pair.flags, kGpuDataBuffer);
        EXPECT_EQ(pair.byteSize(), u64(count) * 4);
        EXPECT_EQ(pair.device.mapped, nullptr);
        EXPECT_EQ(pair.device.memoryFlags, kGpuDeviceMemory);
        EXPECT_EQ(pair.staging.memoryFlags, kGpuStagingMemory);
        ASSERT_NE(pair.data(), nullptr);
        u32* words = static_cast<u32*>(pair.data());
        // The odd multiplier gives every index a different word, 0x01000193 for the first and
        // 0x02000326 for the second, so a shifted or repeated element shows up.
        for (i32 i = 0; i < count; ++i)
            words[i] = 0x01000193u * u32(i + 1);
        ASSERT_TRUE(pair.upload());
        // Overwriting the staging words makes the check depend on the device half: without it, a
        // download that did nothing would still find the uploaded words here.
        std::memset(words, 0xff, pair.byteSize());
        ASSERT_TRUE(pair.download());
        for (i32 i = 0; i < count; ++i)
            ASSERT_EQ(words[i], 0x01000193u * u32(i + 1)) << count << " at " << i;
        // words points into the staging mapping and must not be used once release has run.
        pair.release();
        EXPECT_TRUE(pair.device.empty());
        EXPECT_TRUE(pair.staging.empty());
        EXPECT_EQ(pair.data(), nullptr);
    }
}

TEST_F(GpuBufferTest, FillsWriteEveryElementOfTheDeviceBuffer)
{
    GpuBufferPair pair;
    ASSERT_TRUE(pair.create(ctx(), 333, kGpuDataBuffer));
    u32* words = static_cast<u32*>(pair.data());
    ASSERT_TRUE(pair.device.fillInt(-7));
    ASSERT_TRUE(pair.download());
    for (u32 i = 0; i < 333; ++i)
        ASSERT_EQ(std::bit_cast<i32>(words[i]), -7) << i;
    // This fill runs over the last one, so a skipped element would still hold the bits of -7,
    // 0xfffffff9, which read as a float are NaN and fail the comparison.
    ASSERT_TRUE(pair.device.fillFloat(2.5f));
    ASSERT_TRUE(pair.download());
    for (u32 i = 0; i < 333; ++i)
        ASSERT_EQ(std::bit_cast<float>(words[i]), 2.5f) << i;
    pair.release();

    GpuBuffer empty;
    EXPECT_FALSE(empty.fillInt(1));
}

TEST_F(GpuBufferTest, ACopyMovesOnlyItsBytesFromTheStartOfEach)
{
    GpuBufferPair a, b;
    ASSERT_TRUE(a.create(ctx(), 8, kGpuDataBuffer));
    ASSERT_TRUE(b.create(ctx(), 8, kGpuDataBuffer));
    for (u32 i = 0; i < 8; ++i) {
        static_cast<u32*>(a.data())[i] = 100 + i;
        static_cast<u32*>(b.data())[i] = 200 + i;
    }
    ASSERT_TRUE(a.upload());
    ASSERT_TRUE(b.upload());
    // Three words and a byte: a copy need not be whole words.
    ASSERT_TRUE(copyGpuBuffer(context(), a.device.buffer, b.device.buffer, 13, true));
    ASSERT_TRUE(b.download());
    const u32* got = static_cast<const u32*>(b.data());
    EXPECT_EQ(got[0], 100u);
    EXPECT_EQ(got[2], 102u);
    // Byte 12 is the low byte of word 3 on a little-endian host: it comes from a, and the three
    // bytes above it stay b's.
    EXPECT_EQ(got[3], (203u & 0xffffff00u) | (103u & 0xffu));
    EXPECT_EQ(got[4], 204u);
    EXPECT_EQ(got[7], 207u);
    // A copy of no bytes does nothing and succeeds; one without buffers fails.
    EXPECT_TRUE(copyGpuBuffer(context(), a.device.buffer, b.device.buffer, 0, true));
    EXPECT_FALSE(copyGpuBuffer(context(), VK_NULL_HANDLE, b.device.buffer, 4, true));
    a.release();
    b.release();
}

TEST_F(GpuBufferTest, NoElementsOrANegativeCountMakeNoBuffer)
{
    LogCapture log;
    GpuBuffer b;
    EXPECT_FALSE(b.create(ctx(), 0, kGpuDataBuffer, kGpuDeviceMemory));
    EXPECT_TRUE(b.empty());
    EXPECT_EQ(log.count("Unable to create GPU buffer.", ox::LogType::Warning), 1);
    // A refused pair has two empty halves, so upload returns false and release has nothing to
    // destroy.
    for (const i32 count : {0, -5}) {
        GpuBufferPair pair;
        EXPECT_FALSE(pair.create(ctx(), count, kGpuDataBuffer)) << count;
        EXPECT_TRUE(pair.staging.empty());
        EXPECT_TRUE(pair.device.empty());
        EXPECT_FALSE(pair.upload());
        pair.release();
    }
}

// Larger than the device can hold: refused with a warning before Vulkan is
// asked, and the context works on.
TEST_F(GpuBufferTest, AnAllocationBeyondTheDeviceFailsAndTheContextGoesOn)
{
    LogCapture log;
    GpuBuffer huge;
    // The count is the largest a u32 holds; at sixteen bytes each that is 68719476720 bytes, which
    // only a 64-bit size can express.
    EXPECT_FALSE(huge.create16(ctx(), std::numeric_limits<u32>::max(), kGpuDataBuffer, kGpuDeviceMemory));
    EXPECT_TRUE(huge.empty());
    EXPECT_EQ(huge.memory, VK_NULL_HANDLE);
    // Either warning is accepted, but the sum demands exactly one of them, so a refusal is neither
    // silent nor reported twice.
    EXPECT_EQ(log.count("Unable to allocate enough GPU memory.", ox::LogType::Warning) +
                  log.count("Unable to create GPU buffer.", ox::LogType::Warning),
              1);

    // Past the largest single allocation, whatever the heap holds.
    const u64 largest = context().maxMemoryAllocationSize;
    ASSERT_GT(largest, 0u);
    // Pairs take a signed 32-bit count, so this part runs only if the limit plus one element fits.
    // For a limit of 2147483648 bytes the count is 536870913, four bytes too many.
    if (largest / 4 < u64(std::numeric_limits<i32>::max())) {
        GpuBufferPair pair;
        EXPECT_FALSE(pair.create(ctx(), i32(largest / 4) + 1, kGpuDataBuffer));
        EXPECT_TRUE(pair.staging.empty());
        EXPECT_TRUE(pair.device.empty());
        pair.release();
    }

    // A small pair goes through create, fill and download on the same context to show that the
    // refusals left it usable; word 4 is its last.
    GpuBufferPair small;
    ASSERT_TRUE(small.create(ctx(), 5, kGpuDataBuffer));
    ASSERT_TRUE(small.device.fillInt(9));
    ASSERT_TRUE(small.download());
    EXPECT_EQ(static_cast<const i32*>(small.data())[4], 9);
    small.release();
}

TEST_F(GpuBufferTest, NoMatchingMemoryTypeThrowsAndLeavesTheBufferEmpty)
{
    // Protected memory is asked for by nothing and offered by no processor device.
    GpuBuffer b;
    // Unlike a bad count, which returns false, a missing memory type throws. The try block is
    // written out so that the message can be compared, and b lives outside it so that its state
    // can be checked afterwards.
    try {
        b.create(ctx(), 4, kGpuDataBuffer, VK_MEMORY_PROPERTY_PROTECTED_BIT | kGpuStagingMemory);
        ADD_FAILURE() << "no exception";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "Could not find a matching memory type");
    }
    EXPECT_TRUE(b.empty());
}

// A pair whose device half was never made releases its staging half alone.
TEST_F(GpuBufferTest, ReleaseOfAHalfMadePairDestroysOnlyWhatExists)
{
    GpuBufferPair pair;
    // create makes both halves or neither, so the half-made state is put together by hand: only
    // the staging half gets a buffer and a mapping.
    pair.context = ctx();
    pair.count = 4;
    ASSERT_TRUE(pair.staging.create(ctx(), 4, kGpuDataBuffer, kGpuStagingMemory));
    ASSERT_TRUE(pair.staging.map());
    EXPECT_FALSE(pair.upload());
    pair.release();
    EXPECT_TRUE(pair.staging.empty());
    EXPECT_EQ(pair.staging.mapped, nullptr);
    pair.release();
}

TEST_F(GpuBufferTest, WidePairsHoldSixteenBytesAnElement)
{
    GpuBufferPair pair;
    ASSERT_TRUE(pair.create16(ctx(), 3, kGpuDataBuffer));
    EXPECT_EQ(pair.byteSize(), 48u);
    float* values = static_cast<float*>(pair.data());
    for (u32 i = 0; i < 12; ++i)
        values[i] = float(i) * 0.5f;
    ASSERT_TRUE(pair.upload());
    std::memset(values, 0, 48);
    ASSERT_TRUE(pair.download());
    // The last float is 11 * 0.5 = 5.5; the staging words were zeroed in between, so it can only
    // have come from the device half.
    EXPECT_EQ(values[11], 5.5f);
    pair.release();
}

} // namespace
