// The stand-in's MEL dispatcher: statement splitting, registered commands
// parsed against their syntax, the built-in queries, procedures and the
// progress bar's cancel.
#include <maya/MArgDatabase.h>
#include <maya/MFnPlugin.h>
#include <maya/MGlobal.h>
#include <maya/MPxCommand.h>
#include <maya/MSyntax.h>
#include <tovra_host/host.h>
#include <tovra_host/mel.h>

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

// Feeds MEL text to MGlobal::executeCommand and checks the host's side of it through the statement
// history, the captured log, the typed results and the progress bar state. Each fixture test
// starts from a reset host and ends by requiring that no thread violation was recorded.
// CommandTest builds on this by registering the probe command, which copies what it parsed into
// g_seen for the test to inspect. Two tests stand outside the fixture: one provokes a thread
// violation on purpose, the other compares the host's README with its command names.
class MelTest : public ::testing::Test {
protected:
    void SetUp() override { tovra_host::resetHost(); }
    void TearDown() override { EXPECT_TRUE(tovra_host::threadViolations().empty()); }

    // Needs the kind and the text to match on the same line; the text may be any part of it.
    static bool logHas(tovra_host::LogLine::Kind kind, const std::string& part)
    {
        for (const auto& line : tovra_host::capturedLog())
            if (line.kind == kind && line.text.find(part) != std::string::npos)
                return true;
        return false;
    }
    // Runs the text and returns its result as a string. Without a status pointer a failure goes
    // unreported, so tests that expect one must pass it.
    static std::string run(const std::string& text, MStatus* status = nullptr)
    {
        MString result;
        const MStatus s = MGlobal::executeCommand(MString(text.c_str()), result);
        if (status)
            *status = s;
        return result.asChar();
    }
};

// --- statement splitting --------------------------------------------------------------

TEST_F(MelTest, StatementsSplitAtSemicolonsOutsideStringsAndComments)
{
    struct Case {
        const char* text;
        // The statements as the history keeps them: trimmed, without comments and empty
        // statements, but with quotes and escapes still in place.
        std::vector<std::string> statements;
    };
    const Case cases[] = {
        {"exists a; exists b", {"exists a", "exists b"}},
        {"  exists a ;;; exists b;  ", {"exists a", "exists b"}},
        {"exists \"a;b\"; exists c", {"exists \"a;b\"", "exists c"}},
        {"exists \"a\\\";b\"; exists c", {"exists \"a\\\";b\"", "exists c"}},
        {"exists \"a\\\\\"; exists c", {"exists \"a\\\\\"", "exists c"}},
        {"exists a // x; y\n; exists b", {"exists a", "exists b"}},
        {"exists a /* ; */; exists b", {"exists a", "exists b"}},
        {"", {}},
    };
    for (const Case& c : cases) {
        // The history grows with each statement, so without a reset per row it would also hold
        // those of the rows before.
        tovra_host::resetHost();
        MStatus status;
        run(c.text, &status);
        EXPECT_TRUE(status) << c.text;
        EXPECT_EQ(tovra_host::melHistory(), c.statements) << c.text;
    }
}

TEST_F(MelTest, StatementsKeepTheFlagsOfTheirCall)
{
    // The two flags are display and undo, in that order. Both statements split from this text must
    // carry them, which is why the second one, at index 1, is checked.
    ASSERT_TRUE(MGlobal::executeCommand("exists a; exists b", true, false));
    ASSERT_TRUE(MGlobal::executeCommand("exists c", false, true));
    const auto statements = tovra_host::melStatements();
    ASSERT_EQ(statements.size(), 3u);
    EXPECT_EQ(statements[1].text, "exists b");
    EXPECT_TRUE(statements[1].displayed);
    EXPECT_FALSE(statements[1].undoable);
    EXPECT_FALSE(statements[2].displayed);
    EXPECT_TRUE(statements[2].undoable);
}

