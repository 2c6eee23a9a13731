// Node help pages: the section of one node type, the complete page around
// it, the scene's document of every type, and the page chrome. Pages are
// checked for well-formed markup by a small tag matcher.

#include <unistd.h>

#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <ox/string_io.h>
#include <ox/time.h>

#include "defs/sdk_tables.h"
#include "help/help_chrome.h"
#include "help/help_page.h"
#include "sdk_test_support.h"

namespace {

using namespace ox;
using namespace ox::tovra_sdk;
using sdk_test::LogCapture;
namespace impl = ox::tovra_sdk::impl;

// ---- markup check ------------------------------------------------------------------

bool isVoidElement(const std::string& name)
{
    // Elements without a closing tag, which must not go on the stack of open elements. The list is
    // shorter than HTML's own: a page that starts to use another void element, such as col, would
    // be reported as unclosed until the name is added. The comparison is case-sensitive.
    static const char* const names[] = {"br", "img", "input", "meta", "hr", "link"};
    for (const char* n : names)
        if (name == n)
            return true;
    return false;
}

bool isNameChar(char c)
{
    // The cast is required: passing a negative char to std::isalnum is undefined behaviour, and
    // bytes of UTF-8 text can be negative.
    return std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == ':' || c == '_';
}

// "" when every element of html is closed in order (void elements and "/>"
// excepted) and no bare "<" stands in text; otherwise what is wrong.
// Attribute values may be unquoted, or quoted with ' or ".
std::string markupFault(const std::string& html)
{
    // Names of the elements still open, innermost last. A closing tag has to match the last one.
    std::vector<std::string> open;
    size_t i = 0;
    while (i < html.size()) {
        if (html[i] != '<') {
            ++i;
            continue;
        }
        // Tested before the "<!" case below, which a comment would match too. A comment may
        // contain '>', so it has to be skipped up to "-->".
        if (html.compare(i, 4, "<!--") == 0) {
            const size_t end = html.find("-->", i + 4);
            if (end == std::string::npos)
                return "unclosed comment at " + std::to_string(i);
            i = end + 3;
            continue;
        }
        // Doctype and XML declarations have no closing tag and end at the first '>'.
        if (html.compare(i, 2, "<!") == 0 || html.compare(i, 2, "<?") == 0) {
            const size_t end = html.find('>', i);
            if (end == std::string::npos)
                return "unclosed declaration at " + std::to_string(i);
            i = end + 1;
            continue;
        }
        const bool closing = html.compare(i, 2, "</") == 0;
        size_t p = i + (closing ? 2 : 1);
        const size_t nameStart = p;
        while (p < html.size() && isNameChar(html[p]))
            ++p;
        const std::string name = html.substr(nameStart, p - nameStart);
        // In "a < b" a space follows the '<', so the name is empty and the text is reported. A
        // name starting with a digit is refused as well.
        if (name.empty() || !std::isalpha(static_cast<unsigned char>(name[0])))
            return "bare '<' at " + std::to_string(i) + ": " + html.substr(i, 40);
        // To the end of the tag, stepping over quoted attribute values.
        char quote = 0;
        // A '>' inside quotes does not end the tag. In title="<i>n</i>" the quote stays open until
        // the second double quote, and the markup between is passed over. A single quote within
        // double quotes has no effect, because only the opening kind closes the value.
        while (p < html.size() && (quote || html[p] != '>')) {
            if (quote && html[p] == quote)
                quote = 0;
            else if (!quote && (html[p] == '"' || html[p] == '\''))
                quote = html[p];
            ++p;
        }
        // Reached for text such as "<p" and also for a quoted value without its closing quote,
        // which runs to the end of the text.
        if (p >= html.size())
            return "unclosed tag <" + name + " at " + std::to_string(i);
        // The slash must stand directly before the '>'. An unquoted attribute value that ends in a
        // slash there also counts as self-closed.
        const bool selfClosed = html[p - 1] == '/';
        i = p + 1;
        if (closing) {
            // For "<div><span></div></span>" the stack is div, span when "</div>" arrives; span is
            // innermost, so the crossing is reported.
            if (open.empty() || open.back() != name)
                return "</" + name + "> at " + std::to_string(nameStart) + " closes <" +
                       (open.empty() ? std::string("nothing") : open.back()) + ">";
            open.pop_back();
            continue;
        }
        if (selfClosed || isVoidElement(name))
            continue;
        // Style and script contents are not scanned for tags, since characters such as '<' are
        // ordinary text in them.
        if (name == "style" || name == "script") {
            // Raw text up to the closing tag.
            const size_t end = html.find("</" + name + ">", i);
            if (end == std::string::npos)
                return "unclosed <" + name + ">";
            // Skips the whole closing tag: the name plus "</" and ">", which is 5 + 3 = 8
            // characters for style.
            i = end + name.size() + 3;
            continue;
        }
        open.push_back(name);
    }
    // Elements left on the stack were not closed; the innermost one is named.
    if (!open.empty())
        return "unclosed <" + open.back() + ">";
    return "";
}

size_t occurrences(const std::string& text, const std::string& part)
{
    // Counts without overlap, as the search resumes after each match: "aa" occurs once in "aaa".
    // The part must not be empty, because the search would then stay at the same place.
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size()))
        ++n;
    return n;
}

