// The spd and temperature nodes as an emitter sees them: the spectra and
// units they hand out from lamp tables, spectral text and files, and the
// black body, checked against Planck's law computed here from the physical
// constants and integrated against the CIE observer the engine carries.

#include "nodes_test_support.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

#include <tovra_sdk/builtin_spectra.h>

#include "fifo_files.h"
#include "spectral/spectral_nodes.h"

namespace nodes_test {
namespace {

namespace fs = std::filesystem;
using namespace ox::nodes;

// ---- helpers ------------------------------------------------------------------------

std::vector<Vec2> pairsOf(const ox::BufRef& b)
{
    std::vector<Vec2> v;
    if (!b.ptr)
        return v;
    for (u64 i = 0; i < b.count; ++i)
        v.push_back(*reinterpret_cast<const Vec2*>(b.element(i)));
    return v;
}

std::vector<Vec2> pairsOf(const SpectrumSamples& s) { return std::vector<Vec2>(s.begin(), s.end()); }

void expectSameSpectrum(const std::vector<Vec2>& got, const std::vector<Vec2>& want)
{
    ASSERT_EQ(got.size(), want.size());
    for (size_t i = 0; i < got.size(); ++i) {
        EXPECT_EQ(got[i][0], want[i][0]) << "pair " << i;
        EXPECT_EQ(got[i][1], want[i][1]) << "pair " << i;
    }
}

// A scratch directory of the test program, removed at the end of the scope.
class ScratchDir {
public:
    ScratchDir() : m_dir(fs::temp_directory_path() / ("tovra_spd_" + std::to_string(::getpid())))
    {
        fs::create_directories(m_dir);
    }
    ~ScratchDir()
    {
        std::error_code ec;
        fs::remove_all(m_dir, ec);
    }
    std::string write(const std::string& name, const std::string& content) const
    {
        const fs::path p = m_dir / name;
        std::ofstream(p, std::ios::binary) << content;
        return p.string();
    }
    std::string dir() const { return m_dir.string(); }

private:
    fs::path m_dir;
};

// Planck's spectral radiance 2 h c^2 / (lambda^5 (exp(h c / (lambda k T)) - 1))
// from the defining constants, in W / (m^2 sr m).
double planck(double nm, double kelvin)
{
    const double h = 6.62607015e-34;
    const double c = 299792458.0;
    const double k = 1.380649e-23;
    const double l = nm * 1e-9;
    return 2 * h * c * c / (std::pow(l, 5) * std::expm1(h * c / (l * k * kelvin)));
}

// The engine's observer (CIE 1964, 10 degrees, 1 nm rows), read from the
// table the engine embeds.
const std::map<int, std::array<double, 3>>& observer()
{
    static const std::map<int, std::array<double, 3>> rows = [] {
        std::map<int, std::array<double, 3>> m;
        std::ifstream in(std::string(TOVRA_TEST_DATA_DIR) + "/../../engine/spectral/data/cie1964_10deg_cmf_1nm.csv");
        std::string line;
        std::getline(in, line); // header
        while (std::getline(in, line)) {
            std::replace(line.begin(), line.end(), ',', ' ');
            std::istringstream fields(line);
            int nm = 0;
            std::array<double, 3> xyz{};
            if (fields >> nm >> xyz[0] >> xyz[1] >> xyz[2])
                m[nm] = xyz;
        }
        return m;
    }();
    return rows;
}

double encodeSrgb(double v) { return v <= 0.0031308 ? 12.92 * v : 1.055 * std::pow(v, 1 / 2.4) - 0.055; }

// The colour of a spectrum as the fit describes it: CIE XYZ, linear sRGB
// (D65), negative channels dropped, scaled to a largest channel of 1, encoded.
std::array<double, 3> displayColour(const std::vector<Vec2>& spectrum)
{
    double x = 0, y = 0, z = 0;
    for (const Vec2& p : spectrum) {
        const auto& row = observer().at(static_cast<int>(p[0]));
        x += p[1] * row[0];
        y += p[1] * row[1];
        z += p[1] * row[2];
    }
    std::array<double, 3> rgb = {3.2404542 * x - 1.5371385 * y - 0.4985314 * z,
                                 -0.9692660 * x + 1.8760108 * y + 0.0415560 * z,
                                 0.0556434 * x - 0.2040259 * y + 1.0572252 * z};
    for (double& v : rgb)
        v = std::max(v, 0.0);
    const double top = std::max({rgb[0], rgb[1], rgb[2]});
    for (double& v : rgb)
        v = encodeSrgb(v / top);
    return rgb;
}

// ---- spectral text ------------------------------------------------------------------

struct TextCase {
    const char* name;
    const char* text;
    bool ok;
    std::vector<Vec2> pairs;
    const char* unit;
    bool problem; // refused with a reason
};

TEST(SpdText, ReadsPairsAndUnit)
{
    const TextCase cases[] = {
        {"header and rows", "wl irradiance\n380 0.5\n390 0.6\n", true, {{380, 0.5}, {390, 0.6}}, "irradiance", false},
        {"no header", "400 1\n500 2", true, {{400, 1}, {500, 2}}, "radiance", false},
        {"tabs, blank runs and CRLF", "wl\tpower\r\n  380 \t  0.25\r\n\r\n381\t0.5\r\n", true,
         {{380, 0.25}, {381, 0.5}}, "power", false},
        {"later header wins", "wl a\n400 1\nwl b\n410 2\n", true, {{400, 1}, {410, 2}}, "b", false},
        {"other field counts and unparsable lines skipped", "# measured\n400 1 extra\nabc def\n420 3\n500\n", true,
         {{420, 3}}, "radiance", false},
        {"comma-separated only", "380,0.5\n390,0.6\n", false, {}, "radiance", false},
        {"header only", "wl irradiance\n", false, {}, "radiance", false},
        {"empty", "", false, {}, "radiance", false},
        {"nan wavelength", "380 1\nnan 2\n", false, {}, "radiance", true},
        {"infinite value", "380 1\n390 inf\n", false, {}, "radiance", true},
        {"decreasing wavelengths", "wl x\n400 1\n390 2\n", false, {}, "radiance", true},
        {"repeated wavelength", "400 1\n400 2\n", false, {}, "radiance", true},
    };
    for (const TextCase& c : cases) {
        SCOPED_TRACE(c.name);
        SpectrumSamples s;
        s.push_back(Vec2(1, 1)); // whatever was there goes
        String unit("stale");
        String problem;
        EXPECT_EQ(readSpdText(String(c.text), s, unit, &problem), c.ok);
        expectSameSpectrum(pairsOf(s), c.pairs);
        EXPECT_STREQ(unit.buf(), c.unit);
        EXPECT_EQ(!problem.isEmpty(), c.problem) << problem.buf();
    }
}

TEST(SpdText, OversizedTextIsRefusedUnparsed)
{
    std::string big;
    big.reserve(kMaxSpdTextBytes + 16);
    while (big.size() <= kMaxSpdTextBytes)
        big += "500 1\n";
    SpectrumSamples s;
    String unit;
    String problem;
    EXPECT_FALSE(readSpdText(String(big.c_str()), s, unit, &problem));
    EXPECT_TRUE(s.empty());
    EXPECT_NE(std::string(problem.buf()).find("limit"), std::string::npos) << problem.buf();
}

TEST(SpdFile, ReadsExistingFilesAndRefusesBadOnes)
{
    ScratchDir dir;
    SpectrumSamples s;
    String unit;
    String problem;

    EXPECT_TRUE(readSpdFile(ox::Path(String(dir.write("lamp.txt", "wl watts\n450 0.1\n550 0.2\n").c_str()), false), s,
                            unit, &problem));
    expectSameSpectrum(pairsOf(s), {{450, 0.1}, {550, 0.2}});
    EXPECT_STREQ(unit.buf(), "watts");

    // No such file, or no path: false and nothing to say.
    EXPECT_FALSE(readSpdFile(ox::Path(String((dir.dir() + "/missing.txt").c_str()), false), s, unit, &problem));
    EXPECT_TRUE(s.empty());
    EXPECT_TRUE(problem.isEmpty());
    EXPECT_FALSE(readSpdFile(ox::Path(), s, unit, &problem));
    EXPECT_TRUE(problem.isEmpty());

    // A FIFO is refused before its open could wait for a writer.
    {
        fifo_files::WatchedFifo fifo(dir.dir() + "/pipe.txt");
        ASSERT_TRUE(fifo.made());
        EXPECT_FALSE(readSpdFile(ox::Path(String(fifo.path().c_str()), false), s, unit, &problem));
        EXPECT_NE(std::string(problem.buf()).find("is not a regular file but a FIFO"), std::string::npos)
            << problem.buf();
        EXPECT_EQ(fifo.opens(), 0);
    }

    struct Bad {
        const char* name;
        std::string content;
    };
    const Bad bad[] = {
        {"empty.txt", ""},
        {"truncated.txt", "wl radiance\n450 0.1\n55"}, // cut mid-number: one field, skipped
        {"binary.txt", std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16)},
        {"unsorted.txt", "500 1\n450 2\n"},
        {"nonfinite.txt", "450 1\n-inf 2\n"},
        {"huge.txt", std::string(kMaxSpdTextBytes + 1, '7')},
    };
    for (const Bad& b : bad) {
        SCOPED_TRACE(b.name);
        const bool ok = readSpdFile(ox::Path(String(dir.write(b.name, b.content).c_str()), false), s, unit, &problem);
        if (std::string(b.name) == "truncated.txt") {
            // What is whole is kept.
            EXPECT_TRUE(ok);
            expectSameSpectrum(pairsOf(s), {{450, 0.1}});
            continue;
        }
        EXPECT_FALSE(ok);
        EXPECT_TRUE(s.empty());
        EXPECT_STREQ(unit.buf(), "radiance");
    }
}

// ---- spd node -----------------------------------------------------------------------

struct Loaded {
    std::vector<Vec2> pairs;
    std::string unit;
};

Loaded loaded(NodeScope& spd)
{
    return {pairsOf(spd.out("outSpectrum").asBuffer()), spd.out("outUnit").asString().buf()};
}

TEST(SpdNode, LampsByNameWithoutCase)
{
    const char* const names[] = {"Arri_Compact125W_HMI_Spot", "arri_compact125w_hmi_spot",
                                 "Arri_Compact125W_HMI_Flood", "CMT_Kinoflo_4feet4bank_L1_KF55_FL_EVG_4feet_Eggcrate"};
    NodeScope spd("spd");
    // The default type is the first lamp above.
    ASSERT_TRUE(spd.prep());
    {
        const Loaded l = loaded(spd);
        expectSameSpectrum(l.pairs, pairsOf(ox::tovra::namedLampSpectrum(String(names[0]))));
        EXPECT_FALSE(l.pairs.empty());
        EXPECT_EQ(l.unit, "radiance");
    }
    // Case does not matter: the lower-case default is the default lamp.
    ASSERT_TRUE(spd.in("type").setString(names[1]));
    ASSERT_TRUE(spd.prep());
    expectSameSpectrum(loaded(spd).pairs, pairsOf(ox::tovra::namedLampSpectrum(String(names[0]))));
    for (const char* name : names) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(spd.in("type").setString(name));
        LogCapture log; // names outside the enumeration are warned of when set, not at Prep
        ASSERT_TRUE(spd.prep());
        const Loaded l = loaded(spd);
        EXPECT_FALSE(l.pairs.empty());
        expectSameSpectrum(l.pairs, pairsOf(ox::tovra::namedLampSpectrum(String(name))));
        EXPECT_EQ(l.unit, "radiance");
        EXPECT_TRUE(log.quiet());
    }
    // The buffer is the record's: a whole table of packed pairs of doubles.
    const ox::BufRef b = spd.out("outSpectrum").asBuffer();
    EXPECT_EQ(b.type, ox::DataType::Vec2d);
    EXPECT_EQ(b.stride, 16u);
    EXPECT_EQ(b.offset, 0u);
    EXPECT_FALSE(b.takeOwnership);
    EXPECT_EQ(b.ptr, spd.out("outSpectrum").asBuffer().ptr);

