#pragma once
// The engine's own handle on one GPU for compute work: one instance, one
// physical device, one logical device made from one queue family, its queue,
// one command pool with one reusable command buffer, the memory-type table and
// the entry points. Every GPU buffer and compute program is created against a
// context and keeps a plain pointer to it, so they are released before it.
//
// The device is the SDK's best device (a discrete GPU; a processor device too
// while TOVRA_VULKAN_CPU admits it to the rating). The Vulkan loader is opened
// at run time and never linked: on a machine without it, or without a usable
// device, init() returns false and the engine stays on the processor.
//
// Calling order: construct, init(), any number of buffers and programs,
// release them, destroy the context. Nothing is created against a context
// whose init() returned false. The context is not locked: one thread records
// and submits work at a time.

#include <optional>
#include <vector>

#include <vulkan/vulkan_core.h>

#include <ox/ds/vector.h>
#include <ox/types.h>

namespace ox::tovra {

// The queue families the next logical device is created with; one per process.
struct QueueFamilySelection {
    std::optional<u32> deviceFamily;
    std::optional<u32> poolFamily;
};

// The process-wide selection, under its own mutex (held only while copying).
void writeQueueFamilySelection(std::optional<u32> deviceFamily, std::optional<u32> poolFamily);
QueueFamilySelection readQueueFamilySelection();

// True when `root` (the device folder, /dev) holds a node a GPU driver opens:
// a DRM render or card node under dri/, NVIDIA's control node, or the GPU node
// of a Windows subsystem. Without one no GPU can be found, so init() does not
// ask the loader, which would map every installed driver (a tenth of a second
// and more) to learn that.
bool gpuDeviceNodesPresent(const char* root = "/dev");

// The logical device and what hangs on it.
struct VulkanDevice {
    QueueFamilySelection queueFamilies;
    VkPhysicalDeviceMemoryProperties memoryProperties{};
    VkDevice device = VK_NULL_HANDLE;
    VkCommandPool commandPool = VK_NULL_HANDLE;
    VkCommandBuffer commandBuffer = VK_NULL_HANDLE;
};

// The entry points the context, its buffers and programs call, bound from the
// loader when the instance and the device are created; null until then.
#define OX_VULKAN_INSTANCE_FUNCTIONS(X)                                                                            \
    X(vkDestroyInstance) X(vkEnumeratePhysicalDeviceGroups) X(vkGetPhysicalDeviceFeatures)                        \
    X(vkGetPhysicalDeviceFeatures2) X(vkGetPhysicalDeviceProperties) X(vkGetPhysicalDeviceProperties2)            \
    X(vkGetPhysicalDeviceMemoryProperties) X(vkEnumerateDeviceExtensionProperties) X(vkCreateDevice)              \
    X(vkGetDeviceProcAddr) X(vkCreateDebugUtilsMessengerEXT) X(vkDestroyDebugUtilsMessengerEXT)
#define OX_VULKAN_DEVICE_FUNCTIONS(X)                                                                              \
    X(vkDestroyDevice) X(vkDeviceWaitIdle) X(vkGetDeviceQueue) X(vkCreateCommandPool) X(vkDestroyCommandPool)     \
    X(vkAllocateCommandBuffers) X(vkFreeCommandBuffers) X(vkBeginCommandBuffer) X(vkEndCommandBuffer)             \
    X(vkQueueSubmit) X(vkQueueWaitIdle) X(vkCreateBuffer) X(vkDestroyBuffer) X(vkGetBufferMemoryRequirements)     \
    X(vkAllocateMemory) X(vkFreeMemory) X(vkBindBufferMemory) X(vkMapMemory) X(vkUnmapMemory) X(vkCmdCopyBuffer) \
    X(vkCreateShaderModule) X(vkDestroyShaderModule) X(vkCreatePipelineCache) X(vkDestroyPipelineCache)           \
    X(vkCreateDescriptorSetLayout) X(vkDestroyDescriptorSetLayout) X(vkCreateDescriptorPool)                      \
    X(vkDestroyDescriptorPool) X(vkAllocateDescriptorSets) X(vkUpdateDescriptorSets) X(vkCreatePipelineLayout)    \
    X(vkDestroyPipelineLayout) X(vkCreateComputePipelines) X(vkDestroyPipeline) X(vkCreateFence)                 \
    X(vkDestroyFence) X(vkResetFences) X(vkWaitForFences) X(vkCmdPushConstants) X(vkCmdBindPipeline)              \
    X(vkCmdBindDescriptorSets) X(vkCmdDispatch)

struct VulkanFunctions {
    PFN_vkGetInstanceProcAddr vkGetInstanceProcAddr = nullptr;
    PFN_vkCreateInstance vkCreateInstance = nullptr;
#define OX_VULKAN_DECLARE(name) PFN_##name name = nullptr;
    OX_VULKAN_INSTANCE_FUNCTIONS(OX_VULKAN_DECLARE)
    OX_VULKAN_DEVICE_FUNCTIONS(OX_VULKAN_DECLARE)
#undef OX_VULKAN_DECLARE
};

class VulkanContext {
public:
    // Every handle null, the device record zeroed, the lists empty, both flags
    // false, all four indices absent.
    VulkanContext();
    // Releases what the context created, children before parents: the command
    // pool (with its command buffer), the device, the messenger, the instance.
    ~VulkanContext();
    VulkanContext(const VulkanContext&) = delete;
    VulkanContext& operator=(const VulkanContext&) = delete;