std::string str(const String& s)
{
    // Copies by length, so the result does not depend on a terminating zero.
    return std::string(s.buf(), s.len());
}

// Tests the checker itself, since a checker that accepted everything would make the page tests
// below meaningless.
TEST(HelpMarkupCheck, TellsGoodMarkupFromBad)
{
    const char* const good[] = {
        "<html><head><style type=text/css>a > b { }</style></head><body><br /><br></body></html>",
        "<div id=x class='a b' title=\"<i>n</i>\"><svg><use xlink:href=#s /></svg></div>",
        "<!-- note --><p>a &lt; b</p>",
    };
    // In order: crossed elements, a row left open, a bare '<', a tag cut off by the end of the
    // text, and a closing tag with nothing open.
    const char* const bad[] = {"<div><span></div></span>", "<table><tr></table>", "<p>a < b</p>", "<p", "</p>"};
    for (const char* html : good)
        EXPECT_EQ(markupFault(html), "") << html;
    for (const char* html : bad)
        EXPECT_NE(markupFault(html), "") << html;
}

// ---- the built-in types ------------------------------------------------------------

class HelpPagesCore : public sdk_test::CoreSceneSuite {};

TEST_F(HelpPagesCore, EveryBuiltInTypeHasAWellFormedPageNamingItsInputs)
{
    NodeVector defs = scene->defs();
    // Without this check an empty list would let the loop pass without testing a single page.
    ASSERT_GT(defs.size(), 0u);
    for (const Node& def : defs) {
        const std::string type = str(def.type());
        // Hash and input count are taken before the page is written, to be compared with the
        // values afterwards.
        const u64 hashBefore = def.hash();
        const u64 inputsBefore = def.inputCount();
        const std::string page = str(def.htmlHelp(true, String()));
        SCOPED_TRACE(type);
        // Searching backwards from position 0 can match at the start alone, so a result of 0 means
        // "starts with".
        EXPECT_EQ(page.rfind("<html><head>\n<style type=", 0), 0u);
        EXPECT_TRUE(page.size() > 14 && page.compare(page.size() - 14, 14, "</body></html>") == 0);
        EXPECT_EQ(markupFault(page), "");
        // The '>' directly after the unquoted id keeps a type from also matching a longer type
        // name that begins with it.
        EXPECT_EQ(occurrences(page, "<div class=tovra-node-header id=" + type + ">\n"), 1u);
        EXPECT_NE(page.find("<div class=tovra-node-name>(" + type + ")</div>"), std::string::npos);
        // The first layout item, "name", has no row of its own in a laid-out type.
        for (const Input& input : def.inputs()) {
            if (input.name() == "name" && def.layout().layoutCount() > 0)
                continue;
            // The name in parentheses is looked up and not the label, because a label can differ
            // from the input's name.
            EXPECT_NE(page.find("<span>(" + str(input.name()) + ")</span>"), std::string::npos) << input.name().buf();
        }
        for (const Output& output : def.outputs())
            EXPECT_NE(page.find("<span>(" + str(output.name()) + ")</span>"), std::string::npos);
        // Writing the help reads the definition and changes nothing in it.
        EXPECT_EQ(def.hash(), hashBefore);
        EXPECT_EQ(def.inputCount(), inputsBefore);
    }
}

