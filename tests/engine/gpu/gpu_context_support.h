#pragma once
// The engine's compute context on the machine's Vulkan installation (Mesa's
// processor device, lavapipe, admitted through TOVRA_VULKAN_CPU), under the
// Khronos validation layer: every message the layer logs while a test runs
// fails it. A machine without a loader or a driver skips these tests; one
// whose driver is there but whose context fails to start fails them.

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <ox/os.h>
#include <ox/string.h>

#include <tovra_sdk/vulkan_info.h>

#include "engine/gpu/compute_program.h"
#include "engine/gpu/compute_shaders.h"
#include "engine/gpu/gpu_buffer.h"
#include "engine/gpu/vulkan_context.h"

namespace gpu_test {

namespace fs = std::filesystem;
using ox::u32;

// The validation layer keeps a thread of its own that tracks submissions;
// under the thread sanitizer its locks report inversions and races wholly
// inside the (uninstrumented) layer. That tree runs the same tests on the
// driver alone; the plain and address-sanitizer trees check the layer's log.
#if defined(__SANITIZE_THREAD__)
inline constexpr bool kValidationLayerInTests = false;
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
inline constexpr bool kValidationLayerInTests = false;
#else
inline constexpr bool kValidationLayerInTests = true;
#endif
#else
inline constexpr bool kValidationLayerInTests = true;
#endif

inline bool hasJson(const fs::path& folder)
{
    std::error_code ec;
    if (!fs::is_directory(folder, ec))
        return false;
    for (const auto& entry : fs::directory_iterator(folder, ec))
        if (entry.path().extension() == ".json")
            return true;
    return false;
}

// A loader and at least one driver manifest, judged without the code under
// test, so a fault in the context cannot skip its own tests.
inline bool vulkanDriverPresent()
{
    void* loader = ::dlopen("libvulkan.so.1", RTLD_NOW | RTLD_LOCAL);
    if (loader == nullptr)
        return false;
    ::dlclose(loader);
    return hasJson("/usr/share/vulkan/icd.d") || hasJson("/etc/vulkan/icd.d") ||
           hasJson("/usr/local/share/vulkan/icd.d");
}

inline bool validationLayerInstalled()
{
    return fs::exists("/usr/share/vulkan/explicit_layer.d/VkLayer_khronos_validation.json");
}

// Sets a variable for the holder's life and puts back what was there.
class EnvOverride {
public:
    EnvOverride(const char* name, const std::string& value) : m_name(name), m_before(ox::os::getEnv(m_name))
    {
        ox::os::setEnv(m_name, ox::String(value.c_str()));
    }
    ~EnvOverride() { ox::os::setEnv(m_name, m_before); }
    EnvOverride(const EnvOverride&) = delete;
    EnvOverride& operator=(const EnvOverride&) = delete;

private:
    ox::String m_name;
    ox::String m_before;
};

// One validation log per process: the layer may read its settings once, so
// every test of the process shares the file and reads what it added.
class ValidationLog {
public:
    static ValidationLog& instance()
    {
        static ValidationLog log;
        return log;
    }
    const fs::path& folder() const { return m_dir; }
    const fs::path& file() const { return m_log; }

    u32 size() const
    {
        std::error_code ec;
        const auto bytes = fs::file_size(m_log, ec);
        return ec ? 0u : u32(bytes);
    }
    // What was written since offset (everything when the file was started over).
    std::string since(u32 offset) const
    {
        std::ifstream in(m_log);
        std::stringstream text;
        text << in.rdbuf();
        const std::string all = text.str();
        return offset <= all.size() ? all.substr(offset) : all;
    }

private:
    ValidationLog()
    {
        m_dir = fs::path(::testing::TempDir()) / ("tovra_gpu_validation_" + std::to_string(::getpid()));
        fs::create_directories(m_dir);
        m_log = m_dir / "validation.txt";
        std::ofstream settings(m_dir / "vk_layer_settings.txt");
        settings << "khronos_validation.debug_action = VK_DBG_LAYER_ACTION_LOG_MSG\n"
                 << "khronos_validation.log_filename = " << m_log.string() << "\n"
                 << "khronos_validation.report_flags = error,warn,perf\n";
    }
    ~ValidationLog()
    {
        std::error_code ec;
        fs::remove_all(m_dir, ec);
    }
    fs::path m_dir;
    fs::path m_log;
};

// The environment of a validated context: the layer through the loader's
// variables and the processor device admitted to the device rating.
class ValidatedEnvironment {
public:
    explicit ValidatedEnvironment(bool admitCpu = true)
        : m_layers("VK_INSTANCE_LAYERS", kValidationLayerInTests ? "VK_LAYER_KHRONOS_validation" : ""),
          m_settings("VK_LAYER_SETTINGS_PATH", ValidationLog::instance().folder().string()),
          m_cpu(ox::tovra_sdk::kVulkanCpuSwitch, admitCpu ? "1" : "")
    {
    }

private:
    EnvOverride m_layers;
    EnvOverride m_settings;
    EnvOverride m_cpu;
};

// A fresh context per test, made and destroyed inside the test, so the layer
// also sees what the test leaves behind.
class GpuContextTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!vulkanDriverPresent())
            GTEST_SKIP() << "no Vulkan loader or driver on this machine (Debian: libvulkan1, mesa-vulkan-drivers)";
        ASSERT_TRUE(validationLayerInstalled())
            << "the Khronos validation layer is missing: install vulkan-validationlayers (scripts/setup does)";
        m_offset = ValidationLog::instance().size();
        m_environment.emplace();
        m_context = std::make_unique<ox::tovra::VulkanContext>();
        ASSERT_TRUE(m_context->init()) << "the compute context did not start on the processor device";
        ASSERT_TRUE(m_context->ready());
    }

    void TearDown() override
    {
        if (!m_environment)
            return;
        m_context.reset();
        const std::string messages = ValidationLog::instance().since(m_offset);
        if (m_expectMessages && kValidationLayerInTests)
            EXPECT_FALSE(messages.empty()) << "the validation layer reported nothing: its log is not captured";
        else
            EXPECT_TRUE(messages.empty()) << "validation messages:\n" << messages;
        m_environment.reset();
    }

    ox::tovra::VulkanContext& context() { return *m_context; }
    ox::tovra::VulkanContext* ctx() { return m_context.get(); }

    bool m_expectMessages = false;

