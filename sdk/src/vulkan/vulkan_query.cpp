// The Vulkan device query: the process-wide loader load and the snapshot of
// one VulkanInfo. The loader module is opened at run time, never linked, so a
// machine without Vulkan runs everything else and only the query says why.

#include <cstring>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

#include <dlfcn.h>
#include <link.h>

#if defined(TOVRA_LEAK_CHECKED)
#include <sanitizer/lsan_interface.h>
#endif

#include <vulkan/vulkan.hpp>

#include <ox/log.h>
#include <ox/os.h>
#include <ox/error.h>

#include "vulkan/vulkan_loader.h"
#include "vulkan/vulkan_records.h"

namespace ox::tovra_sdk {
namespace impl {

namespace {

// Opens the Vulkan loader at run time and fills one VulkanInfo with the machine's device groups,
// extensions and layers. Building a VulkanInfo runs the whole query: load the module, resolve the
// global entry points, create an instance, resolve its entry points, list everything, then build
// the records. A failure on the way becomes a message in that object's errors, and the destructor
// releases whatever was reached. Separately, loadVulkanLibrary loads the module once for the
// process and remembers the success in a mutex-guarded state, whose module name the queries share.
struct LoaderState {
    std::mutex mutex;
    // Goes from false to true once and is not reset, so after a successful load a changed
    // libraryName affects only the queries, which open the module by name themselves.
    bool loaded = false;
    String libraryName{"libvulkan.so.1"};
    // Cleared at the start of each real load attempt, so it describes the latest attempt and is
    // empty after a success.
    StringVector errors;
};

// Built on first use and never destroyed, so a query on another static's
// destruction still finds it. The leak checker is told so: in the module,
// unloaded by its host, nothing would point at it any more.
LoaderState& loaderState()
{
    // Initialization of a function-local static is thread-safe, so threads racing on the first
    // call all get the same object. Only the pointer is static, which is why no destructor runs at
    // exit.
    static LoaderState* const state = [] {
        auto* made = new LoaderState();
#if defined(TOVRA_LEAK_CHECKED)
        __lsan_ignore_object(made);
#endif
        return made;
    }();
    return *state;
}

// The developer log (TOVRA_LOG_DEV=1) also receives the failures.
void devLog(const String& message)
{
    // The variable is read again for each message, and only the exact value "1" turns the log on.
    // The message goes through "%s" so that a percent sign in a path or driver text is not taken
    // as a format. This takes no lock, so loadVulkanLibrary can call it while holding the state's
    // mutex.
    if (os::getEnv(String("TOVRA_LOG_DEV")) == String("1"))
        logInfo("%s", message.buf());
}

// Resolves one entry point by name and casts it to F. Nothing checks that F belongs to name, so
// the two must be kept in step at each call. Global entry points are looked up with a null
// instance, the others with the created one; an unknown name gives null, which callers pass
// through required or test themselves.
template <class F>
F instanceProc(PFN_vkGetInstanceProcAddr getProc, VkInstance instance, const char* name)
{
    return reinterpret_cast<F>(getProc(instance, name));
}

} // namespace

String vulkanLibraryName()
{
    LoaderState& state = loaderState();
    const std::lock_guard<std::mutex> lock(state.mutex);
    // The returned String is constructed before the lock is released, so a concurrent
    // setVulkanLibraryName cannot change it halfway.
    return state.libraryName;
}

void setVulkanLibraryName(const String& name)
{
    LoaderState& state = loaderState();
    const std::lock_guard<std::mutex> lock(state.mutex);
    state.libraryName = name;
}

StringVector vulkanLoaderErrors()
{
    LoaderState& state = loaderState();
    const std::lock_guard<std::mutex> lock(state.mutex);
    // The copy is made under the lock; the caller's list is then unaffected when a later load
    // clears the errors.
    return state.errors.dup();
}

void throwVulkanFailure(VkResult result, const char* call)
{
    // Throws the Vulkan-Hpp exception class that matches the result, such as
    // vk::IncompatibleDriverError for VK_ERROR_INCOMPATIBLE_DRIVER. All of them derive from
    // vk::SystemError, which the VulkanInfo constructor catches.
    vk::resultCheck(static_cast<vk::Result>(result), call);
    // resultCheck returns only for success, which is no failure to report.
    throw vk::SystemError(vk::make_error_code(static_cast<vk::Result>(result)), call);
}

// The loader module and its global-level entry points.
struct LoaderRecord {
    // Opening the module is part of construction: vk::DynamicLoader throws std::runtime_error when
    // the name cannot be loaded, and the query then ends before any entry point is looked up.
    explicit LoaderRecord(const std::string& name) : module(name) {}

