// The host stand-in's text and status types: what the plug-in relies on when
// it hands text to the host and reads results back.
#include <tovra_host/host.h>

#include <maya/MObject.h>
#include <maya/MObjectHandle.h>
#include <maya/MStatus.h>
#include <maya/MString.h>
#include <maya/MTypeId.h>

#include <gtest/gtest.h>

#include <string>

namespace {

// The same text in both encodings plus its length in characters, which can differ from both unit
// counts. The surrogate_pair row has 4 UTF-16 units, 6 UTF-8 bytes (1 + 4 + 1) and 3 characters.
struct Utf16Case {
    const char* label;
    std::u16string utf16;
    std::string utf8;
    int chars;
};

class MStringUtf16 : public testing::TestWithParam<Utf16Case> {};

TEST_P(MStringUtf16, RoundTripsThroughUtf8)
{
    const Utf16Case& c = GetParam();
    const MString fromUnits(c.utf16.c_str());
    EXPECT_EQ(std::string(fromUnits.asUTF8()), c.utf8);
    // length() counts UTF-8 bytes and numChars() characters: the latin row gives 5 and 4.
    EXPECT_EQ(fromUnits.length(), c.utf8.size());
    EXPECT_EQ(fromUnits.numChars(), c.chars);
    EXPECT_EQ(tovra_host::toUtf16(fromUnits), c.utf16);
    // The counted form stops at the count, not at a terminator.
    const MString counted(c.utf16.c_str(), static_cast<int>(c.utf16.size()));
    EXPECT_EQ(counted, fromUnits);
    EXPECT_EQ(MString(c.utf8.c_str()), fromUnits);
}

// The label becomes part of the test's name, so it must be unique and hold only letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(Texts, MStringUtf16,
    testing::Values(Utf16Case{"empty", u"", "", 0}, Utf16Case{"ascii", u"tovraLambert", "tovraLambert", 12},
        Utf16Case{"latin", u"caf\u00e9", "caf\xc3\xa9", 4},
        Utf16Case{"cjk", u"\u6750\u8cea", "\xe6\x9d\x90\xe8\xb3\xaa", 2},
        Utf16Case{"surrogate_pair", u"a\U0001F600b", "a\xf0\x9f\x98\x80" "b", 3}),
    [](const testing::TestParamInfo<Utf16Case>& info) { return std::string(info.param.label); });

TEST(MString, LoneSurrogatesBecomeReplacementCharacters)
{
    // Neither surrogate has a partner: the high one is followed by b, the low one by the
    // terminator. Each is replaced on its own by U+FFFD, so the text around them survives and four
    // characters remain.
    const char16_t units[] = {u'a', 0xD800, u'b', 0xDC00, 0};
    const MString text(units);
    // The literal is split because a hex escape takes in every hex digit that follows, and b is
    // one.
    EXPECT_EQ(std::string(text.asUTF8()), "a\xef\xbf\xbd" "b\xef\xbf\xbd");
    EXPECT_EQ(text.numChars(), 4);
}

TEST(MString, CountedUtf16KeepsTextAfterAnEmbeddedStop)
{
    const char16_t units[] = {u'a', u'b', u'c'};
    // The array has no terminator, so only the counted constructor may read it.
    EXPECT_EQ(MString(units, 2), MString("ab"));
    EXPECT_TRUE(MString(units, 0).isEmpty());
    // The cast selects the UTF-16 constructor, as a bare nullptr would fit several pointer
    // overloads. Null gives an empty string.
    EXPECT_TRUE(MString(static_cast<const char16_t*>(nullptr)).isEmpty());
}

TEST(MString, WideTextConverts)
{
    EXPECT_EQ(std::string(MString(L"n\u00e4he").asChar()), "n\xc3\xa4he");
}

TEST(MString, ConcatenatesAndCompares)
{
    MString name("tovra");
    name += "Pbr";
    EXPECT_EQ(name, "tovraPbr");
    EXPECT_EQ(MString("a") + MString("b") + "c", MString("abc"));
    EXPECT_EQ("x" + MString("y"), MString("xy"));
    // The number is appended as decimal text, not as the character with code 12.
    EXPECT_EQ(MString("n") + 12, MString("n12"));
    EXPECT_NE(name, MString("tovrapbr"));
    EXPECT_LT(MString("a"), MString("b"));
    EXPECT_FALSE(MString("b") < MString("a"));
    EXPECT_EQ(MString(static_cast<const char*>(nullptr)), MString());
}

TEST(MString, FormatReplacesNumberedArguments)
{
    MString out;
    // Arguments are numbered from 1 and may be used out of order or repeatedly.
    EXPECT_TRUE(out.format("^2s and ^1s, ^2s", "one", "two"));
    EXPECT_EQ(out, "two and one, two");
    MString plain;
    // A caret that does not start a valid marker stays as it is, and so does ^0s, because there is
    // no argument 0.
    plain.format("100^ sure ^0s");
    EXPECT_EQ(plain, "100^ sure ^0s");
}

