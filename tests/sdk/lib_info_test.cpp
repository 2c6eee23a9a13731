// Node libraries: opening, the built-in library, documents without a module,
// and the per-type procedure cache. The built-in library's module is the test
// program itself (the SDK is linked into it), so procedures defined below
// resolve by name.

#include <filesystem>
#include <fstream>
#include <string>

#include <unistd.h>

#include <gtest/gtest.h>

#include <ox/export.h>
#include <ox/fs.h>
#include <ox/os.h>
#include <ox/path.h>

#include <tovra_sdk/eval_ctx.h>

#include <tovra_sdk/lib_info.h>

#include "defs/lib_info.h"
#include "defs/sdk_tables.h"
#include "sdk_test_support.h"

namespace {

namespace sdk = ox::tovra_sdk;
using ox::String;

bool libTestGlowEvalImpl(sdk::EvalCtx*, void*) { return true; }

} // namespace

// Only the eval procedure of "libTestGlow" exists.
OX_C_API bool libTestGlowEval(ox::tovra_sdk::EvalCtx* ctx, void* out)
{
    return libTestGlowEvalImpl(ctx, out);
}

namespace {

// Drops the creator's reference on scope exit.
struct LibHolder {
    sdk::impl::LibInfo* lib = new sdk::impl::LibInfo();
    ~LibHolder() { lib->decRef(); }
    sdk::impl::LibInfo* operator->() const { return lib; }
};

class LibInfoFiles : public sdk_test::TempFolderTest {
protected:
    LibInfoFiles() : TempFolderTest("tovra_lib_info_") {}
};

TEST(LibInfoTest, BuiltInNameNeedsNoFileAndUsesTheSdkModule)
{
    LibHolder lib;
    EXPECT_EQ(lib->refCount(), 1);
    EXPECT_TRUE(lib->defPath().isEmpty());
    EXPECT_EQ(lib->module(), nullptr);

    ASSERT_TRUE(lib->open("tovra_nodes.knd"));
    EXPECT_EQ(lib->defPath(), String("tovra_nodes.knd"));
    EXPECT_EQ(lib->modulePath(), ox::fs::exePath());
    EXPECT_EQ(lib->module(), ox::os::dlOpen(String()));
    // The test program exports no library initialiser.
    EXPECT_EQ(lib->libInitProc(), nullptr);
    EXPECT_EQ(lib->libFreeProc(), nullptr);
    // Known to the use counts, but never counted: there is no libInit to run.
    const ox::u64* uses = sdk::impl::moduleUseCounts().find("tovra_nodes.knd");
    ASSERT_NE(uses, nullptr);
    EXPECT_EQ(*uses, 0u);
    // A second open changes nothing.
    EXPECT_TRUE(lib->open("tovra_nodes.knd"));
    EXPECT_EQ(lib->module(), ox::os::dlOpen(String()));
}

TEST(LibInfoTest, ResolvesOnlyWhatTheModuleExports)
{
    LibHolder lib;
    ASSERT_TRUE(lib->open("tovra_nodes.knd"));
    // Nothing is cached before resolution.
    EXPECT_EQ(lib->evalProc("libTestGlow"), nullptr);

    ASSERT_TRUE(lib->resolveProcs("libTestGlow"));
    EXPECT_EQ(lib->evalProc("libTestGlow"), &libTestGlowEval);
    EXPECT_EQ(lib->initProc("libTestGlow"), nullptr);
    EXPECT_EQ(lib->prepProc("libTestGlow"), nullptr);
    EXPECT_EQ(lib->modifyProc("libTestGlow"), nullptr);
    EXPECT_EQ(lib->freeProc("libTestGlow"), nullptr);
    EXPECT_EQ(lib->changedProc("libTestGlow"), nullptr);
    // Names are exact: another case is another type, which was not resolved.
    EXPECT_EQ(lib->evalProc("LibTestGlow"), nullptr);

    // A type the module knows nothing of still resolves, to six nulls.
    EXPECT_TRUE(lib->resolveProcs("libTestUnknown"));
    EXPECT_EQ(lib->evalProc("libTestUnknown"), nullptr);

    // Resolving again replaces the entry rather than adding one.
    ASSERT_TRUE(lib->resolveProcs("libTestGlow"));
    EXPECT_EQ(lib->evalProc("libTestGlow"), &libTestGlowEval);
}

TEST_F(LibInfoFiles, MissingDocumentFailsWithItsCanonicalPath)
{
    LibHolder lib;
    const String missing = String(dir.string().c_str()) + "/sub/../absent.knd";
    EXPECT_FALSE(lib->open(missing));
    EXPECT_EQ(lib->defPath(), ox::Path::canonical(missing));
    EXPECT_EQ(lib->module(), nullptr);
}

TEST_F(LibInfoFiles, DocumentWithoutModuleHasNoProcedures)
{
    const String doc = write("plain.knd", "{}");
    LibHolder lib;
    ASSERT_TRUE(lib->open(doc));
    EXPECT_EQ(lib->defPath(), ox::Path::canonical(doc));
    EXPECT_EQ(lib->modulePath(), ox::Path::changeExt(lib->defPath(), sdk::impl::LibInfo::moduleExt()));
    EXPECT_EQ(lib->module(), nullptr);
    EXPECT_FALSE(lib->resolveProcs("libTestGlow"));
    EXPECT_EQ(lib->evalProc("libTestGlow"), nullptr);
}

TEST_F(LibInfoFiles, UnloadableModuleFailsTheOpen)
{
    const String doc = write("broken.knd", "{}");
    write("broken.so", "this is not a shared object");
    LibHolder lib;
    EXPECT_FALSE(lib->open(doc));
    EXPECT_EQ(lib->module(), nullptr);
    EXPECT_EQ(lib->modulePath(), ox::Path::changeExt(ox::Path::canonical(doc), ".so"));
}

TEST(LibInfoTest, HandleForwardsAndEmptyHandleGivesNull)
{
    sdk::LibInfo empty;
    EXPECT_EQ(empty.evalProc("libTestGlow"), nullptr);
    EXPECT_EQ(empty.initProc("libTestGlow"), nullptr);

    auto* impl = new sdk::impl::LibInfo();
    ASSERT_TRUE(impl->open("tovra_nodes.knd"));
    ASSERT_TRUE(impl->resolveProcs("libTestGlow"));
    {
        sdk::LibInfo handle(impl);
        EXPECT_EQ(impl->refCount(), 2);
        sdk::LibInfo copy = handle;
        EXPECT_EQ(impl->refCount(), 3);
        EXPECT_EQ(copy.evalProc("libTestGlow"), &libTestGlowEval);
        EXPECT_EQ(copy.freeProc("libTestGlow"), nullptr);
    }
    EXPECT_EQ(impl->refCount(), 1);
    impl->decRef();
}

} // namespace