TEST_F(MelTest, StringLiteralsAreUnescaped)
{
    ASSERT_TRUE(MGlobal::executeCommand("optionVar -sv \"k\" \"a\\\"b\\\\c\\nd;e\""));
    EXPECT_EQ(run("optionVar -q k"), "a\"b\\c\nd;e");
}

TEST_F(MelTest, AFailingStatementStopsTheRest)
{
    MStatus status;
    run("exists a; noSuchThing 1; exists b", &status);
    EXPECT_FALSE(status);
    // The failing statement is itself in the history, because it was attempted; exists b is
    // missing, because it was never reached.
    EXPECT_EQ(tovra_host::melHistory(), (std::vector<std::string>{"exists a", "noSuchThing 1"}));
    EXPECT_TRUE(logHas(tovra_host::LogLine::Kind::Error, "Cannot find procedure \"noSuchThing\"."));
}

TEST_F(MelTest, MalformedStatementsFail)
{
    // In order: an unclosed string, a word starting with a digit, an unfinished argument list, a
    // trailing comma, text after the closing parenthesis, and a variable nobody declared.
    for (const char* text : {"exists \"open", "1abc", "proc(a, ", "proc(a,)", "proc(a) b", "optionVar -q $undeclared"}) {
        tovra_host::clearCapturedLog();
        MStatus status;
        run(text, &status);
        EXPECT_FALSE(status) << text;
        EXPECT_FALSE(tovra_host::capturedLog().empty()) << text;
    }
}

// --- registered commands -----------------------------------------------------------------

struct Seen {
    // The arguments as doIt received them, before MArgDatabase sorts them into flags, arguments
    // and objects.
    std::vector<std::string> words;
    bool query = false;
    int count = 0;
    int number = 0;
    double real = 0.0;
    std::vector<std::string> names;
    std::vector<std::string> objects;
    std::string first;
    bool flagSet = false;
};
// Global because the host makes the command object through creator(), so a test has no instance to
// ask.
Seen g_seen;

// Declares one flag of each argument kind, parses its arguments with that syntax and records the
// outcome in g_seen. Its result depends on the flags: the -name values as strings if there are
// any, otherwise twice the -count value as an integer.
class ProbeCommand : public MPxCommand {
public:
    static void* creator() { return new ProbeCommand; }
    static MSyntax syntax()
    {
        MSyntax s;
        s.addFlag("-c", "-count", MSyntax::kLong);
        s.addFlag("-r", "-real", MSyntax::kDouble);
        s.addFlag("-n", "-name", MSyntax::kString);
        // Without this a second -n would be refused, as the repeated -c is in the bad command
        // lines below.
        s.makeFlagMultiUse("-name");
        s.addFlag("-v", "-verbose");
        // One string is required, and up to two object names may follow it. For "probe x o1 o2"
        // the x is the argument and the other two are objects.
        s.addArg(MSyntax::kString);
        s.setObjectType(MSyntax::kStringObjects, 0, 2);
        s.enableQuery();
        return s;
    }
    MStatus doIt(const MArgList& args) override
    {
        MStatus status;
        MArgDatabase db(syntax(), args, &status);
        // Has to come before g_seen is touched: the test of bad command lines tells a refused line
        // by g_seen being left as it was.
        if (!status)
            return status;
        // Starts from defaults, so flags and names from an earlier probe cannot linger.
        g_seen = Seen();
        for (unsigned int i = 0; i < args.length(); ++i)
            g_seen.words.push_back(args.asString(i).asChar());
        g_seen.query = db.isQuery();
        g_seen.flagSet = db.isFlagSet("-verbose");
        // These lookups mix short and long names, here even without the dash. All the spellings
        // must lead to the flag declared in syntax().
        if (db.isFlagSet("c"))
            db.getFlagArgument("-c", 0, g_seen.number);
        if (db.isFlagSet("-real"))
            db.getFlagArgument("-r", 0, g_seen.real);
        g_seen.count = static_cast<int>(db.numberOfFlagUses("-n"));
        // Each use of a multi-use flag has its own argument list, so the value is at index 0 of
        // list u rather than at index u of one list.
        for (unsigned int u = 0; u < db.numberOfFlagUses("-n"); ++u) {
            MArgList list;
            db.getFlagArgumentList("-name", u, list);
            g_seen.names.push_back(list.asString(0).asChar());
        }
        MString first;
        db.getCommandArgument(0, first);
        g_seen.first = first.asChar();
        MStringArray objects;
        db.getObjects(objects);
        for (unsigned int i = 0; i < objects.length(); ++i)
            g_seen.objects.push_back(objects[i].asChar());
        // Each append adds one element, so two -name flags give a string array of length 2.
        for (const std::string& n : g_seen.names)
            appendToResult(MString(n.c_str()));
        // With no names the result is a plain integer: -c 21 gives 42, and without -c the number
        // stays 0.
        if (g_seen.names.empty())
            setResult(g_seen.number * 2);
        return MS::kSuccess;
    }
};

