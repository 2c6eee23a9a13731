#pragma once
// Vulkan buffers of the GPU programs: device-local buffers, host-visible
// staging buffers that stay mapped for their whole life, and pairs of one of
// each with the same length, between which data is copied explicitly. Copies
// are one-shot command buffers on the context's compute queue that the caller
// waits for.
//
// Buffers are plain records: whoever holds one releases it (destroy() or the
// pair's release()) before its context goes. Nothing here grows a buffer; a
// new size is a release and a new create.

#include <vulkan/vulkan_core.h>

#include <ox/types.h>

namespace ox::tovra {

class VulkanContext;

// Request flags, the engine's own encoding of a buffer's uses.
enum GpuBufferRequest : u32 {
    GpuTransferDst = 2,
    GpuTransferSrcDst = 4, // source and destination, unless GpuTransferDst is also given
    GpuStorage = 8,
    GpuUniform = 16,
};
// The combinations in use: every data buffer, and the 16-byte uniform blocks.
inline constexpr u32 kGpuDataBuffer = GpuStorage | GpuTransferSrcDst;  // 12
inline constexpr u32 kGpuUniformBuffer = GpuUniform | GpuTransferDst;  // 18
// Memory properties in use: device buffers, staging buffers, uniform buffers.
inline constexpr u32 kGpuDeviceMemory = VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT; // 1
inline constexpr u32 kGpuStagingMemory = VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT | VK_MEMORY_PROPERTY_HOST_COHERENT_BIT |
                                         VK_MEMORY_PROPERTY_HOST_CACHED_BIT; // 14
inline constexpr u32 kGpuUniformMemory = VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT | VK_MEMORY_PROPERTY_HOST_COHERENT_BIT; // 6

// The Vulkan usage a request asks for.
u32 gpuBufferUsage(u32 requestFlags);

struct GpuBuffer {
    u32 count = 0;
    VkDescriptorBufferInfo descriptor{VK_NULL_HANDLE, 0, VK_WHOLE_SIZE};
    u64 alignment = 0;
    u32 usage = 0;
    u32 memoryFlags = 0;
    VulkanContext* context = nullptr;
    VkBuffer buffer = VK_NULL_HANDLE;
    VkDeviceMemory memory = VK_NULL_HANDLE;
    void* mapped = nullptr;
    u32 descriptorType = VK_DESCRIPTOR_TYPE_STORAGE_BUFFER;
    u32 elementSize = 4; // 4 or 16, fixed by the create used

    // count elements of 4 bytes (create) or 16 bytes (create16). False, with
    // the buffer empty, when the buffer cannot be created or its memory not
    // allocated or bound (warnings "Unable to create GPU buffer." and "Unable
    // to allocate enough GPU memory."); a buffer of no elements, or one larger
    // than the device's memory heap or largest allocation, is refused the
    // same way before Vulkan sees it. No memory type with the properties:
    // runtime error "Could not find a matching memory type".
    bool create(VulkanContext* context, u32 count, u32 requestFlags, u32 memoryProperties);
    bool create16(VulkanContext* context, u32 count, u32 requestFlags, u32 memoryProperties);
    // Destroys the buffer and frees its memory (which ends a mapping too).
    void destroy();
    // Maps the whole buffer into `mapped`; false with "Failed to map buffer!".
    bool map();
    void unmap();

    u64 byteSize() const { return u64(count) * elementSize; }
    bool empty() const { return buffer == VK_NULL_HANDLE; }

    // Writes the value into every element through a temporary staging buffer
    // and a waited copy. False, with the buffer unchanged, when the temporary
    // buffer cannot be made or the copy fails.
    bool fillInt(i32 value);
    bool fillFloat(float value);

private:
    bool createSized(VulkanContext* context, u32 count, u32 elementSize, u32 requestFlags, u32 memoryProperties);
    bool fillWord(u32 word);
};

struct GpuBufferPair {
    VulkanContext* context = nullptr;
    GpuBuffer staging; // host-visible, mapped from create to release
    GpuBuffer device;  // device-local, never mapped
    i32 count = 0;
    u8 flags = 0;

    // Both halves with count 4-byte elements (create) or 16-byte ones
    // (create16), the storage flag added to flags. The device half is made
    // even when the staging half fails; true only when both exist and the
    // staging half is mapped. release() is due whatever the result.
    bool create(VulkanContext* context, i32 count, u8 flags);
    bool create16(VulkanContext* context, i32 count, u8 flags);
    // Destroys what exists: the device half, the staging mapping, the staging half.
    void release();

    // The mapped staging memory, null when there is none.
    void* data() const { return staging.mapped; }
    u64 byteSize() const { return staging.byteSize(); }
    // Waited copies between the halves: host to device, device to host.
    bool upload() const;
    bool download() const;

private:
    bool createSized(VulkanContext* context, i32 count, u8 flags, bool wide);
};

// Copies bytes from the start of one buffer to the start of another in a
// one-time command buffer on the context's compute queue. With wait the call
// returns once the queue is idle; without, it still waits before freeing its
// command buffer, since a pending command buffer must not be freed. A size of
// 0 copies nothing. False when the command buffer cannot be made or the
// submission fails.
bool copyGpuBuffer(const VulkanContext& context, VkBuffer source, VkBuffer destination, u64 bytes, bool wait = true);

} // namespace ox::tovra
