#pragma once
// The records behind the Vulkan device information handles.
//
// Each record is built from plain Vulkan structures that the query read
// beforehand, so the records (and their ratings and choices) can be made and
// tested without a Vulkan driver. Records never change once built.

#include <optional>
#include <vector>

#include <vulkan/vulkan_core.h>

#include <ox/refcounted.h>
#include <ox/string.h>
#include <ox/string_vector.h>

#include <tovra_sdk/vulkan_info.h>

namespace ox::tovra_sdk::impl {

// One counted record behind interface I: the interface's reference operations
// are RefCounted's, and the last reference deletes the whole record.
template <class I>
class Record : public I, public RefCounted {
public:
    void incRef() override { RefCounted::incRef(); }
    void decRef() override { RefCounted::decRef(); }

protected:
    Record() = default;
    ~Record() override = default;
};

class ExtensionProperty final : public Record<IExtensionProperty> {
public:
    ExtensionProperty(u32 index, const VkExtensionProperties& properties);

    std::optional<u32> index;
    String name;
    std::optional<u32> specVersion;
};

class LayerProperty final : public Record<ILayerProperty> {
public:
    LayerProperty(u32 index, const VkLayerProperties& properties);

    std::optional<u32> index;
    String name;
    std::optional<u32> specVersion;
    std::optional<u32> implementationVersion;
};

class QueueFamily final : public Record<IQueueFamily> {
public:
    QueueFamily(u32 index, const VkQueueFamilyProperties& properties);

    std::optional<u32> index;
    std::optional<bool> graphics;
    std::optional<bool> compute;
    std::optional<bool> transfer;
    std::optional<bool> sparseBinding;
    std::optional<bool> protectedMemory;
    bool graphicsAndCompute = false;
    bool computeOnly = false;
    std::optional<u32> queueCount;
    std::optional<u32> timestampValidBits;
};

// What the query reads of one physical device before its record is built.
struct PhysicalDeviceFacts {
    VkPhysicalDeviceProperties properties{};
    std::vector<VkExtensionProperties> extensions;
    std::vector<VkQueueFamilyProperties> queueFamilies;
    VkPhysicalDeviceMemoryProperties memory{};
};

class PhysicalDevice final : public Record<IPhysicalDevice> {
public:
    // cpuAdmitted: the processor-device switch as the query read it.
    PhysicalDevice(u32 index, const PhysicalDeviceFacts& facts, bool cpuAdmitted);

    u32 score() const;

    std::optional<u32> index;
    std::optional<u32> apiVersion;
    std::optional<u32> driverVersion;
    std::optional<u32> vendorId;
    std::optional<u32> deviceId;
    std::optional<u32> deviceType;
    String typeName;
    String name;
    String uuid;
    u64 deviceLocalMemory = 0;
    ExtensionPropertyVector extensions;
    QueueFamilyVector queueFamilies;
    tovra_sdk::QueueFamily graphicsQueueFamily;
    tovra_sdk::QueueFamily computeQueueFamily;
    bool isOther = false;
    bool isIntegrated = false;
    bool isDiscrete = false;
    bool isVirtual = false;
    bool isCpu = false;
    bool cpuAdmitted = false;
};

class DeviceGroup final : public Record<IDeviceGroup> {
public:
    // The members in the group's order, already built.
    DeviceGroup(u32 index, bool subsetAllocation, const PhysicalDeviceVector& members);

    u32 score() const;

    std::optional<u32> index;
    std::optional<bool> subsetAllocation;
    PhysicalDeviceVector physicalDevices;
    tovra_sdk::PhysicalDevice bestDevice;
};

// The Vulkan objects a query holds while its snapshot lives (vulkan_query.cpp).
struct LoaderRecord;
struct InstanceRecord;

class VulkanInfo final : public Record<IVulkanInfo> {
public:
    // Runs the query (vulkan_query.cpp).
    VulkanInfo();
    // A snapshot of records built elsewhere, holding no Vulkan object (tests).
    VulkanInfo(const DeviceGroupVector& groups, const ExtensionPropertyVector& extensions,
               const LayerPropertyVector& layers);

    StringVector errors;
    DeviceGroupVector deviceGroups;
    ExtensionPropertyVector extensions;
    LayerPropertyVector layers;
    LoaderRecord* loader = nullptr;
    InstanceRecord* instance = nullptr;

private:
    ~VulkanInfo() override;
    void query();
};

// The type name of a VkPhysicalDeviceType value; "unknown type" past the table.
const char* physicalDeviceTypeName(u32 deviceType);

// The member to prefer among candidates, by a u32 measure: a candidate
// replaces the one kept when the kept one's measure (0 while none is kept) is
// strictly less than its own, so ties keep the earlier one and a candidate
// measuring 0 is never chosen. Only candidates that take part count.
template <class H, class Part, class Measure>
H chooseLargest(const H* begin, const H* end, Part takesPart, Measure measure)
{
    H kept;
    u32 keptMeasure = 0;
    for (const H* it = begin; it != end; ++it) {
        if (!takesPart(*it))
            continue;
        const u32 m = measure(*it);
        if (keptMeasure < m) {
            kept = *it;
            keptMeasure = m;
        }
    }
    return kept;
}

// The best group of a snapshot's groups (only groups with an index compete).
tovra_sdk::DeviceGroup bestDeviceGroup(const DeviceGroupVector& groups);

} // namespace ox::tovra_sdk::impl
