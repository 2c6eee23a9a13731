// The device query against the machine's Vulkan installation (Mesa's
// processor device, lavapipe, on Debian), under the Khronos validation layer:
// any message it logs fails the test. A machine without a loader or without a
// driver is seen in fresh copies of this program, where the loader has not
// been loaded yet.

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include <ox/os.h>

#include "vulkan/vulkan_loader.h"
#include "vulkan_test_support.h"

using namespace vulkan_test;

namespace {

namespace fs = std::filesystem;

// Serves twice: as the value of VK_INSTANCE_LAYERS, which makes the loader enable the layer, and
// as the name looked for in the snapshot's layer list.
const char* const kValidationLayer = "VK_LAYER_KHRONOS_validation";

// Looks only at the direct entries of the folder and stops at the first .json file, without
// reading it. A missing folder counts as one without manifests.
bool hasJson(const fs::path& folder)
{
    std::error_code ec;
    if (!fs::is_directory(folder, ec))
        return false;
    // If the folder cannot be opened, this constructor sets ec and yields the end iterator, so the
    // loop body does not run.
    for (const auto& entry : fs::directory_iterator(folder, ec))
        if (entry.path().extension() == ".json")
            return true;
    return false;
}

// Whether the machine has a loader and at least one driver manifest, judged
// without the code under test, so a fault in the query cannot skip its tests.
bool vulkanDriverPresent()
{
    void* loader = ::dlopen("libvulkan.so.1", RTLD_NOW | RTLD_LOCAL);
    if (loader == nullptr)
        return false;
    ::dlclose(loader);
    // One manifest in any of the three folders is enough. A driver registered elsewhere counts as
    // absent, and the tests are then skipped.
    return hasJson("/usr/share/vulkan/icd.d") || hasJson("/etc/vulkan/icd.d") || hasJson("/usr/local/share/vulkan/icd.d");
}

bool validationLayerInstalled()
{
    return fs::exists("/usr/share/vulkan/explicit_layer.d/VkLayer_khronos_validation.json");
}

// A file that cannot be opened gives an empty string, the same as an empty file.
std::string readFile(const fs::path& path)
{
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Sets a variable for the test's duration and puts back what was there.
class EnvOverride {
public:
    // m_before is read through the member m_name, which works because m_name is declared first and
    // members are initialised in that order. The old value has to be fetched here, before the body
    // overwrites it.
    EnvOverride(const char* name, const std::string& value) : m_name(name), m_before(os::getEnv(m_name))
    {
        os::setEnv(m_name, String(value.c_str()));
    }
    ~EnvOverride() { os::setEnv(m_name, m_before); }
    // A copy would write the old value back a second time on its own destruction, so copying is
    // ruled out.
    EnvOverride(const EnvOverride&) = delete;
    EnvOverride& operator=(const EnvOverride&) = delete;

private:
    String m_name;
    String m_before;
};

// Every query of these tests runs with the validation layer enabled through
// the loader's environment, its errors, warnings and performance notes written
// to a log file that must stay empty.
class ValidatedQuery : public ::testing::Test {
protected:
    // The folder and its settings file come first, then the variables that point at them, and all
    // of it before the test body creates a Vulkan instance. A skip or a failed assertion on the
    // way leaves m_dir empty, which TearDown relies on.
    void SetUp() override
    {
        if (!vulkanDriverPresent())
            GTEST_SKIP() << "no Vulkan loader or driver on this machine (Debian: libvulkan1, mesa-vulkan-drivers)";
        // Fails rather than skips: without the layer the log would stay empty, and the tests would
        // pass with nothing validated.
        ASSERT_TRUE(validationLayerInstalled())
            << "the Khronos validation layer is missing: install vulkan-validationlayers (scripts/setup does)";
        const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
        // The process id and the test name keep the logs of test processes running side by side
        // apart, as in vulkan_validation_4711_TheValidationLogCatchesAViolation.
        m_dir = fs::path(::testing::TempDir()) / ("vulkan_validation_" + std::to_string(::getpid()) + "_" + test->name());
        fs::create_directories(m_dir);
        m_log = m_dir / "validation.txt";
        // create_directories accepts a folder left by an earlier run with the same process id; an
        // old log in it would count against this test.
        fs::remove(m_log);
        std::ofstream settings(m_dir / "vk_layer_settings.txt");
        settings << "khronos_validation.debug_action = VK_DBG_LAYER_ACTION_LOG_MSG\n"
                 << "khronos_validation.log_filename = " << m_log.string() << "\n"
                 << "khronos_validation.report_flags = error,warn,perf\n";
        settings.close();
        m_layers.emplace("VK_INSTANCE_LAYERS", kValidationLayer);
        m_settings.emplace("VK_LAYER_SETTINGS_PATH", m_dir.string());
    }

    void TearDown() override
    {
        // gtest calls TearDown even when SetUp skipped or failed. An empty m_dir then means there
        // is no log to judge and nothing to undo.
        if (m_dir.empty())
            return;
        // The local objects of the test body are gone by now, so messages logged while a snapshot
        // is destroyed are included. A log that was not created counts as no messages.
        const std::string messages = fs::exists(m_log) ? readFile(m_log) : std::string();
        if (m_expectMessages)
            EXPECT_FALSE(messages.empty()) << "the validation layer reported nothing: its log is not captured";
        else
            EXPECT_TRUE(messages.empty()) << "validation messages:\n" << messages;
        // The environment is restored before the folder is removed, so the settings path does not
        // name a deleted folder.
        m_settings.reset();
        m_layers.reset();
        std::error_code ec;
        fs::remove_all(m_dir, ec);
    }

    fs::path m_dir;
    fs::path m_log;
    bool m_expectMessages = false;
    // Optional because an override acts from its construction to its destruction: SetUp starts it
    // once its checks have passed, and TearDown ends it with reset().
    std::optional<EnvOverride> m_layers;
    std::optional<EnvOverride> m_settings;
};

// The processor device of the snapshot, or an empty handle.
PhysicalDevice findCpuDevice(const VulkanInfo& info, DeviceGroup* owner = nullptr)
{
    // The first match wins. Without a match *owner is left as it was.
    for (const DeviceGroup& g : info.deviceGroups())
        for (const PhysicalDevice& d : g.physicalDevices())
            if (d.isCpu()) {
                if (owner)
                    *owner = g;
                return d;
            }
    return PhysicalDevice();
}

TEST_F(ValidatedQuery, ListsTheProcessorDeviceWithLayersExtensionsAndFamilies)
{
    // Declared before the snapshot so that the switch is on when the devices are rated.
    // Destruction in reverse order puts the variable back after the snapshot is gone.
    const EnvOverride cpu(kVulkanCpuSwitch, "1");
    const VulkanInfo info;
    // The text after << is evaluated only if the assertion fails, so errors()[0] is read only when
    // there is an entry.
    ASSERT_TRUE(info.errors().empty()) << info.errors()[0].buf();

    // Instance layers: the validation layer is installed, so it is offered.
    const LayerPropertyVector layers = info.layers();
    bool validation = false;
    for (u64 i = 0; i < layers.size(); ++i) {
        EXPECT_EQ(layers[i].index(), u32(i));
        EXPECT_FALSE(layers[i].name().isEmpty());
        EXPECT_TRUE(layers[i].specVersion().has_value());
        validation = validation || layers[i].name() == kValidationLayer;
    }
    EXPECT_TRUE(validation);

    const ExtensionPropertyVector extensions = info.extensions();
    ASSERT_FALSE(extensions.empty());
    for (u64 i = 0; i < extensions.size(); ++i) {
        EXPECT_EQ(extensions[i].index(), u32(i));
        EXPECT_FALSE(extensions[i].name().isEmpty());
    }

    DeviceGroup owner;
    const PhysicalDevice lavapipe = findCpuDevice(info, &owner);
    ASSERT_FALSE(lavapipe.isNull()) << "no processor device listed";
    EXPECT_TRUE(lavapipe.name().contains(String("llvmpipe"), false)) << lavapipe.name().buf();
    EXPECT_STREQ(lavapipe.typeName().buf(), "VK_PHYSICAL_DEVICE_TYPE_CPU");
    EXPECT_EQ(lavapipe.deviceType(), 4u);
    EXPECT_GE(lavapipe.apiVersion().value_or(0), VK_MAKE_API_VERSION(0, 1, 1, 0));
    EXPECT_EQ(lavapipe.vendorId(), 0x10005u) << "Mesa's vendor id";
    EXPECT_EQ(lavapipe.uuid().len(), 32u);
    EXPECT_GT(lavapipe.deviceLocalMemory(), 0u);
    EXPECT_TRUE(owner.index().has_value());
    // find() gives the position in the group's list, which must equal the device's own index. The
    // 99 replaces a missing index, so that it cannot pass as position 0.
    EXPECT_EQ(owner.physicalDevices().find(lavapipe), i64(lavapipe.index().value_or(99)));

    const ExtensionPropertyVector deviceExtensions = lavapipe.extensions();
    ASSERT_FALSE(deviceExtensions.empty());
    bool storageBuffers = false;
    for (const ExtensionProperty& e : deviceExtensions)
        storageBuffers = storageBuffers || e.name() == "VK_KHR_storage_buffer_storage_class";
    EXPECT_TRUE(storageBuffers);

    const QueueFamilyVector families = lavapipe.queueFamilies();
    ASSERT_FALSE(families.empty());
    const QueueFamily chosen = lavapipe.graphicsQueueFamily();
    ASSERT_FALSE(chosen.isNull()) << "lavapipe's family does graphics and compute";
    EXPECT_TRUE(families.contains(chosen));
    EXPECT_EQ(chosen.graphics(), true);
    EXPECT_EQ(chosen.compute(), true);
    EXPECT_GE(chosen.queueCount().value_or(0), 1u);
    EXPECT_TRUE(lavapipe.computeQueueFamily().isNull()) << "lavapipe has no compute-only family";

    // Admitted by the switch, it is rated as a discrete device would be.
    const u32 gib = u32(lavapipe.deviceLocalMemory() >> 30);
    // The shift by 30 drops any part of a GiB: 15.6 GiB and one queue give 15 * (160 + 1) = 2415.
    // No compute-only queues are added, as that choice was just found empty.
    EXPECT_EQ(lavapipe.score(), gib * (160 + chosen.queueCount().value_or(0)));
    // Below 1 GiB the rating is 0, and a device rated 0 is not chosen, so the selection can only
    // be checked from 1 GiB up.
    if (gib > 0) {
        EXPECT_EQ(owner.bestDevice(), lavapipe);
        EXPECT_FALSE(info.bestDeviceGroup().isNull());
        EXPECT_TRUE(info.isValid());
    }
}

TEST_F(ValidatedQuery, ProcessorDevicesScoreZeroWithoutTheSwitch)
{
    const EnvOverride cpu(kVulkanCpuSwitch, "");
    const VulkanInfo info;
    ASSERT_TRUE(info.errors().empty()) << info.errors()[0].buf();
    DeviceGroup owner;
    const PhysicalDevice lavapipe = findCpuDevice(info, &owner);
    ASSERT_FALSE(lavapipe.isNull());
    EXPECT_EQ(lavapipe.score(), 0u);
    // The machine may have another device that is chosen, so these lines ask only that the choice
    // is not this one, not that it is empty.
    EXPECT_NE(owner.bestDevice(), lavapipe);
    EXPECT_NE(info.bestDeviceGroup(), owner);
    // The choices that do not depend on the rating are made all the same.
    EXPECT_FALSE(lavapipe.graphicsQueueFamily().isNull());
}

TEST_F(ValidatedQuery, TheComputeContextsOrderOfCallsHolds)
{
    const EnvOverride cpu(kVulkanCpuSwitch, "1");
    // The argument true asks for a load; false only reports whether one has succeeded.
    ASSERT_TRUE(loadVulkanLibrary(true));
    EXPECT_TRUE(loadVulkanLibrary(false));
    EXPECT_TRUE(vkimpl::vulkanLoaderErrors().empty());
    u32 groupIndex = 99;
    u32 deviceIndex = 99;
    u32 familyIndex = 99;
    {
        const VulkanInfo info;
        // Has to be asserted before the lines below: they call value() on indexes that exist only
        // when a group, a device and a family were chosen, and value() throws on an empty
        // optional.
        ASSERT_TRUE(info.isValid());
        const DeviceGroup g = info.bestDeviceGroup();
        const PhysicalDevice d = g.bestDevice();
        groupIndex = g.index().value();
        deviceIndex = d.index().value();
        familyIndex = d.graphicsQueueFamily().index().value();
    }
    // A second snapshot of the same machine enumerates the same way.
    const VulkanInfo again;
    // The indexes kept from the first snapshot serve as list positions here, which relies on each
    // record's index being its place in its list.
    const PhysicalDevice d = again.deviceGroups()[groupIndex].physicalDevices()[deviceIndex];
    EXPECT_TRUE(d.isCpu());
    EXPECT_EQ(d.graphicsQueueFamily().index(), familyIndex);
}

// Proof that the log above is really read: a 1.0 instance that enumerates
// device groups (a 1.1 command) is reported by the layer.
TEST_F(ValidatedQuery, TheValidationLogCatchesAViolation)
{
    m_expectMessages = true;
    void* loader = ::dlopen("libvulkan.so.1", RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(loader, nullptr);
    const auto getProc = reinterpret_cast<PFN_vkGetInstanceProcAddr>(::dlsym(loader, "vkGetInstanceProcAddr"));
    ASSERT_NE(getProc, nullptr);
    // No instance exists yet, so this command is looked up with a null handle; the later ones are
    // looked up through the instance.
    const auto create = reinterpret_cast<PFN_vkCreateInstance>(getProc(VK_NULL_HANDLE, "vkCreateInstance"));
    VkApplicationInfo app{};
    app.sType = VK_STRUCTURE_TYPE_APPLICATION_INFO;
    app.apiVersion = VK_API_VERSION_1_0;
    VkInstanceCreateInfo info{};
    info.sType = VK_STRUCTURE_TYPE_INSTANCE_CREATE_INFO;
    info.pApplicationInfo = &app;
    VkInstance instance = VK_NULL_HANDLE;
    ASSERT_EQ(create(&info, nullptr, &instance), VK_SUCCESS);
    ox::tovra_sdk::impl::keepVulkanDriversLoaded(); // as the query does
    const auto groups =
        reinterpret_cast<PFN_vkEnumeratePhysicalDeviceGroups>(getProc(instance, "vkEnumeratePhysicalDeviceGroups"));
    ASSERT_NE(groups, nullptr);
    u32 count = 0;
    // A null list asks for the count only. The result is ignored because the test is about the
    // message in the log, which TearDown checks.
    groups(instance, &count, nullptr);
    // The instance goes before the library is closed, since the function called here comes from
    // that library.
    reinterpret_cast<PFN_vkDestroyInstance>(getProc(instance, "vkDestroyInstance"))(instance, nullptr);
    ::dlclose(loader);
}

// ---- machines without Vulkan, in fresh processes ----------------------------------

// Runs check in a fresh copy of this program (the loader not yet loaded there)
// and fails with its explanation when it returns one.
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

// Returns an explanation, or an empty string if all holds. It does not use gtest assertions
// because it runs in the child process, whose recorded failures do not reach the parent; only the
// exit code and the error output do.
std::string expectEmptySnapshot(const VulkanInfo& info, const std::string& message, bool exact)
{
    const StringVector errors = info.errors();
    if (errors.size() != 1)
        return "expected one error, got " + std::to_string(errors.size());
    const std::string got = errors[0].buf();
    // rfind with start position 0 can match only at the beginning, so it is a prefix test.
    if (exact ? got != message : got.rfind(message, 0) != 0)
        return "error text: '" + got + "', expected " + (exact ? "" : "a start of ") + "'" + message + "'";
    if (!info.deviceGroups().empty() || !info.extensions().empty() || !info.layers().empty())
        return "lists not empty";
    if (info.isValid() || !info.bestDeviceGroup().isNull())
        return "an invalid snapshot looks valid";
    return std::string();
}

TEST(VulkanWithoutLoader, EveryPathReportsAndNothingThrows)
{
    // The threadsafe style starts the program anew and runs this body from the top in the child
    // too, so the flag is worked out there again and the handle closed before the check begins.
    void* real = ::dlopen("libvulkan.so.1", RTLD_NOW | RTLD_LOCAL);
    const bool loaderOnMachine = real != nullptr;
    if (real != nullptr)
        ::dlclose(real);
    EXPECT_IN_FRESH_PROCESS([loaderOnMachine]() -> std::string {
        const char* missing = "libtovra-test-no-vulkan.so.1";
        vkimpl::setVulkanLibraryName(String(missing));
        if (loadVulkanLibrary(false))
            return "loaded without being asked";
        if (loadVulkanLibrary(true))
            return "a missing loader loaded";
        StringVector errors = vkimpl::vulkanLoaderErrors();
        const std::string start = std::string("Failed to load ") + missing + ": ";
        // The length check demands some reason after the colon, not just the fixed start of the
        // message.
        if (errors.size() != 1 || std::string(errors[0].buf()).rfind(start, 0) != 0
            || errors[0].len() <= start.size())
            return "loader errors: " + std::string(errors.empty() ? "none" : errors[0].buf());
        if (loadVulkanLibrary(false))
            return "reported loaded after a failure";
        // One entry rather than two shows that a new attempt clears the errors of the previous
        // one.
        if (loadVulkanLibrary(true) || vkimpl::vulkanLoaderErrors().size() != 1)
            return "a second failed load did not start a new list";

        std::string why;
        // The constructor is expected to turn the failed load into an entry of errors(). The catch
        // gives a leaked exception its own explanation instead of letting it end the child.
        try {
            const VulkanInfo info;
            why = expectEmptySnapshot(info, "std::exception: Failed to load vulkan library!", true);
        } catch (...) {
            why = "the query threw";
        }
        // The remaining steps need a real loader. Without one on the machine, the failures checked
        // so far are the whole test.
        if (!why.empty() || !loaderOnMachine)
            return why;

        // Once a load succeeds (it empties the list first), later calls report
        // it without loading again, whatever the name now says.
        vkimpl::setVulkanLibraryName(String("libvulkan.so.1"));
        if (!loadVulkanLibrary(true) || !vkimpl::vulkanLoaderErrors().empty())
            return "the real loader did not load";
        vkimpl::setVulkanLibraryName(String(missing));
        if (!loadVulkanLibrary(true) || !loadVulkanLibrary(false) || !vkimpl::vulkanLoaderErrors().empty())
            return "a loaded loader was loaded again";
        return std::string();
    });
}

TEST(VulkanWithoutDriver, AnEmptyDriverListReportsTheFailedInstance)
{
    void* loader = ::dlopen("libvulkan.so.1", RTLD_NOW | RTLD_LOCAL);
    if (loader == nullptr)
        GTEST_SKIP() << "no Vulkan loader on this machine (Debian: libvulkan1)";
    ::dlclose(loader);
    EXPECT_IN_FRESH_PROCESS([]() -> std::string {
        // Both names the loader reads for its driver manifests, pointing at
        // nothing; before the loader is first used.
        os::setEnv(String("VK_DRIVER_FILES"), String("/nonexistent/tovra-no-driver.json"));
        os::setEnv(String("VK_ICD_FILENAMES"), String("/nonexistent/tovra-no-driver.json"));
        // These variables are not restored: they are set only in the child, which exits after the
        // check.
        os::setEnv(String(kVulkanCpuSwitch), String("1"));
        if (!loadVulkanLibrary(true))
            return "the loader itself did not load";
        std::string why;
        try {
            const VulkanInfo info;
            why = expectEmptySnapshot(info, "vk::SystemError: vkCreateInstance", false);
            // The prefix is checked first and the full text second, so a different result code is
            // reported apart from a wrong call name. An empty why also means that errors()[0]
            // exists.
            if (why.empty() && std::string(info.errors()[0].buf()) != "vk::SystemError: vkCreateInstance: ErrorIncompatibleDriver")
                why = std::string("unexpected result: ") + info.errors()[0].buf();
        } catch (...) {
            why = "the query threw";
        }
        return why;
    });
}

} // namespace
