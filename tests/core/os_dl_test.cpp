#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include <dlfcn.h>
#include <link.h>
#include <zlib.h>

#include <ox/error.h>
#include <ox/os.h>
#include <ox/string_vector.h>

namespace {

using ox::String;
using ox::StringVector;
namespace os = ox::os;

link_map* linkMapOf(void* handle)
{
    link_map* map = nullptr;
    return dlinfo(handle, RTLD_DI_LINKMAP, &map) == 0 ? map : nullptr;
}

link_map* linkMapContaining(const void* address)
{
    Dl_info info{};
    link_map* map = nullptr;
    return dladdr1(address, &info, reinterpret_cast<void**>(&map), RTLD_DL_LINKMAP) != 0 ? map : nullptr;
}

// The folder and file name of the zlib this process runs with.
std::string zlibFile()
{
    Dl_info info{};
    if (dladdr(reinterpret_cast<const void*>(&zlibVersion), &info) == 0 || info.dli_fname == nullptr)
        return std::string();
    char resolved[PATH_MAX];
    return ::realpath(info.dli_fname, resolved) ? std::string(resolved) : std::string(info.dli_fname);
}

std::string folderOf(const std::string& file)
{
    return file.substr(0, file.find_last_of('/'));
}

TEST(OsDlTest, EmptyNameGivesThisModule)
{
    os::setCurrentError(77, "marker", "left alone");
    void* self = os::dlOpen("");
    ASSERT_NE(self, nullptr);
    EXPECT_EQ(os::currentErrorCode(), 77);
    EXPECT_EQ(os::currentErrorCaller(), String("marker"));

    // The module that holds the core's code, not merely some loaded object.
    EXPECT_EQ(linkMapOf(self), linkMapContaining(reinterpret_cast<const void*>(&os::dlOpen)));
    EXPECT_EQ(os::dlOpen(""), self);

    // Closing our own handle (or none) is a no-op that succeeds.
    EXPECT_TRUE(os::dlClose(self));
    EXPECT_TRUE(os::dlClose(nullptr));
    EXPECT_EQ(os::dlOpen(""), self);
}

TEST(OsDlTest, SearchFoldersLoadSystemLibrary)
{
    const std::string file = zlibFile();
    ASSERT_FALSE(file.empty());
    const std::string folder = folderOf(file);
    const std::string soname = "libz.so.1";
    struct stat st{};
    ASSERT_EQ(::stat((folder + "/" + soname).c_str(), &st), 0);

    struct Case {
        const char* what;
        std::string name;
        StringVector dirs;
        const char* missingSuffix; // expected end of the recorded message, or null
    };
    const Case cases[] = {
        {"folder", soname, {String(folder.c_str())}, nullptr},
        {"file stands for its folder", soname, {String(file.c_str())}, nullptr},
        {"missing folders named", soname, {"/ox/none/a", String(folder.c_str()), "/ox/none/b"},
         " dlOpen search dirs not found: /ox/none/a,/ox/none/b"},
        {"colon-separated list", soname, {String(("/ox/none/c:" + folder).c_str())},
         " dlOpen search dirs not found: /ox/none/c"},
    };
    const String pathBefore = os::getPath();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        void* handle = os::dlOpen(String(c.name.c_str()), c.dirs);
        ASSERT_NE(handle, nullptr) << os::currentErrorMessage().buf();
        EXPECT_EQ(os::currentErrorCode(), 0);
        EXPECT_EQ(os::currentErrorCaller(), String("dlOpen"));
        if (c.missingSuffix) {
            const std::string message = os::currentErrorMessage().buf();
            const std::string suffix = c.missingSuffix;
            ASSERT_GE(message.size(), suffix.size());
            EXPECT_EQ(message.substr(message.size() - suffix.size()), suffix);
        }
        link_map* map = linkMapOf(handle);
        ASSERT_NE(map, nullptr);
        char resolved[PATH_MAX];
        ASSERT_NE(::realpath(map->l_name, resolved), nullptr);
        EXPECT_EQ(folderOf(resolved), folder);

        void* symbol = os::dlSym("zlibVersion", handle);
        ASSERT_NE(symbol, nullptr);
        EXPECT_STREQ(reinterpret_cast<const char* (*)()>(symbol)(), zlibVersion());
        EXPECT_TRUE(os::dlClose(handle));
        EXPECT_EQ(os::currentErrorCaller(), String("dlClose"));
    }
    EXPECT_EQ(os::getPath(), pathBefore);
}

