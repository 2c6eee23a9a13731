#pragma once
// The SDK's snapshot of the machine's Vulkan installation.
//
// Building a VulkanInfo runs one device query on the calling thread: it loads
// the Vulkan loader, creates a bare instance (no layer, no extension, no
// window, no logical device) and records the instance layers and extensions,
// every physical-device group with its devices, their device extensions, queue
// families and device-local memory. While recording it rates the devices and
// picks, per device, the queue family for combined graphics and compute work
// and the compute-only one, and per group the best device. The query never
// throws: what failed is in errors(), and the lists are then short or empty.
//
// Every class here is a handle on a reference-counted record; a copy refers to
// the same record. Records never change after the query, so handles may be
// read and dropped on any thread, and handles to groups, devices and families
// stay valid after the VulkanInfo that produced them is gone. On an empty
// handle every accessor gives the empty value: absent optionals, empty texts,
// vectors and handles, false and 0.
//
// Only the five vector classes are exported from the module; the element
// classes and VulkanInfo are for code linked with the SDK.

#include <initializer_list>
#include <optional>

#include <ox/ds/vector.h>
#include <ox/export.h>
#include <ox/refcounted.h>
#include <ox/string.h>
#include <ox/string_vector.h>
#include <ox/types.h>

#include <tovra_sdk/interfaces/ivulkan_info.h>

namespace ox::tovra_sdk {

class DeviceGroup;
class PhysicalDevice;
class QueueFamily;
class ExtensionProperty;
class LayerProperty;
class DeviceGroupVector;
class PhysicalDeviceVector;
class QueueFamilyVector;
class ExtensionPropertyVector;
class LayerPropertyVector;

// ---- process-wide loader ----------------------------------------------------

// True when the Vulkan loader module ("libvulkan.so.1") is loaded. With load
// true a module not yet loaded is loaded now; with load false the call only
// reports whether an earlier call loaded it. Once loaded it stays loaded for
// the life of the process. Never throws; concurrent calls load it once.
bool loadVulkanLibrary(bool load);

// The environment variable that admits processor (CPU) devices to the rating.
inline constexpr const char* kVulkanCpuSwitch = "TOVRA_VULKAN_CPU";

// True when TOVRA_VULKAN_CPU is set to anything but "" or "0". Off by default:
// a processor device (Mesa's lavapipe, for one) then scores 0 and is never
// chosen. Each query reads the switch once, when it is built.
bool vulkanCpuDevicesAdmitted();

// ---- element handles --------------------------------------------------------

class ExtensionProperty : public RefersTo<IExtensionProperty> {
public:
    ExtensionProperty() = default;
    explicit ExtensionProperty(IExtensionProperty* record) : RefersTo(record) {}

    // Position in the enumeration, from 0.
    std::optional<u32> index() const;
    // extensionName up to its terminating zero (at most 255 bytes).
    String name() const;
    std::optional<u32> specVersion() const;
};

class LayerProperty : public RefersTo<ILayerProperty> {
public:
    LayerProperty() = default;
    explicit LayerProperty(ILayerProperty* record) : RefersTo(record) {}

    std::optional<u32> index() const;
    String name() const;
    std::optional<u32> specVersion() const;
    std::optional<u32> implementationVersion() const;
};

class QueueFamily : public RefersTo<IQueueFamily> {
public:
    QueueFamily() = default;
    explicit QueueFamily(IQueueFamily* record) : RefersTo(record) {}

    // The queue family index of its device.
    std::optional<u32> index() const;
    // Bits 0 to 4 of the family's queue flags.
    std::optional<bool> graphics() const;
    std::optional<bool> compute() const;
    std::optional<bool> transfer() const;
    std::optional<bool> sparseBinding() const;
    std::optional<bool> protectedMemory() const;
    // Both graphics and compute.
    bool graphicsAndCompute() const;
    // Compute without graphics.
    bool computeOnly() const;
    std::optional<u32> queueCount() const;
    std::optional<u32> timestampValidBits() const;
};

class PhysicalDevice : public RefersTo<IPhysicalDevice> {
public:
    PhysicalDevice() = default;
    explicit PhysicalDevice(IPhysicalDevice* record) : RefersTo(record) {}

