// The compute context: its start on the processor device, its refusal without
// a usable device, a loader or a driver (in fresh copies of this program,
// where the loader has not been loaded yet), and its small helpers.

#include "gpu_context_support.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/runtime/thread_services.h"
#include "log_capture_support.h"
#include "sdk/src/vulkan/vulkan_loader.h"

namespace {

using namespace ox::tovra;
using gpu_test::GpuContextTest;
using gpu_test::ValidatedEnvironment;
using gpu_test::ValidationLog;
using log_capture::LogCapture;
using ox::u32;

// The fixture's SetUp has already run init on this context, so the body just inspects the result.
// TearDown then destroys the context and fails the test if the validation log grew, which makes
// clean destruction part of what is tested.
TEST_F(GpuContextTest, StartsOnTheBestDeviceWithOneQueueOnePoolAndItsCommandBuffer)
{
    VulkanContext& c = context();
    EXPECT_NE(c.instance, VK_NULL_HANDLE);
    EXPECT_NE(c.physicalDevice, VK_NULL_HANDLE);
    EXPECT_NE(c.device.device, VK_NULL_HANDLE);
    EXPECT_NE(c.device.commandPool, VK_NULL_HANDLE);
    EXPECT_NE(c.device.commandBuffer, VK_NULL_HANDLE);
    EXPECT_NE(c.computeQueue, VK_NULL_HANDLE);
    EXPECT_EQ(c.renderQueue, c.computeQueue) << "both handles are queue 0 of the one family";

    // Validation of the context's own stays off: the layer here comes from the
    // loader's environment.
    EXPECT_TRUE(c.validationLayers.empty());
    EXPECT_FALSE(c.validationEnabled);
    EXPECT_EQ(c.debugMessenger, VK_NULL_HANDLE);
    EXPECT_TRUE(c.requiredInstanceExtensions().empty());

    // The indices are the query's choice, and the device is the query's best.
    const ox::tovra_sdk::VulkanInfo info;
    // A second, independent query gives the expected values. The fixture's environment is still in
    // force here, so the processor device is admitted to this rating as it was to the one init
    // made; outside that scope the two could choose differently.
    const ox::tovra_sdk::DeviceGroup group = info.bestDeviceGroup();
    const ox::tovra_sdk::PhysicalDevice best = group.bestDevice();
    EXPECT_EQ(c.deviceGroupIndex, group.index());
    EXPECT_EQ(c.physicalDeviceIndex, best.index());
    EXPECT_EQ(c.graphicsQueueFamilyIndex, best.graphicsQueueFamily().index());
    EXPECT_EQ(c.computeQueueFamilyIndex, best.computeQueueFamily().index());
    EXPECT_TRUE(best.isCpu());
    VkPhysicalDeviceProperties properties{};
    // Matching indices alone would not prove that the handle belongs to the chosen device, so the
    // driver is asked for the name behind the handle and that is compared with the query's.
    c.vk.vkGetPhysicalDeviceProperties(c.physicalDevice, &properties);
    EXPECT_STREQ(properties.deviceName, best.name().buf());

    // The selection is read through a free function without naming a context: it is state shared
    // beyond this object, and init has to leave it agreeing with the context's own family index
    // and with the copy kept in the device.
    const QueueFamilySelection selection = readQueueFamilySelection();
    EXPECT_EQ(selection.deviceFamily, c.graphicsQueueFamilyIndex);
    EXPECT_EQ(selection.poolFamily, c.graphicsQueueFamilyIndex);
    EXPECT_EQ(c.device.queueFamilies.deviceFamily, c.graphicsQueueFamilyIndex);

    EXPECT_GT(c.device.memoryProperties.memoryTypeCount, 0u);
    EXPECT_GT(c.limits.maxComputeWorkGroupCount[0], 0u);
    // 128 bytes is the minimum the Vulkan specification guarantees for push constants, so this
    // holds on a conforming device.
    EXPECT_GE(c.limits.maxPushConstantsSize, 128u);
    EXPECT_GT(c.maxMemoryAllocationSize, 0u);

    // Float atomics only where the device offers both the extension and the feature.
    if (c.atomicFloatSupported) {
        // The check runs in one direction. A device may list the extension yet lack the feature,
        // and then the flag is rightly false, so a false flag is not tested against the extension
        // list.
        EXPECT_TRUE(checkDeviceExtensionSupport(c, c.physicalDevice, {"VK_EXT_shader_atomic_float"}));
    }
}

TEST_F(GpuContextTest, ExtensionSupportNeedsEveryName)
{
    const VulkanContext& c = context();
    struct Case {
        std::vector<const char*> names;
        bool supported;
    };
    // The empty list counts as supported because no name is missing from it. The last case pairs a
    // name expected to be present with an unknown one, so a check that stopped at the first match
    // would wrongly answer true.
    const Case cases[] = {
        {{}, true},
        {{"VK_KHR_storage_buffer_storage_class"}, true},
        {{"VK_TOVRA_no_such_extension"}, false},
        {{"VK_KHR_storage_buffer_storage_class", "VK_TOVRA_no_such_extension"}, false},
    };
    for (const Case& k : cases)
        EXPECT_EQ(checkDeviceExtensionSupport(c, c.physicalDevice, k.names), k.supported) << k.names.size();
}

TEST_F(GpuContextTest, ShaderModulesAreMadeFromWholeWordsOrThrow)
{
    const VkShaderModule module = createShaderModule(context(), spirvClearBuffer());
    EXPECT_NE(module, VK_NULL_HANDLE);
    // The caller owns the module. Left alive, it would outlive its device's destruction in
    // TearDown, and the layer would report it there and fail the test.
    context().vk.vkDestroyShaderModule(context().device.device, module, nullptr);

    const SpirvCode empty;
    SpirvCode partial;
    // Six bytes make one and a half 32-bit SPIR-V words, so the size is not a multiple of four.
    // The bytes are no valid shader either, but the length has to be refused before any content
    // matters.
    for (int i = 0; i < 6; ++i)
        partial.push_back(static_cast<unsigned char>(i));
    for (const SpirvCode* code : std::initializer_list<const SpirvCode*>{&empty, &partial}) {
        try {
            // Returning normally is the failure here. An exception of a type other than
            // std::runtime_error passes the handler below and is reported by the test framework
            // itself.
            createShaderModule(context(), *code);
            ADD_FAILURE() << "no exception for " << code->size() << " bytes";
        } catch (const std::runtime_error& e) {
            EXPECT_STREQ(e.what(), "Failed to create shader module!");
        }
    }
}

TEST_F(GpuContextTest, ASecondInitStartsOverWithoutLeaking)
{
    const VkInstance first = context().instance;
    ASSERT_NE(first, VK_NULL_HANDLE);
    // Init runs on a context that is already live, so it has to release the first device and
    // instance before replacing them. The new instance is not compared with the old one, since a
    // driver may hand out the same handle value again.
    ASSERT_TRUE(context().init());
    EXPECT_TRUE(context().ready());
    EXPECT_NE(context().device.device, VK_NULL_HANDLE);
    // What the first set-up left would show as leaked objects in the log.
}

// Proof that the log is really read: a fence with an undefined flag bit is
// reported by the layer (the driver ignores the bit).
TEST_F(GpuContextTest, TheValidationLogCatchesAViolation)
{
    if (!gpu_test::kValidationLayerInTests)
        GTEST_SKIP() << "no validation layer in the thread-sanitizer tree";
    // This turns TearDown's check around: the log must now have grown. It is set before the
    // violation, because otherwise the message provoked below would fail the test.
    m_expectMessages = true;
    VkFenceCreateInfo info{};
    info.sType = VK_STRUCTURE_TYPE_FENCE_CREATE_INFO;
    info.flags = 0x100;
    VkFence fence = VK_NULL_HANDLE;
    context().vk.vkCreateFence(context().device.device, &info, nullptr, &fence);
    // Destroying the fence keeps a leak report out of the log. Such a report would also make the
    // log non-empty and hide that the bad flag itself went unnoticed.
    if (fence != VK_NULL_HANDLE)
        context().vk.vkDestroyFence(context().device.device, fence, nullptr);
}

// No driver is needed: findMemoryType works on the property table of a VulkanDevice, which is
// filled by hand here.
TEST(GpuMemoryTypes, TheFirstTypeWithTheBitAndEveryPropertyIsChosen)
{
    VulkanDevice device;
    device.memoryProperties.memoryTypeCount = 3;
    device.memoryProperties.memoryTypes[0].propertyFlags = kGpuDeviceMemory;
    device.memoryProperties.memoryTypes[1].propertyFlags = kGpuUniformMemory;
    device.memoryProperties.memoryTypes[2].propertyFlags = kGpuStagingMemory;
    struct Case {
        u32 typeBits;
        u32 properties;
        bool found;
        u32 index;
    };
    // Bit i of typeBits allows type i. With 0b111 and the uniform properties, type 0 lacks them
    // and type 1 wins, although type 2 would match too. With 0b101 type 1 is barred, so the search
    // goes on to type 2. In the last case bit 3 is set, but the table ends at type 2.
    const Case cases[] = {
        {0b111, kGpuDeviceMemory, true, 0},
        {0b111, kGpuUniformMemory, true, 1},
        {0b101, kGpuUniformMemory, true, 2}, // type 2 holds every bit of 6
        {0b111, kGpuStagingMemory, true, 2},
        {0b110, 0, true, 1},                 // no property asked: the first allowed type
        {0b011, kGpuStagingMemory, false, 0},
        {0, kGpuDeviceMemory, false, 0},
        {0b1000, 0, false, 0}, // beyond the device's types
    };
    for (const Case& k : cases) {
        // Starting from the opposite of the expected answer exposes a call that leaves the flag
        // untouched.
        bool found = !k.found;
        // With a flag pointer a failed search returns 0, which is also the index of a real type.
        // Callers have to read the flag before they use the index.
        EXPECT_EQ(VulkanContext::findMemoryType(device, k.typeBits, k.properties, &found), k.index)
            << k.typeBits << " " << k.properties;
        EXPECT_EQ(found, k.found) << k.typeBits << " " << k.properties;
        if (!k.found) {
            try {
                // The same search without the flag pointer has no other way to report failure, so
                // it has to throw.
                VulkanContext::findMemoryType(device, k.typeBits, k.properties);
                ADD_FAILURE() << "no exception for " << k.typeBits;
            } catch (const std::runtime_error& e) {
                EXPECT_STREQ(e.what(), "Could not find a matching memory type");
            }
        }
    }
}

TEST(GpuVulkanResults, AFailureIsOneWarningWithTheMessage)
{
    // The capture has to exist before the calls whose messages it counts. Neither test text
    // contains the other, so the two counts cannot mix.
    LogCapture log;
    EXPECT_TRUE(checkVkResult(VK_SUCCESS, "tovra test: not logged"));
    EXPECT_FALSE(checkVkResult(VK_ERROR_OUT_OF_DEVICE_MEMORY, "tovra test: logged"));
    EXPECT_EQ(log.count("tovra test: not logged"), 0);
    EXPECT_EQ(log.count("tovra test: logged", ox::LogType::Warning), 1);
}

TEST(GpuQueueFamilySelection, WritingStoresBothAndAbsentClears)
{
    // The selection outlives this test, so the values found here are put back at the end. The
    // EXPECT checks in between do not leave the function when they fail, so the restoring line is
    // still reached.
    const QueueFamilySelection before = readQueueFamilySelection();
    writeQueueFamilySelection(3u, 5u);
    EXPECT_EQ(readQueueFamilySelection().deviceFamily, 3u);
    EXPECT_EQ(readQueueFamilySelection().poolFamily, 5u);
    // An absent value has to erase the 3 stored above, not keep it, while the pool family is
    // replaced independently.
    writeQueueFamilySelection(std::nullopt, 2u);
    EXPECT_FALSE(readQueueFamilySelection().deviceFamily.has_value());
    EXPECT_EQ(readQueueFamilySelection().poolFamily, 2u);
    writeQueueFamilySelection(before.deviceFamily, before.poolFamily);
}

// Without a processor device admitted and without a discrete GPU, the
// machine has no usable device: nothing is created, and what the engine
// would build on the context refuses without touching Vulkan, so the engine
// stays on the processor.
TEST(GpuContextWithoutDevice, InitFailsAndEveryGpuObjectRefuses)
{
    if (!gpu_test::vulkanDriverPresent())
        GTEST_SKIP() << "no Vulkan loader or driver on this machine";
    // This test does not use the fixture, so it does the log comparison itself: the size is noted
    // here, and whatever was added is read after the inner scope has destroyed the context and its
    // objects.
    const u32 offset = ValidationLog::instance().size();
    {
        // Passing false withholds admission from processor devices. Being declared first, this
        // object is destroyed last, so the variables stay in place until the context is gone; the
        // skip below leaves the scope normally and restores them too.
        const ValidatedEnvironment environment(false);
        const ox::tovra_sdk::VulkanInfo info;
        for (const ox::tovra_sdk::DeviceGroup& g : info.deviceGroups())
            for (const ox::tovra_sdk::PhysicalDevice& d : g.physicalDevices())
                if (d.isDiscrete())
                    GTEST_SKIP() << "this machine has a discrete GPU";

        VulkanContext c;
        // The text starts non-empty so that the check below proves initGpu clears it rather than
        // leaving it alone.
        ox::String text("left from before");
        EXPECT_FALSE(initGpu(c, text));
        EXPECT_TRUE(text.isEmpty());
        EXPECT_FALSE(c.ready());
        EXPECT_EQ(c.instance, VK_NULL_HANDLE) << "no instance without a device";
        EXPECT_EQ(c.device.device, VK_NULL_HANDLE);
        EXPECT_FALSE(c.deviceGroupIndex.has_value());
        // Earlier tests in this process may have stored a family, so a failed start also has to
        // clear the shared selection.
        EXPECT_FALSE(readQueueFamilySelection().deviceFamily.has_value());

        // Capture begins after initGpu, so the count at the end covers messages from the refused
        // objects and not from the failed start.
        LogCapture log;
        GpuBuffer buffer;
        EXPECT_FALSE(buffer.create(&c, 16, kGpuDataBuffer, kGpuDeviceMemory));
        EXPECT_TRUE(buffer.empty());
        GpuBufferPair pair;
        EXPECT_FALSE(pair.create(&c, 16, kGpuDataBuffer));
        // Each object is used on after its creation failed: upload, dispatch and run have to
        // return false, and release has to cope with having nothing to free.
        EXPECT_FALSE(pair.upload());
        pair.release();
        ComputeProgram program(&c, kBufferWorkgroup, &spirvClearBuffer(), 4);
        program.addBinding(VK_DESCRIPTOR_TYPE_STORAGE_BUFFER, 1, 0);
        EXPECT_FALSE(program.build());
        const u32 push = 16;
        EXPECT_FALSE(program.dispatch({0, 0, 16, 1}, true, &push));
        program.release();
        ClearBufferProgram clear;
        clear.create(&c);
        EXPECT_FALSE(clear.run(buffer, 16));
        clear.release();
        EXPECT_GE(log.count("Unable to create GPU buffer.", ox::LogType::Warning), 1);
    }
    EXPECT_EQ(ValidationLog::instance().since(offset), "");
}

// ---- machines without a loader or a driver, in fresh processes ----------------

#define EXPECT_IN_FRESH_PROCESS(check)                                                        \
    do {                                                                                      \
        GTEST_FLAG_SET(death_test_style, "threadsafe");                                       \
        EXPECT_EXIT(                                                                          \
            {                                                                                 \
                const std::string why = (check)();                                            \
                std::fprintf(stderr, "%s\n", why.empty() ? "fresh process: ok" : why.c_str()); \
                std::exit(why.empty() ? 0 : 1);                                               \
            },                                                                                \
            ::testing::ExitedWithCode(0), "fresh process: ok");                               \
    } while (false)

// initGpu on a context that cannot start: false, the text empty, the
// developer log's two lines, and no instance.
std::string expectFailedInit()
{
    // Problems are returned as text instead of being raised with EXPECT macros, because this runs
    // in a child process whose recorded failures the parent would not see. The macro above turns a
    // non-empty text into exit code 1 and an empty one into the expected output.
    LogCapture log;
    VulkanContext c;
    ox::String text("left from before");
    bool result = true;
    try {
        result = initGpu(c, text);
    } catch (...) {
        return "initGpu threw";
    }
    if (result)
        return "initGpu succeeded";
    if (!text.isEmpty())
        return "the text was not emptied";
    if (c.instance != VK_NULL_HANDLE || c.device.device != VK_NULL_HANDLE)
        return "something was created";
    // Callers set TOVRA_LOG_DEV before coming here, since these lines belong to the developer log.
    // The exact counts also catch a start that reports itself twice or reports both outcomes.
    if (log.count("Initializing Vulkan.") != 1 || log.count("Error initializing vulkan!") != 1 ||
        log.count("Vulkan initialized correctly") != 0)
        return "developer log lines missing";
    GpuBuffer buffer;
    if (buffer.create(&c, 4, kGpuDataBuffer, kGpuDeviceMemory))
        return "a buffer was made on a failed context";
    return std::string();
}

TEST(GpuContextWithoutLoader, InitFailsAndReportsItInTheDeveloperLog)
{
    EXPECT_IN_FRESH_PROCESS([]() -> std::string {
        ox::os::setEnv(ox::String("TOVRA_LOG_DEV"), ox::String("1"));
        // Admitted processor devices make init ask the loader on any machine.
        ox::os::setEnv(ox::String(ox::tovra_sdk::kVulkanCpuSwitch), ox::String("1"));
        // The name has to be replaced before anything loads the library. If the check below finds
        // a loader already in the process, the replacement came too late and the test would prove
        // nothing.
        ox::tovra_sdk::impl::setVulkanLibraryName(ox::String("libtovra-test-no-vulkan.so.1"));
        if (ox::tovra_sdk::loadVulkanLibrary(false))
            return "the loader was loaded before the test";
        return expectFailedInit();
    });
}

TEST(GpuContextWithoutDriver, InitFailsWhenTheQueryFindsNoDriver)
{
    if (!gpu_test::vulkanDriverPresent())
        GTEST_SKIP() << "no Vulkan loader on this machine";
    EXPECT_IN_FRESH_PROCESS([]() -> std::string {
        ox::os::setEnv(ox::String("TOVRA_LOG_DEV"), ox::String("1"));
        // Both variables are set because newer loaders read VK_DRIVER_FILES and older ones know
        // just VK_ICD_FILENAMES. Pointing them at a missing manifest leaves a working loader that
        // finds no driver.
        ox::os::setEnv(ox::String("VK_DRIVER_FILES"), ox::String("/nonexistent/tovra-no-driver.json"));
        ox::os::setEnv(ox::String("VK_ICD_FILENAMES"), ox::String("/nonexistent/tovra-no-driver.json"));
        ox::os::setEnv(ox::String(ox::tovra_sdk::kVulkanCpuSwitch), ox::String("1"));
        return expectFailedInit();
    });
}

TEST(GpuDeviceNodes, AGpuIsLookedForOnlyWhereADriverCouldReachOne)
{
    namespace fs = std::filesystem;
    struct Case {
        const char* what;
        std::vector<const char*> files; // under the device folder
        bool present;
    };
    const Case cases[] = {
        {"no device folder at all", {}, false},
        {"a render node", {"dri/renderD128"}, true},
        {"a card node", {"dri/card0"}, true},
        {"only the DRM folder's links", {"dri/by-path/pci-0000:00:02.0-render"}, false},
        {"NVIDIA's control node", {"nvidiactl"}, true},
        {"a Windows subsystem GPU", {"dxg"}, true},
        {"other devices", {"null", "nvidia-uvm", "kvm"}, false},
    };
    // The process id keeps test programs running at the same time out of each other's folders.
    const fs::path base = fs::temp_directory_path() / ("tovra-gpu-nodes-" + std::to_string(::getpid()));
    for (const Case& c : cases) {
        // Each case starts from nothing, so nodes of the case before cannot make it pass. The
        // first case creates no files, so its device folder does not exist at all.
        fs::remove_all(base);
        const fs::path root = base / "dev";
        for (const char* file : c.files) {
            fs::create_directories((root / file).parent_path());
            // Empty regular files stand in for device nodes, so gpuDeviceNodesPresent has to judge
            // by path and must not require a character device.
            std::FILE* f = std::fopen((root / file).c_str(), "w");
            ASSERT_NE(f, nullptr) << file;
            std::fclose(f);
        }
        EXPECT_EQ(gpuDeviceNodesPresent(root.c_str()), c.present) << c.what;
    }
    fs::remove_all(base);
}

TEST(GpuContextWithoutDeviceNodes, InitLeavesTheLoaderUnloaded)
{
    if (gpuDeviceNodesPresent())
        GTEST_SKIP() << "this machine has a GPU device node";
    // The threadsafe style starts the program anew and runs this test again up to this point, so
    // code placed before the macro also runs in the child and must not load Vulkan.
    EXPECT_IN_FRESH_PROCESS([]() -> std::string {
        ox::os::setEnv(ox::String("TOVRA_LOG_DEV"), ox::String("1"));
        ox::os::setEnv(ox::String(ox::tovra_sdk::kVulkanCpuSwitch), ox::String(""));
        const std::string failed = expectFailedInit();
        if (!failed.empty())
            return failed;
        // The loader is checked after the failed start, since the point is that init gave up
        // without loading it.
        return ox::tovra_sdk::loadVulkanLibrary(false) ? "the loader was loaded" : "";
    });
}

TEST(GpuContextWithDevice, InitGpuReportsSuccessInTheDeveloperLog)
{
    if (!gpu_test::vulkanDriverPresent())
        GTEST_SKIP() << "no Vulkan loader or driver on this machine";
    EXPECT_IN_FRESH_PROCESS([]() -> std::string {
        ox::os::setEnv(ox::String("TOVRA_LOG_DEV"), ox::String("1"));
        ox::os::setEnv(ox::String(ox::tovra_sdk::kVulkanCpuSwitch), ox::String("1"));
        LogCapture log;
        // The context lives inside the lambda, so it is destroyed when the lambda returns.
        // std::exit in the macro would not run destructors of locals in its own frame.
        VulkanContext c;
        ox::String text("left from before");
        if (!initGpu(c, text))
            return "initGpu failed on the processor device";
        // The text is empty after success as well as after failure, so callers have to go by the
        // returned bool and not by the text.
        if (!text.isEmpty())
            return "the text was not emptied";
        if (log.count("Initializing Vulkan.") != 1 || log.count("Vulkan initialized correctly") != 1 ||
            log.count("Error initializing vulkan!") != 0)
            return "developer log lines missing";
        return std::string();
    });
}

} // namespace
