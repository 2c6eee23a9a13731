// GPU buffers, pairs and copies.

#include "engine/gpu/gpu_buffer.h"

#include <bit>
#include <cstring>

#include "engine/gpu/vulkan_context.h"

namespace ox::tovra {

// GpuTransferDst wins when both transfer flags are set, while storage and uniform add to whatever
// was chosen. kGpuDataBuffer, 12, gives source, destination and storage use. A request with none
// of the four flags gives 0, which createSized() refuses.
u32 gpuBufferUsage(u32 requestFlags)
{
    u32 usage = 0;
    if ((requestFlags & GpuTransferDst) != 0)
        usage = VK_BUFFER_USAGE_TRANSFER_DST_BIT;
    else if ((requestFlags & GpuTransferSrcDst) != 0)
        usage = VK_BUFFER_USAGE_TRANSFER_SRC_BIT | VK_BUFFER_USAGE_TRANSFER_DST_BIT;
    if ((requestFlags & GpuStorage) != 0)
        usage |= VK_BUFFER_USAGE_STORAGE_BUFFER_BIT;
    if ((requestFlags & GpuUniform) != 0)
        usage |= VK_BUFFER_USAGE_UNIFORM_BUFFER_BIT;
    return usage;
}

bool GpuBuffer::create(VulkanContext* ctx, u32 n, u32 requestFlags, u32 memoryProperties)
{
    return createSized(ctx, n, 4, requestFlags, memoryProperties);
}

bool GpuBuffer::create16(VulkanContext* ctx, u32 n, u32 requestFlags, u32 memoryProperties)
{
    return createSized(ctx, n, 16, requestFlags, memoryProperties);
}

// Creates the buffer, then finds, allocates and binds its memory, undoing the finished steps
// through destroy() when a later one fails. Call it on an empty buffer: the new handles overwrite
// the old ones without freeing them.
bool GpuBuffer::createSized(VulkanContext* ctx, u32 n, u32 size, u32 requestFlags, u32 memoryProperties)
{
    // These fields are set before anything can fail, so after a failure byteSize() still gives the
    // requested size; empty() tells whether a buffer exists. destroy() needs context to clean up a
    // half-made buffer.
    count = n;
    context = ctx;
    memoryFlags = memoryProperties;
    elementSize = size;
    usage = gpuBufferUsage(requestFlags);
    descriptorType = (requestFlags & GpuUniform) != 0 ? VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER
                                                      : VK_DESCRIPTOR_TYPE_STORAGE_BUFFER;
    if (context == nullptr || context->device.device == VK_NULL_HANDLE) {
        checkVkResult(VK_ERROR_INITIALIZATION_FAILED, "Unable to create GPU buffer.");
        return false;
    }
    const VulkanFunctions& vk = context->vk;
    const VkDevice device = context->device.device;

    // Vulkan has no buffers of no bytes and no use without a usage.
    VkResult result = VK_ERROR_INITIALIZATION_FAILED;
    auto info = VkBufferCreateInfo{};
    info.sType = VK_STRUCTURE_TYPE_BUFFER_CREATE_INFO;
    info.size = byteSize();
    info.usage = usage;
    info.sharingMode = VK_SHARING_MODE_EXCLUSIVE;
    if (info.size != 0 && usage != 0)
        result = vk.vkCreateBuffer(device, &info, nullptr, &buffer);
    if (!checkVkResult(result, "Unable to create GPU buffer.")) {
        buffer = VK_NULL_HANDLE;
        destroy();
        return false;
    }

    VkMemoryRequirements requirements{};
    vk.vkGetBufferMemoryRequirements(device, buffer, &requirements);
    u32 type = 0;
    // findMemoryType() can throw, and GpuBuffer has no destructor, so the buffer made above has to
    // be destroyed before the exception goes on.
    try {
        type = context->findMemoryType(requirements.memoryTypeBits, memoryProperties);
    } catch (...) {
        destroy();
        throw;
    }
    alignment = requirements.alignment;
    // More than the heap holds, or than one allocation may be, cannot
    // succeed; asking anyway is invalid usage and may bring the driver down.
    const VkPhysicalDeviceMemoryProperties& table = context->device.memoryProperties;
    const VkDeviceSize heap = table.memoryHeaps[table.memoryTypes[type].heapIndex].size;
    const VkDeviceSize largest = context->maxMemoryAllocationSize;
    result = VK_ERROR_OUT_OF_DEVICE_MEMORY;
    // The size compared is the driver's requirement, which may exceed byteSize(). A largest of 0
    // counts as no known limit. When the test fails, the preset result takes the same path as a
    // refused allocation.
    if (requirements.size <= heap && (largest == 0 || requirements.size <= largest)) {
        VkMemoryAllocateInfo allocate{};
        allocate.sType = VK_STRUCTURE_TYPE_MEMORY_ALLOCATE_INFO;
        allocate.allocationSize = requirements.size;
        allocate.memoryTypeIndex = type;
        result = vk.vkAllocateMemory(device, &allocate, nullptr, &memory);
    }
    if (!checkVkResult(result, "Unable to allocate enough GPU memory.")) {
        memory = VK_NULL_HANDLE;
        destroy();
        return false;
    }
    descriptor = {buffer, 0, VK_WHOLE_SIZE};
    if (vk.vkBindBufferMemory(device, buffer, memory, 0) != VK_SUCCESS) {
        destroy();
        return false;
    }
    return true;
}

// Handles are tested, then nulled, so this also serves half-made buffers and repeated calls. count
// and elementSize stay as they were, so byteSize() does not drop to 0. The GPU must have finished
// with the buffer.
void GpuBuffer::destroy()
{
    if (context != nullptr && context->device.device != VK_NULL_HANDLE) {
        const VulkanFunctions& vk = context->vk;
        if (buffer != VK_NULL_HANDLE)
            vk.vkDestroyBuffer(context->device.device, buffer, nullptr);
        if (memory != VK_NULL_HANDLE)
            vk.vkFreeMemory(context->device.device, memory, nullptr);
    }
    buffer = VK_NULL_HANDLE;
    memory = VK_NULL_HANDLE;
    // Freed memory is no longer mapped.
    mapped = nullptr;
    descriptor = {VK_NULL_HANDLE, 0, VK_WHOLE_SIZE};
}

bool GpuBuffer::map()
{
    VkResult result = VK_ERROR_MEMORY_MAP_FAILED;
    // Vulkan forbids mapping memory that is already mapped, so a second call keeps the existing
    // pointer and reports success.
    if (mapped != nullptr)
        return true;
    if (context != nullptr && memory != VK_NULL_HANDLE)
        result = context->vk.vkMapMemory(context->device.device, memory, 0, byteSize(), 0, &mapped);
    if (!checkVkResult(result, "Failed to map buffer!")) {
        mapped = nullptr;
        return false;
    }
    return true;
}

void GpuBuffer::unmap()
{
    if (mapped != nullptr && context != nullptr && memory != VK_NULL_HANDLE)
        context->vk.vkUnmapMemory(context->device.device, memory);
    mapped = nullptr;
}

// Fills a temporary staging buffer on the host and copies it over, because device-local memory may
// not be mappable. The copy must have finished before the temporary is destroyed, which
// copyGpuBuffer() ensures by waiting.
bool GpuBuffer::fillWord(u32 word)
{
    if (empty() || context == nullptr)
        return false;
    GpuBuffer temporary;
    if (!temporary.create(context, count, kGpuDataBuffer, kGpuStagingMemory) || !temporary.map()) {
        temporary.destroy();
        return false;
    }
    u32* words = static_cast<u32*>(temporary.mapped);
    for (u32 i = 0; i < count; ++i)
        words[i] = word;
    const bool copied = copyGpuBuffer(*context, temporary.buffer, buffer, u64(count) * 4, true);
    temporary.unmap();
    temporary.destroy();
    return copied;
}

bool GpuBuffer::fillInt(i32 value)
{
    // The bits pass unchanged: -1 is written as 0xFFFFFFFF, and fillFloat(1.0f) writes 0x3F800000.
    return fillWord(std::bit_cast<u32>(value));
}

bool GpuBuffer::fillFloat(float value)
{
    return fillWord(std::bit_cast<u32>(value));
}

bool GpuBufferPair::create(VulkanContext* ctx, i32 n, u8 requestFlags)
{
    return createSized(ctx, n, requestFlags, false);
}

bool GpuBufferPair::create16(VulkanContext* ctx, i32 n, u8 requestFlags)
{
    return createSized(ctx, n, requestFlags, true);
}

// An n of 0 or less gives 0 elements, which both creates refuse, so the result is false while the
// count field keeps n as given. If finding a memory type throws for the device half, the staging
// half remains and needs release().
bool GpuBufferPair::createSized(VulkanContext* ctx, i32 n, u8 requestFlags, bool wide)
{
    context = ctx;
    flags = requestFlags;
    count = n;
    // A negative count is no size; it would wrap to billions of elements.
    const u32 elements = n > 0 ? u32(n) : 0;
    const u32 wanted = u32(requestFlags) | GpuStorage;
    const bool stagingMade = wide ? staging.create16(ctx, elements, wanted, kGpuStagingMemory)
                                  : staging.create(ctx, elements, wanted, kGpuStagingMemory);
    const bool stagingMapped = stagingMade && staging.map();
    const bool deviceMade = wide ? device.create16(ctx, elements, wanted, kGpuDeviceMemory)
                                 : device.create(ctx, elements, wanted, kGpuDeviceMemory);
    return stagingMade && stagingMapped && deviceMade;
}

void GpuBufferPair::release()
{
    device.destroy();
    staging.unmap();
    staging.destroy();
}

bool GpuBufferPair::upload() const
{
    if (context == nullptr || staging.empty() || device.empty())
        return false;
    // Both halves are created with one count and element size, so the staging size fits the device
    // half. The whole buffer is copied, however little of it was filled. Staging memory is
    // host-coherent, so host writes need no flush before the submission.
    return copyGpuBuffer(*context, staging.buffer, device.buffer, staging.byteSize(), true);
}

bool GpuBufferPair::download() const
{
    if (context == nullptr || staging.empty() || device.empty())
        return false;
    return copyGpuBuffer(*context, device.buffer, staging.buffer, staging.byteSize(), true);
}

// Needs a source with transfer-source use and a destination with transfer-destination use, both at
// least bytes long. The command pool and queue are used without a lock, so calls on one context
// must not overlap.
bool copyGpuBuffer(const VulkanContext& context, VkBuffer source, VkBuffer destination, u64 bytes, bool wait)
{
    if (bytes == 0)
        return true;
    const VkDevice device = context.device.device;
    if (device == VK_NULL_HANDLE || context.device.commandPool == VK_NULL_HANDLE ||
        context.computeQueue == VK_NULL_HANDLE || source == VK_NULL_HANDLE || destination == VK_NULL_HANDLE)
        return false;
    const VulkanFunctions& vk = context.vk;
    VkCommandBufferAllocateInfo allocate{};
    allocate.sType = VK_STRUCTURE_TYPE_COMMAND_BUFFER_ALLOCATE_INFO;
    allocate.level = VK_COMMAND_BUFFER_LEVEL_PRIMARY;
    allocate.commandPool = context.device.commandPool;
    allocate.commandBufferCount = 1;
    VkCommandBuffer commands = VK_NULL_HANDLE;
    if (vk.vkAllocateCommandBuffers(device, &allocate, &commands) != VK_SUCCESS)
        return false;
    VkCommandBufferBeginInfo begin{};
    begin.sType = VK_STRUCTURE_TYPE_COMMAND_BUFFER_BEGIN_INFO;
    begin.flags = VK_COMMAND_BUFFER_USAGE_ONE_TIME_SUBMIT_BIT;
    bool ok = vk.vkBeginCommandBuffer(commands, &begin) == VK_SUCCESS;
    if (ok) {
        const VkBufferCopy region{0, 0, bytes};
        vk.vkCmdCopyBuffer(commands, source, destination, 1, &region);
        ok = vk.vkEndCommandBuffer(commands) == VK_SUCCESS;
    }
    if (ok) {
        VkSubmitInfo submit{};
        submit.sType = VK_STRUCTURE_TYPE_SUBMIT_INFO;
        submit.commandBufferCount = 1;
        submit.pCommandBuffers = &commands;
        // No fence is given, so completion is awaited on the queue, which covers everything else
        // submitted to it as well.
        ok = vk.vkQueueSubmit(context.computeQueue, 1, &submit, VK_NULL_HANDLE) == VK_SUCCESS;
        // Waited either way: the command buffer is freed below.
        (void)wait;
        if (ok)
            ok = vk.vkQueueWaitIdle(context.computeQueue) == VK_SUCCESS;
    }
    // Reached after a failed begin, end or submission too, so the command buffer goes back to the
    // pool on every path past its allocation.
    vk.vkFreeCommandBuffers(device, context.device.commandPool, 1, &commands);
    return ok;
}

} // namespace ox::tovra