// Compares the document with the scene's definitions in both directions: each creatable type has
// one section and one link in the table of contents, and the total shows that no further section
// exists.
TEST_F(HelpPagesCore, DocumentHasEveryCreatableTypeOnceAndNoOther)
{
    LogCapture log;
    const std::string doc = str(scene->htmlHelp("auto"));
    EXPECT_TRUE(log.errors().empty());
    EXPECT_EQ(markupFault(doc), "");
    EXPECT_EQ(doc.rfind("<html><head>\n\n<style type=", 0), 0u);
    EXPECT_NE(doc.find("</style>\n</head><body>\n\n<svg style=\"display:none\"><symbol id=\"tovra-logo-svg\""),
              std::string::npos);
    const std::string tail = "</div>\n</body></html>\n";
    ASSERT_GT(doc.size(), tail.size());
    EXPECT_EQ(doc.compare(doc.size() - tail.size(), tail.size(), tail), 0);
    EXPECT_NE(doc.find("Tovra 24.6.0.0\n"), std::string::npos);

    u64 shown = 0;
    for (const Node& def : scene->defs()) {
        const std::string type = str(def.type());
        const size_t sections = occurrences(doc, "<div class=tovra-node-header id=" + type + ">");
        const size_t links = occurrences(doc, "<li><a href=#" + type + ">");
        // Abstract and internal types must appear neither as a section nor as a link, since a link
        // without its section would lead nowhere.
        if (def.isAbstract() || def.isInternal()) {
            EXPECT_EQ(sections, 0u) << type;
            EXPECT_EQ(links, 0u) << type;
        } else {
            EXPECT_EQ(sections, 1u) << type;
            EXPECT_EQ(links, 1u) << type;
            ++shown;
        }
    }
    // The search text stops before the type name, so it counts all sections. An extra section for
    // a type outside the definitions would make this differ.
    EXPECT_EQ(occurrences(doc, "<div class=tovra-node-header id="), shown);
}

TEST_F(HelpPagesCore, BuiltInDocumentHasNoMissingHelp)
{
    // Every shown type, input and output of the built-in definitions has its
    // own help; the missing-help marker names the row that lacks one.
    const std::string doc = str(scene->htmlHelp("auto"));
    // The search is case-sensitive and moves on by 4, the length of the marker. ADD_FAILURE does
    // not end the test, so one run reports every gap.
    for (size_t at = doc.find("TODO"); at != std::string::npos; at = doc.find("TODO", at + 4)) {
        // Searching backwards from the marker finds the nearest row name before it; the next line
        // finds the type's section in the same way. The 21 below is the length of
        // "tovra-node-header id=".
        const size_t row = doc.rfind("<span>(", at);
        const size_t type = doc.rfind("tovra-node-header id=", at);
        ADD_FAILURE() << "missing help in "
                      << (type == std::string::npos ? std::string("?") : doc.substr(type + 21, doc.find('>', type) - type - 21))
                      << " at " << (row == std::string::npos ? std::string("?") : doc.substr(row, doc.find("</span>", row) - row + 7));
    }
}

TEST_F(HelpPagesCore, LanguageArgumentDoesNotChangeTheDocument)
{
    const String page = scene->htmlHelp("auto");
    // An empty and an unknown language give the same text as "auto".
    for (const char* language : {"", "es", "nonsense"})
        EXPECT_TRUE(scene->htmlHelp(language) == page) << language;
}

TEST(HelpPagesScene, EmptySceneGivesChromeAroundAnEmptyPane)
{
    Scene scene;
    ASSERT_EQ(scene.defCount(), 0u);
    const std::string doc = str(scene.htmlHelp());
    EXPECT_EQ(markupFault(doc), "");
    EXPECT_NE(doc.find(str(impl::helpPageHeader())), std::string::npos);
    // The side bar and the help pane are both present but closed again at once, with neither a
    // category nor a node section in them.
    EXPECT_NE(doc.find("<div id=side-bar>\n<div id=tovra-toc-header>Node Definitions</div>\n</div>\n"
                       "<div id=help-pane>\n</div>\n<div id=tovra-footer>"),
              std::string::npos);
    EXPECT_EQ(doc.find("tovra-toc-cat-header>"), std::string::npos);
    EXPECT_EQ(doc.find("tovra-node-header id="), std::string::npos);
}

// ---- small definitions -----------------------------------------------------------

const char* const kHelpCore = R"({
  "node": {"bases": [], "abstract": true, "label": {"en": "Node"},
           "help": {"en": "Node is the root of every type."},
           "inputs": {"name": {"type": "string", "label": {"en": "Name"}, "help": {"en": "The name."}}}},
  "helpLamp": {
    "label": {"en": "Help Lamp"},
    "help": {"en": "Lights a<b\tc\nthe room."},
    "inputs": {
      "lowerTodo": {"type": "real", "help": {"en": "todo"}},
      "mixedTodo": {"type": "real", "help": {"en": "ToDo"}},
      "silent": {"type": "real"},
      "note": {"type": "string", "label": {"en": "Note & More"}, "help": {"en": "a<b\tc\nd"}},
      "mode": {"type": "string", "value": "one",
               "enum": {"values": ["one", "two", "three"], "help": {"en": ["", "The second.", ""]}},
               "help": {"en": "The mode."}},
      "quoted": {"type": "string", "value": "x",
                 "enum": {"values": ["x", "a\"b"], "help": {"en": ["", "Quoted."]}}},
      "shape": {"type": "object", "help": {"en": "The shape."},
                "inputs": {"width": {"type": "real", "help": {"en": "Width."}},
                           "depth": {"type": "real", "help": {"en": "Depth."}}}}
    },
    "outputs": {"outValue": {"type": "real", "label": {"en": "Out Value"}}},
    "layout": ["lowerTodo", "mixedTodo", "note", "mode", {"object": "shape", "layout": ["width", "depth"]},
               {"header": {"en": "Extra"}, "layout": ["silent"]}]
  },
  "helpPlain": {"layout": []},
  "helpHidden": {"internal": true, "help": {"en": "Hidden."}},
  "helpAbstract": {"abstract": true, "help": {"en": "Abstract."}}
})";

