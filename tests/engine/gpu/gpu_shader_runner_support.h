/*
 * Opens Vulkan once per process and lends the device to tests that dispatch a single compute
 * shader and compare its buffers. The first call to `instance()` loads the library, creates an
 * instance and keeps the first compute queue family that `open` accepts. After that, `run1d` and
 * `run2d` turn a problem size into a group count and hand it to `run`. `run` uploads each
 * `ShaderBuffer`, builds a throwaway pipeline, submits, waits and copies the words back into the
 * same vector. Device, queue, command buffer and memory type are shared by all runs, while
 * everything else is created and destroyed inside one run.
 */
#pragma once
// Runs one embedded compute shader once on whatever Vulkan device the machine
// offers (a software device is enough), so that tests can check what the
// shaders compute. The loader is opened at run time: without it, or without a
// device with a compute queue, `available()` is false and the tests skip.

#define VK_NO_PROTOTYPES
#include <vulkan/vulkan.h>

#include <dlfcn.h>

#include <cstring>
#include <vector>

#include <ox/types.h>

#include "engine/gpu/compute_shaders.h"

namespace gpu_test {

using ox::u32;

// A zeroed Vulkan record of the given structure type.
template <class T>
T vkStruct(VkStructureType type)
{
    // The zeroing matters because `pNext` must be null or point to a valid record, and the callers
    // fill in only the fields they need.
    T value{};
    value.sType = type;
    return value;
}

// One descriptor binding: its contents as words, read back after the run.
struct ShaderBuffer {
    // Its size fixes how many bytes are uploaded and read back, so a buffer that the shader only
    // writes must still be sized before the run.
    std::vector<u32> words;
    // Selects both the buffer usage and the descriptor type, so it has to agree with how the
    // shader declares the binding at this position.
    bool uniform = false;

    // Copies the bit patterns instead of converting the values: 1.0f is stored as the word
    // 0x3f800000, which a shader reads back as the float 1.0.
    static ShaderBuffer floats(const std::vector<float>& values)
    {
        ShaderBuffer b;
        b.words.resize(values.size());
        std::memcpy(b.words.data(), values.data(), values.size() * 4);
        return b;
    }
    std::vector<float> asFloats() const
    {
        std::vector<float> f(words.size());
        std::memcpy(f.data(), words.data(), words.size() * 4);
        return f;
    }
    // Reinterprets one word as a float through `memcpy`, which avoids aliasing trouble. An index
    // past the end throws, because the lookup uses `vector::at`.
    float at(size_t i) const
    {
        float f;
        std::memcpy(&f, &words.at(i), 4);
        return f;
    }
};

// One per process. Runs share a single command buffer and queue without a lock, so they must be
// made one at a time.
class ShaderRunner {
public:
    static ShaderRunner& instance()
    {
        // Constructed on the first call and destroyed at program exit, so the cost of opening a
        // device is paid once however many tests use it.
        static ShaderRunner runner;
        return runner;
    }

    bool available() const { return device_ != VK_NULL_HANDLE; }
    bool floatAtomics() const { return floatAtomics_; }