    // A name that is no lamp gives nothing, still in radiance.
    ASSERT_TRUE(spd.in("type").setString("no such lamp"));
    ASSERT_TRUE(spd.prep());
    EXPECT_TRUE(loaded(spd).pairs.empty());
    EXPECT_EQ(spd.out("outSpectrum").asBuffer().ptr, nullptr);
    EXPECT_EQ(loaded(spd).unit, "radiance");
}

struct DataCase {
    const char* name;
    const char* data;
    std::vector<Vec2> pairs;
    const char* unit;
    int warnings; // the node's own warning, then the reason when there is one
};

TEST(SpdNode, DataTextAndItsFallBack)
{
    const DataCase cases[] = {
        {"header and rows", "  wl irradiance\n380 0.5\n390 0.6\n  ", {{380, 0.5}, {390, 0.6}}, "irradiance", 0},
        {"comma-separated", "380,0.5\n390,0.6", {}, "radiance", 1},
        {"header only", "wl irradiance", {}, "radiance", 1},
        {"blank", "  \n ", {}, "radiance", 0},
        {"unsorted", "500 1\n400 1", {}, "radiance", 2},
    };
    for (const DataCase& c : cases) {
        SCOPED_TRACE(c.name);
        NodeScope spd("spd");
        ASSERT_TRUE(spd.in("type").setString("data"));
        ASSERT_TRUE(spd.in("data").setString(c.data));
        LogCapture log;
        ASSERT_TRUE(spd.prep());
        const Loaded l = loaded(spd);
        expectSameSpectrum(l.pairs, c.pairs);
        EXPECT_EQ(l.unit, c.unit);
        const std::vector<std::string> w = log.warnings();
        ASSERT_EQ(w.size(), static_cast<size_t>(c.warnings));
        if (c.warnings > 0) {
            EXPECT_EQ(w[0], std::string(spd.node.name().buf()) + ": failed to load SPD data.");
        }
    }
}