// Works on the small definitions in kHelpCore, so that exact markup can be compared without
// depending on the built-in types. The temporary folder serves the icon test.
class HelpPagesDefs : public sdk_test::TempFolderTest {
protected:
    HelpPagesDefs() : TempFolderTest("tovra_help_") {}
    // The document is loaded under the name of the core definitions, and it therefore has to
    // supply the root type "node" itself.
    void SetUp() override { ASSERT_TRUE(sdk_test::implOf(scene)->loadDocument(impl::coreDefsName(), kHelpCore)); }
    // Gives the section alone, without the page around it. The tests compare this text directly
    // and also look for it inside the complete page.
    std::string section(const char* type) { return str(impl::writeNodeHelpHtml(scene.findDef(type), false)); }

    Scene scene;
};

TEST_F(HelpPagesDefs, HelpCellsMarkMissingAndToDoTextsAndEscape)
{
    const std::string page = section("helpLamp");
    EXPECT_EQ(markupFault(page), "");
    const struct {
        const char* name;
        const char* cell;
    } cases[] = {
        {"lowerTodo", "<td class=tovra-td-info><span class=tovra-todo>todo</span></td>"},
        {"mixedTodo", "<td class=tovra-td-info><span class=tovra-todo>ToDo</span></td>"},
        {"silent", "<td class=tovra-td-info><span class=tovra-todo>TODO</span></td>"},
        {"note", "<td class=tovra-td-info>a&lt;b&nbsp;c<br />d</td>"},
    };
    for (const auto& c : cases) {
        const size_t row = page.find(std::string("<span>(") + c.name + ")</span>");
        ASSERT_NE(row, std::string::npos) << c.name;
        // Both searches start at the row's name. Equal positions mean that the first help cell
        // after it is the expected one, and not a matching cell in a later row.
        EXPECT_EQ(page.find(c.cell, row), page.find("<td class=tovra-td-info>", row)) << c.name;
    }
    // Labels are escaped too: the '&' in "Note & More" must not start an entity.
    EXPECT_NE(page.find("Note &amp; More<br />"), std::string::npos);
    // The node's own help is escaped the same way.
    EXPECT_NE(page.find("<p class=tovra-node-help>Lights a&lt;b&nbsp;c<br />the room.</p>\n"), std::string::npos);
}

TEST_F(HelpPagesDefs, InputRowHasThePinnedForm)
{
    StringIO out;
    impl::writeInputHelpRow(out, scene.findDef("helpLamp").input("lowerTodo"), true, 0);
    EXPECT_EQ(str(out.str()),
              "<tr><td class=tovra-td-name><div style='padding-left:0.000000em'>Lower Todo<br />"
              "<span>(lowerTodo)</span></div></td><td class=tovra-td-info><span class=tovra-todo>todo</span></td>"
              "<td class=tovra-td-type>real</td><td class=tovra-td-def title=\"0f\">0f</td></tr>");
}

// Of the three enum values only "two" has a help text, so one extra row is expected. The input is
// at depth 1, indented by 1.5em, and its enum row one step further at 3em.
TEST_F(HelpPagesDefs, OnlyEnumItemsWithHelpAreListedOneStepDeeper)
{
    StringIO out;
    impl::writeInputHelpRow(out, scene.findDef("helpLamp").input("mode"), false, 1);
    const std::string rows = str(out.str());
    EXPECT_EQ(occurrences(rows, "<tr class=tovra-tr-enum-row>"), 1u);
    EXPECT_NE(rows.find("<div style='padding-left:1.500000em'>Mode<br />"), std::string::npos);
    EXPECT_NE(rows.find("<tr class=tovra-tr-enum-row><td class=tovra-td-enum-name>"
                        "<div style='padding-left:3.000000em'>Two</div></td><td class=tovra-td-enum-info>"
                        "The second.</td><td class=tovra-td-enum-value title=\"two\">value = &quot;two&quot;</td></tr>"),
              std::string::npos);
    // The value "one" has an empty help text and must get no row, although it is the input's
    // default.
    EXPECT_EQ(rows.find("value = &quot;one&quot;"), std::string::npos);

    // A double quote in a value must not end the title attribute.
    StringIO quoted;
    impl::writeInputHelpRow(quoted, scene.findDef("helpLamp").input("quoted"), false, 0);
    EXPECT_NE(str(quoted.str()).find("title=\"a&quot;b\">value = &quot;a&quot;b&quot;</td>"), std::string::npos);
    EXPECT_EQ(markupFault(str(quoted.str())), "");
}