    // Runs the shader over `count` invocations (1-D, 128 per group) or over
    // width x height (2-D, 16 x 16 per group). False when any step fails.
    bool run1d(ox::tovra::ComputeShader id, std::vector<ShaderBuffer>& buffers, const void* push, u32 pushSize,
               u32 count)
    {
        // Rounds up to whole groups: 129 invocations give 256 / 128 = 2 groups, so 256 invocations
        // actually run. The shader therefore needs its own bound, for instance from the push
        // constants, to ignore the excess.
        return run(id, buffers, push, pushSize, (count + 127) / 128, 1, 128, 1);
    }
    bool run2d(ox::tovra::ComputeShader id, std::vector<ShaderBuffer>& buffers, const void* push, u32 pushSize,
               u32 width, u32 height)
    {
        // Both dimensions round up separately: 17 x 16 gives 2 x 1 groups and covers 32 x 16
        // invocations.
        return run(id, buffers, push, pushSize, (width + 15) / 16, (height + 15) / 16, 16, 16);
    }

private:
// Functions looked up through the instance. `vkGetDeviceProcAddr` belongs here since it is what
// loads the second list. A new Vulkan call needs its name in one of the two lists, which both
// declares and loads its pointer.
#define GPU_TEST_FUNCTIONS(X)                                                                                   \
    X(vkEnumeratePhysicalDevices) X(vkGetPhysicalDeviceQueueFamilyProperties) X(vkGetPhysicalDeviceMemoryProperties) \
    X(vkEnumerateDeviceExtensionProperties) X(vkGetPhysicalDeviceFeatures2) X(vkCreateDevice) X(vkDestroyInstance) \
    X(vkGetDeviceProcAddr)
// Functions looked up through the device, and therefore null until `open` has created one.
#define GPU_TEST_DEVICE_FUNCTIONS(X)                                                                             \
    X(vkGetDeviceQueue) X(vkCreateBuffer) X(vkDestroyBuffer) X(vkGetBufferMemoryRequirements) X(vkAllocateMemory) \
    X(vkFreeMemory) X(vkBindBufferMemory) X(vkMapMemory) X(vkUnmapMemory) X(vkCreateDescriptorSetLayout)          \
    X(vkDestroyDescriptorSetLayout) X(vkCreateDescriptorPool) X(vkDestroyDescriptorPool)                          \
    X(vkAllocateDescriptorSets) X(vkUpdateDescriptorSets) X(vkCreatePipelineLayout) X(vkDestroyPipelineLayout)    \
    X(vkCreateShaderModule) X(vkDestroyShaderModule) X(vkCreateComputePipelines) X(vkDestroyPipeline)             \
    X(vkCreateCommandPool) X(vkDestroyCommandPool) X(vkAllocateCommandBuffers) X(vkBeginCommandBuffer)            \
    X(vkEndCommandBuffer) X(vkCmdBindPipeline) X(vkCmdBindDescriptorSets) X(vkCmdPushConstants) X(vkCmdDispatch)  \
    X(vkQueueSubmit) X(vkQueueWaitIdle) X(vkDeviceWaitIdle) X(vkDestroyDevice)

// Each pointer member has the name of the Vulkan function it holds, so calls inside the class look
// like ordinary Vulkan calls.
#define GPU_TEST_DECLARE(name) PFN_##name name = nullptr;
    GPU_TEST_FUNCTIONS(GPU_TEST_DECLARE)
    GPU_TEST_DEVICE_FUNCTIONS(GPU_TEST_DECLARE)
#undef GPU_TEST_DECLARE

    void* library_ = nullptr;
    VkInstance instance_ = VK_NULL_HANDLE;
    VkPhysicalDevice physical_ = VK_NULL_HANDLE;
    // Doubles as the availability flag: `open` sets it last but for the atomics flag, after all
    // its steps have succeeded.
    VkDevice device_ = VK_NULL_HANDLE;
    VkQueue queue_ = VK_NULL_HANDLE;
    VkCommandPool pool_ = VK_NULL_HANDLE;
    // Allocated from `pool_` and recorded afresh by each run. It is freed along with the pool.
    VkCommandBuffer commands_ = VK_NULL_HANDLE;
    // ~0u means that no suitable memory type has been found.
    u32 memoryType_ = ~0u;
    // True only when the device has the extension, reports 32-bit float add on storage buffers,
    // and was created with both enabled.
    bool floatAtomics_ = false;