TEST(SpdNode, PathNodeFiles)
{
    ScratchDir dir;
    dir.write("good.txt", "wl irradiance\n400 2\n700 3\n");
    dir.write("bad.txt", "700 3\n400 2\n");

    NodeScope spd("spd");
    ASSERT_TRUE(spd.in("type").setString("path"));
    // No path node: empty, quietly.
    {
        LogCapture log;
        ASSERT_TRUE(spd.prep());
        EXPECT_TRUE(loaded(spd).pairs.empty());
        EXPECT_EQ(loaded(spd).unit, "radiance");
        EXPECT_TRUE(log.quiet());
    }

    NodeScope path("inputPath");
    ASSERT_TRUE(path->setPath(String(dir.dir().c_str()), String("good"), String(".txt")));
    ASSERT_TRUE(spd.in("path").setNode(path.node));
    ASSERT_TRUE(spd.prep());
    expectSameSpectrum(loaded(spd).pairs, {{400, 2}, {700, 3}});
    EXPECT_EQ(loaded(spd).unit, "irradiance");

    // A file that cannot be read: the warning names it; nothing of the last
    // load survives.
    ASSERT_TRUE(path->setPath(String(dir.dir().c_str()), String("bad"), String(".txt")));
    {
        LogCapture log;
        ASSERT_TRUE(spd.prep());
        EXPECT_TRUE(loaded(spd).pairs.empty());
        EXPECT_EQ(loaded(spd).unit, "radiance");
        EXPECT_TRUE(log.has(std::string(spd.node.name().buf()) + ": failed to load SPD file: 'bad'."));
    }

    // A missing file is not worth a warning.
    ASSERT_TRUE(path->setPath(String(dir.dir().c_str()), String("absent"), String(".txt")));
    {
        LogCapture log;
        ASSERT_TRUE(spd.prep());
        EXPECT_TRUE(loaded(spd).pairs.empty());
        EXPECT_TRUE(log.quiet());
    }

    // The path node is only read in "path" mode.
    ASSERT_TRUE(path->setPath(String(dir.dir().c_str()), String("good"), String(".txt")));
    ASSERT_TRUE(spd.in("type").setString("Arri_Compact125W_HMI_Spot"));
    ASSERT_TRUE(spd.prep());
    expectSameSpectrum(loaded(spd).pairs, pairsOf(ox::tovra::namedLampSpectrum(String("Arri_Compact125W_HMI_Spot"))));
}