TEST(OsDlTest, NameWithoutExtensionGetsModuleExtension)
{
    const std::string folder = folderOf(zlibFile());
    struct stat st{};
    if (::stat((folder + "/libz.so").c_str(), &st) != 0)
        GTEST_SKIP() << "no unversioned libz.so beside " << folder;
    void* handle = os::dlOpen("libz", {String(folder.c_str())});
    ASSERT_NE(handle, nullptr) << os::currentErrorMessage().buf();
    EXPECT_NE(os::dlSym("deflate", handle), nullptr);
    EXPECT_TRUE(os::dlClose(handle));
}

TEST(OsDlTest, MissingModuleFailsWithRecord)
{
    const String pathBefore = os::getPath();
    void* handle = os::dlOpen("ox_no_such_module_7f3a", {"/ox/missing/one", "/ox/missing/two"});
    EXPECT_EQ(handle, nullptr);
    EXPECT_EQ(os::currentErrorCaller(), String("dlOpen"));
    EXPECT_NE(os::currentErrorCode(), 0);
    const std::string message = os::currentErrorMessage().buf();
    EXPECT_NE(message.find("ox_no_such_module_7f3a.so"), std::string::npos) << message;
    const std::string suffix = " dlOpen search dirs not found: /ox/missing/one,/ox/missing/two";
    ASSERT_GE(message.size(), suffix.size());
    EXPECT_EQ(message.substr(message.size() - suffix.size()), suffix);
    EXPECT_EQ(os::getPath(), pathBefore);

    EXPECT_EQ(os::dlOpen("/ox/missing/libnothing.so"), nullptr);
    EXPECT_EQ(os::currentErrorCaller(), String("dlOpen"));
}

TEST(OsDlTest, MissingSymbolFailsWithRecord)
{
    void* handle = os::dlOpen("libz.so.1");
    ASSERT_NE(handle, nullptr);
    EXPECT_EQ(os::dlSym("ox_no_such_symbol_7f3a", handle), nullptr);
    EXPECT_EQ(os::currentErrorCaller(), String("dlSym"));
    EXPECT_NE(os::currentErrorCode(), 0);
    EXPECT_NE(std::string(os::currentErrorMessage().buf()).find("ox_no_such_symbol_7f3a"), std::string::npos);
    EXPECT_TRUE(os::dlClose(handle));
}

// Inside the shared plug-in module, the empty name and the null handle mean the
// module itself, not the program that loaded it.
TEST(OsDlTest, PluginModuleFindsItsOwnSymbols)
{
    char exe[PATH_MAX] = {};
    const ssize_t n = ::readlink("/proc/self/exe", exe, sizeof exe - 1);
    ASSERT_GT(n, 0);
    const std::string moduleDir = folderOf(folderOf(std::string(exe, static_cast<size_t>(n)))) + "/module";
    struct stat st{};
    if (::stat((moduleDir + "/tovra_maya2025.so").c_str(), &st) != 0)
        GTEST_SKIP() << "the plug-in module is not built in " << moduleDir;

    void* module = os::dlOpen("tovra_maya2025", {String(moduleDir.c_str())});
    ASSERT_NE(module, nullptr) << os::currentErrorMessage().buf();
    EXPECT_NE(module, os::dlOpen(""));

    using DlOpenFn = void* (*)(const String&, const StringVector&);
    using DlSymFn = void* (*)(const String&, void*);
    auto moduleDlOpen = reinterpret_cast<DlOpenFn>(
        os::dlSym("_ZN2ox2os6dlOpenERKNS_6StringERKNS_12StringVectorE", module));
    auto moduleDlSym = reinterpret_cast<DlSymFn>(os::dlSym("_ZN2ox2os5dlSymERKNS_6StringEPv", module));
    ASSERT_NE(moduleDlOpen, nullptr);
    ASSERT_NE(moduleDlSym, nullptr);
    EXPECT_NE(reinterpret_cast<void*>(moduleDlOpen), reinterpret_cast<void*>(&os::dlOpen));

    EXPECT_EQ(linkMapOf(moduleDlOpen(String(), StringVector())), linkMapOf(module));
    const String getEnvName("_ZN2ox2os6getEnvERKNS_6StringE");
    void* viaNull = moduleDlSym(getEnvName, nullptr);
    EXPECT_NE(viaNull, nullptr);
    EXPECT_EQ(viaNull, os::dlSym(getEnvName, module));
    EXPECT_TRUE(os::dlClose(module));
}

} // namespace
