/*
 * Builds device handles in memory from hand-filled Vulkan structures, without calling into Vulkan.
 * Tests work from small to large: family specs go into facts(), facts into device(), devices into
 * group() and groups into snapshot(). The handle builders allocate an impl object and pass it
 * straight to the handle class that wraps it, so a caller has nothing to delete.
 */
#pragma once
// Device records made from plain Vulkan structures, as the query makes them,
// so ratings, choices and vectors can be tested without a driver.

#include <cstring>
#include <string>
#include <vector>

#include <vulkan/vulkan_core.h>

#include "vulkan/vulkan_records.h"

namespace vulkan_test {

using namespace ox;
using namespace ox::tovra_sdk;
namespace vkimpl = ox::tovra_sdk::impl;

// The cast comes before the shift so that multiples stay 64-bit: 64 * kGiB is 2^36, which a 32-bit
// value cannot hold.
inline constexpr u64 kGiB = u64(1) << 30;

struct FamilySpec {
    u32 flags;
    u32 queues;
};

inline VkQueueFamilyProperties familyProperties(u32 flags, u32 queues)
{
    VkQueueFamilyProperties p{};
    p.queueFlags = flags;
    p.queueCount = queues;
    p.timestampValidBits = 64;
    return p;
}

inline QueueFamily family(u32 index, u32 flags, u32 queues)
{
    return QueueFamily(new vkimpl::QueueFamily(index, familyProperties(flags, queues)));
}

inline VkExtensionProperties extensionProperties(const std::string& name, u32 version)
{
    VkExtensionProperties p{};
    // No terminator is copied; for a name shorter than the array, the zeroed struct supplies it.
    std::memcpy(p.extensionName, name.data(), name.size() < sizeof p.extensionName ? name.size() : sizeof p.extensionName);
    p.specVersion = version;
    return p;
}

// A device of the given type with one device-local heap of localBytes (and a
// host heap that must not count), its families and its name.
inline vkimpl::PhysicalDeviceFacts facts(VkPhysicalDeviceType type, u64 localBytes, std::vector<FamilySpec> families,
                                       const char* name = "test device")
{
    vkimpl::PhysicalDeviceFacts f;
    f.properties.apiVersion = VK_MAKE_API_VERSION(0, 1, 3, 0);
    f.properties.driverVersion = 7;
    f.properties.vendorID = 0x10de;
    f.properties.deviceID = 0x2204;
    f.properties.deviceType = type;
    std::strncpy(f.properties.deviceName, name, sizeof f.properties.deviceName - 1);
    f.memory.memoryHeapCount = 2;
    f.memory.memoryHeaps[0].size = localBytes;
    f.memory.memoryHeaps[0].flags = VK_MEMORY_HEAP_DEVICE_LOCAL_BIT;
    // Only the flags tell the two heaps apart. Counting this one by mistake would turn 1 GiB of
    // local memory into 65 GiB.
    f.memory.memoryHeaps[1].size = 64 * kGiB;
    f.memory.memoryHeaps[1].flags = 0;
    for (const FamilySpec& s : families)
        f.queueFamilies.push_back(familyProperties(s.flags, s.queues));
    f.extensions.push_back(extensionProperties("VK_KHR_swapchain", 70));
    return f;
}

inline PhysicalDevice device(u32 index, const vkimpl::PhysicalDeviceFacts& f, bool cpuAdmitted = false)
{
    return PhysicalDevice(new vkimpl::PhysicalDevice(index, f, cpuAdmitted));
}

inline DeviceGroup group(u32 index, std::initializer_list<PhysicalDevice> members)
{
    return DeviceGroup(new vkimpl::DeviceGroup(index, false, PhysicalDeviceVector(members)));
}

inline VulkanInfo snapshot(std::initializer_list<DeviceGroup> groups)
{
    return VulkanInfo(new vkimpl::VulkanInfo(DeviceGroupVector(groups), ExtensionPropertyVector(), LayerPropertyVector()));
}

inline constexpr u32 kGraphicsCompute = VK_QUEUE_GRAPHICS_BIT | VK_QUEUE_COMPUTE_BIT | VK_QUEUE_TRANSFER_BIT;
// Differs from kGraphicsCompute by the graphics bit alone.
inline constexpr u32 kComputeOnly = VK_QUEUE_COMPUTE_BIT | VK_QUEUE_TRANSFER_BIT;

} // namespace vulkan_test