    // Each early return leaves `device_` null, so a failure shows up as `available()` being false
    // and not as an error.
    ShaderRunner()
    {
        library_ = dlopen("libvulkan.so.1", RTLD_NOW | RTLD_LOCAL);
        if (library_ == nullptr)
            return;
        auto getInstanceProc = reinterpret_cast<PFN_vkGetInstanceProcAddr>(dlsym(library_, "vkGetInstanceProcAddr"));
        if (getInstanceProc == nullptr)
            return;
        // `vkCreateInstance` is one of the few functions that may be looked up with a null
        // instance; the others need the instance it creates.
        auto createInstance = reinterpret_cast<PFN_vkCreateInstance>(getInstanceProc(nullptr, "vkCreateInstance"));
        if (createInstance == nullptr)
            return;
        auto app = vkStruct<VkApplicationInfo>(VK_STRUCTURE_TYPE_APPLICATION_INFO);
        app.pApplicationName = "tovra-shader-tests";
        // Version 1.1 makes `vkGetPhysicalDeviceFeatures2` a core function, so no instance
        // extension has to be enabled for it.
        app.apiVersion = VK_API_VERSION_1_1;
        auto info = vkStruct<VkInstanceCreateInfo>(VK_STRUCTURE_TYPE_INSTANCE_CREATE_INFO);
        info.pApplicationInfo = &app;
        // The handle is put back to null on failure so that the destructor does not try to destroy
        // it.
        if (createInstance(&info, nullptr, &instance_) != VK_SUCCESS) {
            instance_ = VK_NULL_HANDLE;
            return;
        }
#define GPU_TEST_LOAD(name) name = reinterpret_cast<PFN_##name>(getInstanceProc(instance_, #name));
        // Has to come after instance creation, since the lookup passes `instance_`.
        GPU_TEST_FUNCTIONS(GPU_TEST_LOAD)
#undef GPU_TEST_LOAD
        if (vkEnumeratePhysicalDevices == nullptr || vkCreateDevice == nullptr || vkGetDeviceProcAddr == nullptr)
            return;
        // The usual two-call pattern: the first call yields the count, the second fills the array.
        // With no devices the loop below does nothing.
        u32 count = 0;
        vkEnumeratePhysicalDevices(instance_, &count, nullptr);
        std::vector<VkPhysicalDevice> devices(count);
        vkEnumeratePhysicalDevices(instance_, &count, devices.data());
        // Devices are tried in the order the loader lists them, with no preference for hardware
        // over software. If `open` refuses one family, the next compute family or device gets its
        // turn.
        for (VkPhysicalDevice candidate : devices) {
            u32 families = 0;
            vkGetPhysicalDeviceQueueFamilyProperties(candidate, &families, nullptr);
            std::vector<VkQueueFamilyProperties> props(families);
            vkGetPhysicalDeviceQueueFamilyProperties(candidate, &families, props.data());
            for (u32 f = 0; f < families; ++f)
                if ((props[f].queueFlags & VK_QUEUE_COMPUTE_BIT) != 0 && open(candidate, f))
                    return;
        }
    }

    // Children go before parents: the pool (with its command buffer), then the device, then the
    // instance. Waiting for idle first ensures that nothing destroyed is still in use.
    ~ShaderRunner()
    {
        if (device_ != VK_NULL_HANDLE) {
            vkDeviceWaitIdle(device_);
            vkDestroyCommandPool(device_, pool_, nullptr);
            vkDestroyDevice(device_, nullptr);
        }
        if (instance_ != VK_NULL_HANDLE && vkDestroyInstance != nullptr)
            vkDestroyInstance(instance_, nullptr);
        // The loader stays loaded: drivers may still run exit handlers.
    }

