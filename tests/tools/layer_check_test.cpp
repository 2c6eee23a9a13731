// layer_check on small engine and host trees made here (a back edge fails and
// names its place, an allowed one passes, a loop of host units fails and names
// its files) and on the real engine and host layer, which pass.

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace {

namespace fs = std::filesystem;

// The outcome of one run of the checker, passed from runCheck to the test that asked for it. Each
// test lays out a small tree (or points at the real one), runs the checker as a separate process
// and compares exit status and printed text. Most expectations also stream the output, so a
// failing test shows what the checker said.
struct CheckResult {
    int status = -1; // exit status; -1 when the check did not exit normally
    std::string output;
};

// Runs the checker through the shell and collects all it prints. An empty mode adds no argument,
// which selects the check by folder; "--units" goes before the two paths.
CheckResult runCheck(const fs::path& engine, const fs::path& layers, const std::string& mode = "")
{
    // The single quotes keep a path with spaces as one argument. Joining stderr to stdout lets
    // tests also see messages about unreadable input.
    const std::string command = std::string("'") + TOVRA_LAYER_CHECK + "' " + (mode.empty() ? "" : mode + " ") +
                                "'" + engine.string() + "' '" + layers.string() + "' 2>&1";
    CheckResult run;
    FILE* pipe = popen(command.c_str(), "r");
    // The status stays -1 here, which no test expects, so a check that could not start fails its
    // test.
    if (pipe == nullptr)
        return run;
    char buffer[4096];
    // Reading to the end before pclose keeps the child from blocking on a full pipe or writing to
    // a closed one.
    for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;)
        run.output.append(buffer, n);
    // pclose waits for the child and gives a wait status, not the exit code, so the code has to be
    // unpacked. A shell ended by a signal leaves -1.
    const int status = pclose(pipe);
    if (status != -1 && WIFEXITED(status))
        run.status = WEXITSTATUS(status);
    return run;
}

// Creates missing folders and replaces an existing file, which is how tests swap in their own
// layers file. The temporary stream closes at the end of the statement, so the text is written out
// before the checker starts.
void write(const fs::path& file, const std::string& text)
{
    fs::create_directories(file.parent_path());
    std::ofstream(file) << text;
}

// A two-folder engine in which high includes low, as its order allows.
class LayerCheck : public ::testing::Test {
protected:
    void SetUp() override
    {
        const std::string test = ::testing::UnitTest::GetInstance()->current_test_info()->name();
        // Test name and process id keep tests that run at the same time out of each other's trees.
        root = fs::path(::testing::TempDir()) / ("layer_check_" + test + "_" + std::to_string(getpid()));
        // Clears what an interrupted run with the same process id may have left; a stray source
        // would change the counts.
        fs::remove_all(root);
        engine = root / "engine";
        layers = root / "layers.txt";
        write(engine / "low" / "a.h", "#pragma once\n");
        write(engine / "high" / "b.h", "#pragma once\n\n#include \"engine/low/a.h\"\n");
        write(engine / "high" / "b.cpp", "#include \"engine/high/b.h\"\n\n#include \"engine/low/a.h\"\n");
        write(layers, "# lowest first\nlow\nhigh\n");
    }
    void TearDown() override { fs::remove_all(root); }

    // low/bad.cpp, whose third line includes a header of high.
    void addBackEdge()
    {
        write(engine / "low" / "bad.cpp", "#include \"engine/low/a.h\"\n\n#include \"engine/high/b.h\"\n");
    }

    fs::path root;
    fs::path engine;
    fs::path layers;
};

TEST_F(LayerCheck, DownwardIncludesPass)
{
    const CheckResult run = runCheck(engine, layers);
    EXPECT_EQ(run.status, 0) << run.output;
    // b.h has one include and b.cpp two. The one from b.cpp to b.h stays inside its folder but is
    // counted too, giving 3.
    EXPECT_NE(run.output.find("3 includes of 3 files follow the order of 2 folders"), std::string::npos)
        << run.output;
}

TEST_F(LayerCheck, BackEdgeFailsAndNamesItsLine)
{
    addBackEdge();
    const CheckResult run = runCheck(engine, layers);
    EXPECT_EQ(run.status, 1) << run.output;
    const std::string expected =
        (engine / "low" / "bad.cpp").string() + ":3: engine/low includes engine/high, which lies above it\n";
    EXPECT_NE(run.output.find(expected), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("1 offence(s)"), std::string::npos) << run.output;
}

TEST_F(LayerCheck, CommentedOutIncludeIsNoEdge)
{
    write(engine / "low" / "note.h", "#pragma once\n// #include \"engine/high/b.h\"\n");
    EXPECT_EQ(runCheck(engine, layers).status, 0);
}

