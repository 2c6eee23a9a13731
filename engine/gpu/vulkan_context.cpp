// The compute context: device choice through the SDK's query, then the
// context's own instance and device.

#include "engine/gpu/vulkan_context.h"

#include <dlfcn.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <set>
#include <stdexcept>
#include <string>

#include <ox/log.h>

#include <tovra_sdk/vulkan_info.h>

#include "sdk/src/vulkan/vulkan_loader.h"

namespace ox::tovra {

namespace {

// A function-local static is built on first use, under the language's own guard, so a caller
// running during static initialisation still finds a constructed mutex.
std::mutex& selectionMutex()
{
    static std::mutex mutex;
    return mutex;
}

// Hands out a bare reference, so the caller has to hold selectionMutex() for as long as it uses
// the result; the two accessors below do.
QueueFamilySelection& selection()
{
    static QueueFamilySelection value;
    return value;
}

// Zeroes the whole structure before setting sType, which leaves pNext null and every field the
// caller does not fill at 0. Nothing ties T to the type argument: a mismatched pair compiles and
// makes Vulkan misread the structure.
template <class T>
T vkRecord(VkStructureType type)
{
    T value{};
    value.sType = type;
    return value;
}

// Used both to test for the extension and to enable it, so the two spellings cannot drift apart.
const char* const kAtomicFloatExtension = "VK_EXT_shader_atomic_float";

// The messenger's settings, both chained into the instance and for the messenger.
VkDebugUtilsMessengerCreateInfoEXT messengerInfo()
{
    auto info = vkRecord<VkDebugUtilsMessengerCreateInfoEXT>(VK_STRUCTURE_TYPE_DEBUG_UTILS_MESSENGER_CREATE_INFO_EXT);
    // The INFO severity is left out, so messages of that level do not reach debugCallback().
    info.messageSeverity = VK_DEBUG_UTILS_MESSAGE_SEVERITY_VERBOSE_BIT_EXT |
                           VK_DEBUG_UTILS_MESSAGE_SEVERITY_WARNING_BIT_EXT |
                           VK_DEBUG_UTILS_MESSAGE_SEVERITY_ERROR_BIT_EXT;
    info.messageType = VK_DEBUG_UTILS_MESSAGE_TYPE_GENERAL_BIT_EXT | VK_DEBUG_UTILS_MESSAGE_TYPE_VALIDATION_BIT_EXT |
                       VK_DEBUG_UTILS_MESSAGE_TYPE_PERFORMANCE_BIT_EXT;
    info.pfnUserCallback = debugCallback;
    info.pUserData = nullptr;
    return info;
}

// A window system's instance extensions. The windowing library is never
// linked or initialised here; a host process that brings it is asked, and an
// uninitialised one reports none.
std::vector<const char*> windowSystemExtensions()
{
    using Query = const char** (*)(u32*);
    // RTLD_DEFAULT searches what the process has already made globally visible, so nothing gets
    // loaded by asking. A null result means no such library is visible and leads to an empty list.
    auto query = reinterpret_cast<Query>(::dlsym(RTLD_DEFAULT, "glfwGetRequiredInstanceExtensions"));
    std::vector<const char*> names;
    if (query == nullptr)
        return names;
    u32 count = 0;
    const char** list = query(&count);
    // Copies the pointers, not the text: the strings still belong to the windowing library. A null
    // list is treated as no extensions, whatever count holds.
    if (list != nullptr)
        names.assign(list, list + count);
    return names;
}

} // namespace

// Both fields change under one lock, so a reader cannot see a pair mixed from two writes. Passing
// two empty optionals clears the selection.
void writeQueueFamilySelection(std::optional<u32> deviceFamily, std::optional<u32> poolFamily)
{
    const std::lock_guard<std::mutex> lock(selectionMutex());
    selection().deviceFamily = deviceFamily;
    selection().poolFamily = poolFamily;
}

// Returns a copy, made before the lock is released, so the caller can keep it without holding the
// mutex.
QueueFamilySelection readQueueFamilySelection()
{
    const std::lock_guard<std::mutex> lock(selectionMutex());
    return selection();
}

// Compares with VK_SUCCESS exactly, so positive status codes such as VK_INCOMPLETE count as
// failure too. Enumerations that accept a partial list therefore test the sign of the result
// themselves instead of calling this.
bool checkVkResult(VkResult result, const char* message)
{
    if (result == VK_SUCCESS)
        return true;
    logWarning("%s", message);
    return false;
}

VKAPI_ATTR VkBool32 VKAPI_CALL debugCallback(VkDebugUtilsMessageSeverityFlagBitsEXT, VkDebugUtilsMessageTypeFlagsEXT,
                                             const VkDebugUtilsMessengerCallbackDataEXT* data, void*)
{
    const char* text = data != nullptr && data->pMessage != nullptr ? data->pMessage : "";
    std::fprintf(stderr, "\n ::Validation layer:: %s\n", text);
    logInfo("%s", text);
    // VK_FALSE lets the Vulkan call that triggered the message carry on; VK_TRUE would ask the
    // layer to abort it.
    return VK_FALSE;
}

VulkanContext::VulkanContext() = default;

VulkanContext::~VulkanContext()
{
    destroy();
}

// Tears down whatever part of the set-up exists, so it serves a half-finished init() as well as a
// complete one: each handle and entry point is tested before use. Handles are nulled afterwards,
// which makes a second call harmless and lets init() start with it. The function table and the
// loader have to outlast the instance, because the destroy calls go through them.
void VulkanContext::destroy()
{
    if (device.device != VK_NULL_HANDLE) {
        // Nothing may still run on the device its pool and memory go with.
        if (vk.vkDeviceWaitIdle != nullptr)
            vk.vkDeviceWaitIdle(device.device);
        if (device.commandPool != VK_NULL_HANDLE && vk.vkDestroyCommandPool != nullptr)
            vk.vkDestroyCommandPool(device.device, device.commandPool, nullptr);
        if (vk.vkDestroyDevice != nullptr)
            vk.vkDestroyDevice(device.device, nullptr);
    }
    device.commandPool = VK_NULL_HANDLE;
    // Freed together with its pool, so the handle is just forgotten.
    device.commandBuffer = VK_NULL_HANDLE;
    device.device = VK_NULL_HANDLE;
    // The messenger is a child of the instance and has to go before it.
    if (debugMessenger != VK_NULL_HANDLE && vk.vkDestroyDebugUtilsMessengerEXT != nullptr)
        vk.vkDestroyDebugUtilsMessengerEXT(instance, debugMessenger, nullptr);
    debugMessenger = VK_NULL_HANDLE;
    if (instance != VK_NULL_HANDLE && vk.vkDestroyInstance != nullptr)
        vk.vkDestroyInstance(instance, nullptr);
    instance = VK_NULL_HANDLE;
    renderQueue = computeQueue = VK_NULL_HANDLE;
    pendingFence = VK_NULL_HANDLE;
    deviceGroupIndex.reset();
    physicalDeviceIndex.reset();
    graphicsQueueFamilyIndex.reset();
    computeQueueFamilyIndex.reset();
    validationLayers.clear();
    physicalDevice = VK_NULL_HANDLE;
    // Drops the entry points before the library they came from is closed; cleared any earlier, the
    // tests above would skip the destroy calls and leak the objects.
    vk = VulkanFunctions{};
    if (m_loader != nullptr)
        ::dlclose(m_loader); // the SDK keeps its own reference for the process
    m_loader = nullptr;
    m_ready = false;
}

std::vector<const char*> VulkanContext::requiredInstanceExtensions() const
{
    std::vector<const char*> names = windowSystemExtensions();
    if (validationEnabled)
        names.push_back(VK_EXT_DEBUG_UTILS_EXTENSION_NAME);
    return names;
}

// Creates the instance and then binds the instance-level entry points through it. The caller must
// already have set vkGetInstanceProcAddr and vkCreateInstance in the table. On failure the
// context's instance is null and the rest of the table is left as it was.
bool createInstance(VulkanContext& context)
{
    auto app = vkRecord<VkApplicationInfo>(VK_STRUCTURE_TYPE_APPLICATION_INFO);
    app.pApplicationName = "Vulkan App";
    app.applicationVersion = VK_MAKE_API_VERSION(0, 1, 0, 0);
    app.pEngineName = "No Engine";
    app.engineVersion = VK_MAKE_API_VERSION(0, 1, 0, 0);
    app.apiVersion = VK_API_VERSION_1_2;
    const std::vector<const char*> extensions = context.requiredInstanceExtensions();
    auto info = vkRecord<VkInstanceCreateInfo>(VK_STRUCTURE_TYPE_INSTANCE_CREATE_INFO);
    info.pApplicationInfo = &app;
    const VkDebugUtilsMessengerCreateInfoEXT messenger = messengerInfo();
    if (context.validationEnabled) {
        info.enabledLayerCount = u32(context.validationLayers.size());
        info.ppEnabledLayerNames = context.validationLayers.data();
        // Chaining the settings here covers messages raised while the instance itself is created
        // or destroyed, when no messenger object exists. The structure is a local and has to stay
        // alive until vkCreateInstance returns.
        info.pNext = &messenger;
    }
    info.enabledExtensionCount = u32(extensions.size());
    info.ppEnabledExtensionNames = extensions.empty() ? nullptr : extensions.data();
    VkInstance instance = VK_NULL_HANDLE;
    if (context.vk.vkCreateInstance == nullptr || context.vk.vkCreateInstance(&info, nullptr, &instance) != VK_SUCCESS) {
        logError("vkCreateInstance failed.");
        context.instance = VK_NULL_HANDLE;
        return false;
    }
    context.instance = instance;
    tovra_sdk::impl::keepVulkanDriversLoaded();
    VulkanFunctions& vk = context.vk;
// Expands to one assignment per listed name. An entry point the loader cannot supply becomes null,
// which is why callers test the optional ones before use.
#define OX_VULKAN_BIND(name) vk.name = reinterpret_cast<PFN_##name>(vk.vkGetInstanceProcAddr(instance, #name));
    OX_VULKAN_INSTANCE_FUNCTIONS(OX_VULKAN_BIND)
#undef OX_VULKAN_BIND
    return true;
}

// Walks the types and the bit mask in step, so bit 0 of typeBits always belongs to type i. With
// typeBits 0b1010 and properties 6 (host visible and coherent), type 0 is masked out, type 1 with
// flags 1 fails the flag test, type 2 is masked out, and type 3 with flags 7 gives 7 & 6 = 6, so 3
// is returned.
u32 VulkanContext::findMemoryType(const VulkanDevice& device, u32 typeBits, u32 properties, bool* found)
{
    const VkPhysicalDeviceMemoryProperties& memory = device.memoryProperties;
    // Keeps the loop inside the fixed-size memoryTypes array whatever the count says. A zeroed
    // record has no types and so ends as no match.
    const u32 types = memory.memoryTypeCount < VK_MAX_MEMORY_TYPES ? memory.memoryTypeCount : VK_MAX_MEMORY_TYPES;
    for (u32 i = 0; i < types; ++i, typeBits >>= 1)
        if ((typeBits & 1u) != 0 && (memory.memoryTypes[i].propertyFlags & properties) == properties) {
            if (found != nullptr)
                *found = true;
            return i;
        }
    if (found == nullptr)
        throw std::runtime_error("Could not find a matching memory type");
    *found = false;
    // 0 is also a valid type index, so a caller that passes found has to look at the flag before
    // using the result.
    return 0;
}

VkShaderModule createShaderModule(const VulkanContext& context, const ds::Vector<unsigned char>& code)
{
    const VkDevice device = context.device.device;
    // SPIR-V is whole 32-bit words, aligned as words.
    if (device == VK_NULL_HANDLE || context.vk.vkCreateShaderModule == nullptr || code.size() == 0 ||
        code.size() % 4 != 0 || reinterpret_cast<uintptr_t>(code.data()) % alignof(u32) != 0)
        throw std::runtime_error("Failed to create shader module!");
    auto info = vkRecord<VkShaderModuleCreateInfo>(VK_STRUCTURE_TYPE_SHADER_MODULE_CREATE_INFO);
    // codeSize counts bytes although pCode points to words: 20 bytes are five words, while 22
    // bytes were already refused above.
    info.codeSize = code.size();
    info.pCode = reinterpret_cast<const u32*>(code.data());
    VkShaderModule module = VK_NULL_HANDLE;
    if (context.vk.vkCreateShaderModule(device, &info, nullptr, &module) != VK_SUCCESS)
        throw std::runtime_error("Failed to create shader module!");
    // The caller owns the module; the context keeps no record of it and does not destroy it.
    return module;
}

// Puts the wanted names in a set and strikes out those the device reports; success is an empty
// remainder. Duplicate names collapse, and an empty request succeeds even when the enumeration
// fails, since nothing has been struck out by then.
bool checkDeviceExtensionSupport(const VulkanContext& context, VkPhysicalDevice device,
                                 const std::vector<const char*>& names)
{
    const auto enumerate = context.vk.vkEnumerateDeviceExtensionProperties;
    if (enumerate == nullptr || device == VK_NULL_HANDLE)
        return names.empty();
    std::set<std::string> missing(names.begin(), names.end());
    u32 count = 0;
    if (enumerate(device, nullptr, &count, nullptr) != VK_SUCCESS)
        return missing.empty();
    std::vector<VkExtensionProperties> available(count);
    // VK_INCOMPLETE is positive and passes this test, so a list that grew between the two calls is
    // used as far as it was filled.
    if (count != 0 && enumerate(device, nullptr, &count, available.data()) < VK_SUCCESS)
        return missing.empty();
    // The second call may write fewer entries than the first announced; trimming removes the blank
    // tail.
    available.resize(count);
    for (const VkExtensionProperties& e : available)
        missing.erase(std::string(e.extensionName, strnlen(e.extensionName, VK_MAX_EXTENSION_NAME_SIZE)));
    return missing.empty();
}

// Enumerates the device groups again because physical device handles belong to the instance they
// came from; just the indices can be carried over from the query. physicalDevice stays null on
// every failing path.
bool VulkanContext::pickPhysicalDevice()
{
    physicalDevice = VK_NULL_HANDLE;
    const auto enumerate = vk.vkEnumeratePhysicalDeviceGroups;
    if (instance == VK_NULL_HANDLE || enumerate == nullptr)
        return false;
    u32 count = 0;
    if (enumerate(instance, &count, nullptr) != VK_SUCCESS)
        return false;
    // Each element needs its sType before Vulkan fills it, so the vector is built from a prepared
    // record rather than from zeroes.
    std::vector<VkPhysicalDeviceGroupProperties> groups(
        count, vkRecord<VkPhysicalDeviceGroupProperties>(VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_GROUP_PROPERTIES));
    if (count != 0 && enumerate(instance, &count, groups.data()) < VK_SUCCESS)
        return false;
    groups.resize(count);
    // The query ran on its own instance; an index its enumeration had but
    // this one lacks (a device gone in between) picks nothing.
    const u32 g = deviceGroupIndex.value_or(0);
    const u32 d = physicalDeviceIndex.value_or(0);
    // The group index is tested first because the second test reads groups[g]. The last test
    // bounds the fixed-size array of device handles.
    if (g >= groups.size() || d >= groups[g].physicalDeviceCount || d >= VK_MAX_DEVICE_GROUP_SIZE)
        return false;
    physicalDevice = groups[g].physicalDevices[d];
    return physicalDevice != VK_NULL_HANDLE;
}

// Makes the device, binds the device-level entry points, reads the memory types and sets up the
// command pool and buffer. It needs the chosen physical device and a queue family selection
// already written by init(). False means that there is no device; a failure of the pool or buffer
// is logged and shows up as a null handle with true returned.
bool createLogicalDevice(VulkanContext& context, const VkPhysicalDeviceFeatures& features,
                         const std::vector<const char*>& extensions, bool atomicFloat)
{
    VulkanDevice& record = context.device;
    record.queueFamilies = readQueueFamilySelection();
    // value() throws std::bad_optional_access if no selection has been written.
    const u32 family = record.queueFamilies.deviceFamily.value();
    const u32 poolFamily = record.queueFamilies.poolFamily.value();

    // Vulkan wants distinct families in the queue list, and the set merges equal ones: {2, 2}
    // yields one queue request, {0, 2} yields two.
    std::set<u32> families = {family, poolFamily};
    const float priority = 1.0f;
    std::vector<VkDeviceQueueCreateInfo> queues;
    for (u32 f : families) {
        auto q = vkRecord<VkDeviceQueueCreateInfo>(VK_STRUCTURE_TYPE_DEVICE_QUEUE_CREATE_INFO);
        q.queueFamilyIndex = f;
        q.queueCount = 1;
        // Points at a local shared by all requests, which has to live until vkCreateDevice
        // returns.
        q.pQueuePriorities = &priority;
        queues.push_back(q);
    }
    auto atomics = vkRecord<VkPhysicalDeviceShaderAtomicFloatFeaturesEXT>(
        VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_SHADER_ATOMIC_FLOAT_FEATURES_EXT);
    atomics.shaderBufferFloat32AtomicAdd = VK_TRUE;
    auto info = vkRecord<VkDeviceCreateInfo>(VK_STRUCTURE_TYPE_DEVICE_CREATE_INFO);
    // Chained on request alone, since asking for a feature the device lacks makes device creation
    // fail.
    info.pNext = atomicFloat ? &atomics : nullptr;
    info.queueCreateInfoCount = u32(queues.size());
    info.pQueueCreateInfos = queues.data();
    if (context.validationEnabled) {
        info.enabledLayerCount = u32(context.validationLayers.size());
        info.ppEnabledLayerNames = context.validationLayers.data();
    }
    info.enabledExtensionCount = u32(extensions.size());
    info.ppEnabledExtensionNames = extensions.empty() ? nullptr : extensions.data();
    info.pEnabledFeatures = &features;

    VulkanFunctions& vk = context.vk;
    VkDevice device = VK_NULL_HANDLE;
    if (vk.vkCreateDevice == nullptr || vk.vkGetDeviceProcAddr == nullptr ||
        vk.vkCreateDevice(context.physicalDevice, &info, nullptr, &device) != VK_SUCCESS) {
        logError("Failed to create logical device!");
        return false;
    }
    // Stored before anything else can go wrong, so destroy() finds the device and releases it.
    record.device = device;
// Pointers from vkGetDeviceProcAddr belong to this one device and must not be used with another.
#define OX_VULKAN_BIND(name) vk.name = reinterpret_cast<PFN_##name>(vk.vkGetDeviceProcAddr(device, #name));
    OX_VULKAN_DEVICE_FUNCTIONS(OX_VULKAN_BIND)
#undef OX_VULKAN_BIND
    vk.vkGetPhysicalDeviceMemoryProperties(context.physicalDevice, &record.memoryProperties);

    auto pool = vkRecord<VkCommandPoolCreateInfo>(VK_STRUCTURE_TYPE_COMMAND_POOL_CREATE_INFO);
    // Allows the single command buffer to be reset and recorded again by itself, without resetting
    // the whole pool.
    pool.flags = VK_COMMAND_POOL_CREATE_RESET_COMMAND_BUFFER_BIT;
    pool.queueFamilyIndex = poolFamily;
    if (!checkVkResult(vk.vkCreateCommandPool(device, &pool, nullptr, &record.commandPool),
                       "Failed to create command pool!"))
        record.commandPool = VK_NULL_HANDLE;
    auto alloc = vkRecord<VkCommandBufferAllocateInfo>(VK_STRUCTURE_TYPE_COMMAND_BUFFER_ALLOCATE_INFO);
    alloc.commandPool = record.commandPool;
    alloc.level = VK_COMMAND_BUFFER_LEVEL_PRIMARY;
    alloc.commandBufferCount = 1;
    // Without a pool there is nothing to allocate from.
    const VkResult allocated = record.commandPool != VK_NULL_HANDLE
                                   ? vk.vkAllocateCommandBuffers(device, &alloc, &record.commandBuffer)
                                   : VK_ERROR_INITIALIZATION_FAILED;
    if (!checkVkResult(allocated, "Failed to allocate command buffers!"))
        record.commandBuffer = VK_NULL_HANDLE;
    return true;
}

// Uses the error_code forms throughout, so a missing or unreadable folder counts as no node
// instead of throwing.
bool gpuDeviceNodesPresent(const char* root)
{
    namespace fs = std::filesystem;
    std::error_code error;
    const fs::path folder(root);
    for (const char* node : {"nvidiactl", "dxg"})
        if (fs::exists(folder / node, error))
            return true;
    for (fs::directory_iterator it(folder / "dri", error), end; !error && it != end; it.increment(error)) {
        const std::string name = it->path().filename().string();
        // rfind with position 0 is a prefix test: "renderD128" and "card0" match, "by-path" does
        // not.
        if (name.rfind("renderD", 0) == 0 || name.rfind("card", 0) == 0)
            return true;
    }
    return false;
}

// Runs from the cheapest refusal to the dearest step: device nodes, library, device query, then
// the context's own instance and device. Each step uses what the one before left in the members. A
// false return cleans nothing up by itself; the destructor or the next init() does.
bool VulkanContext::init()
{
    // A second call starts from nothing rather than leaking the first set-up.
    destroy();
    validationLayers.clear();
    validationEnabled = false;
    // destroy() has just emptied the indices, so this clears the process-wide selection and an
    // early return leaves no family from a previous set-up behind.
    writeQueueFamilySelection(graphicsQueueFamilyIndex, graphicsQueueFamilyIndex);

    // Only a GPU can be chosen unless processor devices are admitted.
    if (!tovra_sdk::vulkanCpuDevicesAdmitted() && !gpuDeviceNodesPresent())
        return false;
    if (!tovra_sdk::loadVulkanLibrary(true))
        return false;
    {
        // The snapshot and every handle taken from it go when this block ends.
        const tovra_sdk::VulkanInfo info;
        if (!info.isValid())
            return false;
        const tovra_sdk::DeviceGroup group = info.bestDeviceGroup();
        const tovra_sdk::PhysicalDevice best = group.bestDevice();
        const tovra_sdk::QueueFamily graphics = best.graphicsQueueFamily();
        const tovra_sdk::QueueFamily compute = best.computeQueueFamily();
        // A processor device is best only while the switch admitted it.
        const bool usable = best.isDiscrete() || (best.isCpu() && best.score() > 0);
        // The compute family is absent from this test because the graphics family serves for the
        // device, the pool and both queues.
        if (!group.index() || !best.index() || !graphics.index() || !usable)
            return false;
        deviceGroupIndex = group.index();
        physicalDeviceIndex = best.index();
        graphicsQueueFamilyIndex = graphics.index();
        computeQueueFamilyIndex = compute.index();
    }
    // Follows from the layer list, emptied at the start: with no layer named, the debug extension
    // is not requested and no messenger is made.
    validationEnabled = !validationLayers.empty();
    // Has to precede createLogicalDevice(), which reads the families from the selection and not
    // from the context.
    writeQueueFamilySelection(graphicsQueueFamilyIndex, graphicsQueueFamilyIndex);

    // The query loaded the loader for the process; this reference is the
    // context's own, for its entry points.
    m_loader = ::dlopen("libvulkan.so.1", RTLD_NOW | RTLD_LOCAL);
    if (m_loader == nullptr)
        return false;
    vk.vkGetInstanceProcAddr = reinterpret_cast<PFN_vkGetInstanceProcAddr>(::dlsym(m_loader, "vkGetInstanceProcAddr"));
    if (vk.vkGetInstanceProcAddr == nullptr)
        return false;
    // vkCreateInstance is a global command, so it is looked up with a null instance; the other
    // instance functions need the instance that it creates.
    vk.vkCreateInstance =
        reinterpret_cast<PFN_vkCreateInstance>(vk.vkGetInstanceProcAddr(VK_NULL_HANDLE, "vkCreateInstance"));
    if (!createInstance(*this))
        return false;

    if (validationEnabled) {
        const VkDebugUtilsMessengerCreateInfoEXT messenger = messengerInfo();
        if (vk.vkCreateDebugUtilsMessengerEXT == nullptr ||
            vk.vkCreateDebugUtilsMessengerEXT(instance, &messenger, nullptr, &debugMessenger) != VK_SUCCESS)
            throw std::runtime_error("Failed to set up debug messenger!");
    }

    if (!pickPhysicalDevice())
        return false;
    VkPhysicalDeviceFeatures features{};
    vk.vkGetPhysicalDeviceFeatures(physicalDevice, &features);
    VkPhysicalDeviceProperties properties{};
    vk.vkGetPhysicalDeviceProperties(physicalDevice, &properties);
    // Copied by value, so buffers and runs can be checked later without another query.
    limits = properties.limits;
    auto maintenance3 =
        vkRecord<VkPhysicalDeviceMaintenance3Properties>(VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_MAINTENANCE_3_PROPERTIES);
    auto properties2 = vkRecord<VkPhysicalDeviceProperties2>(VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_PROPERTIES_2);
    properties2.pNext = &maintenance3;
    // Without this entry point maxMemoryAllocationSize keeps the value it had, 0 in a new context.
    if (vk.vkGetPhysicalDeviceProperties2 != nullptr) {
        vk.vkGetPhysicalDeviceProperties2(physicalDevice, &properties2);
        maxMemoryAllocationSize = maintenance3.maxMemoryAllocationSize;
    }

    // The extension alone does not promise float addition on storage
    // buffers: the feature is asked for before it is enabled.
    atomicFloatSupported = false;
    // The extension is tested first because its feature structure may be chained into the query
    // just for a device that supports it.
    if (checkDeviceExtensionSupport(*this, physicalDevice, {kAtomicFloatExtension}) &&
        vk.vkGetPhysicalDeviceFeatures2 != nullptr) {
        auto atomics = vkRecord<VkPhysicalDeviceShaderAtomicFloatFeaturesEXT>(
            VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_SHADER_ATOMIC_FLOAT_FEATURES_EXT);
        auto features2 = vkRecord<VkPhysicalDeviceFeatures2>(VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_FEATURES_2);
        features2.pNext = &atomics;
        vk.vkGetPhysicalDeviceFeatures2(physicalDevice, &features2);
        atomicFloatSupported = atomics.shaderBufferFloat32AtomicAdd == VK_TRUE;
    }
    std::vector<const char*> extensions;
    if (atomicFloatSupported)
        extensions.push_back(kAtomicFloatExtension);
    // Passes on every core feature the device reported, so all of them are enabled on the logical
    // device.
    if (!createLogicalDevice(*this, features, extensions, atomicFloatSupported))
        return false;
    // Queue index 0 is the one queue requested for the family, so both calls return the same
    // handle and work on either name needs the same external synchronisation.
    vk.vkGetDeviceQueue(device.device, graphicsQueueFamilyIndex.value(), 0, &renderQueue);
    vk.vkGetDeviceQueue(device.device, graphicsQueueFamilyIndex.value(), 0, &computeQueue);
    // Stricter than the return value: the device may exist without a pool or command buffer, and
    // then ready() stays false.
    m_ready = device.commandPool != VK_NULL_HANDLE && device.commandBuffer != VK_NULL_HANDLE;
    return true;
}

} // namespace ox::tovra