    // Tries to build the shared state on one queue family. On false, `device_` is still null, and
    // any logical device made on the way has been destroyed.
    bool open(VkPhysicalDevice physical, u32 family)
    {
        VkPhysicalDeviceMemoryProperties memory{};
        vkGetPhysicalDeviceMemoryProperties(physical, &memory);
        // Host-visible memory can be mapped, and coherent memory needs no explicit flush or
        // invalidate around the copies in `run`.
        const VkMemoryPropertyFlags wanted = VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT | VK_MEMORY_PROPERTY_HOST_COHERENT_BIT;
        for (u32 i = 0; i < memory.memoryTypeCount && memoryType_ == ~0u; ++i)
            if ((memory.memoryTypes[i].propertyFlags & wanted) == wanted)
                memoryType_ = i;
        if (memoryType_ == ~0u)
            return false;

        u32 extensions = 0;
        vkEnumerateDeviceExtensionProperties(physical, nullptr, &extensions, nullptr);
        std::vector<VkExtensionProperties> available(extensions);
        vkEnumerateDeviceExtensionProperties(physical, nullptr, &extensions, available.data());
        bool hasAtomicFloat = false;
        for (const auto& e : available)
            hasAtomicFloat = hasAtomicFloat || std::strcmp(e.extensionName, VK_EXT_SHADER_ATOMIC_FLOAT_EXTENSION_NAME) == 0;
        auto atomics = vkStruct<VkPhysicalDeviceShaderAtomicFloatFeaturesEXT>(VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_SHADER_ATOMIC_FLOAT_FEATURES_EXT);
        // Having the extension does not imply each of its features, so the 32-bit float add on
        // buffers is queried separately. The query writes into `atomics` through the `pNext`
        // chain.
        if (hasAtomicFloat && vkGetPhysicalDeviceFeatures2 != nullptr) {
            auto features = vkStruct<VkPhysicalDeviceFeatures2>(VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_FEATURES_2);
            features.pNext = &atomics;
            vkGetPhysicalDeviceFeatures2(physical, &features);
            hasAtomicFloat = atomics.shaderBufferFloat32AtomicAdd == VK_TRUE;
        }
        // A separate record from the queried one, so that only the one needed feature is switched
        // on and not all that the device reports.
        auto enable = vkStruct<VkPhysicalDeviceShaderAtomicFloatFeaturesEXT>(VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_SHADER_ATOMIC_FLOAT_FEATURES_EXT);
        enable.shaderBufferFloat32AtomicAdd = VK_TRUE;
        const char* extensionName = VK_EXT_SHADER_ATOMIC_FLOAT_EXTENSION_NAME;

        const float priority = 1.0f;
        auto queue = vkStruct<VkDeviceQueueCreateInfo>(VK_STRUCTURE_TYPE_DEVICE_QUEUE_CREATE_INFO);
        queue.queueFamilyIndex = family;
        queue.queueCount = 1;
        queue.pQueuePriorities = &priority;
        auto info = vkStruct<VkDeviceCreateInfo>(VK_STRUCTURE_TYPE_DEVICE_CREATE_INFO);
        info.queueCreateInfoCount = 1;
        info.pQueueCreateInfos = &queue;
        // Without the feature the device is still created, only plain. Tests that need float
        // atomics must check `floatAtomics()` themselves.
        if (hasAtomicFloat) {
            info.pNext = &enable;
            info.enabledExtensionCount = 1;
            info.ppEnabledExtensionNames = &extensionName;
        }
        // Kept in a local until the command buffer exists, so that a later failure cannot leave
        // `available()` true.
        VkDevice device = VK_NULL_HANDLE;
        if (vkCreateDevice(physical, &info, nullptr, &device) != VK_SUCCESS)
            return false;
#define GPU_TEST_LOAD(name) name = reinterpret_cast<PFN_##name>(vkGetDeviceProcAddr(device, #name));
        GPU_TEST_DEVICE_FUNCTIONS(GPU_TEST_LOAD)
#undef GPU_TEST_LOAD
        vkGetDeviceQueue(device, family, 0, &queue_);
        auto poolInfo = vkStruct<VkCommandPoolCreateInfo>(VK_STRUCTURE_TYPE_COMMAND_POOL_CREATE_INFO);
        // Lets `vkBeginCommandBuffer` reset the buffer implicitly, which is what allows each run
        // to record into the same one.
        poolInfo.flags = VK_COMMAND_POOL_CREATE_RESET_COMMAND_BUFFER_BIT;
        poolInfo.queueFamilyIndex = family;
        auto alloc = vkStruct<VkCommandBufferAllocateInfo>(VK_STRUCTURE_TYPE_COMMAND_BUFFER_ALLOCATE_INFO);
        alloc.commandBufferCount = 1;
        alloc.level = VK_COMMAND_BUFFER_LEVEL_PRIMARY;
        // The comma expression stores the new pool in `alloc` before allocating from it; `||`
        // keeps that from happening when pool creation failed.
        if (vkCreateCommandPool(device, &poolInfo, nullptr, &pool_) != VK_SUCCESS ||
            (alloc.commandPool = pool_, vkAllocateCommandBuffers(device, &alloc, &commands_)) != VK_SUCCESS) {
            if (pool_ != VK_NULL_HANDLE)
                vkDestroyCommandPool(device, pool_, nullptr);
            vkDestroyDevice(device, nullptr);
            return false;
        }
        physical_ = physical;
        device_ = device;
        floatAtomics_ = hasAtomicFloat;
        return true;
    }