// Adds the probe command to the reset host for the length of one test.
class CommandTest : public MelTest {
protected:
    void SetUp() override
    {
        MelTest::SetUp();
        ASSERT_TRUE(plugin.registerCommand("probe", ProbeCommand::creator, ProbeCommand::syntax));
    }
    void TearDown() override
    {
        // Deregisters before the base class checks for thread violations, so one caused by the
        // deregistration would be noticed too.
        EXPECT_TRUE(plugin.deregisterCommand("probe"));
        MelTest::TearDown();
    }
    MFnPlugin plugin;
};

TEST_F(CommandTest, FlagsArgumentsAndObjectsReachDoIt)
{
    MStringArray result;
    // The -3 has to be read as the value of -count although it starts with a dash, and 1.5e2 as
    // the double 150.
    ASSERT_TRUE(MGlobal::executeCommand(
        "probe -count -3 -n \"a b\" -name c -v -r 1.5e2 \"first arg\" obj1 obj2", result));
    // Flags keep the spelling the caller used, while quoted text arrives without its quotes as a
    // single word.
    EXPECT_EQ(g_seen.words,
        (std::vector<std::string>{"-count", "-3", "-n", "a b", "-name", "c", "-v", "-r", "1.5e2", "first arg", "obj1",
            "obj2"}));
    EXPECT_EQ(g_seen.number, -3);
    EXPECT_DOUBLE_EQ(g_seen.real, 150.0);
    EXPECT_EQ(g_seen.count, 2);
    EXPECT_EQ(g_seen.names, (std::vector<std::string>{"a b", "c"}));
    EXPECT_TRUE(g_seen.flagSet);
    EXPECT_EQ(g_seen.first, "first arg");
    EXPECT_EQ(g_seen.objects, (std::vector<std::string>{"obj1", "obj2"}));
    ASSERT_EQ(result.length(), 2u);
    EXPECT_EQ(result[0], "a b");
    EXPECT_EQ(result[1], "c");
}

TEST_F(CommandTest, ResultsConvertToTheCallersType)
{
    int i = 0;
    // The x is there because the syntax requires one argument; without it the command would fail
    // before giving a result.
    ASSERT_TRUE(MGlobal::executeCommand("probe -c 21 x", i));
    EXPECT_EQ(i, 42);
    double d = 0;
    ASSERT_TRUE(MGlobal::executeCommand("probe -c 4 x", d));
    EXPECT_DOUBLE_EQ(d, 8.0);
    // A single integer read into an array becomes an array of one element, here 5 * 2 = 10.
    MIntArray ints;
    ASSERT_TRUE(MGlobal::executeCommand("probe -c 5 x", ints));
    ASSERT_EQ(ints.length(), 1u);
    EXPECT_EQ(ints[0], 10);
    // A text result cannot be read as a number.
    EXPECT_FALSE(MGlobal::executeCommand("probe -n abc x", i));
}

