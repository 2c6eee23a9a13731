// The shared module as a host loads it: it resolves completely, shows the
// system's interface and the node library's C functions, and keeps the
// libraries linked into it to itself.

#include <dlfcn.h>

#include <string>

#include <gtest/gtest.h>

namespace {

class Module : public ::testing::Test {
protected:
    static void SetUpTestSuite() { handle = dlopen(TOVRA_MODULE_PATH, RTLD_NOW | RTLD_LOCAL); }
    static void TearDownTestSuite()
    {
        if (handle)
            dlclose(handle);
        handle = nullptr;
    }
    void SetUp() override { ASSERT_NE(handle, nullptr) << dlerror(); }

    static void* handle;
};

void* Module::handle = nullptr;

TEST_F(Module, ExportsTheNodeLibraryAndTheSystemInterface)
{
    for (const char* name : {"tovraCoreNodesLinked", "libInit", "libFree", "tovraMayaBuildDate", "numberInit",
                             "numberEval", "smoothNormalsModify", "cameraChanged", "city_enumValues",
                             "settings_colorSpace_enumValues", "ox_mz_zip_reader_init_file",
                             "_ZN2ox9tovra_sdk5SceneC1Ev", "_ZN2ox4hashEPKcm"})
        EXPECT_NE(dlsym(handle, name), nullptr) << name;
}

// Whether the module itself defines name (a lookup through its handle also
// searches the libraries it depends on).
bool definedByModule(void* handle, const char* name)
{
    void* address = dlsym(handle, name);
    Dl_info info{};
    return address && dladdr(address, &info) && info.dli_fname &&
           std::string(info.dli_fname) == TOVRA_MODULE_PATH;
}

TEST_F(Module, KeepsLinkedLibrariesToItself)
{
    // Instantiations of the standard library and of fmt compiled into the
    // module; the host has copies of its own.
    for (const char* name : {"_ZTVN3fmt2v912format_errorE", "_ZNSt8__detail18__to_chars_10_implIyEEvPcjT_",
                             "_ZSt17__rotate_adaptiveIPiS0_lET_S1_S1_S1_T1_S2_T0_S2_"})
        EXPECT_FALSE(definedByModule(handle, name)) << name;
    EXPECT_TRUE(definedByModule(handle, "numberEval"));
}

TEST_F(Module, LibraryFunctionsAnswer)
{
    using Proc = bool (*)();
    auto init = reinterpret_cast<Proc>(dlsym(handle, "libInit"));
    auto free = reinterpret_cast<Proc>(dlsym(handle, "libFree"));
    ASSERT_TRUE(init && free);
    EXPECT_TRUE(init());
    EXPECT_TRUE(free());
}

} // namespace
