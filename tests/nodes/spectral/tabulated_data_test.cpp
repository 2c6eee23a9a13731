/*
 * Feeds small XML tables to TabulatedData::readFrom and to the XML helpers around it, then
 * compares the stored pairs, flags and messages. Doc parses a string and hands out elements by
 * dotted path, and table() wraps a counts fragment and a values text in the usual element.
 * readTabulatedDataXml takes raw text plus a path instead, so it also covers documents that do not
 * parse. Wavelengths enter in metres and come out in nanometres. A failed read returns false and
 * leaves valid false, with a message when there was an element to read.
 */
#include "spectral/tabulated_data.h"

#include <gtest/gtest.h>
#include <tinyxml.h>

#include <string>

using namespace ox::nodes;
using ox::String;

namespace {

// A parsed document kept alive for the elements a test reads.
struct Doc {
    // Owns the element tree: a pointer from at() dies with this Doc, so the Doc has to be a named
    // local that outlives the read.
    TiXmlDocument doc;
    explicit Doc(const std::string& xml)
    {
        // The setting is static in TinyXML, so it acts on the whole process and has to come before
        // Parse. With condensing on, line breaks would shrink to single spaces and "1 2\n3 4"
        // would read as one row of four.
        TiXmlBase::SetCondenseWhiteSpace(false);
        doc.Parse(xml.c_str(), nullptr, TIXML_ENCODING_UTF8);
    }
    // The search starts at the document, so a path begins with the root's own name: "t" is the
    // root, "r.a" a child of root r.
    const TiXmlElement* at(const char* path) { return xmlPathElement(&doc, String(path)); }
};

// counts and values are pasted in as they are, so counts must be whole elements or empty. The
// default range is 400 to 700 nm.
std::string table(const std::string& counts, const std::string& values,
                  const std::string& range = "<start_wavelength>0.0000004</start_wavelength>"
                                             "<end_wavelength>0.0000007</end_wavelength>")
{
    return "<t>" + range + counts + "<values>" + values + "</values></t>";
}

} // namespace

TEST(TabulatedDataTest, ThreeOneColumnRowsGiveNanometreWavelengths)
{
    // The step is the range divided by the number of rows, not by the gaps between them: (700 -
    // 400) / 3 = 100 nm. The rows land on 400, 500 and 600, and the end wavelength gets no sample.
    Doc d(table("", "12\n3\n4"));
    TabulatedData t;
    ASSERT_TRUE(t.readFrom(d.at("t"))) << t.message.buf();
    EXPECT_TRUE(t.valid);
    EXPECT_TRUE(t.hasStartWavelength && t.hasEndWavelength && t.hasValues);
    // These flags tell whether the XML gave the counts; numRows and numColumns are filled from the
    // text even when it did not.
    EXPECT_FALSE(t.hasNumRows || t.hasNumColumns);
    EXPECT_EQ(t.numRows, 3u);
    EXPECT_EQ(t.numColumns, 1u);
    ASSERT_EQ(t.values.size(), 3u);
    EXPECT_NEAR(t.values[0].wavelength, 400, 1e-9);
    EXPECT_NEAR(t.values[1].wavelength, 500, 1e-9);
    EXPECT_NEAR(t.values[2].wavelength, 600, 1e-9);
    // Stored values are the numbers in the text times 1e-7, so 12 becomes 1.2e-6. The tolerance
    // has to be far smaller than that to test anything.
    EXPECT_NEAR(t.values[0].value, 1.2e-6, 1e-18);
    EXPECT_NEAR(t.values[1].value, 3e-7, 1e-18);
    EXPECT_TRUE(t.message.isEmpty());
}

