// The complexIor node: presets from the built-in tables, files, inline data,
// coefficient tables, the preview colour and the failures it reports.

#include "nodes_test_support.h"

#include <filesystem>
#include <fstream>
#include <string>

#include <unistd.h>

#include <tovra_sdk/builtin_spectra.h>

#include "spectral/complex_ior_node.h"

namespace nodes_test {
namespace {

using namespace ox::nodes;
namespace fs = std::filesystem;

// Gives a test its own directory on disk for as long as the object lives. The destructor deletes
// it with all its content, so a node must have read its files before the object leaves scope.
class TempDir {
public:
    TempDir()
    {
        // The counter is shared by all instances in the process and rises before use, so names end
        // in _1, _2 and so on. The process id in front keeps test binaries running at the same
        // time apart.
        static int serial = 0;
        path = fs::temp_directory_path() /
               ("tovra_complex_ior_" + std::to_string(getpid()) + "_" + std::to_string(++serial));
        fs::create_directories(path);
    }
    ~TempDir()
    {
        // The overload taking an error code reports a failed removal through ec instead of
        // throwing. An exception leaving a destructor would end the test run.
        std::error_code ec;
        fs::remove_all(path, ec);
    }
    void write(const std::string& name, const std::string& content) const
    {
        // The stream is a temporary, destroyed at the end of this statement, so the content is
        // flushed and closed before a node opens the file. Binary mode keeps line ends as given.
        std::ofstream(path / name, std::ios::binary) << content;
    }
    fs::path path;
};

// The buffer holds exactly the given samples, as (wavelength, value) doubles.
void expectBuffer(const ox::BufRef& b, const ox::ds::Vector<ox::math::VecT<2, double>>& want, const char* what)
{
    // A fatal assertion leaves only this helper, not the calling test. It has to come before the
    // loop, which would otherwise index past a shorter buffer.
    ASSERT_EQ(b.count, want.size()) << what;
    // For an empty curve just the null pointer is required; type and stride are left unchecked.
    if (want.empty()) {
        EXPECT_EQ(b.ptr, nullptr) << what;
        return;
    }
    EXPECT_EQ(b.type, ox::DataType::Vec2d) << what;
    // Two 8-byte doubles per sample, with no padding between samples.
    EXPECT_EQ(b.stride, 16u) << what;
    EXPECT_EQ(b.offset, 0u) << what;
    EXPECT_FALSE(b.takeOwnership) << what;
    // Read as a flat array, sample i sits at 2i and 2i + 1: sample 3 is p[6] and p[7]. The
    // comparison is exact, so the node must pass the table on without rounding or rescaling.
    const auto* p = static_cast<const double*>(b.ptr);
    for (size_t i = 0; i < want.size(); ++i) {
        EXPECT_EQ(p[2 * i], want[i].x) << what << " " << i;
        EXPECT_EQ(p[2 * i + 1], want[i].y) << what << " " << i;
    }
}

void expectColor(const Rgba& got, const Rgba& want, const std::string& what)
{
    EXPECT_DOUBLE_EQ(got.r, want.r) << what;
    EXPECT_DOUBLE_EQ(got.g, want.g) << what;
    EXPECT_DOUBLE_EQ(got.b, want.b) << what;
    EXPECT_DOUBLE_EQ(got.a, want.a) << what;
}

// Expected for unknown names as well as for data read successfully, so grey alone does not tell
// success from failure. The tests pair it with sample counts or log checks.
const Rgba kGrey(0.5, 0.5, 0.5, 1);

// No error and no warning, apart from the node definitions' complaint about a
// type value outside their enumeration (they list fewer presets than the node
// reads).
bool quiet(const LogCapture& log)
{
    if (!log.errors().empty())
        return false;
    for (const std::string& w : log.warnings())
        if (w.find("non-existent enum value") == std::string::npos)
            return false;
    return true;
}

// hasN and hasK state outright which curves exist. The buffers are compared with the library's own
// lookup, and without these flags an empty table would match an empty buffer and pass.
struct PresetCase {
    const char* type;
    bool hasN;
    bool hasK;
    Rgba color;
};

const PresetCase kPresets[] = {
    {"gold", true, true, {0.982, 0.624, 0.227, 1}},
    {"copper", true, true, {0.991, 0.651, 0.418, 1}},
    {"soda_lime_bronze", true, true, {0.73, 0.44, 0.1, 1}},
    {"quartz", true, false, {0.5, 0.5, 0.5, 1}},
    {"sapphire", true, false, {0.3, 0.3, 0.6, 1}},
    {"propane", true, true, {0.3, 0.3, 0.3, 1}},
    {"Gold", false, false, {0.5, 0.5, 0.5, 1}}, // names compare exactly
    {"unobtainium", false, false, {0.5, 0.5, 0.5, 1}},
    {"path", false, false, {0.5, 0.5, 0.5, 1}}, // no path set: nothing to read
    {"data", false, false, {0.5, 0.5, 0.5, 1}},
};

TEST(ComplexIorNode, PresetsComeFromTheBuiltInTables)
{
    for (const PresetCase& c : kPresets) {
        // Declared before the node, so it is destroyed after it and spans the node's whole life.
        LogCapture log;
        NodeScope n("complexIor");
        ASSERT_TRUE(n.in("type").setString(String(c.type))) << c.type;
        ASSERT_TRUE(n.prep()) << c.type;
        const auto wantN = ox::tovra::namedIorN(String(c.type));
        const auto wantK = ox::tovra::namedIorK(String(c.type));
        EXPECT_EQ(!wantN.empty(), c.hasN) << c.type;
        EXPECT_EQ(!wantK.empty(), c.hasK) << c.type;
        expectBuffer(n.out("outIorN").asBuffer(), wantN, c.type);
        expectBuffer(n.out("outIorK").asBuffer(), wantK, c.type);
        expectColor(n.out("outColor").asRgba(), c.color, c.type);
        // The average is the plain mean of the three channels, without luminance weights: gold
        // gives (0.982 + 0.624 + 0.227) / 3 = 0.611, and outRInv gives 1 - 0.982 = 0.018.
        EXPECT_DOUBLE_EQ(n.out("outAverage").asReal(), (c.color.r + c.color.g + c.color.b) / 3) << c.type;
        EXPECT_DOUBLE_EQ(n.out("outRInv").asReal(), 1 - c.color.r) << c.type;
        EXPECT_FALSE(n.out("outHaveTabulatedData").asBool()) << c.type;
        EXPECT_EQ(n.out("outErcCols").asUInt(), 0u) << c.type;
        EXPECT_EQ(n.out("outErc").asBuffer().count, 0u) << c.type;
        EXPECT_TRUE(quiet(log)) << c.type;
    }
    NodeScope copper("complexIor");
    copper.in("type").setString(String("copper"));
    ASSERT_TRUE(copper.prep());
    // A fixed count catches a change in the built-in table itself, which the comparison with the
    // lookup above cannot see.
    EXPECT_EQ(copper.out("outIorN").asBuffer().count, 200u);
}

TEST(ComplexIorNode, PresetColourTable)
{
    // These rows call the colour function directly, without a node. The last one has a trailing
    // space and must stay grey, which shows that names are not trimmed.
    const std::pair<const char*, Rgba> rows[] = {
        {"aluminum", {0.93, 0.947, 0.973, 1}}, {"brass", {0.965, 0.784, 0.309, 1}},
        {"iron", {0.509, 0.479, 0.462, 1}},    {"lead", {0.61, 0.617, 0.624, 1}},
        {"mercury", {0.784, 0.776, 0.768, 1}}, {"platinum", {0.708, 0.644, 0.571, 1}},
        {"silver", {0.922, 0.922, 0.913, 1}},  {"titanium", {0.658, 0.61, 0.546, 1}},
        {"soda_lime_green", {0.78, 0.82, 0.82, 1}}, {"acetylene", {0.3, 0.3, 0.3, 1}},
        {"diesel", {0.3, 0.3, 0.3, 1}},        {"water", kGrey},
        {"zeonexE48R", kGrey},                 {"", kGrey},
        {"copper ", kGrey},
    };
    for (const auto& [name, color] : rows)
        expectColor(complexIorPresetColor(String(name)), color, name);
}

TEST(ComplexIorNode, InlineData)
{
    // Blank and unreadable text both give zero counts; warns is what separates them. Blank input
    // passes silently, while text that yields no samples must be reported.
    struct Case {
        const char* data;
        size_t n;
        size_t k;
        bool warns;
    };
    // n and k are counted separately, so the first entry gives 2 and 1. In the XML entry the
    // single ior of 1.3 comes back as five n samples, matching the five absorption values. The nan
    // row must not count as a sample.
    const Case cases[] = {
        {"  wl\tn\n0.4\t1.5\n0.5\t1.49\n\nwl\tk\n0.4\t0.01\n  ", 2, 1, false},
        {"DATA:\n  - type: tabulated nk\n    data: |\n        0.3 1.6 0.02\n", 1, 1, false},
        {"<scenedata><medium><basic><ior>1.3</ior><absorption_coefficient_spectrum><regular_tabulated>"
         "<start_wavelength>4e-7</start_wavelength><end_wavelength>8e-7</end_wavelength>"
         "<values>1 2 3 4 5</values></regular_tabulated></absorption_coefficient_spectrum></basic></medium>"
         "</scenedata>",
         5, 5, false},
        {"   \n\t ", 0, 0, false},
        {"", 0, 0, false},
        {"nothing to read here", 0, 0, true},
        {"wl n\n0.4 nan\n", 0, 0, true},
    };
    for (const Case& c : cases) {
        LogCapture log;
        NodeScope n("complexIor", "iorData");
        n.in("type").setString(String("data"));
        n.in("data").setString(String(c.data));
        ASSERT_TRUE(n.prep()) << c.data;
        EXPECT_EQ(n.out("outIorN").asBuffer().count, c.n) << c.data;
        EXPECT_EQ(n.out("outIorK").asBuffer().count, c.k) << c.data;
        // A successful read shows grey, and so does the empty fall-back.
        expectColor(n.out("outColor").asRgba(), kGrey, c.data);
        const std::string name = n->name().buf();
        EXPECT_EQ(log.has(name + ": failed to load IOR data."), c.warns) << c.data;
        if (!c.warns) {
            EXPECT_TRUE(quiet(log)) << c.data;
        }
    }
    NodeScope n("complexIor");
    n.in("type").setString(String("data"));
    // Wavelengths written as 0.4 and 0.5 come out as 400 and 500, so the reader scales them by
    // 1000 to nanometres; the index values pass unchanged.
    n.in("data").setString(String("wl n\n0.4 1.5\n0.5 1.49\n"));
    ASSERT_TRUE(n.prep());
    const ox::BufRef b = n.out("outIorN").asBuffer();
    ASSERT_EQ(b.count, 2u);
    const auto* p = static_cast<const double*>(b.ptr);
    EXPECT_DOUBLE_EQ(p[0], 400);
    EXPECT_DOUBLE_EQ(p[1], 1.5);
    EXPECT_DOUBLE_EQ(p[2], 500);
    EXPECT_DOUBLE_EQ(p[3], 1.49);
}

// Four rows of two columns over 400 to 800 nm. The rows lie 400 / 4 = 100 nm apart, at 400, 500,
// 600 and 700, so the end wavelength is not itself a row.
const std::string kTable = "<start_wavelength>4e-7</start_wavelength><end_wavelength>8e-7</end_wavelength>"
                           "<num_columns>2</num_columns><values>1 2\n3 4\n5 6\n7 8</values>";

// Only the transmission table varies; the external and internal ones are valid in each document. A
// bad argument therefore shows what remains after a failure in one table out of three.
std::string tables(const std::string& tc)
{
    return "<scenedata><material><specular>"
           "<tabulated_external_reflection_coefficient>" +
           kTable +
           "</tabulated_external_reflection_coefficient>"
           "<tabulated_internal_reflection_coefficient>" +
           kTable +
           "</tabulated_internal_reflection_coefficient>"
           "<tabulated_transmission_coefficient>" +
           tc + "</tabulated_transmission_coefficient></specular></material></scenedata>";
}

TEST(ComplexIorNode, Files)
{
    TempDir dir;
    dir.write("metal.yml", "DATA:\n  - type: tabulated nk\n    data: |\n        0.3 1.6 0.02\n        0.4 1.7 0.03\n");
    dir.write("coeffs.xml", tables(kTable));
    // This transmission table has no wavelength range or column count, and its rows differ in
    // length.
    dir.write("partial.xml", tables("<values>1 2\n3</values>"));
    dir.write("junk.txt", "nothing useful\n");
    const String folder(dir.path.string().c_str());

    struct Case {
        const char* file;
        const char* ext;
        size_t n;
        bool tables;
        const char* warning;
    };
    // A null warning demands a quiet log rather than skipping the check. A file that does not
    // exist therefore passes silently, while one that exists but cannot be used must be named,
    // without its extension.
    const Case cases[] = {
        {"metal", ".yml", 2, false, nullptr},
        {"coeffs", ".xml", 0, true, nullptr},
        {"junk", ".txt", 0, false, ": failed to load IOR file: 'junk'."},
        {"partial", ".xml", 0, false, ": failed to load IOR file: 'partial'."},
        {"absent", ".yml", 0, false, nullptr},
    };
    for (const Case& c : cases) {
        LogCapture log;
        NodeScope n("complexIor", "iorFile");
        // A metal preset's colour is replaced by grey once the file is read.
        n.in("type").setString(String("path"));
        ASSERT_TRUE(n->setPath(folder, String(c.file), String(c.ext))) << c.file;
        ASSERT_TRUE(n.prep()) << c.file;
        EXPECT_EQ(n.out("outIorN").asBuffer().count, c.n) << c.file;
        EXPECT_EQ(n.out("outHaveTabulatedData").asBool(), c.tables) << c.file;
        expectColor(n.out("outColor").asRgba(), kGrey, c.file);
        if (c.warning) {
            EXPECT_TRUE(log.has(std::string(n->name().buf()) + c.warning)) << c.file;
        } else {
            EXPECT_TRUE(quiet(log)) << c.file;
        }
        if (std::string(c.file) == "coeffs") {
            EXPECT_EQ(n.out("outErcCols").asUInt(), 2u);
            EXPECT_EQ(n.out("outTCCols").asUInt(), 2u);
            const ox::BufRef erc = n.out("outErc").asBuffer();
            // Each of the 4 x 2 values is stored with its wavelength, row by row. Row 1, column 0
            // is pair 1 * 2 + 0 = 2, which starts at p[4].
            ASSERT_EQ(erc.count, 8u);
            const auto* p = static_cast<const double*>(erc.ptr);
            EXPECT_NEAR(p[4], 500, 1e-9); // third pair: second row's wavelength
            // The tolerance has to be far below the value: with the 1e-9 used for the wavelength,
            // even 0 would pass as 3e-7.
            EXPECT_NEAR(p[5], 3e-7, 1e-20);
            EXPECT_EQ(n.out("outTC").asBuffer().count, 8u);
        }
        if (std::string(c.file) == "partial") {
            // The two tables that parsed stay on offer; the curves stay empty.
            EXPECT_EQ(n.out("outErc").asBuffer().count, 8u);
            EXPECT_EQ(n.out("outIrc").asBuffer().count, 8u);
            EXPECT_EQ(n.out("outIrcCols").asUInt(), 2u);
            EXPECT_EQ(n.out("outIorK").asBuffer().count, 0u);
        }
    }
}

// Every Prep starts from an empty record: nothing of an earlier source survives.
TEST(ComplexIorNode, PrepStartsAfresh)
{
    NodeScope n("complexIor");
    n.in("type").setString(String("data"));
    n.in("data").setString(String(tables(kTable).c_str()));
    ASSERT_TRUE(n.prep());
    EXPECT_TRUE(n.out("outHaveTabulatedData").asBool());
    // Quartz has an n curve but no k curve and no tables, so leftovers from the first Prep would
    // show up in the checks below.
    n.in("type").setString(String("quartz"));
    ASSERT_TRUE(n.prep());
    EXPECT_FALSE(n.out("outHaveTabulatedData").asBool());
    EXPECT_EQ(n.out("outErc").asBuffer().count, 0u);
    EXPECT_EQ(n.out("outIorK").asBuffer().count, 0u);
    EXPECT_GT(n.out("outIorN").asBuffer().count, 0u);
}

TEST(ComplexIorNode, EvalAnswersOnlyItsOwnOutputs)
{
    NodeScope n("complexIor");
    ASSERT_TRUE(n.prep());
    // A marker value: the refused call must also leave the caller's result untouched.
    String text("unchanged");
    sdk::EvalCtx path(n.out("outPath").impl());
    path.setData(n->data());
    EXPECT_FALSE(complexIorEval(&path, &text));
    EXPECT_EQ(text, String("unchanged"));

    sdk::EvalCtx color(n.out("outColor").impl());
    color.setData(n->data());
    EXPECT_FALSE(complexIorEval(&color, nullptr));
    sdk::EvalCtx noData(n.out("outColor").impl());
    noData.setData(nullptr);
    Rgba c;
    EXPECT_FALSE(complexIorEval(&noData, &c));
    EXPECT_FALSE(complexIorEval(nullptr, &c));
    // The same context that failed with a null result now succeeds, so that refusal was due to the
    // missing result and not to a badly built context.
    EXPECT_TRUE(complexIorEval(&color, &c));
    expectColor(c, Rgba(0.982, 0.624, 0.227, 1), "gold by default");
}

TEST(ComplexIorNode, InitAndPrepFailures)
{
    // A node without the complexIor inputs: the texture base binds, "type" does not.
    {
        LogCapture log;
        NodeScope other("texture", "plainTexture");
        void* slot = nullptr;
        EXPECT_FALSE(complexIorInit(other.node.impl(), &slot));
        EXPECT_TRUE(log.has("Input 'type' not found on node 'plainTexture'."));
        EXPECT_TRUE(log.has("nodeInit() failed for type"));
        // Init leaves a record in the slot even when it fails, so the caller still has to release
        // it. The assertion stops the test before Prep would get a null record.
        ASSERT_NE(slot, nullptr);
        // The record never bound "type": Prep refuses it.
        EXPECT_FALSE(complexIorPrep(other.node.impl(), slot));
        EXPECT_TRUE(log.has("Cannot prep 'type' due to null input."));
        EXPECT_TRUE(log.has("nodePrep() failed for type"));
        // Free accepts a null node and resets the slot. It comes last because Prep above still
        // uses the record.
        EXPECT_TRUE(complexIorFree(nullptr, &slot));
        EXPECT_EQ(slot, nullptr);
    }
    // A fresh capture, opened after the inner block has ended, so messages from the texture node
    // cannot satisfy the checks below.
    LogCapture log;
    void* slot = nullptr;
    EXPECT_FALSE(complexIorInit(nullptr, &slot));
    EXPECT_TRUE(log.has("Null node passed to initNodeInfo."));
    NodeScope n("complexIor");
    // data() gives a const pointer while Prep takes a mutable one. The record is valid here, so
    // the null node alone causes the refusal; the next call swaps the roles.
    EXPECT_FALSE(complexIorPrep(nullptr, const_cast<void*>(n->data())));
    EXPECT_TRUE(log.has("Null node passed to getNodeInfo."));
    EXPECT_FALSE(complexIorPrep(n.node.impl(), nullptr));
    EXPECT_TRUE(log.has("Null data passed to getNodeInfo."));
}

} // namespace
} // namespace nodes_test
