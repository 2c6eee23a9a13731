#pragma once
// Compute programs: one compute pipeline from one embedded shader with its
// descriptor set, push-constant range, work-group size and fence, and the
// operations that bind buffers to it and run it once. Programs record into
// their context's single command buffer and submit to its compute queue, one
// run at a time; every run is waited for before the next is recorded.
//
// Life of a program: construct (pipeline cache only), add its bindings, build
// once, run any number of times (buffers may be rebound between runs), release
// before the context goes.

#include <array>
#include <vector>

#include <vulkan/vulkan_core.h>

#include <ox/string.h>
#include <ox/types.h>

#include "engine/gpu/compute_shaders.h"
#include "engine/gpu/gpu_buffer.h"
#include "engine/gpu/vulkan_context.h"

namespace ox::tovra {

// A program's local size: (x, y) for 2-D programs, n for 1-D ones. As a run's
// extent the same four words are {width, height, count, dimensions}.
struct WorkgroupRequest {
    u32 x = 0;
    u32 y = 0;
    u32 n = 0;
    u32 dimensions = 1;
};
using WorkgroupExtent = WorkgroupRequest;

inline constexpr WorkgroupRequest kImageWorkgroup{16, 16, 0, 2};
inline constexpr WorkgroupRequest kBufferWorkgroup{0, 0, 128, 1};

// The groups a run of the request over the extent dispatches: ceil(count / n)
// for 1-D, ceil(width / x) by ceil(height / y) for 2-D, in whole numbers, so
// the last elements of a long buffer are never lost. All zero for an extent
// whose dimensions are neither 1 nor 2, or a local size of 0.
std::array<u32, 3> workgroupCounts(const WorkgroupRequest& request, const WorkgroupExtent& extent);

class ComputeProgram {
public:
    // Takes the context's command buffer and creates the program's empty
    // pipeline cache ("Failed to create pipeline cache!"). Neither the context
    // nor the code is owned; both outlive the program.
    ComputeProgram(VulkanContext* context, WorkgroupRequest request, const SpirvCode* code, u32 pushConstantSize);
    ComputeProgram(const ComputeProgram&) = delete;
    ComputeProgram& operator=(const ComputeProgram&) = delete;

    // Appends a binding of set 0: type VK_DESCRIPTOR_TYPE_STORAGE_BUFFER (7)
    // for data, VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER (6) for uniform blocks.
    void addBinding(u32 descriptorType, u32 count, u32 binding);
    // Set layout, pool, set, pipeline layout, pipeline (from the code, with
    // the local size as specialization constants 0 and 1) and fence. Each
    // failing step logs its warning and leaves its handle null; the result is
    // whether the program can run. A shader module that cannot be made throws
    // "Failed to create shader module!".
    bool build();
    bool built() const;

    // Queues a descriptor write of the buffer (a pair: its device half) at the
    // binding; updateDescriptors() applies the queued writes and forgets them.
    // An empty buffer, or one beyond the device's range for its type, is not
    // written and gives false ("Failed to bind buffer!").
    bool bindBuffer(u32 binding, const GpuBuffer& buffer);
    bool bindBuffer(u32 binding, const GpuBufferPair& pair);
    void updateDescriptors();

    // One run: begin, push constants (pushConstantSize bytes from data),
    // pipeline and set, the groups of workgroupCounts, end, submit. False
    // without recording anything when the program is not built, data is
    // missing for a program with push constants, or the groups exceed the
    // device's limit ("Compute dispatch exceeds the device's group count!").
    bool dispatch(const WorkgroupExtent& extent, bool wait, const void* data);
    // The steps of a run, for owners that record their own: begin() waits for
    // a run still pending on the context first.
    bool begin();
    bool end();
    bool submit(bool wait);

    // Destroys what exists; the program may then be dropped. Idempotent.
    void release();

    VulkanContext* context = nullptr;
    std::vector<VkDescriptorSetLayoutBinding> bindings;
    VkDevice device = VK_NULL_HANDLE;
    VkDescriptorSetLayout setLayout = VK_NULL_HANDLE;
    VkDescriptorPool descriptorPool = VK_NULL_HANDLE;
    VkPipelineLayout pipelineLayout = VK_NULL_HANDLE;
    std::vector<VkDescriptorSet> descriptorSets;
    std::vector<VkWriteDescriptorSet> writes;
    VkSpecializationInfo specialization{};
    std::array<VkSpecializationMapEntry, 2> specializationEntries{};
    WorkgroupRequest request;
    u32 localX = 0;
    u32 localY = 0;
    VkPipelineCache pipelineCache = VK_NULL_HANDLE;
    VkPipeline pipeline = VK_NULL_HANDLE;
    VkCommandBuffer commandBuffer = VK_NULL_HANDLE;
    VkFence fence = VK_NULL_HANDLE;
    u32 pushConstantSize = 0;
    const SpirvCode* code = nullptr;

    // The groups of the last recorded dispatch (zero before any).
    std::array<u32, 3> lastGroups{0, 0, 0};

private:
    std::array<u32, 2> m_specializationData{0, 0};
    std::vector<VkDescriptorBufferInfo> m_writeInfos; // what `writes` point at
};

// A program per push-constant size (owned by the caller: release, then delete).
ComputeProgram* newComputeProgram12(VulkanContext* context, WorkgroupRequest request, const SpirvCode* code);
ComputeProgram* newComputeProgram8(VulkanContext* context, WorkgroupRequest request, const SpirvCode* code);
ComputeProgram* newComputeProgram68(VulkanContext* context, WorkgroupRequest request, const SpirvCode* code);
ComputeProgram* newComputeProgram92(VulkanContext* context, WorkgroupRequest request, const SpirvCode* code);

// The buffer-clear program: writes 0 into every element of a buffer below a count.
class ClearBufferProgram {
public:
    ClearBufferProgram() = default;
    ~ClearBufferProgram() { release(); }
    ClearBufferProgram(const ClearBufferProgram&) = delete;
    ClearBufferProgram& operator=(const ClearBufferProgram&) = delete;

    // One 1-D program (128 per group, 4 bytes of push constants, one storage
    // binding) of the clear shader, built. False when it cannot be made.
    bool create(VulkanContext* context);
    // Zeroes the first count elements of the target (a pair: its device half).
    bool run(const GpuBuffer& target, u32 count);
    bool run(const GpuBufferPair& target, u32 count);
    void release();

    ComputeProgram** programs = nullptr; // an array of one program
    VulkanContext* context = nullptr;
};

// A solver's GPU initialisation: empties text, writes "Initializing Vulkan."
// to the developer log, initialises the context and logs "Vulkan initialized
// correctly" or "Error initializing vulkan!". The result is the solver's GPU-ready flag.
bool initGpu(VulkanContext& context, String& text);

} // namespace ox::tovra
