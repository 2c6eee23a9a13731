// The device information records: building them from what the query read,
// their ratings and choices, and the handles' accessors.

#include "vulkan/vulkan_records.h"

#include <ox/os.h>

namespace ox::tovra_sdk {
namespace impl {

namespace {

// Turns the structures read by the query into records, rates them, and gives the public handles
// read access. Data is copied upward: queue families into a device, devices into a group, groups
// into a VulkanInfo. Each constructor makes its choices from the parts it has just stored, so
// those must be complete first. Scores are computed on demand from the stored values, a group's
// from its devices'. An empty handle answers with empty values, which lets callers chain from the
// snapshot down to a queue family without checks.
bool bit(u32 flags, u32 b)
{
    return ((flags >> b) & 1u) != 0;
}

// A queue family's share of its device's rating: its queue count, once for
// each of graphics-and-compute and compute-only that it is.
u32 queueWeight(const tovra_sdk::QueueFamily& family)
{
    const u32 queues = family.queueCount().value_or(0);
    // The two conditions exclude each other, as one needs graphics and the other its absence, so
    // queues is added at most once. A graphics-and-compute family of 16 queues weighs 16, a
    // transfer-only family 0, and an empty handle 0.
    u32 weight = 0;
    if (family.graphicsAndCompute())
        weight += queues;
    if (family.computeOnly())
        weight += queues;
    return weight;
}

} // namespace

// The numbers are the values of VkPhysicalDeviceType, and the PhysicalDevice constructor tests the
// same ones for its flags, so a new type needs both places. For any other value the name is
// "unknown type" and all five flags are false. The result is a string literal and must not be
// freed.
const char* physicalDeviceTypeName(u32 deviceType)
{
    switch (deviceType) {
    case 0:
        return "VK_PHYSICAL_DEVICE_TYPE_OTHER";
    case 1:
        return "VK_PHYSICAL_DEVICE_TYPE_INTEGRATED_GPU";
    case 2:
        return "VK_PHYSICAL_DEVICE_TYPE_DISCRETE_GPU";
    case 3:
        return "VK_PHYSICAL_DEVICE_TYPE_VIRTUAL_GPU";
    case 4:
        return "VK_PHYSICAL_DEVICE_TYPE_CPU";
    default:
        return "unknown type";
    }
}

// Names are fixed arrays that a driver should zero-terminate; a name filling
// the whole array is cut before its last byte rather than read past it.
ExtensionProperty::ExtensionProperty(u32 i, const VkExtensionProperties& properties)
    : index(i), name(properties.extensionName, VK_MAX_EXTENSION_NAME_SIZE - 1), specVersion(properties.specVersion)
{
}

// Vulkan declares layerName with the extension name size too, so the same bound fits here.
LayerProperty::LayerProperty(u32 i, const VkLayerProperties& properties)
    : index(i), name(properties.layerName, VK_MAX_EXTENSION_NAME_SIZE - 1), specVersion(properties.specVersion),
      implementationVersion(properties.implementationVersion)
{
}

// The bit positions are those of VkQueueFlagBits. Flags 7 (binary 111) set graphics, compute and
// transfer, so graphicsAndCompute is true; flags 6 (binary 110) lack graphics, so computeOnly is
// true; flags 1 give neither.
QueueFamily::QueueFamily(u32 i, const VkQueueFamilyProperties& properties) : index(i)
{
    const u32 flags = properties.queueFlags;
    graphics = bit(flags, 0);
    compute = bit(flags, 1);
    // Kept as the driver reports it. Vulkan lets a graphics or compute family leave this bit out
    // although it can transfer, so false is not proof that it cannot.
    transfer = bit(flags, 2);
    sparseBinding = bit(flags, 3);
    protectedMemory = bit(flags, 4);
    graphicsAndCompute = graphics.value_or(false) && compute.value_or(false);
    computeOnly = compute.value_or(false) && !graphics.value_or(false);
    queueCount = properties.queueCount;
    timestampValidBits = properties.timestampValidBits;
}

PhysicalDevice::PhysicalDevice(u32 k, const PhysicalDeviceFacts& facts, bool admitCpu) : cpuAdmitted(admitCpu)
{
    const VkPhysicalDeviceProperties& p = facts.properties;
    index = k;
    apiVersion = p.apiVersion;
    driverVersion = p.driverVersion;
    vendorId = p.vendorID;
    deviceId = p.deviceID;
    const u32 type = static_cast<u32>(p.deviceType);
    deviceType = type;
    name = String(p.deviceName, VK_MAX_PHYSICAL_DEVICE_NAME_SIZE - 1);
    isOther = type == 0;
    isIntegrated = type == 1;
    isDiscrete = type == 2;
    isVirtual = type == 3;
    isCpu = type == 4;
    typeName = String(physicalDeviceTypeName(type));
    // The bytes are appended in array order with no separators. This is the pipeline cache UUID,
    // which identifies cache compatibility; two equal cards under one driver may share it.
    for (u32 b = 0; b < VK_UUID_SIZE; ++b)
        uuid << String::toHex(p.pipelineCacheUUID[b]);

    for (u32 i = 0; i < facts.extensions.size(); ++i)
        extensions.push_back(tovra_sdk::ExtensionProperty(new ExtensionProperty(i, facts.extensions[i])));
    for (u32 j = 0; j < facts.queueFamilies.size(); ++j)
        queueFamilies.push_back(tovra_sdk::QueueFamily(new QueueFamily(j, facts.queueFamilies[j])));

    // The ranking key for both choices below, which need queueFamilies filled already. With family
    // 0 at flags 7 and 16 queues and family 1 at flags 6 and 8 queues, graphics takes family 0 and
    // compute family 1.
    const auto queues = [](const tovra_sdk::QueueFamily& f) { return f.queueCount().value_or(0); };
    graphicsQueueFamily = chooseLargest(
        queueFamilies.begin(), queueFamilies.end(),
        [](const tovra_sdk::QueueFamily& f) { return f.index().has_value() && f.graphicsAndCompute(); }, queues);
    // Only families without graphics qualify, so a device whose sole compute family also does
    // graphics has no candidate here.
    computeQueueFamily = chooseLargest(
        queueFamilies.begin(), queueFamilies.end(),
        [](const tovra_sdk::QueueFamily& f) { return f.index().has_value() && f.computeOnly(); }, queues);

    // Bounds the loop to the fixed memoryHeaps array whatever count the driver gave.
    const u32 heaps = facts.memory.memoryHeapCount < VK_MAX_MEMORY_HEAPS ? facts.memory.memoryHeapCount
                                                                         : VK_MAX_MEMORY_HEAPS;
    // Bit 0 of a heap's flags is VK_MEMORY_HEAP_DEVICE_LOCAL_BIT. All such heaps are summed: 8 GiB
    // of device memory beside 16 GiB of host memory counts as 8 GiB.
    for (u32 h = 0; h < heaps; ++h)
        if (bit(facts.memory.memoryHeaps[h].flags, 0))
            deviceLocalMemory += facts.memory.memoryHeaps[h].size;
}

// Whole GiB of device-local memory times a base of 160 plus the queue counts of the two chosen
// families. A discrete device with 8 GiB, 16 graphics queues and 8 compute-only queues gets 8 *
// (160 + 16 + 8) = 1472. Integrated, virtual and other devices get 0, and a CPU device is rated
// only if it was admitted when the snapshot was made.
u32 PhysicalDevice::score() const
{
    if (!isDiscrete && !(isCpu && cpuAdmitted))
        return 0;
    // The shift drops the fraction: 7.9 GiB counts as 7, and less than 1 GiB makes the whole score
    // 0.
    const u32 gib = static_cast<u32>(deviceLocalMemory >> 30);
    return gib * (160u + queueWeight(graphicsQueueFamily) + queueWeight(computeQueueFamily));
}

DeviceGroup::DeviceGroup(u32 i, bool subset, const PhysicalDeviceVector& members)
    : index(i), subsetAllocation(subset), physicalDevices(members)
{
    // Requiring an index leaves empty handles out. The device scores are used here, so the members
    // must be finished records.
    bestDevice = chooseLargest(
        physicalDevices.begin(), physicalDevices.end(),
        [](const tovra_sdk::PhysicalDevice& d) { return d.index().has_value(); },
        [](const tovra_sdk::PhysicalDevice& d) { return d.score(); });
}

// Every member adds its score, so two devices of 1472 give 2944 and outrank a group with one of
// them. A device rated 0 changes nothing.
u32 DeviceGroup::score() const
{
    u32 sum = 0;
    for (const tovra_sdk::PhysicalDevice& d : physicalDevices)
        sum += d.score();
    return sum;
}

// Builds a snapshot from ready lists without calling Vulkan. It sets neither loader nor instance,
// and the destructor runs for it as well, so it depends on both members starting as null.
VulkanInfo::VulkanInfo(const DeviceGroupVector& groups, const ExtensionPropertyVector& instanceExtensions,
                       const LayerPropertyVector& instanceLayers)
    : deviceGroups(groups), extensions(instanceExtensions), layers(instanceLayers)
{
}

// Ranks groups by the sum over their devices, not by their best device.
tovra_sdk::DeviceGroup bestDeviceGroup(const DeviceGroupVector& groups)
{
    return chooseLargest(
        groups.begin(), groups.end(), [](const tovra_sdk::DeviceGroup& g) { return g.index().has_value(); },
        [](const tovra_sdk::DeviceGroup& g) { return g.score(); });
}

} // namespace impl

bool vulkanCpuDevicesAdmitted()
{
    // Only an empty value and exactly "0" keep CPU devices out; any other text, "no" included,
    // admits them.
    const String value = os::getEnv(String(kVulkanCpuSwitch));
    return !value.isEmpty() && !(value == "0");
}

// ---- accessors ----------------------------------------------------------------
// Each reads its record directly; an empty handle gives the empty value. Lists
// come back as independent copies (their elements the same records), so no
// client can change a record that other threads may be reading.

namespace {

// The cast is unchecked: R has to be the record type behind H, which the accessors ensure by using
// the same class name in both namespaces. A null pointer stays null through the cast, and that is
// what the accessors test.
template <class R, class H>
const R* record(const H& handle)
{
    return static_cast<const R*>(handle.impl());
}

} // namespace

// The method and the record's field must share one name, as field is used for both. A handle-typed
// field such as bestDevice is returned as another handle to the same record.
#define OX_VK_FIELD(Handle, Type, field, empty)                          \
    Type Handle::field() const                                           \
    {                                                                    \
        const auto* r = record<impl::Handle>(*this);                     \
        return r ? r->field : (empty);                                   \
    }
#define OX_VK_LIST(Handle, Type, field)                                  \
    Type Handle::field() const                                           \
    {                                                                    \
        const auto* r = record<impl::Handle>(*this);                     \
        return r ? r->field.dup() : Type();                              \
    }

// Optional results keep an empty handle apart from a true zero: index 0 is the first item, nullopt
// is no item. The flags derived during construction are plain bool and read false when empty.
OX_VK_FIELD(ExtensionProperty, std::optional<u32>, index, std::nullopt)
OX_VK_FIELD(ExtensionProperty, String, name, String())
OX_VK_FIELD(ExtensionProperty, std::optional<u32>, specVersion, std::nullopt)

OX_VK_FIELD(LayerProperty, std::optional<u32>, index, std::nullopt)
OX_VK_FIELD(LayerProperty, String, name, String())
OX_VK_FIELD(LayerProperty, std::optional<u32>, specVersion, std::nullopt)
OX_VK_FIELD(LayerProperty, std::optional<u32>, implementationVersion, std::nullopt)

OX_VK_FIELD(QueueFamily, std::optional<u32>, index, std::nullopt)
OX_VK_FIELD(QueueFamily, std::optional<bool>, graphics, std::nullopt)
OX_VK_FIELD(QueueFamily, std::optional<bool>, compute, std::nullopt)
OX_VK_FIELD(QueueFamily, std::optional<bool>, transfer, std::nullopt)
OX_VK_FIELD(QueueFamily, std::optional<bool>, sparseBinding, std::nullopt)
OX_VK_FIELD(QueueFamily, std::optional<bool>, protectedMemory, std::nullopt)
OX_VK_FIELD(QueueFamily, bool, graphicsAndCompute, false)
OX_VK_FIELD(QueueFamily, bool, computeOnly, false)
OX_VK_FIELD(QueueFamily, std::optional<u32>, queueCount, std::nullopt)
OX_VK_FIELD(QueueFamily, std::optional<u32>, timestampValidBits, std::nullopt)

OX_VK_FIELD(PhysicalDevice, std::optional<u32>, index, std::nullopt)
OX_VK_FIELD(PhysicalDevice, std::optional<u32>, apiVersion, std::nullopt)
OX_VK_FIELD(PhysicalDevice, std::optional<u32>, driverVersion, std::nullopt)
OX_VK_FIELD(PhysicalDevice, std::optional<u32>, vendorId, std::nullopt)
OX_VK_FIELD(PhysicalDevice, std::optional<u32>, deviceId, std::nullopt)
OX_VK_FIELD(PhysicalDevice, std::optional<u32>, deviceType, std::nullopt)
OX_VK_FIELD(PhysicalDevice, String, typeName, String())
OX_VK_FIELD(PhysicalDevice, String, name, String())
OX_VK_FIELD(PhysicalDevice, String, uuid, String())
OX_VK_FIELD(PhysicalDevice, u64, deviceLocalMemory, 0)
OX_VK_LIST(PhysicalDevice, ExtensionPropertyVector, extensions)
OX_VK_LIST(PhysicalDevice, QueueFamilyVector, queueFamilies)
OX_VK_FIELD(PhysicalDevice, QueueFamily, graphicsQueueFamily, QueueFamily())
OX_VK_FIELD(PhysicalDevice, QueueFamily, computeQueueFamily, QueueFamily())
OX_VK_FIELD(PhysicalDevice, bool, isOther, false)
OX_VK_FIELD(PhysicalDevice, bool, isIntegrated, false)
OX_VK_FIELD(PhysicalDevice, bool, isDiscrete, false)
OX_VK_FIELD(PhysicalDevice, bool, isVirtual, false)
OX_VK_FIELD(PhysicalDevice, bool, isCpu, false)

OX_VK_FIELD(DeviceGroup, std::optional<u32>, index, std::nullopt)
OX_VK_FIELD(DeviceGroup, std::optional<bool>, subsetAllocation, std::nullopt)
OX_VK_LIST(DeviceGroup, PhysicalDeviceVector, physicalDevices)
OX_VK_FIELD(DeviceGroup, PhysicalDevice, bestDevice, PhysicalDevice())

OX_VK_LIST(VulkanInfo, StringVector, errors)
OX_VK_LIST(VulkanInfo, DeviceGroupVector, deviceGroups)
OX_VK_LIST(VulkanInfo, ExtensionPropertyVector, extensions)
OX_VK_LIST(VulkanInfo, LayerPropertyVector, layers)

#undef OX_VK_FIELD
#undef OX_VK_LIST

u32 PhysicalDevice::score() const
{
    // Written out because the record's score is a computed method, not a field the macro could
    // read.
    const auto* r = record<impl::PhysicalDevice>(*this);
    return r ? r->score() : 0;
}

u32 DeviceGroup::score() const
{
    const auto* r = record<impl::DeviceGroup>(*this);
    return r ? r->score() : 0;
}

DeviceGroup VulkanInfo::bestDeviceGroup() const
{
    const auto* r = record<impl::VulkanInfo>(*this);
    // The choice is made anew on each call, rating every device again, so keep the result when
    // several values are read from it.
    return r ? impl::bestDeviceGroup(r->deviceGroups) : DeviceGroup();
}

bool VulkanInfo::isValid() const
{
    // Follows the choices from group to device to queue family; with no groups each step yields an
    // empty handle and the answer is false. It depends only on a graphics-and-compute family being
    // found there, and does not consult errors().
    return !bestDeviceGroup().bestDevice().graphicsQueueFamily().isNull();
}

} // namespace ox::tovra_sdk
