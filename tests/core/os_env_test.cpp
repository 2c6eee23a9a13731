#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include <ox/error.h>
#include <ox/log.h>
#include <ox/os.h>
#include <ox/string_vector.h>

#include "test_util.h"

namespace {

using ox::String;
namespace os = ox::os;

// Variables of these tests only; removed again whatever a test did.
class OsEnvTest : public ::testing::Test {
protected:
    static constexpr const char* kA = "OX_OS_ENV_TEST_A";
    static constexpr const char* kB = "OX_OS_ENV_TEST_B";

    void SetUp() override { TearDown(); }
    void TearDown() override
    {
        ::unsetenv(kA);
        ::unsetenv(kB);
    }

    static bool listed(const String& entry)
    {
        for (const String& e : os::env()) {
            if (e == entry)
                return true;
        }
        return false;
    }
};

TEST_F(OsEnvTest, SetGetAndUnset)
{
    EXPECT_EQ(os::getEnv(kA), String());
    EXPECT_EQ(os::setEnv(kA, "first value"), 0);
    EXPECT_EQ(os::getEnv(kA), String("first value"));
    EXPECT_STREQ(::getenv(kA), "first value"); // the C library sees the same environment
    EXPECT_TRUE(listed("OX_OS_ENV_TEST_A=first value"));

    EXPECT_EQ(os::unsetEnv(kA), 0);
    EXPECT_EQ(os::getEnv(kA), String());
    EXPECT_EQ(::getenv(kA), nullptr);
    EXPECT_FALSE(listed("OX_OS_ENV_TEST_A=first value"));
}

TEST_F(OsEnvTest, UnicodeValuesRoundTrip)
{
    const String value("Gr\xC3\xBC\xC3\x9F" "e \xE6\x97\xA5\xE6\x9C\xAC = ok");
    ASSERT_EQ(os::setEnv(kA, value), 0);
    EXPECT_EQ(os::getEnv(kA), value);
}

TEST_F(OsEnvTest, OverwriteFlagKeepsOnlyNonEmptyValues)
{
    ASSERT_EQ(os::setEnv(kA, "kept"), 0);
    EXPECT_EQ(os::setEnv(kA, "other", false), 0);
    EXPECT_EQ(os::getEnv(kA), String("kept"));
    EXPECT_EQ(os::setEnv(kA, "other", true), 0);
    EXPECT_EQ(os::getEnv(kA), String("other"));

    // A variable set to the empty text reads as empty and is replaced.
    ::setenv(kB, "", 1);
    EXPECT_EQ(os::getEnv(kB), String());
    EXPECT_EQ(os::setEnv(kB, "filled", false), 0);
    EXPECT_EQ(os::getEnv(kB), String("filled"));
}

TEST_F(OsEnvTest, InvalidNamesFail)
{
    EXPECT_EQ(os::getEnv(""), String());
    EXPECT_EQ(os::setEnv("", "x"), -1);
    EXPECT_EQ(os::setEnv("OX_OS=ENV", "x"), -1);
    EXPECT_EQ(os::currentErrorCaller(), String("setEnv"));
    EXPECT_NE(os::currentErrorCode(), 0);

    // glibc's getenv would match "A=B" against the entry "A=B=c".
    ASSERT_EQ(os::setEnv(kA, "B=c"), 0);
    EXPECT_EQ(os::getEnv("OX_OS_ENV_TEST_A=B"), String());
}

TEST_F(OsEnvTest, PutEnvSplitsAtFirstEquals)
{
    struct Case {
        const char* assignment;
        const char* expected; // value of kA afterwards
    };
    const Case cases[] = {
        {"OX_OS_ENV_TEST_A=plain", "plain"},
        {"OX_OS_ENV_TEST_A=a=b==c", "a=b==c"},
        {"OX_OS_ENV_TEST_A= spaced ", " spaced "},
        {"OX_OS_ENV_TEST_A=", ""}, // nothing after "=" removes the variable
    };
    ::setenv(kA, "before", 1);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.assignment);
        EXPECT_EQ(os::putEnv(c.assignment), 0);
        EXPECT_EQ(os::getEnv(kA), String(c.expected));
    }
    EXPECT_EQ(::getenv(kA), nullptr);
}

TEST_F(OsEnvTest, PutEnvWithoutNameLogsAndFails)
{
    std::vector<std::string> errors;
    {
        const ox::test::LogRecorder log;
        EXPECT_EQ(os::putEnv("no assignment here"), -1);
        EXPECT_EQ(os::putEnv("=value without name"), -1);
        errors = log.texts(ox::LogType::Error);
    }

    ASSERT_EQ(errors.size(), 2u);
    EXPECT_NE(errors[0].find("Expected 'name=value' input for putEnv, got 'no assignment here'."),
              std::string::npos);
    EXPECT_NE(errors[1].find("got '=value without name'."), std::string::npos);
}

TEST_F(OsEnvTest, PathAccessors)
{
    const String saved = os::getPath();
    EXPECT_EQ(saved, String(::getenv("PATH") ? ::getenv("PATH") : ""));
    EXPECT_EQ(os::setPath("/ox/one:/ox/two"), 0);
    EXPECT_EQ(os::getPath(), String("/ox/one:/ox/two"));
    EXPECT_EQ(os::setPath(saved), 0);
    EXPECT_EQ(os::getPath(), saved);
}

} // namespace