TEST(TabulatedDataTest, ColumnsShareTheRowWavelength)
{
    Doc d(table("<num_rows>2</num_rows><num_columns>3</num_columns>", "1 2 3\n4 5 6",
                "<start_wavelength>4e-7</start_wavelength><end_wavelength>8e-7</end_wavelength>"));
    TabulatedData t;
    ASSERT_TRUE(t.readFrom(d.at("t"))) << t.message.buf();
    ASSERT_EQ(t.values.size(), 6u);
    // Pairs lie row after row, so index 3 + j is column j of row 1. Two rows over 400 to 800 nm
    // give a step of 200, hence 400 and 600.
    for (int j = 0; j < 3; ++j) {
        EXPECT_NEAR(t.values[j].wavelength, 400, 1e-9);
        EXPECT_NEAR(t.values[3 + j].wavelength, 600, 1e-9);
        EXPECT_NEAR(t.values[3 + j].value, (4 + j) * 1e-7, 1e-18);
    }
}

TEST(TabulatedDataTest, LooseLayoutReadsLikeTightRows)
{
    Doc tight(table("", "1 2\n3 4\n5 6"));
    // Carriage returns, tabs, blank lines and lines of spaces must not count as rows or fields:
    // three rows of two remain.
    Doc loose(table("", "\r\n\t1\t 2  \r\n\r\n   \n\t3 4\n\n\n5\t\t6\t\n"));
    TabulatedData a, b;
    ASSERT_TRUE(a.readFrom(tight.at("t")));
    ASSERT_TRUE(b.readFrom(loose.at("t"))) << b.message.buf();
    ASSERT_EQ(a.values.size(), b.values.size());
    for (ox::u64 i = 0; i < a.values.size(); ++i) {
        // Exact equality is fair here, because both tables hold the same numbers and differ only
        // in white space.
        EXPECT_EQ(a.values[i].wavelength, b.values[i].wavelength);
        EXPECT_EQ(a.values[i].value, b.values[i].value);
    }
    EXPECT_EQ(b.numRows, 3u);
    EXPECT_EQ(b.numColumns, 2u);
}

TEST(TabulatedDataTest, FailuresCarryTheirMessage)
{
    // Rows and columns in the messages count from 0. Parse errors name the column first, so
    // "element 0,2" is the first field of the third row. 4294967298 is 2^32 + 2, which is why it
    // prints as 2.
    struct Case {
        std::string counts, values, message;
    } cases[] = {
        {"<num_rows>4</num_rows>", "1\n2\n3", "Mismatch between num_rows and <values> data: expected 4, found 3"},
        {"", "1 2\n3\n4 5", "Mismatch in column counts for <values> data at row 1: expected 2, found 1"},
        {"<num_columns>2</num_columns>", "1 2\n3 4\n5 6 7",
         "Mismatch between num_columns and <values> data at row 2: expected 2, found 3"},
        {"<num_columns>2</num_columns>", "1\n2", "Mismatch between num_columns and <values> data at row 0: expected 2, found 1"},
        {"", "1 2\n3 4\nxyz abc", "Unable to parse <values> element 0,2: xyz"},
        {"", "1 2\n3 4\n5 bad", "Unable to parse <values> element 1,2: bad"},
        {"", "  \n\t\n", "invalid <values> data."},
        // Counts print from their low 32 bits.
        {"<num_rows>4294967298</num_rows>", "1\n2\n3", "Mismatch between num_rows and <values> data: expected 2, found 3"},
    };
    for (const auto& c : cases) {
        Doc d(table(c.counts, c.values));
        TabulatedData t;
        EXPECT_FALSE(t.readFrom(d.at("t"))) << c.message;
        EXPECT_STREQ(t.message.buf(), c.message.c_str());
        EXPECT_FALSE(t.valid);
    }
}

TEST(TabulatedDataTest, ParseFailureKeepsPairsSoFar)
{
    Doc d(table("", "1 2\n3 4\n5 bad"));
    TabulatedData t;
    // Values are left filled after a failure, so a caller has to go by the return value or valid,
    // not by the size.
    EXPECT_FALSE(t.readFrom(d.at("t")));
    // Rows 0 and 1, and the first field of row 2.
    EXPECT_EQ(t.values.size(), 5u);
}

