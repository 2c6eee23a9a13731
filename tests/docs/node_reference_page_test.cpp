// The node reference as the build writes it (TOVRA_NODE_REFERENCE_PAGE), read
// back against the built-in definitions: every link of the page leads
// somewhere, every type has its section, every choice is listed, and the page's
// style lets both panes scroll visibly and long values wrap.

#include <cctype>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <tovra_sdk/handles.h>

namespace sdk = ox::tovra_sdk;

namespace {

std::string str(const ox::String& s) { return s.buf() ? s.buf() : ""; }

const std::string& page()
{
    static const std::string text = [] {
        std::ifstream file(TOVRA_NODE_REFERENCE_PAGE, std::ios::binary);
        std::ostringstream out;
        out << file.rdbuf();
        return out.str();
    }();
    return text;
}

sdk::Scene& builtIns()
{
    static sdk::Scene scene = [] {
        sdk::Scene s;
        EXPECT_TRUE(s.loadDefs());
        return s;
    }();
    return scene;
}

bool isBlank(char c) { return c == ' ' || c == '\n' || c == '\t' || c == '\r'; }

// The values of every attribute `name` of the page's tags (quoted or bare),
// where the name follows a blank, or a colon for a prefixed name (xlink:href).
std::vector<std::string> attributeValues(const std::string& doc, const std::string& name, bool afterColon)
{
    std::vector<std::string> values;
    const std::string key = name + "=";
    for (size_t at = doc.find(key); at != std::string::npos; at = doc.find(key, at + 1)) {
        if (at == 0)
            continue;
        const char before = doc[at - 1];
        if (!isBlank(before) && !(afterColon && before == ':'))
            continue;
        size_t from = at + key.size();
        if (from >= doc.size())
            break;
        std::string value;
        if (doc[from] == '"' || doc[from] == '\'') {
            const size_t end = doc.find(doc[from], from + 1);
            if (end == std::string::npos)
                break;
            value = doc.substr(from + 1, end - from - 1);
        } else {
            size_t end = from;
            while (end < doc.size() && !isBlank(doc[end]) && doc[end] != '>')
                ++end;
            value = doc.substr(from, end - from);
        }
        values.push_back(value);
    }
    return values;
}

// The text of the section of `type`: from its header to the next type's.
std::string section(const std::string& type)
{
    const std::string& doc = page();
    const size_t at = doc.find("<div class=tovra-node-header id=" + type + ">");
    if (at == std::string::npos)
        return {};
    const size_t next = doc.find("<div class=tovra-node-header id=", at + 1);
    return doc.substr(at, next == std::string::npos ? std::string::npos : next - at);
}

// Calls visit on every input of the definition that holds a value: members of
// objects, and for an object array the members of the element standing for it.
template <class Visit>
void forEachValueInput(const sdk::Input& input, const std::string& prefix, Visit visit)
{
    const std::string path = prefix + str(input.name());
    if (input.isObjectArray()) {
        if (input.inputCount() > 0)
            for (const sdk::Input& member : input.input(ox::u64(0)).inputs())
                forEachValueInput(member, path + "[*].", visit);
        return;
    }
    if (input.isObject()) {
        for (const sdk::Input& member : input.inputs())
            forEachValueInput(member, path + ".", visit);
        return;
    }
    visit(input, path);
}

std::string htmlText(const std::string& s)
{
    std::string out;
    for (char c : s) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        default: out += c;
        }
    }
    return out;
}

// The row of the values table of `type` for the input at `path`.
std::string valueRow(const std::string& type, const std::string& path)
{
    const std::string text = section(type);
    const size_t at = text.find("<tr><td class=tovra-td-name><div>" + htmlText(path) + "</div></td>");
    if (at == std::string::npos)
        return {};
    return text.substr(at, text.find("</tr>", at) - at);
}

// The declarations that finally apply to each selector of the page's style
// sheets, by selector and property: a later rule wins unless only the earlier
// one is important.
std::map<std::string, std::map<std::string, std::string>> appliedStyle()
{
    std::map<std::string, std::map<std::string, std::string>> applied;
    const std::string& doc = page();
    for (size_t at = doc.find("<style"); at != std::string::npos; at = doc.find("<style", at + 1)) {
        const size_t body = doc.find('>', at) + 1;
        const size_t end = doc.find("</style>", body);
        const std::string sheet = doc.substr(body, end - body);
        size_t from = 0;
        for (size_t close = sheet.find('}'); close != std::string::npos; close = sheet.find('}', from)) {
            const std::string rule = sheet.substr(from, close - from);
            from = close + 1;
            const size_t open = rule.find('{');
            if (open == std::string::npos)
                continue;
            std::vector<std::string> selectors;
            std::stringstream list(rule.substr(0, open));
            for (std::string s; std::getline(list, s, ',');) {
                s.erase(0, s.find_first_not_of(" \n\t"));
                s.erase(s.find_last_not_of(" \n\t") + 1);
                selectors.push_back(s);
            }
            std::stringstream decls(rule.substr(open + 1));
            for (std::string d; std::getline(decls, d, ';');) {
                const size_t colon = d.find(':');
                if (colon == std::string::npos)
                    continue;
                std::string property = d.substr(0, colon);
                std::string value = d.substr(colon + 1);
                property.erase(0, property.find_first_not_of(" \n\t"));
                property.erase(property.find_last_not_of(" \n\t") + 1);
                value.erase(0, value.find_first_not_of(" \n\t"));
                value.erase(value.find_last_not_of(" \n\t") + 1);
                for (const std::string& selector : selectors) {
                    std::string& slot = applied[selector][property];
                    const bool keptImportant = slot.find("!important") != std::string::npos &&
                                               value.find("!important") == std::string::npos;
                    if (!keptImportant)
                        slot = value;
                }
            }
        }
    }
    return applied;
}

} // namespace

