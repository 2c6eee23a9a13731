// The engine's static information and the handle rules of the public Engine.

#include <ctime>
#include <string>

#include <gtest/gtest.h>

#include <tovra_sdk/engine.h>
#include <tovra_sdk/sdk_version.h>

#include "engine/facade/engine_impl.h"

namespace {

using ox::String;
namespace sdk = ox::tovra_sdk;

// The number, its text form and the engine library's own version must agree, so a version change
// has to update this test too.
TEST(FacadeInfo, VersionIs24_6_0_0)
{
    const ox::Version v = sdk::Engine::version();
    EXPECT_EQ(v, ox::Version(24, 6, 0, 0));
    EXPECT_EQ(std::string(v.toString().buf()), "24.6.0.0");
    EXPECT_EQ(ox::tovraVersion(), v);
}

TEST(FacadeInfo, BuildDateIsAPlausibleMomentBeforeNow)
{
    const ox::u64 built = sdk::Engine::buildDate();
    EXPECT_EQ(built, tovraBuildDate());
    EXPECT_GE(built, 1704067200ull); // 2024-01-01
    // The date is in seconds since the epoch. The 86400 seconds added are one day, so a build
    // stamp slightly ahead of this machine's clock still passes.
    EXPECT_LE(built, static_cast<ox::u64>(std::time(nullptr)) + 86400);
}

TEST(FacadeInfo, NoticesAreTheSdksNameEveryLibraryAndAreShared)
{
    const String a = sdk::Engine::thirdPartyLicenseInfo();
    const String b = sdk::Engine::thirdPartyLicenseInfo();
    EXPECT_TRUE(a == b);
    EXPECT_EQ(a.impl(), b.impl()); // one text, shared
    const std::string text = a.buf();
    const ox::ds::Vector<unsigned char>& notices = sdk::thirdPartyNotices();
    ASSERT_FALSE(notices.empty());
    // The text was read up to its first zero byte, while the notices are taken at their full size.
    // Equality therefore also shows that the notices contain no zero byte that would cut the text
    // short.
    EXPECT_EQ(text, std::string(reinterpret_cast<const char*>(notices.data()), notices.size()));
    for (const char* name : {"Embree", "OpenImageIO", "OpenColorIO", "zlib", "libzip", "oneTBB", "OpenSubdiv",
                             "JSON for Modern C++", "Imath", "Apache License 2.0", "MIT License"})
        EXPECT_NE(text.find(name), std::string::npos) << name;
}

TEST(FacadeHandle, CopiesShareOneEngineAndTheLastReleaseDestroysIt)
{
    sdk::Engine a;
    sdk::Engine other;
    EXPECT_FALSE(a == other);
    auto* impl = static_cast<sdk::impl::Engine*>(a.impl());
    // The count is the number of handles on the engine; reading it through the raw pointer adds
    // none.
    EXPECT_EQ(impl->refCount(), 1);
    {
        sdk::Engine b(a);
        // The moved-from b keeps its reference, so a, b and c make three.
        sdk::Engine c(std::move(b));
        EXPECT_TRUE(c == a);
        EXPECT_EQ(impl->refCount(), 3); // a move shares too
        const sdk::Engine& alias = c;
        c = alias; // self-assignment keeps the engine alive
        EXPECT_EQ(impl->refCount(), 3);
        EXPECT_TRUE(c == a);
    }
    // Leaving the block released b and c, taking the count from 3 back to 1.
    EXPECT_EQ(impl->refCount(), 1);
    EXPECT_TRUE(static_cast<bool>(a));
    EXPECT_FALSE(a.isNull());
}

TEST(FacadeHandle, EmptyHandlesAreNull)
{
    // The cast gives the null a type, which selects the constructor taking an interface pointer.
    const sdk::Scene empty(static_cast<sdk::interfaces::IScene*>(nullptr));
    EXPECT_TRUE(empty.isNull());
    EXPECT_FALSE(static_cast<bool>(empty));
    // Copying an empty handle must work without an object to count references on, and two empty
    // handles compare equal.
    const sdk::Scene same(empty);
    EXPECT_TRUE(same == empty);
}

} // namespace
