// IES LM-63 and EULUMDAT readers and the table load: valid files read to the
// right tables, each malformed input gives its message, messages are logged
// once per file, and the lookup interpolates as its formula says.

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include <gtest/gtest.h>
#include <unistd.h>

#include "../../sdk/fifo_files.h"
#include "engine/lights/photometric.h"

namespace ox::tovra {
namespace {

// The files of this run, removed when the program ends.
struct TempDir {
    // Only composes the path; tempPath creates the directory on first use. The process id keeps
    // two runs at the same time out of each other's files.
    TempDir()
        : path(std::filesystem::temp_directory_path() / ("tovra_photometric_test_" + std::to_string(::getpid())))
    {
    }
    // Runs after the tests, when the static tempDir is destroyed. The error_code overload reports
    // a failed removal through its argument instead of throwing out of a destructor, and a
    // directory that was never created is no error.
    ~TempDir()
    {
        std::error_code ignored;
        std::filesystem::remove_all(path, ignored);
    }
    std::filesystem::path path;
} tempDir;

// Returns a path not handed out before in this run and creates the directory, but not the file, so
// a test can also use it for a file that must be absent or for a FIFO.
std::string tempPath(const std::string& name)
{
    // The number goes in front, as in "1_sym.ies", so the extension that picks the reader stays at
    // the end. Tests reuse names, and since the first logged message of a path is kept, a repeated
    // path would show the message of an earlier case.
    static int serial = 0;
    std::filesystem::create_directories(tempDir.path);
    return (tempDir.path / (std::to_string(++serial) + "_" + name)).string();
}

// Binary mode keeps the "\r\n" and "\n" endings exactly as the test wrote them. The stream is a
// temporary that closes at the end of its statement, so the file is complete before the path is
// returned.
String writeFile(const std::string& name, const std::string& text)
{
    const std::string path = tempPath(name);
    std::ofstream(path, std::ios::binary) << text;
    return String(path.c_str());
}

// A small type C file: 3 vertical angles 0..90, horizontal angles as given.
std::string iesText(const std::string& horizontal, int numHorizontal, const std::string& candela,
                    const std::string& vertical = "0 45 90", int numVertical = 3, const std::string& tilt = "NONE")
{
    // The counts are written as given and not checked against the lists, so the caller must keep
    // them in step. Other tests search this text for "1 1000 1", "0 45 90" and similar pieces and
    // rely on where each first occurs; a change to the fixed lines can move those cuts.
    return "IESNA:LM-63-2002\r\n[TEST] unit test\r\n[MANUFAC] Nobody\r\n[TEST] second\r\nTILT=" + tilt +
           "\r\n1 1000 1\r\n" + std::to_string(numVertical) + " " + std::to_string(numHorizontal) +
           " 1 1 0.1 0.2 0.3\r\n1.0 0 50\r\n" + vertical + "\r\n" + horizontal + "\r\n" + candela + "\r\n";
}

TEST(LightsPhotometric, IesReadsRecordAndKeywords)
{
    // Blanks, commas and line breaks are mixed in the candela list on purpose: all of them have to
    // separate values.
    const String path = writeFile("basic.ies", iesText("0 90", 2, "100 80 10\n90, 70, 5"));
    String error, warning;
    IesData d;
    ASSERT_TRUE(readIes(path, error, warning, d));
    EXPECT_TRUE(error.isEmpty());
    EXPECT_TRUE(warning.isEmpty());
    // The version is everything after the word IESNA, colon included.
    EXPECT_STREQ(d.version.buf(), ":LM-63-2002");
    EXPECT_STREQ(d.keywords.at(String("TEST")).buf(), "unit test"); // first occurrence wins
    EXPECT_STREQ(d.keywords.at(String("MANUFAC")).buf(), "Nobody");
    EXPECT_STREQ(d.tilt.buf(), "NONE");
    EXPECT_EQ(d.numLamps, 1);
    EXPECT_EQ(d.lumensPerLamp, 1000);
    EXPECT_EQ(d.numVerticalAngles, 3);
    EXPECT_EQ(d.numHorizontalAngles, 2);
    // The last of the three dimensions 0.1 0.2 0.3 that iesText writes after the counts.
    EXPECT_FLOAT_EQ(d.height, 0.3f);
    EXPECT_FLOAT_EQ(d.inputWatts, 50.0f);
    EXPECT_EQ(d.verticalMin, 0.0f);
    EXPECT_EQ(d.verticalMax, 90.0f);
    EXPECT_EQ(d.horizontalMax, 90.0f);
    ASSERT_EQ(d.candela.size(), 6u);
    // Values are stored plane by plane, vertical angle running fastest: with 3 vertical angles,
    // index 3 is the first value of the second horizontal plane, 90.
    EXPECT_EQ(d.candela[3], 90.0f);
    EXPECT_EQ(d.candelaMax, 100.0f);
}

TEST(LightsPhotometric, IesTiltIncludeAndTiltFile)
{
    // INCLUDE reads the tilt block first; a tilt file name goes straight on.
    const std::string body = iesText("0", 1, "5 4 3", "0 45 90", 3, "INCLUDE");
    // Puts a tilt block in front of the lamp line: the 2 counts the pairs that follow, angles 0
    // and 90 with factors 1.0 and 0.5. The vertical count of 3 checked below shows that reading
    // resumes at the lamp line after exactly these values.
    const std::string withTilt = body.substr(0, body.find("1 1000 1")) + "1 2 0 90 1.0 0.5\n" +
                                 body.substr(body.find("1 1000 1"));
    String error, warning;
    IesData d;
    ASSERT_TRUE(readIes(writeFile("tilt.ies", withTilt), error, warning, d)) << error.buf();
    EXPECT_EQ(d.numTiltAngles, 2);
    EXPECT_EQ(d.tiltFactors[1], 0.5f);
    EXPECT_EQ(d.numVerticalAngles, 3);

    // d still holds the two tilt angles of the read above, so the empty tiltAngles checked below
    // also shows that a new read leaves nothing of the old one.
    ASSERT_TRUE(readIes(writeFile("tiltfile.ies", iesText("0", 1, "5 4 3", "0 45 90", 3, "lamp.tlt")), error,
                        warning, d));
    EXPECT_STREQ(d.tilt.buf(), "lamp.tlt");
    EXPECT_EQ(d.tiltAngles.size(), 0u);
}

TEST(LightsPhotometric, IesWithoutIesnaWarnsAndLoads)
{
    std::string text = iesText("0", 1, "5 4 3");
    // Cuts the first line down to the bare word IESNA. With no version text behind it the line
    // counts as not found, which is a warning and not an error: the read still succeeds.
    text.replace(0, text.find('\r'), "IESNA");
    const String path = writeFile("noversion.ies", text);
    String error, warning;
    IesData d;
    EXPECT_TRUE(readIes(path, error, warning, d));
    // readIes gives the bare message with the path; the "IES loader: " prefix appears only in the
    // message that the table load logs.
    EXPECT_EQ(std::string(warning.buf()), "First line did not start with IESNA " + std::string(path.buf()));

    PhotometricTable table;
    EXPECT_TRUE(table.load(path));
    EXPECT_EQ(std::string(loggedPhotometricMessage(path).buf()),
              "IES loader: First line did not start with IESNA " + std::string(path.buf()));
}

// One row of the symmetry test. numHorizontal must equal the number of angles in `horizontal`, and
// `vertical` must hold three angles, since iesText is called with its default vertical count.
struct SymmetryCase {
    const char* horizontal;
    int numHorizontal;
    const char* vertical;
    PhotometricSymmetry expected;
};

TEST(LightsPhotometric, IesSymmetryFromAngleRanges)
{
    // The horizontal range decides: 0..90 is quadrant, 0..180 bilateral, 0..360 full and a lone 0
    // single, while 90..270 is refused. The last row has the same lone 0 as the row before it but
    // vertical angles from 90 to 180, so the vertical range counts too.
    const SymmetryCase cases[] = {
        {"0 45 90", 3, "0 45 90", PhotometricSymmetry::quadrant},
        {"0 90 180", 3, "0 45 90", PhotometricSymmetry::bilateral},
        {"0 180 360", 3, "0 90 180", PhotometricSymmetry::full},
        {"90 180 270", 3, "0 45 90", PhotometricSymmetry::unsupported},
        {"0", 1, "0 45 90", PhotometricSymmetry::single},
        {"0", 1, "90 135 180", PhotometricSymmetry::unsupported},
    };
    for (const SymmetryCase& c : cases) {
        // Builds 1, 2, 3, ... with one value per angle pair, so the candela list always fits the
        // counts and only the symmetry can make the load fail.
        std::string candela;
        for (int k = 0; k < 3 * c.numHorizontal; ++k)
            candela += std::to_string(k + 1) + " ";
        const String path = writeFile("sym.ies", iesText(c.horizontal, c.numHorizontal, candela, c.vertical));
        PhotometricTable table;
        const bool ok = table.load(path);
        EXPECT_EQ(ok, c.expected != PhotometricSymmetry::unsupported) << c.horizontal << " / " << c.vertical;
        EXPECT_EQ(table.symmetry, static_cast<i32>(c.expected)) << c.horizontal << " / " << c.vertical;
        EXPECT_EQ(table.values.size(), u64(3 * c.numHorizontal)); // values kept even when unsupported
        EXPECT_TRUE(loggedPhotometricMessage(path).isEmpty());   // unsupported fails silently
    }
}

TEST(LightsPhotometric, IesTableFieldsAndLookup)
{
    const String path = writeFile("table.ies", iesText("0 45 90", 3, "100 80 10 90 70 5 50 40 0"));
    PhotometricTable table;
    ASSERT_TRUE(table.load(path));
    EXPECT_EQ(table.numVertical, 3u);
    EXPECT_EQ(table.numHorizontal, 3u);
    EXPECT_EQ(table.verticalMin, 0.0f);
    // The file's degrees become radians in the table. The comparison is exact, so the expected
    // value has to be the same float product, not a separately rounded half pi.
    EXPECT_EQ(table.verticalMax, 90.0f * 0.017453292f);
    EXPECT_EQ(table.horizontalMax, 90.0f * 0.017453292f);
    // Three samples span two intervals, and the scale is the largest float below 2. A fraction
    // from 0 to 1 times this scale stays under 2, so the lower sample index is at most 1 and its
    // upper neighbour at most 2, the last one stored.
    EXPECT_EQ(table.verticalScale, std::nextafter(2.0f, 0.0f));
    EXPECT_EQ(table.horizontalScale, std::nextafter(2.0f, 0.0f));

    const float pi = 3.14159265f;
    // Sample positions and midpoints.
    EXPECT_NEAR(table.intensity(0.0f, 0.0f), 100.0f, 1e-3f);
    EXPECT_NEAR(table.intensity(pi / 4, 0.0f), 80.0f, 1e-3f);
    // pi/8 is 22.5 degrees, halfway between the samples 100 at 0 and 80 at 45 degrees, hence 90.
    EXPECT_NEAR(table.intensity(pi / 8, 0.0f), 90.0f, 1e-3f);
    EXPECT_NEAR(table.intensity(0.0f, pi / 4), 90.0f, 1e-3f);
    // Halfway in both angles, so the four surrounding samples weigh the same: 340 / 4 = 85.
    EXPECT_NEAR(table.intensity(pi / 8, pi / 8), (100 + 80 + 90 + 70) / 4.0f, 1e-3f);
    // Half-open polar range.
    EXPECT_EQ(table.intensity(table.verticalMax, 0.0f), 0.0f);
    EXPECT_EQ(table.intensity(-0.1f, 0.0f), 0.0f);
    // NaN compares false with everything, so a range check that only looks for values outside the
    // range would let it through to the index computation.
    EXPECT_EQ(table.intensity(NAN, 0.0f), 0.0f);
    // Quadrant folding: 100, 260 and 280 degrees read as 80 degrees.
    const float deg = pi / 180;
    // At 22.5 degrees polar the 45-degree plane gives 80 and the 90-degree plane 45; 80 degrees
    // lies 35/45 of the way between them, about 52.8. The folds are 180 - 100, 260 - 180 and 360 -
    // 280. Holding 100 degrees at the last plane instead would give 45 and fail.
    const float at80 = table.intensity(pi / 8, 80 * deg);
    for (float a : {100.0f, 260.0f, 280.0f})
        EXPECT_NEAR(table.intensity(pi / 8, a * deg), at80, 1e-3f) << a;
}

TEST(LightsPhotometric, SingleAndBilateralLookup)
{
    PhotometricTable single;
    ASSERT_TRUE(single.load(writeFile("single.ies", iesText("0", 1, "10 20 30"))));
    const float pi = 3.14159265f;
    EXPECT_NEAR(single.intensity(pi / 8, 0.0f), 15.0f, 1e-4f);
    EXPECT_NEAR(single.intensity(pi / 8, 2.0f), 15.0f, 1e-4f); // azimuth ignored

    PhotometricTable bilateral;
    ASSERT_TRUE(bilateral.load(writeFile("bilateral.ies", iesText("0 90 180", 3, "1 1 1 2 2 2 3 3 3"))));
    // Each plane holds one constant value, so the polar angle has no influence and the result
    // shows the azimuth lookup alone: 90 degrees is the middle plane.
    EXPECT_NEAR(bilateral.intensity(0.1f, pi / 2), 2.0f, 1e-4f);
    // 270 degrees mirrors to 360 - 270 = 90.
    EXPECT_NEAR(bilateral.intensity(0.1f, 3 * pi / 2), 2.0f, 1e-4f); // mirrored
    // 135 degrees is halfway between the planes at 90 and 180 degrees, which hold 2 and 3.
    EXPECT_NEAR(bilateral.intensity(0.1f, 3 * pi / 4), 2.5f, 1e-4f);
}

// ---- EULUMDAT --------------------------------------------------------------------

// Lines of a file with `isym`, `mc` planes and `ng` gamma angles 0..90; the
// stored planes hold 1, 2, 3, ... in order.
std::string ldtText(int isym, int mc, int ng, int storedPlanes, const std::string& colour = "3000K")
{
    // The format has no field names, only line order, so a line added or dropped here shifts every
    // later field. The gamma step is 90 / (ng - 1), 45 for three angles; a single angle gets 0 to
    // avoid the division by zero.
    std::string t = "Maker\n1\n" + std::to_string(isym) + "\n" + std::to_string(mc) + "\n15\n" +
                    std::to_string(ng) + "\n" + std::to_string(ng > 1 ? 90.0 / (ng - 1) : 0.0) +
                    "\nREP-1\nLuminaire\nL-1\nfile.ldt\n2026 user\n";
    // Nine integers, 100 to 108, each different so that a field read from the wrong line shows;
    // the last is the areaHeightC270 checked in LdtReadsRecord.
    for (int k = 0; k < 9; ++k)
        t += std::to_string(100 + k) + "\n";
    t += "0.9\n0.8\n1.0\n0\n1\n2\nLED\n2500\n" + colour + "\n1B\n30.5\n";
    // These ten lines end in "\r\n" while the rest end in "\n", so a reader has to cope with both
    // in one file.
    for (int k = 0; k < 10; ++k)
        t += "0.5\r\n";
    // All mc plane angles are written even when symmetry stores fewer planes of intensities. For
    // mc = 4 they are 0, 90, 180 and 270; 360 is not repeated.
    for (int k = 0; k < mc; ++k)
        t += std::to_string(k * 360.0 / std::max(mc, 1)) + "\n";
    for (int k = 0; k < ng; ++k)
        t += std::to_string(ng > 1 ? k * 90.0 / (ng - 1) : 0.0) + "\n";
    // The last value is storedPlanes * ng, 12 for four planes of three angles.
    // MalformedInputsGiveTheirMessages finds the end of the data by that number.
    int v = 1;
    for (int p = 0; p < storedPlanes; ++p)
        for (int k = 0; k < ng; ++k)
            t += std::to_string(v++) + "\n";
    return t;
}

TEST(LightsPhotometric, LdtReadsRecord)
{
    const String path = writeFile("basic.ldt", ldtText(0, 4, 3, 4));
    String error, warning;
    LdtData d;
    ASSERT_TRUE(readLdt(path, error, warning, d)) << error.buf();
    EXPECT_TRUE(warning.isEmpty()) << warning.buf();
    EXPECT_STREQ(d.manufacturer.buf(), "Maker");
    // mc1 and mc2 are the first and last stored plane, counted from 1 and both included.
    EXPECT_EQ(d.mc1, 1);
    EXPECT_EQ(d.mc2, 4);
    EXPECT_EQ(d.dc, 15.0f);
    EXPECT_EQ(d.areaHeightC270, 108);
    EXPECT_FLOAT_EQ(d.lightOutputRatio, 0.8f);
    ASSERT_EQ(d.lampSets.size(), 1u);
    EXPECT_EQ(d.lampSets[0].numLamps, 2);
    EXPECT_STREQ(d.lampSets[0].type.buf(), "LED");
    EXPECT_EQ(d.lampSets[0].totalFlux, 2500);
    EXPECT_EQ(d.lampSets[0].colourAppearance, 3000); // "3000K" reads 3000
    // The file has "1B"; as with the colour, the leading digits are read and the rest is ignored.
    EXPECT_EQ(d.lampSets[0].colourRenderingGroup, 1);
    EXPECT_FLOAT_EQ(d.lampSets[0].wattage, 30.5f);
    EXPECT_EQ(d.directRatios[9], 0.5f);
    EXPECT_EQ(d.cAngles.size(), 4u);
    EXPECT_EQ(d.gammaAngles[2], 90.0f);
    ASSERT_EQ(d.intensities.size(), 12u);
    EXPECT_EQ(d.intensities[11], 12.0f);
}

TEST(LightsPhotometric, LdtUnreadableNumberIsAWarning)
{
    const String path = writeFile("ww.ldt", ldtText(0, 4, 3, 4, "WW"));
    String error, warning;
    LdtData d;
    ASSERT_TRUE(readLdt(path, error, warning, d));
    // Unlike the IES warning above, this text carries no path.
    EXPECT_STREQ(warning.buf(), "Some values could not be read");
    // The unreadable field becomes 0 and reading goes on with the next line, so the intensities
    // still load.
    EXPECT_EQ(d.lampSets[0].colourAppearance, 0);

    PhotometricTable table;
    EXPECT_TRUE(table.load(path));
    EXPECT_EQ(std::string(loggedPhotometricMessage(path).buf()), "LDT loader: Some values could not be read");
}

TEST(LightsPhotometric, LdtSymmetryPlanes)
{
    struct Case {
        int isym, mc, mc1, mc2;
    };
    // The stored planes follow from isym and Mc: 0 stores all of them, 1 a single one, 2 runs to
    // Mc/2 + 1 = 5 and 4 to Mc/4 + 1 = 3. isym 3 starts at 3 * 24/4 + 1 = 19 and ends Mc/2 later,
    // at 31.
    const Case cases[] = {{0, 8, 1, 8}, {1, 8, 1, 1}, {2, 8, 1, 5}, {3, 24, 19, 31}, {4, 8, 1, 3}};
    for (const Case& c : cases) {
        // Both ends count: 31 - 19 + 1 = 13 planes for isym 3.
        const int planes = c.mc2 - c.mc1 + 1;
        const String path = writeFile("sym.LDT", ldtText(c.isym, c.mc, 3, planes));
        String error, warning;
        LdtData d;
        ASSERT_TRUE(readLdt(path, error, warning, d)) << c.isym << error.buf();
        EXPECT_EQ(d.mc1, c.mc1);
        EXPECT_EQ(d.mc2, c.mc2);
        PhotometricTable table;
        ASSERT_TRUE(table.load(path)) << c.isym; // upper-case extension reads as EULUMDAT
        EXPECT_EQ(table.numHorizontal, u32(planes));
        EXPECT_EQ(table.numVertical, 3u);
        EXPECT_EQ(table.values.size(), u64(planes * 3));
        EXPECT_EQ(table.verticalMax, 1.5707964f);
        EXPECT_EQ(table.horizontalMax, 6.2831855f);
        EXPECT_EQ(table.symmetry, static_cast<i32>(planes == 1 ? PhotometricSymmetry::single
                                                                : PhotometricSymmetry::full));
    }
}

TEST(LightsPhotometric, LdtPathWithoutDotReadsAsEulumdat)
{
    PhotometricTable table;
    // The text is valid EULUMDAT and not IES, so a successful load shows which reader ran. isym 1
    // with one plane keeps the file minimal.
    EXPECT_TRUE(table.load(writeFile("lampldt", ldtText(1, 1, 3, 1))));
    EXPECT_EQ(table.numHorizontal, 1u);
}

// ---- malformed inputs -------------------------------------------------------------

struct BadCase {
    const char* name; // file name; the extension picks the reader
    std::string text;
    std::string message; // the logged message with the path removed
    bool warning = false;
};

// Keeps what stands before the first occurrence of `from`. If `from` does not occur, find returns
// npos and the whole text comes back, so the case would test an undamaged file.
std::string cut(const std::string& text, const std::string& from)
{
    return text.substr(0, text.find(from));
}

TEST(LightsPhotometric, MalformedInputsGiveTheirMessages)
{
    // Valid base texts; the cases derived from them cut at one spot or put bad values there, so
    // everything before that spot reads well and the message names the damaged field.
    const std::string ies = iesText("0 90", 2, "100 80 10 90 70 5");
    const std::string ldt = ldtText(0, 4, 3, 4);
    // Some rows need a trace. tiltcount.ies announces a tilt block but has none, so the lamp line
    // "1 1000 1" is taken for it and the 1000 angles run out. In huge.ies, 1e39 exceeds the float
    // range. In bigcount.ies the vertical count 10000 is accepted, and the horizontal one, which
    // would make 100 million values, is refused. absurd.ies asks for 3 * 2e9 values, a product
    // that does not fit in 32 bits.
    const BadCase cases[] = {
        {"empty.ies", "", "IES loader: TILT propertie not found: "},
        {"notilt.ies", "IESNA:LM-63\n[TEST] x\n", "IES loader: TILT propertie not found: "},
        {"nolamps.ies", cut(ies, "1 1000 1"), "IES loader: Error reading <#lamps> property: "},
        {"noangles.ies", cut(ies, "0 45 90"), "IES loader: Error reading <vertical angles> property: "},
        {"short.ies", cut(ies, "5\r\n"), "IES loader: Error reading <candela values> property: "},
        {"garbage.ies", cut(ies, "1 1000 1") + "1 abc", "IES loader: Error reading <lumens/lamp> property: "},
        {"nan.ies", cut(ies, "0 45 90") + "0 nan 90", "IES loader: Error reading <vertical angles> property: "},
        {"huge.ies", cut(ies, "1 1000 1") + "1 1e39", "IES loader: Error reading <lumens/lamp> property: "},
        {"tiltcount.ies", iesText("0", 1, "1 2 3", "0 45 90", 3, "INCLUDE"),
         "IES loader: Error reading <angles> property: "},
        {"negcount.ies", cut(ies, "1 1000 1") + "1 1000 1 -3 2 1 1 0 0 0 1 0 0",
         "IES loader: Invalid count in <#vertical angles> property: "},
        {"bigcount.ies", cut(ies, "1 1000 1") + "1 1000 1 10000 10000 1 1 0 0 0 1 0 0",
         "IES loader: Invalid count in <#horizontal angles> property: "},
        {"absurd.ies", cut(ies, "1 1000 1") + "1 1000 1 3 2e9 1 1 0 0 0 1 0 0",
         "IES loader: Invalid count in <#horizontal angles> property: "},
        {"negangle.ies", cut(ies, "0 45 90") + "-10 45 90\n0 90\n1 2 3 4 5 6\n",
         "IES loader: Invalid value in <vertical angles> property: "},
        {"negcd.ies", cut(ies, "100 80") + "100 -80 10 90 70 5\n",
         "IES loader: Invalid value in <candela values> property: "},
        {"missing.ies", "", "IES loader: Failed reading file: "},
        {"badsym.ldt", "Maker\n1\n5\n4\n", "LDT loader: Error reading light symmetry"},
        {"noname.ldt", "", "LDT loader: Error reading <Manufacturer> property: "},
        {"trunc.ldt", cut(ldt, "REP-1"), "LDT loader: Error reading <Measurement report number> property: "},
        {"short.ldt", cut(ldt, "12\n"), "LDT loader: Error reading <Luminous intensity distribution> property: "},
        {"negmc.ldt", "Maker\n1\n0\n-4\n", "LDT loader: Invalid count in <Mc> property: "},
        {"negmc3.ldt", "Maker\n1\n3\n-1\n", "LDT loader: Invalid count in <Mc> property: "},
        {"bigmc.ldt", "Maker\n1\n0\n99999999\n", "LDT loader: Invalid count in <Mc> property: "},
        {"bigng.ldt", "Maker\n1\n0\n4\n15\n20000\n", "LDT loader: Invalid count in <Ng> property: "},
        {"ng1.ldt", ldtText(0, 4, 1, 4), "LDT loader: Fewer than two intensities per C-plane: "},
        {"mc0.ldt", ldtText(0, 0, 3, 0), "LDT loader: No C-planes of intensities stored: "},
        {"neg.ldt", cut(ldt, "12\n") + "-12\n", "LDT loader: Invalid value in <Luminous intensity distribution> property: "},
    };
    for (const BadCase& c : cases) {
        // The missing file gets a path from tempPath that nothing writes to; its .ies ending still
        // selects the IES reader.
        const String path = std::string(c.name) == "missing.ies" ? String(tempPath("absent.ies").c_str())
                                                                  : writeFile(c.name, c.text);
        PhotometricTable table;
        EXPECT_FALSE(table.load(path)) << c.name;
        // A failed read leaves no values, in contrast to an unsupported symmetry, where the file
        // was read and the values stay.
        EXPECT_EQ(table.values.size(), 0u) << c.name;
        std::string expected = c.message;
        // A message ending in a blank is followed by the path of the file; the light symmetry
        // message has none and is compared as it stands.
        if (expected.back() == ' ')
            expected += path.buf();
        EXPECT_EQ(std::string(loggedPhotometricMessage(path).buf()), expected) << c.name;
    }
}

// A FIFO named as the photometric file is refused before an open could
// wait for a writer, with the message naming it.
TEST(LightsPhotometric, AFifoIsRefusedUnopened)
{
    for (const char* name : {"pipe.ies", "pipe.ldt"}) {
        SCOPED_TRACE(name);
        fifo_files::WatchedFifo fifo(tempPath(name));
        ASSERT_TRUE(fifo.made());
        const String path(fifo.path().c_str());
        PhotometricTable table;
        EXPECT_FALSE(table.load(path));
        const std::string refusal = "'" + fifo.path() + "' is not a regular file but a FIFO; it is not read.";
        // Character 5 is the first letter of the extension, 'i' in "pipe.ies" and 'l' in
        // "pipe.ldt".
        EXPECT_EQ(std::string(loggedPhotometricMessage(path).buf()),
                  std::string(name[5] == 'i' ? "IES loader: " : "LDT loader: ") + refusal);
        // A load that opened the FIFO and refused it afterwards could log the same text; the count
        // of opens tells the two apart.
        EXPECT_EQ(fifo.opens(), 0);
    }
}

TEST(LightsPhotometric, MessageLoggedOncePerFile)
{
    // Light symmetry 7 lies outside 0 to 4, so the load stops at the third line.
    const String path = writeFile("twice.ldt", "Maker\n1\n7\n4\n");
    PhotometricTable table;
    EXPECT_FALSE(table.load(path));
    // Only the logging happens once: the second load reads the file again and fails again.
    EXPECT_FALSE(table.load(path));
    EXPECT_STREQ(loggedPhotometricMessage(path).buf(), "LDT loader: Error reading light symmetry");
    // A later message for the same path, of either kind, is dropped.
    logOncePerFile(path, "something else", true);
    EXPECT_STREQ(loggedPhotometricMessage(path).buf(), "LDT loader: Error reading light symmetry");
}

TEST(LightsPhotometric, TextHelpers)
{
    String out;
    EXPECT_TRUE(textAfter("TILT=", String("TILT=  NONE"), out));
    EXPECT_STREQ(out.buf(), "NONE");
    // Blanks alone after the marker count as no text, the same result as a missing marker.
    EXPECT_FALSE(textAfter("TILT=", String("TILT=   "), out));
    EXPECT_FALSE(textAfter("TILT=", String("no marker"), out));
    EXPECT_TRUE(textAfter("X", String("X\tvalue"), out)); // only blanks are skipped
    EXPECT_STREQ(out.buf(), "\tvalue");

    std::map<String, String, StringLess> map;
    EXPECT_TRUE(parseIesKeyword(String("[LAMP] LED"), map));
    EXPECT_STREQ(map.at(String("LAMP")).buf(), "LED");
    // The key would be "LAMP] LED [x", which leaves no value behind the bracket, so the line is
    // refused.
    EXPECT_FALSE(parseIesKeyword(String("[LAMP] LED [x]"), map)); // key runs to the last ']'
    EXPECT_FALSE(parseIesKeyword(String("]wrong[ way"), map));
    EXPECT_FALSE(parseIesKeyword(String("no brackets"), map));
    EXPECT_FALSE(parseIesKeyword(String("[EMPTY]"), map));
}

TEST(LightsPhotometric, ScaleBelow)
{
    // No samples or a single one leave no interval to interpolate in. The scale is then 0, which
    // maps every position to index 0; a plain count - 1 would go below zero for no samples.
    EXPECT_EQ(PhotometricTable::scaleBelow(0), 0.0f);
    EXPECT_EQ(PhotometricTable::scaleBelow(1), 0.0f);
    EXPECT_EQ(PhotometricTable::scaleBelow(2), std::nextafter(1.0f, 0.0f));
    // 181 samples, one per degree from 0 to 180, have 180 intervals.
    EXPECT_EQ(PhotometricTable::scaleBelow(181), std::nextafter(180.0f, 0.0f));
}

// The fuzzers' seeds are valid files: each loads to a usable table.
TEST(LightsPhotometric, FuzzSeedsLoad)
{
    const std::string root = std::string(TOVRA_TEST_DATA_DIR) + "/fuzz/";
    int count = 0;
    for (const char* dir : {"ies_fuzz", "ldt_fuzz"})
        for (const auto& entry : std::filesystem::directory_iterator(root + dir)) {
            PhotometricTable table;
            const String path(entry.path().string().c_str());
            EXPECT_TRUE(table.load(path)) << path.buf();
            // An empty message means that the seeds load without warnings too, not merely without
            // errors.
            EXPECT_TRUE(loggedPhotometricMessage(path).isEmpty()) << loggedPhotometricMessage(path).buf();
            // 0.1 radians is about 5.7 degrees from the polar axis, so a new seed must give light
            // there as well as load.
            EXPECT_GT(table.intensity(0.1f, 0.1f), 0.0f) << path.buf();
            ++count;
        }
    // Without this minimum, empty seed directories would pass with nothing checked.
    EXPECT_GE(count, 6);
}

} // namespace
} // namespace ox::tovra