TEST(NodeReferencePage, EveryLinkLeadsToAnAnchorOrAFileOfThePage)
{
    const std::string& doc = page();
    ASSERT_FALSE(doc.empty()) << TOVRA_NODE_REFERENCE_PAGE;
    std::set<std::string> ids;
    for (const std::string& id : attributeValues(doc, "id", false))
        ids.insert(id);
    std::vector<std::string> links = attributeValues(doc, "href", true);
    // The jump list's choices are addresses too.
    for (const std::string& value : attributeValues(doc, "value", false))
        links.push_back(value);
    const std::filesystem::path folder = std::filesystem::path(TOVRA_NODE_REFERENCE_PAGE).parent_path();
    std::set<std::string> dead;
    for (const std::string& link : links) {
        if (!link.empty() && link[0] == '#') {
            if (!ids.count(link.substr(1)))
                dead.insert(link);
        } else {
            const std::string file = link.substr(0, link.find('#'));
            if (file.empty() || file.find(':') != std::string::npos || !std::filesystem::exists(folder / file))
                dead.insert(link);
        }
    }
    EXPECT_GT(links.size(), builtIns().defCount());
    for (const std::string& link : dead)
        ADD_FAILURE() << "dead link: " << link;
}

TEST(NodeReferencePage, EveryBuiltInTypeHasOneSectionAndMarksItsKind)
{
    ASSERT_GT(builtIns().defCount(), 0u);
    for (const sdk::Node& def : builtIns().defs()) {
        const std::string type = str(def.type());
        const std::string text = section(type);
        ASSERT_FALSE(text.empty()) << type;
        EXPECT_EQ(page().find("<div class=tovra-node-header id=" + type + ">"),
                  page().rfind("<div class=tovra-node-header id=" + type + ">"))
            << type;
        EXPECT_NE(page().find("<li><a href=#" + type + ">"), std::string::npos) << type;
        const std::string info = text.substr(text.find("<div class=tovra-node-info>"));
        const std::string marks = info.substr(0, info.find("</div>"));
        EXPECT_EQ(marks.find("tovra-abstract") != std::string::npos, def.isAbstract()) << type;
        EXPECT_EQ(marks.find("tovra-internal") != std::string::npos, def.isInternal()) << type;
    }
    // Types every example scene uses, none of which a scene creates on its own.
    for (const char* type : {"lambert", "principled", "global", "state", "node", "material"})
        EXPECT_FALSE(section(type).empty()) << type;
}