TEST(SpdNode, TextureOutputsShowYellow)
{
    NodeScope spd("spd");
    ASSERT_TRUE(spd.in("type").setString("data"));
    ASSERT_TRUE(spd.in("data").setString("400 5\n500 7"));
    ASSERT_TRUE(spd.prep());
    EXPECT_TRUE(spd.out("outColor").asRgba() == Rgba(1, 1, 0, 1));
    EXPECT_TRUE(spd.out("outColorInv").asRgba() == Rgba(0, 0, 1, 0));
    EXPECT_EQ(spd.out("outMin").asReal(), 0.0);
    EXPECT_EQ(spd.out("outMax").asReal(), 1.0);
}

// What the definition offers: the lamp names with the two source modes
// first, an input-path node for files, and the layout type | path, data.
TEST(SpdNode, Definition)
{
    NodeScope spd("spd");
    const sdk::Input type = spd.in("type");
    EXPECT_EQ(std::string(type.asString().buf()), "Arri_Compact125W_HMI_Spot");
    ASSERT_EQ(type.enumItemCount(), 34u);
    EXPECT_EQ(std::string(type.enumItem(0).strValue().buf()), "path");
    EXPECT_EQ(std::string(type.enumItem(0).label().buf()), "Path");
    EXPECT_EQ(std::string(type.enumItem(1).strValue().buf()), "data");
    EXPECT_EQ(std::string(type.enumItem(7).label().buf()), "Arri M40 2500W 18\u00b0 @ min");
    EXPECT_EQ(std::string(type.enumItem(33).strValue().buf()),
              "CMT_Kinoflo_4feet4bank_L1_KF55_FL_EVG_4feet_Eggcrate");

    const sdk::Input path = spd.in("path");
    ASSERT_TRUE(path.isNode());
    const ox::StringVector accepted = path.accepted();
    ASSERT_EQ(accepted.size(), 1u);
    EXPECT_EQ(std::string(accepted[0].buf()), "inputPath");
    EXPECT_TRUE(path.accepts(String("inputPath")));
    const std::string pathHelp = path.help().buf();
    EXPECT_NE(pathHelp.find(".csv"), std::string::npos) << pathHelp;
    EXPECT_NE(pathHelp.find(".txt"), std::string::npos) << pathHelp;

    ASSERT_TRUE(spd.in("data").isString());
    EXPECT_TRUE(spd.in("data").asString().isEmpty());

    // The name first, as in every layout, then the node's own items, then
    // the inherited coordinate folded under its base's header.
    const sdk::Layout layout = spd->layout();
    ASSERT_EQ(layout.layoutCount(), 6u);
    EXPECT_EQ(std::string(layout[1].name().buf()), "type");
    EXPECT_TRUE(layout[2].isSeparator());
    EXPECT_EQ(std::string(layout[3].name().buf()), "path");
    EXPECT_EQ(std::string(layout[4].name().buf()), "data");
    EXPECT_TRUE(layout[5].isHeader());
    EXPECT_FALSE(layout[5].expand());
}

