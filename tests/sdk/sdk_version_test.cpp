// The SDK's version and build time, the built-in preview scene and its
// unpacking into the user folder, icon texts and the library notices.

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include <unistd.h>

#include <gtest/gtest.h>

#include <ox/version.h>
#include <tovra_sdk/handles.h>
#include <tovra_sdk/sdk_version.h>

#include "sdk_test_support.h"

namespace {

namespace fs = std::filesystem;
using ox::String;
using ox::tovra_sdk::Node;
using ox::tovra_sdk::Scene;
using sdk_test::LogCapture;

// Checks the version, build time, notices and icon lookup as plain values, then unpacks the
// preview scene into a temporary user folder. previewPath() returns the scene file if it is there,
// otherwise reads it from the archive, which it first writes if that is missing too. The preview
// tests choose a branch by deleting or faking one of these files between calls. This works because
// the fixture gives each test an empty folder of its own.
const std::string kArchiveName = "preview-24.6.0.0.kfz";
// Both names contain the version text checked in the first test, so a new version has to change
// all of them together.
const std::string kSceneName = "preview-24.6.0.0.kfx";

TEST(SdkVersionTest, VersionIs24600AndItsTextNamesThePreviewFiles)
{
    const ox::Version v = ox::tovraSdkVersion();
    EXPECT_EQ(v.major, 24u);
    EXPECT_EQ(v.minor, 6u);
    EXPECT_EQ(v.patch, 0u);
    EXPECT_EQ(v.build, 0u);
    EXPECT_EQ(std::string(v.toString(true).buf()), "24.6.0.0");
}

TEST(SdkVersionTest, BuildTimeIsAPlausibleConstant)
{
    const ox::u64 t = tovraSdkBuildDate();
    // Two equal answers show a stored value and not the clock at the time of the call.
    EXPECT_EQ(t, tovraSdkBuildDate());
    // After 2024-01-01 and not after now: the module cannot come from the future.
    EXPECT_GT(t, 1704067200u);
    const auto now = std::chrono::duration_cast<std::chrono::seconds>(
                         std::chrono::system_clock::now().time_since_epoch())
                         .count();
    // One day of slack, 86400 seconds, tolerates a clock that runs somewhat behind.
    EXPECT_LE(t, static_cast<ox::u64>(now) + 86400u);
}

// The notices are bytes in one shared vector: comparing the addresses shows that a second call
// does not build another.
TEST(SdkVersionTest, NoticesNameEveryLinkedLibraryAndStayTheSameVector)
{
    const auto& notices = ox::tovra_sdk::thirdPartyNotices();
    ASSERT_FALSE(notices.empty());
    EXPECT_EQ(&notices, &ox::tovra_sdk::thirdPartyNotices());
    // The length is passed because the bytes need not end with a zero.
    const std::string text(reinterpret_cast<const char*>(notices.data()), notices.size());
    // Searching backwards from position 0 can match only at the very start, so this is a prefix
    // test.
    EXPECT_EQ(text.rfind("# Third-party notices", 0), 0u);
    for (const char* name : {"Embree", "oneTBB", "OpenImageIO", "OpenColorIO", "Imath", "OpenSubdiv", "zlib",
                             "libzip", "JSON for Modern C++", "TinyXML", "{fmt}", "utf8proc", "Vulkan loader",
                             "GLFW", "libgomp"})
        EXPECT_NE(text.find(name), std::string::npos) << name;
}

// Each name is asked twice, so a first miss must not change the answer to the second request.
TEST(SdkVersionTest, FindSvgOfANameWithoutAnIconIsEmptyEveryTime)
{
    for (const char* name : {"noSuchNodeType", "", "camera_svg"}) {
        EXPECT_TRUE(Scene::findSvg(String(name)).isEmpty()) << name;
        EXPECT_TRUE(Scene::findSvg(String(name)).isEmpty()) << name;
    }
}

// Each test gets a user folder of its own through TOVRA_USER_DIR.
class PreviewPathTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The old value is copied into a string, since the pointer from getenv may no longer be
        // valid after setenv. The flag keeps a variable that was set but empty apart from one that
        // was not set.
        if (const char* old = std::getenv("TOVRA_USER_DIR")) {
            hadUser = true;
            oldUser = old;
        }
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        dir = fs::temp_directory_path() / ("tovra_preview_" + std::to_string(::getpid()) + "_" + info->name());
        // A folder left by an earlier process with the same number would otherwise bring its
        // preview files into this test.
        fs::remove_all(dir);
        fs::create_directories(dir);
        setenv("TOVRA_USER_DIR", dir.c_str(), 1);
    }
    void TearDown() override
    {
        // The variable belongs to the whole process, so it goes back to its former state, set or
        // unset, before the next test.
        if (hadUser)
            setenv("TOVRA_USER_DIR", oldUser.c_str(), 1);
        else
            unsetenv("TOVRA_USER_DIR");
        // With an error code, remove_all reports a failure without throwing out of TearDown.
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
    fs::path previewDir() const { return dir / "preview"; }
    fs::path archive() const { return previewDir() / kArchiveName; }
    fs::path sceneFile() const { return previewDir() / kSceneName; }

    fs::path dir;
    bool hadUser = false;
    std::string oldUser;
};