TEST_F(CommandTest, QueryModeTakesFlagsWithoutArguments)
{
    // Under -q the -count flag takes no value, so x is left over as the required command argument.
    // Were x taken as the count, the line would fail as "probe -c x" does below.
    ASSERT_TRUE(MGlobal::executeCommand("probe -q -count x"));
    EXPECT_TRUE(g_seen.query);
}

TEST_F(CommandTest, BadCommandLinesFailBeforeDoIt)
{
    const char* cases[] = {
        "probe -bogus x",           // unknown flag
        "probe -c x",               // integer flag argument missing
        "probe -c 1.5 x",           // not an integer
        "probe -r abc x",           // not a number
        "probe -c 1 -count 2 x",    // single-use flag used twice
        "probe",                    // command argument missing
        "probe x o1 o2 o3",         // too many objects
        "probe -e x",               // edit not enabled
        "probe(1)",                 // a command is not a procedure
    };
    for (const char* text : cases) {
        g_seen = Seen();
        // A marker that lasts as long as nobody writes g_seen. ProbeCommand resets g_seen right
        // after a successful parse, so a line that got through would wipe it.
        g_seen.first = "untouched";
        tovra_host::clearCapturedLog();
        EXPECT_FALSE(MGlobal::executeCommand(text)) << text;
        EXPECT_EQ(g_seen.first, "untouched") << text;
        EXPECT_FALSE(tovra_host::capturedLog().empty()) << text;
    }
}

TEST_F(MelTest, SyntaxRefusesDuplicateFlagsAndBadTypes)
{
    MSyntax s;
    // One flag with two arguments of different types, read back below by their index.
    EXPECT_TRUE(s.addFlag("-a", "-alpha", MSyntax::kLong, MSyntax::kString));
    // A clash in either name is enough to refuse a flag: here the short one, in the next line the
    // long one.
    EXPECT_FALSE(s.addFlag("-a", "-another"));
    EXPECT_FALSE(s.addFlag("-b", "-alpha"));
    // kLastArgType marks the end of the enumeration and is not a type an argument can have.
    EXPECT_FALSE(s.addArg(MSyntax::kLastArgType));
    EXPECT_FALSE(s.makeFlagMultiUse("-nothing"));
    MArgList args;
    args.addArg(MString("-alpha"));
    // Added as an integer, not as text, so the parser must cope with a list of mixed types.
    args.addArg(7);
    args.addArg(MString("seven"));
    MStatus status;
    MArgDatabase db(s, args, &status);
    ASSERT_TRUE(status);
    int n = 0;
    MString text;
    EXPECT_TRUE(db.getFlagArgument("a", 0, n));
    EXPECT_EQ(n, 7);
    EXPECT_TRUE(db.getFlagArgument("-alpha", 1, text));
    EXPECT_EQ(text, "seven");
    // Argument 1 is the text seven, which cannot be read as an integer.
    EXPECT_FALSE(db.getFlagArgument("-alpha", 1, n));
    // The flag has arguments 0 and 1, so index 2 is past the end.
    EXPECT_FALSE(db.getFlagArgument("-alpha", 2, text));
    // Counts flags, not words: the list has three entries but one flag.
    EXPECT_EQ(db.numberOfFlagsUsed(), 1u);
}

// --- built-in queries --------------------------------------------------------------------

TEST_F(MelTest, FileQueriesAnswerTheSceneName)
{
    // After a reset the scene has no name, and the query answers with empty text.
    EXPECT_EQ(run("file -q -sn"), "");
    ASSERT_TRUE(MGlobal::executeCommand("file -rename \"/work/a/b.ma\""));
    EXPECT_EQ(run("file -q -sn"), "/work/a/b.ma");
    // The short form keeps just the last part of the path: /work/a/b.ma becomes b.ma.
    EXPECT_EQ(run("file -q -sn -shn"), "b.ma");
    EXPECT_EQ(run("file -query -sceneName -shortName"), "b.ma");
}

