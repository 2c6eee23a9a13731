// The SDK's readers of named files refuse a FIFO before an open could wait
// for a writer: scene files in both formats, node definitions and
// render-state headers. Each FIFO keeps its writing end ready, so a reader
// that opened it anyway would read an empty file and fail the count, not hang.

#include <unistd.h>

#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "files/kfi_header.h"
#include "fifo_files.h"
#include "scene_test_support.h"

using namespace scene_test;
namespace stdfs = std::filesystem;

namespace {

std::string joined(const LogCapture& log)
{
    std::string all;
    for (const std::string& m : log.messages)
        all += m + "\n";
    return all;
}

class NonRegularFiles : public ::testing::Test {
protected:
    void SetUp() override
    {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        dir = stdfs::temp_directory_path() / ("tovra_fifo_" + std::to_string(::getpid()) + "_" + info->name());
        stdfs::remove_all(dir);
        stdfs::create_directories(dir);
    }
    void TearDown() override
    {
        std::error_code ec;
        stdfs::remove_all(dir, ec);
    }

    static std::string refusal(const std::string& path)
    {
        return "'" + path + "' is not a regular file but a FIFO; it is not read.";
    }

    stdfs::path dir;
};

TEST_F(NonRegularFiles, SceneFilesOfEitherFormatAreRefused)
{
    for (const char* name : {"scene.kfa", "scene.kfx"}) {
        SCOPED_TRACE(name);
        fifo_files::WatchedFifo fifo((dir / name).string());
        ASSERT_TRUE(fifo.made());
        Scene scene;
        ASSERT_TRUE(scene.loadDefs());
        LogCapture log;
        EXPECT_FALSE(scene.read(String(fifo.path().c_str())));
        EXPECT_TRUE(log.has(refusal(fifo.path()))) << joined(log);
        EXPECT_EQ(fifo.opens(), 0);
    }
}

TEST_F(NonRegularFiles, NodeDefinitionsAreRefused)
{
    fifo_files::WatchedFifo fifo((dir / "extra.knd").string());
    ASSERT_TRUE(fifo.made());
    Scene scene;
    ASSERT_TRUE(scene.loadDefs());
    LogCapture log;
    EXPECT_FALSE(scene.loadDefs(String(fifo.path().c_str())));
    EXPECT_TRUE(log.has(refusal(fifo.path()))) << joined(log);
    EXPECT_EQ(fifo.opens(), 0);
}

TEST_F(NonRegularFiles, ARenderStateHeaderIsRefused)
{
    fifo_files::WatchedFifo fifo((dir / "beauty.kfi").string());
    ASSERT_TRUE(fifo.made());
    ox::tovra::KfiHeader header;
    String error;
    EXPECT_FALSE(header.readFile(String(fifo.path().c_str()), error));
    EXPECT_NE(std::string(error.buf()).find("is not a regular file but a FIFO"), std::string::npos) << error.buf();
    EXPECT_EQ(fifo.opens(), 0);
}

} // namespace
