// Under an address-space limit (`ulimit -v`) a render whose threads cannot
// start ends with the engine's error, not with the process. The limit is set
// in a child process of its own: this test binary run again on the child test
// alone, so that no thread of the parent's other tests lives in it. The pool
// itself runs its work on the caller's thread when its threads cannot start.

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <OpenImageIO/imageio.h>

#include <ox/os.h>
#include <ox/pcg_rng.h>

#include "engine/render_state/pass_image_writer.h"
#include "engine/runtime/parallel.h"
#include "engine/runtime/thread_pool.h"
#include "orvane_render_support.h"
#include "sanitized_build.h"

namespace {

namespace rt = orvane_render_test;
namespace sdk = ox::tovra_sdk;
using ox::String;
using ox::u32;
using ox::u64;

constexpr const char* kChildSwitch = "TOVRA_ADDRESS_SPACE_CHILD";
// Room left above the address space in use: a few thread stacks (8 MiB each
// by default), not the dozens asked for.
constexpr u64 kRoomBytes = u64(24) << 20;

bool inChild() { return std::getenv(kChildSwitch) != nullptr; }

// Caps the address space at what is mapped now plus room; false when it
// cannot be set.
bool limitAddressSpace(u64 room)
{
    std::ifstream in("/proc/self/status");
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const u64 used = ox::os::vmSizeOf(String(text.c_str()));
    if (used == 0)
        return false;
    rlimit limit{};
    limit.rlim_cur = limit.rlim_max = rlim_t(used + room);
    return ::setrlimit(RLIMIT_AS, &limit) == 0;
}

struct ChildResult {
    bool exited = false; // ended by itself, not by a signal (an abort is SIGABRT)
    int status = -1;
    std::string output;
};

// Runs this binary again on one test with the child switch set.
ChildResult runChild(const std::string& test)
{
    ChildResult result;
    char outputPath[] = "/tmp/tovra_address_space_XXXXXX";
    const int fd = ::mkstemp(outputPath);
    if (fd < 0)
        return result;
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(fd, STDOUT_FILENO);
        ::dup2(fd, STDERR_FILENO);
        ::setenv(kChildSwitch, "1", 1);
        // The limit counts address space, and the C library reserves 64 MiB
        // more of it for each extra allocation arena, which it makes when
        // threads contend: how many depends on the machine's load, not on
        // what the child allocates. One arena keeps the room the same.
        ::setenv("MALLOC_ARENA_MAX", "1", 1);
        const std::string filter = "--gtest_filter=" + test;
        ::execl("/proc/self/exe", "engine_tests", filter.c_str(), static_cast<char*>(nullptr));
        ::_exit(127);
    }
    int status = 0;
    const bool waited = pid > 0 && ::waitpid(pid, &status, 0) == pid;
    ::close(fd);
    std::ifstream in(outputPath);
    result.output.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    ::unlink(outputPath);
    result.exited = waited && WIFEXITED(status);
    result.status = result.exited ? WEXITSTATUS(status) : -1;
    return result;
}

std::string sceneText(int threads, const std::string& outputDir)
{
    rt::RenderSetup setup;
    setup.samplesPerPixel = 4;
    setup.threads = threads;
    setup.outputDir = outputDir;
    return rt::sphereInDomeText(setup, rt::lambertText("grey", 0.5, 0.5, 0.5), "grey", 32);
}