TEST_F(MelTest, CurrentUnitAnswersShortAndFullNames)
{
    EXPECT_EQ(run("currentUnit -query -linear -fullName"), "centimeter");
    EXPECT_EQ(run("currentUnit -q -l"), "cm");
    EXPECT_EQ(run("currentUnit -query -time -fullName"), "film");
    // Both units change in one statement, each flag taking the word that follows it.
    ASSERT_TRUE(MGlobal::executeCommand("currentUnit -linear in -time ntscf"));
    EXPECT_EQ(run("currentUnit -query -linear -fullName"), "inch");
    EXPECT_EQ(run("currentUnit -query -time -fullName"), "ntscf");
    // Texts the host does not know are kept, for tests of the fallbacks.
    ASSERT_TRUE(MGlobal::executeCommand("currentUnit -linear furlong"));
    EXPECT_EQ(run("currentUnit -query -linear -fullName"), "furlong");
}

TEST_F(MelTest, ColorManagementPrefsAnswerFlagsAndTexts)
{
    struct Case {
        const char* flag;
        const char* value;
        const char* answer;
    };
    // Switches accept words such as false, true and off but answer 0 or 1; text settings come back
    // unchanged, without the quotes they were set with.
    const Case cases[] = {
        {"-cmEnabled", "false", "0"},
        {"-cmConfigFileEnabled", "true", "1"},
        {"-outputTransformEnabled", "off", "0"},
        {"-configFilePath", "\"/cfg/config.ocio\"", "/cfg/config.ocio"},
        {"-renderingSpaceName", "\"scene-linear Rec.709-sRGB\"", "scene-linear Rec.709-sRGB"},
        {"-displayName", "\"P3\"", "P3"},
        {"-viewName", "\"Raw\"", "Raw"},
    };
    for (const Case& c : cases) {
        // Starting with an MString makes each + a string concatenation; two plain char pointers
        // cannot be added.
        ASSERT_TRUE(MGlobal::executeCommand(MString("colorManagementPrefs -edit ") + c.flag + " " + c.value)) << c.flag;
        MStringArray answer;
        ASSERT_TRUE(MGlobal::executeCommand(MString("colorManagementPrefs -query ") + c.flag, answer)) << c.flag;
        ASSERT_EQ(answer.length(), 1u) << c.flag;
        EXPECT_EQ(answer[0], c.answer) << c.flag;
    }
    // Neither 0 nor 1, so the value checked below must have come from the query. It expects the
    // true that the loop stored for this preference.
    int enabled = -1;
    ASSERT_TRUE(MGlobal::executeCommand("colorManagementPrefs -query -cmConfigFileEnabled", enabled));
    EXPECT_EQ(enabled, 1);
    EXPECT_FALSE(MGlobal::executeCommand("colorManagementPrefs -query -noSuchPref"));
}

TEST_F(MelTest, OptionVarsHoldTypedValues)
{
    int exists = -1;
    ASSERT_TRUE(MGlobal::executeCommand("optionVar -ex renderViewTestResolution", exists));
    EXPECT_EQ(exists, 0);
    int i = -1;
    // A variable never set answers 0, as in the host.
    ASSERT_TRUE(MGlobal::executeCommand("optionVar -query renderViewTestResolution;", i));
    EXPECT_EQ(i, 0);
    EXPECT_FALSE(logHas(tovra_host::LogLine::Kind::Error, "optionVar"));
    // Sets an integer, a double and a string in one statement; each flag takes a name and a value.
    ASSERT_TRUE(MGlobal::executeCommand("optionVar -iv renderViewTestResolution 4 -fv ev 1.25 -sv s \"x y\""));
    ASSERT_TRUE(MGlobal::executeCommand("optionVar -exists renderViewTestResolution", exists));
    EXPECT_EQ(exists, 1);
    ASSERT_TRUE(MGlobal::executeCommand("optionVar -query renderViewTestResolution;", i));
    EXPECT_EQ(i, 4);
    double d = 0;
    ASSERT_TRUE(MGlobal::executeCommand("optionVar -q ev", d));
    EXPECT_DOUBLE_EQ(d, 1.25);
    EXPECT_EQ(run("optionVar -q s"), "x y");
    // The value must parse as an integer, and the statement fails when it does not.
    EXPECT_FALSE(MGlobal::executeCommand("optionVar -iv n notANumber"));
    ASSERT_TRUE(MGlobal::executeCommand("optionVar -rm ev"));
    ASSERT_TRUE(MGlobal::executeCommand("optionVar -ex ev", exists));
    EXPECT_EQ(exists, 0);
}