TEST(NodeReferencePage, EveryChoiceRangeUnitAndConnectionOfEveryInputIsListed)
{
    ox::u64 choices = 0;
    for (const sdk::Node& def : builtIns().defs()) {
        const std::string type = str(def.type());
        for (const sdk::Input& input : def.inputs()) {
            forEachValueInput(input, "", [&](const sdk::Input& value, const std::string& path) {
                const std::string row = valueRow(type, path);
                ASSERT_FALSE(row.empty()) << type << "." << path;
                for (ox::u64 i = 0; i < value.enumItemCount(); ++i) {
                    const std::string item = str(value.enumItem(i).strValue());
                    const std::string shown = value.isString() ? "\"" + item + "\"" : item;
                    EXPECT_NE(row.find("<code>" + htmlText(shown) + "</code>"), std::string::npos)
                        << type << "." << path << " lacks " << shown;
                    ++choices;
                }
                const std::string units = str(value.units());
                if (!units.empty()) {
                    EXPECT_NE(row.find("<td class=tovra-td-def>" + htmlText(units) + "</td>"), std::string::npos)
                        << type << "." << path;
                }
                const size_t accepts = row.find("<td class=tovra-ref-accepts>");
                ASSERT_NE(accepts, std::string::npos) << type << "." << path;
                EXPECT_NE(row.find("<td class=tovra-ref-accepts></td>"), accepts) << type << "." << path;
                // An accepted type with a section is a link to it; one the
                // definitions do not define is named only; "node" is any node.
                const ox::StringVector accepted = value.accepted();
                for (ox::u64 i = 0; i < accepted.size(); ++i) {
                    const std::string name = str(accepted[i]);
                    if (name == "node") {
                        EXPECT_NE(row.find("any node", accepts), std::string::npos) << type << "." << path;
                        continue;
                    }
                    const std::string shown = builtIns().findDef(name.c_str()) ? "<a href=#" + name + ">" + name + "</a>" : name;
                    EXPECT_NE(row.find(shown, accepts), std::string::npos) << type << "." << path << " lacks " << name;
                }
            });
        }
    }
    EXPECT_GT(choices, 100u);

    // A few rows whole: an enumeration, a range with units, a node reference.
    struct Case {
        const char* type;
        const char* path;
        const char* text;
    };
    const Case cases[] = {
        {"beautyPass", "resume", "one of <code>&quot;byHash&quot;</code>, <code>&quot;byName&quot;</code>"},
        {"beautyPass", "samplesLimit", "<td class=tovra-td-info>0 to 99999</td><td class=tovra-td-type>0 to 10</td>"},
        {"state", "settings", "a node of type <a href=#settings>settings</a>"},
        {"global", "states", "each element: any node, meant for <a href=#state>state</a>"},
        {"xform", "material", "a node of type <a href=#material>material</a>"},
        {"lambert", "reflectance", "outputs of type "},
        // No built-in output is a mat4: the mat3 ones are converted.
        {"fileTexture", "xform", "outputs converted from mat3"},
    };
    for (const Case& c : cases)
        EXPECT_NE(valueRow(c.type, c.path).find(c.text), std::string::npos) << c.type << "." << c.path;
}

// A help text says what its input does: one that only names the group of the
// panel it sits in, or points at a list the page does not show beside it, is
// a placeholder a reader cannot use.
bool isPlaceholderHelp(const std::string& help)
{
    std::string lower;
    for (char c : help)
        lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (lower.find("items below") != std::string::npos || lower.find("list below") != std::string::npos)
        return true;
    // "Tiling group.", "Colour group; minimum of the scalar result."
    const size_t group = lower.find(" group");
    if (group == std::string::npos)
        return false;
    const size_t end = group + 6;
    const bool closes = end == lower.size() || lower[end] == '.' || lower[end] == ';';
    return closes && lower.find(' ') == group && group > 0;
}

TEST(NodeReferencePage, NoHelpTextOnlyNamesItsGroup)
{
    for (const char* text : {"Tiling group.", "UV-space group; items below.", "Colour group; minimum of it.",
             "Dimension list below.", "Items below."})
        EXPECT_TRUE(isPlaceholderHelp(text)) << text;
    for (const char* text : {"Factor on the emission of every member of the group.", "The members of the group.",
             "Repeat the texture along U."})
        EXPECT_FALSE(isPlaceholderHelp(text)) << text;

    for (const sdk::Node& def : builtIns().defs()) {
        const std::string type = str(def.type());
        for (const sdk::Input& input : def.inputs()) {
            forEachValueInput(input, "", [&](const sdk::Input& value, const std::string& path) {
                EXPECT_FALSE(isPlaceholderHelp(str(value.help()))) << type << "." << path << ": " << str(value.help());
            });
        }
    }
}

TEST(NodeReferencePage, PanesShowTheirScrollBarsAndLongValuesWrap)
{
    const auto applied = appliedStyle();
    for (const char* pane : {"#side-bar", "#help-pane"}) {
        const auto rules = applied.find(pane);
        ASSERT_NE(rules, applied.end()) << pane;
        const auto width = rules->second.find("scrollbar-width");
        EXPECT_TRUE(width == rules->second.end() || width->second != "none") << pane;
        const auto bar = applied.find(std::string(pane) + "::-webkit-scrollbar");
        if (bar != applied.end() && bar->second.count("width")) {
            EXPECT_EQ(bar->second.at("width").rfind("0", 0), std::string::npos) << pane;
        }
    }
    for (const char* cell : {".tovra-td-def", ".tovra-td-type", ".tovra-td-enum-value"}) {
        const auto rules = applied.find(cell);
        ASSERT_NE(rules, applied.end()) << cell;
        EXPECT_NE(rules->second.at("white-space"), "nowrap") << cell;
        if (rules->second.count("overflow")) {
            EXPECT_NE(rules->second.at("overflow"), "hidden") << cell;
        }
    }    // Lists of choices and ranges read from the left, not spread across the cell.
    for (const char* cell : {".tovra-td-info", ".tovra-td-enum-info"}) {
        const auto rules = applied.find(cell);
        ASSERT_NE(rules, applied.end()) << cell;
        EXPECT_NE(rules->second.at("text-align"), "justify") << cell;
    }
}
