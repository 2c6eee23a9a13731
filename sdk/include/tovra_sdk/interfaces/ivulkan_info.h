#pragma once
// The interfaces behind the Vulkan device information handles.
//
// Each is only a reference-counted record: the records are built once by the
// device query and never change, so the handles read their fields directly and
// no virtual accessor is declared. Slot order (incRef, decRef, destructor) is
// that of ox::IRefCounted; never add a virtual operation before those.

#include <ox/refcounted.h>

namespace ox::tovra_sdk {

// The snapshot of the Vulkan installation taken by one device query.
class IVulkanInfo : public ox::IRefCounted {};
// One physical-device group as the loader enumerates it.
class IDeviceGroup : public ox::IRefCounted {};
// One member device of a group, with its extensions and queue families.
class IPhysicalDevice : public ox::IRefCounted {};
// One queue family of a device.
class IQueueFamily : public ox::IRefCounted {};
// One instance or device extension.
class IExtensionProperty : public ox::IRefCounted {};
// One instance layer.
class ILayerProperty : public ox::IRefCounted {};

} // namespace ox::tovra_sdk