    // Carries `ok` through all the steps: once one fails, the later ones are skipped and control
    // falls through to the clean-up at the end. A buffer's position in the vector is its binding
    // number in set 0.
    bool run(ox::tovra::ComputeShader id, std::vector<ShaderBuffer>& buffers, const void* push, u32 pushSize,
             u32 groupsX, u32 groupsY, u32 localX, u32 localY)
    {
        if (!available())
            return false;
        const auto words = ox::tovra::spirvWords(*ox::tovra::computeShaderCode(id));
        // Returns before any Vulkan object exists, so there is nothing to clean up here.
        if (words.empty())
            return false;
        const u32 n = u32(buffers.size());
        std::vector<VkBuffer> handles(n, VK_NULL_HANDLE);
        std::vector<VkDeviceMemory> memories(n, VK_NULL_HANDLE);
        std::vector<VkDescriptorSetLayoutBinding> layoutBindings(n);
        VkDescriptorSetLayout setLayout = VK_NULL_HANDLE;
        VkDescriptorPool descriptorPool = VK_NULL_HANDLE;
        VkPipelineLayout pipelineLayout = VK_NULL_HANDLE;
        VkShaderModule module = VK_NULL_HANDLE;
        VkPipeline pipeline = VK_NULL_HANDLE;
        bool ok = true;

        auto typeOf = [&](u32 i) {
            return buffers[i].uniform ? VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER : VK_DESCRIPTOR_TYPE_STORAGE_BUFFER;
        };
        for (u32 i = 0; i < n && ok; ++i) {
            // Vulkan forbids buffers of size 0, so 16 bytes is the minimum: an empty vector or 3
            // words get 16 bytes, 5 words get 20.
            const VkDeviceSize bytes = std::max<VkDeviceSize>(16, buffers[i].words.size() * 4);
            auto b = vkStruct<VkBufferCreateInfo>(VK_STRUCTURE_TYPE_BUFFER_CREATE_INFO);
            b.size = bytes;
            b.usage = buffers[i].uniform ? VK_BUFFER_USAGE_UNIFORM_BUFFER_BIT : VK_BUFFER_USAGE_STORAGE_BUFFER_BIT;
            ok = vkCreateBuffer(device_, &b, nullptr, &handles[i]) == VK_SUCCESS;
            if (!ok)
                break;
            VkMemoryRequirements req{};
            vkGetBufferMemoryRequirements(device_, handles[i], &req);
            auto m = vkStruct<VkMemoryAllocateInfo>(VK_STRUCTURE_TYPE_MEMORY_ALLOCATE_INFO);
            m.allocationSize = req.size;
            m.memoryTypeIndex = memoryType_;
            // The memory type must be allowed for this buffer: type 3, for example, needs bit 8
            // set in `memoryTypeBits`. The checks short-circuit, so nothing is bound unless
            // allocation succeeded.
            ok = (req.memoryTypeBits & (1u << memoryType_)) != 0 &&
                 vkAllocateMemory(device_, &m, nullptr, &memories[i]) == VK_SUCCESS &&
                 vkBindBufferMemory(device_, handles[i], memories[i], 0) == VK_SUCCESS;
            void* mapped = nullptr;
            ok = ok && vkMapMemory(device_, memories[i], 0, VK_WHOLE_SIZE, 0, &mapped) == VK_SUCCESS;
            if (ok) {
                // Clears the padding too, so a buffer of one float is followed by 12 zero bytes
                // and not by leftover memory.
                std::memset(mapped, 0, bytes);
                std::memcpy(mapped, buffers[i].words.data(), buffers[i].words.size() * 4);
                vkUnmapMemory(device_, memories[i]);
            }
            layoutBindings[i] = {i, typeOf(i), 1, VK_SHADER_STAGE_COMPUTE_BIT, nullptr};
        }

        auto layoutInfo = vkStruct<VkDescriptorSetLayoutCreateInfo>(VK_STRUCTURE_TYPE_DESCRIPTOR_SET_LAYOUT_CREATE_INFO);
        layoutInfo.bindingCount = n;
        layoutInfo.pBindings = layoutBindings.data();
        ok = ok && vkCreateDescriptorSetLayout(device_, &layoutInfo, nullptr, &setLayout) == VK_SUCCESS;
        // The one set can hold up to 16 storage and 4 uniform buffers; a test with more bindings
        // needs larger counts here.
        const VkDescriptorPoolSize sizes[2] = {{VK_DESCRIPTOR_TYPE_STORAGE_BUFFER, 16},
                                               {VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER, 4}};
        auto poolInfo = vkStruct<VkDescriptorPoolCreateInfo>(VK_STRUCTURE_TYPE_DESCRIPTOR_POOL_CREATE_INFO);
        poolInfo.maxSets = 1;
        poolInfo.poolSizeCount = 2;
        poolInfo.pPoolSizes = sizes;
        ok = ok && vkCreateDescriptorPool(device_, &poolInfo, nullptr, &descriptorPool) == VK_SUCCESS;
        VkDescriptorSet set = VK_NULL_HANDLE;
        auto setInfo = vkStruct<VkDescriptorSetAllocateInfo>(VK_STRUCTURE_TYPE_DESCRIPTOR_SET_ALLOCATE_INFO);
        setInfo.descriptorPool = descriptorPool;
        setInfo.descriptorSetCount = 1;
        setInfo.pSetLayouts = &setLayout;
        ok = ok && vkAllocateDescriptorSets(device_, &setInfo, &set) == VK_SUCCESS;
        if (ok) {
            // Sized up front because each write keeps a pointer into `infos`, which must not
            // reallocate before the update call.
            std::vector<VkDescriptorBufferInfo> infos(n);
            std::vector<VkWriteDescriptorSet> writes(n);
            for (u32 i = 0; i < n; ++i) {
                infos[i] = {handles[i], 0, VK_WHOLE_SIZE};
                writes[i] = vkStruct<VkWriteDescriptorSet>(VK_STRUCTURE_TYPE_WRITE_DESCRIPTOR_SET);
                writes[i].dstSet = set;
                writes[i].dstBinding = i;
                writes[i].descriptorCount = 1;
                writes[i].descriptorType = typeOf(i);
                writes[i].pBufferInfo = &infos[i];
            }
            vkUpdateDescriptorSets(device_, n, writes.data(), 0, nullptr);
        }

        VkPushConstantRange range{VK_SHADER_STAGE_COMPUTE_BIT, 0, pushSize};
        auto pipelineLayoutInfo = vkStruct<VkPipelineLayoutCreateInfo>(VK_STRUCTURE_TYPE_PIPELINE_LAYOUT_CREATE_INFO);
        pipelineLayoutInfo.setLayoutCount = 1;
        pipelineLayoutInfo.pSetLayouts = &setLayout;
        // A push constant range may not have size 0, so with `pushSize` 0 the layout declares none
        // and `push` is never read.
        pipelineLayoutInfo.pushConstantRangeCount = pushSize != 0 ? 1 : 0;
        pipelineLayoutInfo.pPushConstantRanges = &range;
        ok = ok && vkCreatePipelineLayout(device_, &pipelineLayoutInfo, nullptr, &pipelineLayout) == VK_SUCCESS;
        auto moduleInfo = vkStruct<VkShaderModuleCreateInfo>(VK_STRUCTURE_TYPE_SHADER_MODULE_CREATE_INFO);
        // Vulkan wants the code size in bytes, while `words` counts 32-bit words.
        moduleInfo.codeSize = words.size() * 4;
        moduleInfo.pCode = words.data();
        ok = ok && vkCreateShaderModule(device_, &moduleInfo, nullptr, &module) == VK_SUCCESS;
        const u32 local[2] = {localX, localY};
        // Each entry is constant id, byte offset and size: constant 0 takes `localX` from offset 0
        // and constant 1 takes `localY` from offset 4. The shader's group size must come from
        // these ids to match the group counts computed by `run1d` and `run2d`.
        const VkSpecializationMapEntry entries[2] = {{0, 0, 4}, {1, 4, 4}};
        VkSpecializationInfo specialization{2, entries, sizeof local, local};
        auto pipelineInfo = vkStruct<VkComputePipelineCreateInfo>(VK_STRUCTURE_TYPE_COMPUTE_PIPELINE_CREATE_INFO);
        pipelineInfo.stage = vkStruct<VkPipelineShaderStageCreateInfo>(VK_STRUCTURE_TYPE_PIPELINE_SHADER_STAGE_CREATE_INFO);
        pipelineInfo.stage.stage = VK_SHADER_STAGE_COMPUTE_BIT;
        pipelineInfo.stage.module = module;
        pipelineInfo.stage.pName = "main";
        pipelineInfo.stage.pSpecializationInfo = &specialization;
        pipelineInfo.layout = pipelineLayout;
        ok = ok && vkCreateComputePipelines(device_, VK_NULL_HANDLE, 1, &pipelineInfo, nullptr, &pipeline) == VK_SUCCESS;

        if (ok) {
            auto begin = vkStruct<VkCommandBufferBeginInfo>(VK_STRUCTURE_TYPE_COMMAND_BUFFER_BEGIN_INFO);
            begin.flags = VK_COMMAND_BUFFER_USAGE_ONE_TIME_SUBMIT_BIT;
            ok = vkBeginCommandBuffer(commands_, &begin) == VK_SUCCESS;
            if (ok) {
                if (pushSize != 0)
                    vkCmdPushConstants(commands_, pipelineLayout, VK_SHADER_STAGE_COMPUTE_BIT, 0, pushSize, push);
                vkCmdBindPipeline(commands_, VK_PIPELINE_BIND_POINT_COMPUTE, pipeline);
                vkCmdBindDescriptorSets(commands_, VK_PIPELINE_BIND_POINT_COMPUTE, pipelineLayout, 0, 1, &set, 0,
                                        nullptr);
                // A count, width or height of 0 gives no groups. The empty command buffer is still
                // submitted, and the run succeeds with the contents unchanged.
                if (groupsX != 0 && groupsY != 0)
                    vkCmdDispatch(commands_, groupsX, groupsY, 1);
                ok = vkEndCommandBuffer(commands_) == VK_SUCCESS;
            }
            auto submit = vkStruct<VkSubmitInfo>(VK_STRUCTURE_TYPE_SUBMIT_INFO);
            submit.commandBufferCount = 1;
            submit.pCommandBuffers = &commands_;
            // Blocks until the queue is idle, so the results can be read and the objects destroyed
            // afterwards, and the command buffer is free for the next run.
            ok = ok && vkQueueSubmit(queue_, 1, &submit, VK_NULL_HANDLE) == VK_SUCCESS &&
                 vkQueueWaitIdle(queue_) == VK_SUCCESS;
        }
        // Each buffer is read back, uniform ones included, at its original length. After an
        // earlier failure the vectors keep their input; if a mapping fails here, the buffers
        // before it have already been overwritten.
        for (u32 i = 0; i < n && ok; ++i) {
            void* mapped = nullptr;
            ok = vkMapMemory(device_, memories[i], 0, VK_WHOLE_SIZE, 0, &mapped) == VK_SUCCESS;
            if (ok) {
                std::memcpy(buffers[i].words.data(), mapped, buffers[i].words.size() * 4);
                vkUnmapMemory(device_, memories[i]);
            }
        }

        // Reached on success and failure alike; handles still null belong to steps that were
        // skipped. The descriptor set has no call of its own because destroying its pool frees it.
        if (pipeline != VK_NULL_HANDLE)
            vkDestroyPipeline(device_, pipeline, nullptr);
        if (module != VK_NULL_HANDLE)
            vkDestroyShaderModule(device_, module, nullptr);
        if (pipelineLayout != VK_NULL_HANDLE)
            vkDestroyPipelineLayout(device_, pipelineLayout, nullptr);
        if (descriptorPool != VK_NULL_HANDLE)
            vkDestroyDescriptorPool(device_, descriptorPool, nullptr);
        if (setLayout != VK_NULL_HANDLE)
            vkDestroyDescriptorSetLayout(device_, setLayout, nullptr);
        // Covers all `n` slots, since a failure part of the way through the upload leaves some
        // with a buffer but no memory, and others with neither.
        for (u32 i = 0; i < n; ++i) {
            if (handles[i] != VK_NULL_HANDLE)
                vkDestroyBuffer(device_, handles[i], nullptr);
            if (memories[i] != VK_NULL_HANDLE)
                vkFreeMemory(device_, memories[i], nullptr);
        }
        return ok;
    }
#undef GPU_TEST_FUNCTIONS
#undef GPU_TEST_DEVICE_FUNCTIONS
};

} // namespace gpu_test

// `GTEST_SKIP` returns from the enclosing function, so this belongs directly in a test body or
// `SetUp`; in a helper it would leave only the helper. The including file must provide GoogleTest.
#define GPU_TEST_REQUIRE_DEVICE()                                                   \
    if (!gpu_test::ShaderRunner::instance().available())                            \
    GTEST_SKIP() << "no Vulkan device with a compute queue on this machine"