// ---- temperature --------------------------------------------------------------------

struct ColourCase {
    unsigned kelvin;
    int r, g, b;
};

TEST(KelvinToRgb, FittedBytes)
{
    const ColourCase cases[] = {
        {6503, 255, 252, 255}, {6500, 255, 255, 255}, {6499, 255, 251, 255}, {6501, 255, 252, 255},
        {2000, 255, 140, 0},   {2001, 255, 140, 21},  {1000, 255, 59, 0},    {10000, 205, 221, 255},
        {20000, 169, 198, 255}, {199, 255, 0, 0},     {0, 255, 0, 0},        {65535, 164, 195, 255},
    };
    for (const ColourCase& c : cases) {
        SCOPED_TRACE(c.kelvin);
        const Rgba got = kelvinToRgb(static_cast<ox::u16>(c.kelvin));
        EXPECT_TRUE(got == Rgba(c.r / 255.0, c.g / 255.0, c.b / 255.0, 1.0))
            << got.r * 255 << " " << got.g * 255 << " " << got.b * 255;
    }
}

TEST(KelvinToRgb, FitToByte)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    const std::pair<double, int> cases[] = {{254.4, 255}, {1e9, 255}, {inf, 255}, {254.39, 255}, {253.4, 254},
                                            {0.0, 0},     {-3, 0},    {-inf, 0},  {nan, 0},      {1e-9, 1},
                                            {0.5, 1},     {0.6, 2},   {100.2, 101}};
    for (const auto& [x, want] : cases)
        EXPECT_EQ(fitToByte(x), want) << x;
}