TEST(MString, SubstringCountsCharacters)
{
    const MString text(u"\u00e9t\u00e9s");
    // Both ends are inclusive and count characters. Taken as bytes, 1 to 2 would start in the
    // middle of the two-byte first letter.
    EXPECT_EQ(text.substring(1, 2), MString(u"t\u00e9"));
    EXPECT_EQ(text.substring(0, 0), MString(u"\u00e9"));
    EXPECT_EQ(MString("abc").indexW("c"), 2);
    EXPECT_EQ(MString("abc").indexW("z"), -1);
}

struct StatusCase {
    MStatus::MStatusCode code;
    bool error;
    const char* text;
};

TEST(MStatus, CodesAndTexts)
{
    const StatusCase cases[] = {
        {MS::kSuccess, false, "Success"},
        {MS::kFailure, true, "Failure"},
        {MS::kInvalidParameter, true, "Invalid parameter"},
        {MS::kUnknownParameter, true, "Unknown parameter"},
        {MS::kNotImplemented, true, "Not implemented"},
    };
    for (const StatusCase& c : cases) {
        const MStatus status(c.code);
        EXPECT_EQ(status.statusCode(), c.code);
        EXPECT_EQ(status.error(), c.error) << c.text;
        // The conversion to bool means success, the opposite of error(), so code can test a status
        // directly.
        EXPECT_EQ(static_cast<bool>(status), !c.error) << c.text;
        EXPECT_EQ(status.errorString(), c.text);
        EXPECT_TRUE(status == c.code);
    }
    EXPECT_EQ(MStatus().statusCode(), MS::kSuccess);
    EXPECT_NE(MStatus(MS::kFailure), MStatus(MS::kSuccess));
}

TEST(MStatus, ReportsReachTheCapturedLogWithFileAndLine)
{
    // The log is shared by the whole process and this test has no fixture to clear it; lines from
    // earlier tests would break the count of 2.
    tovra_host::resetHost();
    MStatus(MS::kFailure).pAPIerror("maya/src/node", 462);
    MStatus(MS::kInvalidParameter).perror("setIcon");
    const auto log = tovra_host::capturedLog();
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[0].kind, tovra_host::LogLine::Kind::StatusReport);
    EXPECT_NE(log[0].text.find("maya/src/node"), std::string::npos);
    EXPECT_NE(log[0].text.find("462"), std::string::npos);
    EXPECT_NE(log[0].text.find("Failure"), std::string::npos);
    EXPECT_EQ(log[1].text, "setIcon: Invalid parameter");
}

TEST(MObject, NullObjectsAreEqualAndHaveNoFunctionSets)
{
    const MObject a;
    EXPECT_TRUE(a.isNull());
    EXPECT_EQ(a, MObject::kNullObj);
    EXPECT_EQ(a.apiType(), MFn::kInvalid);
    // Asking a null object for a function set is allowed and answers no, so callers need not test
    // isNull() first.
    EXPECT_FALSE(a.hasFn(MFn::kDependencyNode));
    const MObjectHandle handle(a);
    EXPECT_FALSE(handle.isValid());
    EXPECT_FALSE(handle.isAlive());
    EXPECT_EQ(handle.hashCode(), 0u);
}

TEST(MObjectHandle, ForcedHashCodesCollideAndClear)
{
    tovra_host::forceHashCode(7u);
    EXPECT_EQ(MObjectHandle(MObject()).hashCode(), 7u);
    // The forced value is global and nothing else in this test clears it, so without this line
    // handles in later tests would go on colliding at 7.
    tovra_host::forceHashCode(std::nullopt);
    EXPECT_EQ(MObjectHandle(MObject()).hashCode(), 0u);
}

TEST(MTypeId, CombinesPrefixAndLowByte)
{
    const MTypeId id(0x0d12A8, 119);
    // The prefix moves up by eight bits and the second argument fills the low byte: 0x0d12A8 and
    // 119 (0x77) give 0x0d12A877.
    EXPECT_EQ(id.id(), 0x0d12A800u + 119u);
    EXPECT_EQ(id, MTypeId(0x0d12A800u + 119u));
    EXPECT_NE(id, MTypeId(0x0d12A8, 120));
}

TEST(InjectedFailures, AreTakenAfterTheSkippedCallsAndOnlyForTheirName)
{
    tovra_host::resetHost();
    // One failure, due after one matching call has been skipped. The tovraUber call does not match
    // and leaves the skip untouched, the first tovraPbr call uses it up, the second receives the
    // failure, and the third finds nothing left.
    tovra_host::injectFailure("MFnPlugin::registerNode", MS::kFailure, 1, 1, "tovraPbr");
    EXPECT_FALSE(tovra_host::takeInjectedFailure("MFnPlugin::registerNode", "tovraUber"));
    EXPECT_FALSE(tovra_host::takeInjectedFailure("MFnPlugin::registerNode", "tovraPbr"));
    const auto due = tovra_host::takeInjectedFailure("MFnPlugin::registerNode", "tovraPbr");
    // Stops the test if no failure was handed out, because the next line dereferences it.
    ASSERT_TRUE(due);
    EXPECT_EQ(due->statusCode(), MS::kFailure);
    EXPECT_FALSE(tovra_host::takeInjectedFailure("MFnPlugin::registerNode", "tovraPbr"));
}

} // namespace