// Each level indents by 1.5em: depth 2 puts the object at 3em and its members at 4.5em.
TEST_F(HelpPagesDefs, ObjectMembersGoOneStepDeeperAtEveryLevel)
{
    const Node def = scene.findDef("helpLamp");
    const struct {
        u64 depth;
        const char* object;
        const char* member;
    } cases[] = {{0, "0.000000", "1.500000"}, {2, "3.000000", "4.500000"}};
    for (const auto& c : cases) {
        const std::string rows = str(impl::inputHelpRows(def.input("shape"), c.depth));
        // One row for the object and one for each of its two members. Enum rows carry a class
        // attribute and would not match this text.
        EXPECT_EQ(occurrences(rows, "<tr>"), 3u);
        EXPECT_NE(rows.find(std::string("padding-left:") + c.object + "em'>Shape<br />"), std::string::npos);
        for (const char* member : {"Width", "Depth"})
            EXPECT_NE(rows.find(std::string("padding-left:") + c.member + "em'>" + member + "<br />"),
                      std::string::npos)
                << member;
    }
    // In the laid-out section the object item's children are its members.
    const std::string page = section("helpLamp");
    EXPECT_NE(page.find("padding-left:1.500000em'>Width<br /><span>(width)</span>"), std::string::npos);
    // A header in the layout takes a row across all four columns, and the item listed under it
    // stays at depth 0, so a header adds no indentation.
    EXPECT_NE(page.find("<tr>\n<th class=tovra-layout-header colspan=4>Extra</th>\n</tr>\n"
                        "<tr><td class=tovra-td-name><div style='padding-left:0.000000em'>Silent<br />"),
              std::string::npos);
    EXPECT_NE(page.find("<th class=tovra-layout-header colspan=2>Help Lamp</th>\n"), std::string::npos);
}

TEST_F(HelpPagesDefs, OutputRowShowsNotApplicableAsDefault)
{
    // An output has no default value, so both the cell and its title carry the same "n/a" markup.
    // The tags are allowed in the title because the value is quoted.
    EXPECT_EQ(str(impl::outputHelpRow(scene.findDef("helpLamp").output("outValue"))),
              "<tr><td class=tovra-td-name><div>Out Value<br /><span>(outValue)</span></div></td>"
              "<td class=tovra-td-info><span class=tovra-todo>TODO</span></td><td class=tovra-td-type>real</td>"
              "<td class=tovra-td-def title=\"<span class=tovra-italic>n/a</span>\">"
              "<span class=tovra-italic>n/a</span></td></tr>");
}

// The type helpPlain has no help of its own. The text of its base must not be shown in its place,
// or the gap would go unnoticed; the base's own section still shows it.
TEST_F(HelpPagesDefs, InheritedBaseHelpReadsAsMissingButTheBaseKeepsIt)
{
    const std::string plain = section("helpPlain");
    EXPECT_NE(plain.find("<p class=tovra-node-help><strong class=tovra-todo>TODO:</strong> there is not yet help "
                         "for this node.</p>\n"),
              std::string::npos);
    // Its layout holds only the name: an empty table, and no outputs table.
    EXPECT_NE(plain.find("</p>\n<table>\n</table>\n"), std::string::npos);
    // These 17 characters are the empty inputs table. A table for outputs would come after it and
    // change the ending.
    EXPECT_EQ(plain.substr(plain.size() - 17), "<table>\n</table>\n");

    const std::string base = section("node");
    EXPECT_NE(base.find("<p class=tovra-node-help>Node is the root of every type.</p>\n"), std::string::npos);
    EXPECT_NE(base.find("<div class=tovra-node-info>[<span class=tovra-abstract>abstract</span>][node]</div>"),
              std::string::npos);
    EXPECT_NE(section("helpHidden").find("[<span class=tovra-internal>internal</span>][node]</div>"),
              std::string::npos);
}

TEST_F(HelpPagesDefs, InvalidLayoutItemsAreLoggedAndGiveNoRow)
{
    Node def = scene.findDef("helpLamp");
    LogCapture log;
    StringIO out;
    // The root of a layout is no item of a table.
    impl::writeLayoutHelpRows(out, def, Input(), def.layout(), 0);
    EXPECT_TRUE(out.isEmpty());
    EXPECT_TRUE(log.has("Invalid layout type."));
}