// The node's spectrum is Planck's law halved, at every whole nanometre from
// 380 to 780, with the temperature clamped to [1, 20000].
TEST(TemperatureNode, SpectrumIsPlanckHalved)
{
    struct Case {
        double value;
        double kelvin; // what the spectrum is of; 0: all zero
    };
    const Case cases[] = {{6503, 6503}, {1000, 1000}, {20000, 20000}, {30000, 20000}, {0, 0}, {-50, 0}, {1, 0}};
    NodeScope t("temperature");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        ASSERT_TRUE(t.in("value").setReal(c.value));
        ASSERT_TRUE(t.prep());
        const ox::BufRef b = t.out("outSpectrum").asBuffer();
        EXPECT_EQ(b.type, ox::DataType::Vec2d);
        EXPECT_EQ(b.stride, 16u);
        const std::vector<Vec2> s = pairsOf(b);
        ASSERT_EQ(s.size(), 401u);
        for (size_t i = 0; i < s.size(); ++i) {
            ASSERT_EQ(s[i][0], 380.0 + static_cast<double>(i));
            if (c.kelvin == 0)
                ASSERT_EQ(s[i][1], 0.0) << s[i][0];
            else
                ASSERT_NEAR(s[i][1], planck(s[i][0], c.kelvin) / 2, 1e-12 * planck(s[i][0], c.kelvin))
                    << s[i][0];
        }
    }
    // The value pinned for the default temperature.
    ASSERT_TRUE(t.in("value").setReal(6503));
    ASSERT_TRUE(t.prep());
    EXPECT_NEAR(pairsOf(t.out("outSpectrum").asBuffer())[555 - 380][1], 2.139e13, 0.001e13);
}

// The fitted colour against Planck's law integrated over the visible range
// under the engine's observer, in display sRGB. The fit was made for the 2-degree observer; the deep-red
// end, where green is a small share, is where the observers differ most.
TEST(TemperatureNode, ColourMatchesItsSpectrum)
{
    ASSERT_GT(observer().size(), 400u) << "the observer table did not load";
    struct Case {
        double kelvin;
        double tolerance; // per channel, in encoded sRGB
    };
    const Case cases[] = {{1000, 0.09}, {2000, 0.08}, {4000, 0.03}, {6500, 0.03}, {10000, 0.02}};
    NodeScope t("temperature");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kelvin);
        ASSERT_TRUE(t.in("value").setReal(c.kelvin));
        ASSERT_TRUE(t.prep());
        std::vector<Vec2> reference;
        for (int nm = 380; nm <= 780; ++nm)
            reference.push_back(Vec2(nm, planck(nm, c.kelvin)));
        const std::array<double, 3> want = displayColour(reference);
        // The node's own spectrum has that very colour (scale drops out).
        const std::array<double, 3> own = displayColour(pairsOf(t.out("outSpectrum").asBuffer()));
        for (int k = 0; k < 3; ++k)
            EXPECT_NEAR(own[k], want[k], 1e-9);
        const Rgba got = t.out("outColor").asRgba();
        EXPECT_NEAR(got.r, want[0], c.tolerance);
        EXPECT_NEAR(got.g, want[1], c.tolerance);
        EXPECT_NEAR(got.b, want[2], c.tolerance);
        EXPECT_EQ(got.a, 1.0);
    }
}