TEST(TabulatedDataTest, MissingPiecesAndAbsentElement)
{
    TabulatedData t;
    t.valuesText = "stale";
    // A null element clears what an earlier read left but sets no message; an absent table is not
    // reported as an error here.
    EXPECT_FALSE(t.readFrom(nullptr));
    EXPECT_TRUE(t.valuesText.isEmpty());
    EXPECT_TRUE(t.message.isEmpty());
    EXPECT_FALSE(t.valid);

    Doc noValues("<t><start_wavelength>1</start_wavelength></t>");
    EXPECT_FALSE(t.readFrom(noValues.at("t")));
    EXPECT_STREQ(t.message.buf(), "invalid <values> data.");
    EXPECT_TRUE(t.hasStartWavelength);

    // An unreadable count is treated as absent: the text decides.
    Doc badCount(table("<num_rows>many</num_rows><num_columns>two</num_columns>", "1 2\n3 4"));
    EXPECT_TRUE(t.readFrom(badCount.at("t"))) << t.message.buf();
    EXPECT_FALSE(t.hasNumRows || t.hasNumColumns);
    EXPECT_EQ(t.numRows, 2u);
}

TEST(TabulatedDataTest, MoveAssignmentSharesTextsAndTakesValues)
{
    Doc d(table("", "1 2\n3 4"));
    TabulatedData src;
    ASSERT_TRUE(src.readFrom(d.at("t")));
    src.message = "note";
    TabulatedData dst;
    // An old entry in the target must be replaced, not appended to: the size below is 4, not 5.
    dst.values.push_back({1, 1});
    dst = std::move(src);
    EXPECT_EQ(dst.values.size(), 4u);
    EXPECT_EQ(src.values.size(), 0u);
    EXPECT_EQ(dst.numRows, 2u);
    EXPECT_TRUE(dst.valid && dst.hasValues);
    // Texts are shared, not emptied.
    EXPECT_STREQ(src.valuesText.buf(), "1 2\n3 4");
    EXPECT_STREQ(dst.valuesText.buf(), "1 2\n3 4");
    EXPECT_STREQ(dst.message.buf(), "note");
    EXPECT_STREQ(src.message.buf(), "note");

    // A self-move must keep the four values, although an ordinary move empties its source.
    TabulatedData& self = dst;
    dst = std::move(self);
    EXPECT_EQ(dst.values.size(), 4u);
}

TEST(TabulatedDataTest, CleanText)
{
    Doc d("<r><a>\t one\r\n\r\n\r\ntwo\tthree \n</a><b/><c>   </c></r>");
    String s;
    // Outer white space goes, a run of line breaks becomes one, and a tab inside a line becomes a
    // space.
    ASSERT_TRUE(readCleanText(d.at("r.a"), s));
    EXPECT_STREQ(s.buf(), "one\ntwo three");
    EXPECT_FALSE(readCleanText(d.at("r.b"), s));
    EXPECT_FALSE(readCleanText(nullptr, s));
}