    // Position of the device within its group, from 0.
    std::optional<u32> index() const;
    // Versions as Vulkan packs them, not decoded; driverVersion is vendor-packed.
    std::optional<u32> apiVersion() const;
    std::optional<u32> driverVersion() const;
    std::optional<u32> vendorId() const;
    std::optional<u32> deviceId() const;
    // The VkPhysicalDeviceType value.
    std::optional<u32> deviceType() const;
    // "VK_PHYSICAL_DEVICE_TYPE_..." for types 0 to 4, else "unknown type".
    String typeName() const;
    String name() const;
    // The pipeline-cache UUID as 32 lowercase hexadecimal digits.
    String uuid() const;
    // Bytes of all memory heaps marked device-local.
    u64 deviceLocalMemory() const;
    ExtensionPropertyVector extensions() const;
    // Every family, in family-index order.
    QueueFamilyVector queueFamilies() const;
    // The graphics-and-compute family with the most queues (the earliest on a
    // tie), or empty when the device has none with a queue.
    QueueFamily graphicsQueueFamily() const;
    // The compute-only family chosen the same way, or empty.
    QueueFamily computeQueueFamily() const;
    bool isOther() const;
    bool isIntegrated() const;
    bool isDiscrete() const;
    bool isVirtual() const;
    bool isCpu() const;
    // The device's rating: whole GiB of device-local memory times (160 + the
    // queue counts of its two chosen families); 0 for every device that is not
    // discrete, except processor devices while TOVRA_VULKAN_CPU was on when the
    // query ran. Arithmetic wraps at 32 bits.
    u32 score() const;
};

class DeviceGroup : public RefersTo<IDeviceGroup> {
public:
    DeviceGroup() = default;
    explicit DeviceGroup(IDeviceGroup* record) : RefersTo(record) {}

    // Position of the group in the enumeration, from 0.
    std::optional<u32> index() const;
    std::optional<bool> subsetAllocation() const;
    PhysicalDeviceVector physicalDevices() const;
    // The member with the highest score (the earliest on a tie); empty when no
    // member scores above 0.
    PhysicalDevice bestDevice() const;
    // The sum of the members' scores (wrapping at 32 bits).
    u32 score() const;
};

// ---- vectors ----------------------------------------------------------------

// The storage shared by the copies of one vector: a plain vector of element
// handles whose slots beyond the size hold empty handles.
template <class X>
class DeviceInfoVectorStorage final : public RefCounted {
public:
    DeviceInfoVectorStorage() = default;
    // No array is allocated for no elements.
    DeviceInfoVectorStorage(u64 count, const X& value)
    {
        if (count != 0)
            items = ds::Vector<X>(count, true, value);
    }
    DeviceInfoVectorStorage(std::initializer_list<X> list)
    {
        if (list.size() != 0)
            items = ds::Vector<X>(list);
    }
    DeviceInfoVectorStorage(const DeviceInfoVectorStorage&) = delete;
    DeviceInfoVectorStorage& operator=(const DeviceInfoVectorStorage&) = delete;

    ds::Vector<X> items;

private:
    ~DeviceInfoVectorStorage() override = default;
};

// The operations of the five vectors. A vector is a handle on its storage: a
// copy shares the elements, dup() makes an independent list (whose elements
// still refer to the same records). Two elements are the same when they refer
// to the same record. Nothing is locked: changes through handles sharing one
// storage must be serialised by the caller; concurrent reads are safe.
template <class Self, class X>
class DeviceInfoVector : public RefersTo<RefCounted> {
public:
    using value_type = X;
    using Storage = DeviceInfoVectorStorage<X>;

    DeviceInfoVector() : RefersTo(new Storage()) {}
    DeviceInfoVector(std::initializer_list<X> list) : RefersTo(new Storage(list)) {}
    DeviceInfoVector(u64 count, X value) : RefersTo(new Storage(count, value)) {}
    // Copies and moves share the storage; a moved-from vector keeps its reference.
    DeviceInfoVector(const DeviceInfoVector&) = default;
    DeviceInfoVector(DeviceInfoVector&&) = default;
    ~DeviceInfoVector() override = default;
    DeviceInfoVector& operator=(const DeviceInfoVector&) = default;
    DeviceInfoVector& operator=(DeviceInfoVector&&) = default;

    u64 size() const { return items().size(); }
    u64 capacity() const { return items().capacity(); }
    bool empty() const { return items().empty(); }
    // The element array; null while no array is allocated.
    X* begin() { return items().begin(); }
    const X* begin() const { return items().begin(); }
    X* data() { return items().data(); }
    const X* data() const { return items().data(); }
    const X* cdata() const { return items().data(); }
    X* end() { return items().end(); }
    const X* end() const { return items().end(); }