// The complete page is the plain section with a fixed head before it and the closing tags after
// it, compared character by character. The symbols have to be in the page because its icons refer
// to them by id.
TEST_F(HelpPagesDefs, FullPageWrapsTheSectionWithStyleAndSymbols)
{
    const Node def = scene.findDef("helpLamp");
    const std::string page = str(impl::writeNodeHelpHtml(def, true));
    const std::string expectedHead = "<html><head>" + str(impl::helpPageStyle()) + "</head><body>" +
                                     str(impl::logoSvgSymbol()) + "\n" + str(impl::missingMatSvgSymbol()) + "\n" +
                                     str(impl::upArrowSvgSymbol()) + "\n";
    EXPECT_EQ(page, expectedHead + section("helpLamp") + "</body></html>");
    // The handle's method must give the same text as the internal function, and the language
    // argument has no influence on it.
    EXPECT_TRUE(def.htmlHelp(true, "ignored") == String(page.c_str()));
    EXPECT_TRUE(def.htmlHelp(false, "") == String(section("helpLamp").c_str()));
    // No icon anywhere: the missing-material symbol that the page defines.
    EXPECT_NE(page.find("id=helpLamp>\n<svg><use xlink:href=#tovra-missing-mat-svg /></svg>\n"), std::string::npos);
}

TEST_F(HelpPagesDefs, DocumentListsOnlyCreatableTypes)
{
    const std::string doc = str(scene.htmlHelp());
    EXPECT_EQ(markupFault(doc), "");
    for (const char* type : {"helpLamp", "helpPlain"}) {
        EXPECT_EQ(occurrences(doc, std::string("<div class=tovra-node-header id=") + type + ">"), 1u) << type;
        EXPECT_EQ(occurrences(doc, std::string("<li><a href=#") + type + ">"), 1u) << type;
    }
    for (const char* type : {"node", "helpHidden", "helpAbstract"}) {
        // The links and the sections are checked separately, because either could list a hidden
        // type without the other.
        EXPECT_EQ(doc.find(std::string("id=") + type + ">"), std::string::npos) << type;
        EXPECT_EQ(doc.find(std::string("href=#") + type + ">"), std::string::npos) << type;
    }
    // A type that names no category is listed under "Misc.", with its label as the link text.
    EXPECT_NE(doc.find("<div class=tovra-toc-cat-header>Misc.</div>\n<ul class=tovra-toc-cat-list>\n"
                       "<li><a href=#helpLamp>Help Lamp</a></li>\n"),
              std::string::npos);
}

// Icons are copied into the page, so one document can hold the same file several times. Ids inside
// each copy are made unique by inserting the type's name, or references could resolve to another
// node's copy.
TEST_F(HelpPagesDefs, IconsComeFromTheDefinitionFolderWithUniqueIds)
{
    // The sample starts with a byte order mark, an XML declaration and a doctype. None of these
    // may end up in the middle of an HTML page.
    const std::string icon = "\xEF\xBB\xBF<?xml version=\"1.0\"?>\n<!DOCTYPE svg>\n"
                             "<svg viewBox=\"0 0 10 10\"><defs><linearGradient id=\"SVGID_Fill1_\"></linearGradient>"
                             "</defs><rect fill=\"url(#SVGID_Fill1_)\" width=\"10\" height=\"10\"/></svg>\n";
    // The icon lies in a folder beside the definition file that has the file's name without its
    // extension.
    write("helplib/helpIconBase.svg", icon);
    const String doc = write("helplib.knd", R"({
      "helpIconBase": {"abstract": true, "help": {"en": "Has an icon."}},
      "helpIconUser": {"bases": ["helpIconBase"], "help": {"en": "Borrows its base's icon."}}
    })");
    // These definitions are loaded on top of those from SetUp, which already provide the root
    // type.
    ASSERT_TRUE(sdk_test::implOf(scene)->loadDefs(doc));

    struct Case {
        const char* type;
        const char* id;
    };
    // The base's icon is its own; the derived type finds its base's file.
    const Case cases[] = {{"helpIconBase", "SVGID_helpIconBaseFill1_"}, {"helpIconUser", "SVGID_helpIconUserFill1_"}};
    for (const Case& c : cases) {
        const std::string page = section(c.type);
        SCOPED_TRACE(c.type);
        EXPECT_EQ(markupFault(page), "");
        // The svg element must follow the section's opening tag directly, which also shows that
        // the byte order mark was removed.
        EXPECT_NE(page.find(std::string("id=") + c.type + ">\n<svg viewBox=\"0 0 10 10\">"), std::string::npos);
        EXPECT_NE(page.find(std::string("id=\"") + c.id + "\""), std::string::npos);
        // The reference has to be renamed together with the id it points to, otherwise the fill
        // would be lost.
        EXPECT_NE(page.find(std::string("url(#") + c.id + ")"), std::string::npos);
        EXPECT_EQ(page.find("SVGID_Fill1_"), std::string::npos);
        EXPECT_EQ(page.find("<?xml"), std::string::npos);
        EXPECT_EQ(page.find("DOCTYPE"), std::string::npos);
    }

    // A file named after the type itself comes before its bases' files.
    write("helplib/helpIconUser.svg", "<svg id=\"own\"></svg>");
    // The earlier section of this type used its base's icon, so the new file is picked up without
    // loading the definitions again. The id "own" lacks the SVGID_ prefix and stays as it is.
    EXPECT_NE(section("helpIconUser").find("id=helpIconUser>\n<svg id=\"own\"></svg>\n"), std::string::npos);
}