TEST_F(PreviewPathTest, FirstCallUnpacksTheArchiveAndTheSceneLoads)
{
    LogCapture log;
    const String path = ox::tovra_sdk::previewPath();
    ASSERT_FALSE(path.isEmpty()) << ::testing::PrintToString(log.errors());
    EXPECT_TRUE(log.errors().empty()) << ::testing::PrintToString(log.errors());
    // canonical() resolves symbolic links, so the paths also match where the temporary folder is
    // reached through one. It throws if a file does not exist.
    EXPECT_EQ(fs::canonical(path.buf()), fs::canonical(sceneFile()));
    EXPECT_TRUE(fs::is_regular_file(archive()));
    EXPECT_TRUE(fs::is_regular_file(previewDir() / "res" / "preview_sky.exr"));
    EXPECT_TRUE(fs::is_regular_file(previewDir() / "res" / "preview_texture.png"));

    // The unpacked scene file is a whole scene: geometry, material, environment, camera.
    Scene scene;
    // The types are loaded before the file is read, as its nodes are made from them.
    ASSERT_TRUE(scene.loadDefs(String()));
    ASSERT_TRUE(scene.read(path));
    for (const char* name : {"ball", "floor", "previewMaterial", "previewTexture", "sky", "cam", "state1"})
        EXPECT_FALSE(scene.findNode(String(name)).isNull()) << name;
    EXPECT_TRUE(scene.findNode(String("sky")).isTypeOf(String("imageDome")));
    // Reachable through the current state, as a render needs it.
    EXPECT_EQ(scene.beautyPass(), scene.findNode(String("beauty")));
    // Two empty nodes compare equal, so the check above alone would also pass if both the pass and
    // the named node were missing.
    EXPECT_FALSE(scene.beautyPass().isNull());
}

TEST_F(PreviewPathTest, SecondCallReturnsTheSceneFileWithoutTheArchive)
{
    const String first = ox::tovra_sdk::previewPath();
    ASSERT_FALSE(first.isEmpty());
    // Without the archive the second call can succeed only through the scene file, and the archive
    // must not be written again.
    fs::remove(archive());
    LogCapture log;
    const String second = ox::tovra_sdk::previewPath();
    EXPECT_EQ(std::string(second.buf()), std::string(first.buf()));
    EXPECT_FALSE(fs::exists(archive()));
    EXPECT_TRUE(log.quiet());
}

// Covers the middle branch, with the archive present and the scene file gone: the archive is read
// but left untouched.
TEST_F(PreviewPathTest, MissingSceneFileIsReadAgainFromTheKeptArchive)
{
    ASSERT_FALSE(ox::tovra_sdk::previewPath().isEmpty());
    // Two days back is far enough that rewriting the archive would give it a visibly different
    // time.
    const auto old = fs::file_time_type::clock::now() - std::chrono::hours(48);
    fs::last_write_time(archive(), old);
    const auto size = fs::file_size(archive());
    fs::remove(sceneFile());

    const String path = ox::tovra_sdk::previewPath();
    ASSERT_FALSE(path.isEmpty());
    EXPECT_TRUE(fs::is_regular_file(sceneFile()));
    // Not rewritten: same time stamp, same size.
    EXPECT_EQ(fs::last_write_time(archive()), old);
    EXPECT_EQ(fs::file_size(archive()), size);
}

TEST_F(PreviewPathTest, FailuresGiveAnEmptyPathAndTheirMessage)
{
    struct Case {
        const char* what;
        // A plain function pointer is enough, because the lambdas capture nothing: the archive
        // name they use has namespace scope.
        void (*arrange)(const fs::path& user);
        std::string message; // "%s" stands for the archive path
    };
    const Case cases[] = {
        {"preview folder cannot be made",
         [](const fs::path& user) { std::ofstream(user / "preview") << "a file where the folder should be"; },
         "Unable to find preview KFZ: failed to find/create preview directory."},
        {"archive is not a scene archive",
         [](const fs::path& user) {
             // The fake archive takes the real one's name, so previewPath() finds it, does not
             // replace it and fails when reading it.
             fs::create_directories(user / "preview");
             std::ofstream(user / "preview" / kArchiveName) << "not a zip archive";
         },
         "Unable to find preview KFZ: failed to read '%s'."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Both cases share one folder, and the file called "preview" from the first would keep the
        // second from making its folder there.
        fs::remove_all(dir);
        fs::create_directories(dir);
        c.arrange(dir);
        LogCapture log;
        EXPECT_TRUE(ox::tovra_sdk::previewPath().isEmpty());
        std::string expected = c.message;
        const auto at = expected.find("%s");
        // Only the second message has a placeholder. Its two characters are replaced by the
        // archive path, which depends on the process number and so is known only at run time.
        if (at != std::string::npos) {
            std::string p = (previewDir() / kArchiveName).string();
            expected.replace(at, 2, p);
        }
        EXPECT_TRUE(log.has(expected)) << ::testing::PrintToString(log.errors());
    }
}

} // namespace