// The temperature input as the definition gives it: whole kelvins, 6503 by
// default, within [1, 20000] with a slider over [273, 10000].
TEST(TemperatureNode, Definition)
{
    NodeScope t("temperature");
    sdk::Input value = t.in("value");
    ASSERT_TRUE(value.isReal());
    EXPECT_EQ(value.asReal(), 6503.0);
    double d = 0, lo = 0, hi = 0, softLo = 0, softHi = 0;
    ASSERT_TRUE(value.impl()->defaultReal(&d));
    ASSERT_TRUE(value.impl()->minReal(&lo));
    ASSERT_TRUE(value.impl()->maxReal(&hi));
    ASSERT_TRUE(value.impl()->softMinReal(&softLo));
    ASSERT_TRUE(value.impl()->softMaxReal(&softHi));
    EXPECT_EQ(d, 6503.0);
    EXPECT_EQ(lo, 1.0);
    EXPECT_EQ(hi, 20000.0);
    EXPECT_EQ(softLo, 273.0);
    EXPECT_EQ(softHi, 10000.0);
    EXPECT_EQ(value.precision(), 0u);
    EXPECT_EQ(value.step(), 1.0);
    EXPECT_EQ(std::string(value.units().buf()), "K");
    EXPECT_EQ(std::string(value.help().buf()), "Temperature.");
    ASSERT_TRUE(t.out("outSpectrum").isBuffer(ox::DataType::Vec2d));
}

// A connected temperature: the colour follows it at every evaluation, the
// spectrum keeps the temperature of the last Prep.
TEST(TemperatureNode, ConnectedValueMovesColourNotSpectrum)
{
    NodeScope number("number");
    NodeScope t("temperature");
    ASSERT_TRUE(number.in("min").setReal(-1e9));
    ASSERT_TRUE(number.in("max").setReal(1e9));
    ASSERT_TRUE(number.in("value").setReal(2000));
    ASSERT_TRUE(t.in("value").connect(number.out("outValue")));
    ASSERT_TRUE(number.prep());
    ASSERT_TRUE(t.prep());
    const std::vector<Vec2> at2000 = pairsOf(t.out("outSpectrum").asBuffer());
    EXPECT_TRUE(t.out("outColor").asRgba() == kelvinToRgb(2000));
    ASSERT_EQ(at2000.size(), 401u);
    EXPECT_NEAR(at2000[0][1], planck(380, 2000) / 2, 1e-12 * planck(380, 2000));

    // The colour takes the truncated temperature, unclamped.
    const std::pair<double, ox::u16> moves[] = {{10000.9, 10000}, {150, 150}, {-20, 0}, {1e7, 65535}};
    for (const auto& [value, asU16] : moves) {
        SCOPED_TRACE(value);
        ASSERT_TRUE(number.in("value").setReal(value));
        ASSERT_TRUE(number.prep());
        EXPECT_TRUE(t.out("outColor").asRgba() == kelvinToRgb(asU16));
        EXPECT_DOUBLE_EQ(t.out("outR").asReal(), kelvinToRgb(asU16).r);
        expectSameSpectrum(pairsOf(t.out("outSpectrum").asBuffer()), at2000);
    }
}

} // namespace
} // namespace nodes_test