    // Owns one reference to the module. The function pointers below point into it and are dead
    // once this record is deleted.
    vk::DynamicLoader module;
    PFN_vkGetInstanceProcAddr getInstanceProcAddr = nullptr;
    PFN_vkCreateInstance createInstance = nullptr;
    PFN_vkEnumerateInstanceExtensionProperties enumerateInstanceExtensionProperties = nullptr;
    PFN_vkEnumerateInstanceLayerProperties enumerateInstanceLayerProperties = nullptr;
    PFN_vkEnumerateInstanceVersion enumerateInstanceVersion = nullptr; // absent from 1.0 loaders
};

// The query's instance and the instance-level entry points it calls.
struct InstanceRecord {
    VkInstance instance = VK_NULL_HANDLE;
    // May stay null, since query does not insist on it; the destructor tests it before the call.
    PFN_vkDestroyInstance destroyInstance = nullptr;
    // Only one of this and enumeratePhysicalDevices is filled, depending on whether the instance
    // is 1.1 or 1.0.
    PFN_vkEnumeratePhysicalDeviceGroups enumeratePhysicalDeviceGroups = nullptr; // 1.1 instances
    PFN_vkEnumeratePhysicalDevices enumeratePhysicalDevices = nullptr;           // 1.0 instances
    PFN_vkGetPhysicalDeviceProperties getPhysicalDeviceProperties = nullptr;
    PFN_vkEnumerateDeviceExtensionProperties enumerateDeviceExtensionProperties = nullptr;
    PFN_vkGetPhysicalDeviceQueueFamilyProperties getPhysicalDeviceQueueFamilyProperties = nullptr;
    PFN_vkGetPhysicalDeviceMemoryProperties getPhysicalDeviceMemoryProperties = nullptr;
};

namespace {

// A loader that lacks an entry point it must have fails the query instead of
// being called through a null pointer.
template <class F>
F required(F proc, const char* name)
{
    // Returns the pointer unchanged when it is set, so it can wrap a lookup in place. The
    // exception reaches the VulkanInfo constructor and ends up in errors with the missing name.
    if (proc == nullptr)
        throw std::runtime_error(std::string("The Vulkan loader does not provide ") + name);
    return proc;
}

// Reads all that a PhysicalDevice record is built from into plain structures, so the record's
// constructor makes no Vulkan calls. A failing extension list throws and ends the whole query, not
// just this device.
PhysicalDeviceFacts readFacts(const InstanceRecord& in, VkPhysicalDevice device)
{
    PhysicalDeviceFacts facts;
    in.getPhysicalDeviceProperties(device, &facts.properties);
    facts.extensions = enumerateVulkan<VkExtensionProperties>(
        "vk::PhysicalDevice::enumerateDeviceExtensionProperties",
        [&](u32* count, VkExtensionProperties* items) {
            return in.enumerateDeviceExtensionProperties(device, nullptr, count, items);
        });
    // This one returns no result: one call for the count, one for the items.
    u32 families = 0;
    in.getPhysicalDeviceQueueFamilyProperties(device, &families, nullptr);
    facts.queueFamilies.resize(families);
    // With no families data() may be null, and a null array would make this another count call.
    if (families != 0)
        in.getPhysicalDeviceQueueFamilyProperties(device, &families, facts.queueFamilies.data());
    // The second call sets families to the number it wrote. If the first said 3 and the second
    // wrote 2, the blank third entry is cut here.
    facts.queueFamilies.resize(families);
    in.getPhysicalDeviceMemoryProperties(device, &facts.memory);
    return facts;
}

} // namespace

VulkanInfo::VulkanInfo()
{
    // No exception of the query may leave the constructor: the destructor of a half-built object
    // would not run, and the loader and instance already made would stay behind. vk::SystemError
    // derives from std::exception, so its handler has to come first.
    try {
        query();
    } catch (const vk::SystemError& e) {
        errors.push_back(String("vk::SystemError: ") + e.what());
    } catch (const std::exception& e) {
        errors.push_back(String("std::exception: ") + e.what());
    } catch (...) {
        errors.push_back(String("unknown error"));
    }
    // Runs after a success too, when the list is simply empty.
    for (const String& message : errors)
        devLog(message);
}

void VulkanInfo::query()
{
    const String libraryName = vulkanLibraryName();
    // Stored in the member at once, so that the destructor finds the module whatever throws later.
    loader = new LoaderRecord(std::string(libraryName.buf()));
    LoaderRecord& ld = *loader;
    // The one symbol taken from the module itself; every other entry point is obtained through it.
    ld.getInstanceProcAddr = required(ld.module.getProcAddress<PFN_vkGetInstanceProcAddr>("vkGetInstanceProcAddr"),
                                      "vkGetInstanceProcAddr");
    const PFN_vkGetInstanceProcAddr getProc = ld.getInstanceProcAddr;
    ld.createInstance = instanceProc<PFN_vkCreateInstance>(getProc, VK_NULL_HANDLE, "vkCreateInstance");
    ld.enumerateInstanceExtensionProperties = instanceProc<PFN_vkEnumerateInstanceExtensionProperties>(
        getProc, VK_NULL_HANDLE, "vkEnumerateInstanceExtensionProperties");
    ld.enumerateInstanceLayerProperties = instanceProc<PFN_vkEnumerateInstanceLayerProperties>(
        getProc, VK_NULL_HANDLE, "vkEnumerateInstanceLayerProperties");
    ld.enumerateInstanceVersion =
        instanceProc<PFN_vkEnumerateInstanceVersion>(getProc, VK_NULL_HANDLE, "vkEnumerateInstanceVersion");

    VkApplicationInfo app{};
    app.sType = VK_STRUCTURE_TYPE_APPLICATION_INFO;
    app.pApplicationName = "Tovra";
    app.applicationVersion = 1;
    app.pEngineName = "Tovra";
    app.engineVersion = 1;
    // Device groups are core from Vulkan 1.1: enumerating them on a 1.0
    // instance is invalid usage (the validation layer rejects every call), so
    // the instance asks for 1.1 whenever the loader offers it. A 1.0 loader
    // gets a 1.0 instance and one group per device.
    u32 loaderVersion = VK_API_VERSION_1_0;
    // A loader without this function is a 1.0 loader. After a failed call the output is not relied
    // on, so the version is set back to 1.0.
    if (ld.enumerateInstanceVersion != nullptr && ld.enumerateInstanceVersion(&loaderVersion) != VK_SUCCESS)
        loaderVersion = VK_API_VERSION_1_0;
    const bool groupsAreCore = loaderVersion >= VK_API_VERSION_1_1;
    // Asks for exactly 1.1 even from a newer loader, as nothing beyond it is used: a 1.3 loader
    // gives a 1.1 instance, a 1.0 loader a 1.0 one.
    app.apiVersion = groupsAreCore ? VK_API_VERSION_1_1 : VK_API_VERSION_1_0;
    VkInstanceCreateInfo create{};
    create.sType = VK_STRUCTURE_TYPE_INSTANCE_CREATE_INFO;
    create.flags = 0;
    create.pApplicationInfo = &app;
    create.enabledLayerCount = 0;
    create.enabledExtensionCount = 0;

    VkInstance handle = VK_NULL_HANDLE;
    const VkResult created = required(ld.createInstance, "vkCreateInstance")(&create, nullptr, &handle);
    // Done before the failure check and only after a success, because the drivers are mapped at
    // this point and the instance still holds them.
    if (created == VK_SUCCESS)
        keepVulkanDriversLoaded();
    if (created != VK_SUCCESS)
        throwVulkanFailure(created, "vkCreateInstance");
    // The handle is recorded, along with destroyInstance, before the first required below can
    // throw; from then on the destructor can destroy the instance.
    instance = new InstanceRecord();
    InstanceRecord& in = *instance;
    in.instance = handle;
    in.destroyInstance = instanceProc<PFN_vkDestroyInstance>(getProc, handle, "vkDestroyInstance");
    if (groupsAreCore)
        in.enumeratePhysicalDeviceGroups =
            instanceProc<PFN_vkEnumeratePhysicalDeviceGroups>(getProc, handle, "vkEnumeratePhysicalDeviceGroups");
    else
        in.enumeratePhysicalDevices =
            required(instanceProc<PFN_vkEnumeratePhysicalDevices>(getProc, handle, "vkEnumeratePhysicalDevices"),
                     "vkEnumeratePhysicalDevices");
    in.getPhysicalDeviceProperties =
        required(instanceProc<PFN_vkGetPhysicalDeviceProperties>(getProc, handle, "vkGetPhysicalDeviceProperties"),
                 "vkGetPhysicalDeviceProperties");
    in.enumerateDeviceExtensionProperties = required(
        instanceProc<PFN_vkEnumerateDeviceExtensionProperties>(getProc, handle, "vkEnumerateDeviceExtensionProperties"),
        "vkEnumerateDeviceExtensionProperties");
    in.getPhysicalDeviceQueueFamilyProperties =
        required(instanceProc<PFN_vkGetPhysicalDeviceQueueFamilyProperties>(
                     getProc, handle, "vkGetPhysicalDeviceQueueFamilyProperties"),
                 "vkGetPhysicalDeviceQueueFamilyProperties");
    in.getPhysicalDeviceMemoryProperties = required(instanceProc<PFN_vkGetPhysicalDeviceMemoryProperties>(
                                                        getProc, handle, "vkGetPhysicalDeviceMemoryProperties"),
                                                    "vkGetPhysicalDeviceMemoryProperties");

    VkPhysicalDeviceGroupProperties blankGroup{};
    // Vulkan requires sType in each array element the caller passes in, so the enumeration copies
    // this blank into all of them.
    blankGroup.sType = VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_GROUP_PROPERTIES;
    std::vector<VkPhysicalDeviceGroupProperties> groups;
    if (groupsAreCore) {
        const PFN_vkEnumeratePhysicalDeviceGroups enumerateGroups =
            required(in.enumeratePhysicalDeviceGroups, "vkEnumeratePhysicalDeviceGroups");
        groups = enumerateVulkan(
            "vk::Instance::enumeratePhysicalDeviceGroups",
            [&](u32* count, VkPhysicalDeviceGroupProperties* items) { return enumerateGroups(handle, count, items); },
            blankGroup);
    } else {
        const std::vector<VkPhysicalDevice> devices = enumerateVulkan<VkPhysicalDevice>(
            "vk::Instance::enumeratePhysicalDevices",
            [&](u32* count, VkPhysicalDevice* items) { return in.enumeratePhysicalDevices(handle, count, items); });
        // Each device becomes a group of one, and subsetAllocation stays VK_FALSE from the blank.
        // Three devices give three groups, and the code below needs no second path for 1.0.
        for (VkPhysicalDevice device : devices) {
            VkPhysicalDeviceGroupProperties single = blankGroup;
            single.physicalDeviceCount = 1;
            single.physicalDevices[0] = device;
            groups.push_back(single);
        }
    }
    const PFN_vkEnumerateInstanceExtensionProperties enumerateExtensions =
        required(ld.enumerateInstanceExtensionProperties, "vkEnumerateInstanceExtensionProperties");
    // The null layer name asks for the extensions of the Vulkan implementation and of implicitly
    // enabled layers, not those of one named layer.
    const std::vector<VkExtensionProperties> instanceExtensions = enumerateVulkan<VkExtensionProperties>(
        "vk::enumerateInstanceExtensionProperties",
        [&](u32* count, VkExtensionProperties* items) { return enumerateExtensions(nullptr, count, items); });
    const PFN_vkEnumerateInstanceLayerProperties enumerateLayers =
        required(ld.enumerateInstanceLayerProperties, "vkEnumerateInstanceLayerProperties");
    const std::vector<VkLayerProperties> instanceLayers = enumerateVulkan<VkLayerProperties>(
        "vk::enumerateInstanceLayerProperties",
        [&](u32* count, VkLayerProperties* items) { return enumerateLayers(count, items); });

    // The switch is read once, so every rating of this snapshot agrees.
    const bool cpuAdmitted = vulkanCpuDevicesAdmitted();
    for (u32 i = 0; i < groups.size(); ++i) {
        const VkPhysicalDeviceGroupProperties& g = groups[i];
        // Bounds the reads of the fixed physicalDevices array whatever count was reported.
        const u32 members = g.physicalDeviceCount < VK_MAX_DEVICE_GROUP_SIZE ? g.physicalDeviceCount
                                                                             : VK_MAX_DEVICE_GROUP_SIZE;
        PhysicalDeviceVector devices;
        // k restarts at 0 in each group, so a device's index is its place within its group, not on
        // the machine. If readFacts throws here, groups already appended stay, while extensions
        // and layers are still empty: a snapshot can hold both devices and an error.
        for (u32 k = 0; k < members; ++k)
            devices.push_back(
                tovra_sdk::PhysicalDevice(new PhysicalDevice(k, readFacts(in, g.physicalDevices[k]), cpuAdmitted)));
        deviceGroups.push_back(tovra_sdk::DeviceGroup(new DeviceGroup(i, g.subsetAllocation != VK_FALSE, devices)));
    }
    for (u32 i = 0; i < instanceExtensions.size(); ++i)
        extensions.push_back(tovra_sdk::ExtensionProperty(new ExtensionProperty(i, instanceExtensions[i])));
    for (u32 i = 0; i < instanceLayers.size(); ++i)
        layers.push_back(tovra_sdk::LayerProperty(new LayerProperty(i, instanceLayers[i])));
}

VulkanInfo::~VulkanInfo()
{
    // The instance goes before the loader, since destroyInstance is code inside the module that
    // the loader record keeps open.
    if (instance != nullptr) {
        if (instance->instance != VK_NULL_HANDLE && instance->destroyInstance != nullptr)
            instance->destroyInstance(instance->instance, nullptr);
        delete instance;
    }
    // The module's own reference goes with it; loadVulkanLibrary keeps another.
    delete loader;
}

void keepVulkanDriversLoaded()
{
#if defined(TOVRA_LEAK_CHECKED)
    // Names first: dlopen must not run inside the iteration, which holds the
    // dynamic loader's lock.
    std::vector<std::string> drivers;
    // The callback has no captures because it must convert to a C function pointer, so the vector
    // travels through the void pointer. Only names with a slash are considered:
    // "/usr/lib/libvulkan_x.so" matches on the ten characters after the last slash, while
    // "libvulkan.so.1" has a dot in tenth place and is passed over. Returning 0 continues the
    // iteration.
    dl_iterate_phdr(
        [](dl_phdr_info* info, size_t, void* names) {
            const char* name = info->dlpi_name;
            const char* base = name != nullptr ? std::strrchr(name, '/') : nullptr;
            if (base != nullptr && std::strncmp(base + 1, "libvulkan_", 10) == 0)
                static_cast<std::vector<std::string>*>(names)->push_back(name);
            return 0;
        },
        &drivers);
    // RTLD_NOLOAD opens only what is already mapped, and RTLD_NODELETE marks it to stay when its
    // last reference is closed. The handles are dropped on purpose.
    for (const std::string& name : drivers)
        ::dlopen(name.c_str(), RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
#endif
}

} // namespace impl

// Returns whether the module has been loaded by this function. With load false it only reports and
// attempts nothing; with load true a failure is not remembered, so the next call tries again. The
// lock is held throughout, so concurrent callers wait for one attempt, and code called from here
// must not use the locking functions above.
bool loadVulkanLibrary(bool load)
{
    impl::LoaderState& state = impl::loaderState();
    const std::lock_guard<std::mutex> lock(state.mutex);
    if (state.loaded)
        return true;
    if (!load)
        return false;
    state.errors.clear();
    // The handle is not stored and so never closed, which keeps the module in the process between
    // queries.
    if (os::dlOpen(state.libraryName, StringVector()) != nullptr) {
        state.loaded = true;
        return true;
    }
    const String message =
        String::format("Failed to load %s: %s", state.libraryName.buf(), os::currentErrorMessage().buf());
    state.errors.push_back(message);
    impl::devLog(message);
    return false;
}

// The full query runs in this call, on the caller's thread, and does not need loadVulkanLibrary
// first. A machine without Vulkan yields an object with messages in errors() and empty lists.
VulkanInfo::VulkanInfo() : RefersTo(new impl::VulkanInfo()) {}

} // namespace ox::tovra_sdk