    // The whole set-up. False when the loader does not load, the device query
    // finds no usable device, or the instance or device cannot be created;
    // what was made stays until destruction. Throws only "Failed to set up
    // debug messenger!" (validation on, which nothing turns on).
    bool init();
    // init() returned true: instance, device, pool, command buffer and queues exist.
    bool ready() const { return m_ready; }

    // The memory type of the device record whose bit is set in typeBits and
    // whose flags hold every bit of properties, the lowest first. When none
    // matches: 0 with *found false when found is given, else a runtime error
    // "Could not find a matching memory type".
    static u32 findMemoryType(const VulkanDevice& device, u32 typeBits, u32 properties, bool* found = nullptr);
    u32 findMemoryType(u32 typeBits, u32 properties, bool* found = nullptr) const
    {
        return findMemoryType(device, typeBits, properties, found);
    }

    // Takes the device the query's indices name from this instance's groups.
    bool pickPhysicalDevice();
    // The instance extensions: a window system's (none, no window system is
    // initialised here), then "VK_EXT_debug_utils" when validating.
    std::vector<const char*> requiredInstanceExtensions() const;

    VkPhysicalDevice physicalDevice = VK_NULL_HANDLE;
    VulkanDevice device;
    VkInstance instance = VK_NULL_HANDLE;
    VkQueue renderQueue = VK_NULL_HANDLE;  // for a raster preview's read-back; the same queue as computeQueue
    VkQueue computeQueue = VK_NULL_HANDLE; // every compute submission and every copy
    VkDebugUtilsMessengerEXT debugMessenger = VK_NULL_HANDLE;
    bool atomicFloatSupported = false;
    std::vector<const char*> validationLayers;
    bool validationEnabled = false;
    std::optional<u32> deviceGroupIndex;
    std::optional<u32> physicalDeviceIndex;
    std::optional<u32> graphicsQueueFamilyIndex;
    std::optional<u32> computeQueueFamilyIndex; // nothing reads it

    // Beyond the handles: the loader's entry points and the device's limits
    // and largest allocation, which buffers and runs are checked against
    // before Vulkan sees them.
    VulkanFunctions vk;
    VkPhysicalDeviceLimits limits{};
    VkDeviceSize maxMemoryAllocationSize = 0;
    // A run submitted without waiting: whoever records next waits for it first.
    VkFence pendingFence = VK_NULL_HANDLE;

private:
    void destroy();
    void* m_loader = nullptr;
    bool m_ready = false;
};

// True for VK_SUCCESS; otherwise logs message as a warning and returns false.
bool checkVkResult(VkResult result, const char* message);

// A shader module from SPIR-V code; throws a runtime error "Failed to create
// shader module!" when the code is empty or not whole words, or Vulkan fails.
VkShaderModule createShaderModule(const VulkanContext& context, const ds::Vector<unsigned char>& code);

// True when every name is among the device's extensions.
bool checkDeviceExtensionSupport(const VulkanContext& context, VkPhysicalDevice device,
                                 const std::vector<const char*>& names);

// Steps of init(), exposed for it and its tests.
bool createInstance(VulkanContext& context);
bool createLogicalDevice(VulkanContext& context, const VkPhysicalDeviceFeatures& features,
                         const std::vector<const char*>& extensions, bool atomicFloat);

// The messenger's callback: the message to the standard error stream and the log.
VKAPI_ATTR VkBool32 VKAPI_CALL debugCallback(VkDebugUtilsMessageSeverityFlagBitsEXT severity,
                                             VkDebugUtilsMessageTypeFlagsEXT types,
                                             const VkDebugUtilsMessengerCallbackDataEXT* data, void* user);

} // namespace ox::tovra