TEST_F(MelTest, FileInfoStoresAndAnswersArrays)
{
    MStringArray answer;
    // A key that was never stored is no error: the query succeeds with an empty array.
    ASSERT_TRUE(MGlobal::executeCommand("fileInfo -q tovraVersion;", answer));
    EXPECT_EQ(answer.length(), 0u);
    ASSERT_TRUE(MGlobal::executeCommand("fileInfo tovraVersion 20200620"));
    ASSERT_TRUE(MGlobal::executeCommand("fileInfo \"other\" \"x\""));
    ASSERT_TRUE(MGlobal::executeCommand("fileInfo -q tovraVersion;", answer));
    ASSERT_EQ(answer.length(), 1u);
    EXPECT_EQ(answer[0].asInt(), 20200620);
    // Storing a key again replaces its value and adds no second entry, which the length of 4 below
    // depends on.
    ASSERT_TRUE(MGlobal::executeCommand("fileInfo tovraVersion 20210101"));
    // Without a key the query answers all entries as one flat list of keys and values:
    // tovraVersion, 20210101, other, x.
    ASSERT_TRUE(MGlobal::executeCommand("fileInfo -q", answer));
    ASSERT_EQ(answer.length(), 4u);
    EXPECT_EQ(answer[1], "20210101");
    EXPECT_EQ(answer[2], "other");
    EXPECT_FALSE(MGlobal::executeCommand("fileInfo onlyKey"));
}

TEST_F(MelTest, ExistsKnowsCommandsAndProcedures)
{
    tovra_host::declareMelProcedure("declaredOne", 0);
    struct Case {
        const char* name;
        int answer;
    };
    // One built-in command, one declared procedure and one unknown name. The statement succeeds
    // for all three; the answer is in the result, not in the status.
    for (const Case& c : {Case{"optionVar", 1}, Case{"declaredOne", 1}, Case{"nothingHere", 0}}) {
        int answer = -1;
        ASSERT_TRUE(MGlobal::executeCommand(MString("exists ") + c.name, answer));
        EXPECT_EQ(answer, c.answer) << c.name;
    }
}

TEST_F(MelTest, InjectedFailuresReachOneCommand)
{
    // The last argument limits the failure to statements of currentUnit, and the count of 1 is
    // used up by the first of them. The exists statement is therefore untouched, and the repeated
    // query succeeds.
    tovra_host::injectFailure("MGlobal::executeCommand", MS::kFailure, 1, 0, "currentUnit");
    EXPECT_FALSE(MGlobal::executeCommand("currentUnit -query -linear -fullName"));
    EXPECT_TRUE(MGlobal::executeCommand("exists a"));
    EXPECT_TRUE(MGlobal::executeCommand("currentUnit -query -linear -fullName"));
}

// Uses no fixture, because MelTest::TearDown would fail on the very violation this test is meant
// to cause.
TEST(MelThreads, MelOffTheMainThreadIsAViolation)
{
    tovra_host::resetHost();
    std::thread worker([] { MGlobal::executeCommand("exists a"); });
    // The worker must have finished before the violations are read, or the check could run ahead
    // of it.
    worker.join();
    EXPECT_FALSE(tovra_host::threadViolations().empty());
    // Clears the violation so it does not stay in the host's state after this test.
    tovra_host::resetHost();
}