    // Copies of elements; an index not below size() gives an empty handle.
    X operator[](u64 i) const { return i < size() ? items()[i] : X(); }
    X front() const { return (*this)[0]; }
    X back() const { return empty() ? X() : items().back(); }

    // Growth doubles the capacity, from 2.
    void push_back(X value) { items().push_back(value); }
    Self& operator<<(X value)
    {
        push_back(value);
        return static_cast<Self&>(*this);
    }
    // i == size() appends; an index beyond the size is ignored.
    void insert(u64 i, X value)
    {
        if (i <= size())
            items().insert(i, value);
    }
    // Removes every element that is the same as value; returns how many.
    u64 erase(X value) { return items().erase(value); }
    // False, with nothing changed, when i is not below size().
    bool erase_at(u64 i) { return items().erase_at(i); }
    // Removes and returns element i; an empty handle, with nothing removed,
    // when i is not below size().
    X extract(u64 i) { return i < size() ? items().extract(i) : X(); }
    // Index of the first element that is the same as value, or -1.
    i64 find(X value) const { return items().find(value); }
    bool contains(X value) const { return find(value) != -1; }
    void pop_back() { items().pop_back(); }
    // Nothing when n is the size; otherwise the capacity becomes exactly n and
    // the new elements copies of value.
    void resize(u64 n, X value = X()) { items().resize(n, true, value); }
    // Capacity exactly n, keeping the first min(size, n) elements; 0 frees.
    void reserve(u64 n) { items().reserve(n); }
    void clear() { items().clear(); }
    // An independent vector with capacity equal to this size.
    Self dup() const
    {
        Self out;
        out.reserve(size());
        for (const X& x : *this)
            out.push_back(x);
        return out;
    }

private:
    ds::Vector<X>& items() const { return static_cast<Storage*>(m_impl)->items; }
};

class OX_API DeviceGroupVector : public DeviceInfoVector<DeviceGroupVector, DeviceGroup> {
public:
    using DeviceInfoVector::DeviceInfoVector;
};
class OX_API PhysicalDeviceVector : public DeviceInfoVector<PhysicalDeviceVector, PhysicalDevice> {
public:
    using DeviceInfoVector::DeviceInfoVector;
};
class OX_API QueueFamilyVector : public DeviceInfoVector<QueueFamilyVector, QueueFamily> {
public:
    using DeviceInfoVector::DeviceInfoVector;
};
class OX_API ExtensionPropertyVector : public DeviceInfoVector<ExtensionPropertyVector, ExtensionProperty> {
public:
    using DeviceInfoVector::DeviceInfoVector;
};
class OX_API LayerPropertyVector : public DeviceInfoVector<LayerPropertyVector, LayerProperty> {
public:
    using DeviceInfoVector::DeviceInfoVector;
};

// The storage record of each vector, by the vector's name.
namespace DeviceGroupVectorImpl {
using Vector = DeviceInfoVectorStorage<DeviceGroup>;
}
namespace PhysicalDeviceVectorImpl {
using Vector = DeviceInfoVectorStorage<PhysicalDevice>;
}
namespace QueueFamilyVectorImpl {
using Vector = DeviceInfoVectorStorage<QueueFamily>;
}
namespace ExtensionPropertyVectorImpl {
using Vector = DeviceInfoVectorStorage<ExtensionProperty>;
}
namespace LayerPropertyVectorImpl {
using Vector = DeviceInfoVectorStorage<LayerProperty>;
}

// ---- the snapshot -----------------------------------------------------------

class VulkanInfo : public RefersTo<IVulkanInfo> {
public:
    // Runs the whole query on the calling thread and refers to its result.
    // Returns normally when Vulkan is missing: the failure is in errors().
    VulkanInfo();
    explicit VulkanInfo(IVulkanInfo* record) : RefersTo(record) {}

    // At most one message: the first failure ends the query.
    StringVector errors() const;
    DeviceGroupVector deviceGroups() const;
    // Instance extensions and layers, in the loader's order.
    ExtensionPropertyVector extensions() const;
    LayerPropertyVector layers() const;
    // The group with the highest score (the earliest on a tie), computed on
    // each call; empty when no group scores above 0.
    DeviceGroup bestDeviceGroup() const;
    // True when the best group's best device has a graphics-and-compute family.
    bool isValid() const;
};

} // namespace ox::tovra_sdk
