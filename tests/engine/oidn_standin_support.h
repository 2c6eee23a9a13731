#pragma once
// The denoising library's stand-in for the engine tests: a fixture that
// points the denoiser at the stand-in (built beside the tests and named by
// TOVRA_OIDN_STANDIN_PATH) and reaches its test controls through our own
// reference to the same loaded library, so its state is the one the
// denoiser sees.

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "engine/post/denoiser.h"

namespace oidn_standin {

// Points the denoiser at another library file for the life of the object and
// restores the environment (and forgets the library) afterwards.
class LibraryChoice {
public:
    explicit LibraryChoice(const char* path)
    {
        if (const char* old = std::getenv("TOVRA_OIDN_LIBRARY")) {
            hadOld = true;
            oldValue = old;
        }
        setenv("TOVRA_OIDN_LIBRARY", path, 1);
        ox::tovra::unloadOidnLibrary();
    }
    ~LibraryChoice()
    {
        ox::tovra::unloadOidnLibrary();
        if (hadOld)
            setenv("TOVRA_OIDN_LIBRARY", oldValue.c_str(), 1);
        else
            unsetenv("TOVRA_OIDN_LIBRARY");
    }

private:
    bool hadOld = false;
    std::string oldValue;
};

// The stand-in's test controls.
class OidnStandinTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        choice.emplace(TOVRA_OIDN_STANDIN_PATH);
        handle = dlopen(TOVRA_OIDN_STANDIN_PATH, RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(handle, nullptr) << dlerror();
        reset = reinterpret_cast<void (*)()>(dlsym(handle, "oidnStandinReset"));
        log = reinterpret_cast<const char* (*)()>(dlsym(handle, "oidnStandinLog"));
        failAt = reinterpret_cast<void (*)(const char*, int, const char*)>(dlsym(handle, "oidnStandinFailAt"));
        setSystemMemory = reinterpret_cast<void (*)(int)>(dlsym(handle, "oidnStandinSetSystemMemory"));
        liveObjects = reinterpret_cast<int (*)()>(dlsym(handle, "oidnStandinLiveObjects"));
        ASSERT_TRUE(reset && log && failAt && setSystemMemory && liveObjects);
        reset();
    }
    void TearDown() override
    {
        choice.reset();
        if (handle)
            dlclose(handle);
    }

    std::vector<std::string> calls() const
    {
        std::vector<std::string> lines;
        const char* text = log();
        while (const char* end = std::strchr(text, '\n')) {
            lines.emplace_back(text, end);
            text = end + 1;
        }
        return lines;
    }

    std::optional<LibraryChoice> choice;
    void* handle = nullptr;
    void (*reset)() = nullptr;
    const char* (*log)() = nullptr;
    void (*failAt)(const char*, int, const char*) = nullptr;
    void (*setSystemMemory)(int) = nullptr;
    int (*liveObjects)() = nullptr;
};

} // namespace oidn_standin