// A command that runs MEL itself: the inner result must not clobber its own.
class OuterCommand : public MPxCommand {
public:
    static void* creator() { return new OuterCommand; }
    MStatus doIt(const MArgList&) override
    {
        appendToResult("first");
        int inner = 0;
        // probe answers 2 * 2 = 4 while this command already holds "first" in its own result. The
        // appended text becomes "after 4", and "first" must still be there.
        MGlobal::executeCommand("probe -c 2 x", inner);
        appendToResult(MString("after ") + inner);
        return MS::kSuccess;
    }
};

TEST_F(CommandTest, NestedCommandsKeepTheirOwnResults)
{
    // Relies on the fixture's probe command being registered, since outer runs it from within
    // doIt.
    ASSERT_TRUE(plugin.registerCommand("outer", OuterCommand::creator));
    MStringArray result;
    ASSERT_TRUE(MGlobal::executeCommand("outer", result));
    ASSERT_EQ(result.length(), 2u);
    EXPECT_EQ(result[0], "first");
    EXPECT_EQ(result[1], "after 4");
    EXPECT_TRUE(plugin.deregisterCommand("outer"));
}

// A command answering a whole string array at once: the array replaces what
// the result held, and an empty array is still a string array.
class ListCommand : public MPxCommand {
public:
    static void* creator() { return new ListCommand; }
    MStatus doIt(const MArgList& args) override
    {
        // Gives the result something to lose: were setResult(list) to add to it, the 7 would show
        // up as an extra element.
        appendToResult(7);
        MStringArray list;
        for (unsigned int i = 0; i < args.length(); ++i)
            list.append(args.asString(i));
        setResult(list);
        return MS::kSuccess;
    }
};

TEST_F(CommandTest, AStringArrayResultReplacesTheResultWhole)
{
    ASSERT_TRUE(plugin.registerCommand("listOf", ListCommand::creator));
    MStringArray result;
    ASSERT_TRUE(MGlobal::executeCommand("listOf \"a b\" c", result));
    ASSERT_EQ(result.length(), 2u);
    EXPECT_EQ(result[0], "a b");
    EXPECT_EQ(result[1], "c");
    // Filled beforehand, so a length of 0 shows that the empty result overwrote the caller's array
    // rather than leaving it alone.
    MStringArray none(1, MString("left over"));
    ASSERT_TRUE(MGlobal::executeCommand("listOf", none));
    EXPECT_EQ(none.length(), 0u);
    EXPECT_TRUE(plugin.deregisterCommand("listOf"));
}

// --- progress bar --------------------------------------------------------------------------

TEST_F(MelTest, ProgressBarRunsAndIsCancelledFromAnotherThread)
{
    ASSERT_TRUE(MGlobal::executeCommand(
        "progressBar -e -beginProgress -isInterruptable true -status \"Exporting\" -max 100 $gMainProgressBar"));
    ASSERT_TRUE(MGlobal::executeCommand("progressBar -e -progress 50 $gMainProgressBar"));
    // A copy of the state at this moment; the commands that follow do not change it, so the last
    // check asks the host again.
    tovra_host::ProgressBarState bar = tovra_host::progressBarState();
    EXPECT_TRUE(bar.active);
    EXPECT_TRUE(bar.interruptable);
    EXPECT_EQ(bar.progress, 50);
    EXPECT_EQ(bar.status, "Exporting");
    int cancelled = -1;
    ASSERT_TRUE(MGlobal::executeCommand("progressBar -q -isCancelled $gMainProgressBar", cancelled));
    EXPECT_EQ(cancelled, 0);

    std::thread user([] { tovra_host::cancelProgressBar(); });
    // Joining first makes sure the cancel has happened before the query below. TearDown also
    // requires that this call from another thread is no violation.
    user.join();
    ASSERT_TRUE(MGlobal::executeCommand("progressBar -q -isCancelled $gMainProgressBar", cancelled));
    EXPECT_EQ(cancelled, 1);
    // Beginning again does not clear a cancel; ending does.
    ASSERT_TRUE(MGlobal::executeCommand("progressBar -e -beginProgress $gMainProgressBar"));
    ASSERT_TRUE(MGlobal::executeCommand("progressBar -q -isCancelled $gMainProgressBar", cancelled));
    EXPECT_EQ(cancelled, 1);
    ASSERT_TRUE(MGlobal::executeCommand("progressBar -e -endProgress $gMainProgressBar"));
    ASSERT_TRUE(MGlobal::executeCommand("progressBar -q -isCancelled $gMainProgressBar", cancelled));
    EXPECT_EQ(cancelled, 0);
    EXPECT_FALSE(tovra_host::progressBarState().active);
}

