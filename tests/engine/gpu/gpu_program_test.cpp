// Compute programs on the processor device, under the validation layer:
// building from an embedded shader, descriptor writes, push constants, group
// counts, runs that wait and one that does not, the buffer-clear program.

#include "gpu_context_support.h"

#include <bit>
#include <memory>
#include <stdexcept>

#include "engine/gpu/shader_constants.h"
#include "log_capture_support.h"

namespace {

using namespace ox::tovra;
using gpu_test::GpuContextTest;
using log_capture::LogCapture;
using ox::i32;
using ox::u32;

using GpuProgramTest = GpuContextTest;

// Not zero, so a word the shader cleared can be told from one it left alone. The value is too
// large for i32, so it goes through bit_cast wherever fillInt takes it.
constexpr u32 kPattern = 0xabababab;

// Counts are rounded up, so a partly filled last group still runs: 1000 elements in groups of 128
// make 8 groups, and 1080 rows in groups of 16 make 68.
TEST(GpuWorkgroups, GroupCountsCoverEveryElementInWholeNumbers)
{
    // The extent reads x, y, n, dimensions. With 1 dimension only n is divided and the other two
    // counts are 1; with 2, x and y are divided and n is ignored.
    struct Case {
        WorkgroupRequest request;
        WorkgroupExtent extent;
        std::array<u32, 3> groups;
    };
    // The largest n also guards the rounding itself: adding 127 to 0xffffffff in 32 bits wraps to
    // 126, which would give 0 groups instead of 2^25. An extent of 0 gives 0 groups on its own
    // axis only.
    const Case cases[] = {
        {kBufferWorkgroup, {0, 0, 1000, 1}, {8, 1, 1}},
        {kBufferWorkgroup, {0, 0, 128, 1}, {1, 1, 1}},
        {kBufferWorkgroup, {0, 0, 129, 1}, {2, 1, 1}},
        {kBufferWorkgroup, {0, 0, 0, 1}, {0, 1, 1}},
        // Past 2^24 single precision would round the count down and lose the
        // last element's group.
        {kBufferWorkgroup, {0, 0, (1u << 24) + 1, 1}, {(1u << 17) + 1, 1, 1}},
        {kBufferWorkgroup, {0, 0, 0xffffffffu, 1}, {1u << 25, 1, 1}},
        {kImageWorkgroup, {1920, 1080, 0, 2}, {120, 68, 1}},
        {kImageWorkgroup, {1, 1, 0, 2}, {1, 1, 1}},
        {kImageWorkgroup, {17, 0, 0, 2}, {2, 0, 1}},
        {kImageWorkgroup, {16, 16, 0, 3}, {0, 0, 0}}, // neither 1-D nor 2-D: nothing
        {{0, 0, 0, 1}, {0, 0, 10, 1}, {0, 0, 0}},      // no local size: nothing
    };
    for (const Case& k : cases)
        EXPECT_EQ(workgroupCounts(k.request, k.extent), k.groups)
            << k.extent.x << "x" << k.extent.y << " / " << k.extent.n << " in " << k.extent.dimensions;
}

// Follows one program through its life: constructed, given its bindings, built, released. The
// handles checked after build() are the ones a dispatch needs, and release() must null them.
TEST_F(GpuProgramTest, BuildingTakesTheLocalSizeAndMakesEveryHandle)
{
    struct Case {
        WorkgroupRequest request;
        u32 localX, localY;
    };
    for (const Case& k : {Case{kBufferWorkgroup, 128, 1}, Case{kImageWorkgroup, 16, 16}}) {
        ComputeProgram p(ctx(), k.request, &spirvClearBuffer(), sizeof(ClearBufferConstants));
        EXPECT_NE(p.pipelineCache, VK_NULL_HANDLE) << "made with the program";
        EXPECT_EQ(p.pipeline, VK_NULL_HANDLE);
        // The command buffer belongs to the context's device and is shared by its programs, so a
        // new recording has to wait for a run still in flight.
        EXPECT_EQ(p.commandBuffer, context().device.commandBuffer);
        EXPECT_EQ(p.device, context().device.device);
        // Bindings are added before build(), which makes the set layout and the descriptor pool
        // from them.
        p.addBinding(VK_DESCRIPTOR_TYPE_STORAGE_BUFFER, 1, 0);
        ASSERT_EQ(p.bindings.size(), 1u);
        EXPECT_EQ(p.bindings[0].stageFlags, u32(VK_SHADER_STAGE_COMPUTE_BIT));
        EXPECT_EQ(p.bindings[0].pImmutableSamplers, nullptr);
        ASSERT_TRUE(p.build());
        EXPECT_EQ(p.localX, k.localX);
        EXPECT_EQ(p.localY, k.localY);
        // The local size reaches the shader as two specialization constants, x with id 0 at byte 0
        // and y with id 1 at byte 4, so one SPIR-V module serves both group shapes.
        EXPECT_EQ(p.specialization.mapEntryCount, 2u);
        EXPECT_EQ(p.specialization.pMapEntries[1].constantID, 1u);
        EXPECT_EQ(p.specialization.pMapEntries[1].offset, 4u);
        EXPECT_EQ(static_cast<const u32*>(p.specialization.pData)[0], k.localX);
        EXPECT_EQ(static_cast<const u32*>(p.specialization.pData)[1], k.localY);
        EXPECT_NE(p.setLayout, VK_NULL_HANDLE);
        EXPECT_NE(p.descriptorPool, VK_NULL_HANDLE);
        EXPECT_NE(p.pipelineLayout, VK_NULL_HANDLE);
        ASSERT_EQ(p.descriptorSets.size(), 1u);
        EXPECT_NE(p.descriptorSets[0], VK_NULL_HANDLE);
        EXPECT_NE(p.fence, VK_NULL_HANDLE);
        p.release();
        EXPECT_EQ(p.pipeline, VK_NULL_HANDLE);
        EXPECT_EQ(p.fence, VK_NULL_HANDLE);
        EXPECT_FALSE(p.built());
        // A second release finds null handles and must do nothing.
        p.release();
    }
}

// The arguments of addBinding are type, descriptor count and binding number, so this is binding 3
// with a count of 0.
TEST_F(GpuProgramTest, ABindingOfNoDescriptorsHasNoStages)
{
    ComputeProgram p(ctx(), kBufferWorkgroup, &spirvClearBuffer(), 4);
    p.addBinding(VK_DESCRIPTOR_TYPE_STORAGE_BUFFER, 0, 3);
    EXPECT_EQ(p.bindings[0].stageFlags, 0u);
    EXPECT_EQ(p.bindings[0].binding, 3u);
    p.release();
}

TEST_F(GpuProgramTest, TheFactoriesFixThePushConstantSize)
{
    using Factory = ComputeProgram* (*)(VulkanContext*, WorkgroupRequest, const SpirvCode*);
    const std::pair<Factory, u32> factories[] = {
        {newComputeProgram12, 12}, {newComputeProgram8, 8}, {newComputeProgram68, 68}, {newComputeProgram92, 92}};
    for (const auto& [factory, bytes] : factories) {
        // The factory returns a raw pointer that the caller owns. These programs are never built,
        // so release() also has to cope with one that has no pipeline.
        std::unique_ptr<ComputeProgram> p(factory(ctx(), kImageWorkgroup, &spirvTonemapPlain()));
        EXPECT_EQ(p->pushConstantSize, bytes);
        EXPECT_EQ(p->code, &spirvTonemapPlain());
        EXPECT_EQ(p->request.dimensions, 2u);
        p->release();
    }
}

// A pair of `count` words, all kPattern, on the device.
void makePatterned(VulkanContext* context, GpuBufferPair& pair, i32 count)
{
    ASSERT_TRUE(pair.create(context, count, kGpuDataBuffer));
    // Only the device side gets the pattern; the host side has to be downloaded before it is read.
    ASSERT_TRUE(pair.device.fillInt(std::bit_cast<i32>(kPattern)));
}

// Words of the pair below `cleared` are 0, the rest kPattern.
void expectCleared(const GpuBufferPair& pair, u32 cleared)
{
    // data() is the host side of the pair, so without this download the loop would check stale
    // words.
    ASSERT_TRUE(pair.download());
    const u32* words = static_cast<const u32*>(pair.data());
    // With `cleared` at 0 the whole buffer must still hold the pattern; with it equal to the
    // count, none of it may.
    for (i32 i = 0; i < pair.count; ++i)
        ASSERT_EQ(words[i], u32(i) < cleared ? 0u : kPattern) << "word " << i << " of " << pair.count;
}

// Eight groups of 128 cover 1024 words, so the invocations for words 1000 to 1023 run as well.
// Only the pushed length of 1000 keeps them from writing, which the longer buffer of 1100 words
// makes visible.
TEST_F(GpuProgramTest, ARunPushesItsConstantsAndDispatchesItsGroups)
{
    GpuBufferPair target;
    makePatterned(ctx(), target, 1100);
    ComputeProgram p(ctx(), kBufferWorkgroup, &spirvClearBuffer(), sizeof(ClearBufferConstants));
    p.addBinding(VK_DESCRIPTOR_TYPE_STORAGE_BUFFER, 1, 0);
    ASSERT_TRUE(p.build());
    // bindBuffer only queues a write; updateDescriptors hands the queue to the driver and empties
    // it. Both must come before the dispatch that uses the buffer.
    ASSERT_TRUE(p.bindBuffer(0, target));
    EXPECT_EQ(p.writes.size(), 1u);
    p.updateDescriptors();
    EXPECT_TRUE(p.writes.empty());
    const ClearBufferConstants push{1000};
    ASSERT_TRUE(p.dispatch({0, 0, 1000, 1}, true, &push));
    EXPECT_EQ(p.lastGroups, (std::array<u32, 3>{8, 1, 1}));
    expectCleared(target, 1000);
    p.release();
    target.release();
}

// The second run's descriptors are its own: the first buffer is not written again.
TEST_F(GpuProgramTest, TwoRunsWithDifferentBuffersUseEachRunsDescriptors)
{
    GpuBufferPair a, b;
    makePatterned(ctx(), a, 300);
    makePatterned(ctx(), b, 300);
    ComputeProgram p(ctx(), kBufferWorkgroup, &spirvClearBuffer(), 4);
    p.addBinding(VK_DESCRIPTOR_TYPE_STORAGE_BUFFER, 1, 0);
    ASSERT_TRUE(p.build());
    ASSERT_TRUE(p.bindBuffer(0, a));
    p.updateDescriptors();
    const ClearBufferConstants first{10};
    ASSERT_TRUE(p.dispatch({0, 0, 10, 1}, true, &first));
    // The first run zeroed words 0 to 9. With the pattern restored, a second run that still used
    // the old descriptor would show up in this buffer.
    ASSERT_TRUE(a.device.fillInt(std::bit_cast<i32>(kPattern)));
    ASSERT_TRUE(p.bindBuffer(0, b));
    p.updateDescriptors();
    const ClearBufferConstants second{257};
    ASSERT_TRUE(p.dispatch({0, 0, 257, 1}, true, &second));
    // 257 elements are two full groups of 128 and one element more, hence a third group.
    EXPECT_EQ(p.lastGroups[0], 3u);
    expectCleared(a, 0);
    expectCleared(b, 257);
    p.release();
    a.release();
    b.release();
}

// A run that is not waited for is waited for by the next recording and by release.
TEST_F(GpuProgramTest, ARunWithoutWaitingIsFinishedBeforeTheNextOne)
{
    GpuBufferPair a;
    makePatterned(ctx(), a, 1000);
    ComputeProgram p(ctx(), kBufferWorkgroup, &spirvClearBuffer(), 4);
    p.addBinding(VK_DESCRIPTOR_TYPE_STORAGE_BUFFER, 1, 0);
    ASSERT_TRUE(p.build());
    ASSERT_TRUE(p.bindBuffer(0, a));
    p.updateDescriptors();
    const ClearBufferConstants push{600};
    ASSERT_TRUE(p.dispatch({0, 0, 600, 1}, false, &push));
    // The context keeps the fence of a run nobody waited for, so that whoever uses the shared
    // command buffer next can wait on it.
    EXPECT_EQ(context().pendingFence, p.fence);
    ASSERT_TRUE(p.dispatch({0, 0, 600, 1}, true, &push));
    EXPECT_EQ(context().pendingFence, VK_NULL_HANDLE);
    ASSERT_TRUE(p.dispatch({0, 0, 600, 1}, false, &push));
    // Release has to wait for the run just submitted, since Vulkan forbids destroying a pipeline
    // or fence that is still in use.
    p.release();
    EXPECT_EQ(context().pendingFence, VK_NULL_HANDLE);
    expectCleared(a, 600);
    a.release();
}

TEST_F(GpuProgramTest, ARunThatCannotBeValidIsRefusedBeforeRecording)
{
    LogCapture log;
    GpuBufferPair a;
    makePatterned(ctx(), a, 16);

    // Both ways into a recording, dispatch() and begin(), must refuse while there is no pipeline.
    ComputeProgram unbuilt(ctx(), kBufferWorkgroup, &spirvClearBuffer(), 4);
    const ClearBufferConstants push{16};
    EXPECT_FALSE(unbuilt.dispatch({0, 0, 16, 1}, true, &push));
    EXPECT_FALSE(unbuilt.begin());
    unbuilt.release();

    ComputeProgram p(ctx(), kBufferWorkgroup, &spirvClearBuffer(), 4);
    p.addBinding(VK_DESCRIPTOR_TYPE_STORAGE_BUFFER, 1, 0);
    ASSERT_TRUE(p.build());
    // An empty buffer is no descriptor.
    EXPECT_FALSE(p.bindBuffer(0, GpuBuffer()));
    EXPECT_EQ(log.count("Failed to bind buffer!", ox::LogType::Warning), 1);
    EXPECT_TRUE(p.writes.empty());
    ASSERT_TRUE(p.bindBuffer(0, a));
    p.updateDescriptors();
    // Push constants the program declares must be given.
    EXPECT_FALSE(p.dispatch({0, 0, 16, 1}, true, nullptr));
    // More groups than the device dispatches at once.
    const u32 tooMany = context().limits.maxComputeWorkGroupCount[0];
    // Keeps (tooMany + 1) * 128 within 32 bits. With a limit of 65535 groups, for example, the
    // request is 8388608 elements, or 65536 groups: one too many.
    if (tooMany < 0xffffffffu / 128) {
        const ClearBufferConstants big{(tooMany + 1) * 128};
        EXPECT_FALSE(p.dispatch({0, 0, big.lengthBuffer, 1}, true, &big));
        EXPECT_EQ(log.count("Compute dispatch exceeds the device's group count!", ox::LogType::Warning), 1);
    }
    // None of the refused dispatches may have reached the device, so the pattern is whole.
    expectCleared(a, 0);
    // The program still runs after the refusals.
    ASSERT_TRUE(p.dispatch({0, 0, 16, 1}, true, &push));
    expectCleared(a, 16);
    p.release();
    a.release();
}

TEST_F(GpuProgramTest, ShaderCodeThatIsNoModuleThrowsFromBuild)
{
    const SpirvCode empty;
    ComputeProgram p(ctx(), kBufferWorkgroup, &empty, 4);
    p.addBinding(VK_DESCRIPTOR_TYPE_STORAGE_BUFFER, 1, 0);
    // Caught by hand rather than with EXPECT_THROW so that the message can be compared too. Unlike
    // the other refusals, this one is an exception and not a false return.
    try {
        p.build();
        ADD_FAILURE() << "no exception";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "Failed to create shader module!");
    }
    EXPECT_FALSE(p.built());
    // Release must also clean up after a build that stopped halfway.
    p.release();
}