// ---- escaping and chrome ------------------------------------------------------------

TEST(HelpPagesText, EscapingReplacesMarkupCharacters)
{
    // An existing entity is treated as plain text, so "&lt;" becomes "&amp;lt;". The '&' that
    // escaping itself adds must not be escaped again: "a<b" gives "a&lt;b". Newlines are kept
    // here; the line breaks seen in help cells are not made by this function.
    const struct {
        const char* in;
        const char* out;
    } cases[] = {
        {"a<b", "a&lt;b"},
        {"x > y & z", "x &gt; y &amp; z"},
        {"tab\there", "tab&nbsp;here"},
        {"say \"hi\"", "say &quot;hi&quot;"},
        {"&lt;", "&amp;lt;"},
        {"line\nbreak", "line\nbreak"},
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(str(impl::escapeHtml(c.in)), c.out) << c.in;
}

TEST(HelpPagesChrome, StyleAndSymbolsHaveTheirFrames)
{
    const std::string style = str(impl::helpPageStyle());
    EXPECT_EQ(style.rfind("\n<style type=", 0), 0u);
    EXPECT_EQ(style.substr(style.size() - 9), "</style>\n");
    EXPECT_NE(style.find(".tovra-todo { color: goldenrod; font-weight: bold; }"), std::string::npos);
    // Both calls must return a reference to the same string, so the style text is not built again
    // for each page.
    EXPECT_EQ(&impl::helpPageStyle(), &impl::helpPageStyle());

    const struct {
        // Holds a reference to the symbol's text, not a copy. The logo is listed twice because
        // both of its fill colours are checked.
        const String& block;
        const char* id;
        const char* viewBox;
        const char* fill;
    } cases[] = {
        {impl::logoSvgSymbol(), "tovra-logo-svg", "0 0 171.20 64.00", "#0068B4"},
        {impl::logoSvgSymbol(), "tovra-logo-svg", "0 0 171.20 64.00", "#C5C5C5"},
        {impl::missingMatSvgSymbol(), "tovra-missing-mat-svg", "0 0 288.00 288.00", "#B6B6B6"},
        {impl::upArrowSvgSymbol(), "tovra-up-arrow-svg", "0 0 160.00 128.00", "#AAAAAA"},
    };
    for (const auto& c : cases) {
        const std::string block = str(c.block);
        SCOPED_TRACE(c.id);
        EXPECT_EQ(block.rfind(std::string("\n<svg style=\"display:none\"><symbol id=\"") + c.id + "\" viewBox=\"" +
                                  c.viewBox + "\">",
                              0),
                  0u);
        // The ending checked is 16 characters long: both closing tags and the newline.
        EXPECT_EQ(block.substr(block.size() - 16), "</symbol></svg>\n");
        EXPECT_NE(block.find(std::string("fill=\"") + c.fill + "\""), std::string::npos);
        EXPECT_EQ(markupFault(block), "");
    }
    // The arrow is a triangle that fills its view box of 160 by 128: the tip is at the middle of
    // the top edge, and the base runs along the bottom.
    EXPECT_NE(str(impl::upArrowSvgSymbol()).find("d=\"M80 0L160 128H0z\""), std::string::npos);
}

TEST(HelpPagesChrome, HeaderCarriesLogoAndVersion)
{
    const std::string header = str(impl::helpPageHeader());
    // The symbols come before the first element that uses them. The expected text stops at the
    // opening quote of the link and the next check resumes at its closing quote, so the link's
    // target is left open.
    EXPECT_EQ(header.rfind(str(impl::logoSvgSymbol()) + "\n" + str(impl::missingMatSvgSymbol()) + "\n" +
                               str(impl::upArrowSvgSymbol()) + "\n<div id=tovra-header>\n<div id=tovra-logo><a href='",
                           0),
              0u);
    EXPECT_NE(header.find("'><svg><use xlink:href=#tovra-logo-svg /></svg></a></div>\n<div id=tovra-app-info><a href='"),
              std::string::npos);
    EXPECT_NE(header.find("'>\nTovra 24.6.0.0\n</a></div>\n</div>\n"), std::string::npos);
    EXPECT_EQ(markupFault(header), "");
}

// The list of categories decides which ones are shown and in what order; the map supplies their
// nodes. A node may stand in more than one category, as sideLamp does.
TEST(HelpPagesChrome, SideBarListsOnlyCategoriesWithNodes)
{
    Scene scene;
    Node lamp = scene.defineNode("sideLamp");
    Node dome = scene.defineNode("sideDome");
    ds::HashMap<String, NodeVector> lists;
    lists.set("light", NodeVector{lamp});
    lists.set("environment", NodeVector{dome, lamp});
    lists.set("empty", NodeVector());
    // The category "absent" has no entry in the map and "empty" has an entry without nodes. Both
    // must be left out, leaving two headings.
    const std::string bar = str(impl::helpSideBar(StringVector{"absent", "empty", "environment", "light"}, lists));
    EXPECT_EQ(markupFault("<html>" + bar + "</html>"), "");
    EXPECT_EQ(bar.rfind("<div id=jump-to>\n    <span>Jump to: </span>\n"
                        "    <select onchange=\"window.location.href=this.value\">\n        <option value=\"",
                        0),
              0u);
    EXPECT_EQ(occurrences(bar, "selected=selected"), 1u);
    // The heading is the category name with a capital first letter. The first link is sideDome,
    // which keeps the order of the node list.
    EXPECT_NE(bar.find("        <option value=\"tovra_nodes.html\" selected=selected>Node Definitions</option>\n"
                       "    </select>\n</div>\n<div id=side-bar>\n<div id=tovra-toc-header>Node Definitions</div>\n"
                       "<div class=tovra-toc-cat-header>Environment</div>\n<ul class=tovra-toc-cat-list>\n"
                       "<li><a href=#sideDome>"),
              std::string::npos);
    EXPECT_EQ(occurrences(bar, "tovra-toc-cat-header"), 2u);
    EXPECT_NE(bar.find("<div class=tovra-toc-cat-header>Light</div>\n<ul class=tovra-toc-cat-list>\n"
                       "<li><a href=#sideLamp>"),
              std::string::npos);
    EXPECT_EQ(bar.substr(bar.size() - 13), "</ul>\n</div>\n");

    // Without any category nothing is listed, even though the map still holds nodes.
    const std::string none = str(impl::helpSideBar(StringVector(), lists));
    EXPECT_EQ(none.substr(none.find("<div id=side-bar>")),
              "<div id=side-bar>\n<div id=tovra-toc-header>Node Definitions</div>\n</div>\n");
}

// The instant of a local calendar time.
std::chrono::system_clock::time_point localTime(int year, int month, int day, int hour, int minute, int second)
{
    std::tm t{};
    // std::tm counts years from 1900 and months from 0, so December 2025 is stored as 125 and 11.
    t.tm_year = year - 1900;
    t.tm_mon = month - 1;
    t.tm_mday = day;
    t.tm_hour = hour;
    t.tm_min = minute;
    t.tm_sec = second;
    // A negative value lets mktime work out whether daylight saving time applies on that date.
    t.tm_isdst = -1;
    return std::chrono::system_clock::from_time_t(std::mktime(&t));
}

TEST(HelpPagesChrome, FooterYearFollowsTheClock)
{
    // The two instants are one second apart, on either side of New Year in local time, and must
    // give different years. A year taken in another time zone could give the same year for both.
    const std::string before = str(impl::helpPageFooter(localTime(2025, 12, 31, 23, 59, 59)));
    const std::string after = str(impl::helpPageFooter(localTime(2026, 1, 1, 0, 0, 0)));
    EXPECT_EQ(before, "<div id=tovra-footer>Copyright &copy; 2025 The Tovra authors. All rights reserved.</div>\n");
    EXPECT_EQ(after, "<div id=tovra-footer>Copyright &copy; 2026 The Tovra authors. All rights reserved.</div>\n");
    // Without an argument the footer uses the current time. The spaces around the year keep it
    // from matching inside a longer number.
    EXPECT_NE(str(impl::helpPageFooter()).find(" " + std::to_string(ox::sys::Time::year()) + " "), std::string::npos);
}

} // namespace