TEST(TabulatedDataTest, ChildAndPathReaders)
{
    Doc d("<scenedata><material><specular><ior> 1.5 </ior><n>x</n><count>12</count><neg>-3.5</neg>"
          "</specular></material></scenedata>");
    double v = -1;
    EXPECT_TRUE(xmlPathAsDouble(&d.doc, String("scenedata.material.specular.ior"), v));
    EXPECT_EQ(v, 1.5);
    // Empty segments are skipped, so leading, doubled and trailing dots change nothing.
    EXPECT_TRUE(xmlPathAsDouble(&d.doc, String(".scenedata..material.specular.neg."), v));
    EXPECT_EQ(v, -3.5);
    // The 7 is a marker: the three failing reads below must leave the output as it was.
    v = 7;
    EXPECT_FALSE(xmlPathAsDouble(&d.doc, String("scenedata.material.specular.n"), v));
    EXPECT_FALSE(xmlPathAsDouble(&d.doc, String("scenedata.material.diffuse.ior"), v));
    EXPECT_FALSE(xmlPathAsDouble(nullptr, String("scenedata"), v));
    EXPECT_EQ(v, 7);

    // From an element, the path starts at its children.
    const TiXmlElement* spec = d.at("scenedata.material.specular");
    ASSERT_NE(spec, nullptr);
    ox::u64 n = 0;
    EXPECT_TRUE(xmlChildAsUInt(spec->FirstChildElement("count"), n));
    EXPECT_EQ(n, 12u);
    // 1.5 is a number but not an unsigned integer, so the whole text has to fit the type.
    EXPECT_FALSE(xmlChildAsUInt(spec->FirstChildElement("ior"), n));
    EXPECT_FALSE(xmlChildAsUInt(nullptr, n));
    EXPECT_TRUE(xmlPathAsDouble(spec, String("ior"), v));
}

TEST(TabulatedDataTest, MalformedAndTruncatedDocuments)
{
    const std::string good = "<scenedata><material><specular><tabulated_transmission_coefficient>"
                             "<start_wavelength>4e-7</start_wavelength><end_wavelength>7e-7</end_wavelength>"
                             "<values>1 2\n3 4\n5 6</values></tabulated_transmission_coefficient>"
                             "</specular></material></scenedata>";
    const String path("scenedata.material.specular.tabulated_transmission_coefficient");
    // One object serves all the reads below, so each failure must also clear the valid flag left
    // by this success.
    TabulatedData t;
    ASSERT_TRUE(readTabulatedDataXml(String(good.c_str()), path, t)) << t.message.buf();
    EXPECT_EQ(t.values.size(), 6u);

    // Every prefix of the document, and some broken forms: a clear failure,
    // never a crash.
    for (size_t n = 0; n < good.size(); n += 7) {
        const std::string cut = good.substr(0, n);
        EXPECT_FALSE(readTabulatedDataXml(String(cut.c_str()), path, t)) << cut;
        EXPECT_FALSE(t.message.isEmpty()) << cut;
        EXPECT_FALSE(t.valid);
    }
    // A name cut off inside a multi-byte sequence ends the text where the
    // parser expects more bytes.
    const char* broken[] = {"<a><b></a>", "<<<>>>", "<a attr=\"x></a>", "&bogus;", "<a>\x01\x02</b>",
                            "<scenedata><material></scenedata>", "<scenedata><a\xf0", "<s><t\xd6"};
    for (const char* b : broken) {
        EXPECT_FALSE(readTabulatedDataXml(String(b), path, t)) << b;
        EXPECT_FALSE(t.message.isEmpty()) << b;
    }

    // Well-formed XML without the element is a separate failure, and its message quotes the full
    // path.
    EXPECT_FALSE(readTabulatedDataXml(String("<scenedata/>"), path, t));
    EXPECT_STREQ(t.message.buf(), "Element 'scenedata.material.specular.tabulated_transmission_coefficient' not found.");

    EXPECT_FALSE(readTabulatedDataXml(String("<x"), path, t));
    // rfind with position 0 tests for a prefix, which leaves the rest of the message open.
    EXPECT_EQ(std::string(t.message.buf()).rfind("Invalid XML: ", 0), 0u) << t.message.buf();

    // Nesting deep enough to overflow the parser's recursion is refused
    // before it is parsed.
    std::string deep;
    // The tags are never closed, so the parser would reject this text too; the message below shows
    // that the depth check answered first.
    for (int i = 0; i < 200000; ++i)
        deep += "<a>";
    EXPECT_FALSE(readTabulatedDataXml(String(deep.c_str()), path, t));
    EXPECT_EQ(std::string(t.message.buf()).rfind("Invalid XML: elements nested deeper", 0), 0u) << t.message.buf();
}