// A uniform block and a storage buffer in one program (the 2x2 tone mapping
// reads its settings from push constants; the kernel downsample's window is
// a storage buffer), bound by type.
TEST_F(GpuProgramTest, UniformBlocksBindWithTheirOwnType)
{
    GpuBuffer uniform;
    ASSERT_TRUE(uniform.create16(ctx(), 4, kGpuUniformBuffer, kGpuUniformMemory));
    ComputeProgram p(ctx(), kBufferWorkgroup, &spirvClearBuffer(), 4);
    p.addBinding(VK_DESCRIPTOR_TYPE_STORAGE_BUFFER, 1, 0);
    p.addBinding(VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER, 1, 1);
    ASSERT_TRUE(p.build());
    GpuBufferPair a;
    makePatterned(ctx(), a, 4);
    ASSERT_TRUE(p.bindBuffer(0, a));
    ASSERT_TRUE(p.bindBuffer(1, uniform));
    // The writes keep the order of the bindBuffer calls, so index 1 is the uniform buffer. It has
    // to be read before updateDescriptors empties the list.
    EXPECT_EQ(p.writes[1].descriptorType, VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER);
    p.updateDescriptors();
    const ClearBufferConstants push{4};
    ASSERT_TRUE(p.dispatch({0, 0, 4, 1}, true, &push));
    expectCleared(a, 4);
    // The program goes first, then the buffers its descriptor set refers to.
    p.release();
    a.release();
    uniform.destroy();
}

TEST_F(GpuProgramTest, TheClearProgramZeroesBelowItsCount)
{
    ClearBufferProgram clear;
    ASSERT_TRUE(clear.create(ctx()));
    ASSERT_NE(clear.programs, nullptr);
    ASSERT_NE(clear.programs[0], nullptr);
    EXPECT_EQ(clear.programs[0]->pushConstantSize, 4u);
    EXPECT_EQ(clear.programs[0]->request.n, 128u);
    EXPECT_EQ(clear.programs[0]->code, &spirvClearBuffer());
    // A count of 0 dispatches no group and must still succeed. 1 and 129 end inside a group, and
    // 777 clears the whole buffer.
    for (const u32 count : {0u, 1u, 129u, 777u}) {
        GpuBufferPair a;
        makePatterned(ctx(), a, 777);
        ASSERT_TRUE(clear.run(a, count));
        expectCleared(a, count);
        a.release();
    }
    // Releasing drops the program array, and the second call below must accept that it is gone.
    clear.release();
    EXPECT_EQ(clear.programs, nullptr);
    clear.release();
}

} // namespace
