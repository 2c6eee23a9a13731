// Compute programs, their runs, the buffer-clear program and a solver's GPU
// initialisation.

#include "engine/gpu/compute_program.h"

#include <cstdint>
#include <new>

#include <ox/log.h>

#include "engine/gpu/shader_constants.h"
#include "engine/runtime/thread_services.h"

namespace ox::tovra {

namespace {

// Rounds up without forming value + divisor - 1, which could wrap near the top of u32. 300 by 128
// is 2 remainder 44, so 3; 256 by 128 is exactly 2. The divisor must not be 0, which
// workgroupCounts() checks before it calls.
u32 ceilDivide(u32 value, u32 divisor)
{
    return value / divisor + (value % divisor != 0 ? 1u : 0u);
}

} // namespace

// The extent's dimensions choose the branch, not the request's, so a 2-D extent against
// kBufferWorkgroup meets an x and y of 0 and falls through to zero groups. With kImageWorkgroup,
// 1920 x 1080 gives 120 x 68 groups, the last row only half covered.
std::array<u32, 3> workgroupCounts(const WorkgroupRequest& request, const WorkgroupExtent& extent)
{
    if (extent.dimensions == 1 && request.n != 0)
        return {ceilDivide(extent.n, request.n), 1, 1};
    if (extent.dimensions == 2 && request.x != 0 && request.y != 0)
        return {ceilDivide(extent.x, request.x), ceilDivide(extent.y, request.y), 1};
    return {0, 0, 0};
}

// On the early return the device stays null from its initialiser, and that null is what build(),
// updateDescriptors() and release() test before they touch the context.
ComputeProgram::ComputeProgram(VulkanContext* ctx, WorkgroupRequest req, const SpirvCode* shader, u32 pushBytes)
    : context(ctx), request(req), pushConstantSize(pushBytes), code(shader)
{
    if (context == nullptr || context->device.device == VK_NULL_HANDLE) {
        checkVkResult(VK_ERROR_INITIALIZATION_FAILED, "Failed to create pipeline cache!");
        return;
    }
    commandBuffer = context->device.commandBuffer;
    device = context->device.device;
    VkPipelineCacheCreateInfo info{};
    info.sType = VK_STRUCTURE_TYPE_PIPELINE_CACHE_CREATE_INFO;
    // A missing cache does not stop the program: Vulkan accepts a null cache when build() creates
    // the pipeline. The handle is nulled so that release() does not destroy it.
    if (!checkVkResult(context->vk.vkCreatePipelineCache(device, &info, nullptr, &pipelineCache),
                       "Failed to create pipeline cache!"))
        pipelineCache = VK_NULL_HANDLE;
}

// Call before build(), which reads the list once to make the set layout and size the pool; a
// binding added later changes neither.
void ComputeProgram::addBinding(u32 descriptorType, u32 count, u32 binding)
{
    VkDescriptorSetLayoutBinding b{};
    b.binding = binding;
    b.descriptorType = VkDescriptorType(descriptorType);
    b.descriptorCount = count;
    // A binding of count 0 only reserves its number, so no stage is given access to it.
    b.stageFlags = count != 0 ? VK_SHADER_STAGE_COMPUTE_BIT : 0;
    b.pImmutableSamplers = nullptr;
    bindings.push_back(b);
}

// A failed Vulkan step does not return early. Its handle is left null, the steps that depend on it
// check for that, and built() at the end decides the result from the handles.
bool ComputeProgram::build()
{
    if (device == VK_NULL_HANDLE)
        return false;
    const VulkanFunctions& vk = context->vk;
    VkPushConstantRange range{VK_SHADER_STAGE_COMPUTE_BIT, 0, pushConstantSize};

    VkDescriptorSetLayoutCreateInfo layoutInfo{};
    layoutInfo.sType = VK_STRUCTURE_TYPE_DESCRIPTOR_SET_LAYOUT_CREATE_INFO;
    layoutInfo.bindingCount = u32(bindings.size());
    layoutInfo.pBindings = bindings.empty() ? nullptr : bindings.data();
    if (!checkVkResult(vk.vkCreateDescriptorSetLayout(device, &layoutInfo, nullptr, &setLayout),
                       "Failed to create vkCreateDescriptorSetLayout!"))
        setLayout = VK_NULL_HANDLE;

    // One pool size per type, in order of first appearance, for one set.
    const u32 sets = 1;
    std::vector<VkDescriptorPoolSize> sizes;
    for (const VkDescriptorSetLayoutBinding& b : bindings) {
        bool merged = false;
        for (VkDescriptorPoolSize& s : sizes)
            if (s.type == b.descriptorType) {
                // Two storage bindings and one uniform binding of one descriptor each end as
                // {storage, 2} and {uniform, 1}.
                s.descriptorCount += b.descriptorCount * sets;
                merged = true;
            }
        if (!merged)
            sizes.push_back({b.descriptorType, b.descriptorCount * sets});
    }
    // A pool size of no descriptors is invalid; a type with only empty bindings needs none.
    std::erase_if(sizes, [](const VkDescriptorPoolSize& s) { return s.descriptorCount == 0; });
    VkDescriptorPoolCreateInfo poolInfo{};
    poolInfo.sType = VK_STRUCTURE_TYPE_DESCRIPTOR_POOL_CREATE_INFO;
    poolInfo.maxSets = sets;
    poolInfo.poolSizeCount = u32(sizes.size());
    poolInfo.pPoolSizes = sizes.empty() ? nullptr : sizes.data();
    if (!checkVkResult(vk.vkCreateDescriptorPool(device, &poolInfo, nullptr, &descriptorPool),
                       "Failed to create vkCreateDescriptorPool!"))
        descriptorPool = VK_NULL_HANDLE;

    // The single slot exists even when allocation fails, and a null in it is what makes built()
    // false and bindBuffer() refuse.
    descriptorSets.assign(1, VK_NULL_HANDLE);
    // Starts as an error so that an allocation skipped for want of a layout or pool is reported by
    // the same check as one that failed.
    VkResult allocated = VK_ERROR_INITIALIZATION_FAILED;
    if (setLayout != VK_NULL_HANDLE && descriptorPool != VK_NULL_HANDLE) {
        VkDescriptorSetAllocateInfo setInfo{};
        setInfo.sType = VK_STRUCTURE_TYPE_DESCRIPTOR_SET_ALLOCATE_INFO;
        setInfo.descriptorPool = descriptorPool;
        setInfo.descriptorSetCount = 1;
        setInfo.pSetLayouts = &setLayout;
        allocated = vk.vkAllocateDescriptorSets(device, &setInfo, descriptorSets.data());
    }
    if (!checkVkResult(allocated, "Failed to create vkAllocateDescriptorSets!"))
        descriptorSets[0] = VK_NULL_HANDLE;

    VkPipelineLayoutCreateInfo pipelineLayoutInfo{};
    pipelineLayoutInfo.sType = VK_STRUCTURE_TYPE_PIPELINE_LAYOUT_CREATE_INFO;
    // With no set layout the count is 0 and the pointer below is ignored. The program still cannot
    // run, because no descriptor set was allocated.
    pipelineLayoutInfo.setLayoutCount = setLayout != VK_NULL_HANDLE ? 1 : 0;
    pipelineLayoutInfo.pSetLayouts = &setLayout;
    // Vulkan does not allow a push-constant range of size 0, so a program without push constants
    // declares none.
    pipelineLayoutInfo.pushConstantRangeCount = pushConstantSize != 0 ? 1 : 0;
    pipelineLayoutInfo.pPushConstantRanges = &range;
    if (vk.vkCreatePipelineLayout(device, &pipelineLayoutInfo, nullptr, &pipelineLayout) != VK_SUCCESS)
        pipelineLayout = VK_NULL_HANDLE;

    // These must be the same sizes workgroupCounts() divides by, or a run would cover too much or
    // too little. kImageWorkgroup gives 16 x 16 and kBufferWorkgroup gives 128 x 1.
    if (request.dimensions == 2) {
        localX = request.x;
        localY = request.y;
    } else {
        localX = request.n;
        localY = 1;
    }
    m_specializationData = {localX, localY};
    // Each entry is constant id, byte offset, size: constant 0 reads localX from bytes 0 to 3 and
    // constant 1 reads localY from bytes 4 to 7. The pointers below lead into this object's own
    // members, which is sound because the class cannot be copied.
    specializationEntries[0] = {0, 0, 4};
    specializationEntries[1] = {1, 4, 4};
    specialization.mapEntryCount = 2;
    specialization.pMapEntries = specializationEntries.data();
    specialization.dataSize = sizeof m_specializationData;
    specialization.pData = m_specializationData.data();

    static const SpirvCode noCode;
    // When this throws, the layout, pool and pipeline layout made above are already held in
    // members, so release() can still destroy them.
    const VkShaderModule module = createShaderModule(*context, code != nullptr ? *code : noCode);
    VkPipelineShaderStageCreateInfo stage{};
    stage.sType = VK_STRUCTURE_TYPE_PIPELINE_SHADER_STAGE_CREATE_INFO;
    stage.stage = VK_SHADER_STAGE_COMPUTE_BIT;
    stage.module = module;
    stage.pName = "main";
    stage.pSpecializationInfo = &specialization;
    VkComputePipelineCreateInfo pipelineInfo{};
    pipelineInfo.sType = VK_STRUCTURE_TYPE_COMPUTE_PIPELINE_CREATE_INFO;
    pipelineInfo.flags = 0;
    pipelineInfo.stage = stage;
    pipelineInfo.layout = pipelineLayout;
    // A pipeline needs its layout; without one the call would be invalid.
    const VkResult created = pipelineLayout != VK_NULL_HANDLE
                                 ? vk.vkCreateComputePipelines(device, pipelineCache, 1, &pipelineInfo, nullptr,
                                                               &pipeline)
                                 : VK_ERROR_INITIALIZATION_FAILED;
    if (!checkVkResult(created, "Failed to create compute pipelines!"))
        pipeline = VK_NULL_HANDLE;
    // The module is needed only while the pipeline is being created, so it goes at once, whether
    // or not that succeeded.
    vk.vkDestroyShaderModule(device, module, nullptr);

    VkFenceCreateInfo fenceInfo{};
    fenceInfo.sType = VK_STRUCTURE_TYPE_FENCE_CREATE_INFO;
    // Starting signalled, the fence would let a wait before the first run return at once; submit()
    // resets it before handing it to the queue.
    fenceInfo.flags = VK_FENCE_CREATE_SIGNALED_BIT;
    if (!checkVkResult(vk.vkCreateFence(device, &fenceInfo, nullptr, &fence), "Failed to create fence!"))
        fence = VK_NULL_HANDLE;
    return built();
}

// Worked out from the handles instead of a stored flag, so release() makes it false simply by
// nulling them. The cache is left out because it is optional, and the pipeline layout because no
// pipeline is created without one.
bool ComputeProgram::built() const
{
    return pipeline != VK_NULL_HANDLE && fence != VK_NULL_HANDLE && commandBuffer != VK_NULL_HANDLE &&
           !descriptorSets.empty() && descriptorSets[0] != VK_NULL_HANDLE;
}

// Needs a finished build(), since the write names the allocated set. Nothing reaches the device
// until updateDescriptors().
bool ComputeProgram::bindBuffer(u32 binding, const GpuBuffer& buffer)
{
    // A null buffer, or a range the device cannot address, is invalid in a
    // descriptor and may bring the driver down when the program runs.
    const bool uniform = buffer.descriptorType == VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER;
    // Every type other than uniform is measured against the storage limit. Without a context the
    // limit is 0, so any buffer with bytes in it is refused.
    const u64 range = context != nullptr ? (uniform ? context->limits.maxUniformBufferRange
                                                    : context->limits.maxStorageBufferRange)
                                         : 0;
    if (buffer.empty() || descriptorSets.empty() || descriptorSets[0] == VK_NULL_HANDLE || buffer.byteSize() > range) {
        logWarning("Failed to bind buffer!");
        return false;
    }
    VkWriteDescriptorSet write{};
    write.sType = VK_STRUCTURE_TYPE_WRITE_DESCRIPTOR_SET;
    write.dstSet = descriptorSets[0];
    write.dstBinding = binding;
    write.dstArrayElement = 0;
    write.descriptorCount = 1;
    write.descriptorType = VkDescriptorType(buffer.descriptorType);
    // The write and its info take the same index in the two vectors. pBufferInfo stays null for
    // now, because a later push may reallocate m_writeInfos and move the infos.
    writes.push_back(write);
    m_writeInfos.push_back(buffer.descriptor);
    return true;
}

bool ComputeProgram::bindBuffer(u32 binding, const GpuBufferPair& pair)
{
    return bindBuffer(binding, pair.device);
}

// Call after the bindBuffer() calls and before the dispatch that uses them. A run submitted
// without waiting must have ended first: Vulkan forbids changing a set that a pending command
// buffer uses, and this method does not wait.
void ComputeProgram::updateDescriptors()
{
    // The infos are kept beside the writes, so their addresses are settled here.
    for (size_t i = 0; i < writes.size(); ++i)
        writes[i].pBufferInfo = &m_writeInfos[i];
    if (!writes.empty() && device != VK_NULL_HANDLE)
        context->vk.vkUpdateDescriptorSets(device, u32(writes.size()), writes.data(), 0, nullptr);
    writes.clear();
    m_writeInfos.clear();
}

// The pending fence may belong to another program on the same context, which is why the context's
// fence is waited for and not this program's own. Recording over a command buffer the device is
// still executing is invalid.
bool ComputeProgram::begin()
{
    if (!built())
        return false;
    const VulkanFunctions& vk = context->vk;
    // The command buffer is the context's: a run still pending on it ends first.
    if (context->pendingFence != VK_NULL_HANDLE) {
        vk.vkWaitForFences(device, 1, &context->pendingFence, VK_TRUE, UINT64_MAX);
        context->pendingFence = VK_NULL_HANDLE;
    }
    VkCommandBufferBeginInfo info{};
    info.sType = VK_STRUCTURE_TYPE_COMMAND_BUFFER_BEGIN_INFO;
    info.flags = VK_COMMAND_BUFFER_USAGE_SIMULTANEOUS_USE_BIT;
    return checkVkResult(vk.vkBeginCommandBuffer(commandBuffer, &info), "Failed to begin command buffer!");
}

bool ComputeProgram::end()
{
    return built() && context->vk.vkEndCommandBuffer(commandBuffer) == VK_SUCCESS;
}

// With wait, the run has ended when this returns. Without it, the fence is left with the context,
// and the next begin() on that context or this program's release() does the waiting.
bool ComputeProgram::submit(bool wait)
{
    if (!built())
        return false;
    const VulkanFunctions& vk = context->vk;
    // vkQueueSubmit needs an unsignalled fence, and this one is signalled after creation and after
    // an earlier run that was not waited for here.
    vk.vkResetFences(device, 1, &fence);
    VkSubmitInfo info{};
    info.sType = VK_STRUCTURE_TYPE_SUBMIT_INFO;
    info.commandBufferCount = 1;
    info.pCommandBuffers = &commandBuffer;
    if (!checkVkResult(vk.vkQueueSubmit(context->computeQueue, 1, &info, fence), "Failed to submit queue!"))
        return false;
    if (!wait) {
        // A pending fence must not be reset; the next recording waits for it.
        context->pendingFence = fence;
        return true;
    }
    const bool done = vk.vkWaitForFences(device, 1, &fence, VK_TRUE, UINT64_MAX) == VK_SUCCESS;
    vk.vkResetFences(device, 1, &fence);
    return done;
}

// The program, data and group checks come before begin(), so a refused run leaves the command
// buffer untouched. A count of 1000 at 128 per group passes through as {8, 1, 1}.
bool ComputeProgram::dispatch(const WorkgroupExtent& extent, bool wait, const void* data)
{
    if (!built() || (pushConstantSize != 0 && data == nullptr))
        return false;
    const std::array<u32, 3> groups = workgroupCounts(request, extent);
    // Vulkan guarantees at least 65535 groups per dimension, which at 128 per group covers 8388480
    // elements in one run.
    const u32* most = context->limits.maxComputeWorkGroupCount;
    if (groups[0] > most[0] || groups[1] > most[1] || groups[2] > most[2]) {
        logWarning("Compute dispatch exceeds the device's group count!");
        return false;
    }
    if (!begin())
        return false;
    const VulkanFunctions& vk = context->vk;
    // The size pushed is the size declared in the pipeline layout; a program of size 0 declared no
    // range, so a push would be invalid.
    if (pushConstantSize != 0)
        vk.vkCmdPushConstants(commandBuffer, pipelineLayout, VK_SHADER_STAGE_COMPUTE_BIT, 0, pushConstantSize, data);
    vk.vkCmdBindPipeline(commandBuffer, VK_PIPELINE_BIND_POINT_COMPUTE, pipeline);
    vk.vkCmdBindDescriptorSets(commandBuffer, VK_PIPELINE_BIND_POINT_COMPUTE, pipelineLayout, 0, 1,
                               descriptorSets.data(), 0, nullptr);
    // A count of 0 gives {0, 1, 1}: the dispatch is left out, but the buffer is still submitted,
    // so waiting and fences work as in any other run.
    if (groups[0] != 0 && groups[1] != 0)
        vk.vkCmdDispatch(commandBuffer, groups[0], groups[1], groups[2]);
    // Set at recording time, so it describes the last recorded run even when the submission then
    // fails.
    lastGroups = groups;
    end();
    return submit(wait);
}

// Only this program's own pending run is waited for; another program's is left alone. Nulling
// every handle afterwards is what makes a second call harmless. The context must still be alive,
// as its function table is used here.
void ComputeProgram::release()
{
    if (device != VK_NULL_HANDLE) {
        const VulkanFunctions& vk = context->vk;
        if (fence != VK_NULL_HANDLE) {
            // A run still pending keeps its objects alive until it ends.
            if (context->pendingFence == fence) {
                vk.vkWaitForFences(device, 1, &fence, VK_TRUE, UINT64_MAX);
                // Otherwise the next begin() on this context would wait for a fence that has been
                // destroyed.
                context->pendingFence = VK_NULL_HANDLE;
            }
            vk.vkDestroyFence(device, fence, nullptr);
        }
        if (pipeline != VK_NULL_HANDLE)
            vk.vkDestroyPipeline(device, pipeline, nullptr);
        if (pipelineCache != VK_NULL_HANDLE)
            vk.vkDestroyPipelineCache(device, pipelineCache, nullptr);
        if (pipelineLayout != VK_NULL_HANDLE)
            vk.vkDestroyPipelineLayout(device, pipelineLayout, nullptr);
        // Destroying the pool also frees the descriptor set taken from it, so the set needs no
        // call of its own.
        if (descriptorPool != VK_NULL_HANDLE)
            vk.vkDestroyDescriptorPool(device, descriptorPool, nullptr);
        if (setLayout != VK_NULL_HANDLE)
            vk.vkDestroyDescriptorSetLayout(device, setLayout, nullptr);
    }
    fence = VK_NULL_HANDLE;
    pipeline = VK_NULL_HANDLE;
    pipelineCache = VK_NULL_HANDLE;
    pipelineLayout = VK_NULL_HANDLE;
    descriptorPool = VK_NULL_HANDLE;
    setLayout = VK_NULL_HANDLE;
    bindings.clear();
    descriptorSets.clear();
    writes.clear();
    m_writeInfos.clear();
}

namespace {

// Returns a program that is constructed but not built: the caller adds bindings and calls build().
// The byte count must match the shader's push-constant block, and dispatch() reads that many bytes
// from its data.
ComputeProgram* newProgram(VulkanContext* context, WorkgroupRequest request, const SpirvCode* code, u32 bytes)
{
    return new ComputeProgram(context, request, code, bytes);
}

} // namespace

ComputeProgram* newComputeProgram12(VulkanContext* context, WorkgroupRequest request, const SpirvCode* code)
{
    return newProgram(context, request, code, 12);
}

ComputeProgram* newComputeProgram8(VulkanContext* context, WorkgroupRequest request, const SpirvCode* code)
{
    return newProgram(context, request, code, 8);
}

ComputeProgram* newComputeProgram68(VulkanContext* context, WorkgroupRequest request, const SpirvCode* code)
{
    return newProgram(context, request, code, 68);
}

// The largest of the four sizes, still within the 128 bytes of push constants Vulkan guarantees;
// like the others it is a multiple of 4, as a range must be.
ComputeProgram* newComputeProgram92(VulkanContext* context, WorkgroupRequest request, const SpirvCode* code)
{
    return newProgram(context, request, code, 92);
}

// Releasing first lets create() be called again, for instance with another context.
bool ClearBufferProgram::create(VulkanContext* ctx)
{
    release();
    context = ctx;
    programs = new (std::nothrow) ComputeProgram*[1]{nullptr};
    if (programs == nullptr)
        return false;
    // Stored in the array before build() runs, so release() still finds the program if making the
    // shader module throws.
    programs[0] = new (std::nothrow) ComputeProgram(ctx, kBufferWorkgroup, &spirvClearBuffer(),
                                                    sizeof(ClearBufferConstants));
    if (programs[0] == nullptr) {
        delete[] programs;
        programs = nullptr;
        return false;
    }
    programs[0]->addBinding(VK_DESCRIPTOR_TYPE_STORAGE_BUFFER, 1, 0);
    programs[0]->build();
    return true;
}

// A count of 300 becomes 3 groups, or 384 invocations; the pushed count tells the shader where the
// range ends within the last group. The run is waited for, so the target is cleared when true
// comes back.
bool ClearBufferProgram::run(const GpuBuffer& target, u32 count)
{
    // Stopping on a failed bind matters: the set would still name the previous target, and a
    // dispatch would clear that one again.
    if (programs == nullptr || programs[0] == nullptr || !programs[0]->bindBuffer(0, target))
        return false;
    programs[0]->updateDescriptors();
    const ClearBufferConstants push{count};
    return programs[0]->dispatch({0, 0, count, 1}, true, &push);
}

bool ClearBufferProgram::run(const GpuBufferPair& target, u32 count)
{
    return run(target.device, count);
}

// The program's own release() must come before the delete, since ComputeProgram has no destructor
// that destroys its Vulkan objects. The destructor also calls this, so the context has to outlive
// this object once create() has run.
void ClearBufferProgram::release()
{
    if (programs != nullptr) {
        if (programs[0] != nullptr) {
            programs[0]->release();
            delete programs[0];
        }
        delete[] programs;
    }
    programs = nullptr;
}

bool initGpu(VulkanContext& context, String& text)
{
    // Emptied before the attempt, so a message from an earlier try does not survive; the outcome
    // itself goes to the log and the return value.
    text = String();
    logDevInfo("Initializing Vulkan.");
    const bool ok = context.init();
    if (ok)
        logDevInfo("Vulkan initialized correctly");
    else
        logDevInfo("Error initializing vulkan!");
    return ok;
}

} // namespace ox::tovra