private:
    u32 m_offset = 0;
    std::optional<ValidatedEnvironment> m_environment;
    std::unique_ptr<ox::tovra::VulkanContext> m_context;
};

// One descriptor binding of a test run: its contents as words, read back
// after the run.
struct ShaderBuffer {
    std::vector<u32> words;
    bool uniform = false;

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
    float at(size_t i) const
    {
        float f;
        std::memcpy(&f, &words.at(i), 4);
        return f;
    }
};

// Runs one embedded shader once through the engine's own objects: data
// buffers are pairs (uploaded, bound by their device half, read back),
// uniform blocks are mapped 16-byte buffers; the program is a ComputeProgram
// of the shader with one binding per buffer, in order.
class ProgramRunner {
public:
    explicit ProgramRunner(ox::tovra::VulkanContext& context) : m_context(context) {}

    bool floatAtomics() const { return m_context.atomicFloatSupported; }

    bool run1d(ox::tovra::ComputeShader id, std::vector<ShaderBuffer>& buffers, const void* push, u32 pushSize,
               u32 count)
    {
        return run(id, buffers, push, pushSize, ox::tovra::kBufferWorkgroup, {0, 0, count, 1});
    }
    bool run2d(ox::tovra::ComputeShader id, std::vector<ShaderBuffer>& buffers, const void* push, u32 pushSize,
               u32 width, u32 height)
    {
        return run(id, buffers, push, pushSize, ox::tovra::kImageWorkgroup, {width, height, 0, 2});
    }
    // A shader the test compiled itself (SPIR-V with the embedded shaders'
    // entry point, local size and bindings), run 1-D.
    bool run1d(const ox::tovra::SpirvCode& code, std::vector<ShaderBuffer>& buffers, const void* push, u32 pushSize,
               u32 count)
    {
        return run(&code, buffers, push, pushSize, ox::tovra::kBufferWorkgroup, {0, 0, count, 1});
    }

private:
    bool run(ox::tovra::ComputeShader id, std::vector<ShaderBuffer>& buffers, const void* push, u32 pushSize,
             ox::tovra::WorkgroupRequest request, ox::tovra::WorkgroupExtent extent)
    {
        return run(ox::tovra::computeShaderCode(id), buffers, push, pushSize, request, extent);
    }
    bool run(const ox::tovra::SpirvCode* code, std::vector<ShaderBuffer>& buffers, const void* push, u32 pushSize,
             ox::tovra::WorkgroupRequest request, ox::tovra::WorkgroupExtent extent)
    {
        using namespace ox::tovra;
        const u32 n = u32(buffers.size());
        std::vector<GpuBufferPair> pairs(n);
        std::vector<GpuBuffer> uniforms(n);
        bool ok = true;
        for (u32 i = 0; i < n && ok; ++i) {
            const u32 words = std::max<u32>(1, u32(buffers[i].words.size()));
            if (buffers[i].uniform) {
                ok = uniforms[i].create16(&m_context, (words + 3) / 4, kGpuUniformBuffer, kGpuUniformMemory) &&
                     uniforms[i].map();
                if (ok) {
                    std::memset(uniforms[i].mapped, 0, uniforms[i].byteSize());
                    std::memcpy(uniforms[i].mapped, buffers[i].words.data(), buffers[i].words.size() * 4);
                }
            } else {
                ok = pairs[i].create(&m_context, ox::i32(words), kGpuDataBuffer);
                if (ok) {
                    std::memset(pairs[i].data(), 0, pairs[i].byteSize());
                    std::memcpy(pairs[i].data(), buffers[i].words.data(), buffers[i].words.size() * 4);
                    ok = pairs[i].upload();
                }
            }
        }
        ComputeProgram program(&m_context, request, code, pushSize);
        for (u32 i = 0; i < n; ++i)
            program.addBinding(buffers[i].uniform ? VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER
                                                  : VK_DESCRIPTOR_TYPE_STORAGE_BUFFER,
                               1, i);
        ok = ok && program.build();
        for (u32 i = 0; i < n && ok; ++i)
            ok = buffers[i].uniform ? program.bindBuffer(i, uniforms[i]) : program.bindBuffer(i, pairs[i]);
        if (ok) {
            program.updateDescriptors();
            ok = program.dispatch(extent, true, push);
        }
        for (u32 i = 0; i < n && ok; ++i)
            if (!buffers[i].uniform) {
                ok = pairs[i].download();
                if (ok)
                    std::memcpy(buffers[i].words.data(), pairs[i].data(), buffers[i].words.size() * 4);
            }
        program.release();
        for (u32 i = 0; i < n; ++i) {
            pairs[i].release();
            uniforms[i].unmap();
            uniforms[i].destroy();
        }
        return ok;
    }

    ox::tovra::VulkanContext& m_context;
};

} // namespace gpu_test
