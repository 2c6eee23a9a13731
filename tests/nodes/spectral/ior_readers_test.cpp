// Readers of refractive-index data: two-column text, the database's YAML,
// XML absorption spectra and coefficient tables, files, and bad input.

#include "nodes_test_support.h"

#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "fifo_files.h"
#include "spectral/ior_readers.h"

namespace nodes_test {
namespace {

using namespace ox::nodes;
namespace fs = std::filesystem;

using Pairs = std::vector<std::pair<double, double>>;

// Both overloads bring a result into the same plain pair list, so one comparison serves spectra
// and coefficient tables alike. The order is kept as the reader left it, which lets the comparison
// check sorting too.
Pairs pairsOf(const SpectrumSamples& s)
{
    Pairs out;
    for (const auto& p : s)
        out.emplace_back(p.x, p.y);
    return out;
}

// The column number is lost here: a table of 4 rows and 2 columns gives 8 pairs in which each
// wavelength appears twice in a row.
Pairs pairsOf(const TabulatedData& t)
{
    Pairs out;
    for (const auto& p : t.values)
        out.emplace_back(p.wavelength, p.value);
    return out;
}

// Compares pair by pair, order included. The size assertion guards the indexing below; being an
// ASSERT, it leaves this function but not the calling test, so a later check there still runs.
void expectPairs(const Pairs& got, const Pairs& want, const std::string& what)
{
    ASSERT_EQ(got.size(), want.size()) << what;
    for (size_t i = 0; i < want.size(); ++i) {
        // The wavelength tolerance is relative alone: at 400 nm it is 4e-7 nm, enough for rounding
        // in the unit conversion. An expected wavelength of 0 would have to match exactly.
        EXPECT_NEAR(got[i].first, want[i].first, 1e-9 * std::fabs(want[i].first)) << what << " pair " << i;
        // The absolute part keeps an expected 0 from demanding an exact match. It dominates for
        // small values: at 1e-7 the allowed error is about 1e-12, or one part in 100000.
        EXPECT_NEAR(got[i].second, want[i].second, 1e-12 + 1e-12 * std::fabs(want[i].second)) << what << " pair " << i;
    }
}

// A folder of its own under the system's temporary folder, removed at the end.
class TempDir {
public:
    TempDir()
    {
        // The process id keeps test programs running at the same time apart, and the counter keeps
        // folders within one process apart. Both are needed for the destructor to delete nothing
        // but its own folder.
        static int serial = 0;
        path = fs::temp_directory_path() /
               ("tovra_ior_readers_" + std::to_string(getpid()) + "_" + std::to_string(++serial));
        fs::create_directories(path);
    }
    ~TempDir()
    {
        // The error_code form reports a failed removal without throwing a filesystem error, which
        // would end the program if it left a destructor.
        std::error_code ec;
        fs::remove_all(path, ec);
    }
    std::string write(const std::string& name, const std::string& content) const
    {
        const fs::path p = path / name;
        // Binary mode keeps line endings and byte counts as given. The unnamed stream is closed at
        // the end of this statement, so the file is complete before its path is returned.
        std::ofstream(p, std::ios::binary) << content;
        return p.string();
    }
    // Public so that tests can name things inside the folder that write() did not create, such as
    // a missing file or a FIFO, or pass the folder itself as a path.
    fs::path path;
};

// ---- text and YAML -------------------------------------------------------------

struct TextCase {
    const char* name;
    const char* text;
    // The return value expected of the reader. In the table below, false goes with empty n and k,
    // and true with at least one pair in either of them.
    bool result;
    // Expected pairs have their wavelength in nanometres while the texts give micrometres, so a
    // row "0.4 1.5" is expected as {400, 1.5}.
    Pairs n;
    Pairs k;
};

// The two rows hold wavelength, n and k: "0.3 1.6 0.02" becomes {300, 1.6} in n and {300, 0.02} in
// k. The keys around DATA must add no pairs. The file test also uses this text as input that the
// XML reader has to turn down.
const char* const kNkYaml = "# a database file\n"
                            "REFERENCES: |\n"
                            "    Some paper, 2001\n"
                            "DATA:\n"
                            "  - type: tabulated nk\n"
                            "    data: |\n"
                            "        0.3 1.6 0.02\n"
                            "        0.5 1.5 0.01\n"
                            "SPECS:\n"
                            "    temperature: 20 C\n";

// Bad rows are dropped singly and do not fail the read. In the three-field case "0.4 1.5 9" goes
// and "0.6 1.4" stays as {600, 1.4}; under "wl k" the same happens, leaving {700, 0.25}. The read
// fails when no pair is left at all.
const TextCase kTextCases[] = {
    {"two-column tables with tabs and an empty line",
     "wl\tn\n0.4\t1.5\n0.5\t1.49\n\nwl\tk\n0.4\t0.01\n", true, {{400, 1.5}, {500, 1.49}}, {{400, 0.01}}},
    {"capital headers are recognised but read nothing", "WL\tN\n0.4\t1.5\n", false, {}, {}},
    {"three-field lines inside the two-column form are skipped",
     "wl n\n0.4 1.5 9\n0.6 1.4\nwl k\n0.6 0.2 0.3\n0.7 0.25\n", true, {{600, 1.4}}, {{700, 0.25}}},
    {"rows before the first header and numbers that do not parse are skipped",
     "0.1 9\nwl n\nabc 1.5\n0.8 1.3\n", true, {{800, 1.3}}, {}},
    {"carriage returns and blank runs", "wl n\r\n0.4  1.5 \r\n 0.5\t 1.49\r\n", true, {{400, 1.5}, {500, 1.49}},
     {}},
    {"descending wavelengths are sorted", "wl n\n0.6 1.2\n0.4 1.4\n0.5 1.3\n", true,
     {{400, 1.4}, {500, 1.3}, {600, 1.2}}, {}},
    {"tabulated nk", kNkYaml, true, {{300, 1.6}, {500, 1.5}}, {{300, 0.02}, {500, 0.01}}},
    {"tabulated nk without the DATA key reads nothing", "  - type: tabulated nk\n  0.3 1.6 0.02\n", false, {}, {}},
    {"tabulated k after a formula entry",
     "DATA:\n  - type: formula 2\n    wavelength_range: 0.3 2.5\n    coefficients: 0 1.03 0.006\n"
     "  - type: tabulated k\n    data: |\n        0.300 2.8607E-06\n        0.310 1.3679E-06\n",
     true, {}, {{300, 2.8607e-6}, {310, 1.3679e-6}}},
    {"tabulated n", "DATA:\n  - type: tabulated n\n    data: |\n        0.4 1.33\n        0.7 1.331\n", true,
     {{400, 1.33}, {700, 1.331}}, {}},
    {"neither form", "just some words\n1 2\n", false, {}, {}},
    {"the header needs one blank between its words", "wl   n\n0.4 1.5\n", false, {}, {}},
    {"a two-column header anywhere wins over the YAML form", "COMMENTS: wl n\nDATA:\n  - type: tabulated nk\n 0.3 1.6 0.02\n",
     false, {}, {}},
    {"empty text", "", false, {}, {}},
};

TEST(IorReaders, TextForms)
{
    for (const TextCase& c : kTextCases) {
        LogCapture log;
        ComplexIorRecord r;
        r.iorN.push_back({1, 1}); // stale content the reader must reset
        // A stale red, so that the grey checked below must come from the reader. It is expected
        // after failed reads as well as good ones.
        r.color = Rgba(1, 0, 0, 1);
        EXPECT_EQ(readIorText(String(c.text), r), c.result) << c.name;
        expectPairs(pairsOf(r.iorN), c.n, std::string(c.name) + " n");
        expectPairs(pairsOf(r.iorK), c.k, std::string(c.name) + " k");
        EXPECT_TRUE(r.color == Rgba(0.5, 0.5, 0.5, 1)) << c.name;
        // Skipped rows and unrecognised text are not reported: even the cases that return false
        // must log nothing.
        EXPECT_TRUE(log.quiet()) << c.name;
    }
}

// Non-finite numbers refuse the whole read with a message; nothing is kept.
TEST(IorReaders, NonFiniteNumbersReadNothing)
{
    // Where a good row comes before the bad number, the empty record shows that pairs already read
    // are dropped again; in the second text a bad k also takes the good n with it. In the third,
    // 1e306 times 1000 exceeds the largest double, about 1.8e308, so checking the number as
    // written would not be enough.
    const char* const texts[] = {
        "wl n\n0.4 1.5\nnan 1.4\n",
        "wl n\n0.4 1.5\nwl k\n0.5 inf\n",
        "wl n\n1e306 1.5\n", // finite in micrometres, infinite in nanometres
        "DATA:\n  - type: tabulated nk\n    data: |\n        0.3 1.6 0.02\n        -inf 1.5 0.01\n",
        "DATA:\n  - type: tabulated k\n    data: |\n        0.3 nan\n",
    };
    for (const char* text : texts) {
        LogCapture log;
        ComplexIorRecord r;
        EXPECT_FALSE(readIorText(String(text), r)) << text;
        EXPECT_TRUE(r.iorN.empty() && r.iorK.empty()) << text;
        EXPECT_TRUE(log.mentions("non-finite")) << text;
    }
}

TEST(IorReaders, OversizedTextIsRefused)
{
    std::string big = "wl n\n0.4 1.5\n";
    // One byte over the limit, padded with blanks behind a valid table. Without the size check the
    // text reader would find {400, 1.5} here. The XML reader would fail on this text in any case,
    // so for it the "too large" message is the telling check.
    big.resize(kMaxIorDataBytes + 1, ' ');
    for (int xml = 0; xml < 2; ++xml) {
        LogCapture log;
        ComplexIorRecord r;
        const String text(big.c_str(), big.size());
        EXPECT_FALSE(xml ? readIorXml(text, r) : readIorText(text, r));
        EXPECT_TRUE(r.iorN.empty());
        EXPECT_TRUE(log.mentions("too large"));
    }
}

// ---- XML -------------------------------------------------------------------------

std::string absorptionXml(const std::string& ior, const std::string& start, const std::string& end,
                          const std::string& values, const std::string& numValues = "",
                          const char* kind = "absorption_coefficient_spectrum")
{
    // An empty ior or numValues leaves its element out, while an empty start, end or values leaves
    // an empty element in place. The failure cases rely on this to test both an absent and an
    // empty field.
    std::string x = "<scenedata><medium><basic>";
    if (!ior.empty())
        x += "<ior>" + ior + "</ior>";
    // This kind has its table one level deeper, inside a constant element, so the reader must look
    // in two places.
    const bool constant = std::string(kind) == "absorption_coefficient";
    x += std::string("<") + kind + ">";
    if (constant)
        x += "<constant>";
    x += "<regular_tabulated><start_wavelength>" + start + "</start_wavelength><end_wavelength>" + end +
         "</end_wavelength>";
    if (!numValues.empty())
        x += "<num_values>" + numValues + "</num_values>";
    x += "<values>" + values + "</values></regular_tabulated>";
    if (constant)
        x += "</constant>";
    x += std::string("</") + kind + "></basic></medium></scenedata>";
    return x;
}

TEST(IorReaders, AbsorptionSpectrum)
{
    LogCapture log;
    ComplexIorRecord r;
    // Newlines, an empty line, blanks and a tab all separate values. The five values cover the
    // range with both ends included: the step is (8e-7 - 4e-7) / 4 = 1e-7 m, which gives 400, 500,
    // 600, 700 and 800 nm. The single ior is repeated at each of them.
    EXPECT_TRUE(readIorXml(String(absorptionXml("1.33", "4e-7", "8e-7", "1\n2\n\n3 4\t5").c_str()), r));
    expectPairs(pairsOf(r.iorN), {{400, 1.33}, {500, 1.33}, {600, 1.33}, {700, 1.33}, {800, 1.33}}, "n");
    expectPairs(pairsOf(r.iorK), {{400, 1e-7}, {500, 2e-7}, {600, 3e-7}, {700, 4e-7}, {800, 5e-7}}, "k");
    EXPECT_TRUE(log.quiet());

    // The second place of the table, and a range given from its far end.
    ComplexIorRecord d;
    // The value 5 belongs to 800 nm and the value 1 to 400 nm. Sorting must move each value along
    // with its wavelength, so the result equals the k of the first document.
    EXPECT_TRUE(readIorXml(
        String(absorptionXml("1.5", "8e-7", "4e-7", "5 4 3 2 1", "5", "absorption_coefficient").c_str()), d));
    expectPairs(pairsOf(d.iorK), {{400, 1e-7}, {500, 2e-7}, {600, 3e-7}, {700, 4e-7}, {800, 5e-7}}, "sorted k");
}

struct AbsorptionFailure {
    std::string xml;
    const char* message;
};

TEST(IorReaders, AbsorptionFailuresAreLogged)
{
    // Each document departs from a good one in a single field, so the message can be tied to that
    // field. Value numbers count from 0, which makes the third value "value 2". In the second case
    // five values meet the minimum but not the declared count of 6.
    const AbsorptionFailure cases[] = {
        {absorptionXml("1.33", "4e-7", "8e-7", "1 2 3 4"), "Need at least 5 absorption values (found 4)"},
        {absorptionXml("1.33", "4e-7", "8e-7", "1 2 3 4 5", "6"), "Expected 6 absorption values, found 5."},
        {absorptionXml("", "4e-7", "8e-7", "1 2 3 4 5"), "Failed to find/parse ior."},
        {absorptionXml("1.3", "x", "8e-7", "1 2 3 4 5"), "Failed to find/parse start_wavelength."},
        {absorptionXml("1.3", "4e-7", "", "1 2 3 4 5"), "Failed to find/parse end_wavelength."},
        {absorptionXml("1.3", "4e-7", "8e-7", ""), "Failed to parse absorption values."},
        {absorptionXml("1.3", "4e-7", "8e-7", "1 2 abc 4 5"), "Failed to parse absorption value 2: abc"},
        {absorptionXml("1.3", "inf", "8e-7", "1 2 3 4 5"),
         "Non-finite ior or wavelength range in absorption data; no spectrum is read."},
        {absorptionXml("1.3", "4e-7", "8e-7", "1 2 nan 4 5"),
         "Absorption value 2: non-finite wavelength or value; no spectrum is read."},
    };
    for (const AbsorptionFailure& c : cases) {
        LogCapture log;
        ComplexIorRecord r;
        EXPECT_FALSE(readIorXml(String(c.xml.c_str()), r)) << c.xml;
        EXPECT_TRUE(log.has(c.message)) << c.xml;
    }
    // A value that does not parse keeps the pairs before it; a non-finite one keeps none.
    ComplexIorRecord kept;
    // The values 1 and 2 stand before "abc", so two pairs remain although the read returns false.
    // A caller must not take false to mean an empty record.
    readIorXml(String(absorptionXml("1.3", "4e-7", "8e-7", "1 2 abc 4 5").c_str()), kept);
    EXPECT_EQ(kept.iorN.size(), 2u);
    ComplexIorRecord dropped;
    readIorXml(String(absorptionXml("1.3", "4e-7", "8e-7", "1 2 nan 4 5").c_str()), dropped);
    EXPECT_TRUE(dropped.iorN.empty() && dropped.iorK.empty());
}

std::string tableXml(const char* tag, const std::string& body)
{
    return std::string("<") + tag + ">" + body + "</" + tag + ">";
}

// The bodies go in unchecked, in the order external, internal, transmission. A case can therefore
// break one table and leave the other two good.
std::string tablesXml(const std::string& erc, const std::string& irc, const std::string& tc)
{
    return "<scenedata><material><specular>" + tableXml("tabulated_external_reflection_coefficient", erc) +
           tableXml("tabulated_internal_reflection_coefficient", irc) +
           tableXml("tabulated_transmission_coefficient", tc) + "</specular></material></scenedata>";
}

// Each line of values is a row and the numbers on it are its columns, so the 8 numbers agree with
// 4 rows of 2. Cases that alter the values must keep num_rows in step unless the mismatch is what
// they test.
const std::string kGoodTable = "<start_wavelength>4e-7</start_wavelength><end_wavelength>8e-7</end_wavelength>"
                               "<num_rows>4</num_rows><num_columns>2</num_columns>"
                               "<values>\n1 2\n3 4\n5 6\n7 8\n</values>";

TEST(IorReaders, CoefficientTables)
{
    LogCapture log;
    ComplexIorRecord r;
    // Here the step is (8e-7 - 4e-7) / 4 rows = 1e-7 m, giving rows at 400, 500, 600 and 700 nm.
    // An absorption spectrum divides by the count less one instead and does reach its end
    // wavelength.
    EXPECT_TRUE(readIorXml(String(tablesXml(kGoodTable, kGoodTable, kGoodTable).c_str()), r));
    // Coefficient tables leave n and k alone, so a successful read does not promise that these
    // hold anything.
    EXPECT_TRUE(r.iorN.empty() && r.iorK.empty());
    // The step divides by the row count: the last row lies a step below the end.
    expectPairs(pairsOf(r.externalReflection),
                {{400, 1e-7}, {400, 2e-7}, {500, 3e-7}, {500, 4e-7}, {600, 5e-7}, {600, 6e-7}, {700, 7e-7},
                 {700, 8e-7}},
                "erc");
    // The values lie in one flat list, row after row; the column count is what divides the 8 of
    // them into 4 rows.
    EXPECT_EQ(r.transmission.numColumns, 2u);
    EXPECT_TRUE(r.externalReflection.valid && r.internalReflection.valid && r.transmission.valid);
    EXPECT_TRUE(log.quiet());
}

struct TableFailure {
    const char* name;
    std::string body;
    // Compared with the message stored in the table itself. Unlike absorption failures, a table
    // failure is not logged, so a caller that wants the reason must read it from the record.
    const char* message;
};

TEST(IorReaders, CoefficientTableFailuresKeepTheOtherTables)
{
    const TableFailure cases[] = {
        {"row count", "<num_rows>2</num_rows><values>1\n2\n3</values>",
         "Mismatch between num_rows and <values> data: expected 2, found 3"},
        {"no text", "<values></values>", "invalid <values> data."},
        {"descending", "<start_wavelength>8e-7</start_wavelength><end_wavelength>4e-7</end_wavelength><values>1\n2</values>",
         "Descending wavelengths in <values> data: start 8e-07, end 4e-07."},
        {"infinite range", "<start_wavelength>4e-7</start_wavelength><end_wavelength>inf</end_wavelength><values>1</values>",
         "Non-finite wavelength range in <values> data."},
        {"nan value", "<end_wavelength>8e-7</end_wavelength><values>1 nan</values>",
         "Non-finite number in <values> data at element 1."},
    };
    for (const TableFailure& c : cases) {
        LogCapture log;
        ComplexIorRecord r;
        // The broken body is the transmission table. The read returns false although two tables
        // are good: true needs all three, and the valid flag of each table tells which can be
        // used.
        EXPECT_FALSE(readIorXml(String(tablesXml(kGoodTable, kGoodTable, c.body).c_str()), r)) << c.name;
        EXPECT_EQ(r.externalReflection.values.size(), 8u) << c.name;
        EXPECT_TRUE(r.internalReflection.valid) << c.name;
        EXPECT_FALSE(r.transmission.valid) << c.name;
        EXPECT_EQ(std::string(r.transmission.message.buf()), c.message) << c.name;
        // For these two cases the flag and the message are the whole check; nothing is asked about
        // the values. For refused numbers and ranges the table must also be empty.
        if (std::string(c.name) != "row count" && std::string(c.name) != "no text") {
            EXPECT_TRUE(r.transmission.values.empty()) << c.name;
        }
        EXPECT_TRUE(log.quiet()) << c.name;
    }
    // A missing table fails too; the present ones are read.
    ComplexIorRecord missing;
    const std::string twoTables = "<scenedata><material><specular>" +
                                  tableXml("tabulated_external_reflection_coefficient", kGoodTable) +
                                  "</specular></material></scenedata>";
    EXPECT_FALSE(readIorXml(String(twoTables.c_str()), missing));
    EXPECT_TRUE(missing.externalReflection.valid);
}

// Documents without either form, broken documents and empty text.
TEST(IorReaders, XmlWithoutUsableContent)
{
    struct Case {
        const char* text;
        // True for markup that is broken, which must give exactly one warning. Well-formed XML of
        // another kind, blank text and text that is not XML fail silently.
        bool warns;
    };
    const Case cases[] = {
        {"<scenedata><material/></scenedata>", false},
        {"<other>1</other>", false},
        {"", false},
        {"   \n", false},
        {"<scenedata><medium><basic><ior>1.3</ior>", true}, // truncated
        {"<scenedata><a></b></scenedata>", true},
        {"wl n\n0.4 1.5", false}, // not XML at all: no XML message
        {"<a>\xE2\x82", true}, // a UTF-8 sequence cut off by the end
    };
    for (const Case& c : cases) {
        LogCapture log;
        ComplexIorRecord r;
        EXPECT_FALSE(readIorXml(String(c.text), r)) << c.text;
        EXPECT_TRUE(r.iorN.empty() && r.iorK.empty()) << c.text;
        EXPECT_EQ(log.warnings().size(), c.warns ? 1u : 0u) << c.text;
        EXPECT_TRUE(log.errors().empty()) << c.text;
    }
}

// The parser recurses per nesting level: deep documents are refused before
// parsing, while comments, CDATA and quoted '>' do not count as levels.
TEST(IorReaders, DeeplyNestedXmlIsRefused)
{
    // 300 lies a little over the limit, and 200000 could exhaust the stack if it reached a
    // recursive parser. The tags are never closed either, so the nesting message shows that the
    // depth check came before any complaint about broken markup.
    for (int levels : {300, 200000}) {
        std::string deep;
        for (int i = 0; i < levels; ++i)
            deep += "<a>";
        LogCapture log;
        ComplexIorRecord r;
        EXPECT_FALSE(readIorXml(String(deep.c_str()), r)) << levels;
        EXPECT_TRUE(log.mentions("nested deeper than 256 levels")) << levels;
    }
    std::string noise = "<?xml version=\"1.0\"?><!DOCTYPE x><!--";
    // 1000 openings are far over the limit of 256, so counting tags inside the comment would
    // refuse the document.
    for (int i = 0; i < 1000; ++i)
        noise += "<a>";
    noise += "-->";
    // substr(11) cuts off the 11 characters of "<scenedata>", because the opening tag with
    // attributes written here replaces it; the closing tag at the end still matches. The tables
    // must then be read as usual.
    const std::string doc = noise + "<scenedata note='a>b' other=\"<c>\"><![CDATA[<a><a><a>]]><empty/>" +
                            tablesXml(kGoodTable, kGoodTable, kGoodTable).substr(11);
    LogCapture log;
    ComplexIorRecord r;
    EXPECT_TRUE(readIorXml(String(doc.c_str()), r));
    EXPECT_TRUE(log.quiet());
}

// ---- files -----------------------------------------------------------------------

TEST(IorReaders, Files)
{
    TempDir dir;
    const std::string yml = dir.write("glass.yml", kNkYaml);
    const std::string xml = dir.write("tables.xml", tablesXml(kGoodTable, kGoodTable, kGoodTable));
    const std::string empty = dir.write("empty.txt", "");

    // One capture spans every read in this test, so the check at the end also requires the missing
    // file, the folder, the empty file and the empty path to be refused silently.
    LogCapture log;
    // The record is reused on purpose: what one read leaves behind is the stale content that the
    // next must clear.
    ComplexIorRecord r;
    EXPECT_TRUE(readIorTextFile(ox::Path(String(yml.c_str()), false), r));
    expectPairs(pairsOf(r.iorN), {{300, 1.6}, {500, 1.5}}, "yml n");

    EXPECT_FALSE(readIorTextFile(ox::Path(String(xml.c_str()), false), r));
    EXPECT_TRUE(readIorXmlFile(ox::Path(String(xml.c_str()), false), r));
    EXPECT_TRUE(r.transmission.valid);
    // The file variants reset the record whatever they find.
    EXPECT_FALSE(readIorXmlFile(ox::Path(String(yml.c_str()), false), r));
    EXPECT_FALSE(r.transmission.valid);

    const std::string missing = (dir.path / "missing.yml").string();
    for (const std::string& p : {missing, dir.path.string(), empty, std::string()}) {
        EXPECT_FALSE(readIorTextFile(ox::Path(String(p.c_str()), false), r)) << p;
        EXPECT_FALSE(readIorXmlFile(ox::Path(String(p.c_str()), false), r)) << p;
    }
    EXPECT_TRUE(log.quiet());
}

TEST(IorReaders, AFifoIsRefusedUnopened)
{
    TempDir dir;
    // Opening a FIFO for reading normally waits for a writer, and none comes here, so an open
    // could hang the test. Declared after the folder, the FIFO object is destroyed before the
    // folder is removed.
    fifo_files::WatchedFifo fifo((dir.path / "pipe.yml").string());
    // Without the FIFO the reads below would meet a missing file, which is refused without a
    // message, and would test something else.
    ASSERT_TRUE(fifo.made());
    LogCapture log;
    ComplexIorRecord r;
    EXPECT_FALSE(readIorTextFile(ox::Path(String(fifo.path().c_str()), false), r));
    EXPECT_FALSE(readIorXmlFile(ox::Path(String(fifo.path().c_str()), false), r));
    EXPECT_TRUE(r.iorN.empty());
    EXPECT_TRUE(log.mentions("is not a regular file but a FIFO; it is not read."));
    // No opens at all means that the refusal rests on the file's type, looked up by path, and not
    // on a failed read.
    EXPECT_EQ(fifo.opens(), 0);
}

TEST(IorReaders, OversizedFileIsNotRead)
{
    TempDir dir;
    const std::string big = dir.write("big.txt", "wl n\n0.4 1.5\n");
    // The valid table stays at the front and zero bytes follow, up to one byte over the limit. The
    // empty record below thus shows that not even the good start was used.
    fs::resize_file(big, kMaxIorDataBytes + 1); // sparse: no real data written
    LogCapture log;
    ComplexIorRecord r;
    EXPECT_FALSE(readIorTextFile(ox::Path(String(big.c_str()), false), r));
    EXPECT_TRUE(r.iorN.empty());
    EXPECT_TRUE(log.mentions("too large"));
}

} // namespace
} // namespace nodes_test
