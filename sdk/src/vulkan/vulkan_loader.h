#pragma once
// The device query's internals shared with its tests: the loader module's
// name and error list, and the enumeration idiom of every Vulkan list.

#include <vector>

#include <vulkan/vulkan_core.h>

#include <ox/string.h>
#include <ox/string_vector.h>

namespace ox::tovra_sdk::impl {

// The loader module both loadVulkanLibrary and each query load
// ("libvulkan.so.1"). Tests name a module that does not exist to see a machine
// without Vulkan; set it before the first load of the process.
String vulkanLibraryName();
void setVulkanLibraryName(const String& name);

// A copy of the messages of loadVulkanLibrary's last failed load (diagnosis
// only: nothing else reads them).
StringVector vulkanLoaderErrors();

// In leak-checked (address-sanitized) builds, keeps the Vulkan drivers loaded now (by their
// module names, "libvulkan_*") until the process ends; elsewhere nothing. The
// loader unloads a driver with the last instance, and the leak checker then
// counts the blocks the driver's globals held as lost. Call after an instance
// was created.
void keepVulkanDriversLoaded();

// Throws Vulkan-Hpp's error for result, with the call's name as its message
// ("<call>: <result name>").
[[noreturn]] void throwVulkanFailure(VkResult result, const char* call);

// How many times a list that keeps growing between its count and its data
// calls is asked again before the enumeration gives up.
inline constexpr int kEnumerationRetries = 64;

// The enumeration idiom: ask for the count, then for that many items (each
// starting as blank, so structures carry their sType), and start over when
// the list grew in between (VK_INCOMPLETE). Any other result than success
// fails with the call's name; a list that shrank is cut to its final count.
// call(u32* count, T* items) -> VkResult.
template <class T, class Call>
std::vector<T> enumerateVulkan(const char* callName, Call call, const T& blank = T{})
{
    VkResult result = VK_INCOMPLETE;
    for (int attempt = 0; attempt < kEnumerationRetries; ++attempt) {
        u32 count = 0;
        result = call(&count, nullptr);
        if (result == VK_SUCCESS && count == 0)
            return {};
        if (result != VK_SUCCESS && result != VK_INCOMPLETE)
            throwVulkanFailure(result, callName);
        std::vector<T> items(count, blank);
        result = call(&count, items.data());
        if (result == VK_INCOMPLETE)
            continue;
        if (result != VK_SUCCESS)
            throwVulkanFailure(result, callName);
        if (count < items.size())
            items.resize(count);
        return items;
    }
    throwVulkanFailure(result, callName);
}

} // namespace ox::tovra_sdk::impl