TEST_F(LayerCheck, AllowedBackEdgePasses)
{
    addBackEdge();
    write(layers, "low\nhigh\n# why it may\nallow engine/low/bad.cpp engine/high/b.h\n");
    const CheckResult run = runCheck(engine, layers);
    EXPECT_EQ(run.status, 0) << run.output;
}

TEST_F(LayerCheck, UnusedAllowanceFails)
{
    write(layers, "low\nhigh\nallow engine/low/bad.cpp engine/high/b.h\n");
    const CheckResult run = runCheck(engine, layers);
    EXPECT_EQ(run.status, 1) << run.output;
    EXPECT_NE(run.output.find(layers.string() + ":3: no longer needed"), std::string::npos) << run.output;
}

// Covers both ways to meet an unlisted folder: a source lying in one, and an include naming one.
// The folder is taken from the include's text, so engine/ghost need not exist.
TEST_F(LayerCheck, FolderOutsideTheOrderFails)
{
    write(engine / "extra" / "c.h", "#pragma once\n");
    write(engine / "low" / "d.h", "#pragma once\n#include \"engine/ghost/e.h\"\n");
    const CheckResult run = runCheck(engine, layers);
    EXPECT_EQ(run.status, 1) << run.output;
    EXPECT_NE(run.output.find("engine/extra has no place in the layer order"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("d.h:2: engine/low includes engine/ghost, which has no place in the layer order"),
              std::string::npos)
        << run.output;
}

TEST_F(LayerCheck, OrderedFolderMissingFromTheTreeFails)
{
    write(layers, "low\nmiddle\nhigh\n");
    const CheckResult run = runCheck(engine, layers);
    EXPECT_EQ(run.status, 1) << run.output;
    EXPECT_NE(run.output.find("engine/middle is in the layer order but not in"), std::string::npos) << run.output;
}

// A missing layers file and a level named twice both stop the check with 2, apart from the 1 that
// means offences were found.
TEST_F(LayerCheck, UnreadableOrderIsAnError)
{
    EXPECT_EQ(runCheck(engine, root / "missing.txt").status, 2);
    write(layers, "low\nlow\n");
    EXPECT_EQ(runCheck(engine, layers).status, 2);
}

TEST(LayerCheckEngine, TheEngineFollowsItsOrder)
{
    const fs::path source = TOVRA_SOURCE_DIR;
    const CheckResult run = runCheck(source / "engine", source / "engine" / "layers.txt");
    EXPECT_EQ(run.status, 0) << run.output;
}

// ---- the host layer, by unit ----

struct HostCase {
    // Becomes part of the test's name and of its temporary folder, so it must be unique and hold
    // only letters, digits and underscores.
    const char* name;
    std::vector<std::pair<std::string, std::string>> files; // added to the host tree: path, text
    const char* layers;                                      // replaces the order when set
    int status;
    std::vector<std::string> expected; // each found in the output; "HOST/" is the tree's path
};

// GoogleTest finds this by argument lookup and prints the case's name in place of its raw bytes.
void PrintTo(const HostCase& c, std::ostream* out) { *out << c.name; }

// A host tree of three levels: shared units, an exporter folder on them and a
// unit on the exporter; the host API's headers are no files of the tree.
const char* const kHostLayers = "# lowest first\nsrc\nsrc/exporter\nsrc/top\n";

// In the first case base.cpp, walk.h and top.cpp give one include each; maya/MPlug.h names no file
// of the tree and is not counted. In the loop case a.h includes b.h, but only b.cpp includes a.h:
// the loop closes because b.h and b.cpp are one unit, src/b. All of it lies within level src, so
// the loop is the single offence.
const HostCase kHostCases[] = {
    {"DownwardIncludesPass", {}, nullptr, 0, {"3 includes of 4 files follow the order of 3 levels, in no loop"}},
    {"LoopWithinALevelFailsAndNamesItsFiles",
     {{"src/a.h", "#pragma once\n#include \"src/b.h\"\n"},
      {"src/b.h", "#pragma once\n"},
      {"src/b.cpp", "#include \"src/b.h\"\n\n#include \"src/a.h\"\n"}},
     nullptr,
     1,
     {"include loop: src/a -> src/b -> src/a\n  HOST/src/a.h:2: includes src/b.h\n"
      "  HOST/src/b.cpp:3: includes src/a.h\n",
      "1 offence(s)"}},
    {"IncludeAboveItsLevelFails",
     {{"src/low.cpp", "#include \"src/base.h\"\n#include \"src/exporter/walk.h\"\n"}},
     nullptr,
     1,
     {"HOST/src/low.cpp:2: src/low includes src/exporter/walk.h, which lies above it\n", "1 offence(s)"}},
    {"AllowedIncludeAboveItsLevelPasses",
     {{"src/low.cpp", "#include \"src/exporter/walk.h\"\n"}},
     "src\nsrc/exporter\nsrc/top\nallow src/low.cpp src/exporter/walk.h\n",
     0,
     {"in no loop"}},
    {"UnusedAllowanceFails",
     {},
     "src\nsrc/exporter\nsrc/top\nallow src/low.cpp src/exporter/walk.h\n",
     1,
     {":4: no longer needed"}},
    {"FileOutsideTheOrderFails",
     {{"extra/c.h", "#pragma once\n"}},
     nullptr,
     1,
     {"HOST/extra/c.h: extra/c has no place in the layer order"}},
    {"LevelMissingFromTheTreeFails", {}, "src\nsrc/middle\nsrc/exporter\nsrc/top\n", 1,
     {"src/middle is in the layer order but not in"}},
};

class HostLayerCheck : public ::testing::TestWithParam<HostCase> {
protected:
    void SetUp() override
    {
        // All cases share one test body, so the case's name tells their folders apart.
        root = fs::path(::testing::TempDir()) / ("layer_check_host_" + std::string(GetParam().name) + "_" +
                                                 std::to_string(getpid()));
        fs::remove_all(root);
        host = root / "host";
        layers = root / "layers.txt";
        write(host / "src" / "base.h", "#pragma once\n");
        write(host / "src" / "base.cpp", "#include \"src/base.h\"\n");
        write(host / "src" / "exporter" / "walk.h", "#pragma once\n#include \"src/base.h\"\n");
        write(host / "src" / "top.cpp", "#include \"src/exporter/walk.h\"\n#include <maya/MPlug.h>\n");
        write(layers, kHostLayers);
    }
    void TearDown() override { fs::remove_all(root); }

    fs::path root;
    fs::path host;
    fs::path layers;
};

TEST_P(HostLayerCheck, ReportsAsTheCaseSays)
{
    const HostCase& c = GetParam();
    // The case's files join the tree that SetUp made; a path already there would be overwritten.
    for (const auto& [path, text] : c.files)
        write(host / path, text);
    if (c.layers != nullptr)
        write(layers, c.layers);
    const CheckResult run = runCheck(host, layers, "--units");
    EXPECT_EQ(run.status, c.status) << run.output;
    // Taken by copy, because the placeholder is replaced in place.
    for (std::string expected : c.expected) {
        // One text may hold several placeholders, as the loop case does. Each search starts again
        // from the front, so the inserted path must not itself contain "HOST/".
        for (std::size_t at; (at = expected.find("HOST/")) != std::string::npos;)
            expected.replace(at, 5, host.string() + "/");
        EXPECT_NE(run.output.find(expected), std::string::npos) << expected << "\n" << run.output;
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, HostLayerCheck, ::testing::ValuesIn(kHostCases),
                         [](const ::testing::TestParamInfo<HostCase>& info) { return info.param.name; });

TEST(LayerCheckHost, TheHostLayerFollowsItsOrder)
{
    const fs::path source = TOVRA_SOURCE_DIR;
    const CheckResult run = runCheck(source / "maya", source / "maya" / "layers.txt", "--units");
    EXPECT_EQ(run.status, 0) << run.output;
}

// The architecture page lists the engine's folders in the order of
// engine/layers.txt, one table row each ("| `runtime/` | ...").
TEST(LayerCheckEngine, TheArchitecturePageListsTheOrder)
{
    const fs::path source = TOVRA_SOURCE_DIR;
    std::vector<std::string> order;
    std::ifstream layers(source / "engine" / "layers.txt");
    for (std::string line; std::getline(layers, line);) {
        // Without a '#', find gives npos and substr keeps the whole line.
        std::istringstream words(line.substr(0, line.find('#')));
        std::string first;
        std::string more;
        // Exactly one word marks a level; blank lines have none and allowances three.
        if (words >> first && !(words >> more))
            order.push_back(first);
    }
    std::vector<std::string> listed;
    std::ifstream page(source / "docs" / "architecture.md");
    for (std::string line; std::getline(page, line);) {
        const std::string start = "| `";
        const auto end = line.find("/` |");
        // For "| `runtime/` | ..." the start is 3 characters long and end is 10, which leaves
        // "runtime".
        if (line.compare(0, start.size(), start) == 0 && end != std::string::npos)
            listed.push_back(line.substr(start.size(), end - start.size()));
    }
    // Two unreadable files would give two empty lists that compare equal; this keeps that from
    // passing.
    EXPECT_FALSE(order.empty());
    EXPECT_EQ(listed, order);
}

} // namespace