TEST(AddressSpaceLimit, TheTaskSchedulerGetsTheThreadsTheSpaceLeftHolds)
{
    constexpr u64 kNone = ~u64(0);
    const u64 each = ox::tovra::kTaskThreadAddressBytes;
    struct Case {
        const char* name;
        u64 limit;
        u64 room;
        u32 processors;
        u32 threads;
    };
    const Case cases[] = {
        {"no limit", kNone, 0, 16, 16},
        {"room for four", u64(4) << 30, 4 * each + each / 2, 16, 4},
        {"room for more than the processors", u64(64) << 30, 100 * each, 16, 16},
        {"no room at all still gets one", u64(1) << 30, 0, 16, 1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ox::tovra::taskThreadsForAddressSpace(c.limit, c.room, c.processors), c.threads) << c.name;
}

// ---- the children ----------------------------------------------------------------

TEST(AddressSpaceChild, ARenderWhoseThreadsCannotStartEndsWithTheEngineError)
{
    if (!inChild())
        GTEST_SKIP() << "run by AddressSpaceLimit in a process of its own";
    rt::ScratchDir dir("address_space");
    // A first render, unlimited and on one thread, sets up what every render
    // shares (the ray tracer's device, the task scheduler): the limited one
    // then fails where it starts its many render threads.
    sdk::Scene first;
    ASSERT_TRUE(first.loadDefs(String()));
    ASSERT_TRUE(first.parse(String(sceneText(1, dir.path()).c_str())));
    sdk::Scene scene;
    ASSERT_TRUE(scene.loadDefs(String()));
    ASSERT_TRUE(scene.parse(String(sceneText(64, dir.path()).c_str())));
    rt::RenderListener listener(first.beautyPass().name().buf());
    sdk::Engine engine;
    engine.subscribe(&listener);
    engine.disableImageUpdates();
    ASSERT_TRUE(engine.loadScene(first));
    ASSERT_TRUE(engine.start());
    ASSERT_TRUE(listener.waitStopped(std::chrono::seconds(300)));
    ASSERT_TRUE(listener.errors().empty()) << listener.errors()[0];
    ASSERT_TRUE(engine.loadScene(scene));
    rt::RenderListener limited(scene.beautyPass().name().buf());
    engine.subscribe(&limited);
    ASSERT_TRUE(limitAddressSpace(kRoomBytes));
    const bool started = engine.start();
    // A start refused at once has sent its stopped event already.
    EXPECT_TRUE(limited.waitStopped(std::chrono::seconds(300)));
    const std::vector<std::string> errors = limited.errors();
    ASSERT_FALSE(errors.empty()) << "started: " << started;
    for (const std::string& e : errors)
        std::printf("engine error: %s\n", e.c_str());
    std::fflush(stdout);
    engine.stop(true, false);
    engine.unsubscribe(&limited);
    engine.unsubscribe(&listener);
}

TEST(AddressSpaceChild, APoolWhoseThreadsCannotStartRunsItsWorkHere)
{
    if (!inChild())
        GTEST_SKIP() << "run by AddressSpaceLimit in a process of its own";
    ASSERT_TRUE(limitAddressSpace(kRoomBytes));
    ox::tovra::ThreadPool<ox::tovra::ThreadVector> pool;
    EXPECT_FALSE(pool.start(64, false));
    EXPECT_NE(std::string(pool.startError().buf()).find("of 64 threads started"), std::string::npos)
        << pool.startError().buf();
    EXPECT_TRUE(pool.onCallerThread());
    std::vector<int> done(1000, 0);
    pool.runRange(u32(done.size()), [&](ox::tovra::ThreadVector& w) {
        for (u32 i = w.first; i < w.last; ++i)
            ++done[i];
    });
    for (int d : done)
        ASSERT_EQ(d, 1);
    std::printf("pool ran on the caller's thread\n");
}

TEST(AddressSpaceChild, AFinishedImageIsWrittenWhenItsEncodingDoesNotFitInMemory)
{
    if (!inChild())
        GTEST_SKIP() << "run by AddressSpaceLimit in a process of its own";
    // 96 MiB of noise: as incompressible as a render gets. A whole converted
    // copy or the whole encoded file would not fit beside it.
    constexpr u32 kWidth = 4096;
    constexpr u32 kHeight = 2048;
    ox::tovra::ImageRgb image;
    ASSERT_TRUE(image.create(kWidth, kHeight));
    ox::PcgRng rng(7);
    for (u64 i = 0; i < image.pixelCount(); ++i)
        image.pixels[i] = ox::math::RgbT<float>(rng.uniformFloat(), rng.uniformFloat(), rng.uniformFloat());
    rt::ScratchDir dir("address_space_write");
    const std::string file = dir.file("finished.exr");
    // Opens the format library's plug-in while the memory is there.
    {
        ox::tovra::ImageRgb tiny;
        ASSERT_TRUE(tiny.create(4, 4));
        tiny.zero();
        ox::tovra::PassImageJob warm;
        warm.path = String(dir.file("warm.exr").c_str());
        warm.bitDepth = 32;
        warm.image = &tiny;
        ASSERT_TRUE(ox::tovra::writePassImageFile(warm));
    }
    ox::tovra::PassImageJob job;
    job.path = String(file.c_str());
    job.bitDepth = 32;
    job.colorSpace = String("linear");
    job.image = &image;
    job.writer = ox::tovra::PassImageWriter::Kfi;
    ASSERT_TRUE(limitAddressSpace(u64(128) << 20));
    String error;
    const bool written = ox::tovra::writePassImageFile(job, &error);
    ASSERT_TRUE(written) << error.buf();
    auto in = OIIO::ImageInput::open(file);
    ASSERT_TRUE(in);
    EXPECT_EQ(in->spec().width, int(kWidth));
    EXPECT_EQ(in->spec().height, int(kHeight));
    std::printf("the finished image was written\n");
}

// ---- the parent --------------------------------------------------------------------

TEST(AddressSpaceLimit, ChildrenEndByThemselvesWithTheEngineError)
{
    if (inChild())
        GTEST_SKIP() << "the parent of the children";
    if (kSanitizedBuild)
        GTEST_SKIP() << "a sanitizer reserves far more address space than any limit here allows";
    struct Case {
        const char* test;
        const char* says;
    };
    const Case cases[] = {
        // Which start fails first (a render thread, a helper's, an
        // allocation) depends on what the machine has free: any of them must
        // end as the engine's error.
        {"AddressSpaceChild.ARenderWhoseThreadsCannotStartEndsWithTheEngineError", "engine error: "},
        {"AddressSpaceChild.APoolWhoseThreadsCannotStartRunsItsWorkHere", "pool ran on the caller's thread"},
        {"AddressSpaceChild.AFinishedImageIsWrittenWhenItsEncodingDoesNotFitInMemory",
         "the finished image was written"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.test);
        const ChildResult child = runChild(c.test);
        EXPECT_TRUE(child.exited) << child.output;
        EXPECT_EQ(child.status, 0) << child.output;
        EXPECT_NE(child.output.find(c.says), std::string::npos) << child.output;
    }
}

} // namespace
