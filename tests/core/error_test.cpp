// The process-wide current-error record.

#include <ox/error.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <string>

namespace {

// Copies the text out, so a later change of the record cannot affect a value already taken.
std::string str(const ox::String& s) { return s.buf(); }

} // namespace

TEST(CurrentError, ClearEmptiesTheRecordAndErrno)
{
    ox::os::setCurrentError(5, "someone", "something");
    // Set after the record, so errno is known to be non-zero right before the clear, whatever the
    // call above did to it.
    errno = EINVAL;
    ox::os::clearCurrentError();
    EXPECT_EQ(errno, 0);
    const ox::os::ErrorInfo e = ox::os::currentError();
    EXPECT_EQ(e.code, 0);
    EXPECT_TRUE(e.caller.isEmpty());
    EXPECT_TRUE(e.message.isEmpty());
    EXPECT_EQ(ox::os::currentErrorCode(), 0);
}

TEST(CurrentError, CaptureReadsErrno)
{
    struct Case {
        int code;
        // Taken from strerror at run time, since the wording depends on the platform. The
        // std::string copies it at once because strerror may reuse its buffer.
        std::string message;
    };
    const Case cases[] = {
        {ENOENT, std::strerror(ENOENT)},
        {EACCES, std::strerror(EACCES)},
        {0, std::strerror(0)}, // success still records the text for 0
    };
    for (const Case& c : cases) {
        // Must come before errno is set: clearing also zeroes errno, and in the other order the
        // capture would record 0 for each case.
        ox::os::clearCurrentError();
        errno = c.code;
        ox::os::captureCurrentError("Fopen");
        EXPECT_EQ(errno, c.code); // the capture leaves errno alone
        EXPECT_EQ(ox::os::currentErrorCode(), c.code);
        EXPECT_EQ(str(ox::os::currentErrorCaller()), "Fopen");
        EXPECT_EQ(str(ox::os::currentErrorMessage()), c.message);
        EXPECT_FALSE(c.message.empty());
    }
}

TEST(CurrentError, CaptureOfACodeWithoutKnownTextStillNamesIt)
{
    errno = 98765;
    ox::os::captureCurrentError("dlOpen");
    EXPECT_EQ(ox::os::currentErrorCode(), 98765);
    // C libraries word unknown codes differently, so the test asks for the digits alone.
    EXPECT_NE(str(ox::os::currentErrorMessage()).find("98765"), std::string::npos);
    errno = -7; // codes are signed: a negative errno stays negative
    ox::os::captureCurrentError("dlOpen");
    EXPECT_EQ(ox::os::currentErrorCode(), -7);
    // The record outlives the test, so it is emptied here for whatever runs next in the same
    // process.
    ox::os::clearCurrentError();
}

TEST(CurrentError, SetTrimsOnlyTheMessage)
{
    struct Case {
        const char* message;
        const char* stored;
    };
    const Case cases[] = {
        {" \t no such file \r\n", "no such file"},
        {"\vkept\f", "\vkept\f"}, // vertical tab and form feed are not blanks here
        {" \n ", ""},
        {"", ""},
    };
    for (const Case& c : cases) {
        // The caller has blanks at both ends and must come back with them. The large negative code
        // shows that values outside the errno range are stored unchanged.
        ox::os::setCurrentError(-2147024894, " caller ", c.message);
        const ox::os::ErrorInfo e = ox::os::currentError();
        EXPECT_EQ(e.code, -2147024894);
        EXPECT_EQ(str(e.caller), " caller ");
        EXPECT_EQ(str(e.message), c.stored);
    }
    ox::os::clearCurrentError();
}