TEST_F(MelTest, ProgressBarNeedsTheMainBarAndClampsProgress)
{
    // Two ways to miss the main bar: a name that is not the main bar's, and a variable that is not
    // declared.
    EXPECT_FALSE(MGlobal::executeCommand("progressBar -e -progress 5 someOtherBar"));
    EXPECT_FALSE(MGlobal::executeCommand("progressBar -e -progress 5 $gUndeclared"));
    ASSERT_TRUE(MGlobal::executeCommand("progressBar -e -beginProgress -max 100 $gMainProgressBar"));
    // 250 is above the maximum of 100 set at the start, so the progress stops at 100 and the
    // command still succeeds.
    ASSERT_TRUE(MGlobal::executeCommand("progressBar -e -progress 250 $gMainProgressBar"));
    EXPECT_EQ(tovra_host::progressBarState().progress, 100);
}

// The host's README names every command the host offers in its list
// ("Commands: `addAttr`, ..."), no other, and writes out each one's use.
TEST(MelCommands, TheHostReadmeListsAndDescribesEveryCommandItOffers)
{
    // The macro holds the path of the README. If the file cannot be opened, the assertion below
    // prints that path.
    std::ifstream in(TOVRA_HOST_README);
    ASSERT_TRUE(in) << TOVRA_HOST_README;
    std::stringstream text;
    text << in.rdbuf();
    const std::string readme = text.str();
    // The leading line break ties the match to the start of a line, so the same word within a
    // sentence is not taken for the list.
    const std::size_t from = readme.find("\nCommands: ");
    ASSERT_NE(from, std::string::npos);
    // The list runs to the next blank line. If there is none, npos minus from is still larger than
    // what remains, and substr stops at the end of the text.
    const std::string list = readme.substr(from, readme.find("\n\n", from) - from);
    std::vector<std::string> listed;
    for (std::size_t open = list.find('`'); open != std::string::npos; open = list.find('`', open + 1)) {
        const std::size_t close = list.find('`', open + 1);
        ASSERT_NE(close, std::string::npos) << list;
        listed.push_back(list.substr(open + 1, close - open - 1));
        // Continues after the closing backtick; otherwise it would be taken for the next opening
        // one, and the text between two names would be listed as a name.
        open = close;
    }
    // Compares whole vectors, so the README must give the names in the host's order too, and a
    // name listed twice fails.
    EXPECT_EQ(listed, tovra_host::melCommandNames()) << list;
    // Beside the list, each command's use is written out: `NAME FLAGS...` or `NAME`.
    const std::string described = readme.substr(0, from) + readme.substr(from + list.size());
    // The name must be followed by a blank or a backtick. A search for the bare beginning would
    // let the description of fileInfo stand in for that of file.
    for (const std::string& name : tovra_host::melCommandNames())
        EXPECT_TRUE(described.find("`" + name + " ") != std::string::npos
            || described.find("`" + name + "`") != std::string::npos)
            << name << " is not described";
}

} // namespace
