// tovra_node_reference OUTPUT: writes the reference of the built-in node
// types as one HTML page. The page is made of the scene SDK's own help
// sections (every type with its inputs, defaults, help texts and outputs), for
// every type the definitions hold: abstract bases and internal types too,
// marked as such, since scene files name them. After each type's section it
// adds a table of what its definition says of each input beyond the help rows:
// the choices, the declared range, slider range and units, and what the input
// takes a connection from. The chrome is this page's own: its navigation
// stays inside the page, both panes scroll visibly and long values wrap.

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <set>
#include <string>
#include <vector>

#include <ox/ds/hashmap.h>
#include <ox/string.h>

#include <tovra_sdk/attr_type.h>
#include <tovra_sdk/handles.h>
#include <tovra_sdk/interfaces/iinput.h>

#include "attributes/value.h"
#include "help/help_page.h"

namespace sdk = ox::tovra_sdk;

namespace {

std::string str(const ox::String& s) { return s.buf() ? s.buf() : ""; }

std::string number(double v)
{
    char text[64];
    std::snprintf(text, sizeof text, "%g", v);
    return text;
}

std::string escape(const std::string& s)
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

std::string lower(std::string s)
{
    for (char& c : s)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return s;
}

// What the page learns from the definitions once: which types have a section
// (so a link to one resolves) and which value types the built-in outputs have.
struct Catalogue {
    std::set<std::string> types;
    std::vector<sdk::AttrType> outputTypes;
};

struct Limits {
    std::string hard;
    std::string soft;
};

template <class T, class ReadMin, class ReadMax>
std::string rangeText(ReadMin readMin, ReadMax readMax)
{
    T lo{};
    T hi{};
    const bool hasLo = readMin(&lo);
    const bool hasHi = readMax(&hi);
    if (!hasLo && !hasHi)
        return {};
    const std::string a = hasLo ? number(double(lo)) : "";
    const std::string b = hasHi ? number(double(hi)) : "";
    if (hasLo && hasHi)
        return a + " to " + b;
    return hasLo ? "at least " + a : "at most " + b;
}

// The declared range and soft (slider) range of a numeric input.
Limits limitsOf(const sdk::Input& input)
{
    Limits l;
    sdk::Input handle = input; // the metadata readers are not const
    sdk::interfaces::IInput* in = handle.impl();
    if (!in)
        return l;
    switch (input.type()) {
    case sdk::AttrType::Real:
        l.hard = rangeText<double>([in](double* v) { return in->minReal(v); }, [in](double* v) { return in->maxReal(v); });
        l.soft = rangeText<double>([in](double* v) { return in->softMinReal(v); },
                                   [in](double* v) { return in->softMaxReal(v); });
        break;
    case sdk::AttrType::Int:
        l.hard = rangeText<ox::i64>([in](ox::i64* v) { return in->minInt(v); }, [in](ox::i64* v) { return in->maxInt(v); });
        l.soft = rangeText<ox::i64>([in](ox::i64* v) { return in->softMinInt(v); },
                                    [in](ox::i64* v) { return in->softMaxInt(v); });
        break;
    case sdk::AttrType::UInt:
        l.hard = rangeText<ox::u64>([in](ox::u64* v) { return in->minUInt(v); }, [in](ox::u64* v) { return in->maxUInt(v); });
        l.soft = rangeText<ox::u64>([in](ox::u64* v) { return in->softMinUInt(v); },
                                    [in](ox::u64* v) { return in->softMaxUInt(v); });
        break;
    default:
        break;
    }
    return l;
}

// Lists longer than this fold away behind their count.
constexpr ox::u64 kOpenChoices = 16;

// The choices of an enumeration input as a scene file writes them: quoted for
// a string input, bare for a number.
std::string choicesText(const sdk::Input& input)
{
    const ox::u64 count = input.enumItemCount();
    if (count == 0)
        return {};
    const bool quoted = input.isString();
    std::string list;
    for (ox::u64 i = 0; i < count; ++i) {
        const sdk::EnumItem item = input.enumItem(i);
        const std::string value = str(item.strValue());
        list += i == 0 ? "" : ", ";
        list += "<code>" + escape(quoted ? "\"" + value + "\"" : value) + "</code>";
    }
    const std::string intro = "one of ";
    if (count <= kOpenChoices)
        return intro + list;
    return "<details><summary>" + intro + std::to_string(count) + " choices</summary>" + list + "</details>";
}

std::string typeLink(const Catalogue& catalogue, const std::string& type)
{
    if (catalogue.types.count(type))
        return "<a href=#" + type + ">" + type + "</a>";
    return escape(type);
}

// What an input of this value type takes a connection from: the built-in
// output types the connection rule lets through, and for a node the types of
// node its definition accepts.
std::string acceptsText(const Catalogue& catalogue, const sdk::Input& input, sdk::AttrType type)
{
    std::string text;
    if (type == sdk::AttrType::Node) {
        // Every type is a "node": with it among the accepted, the others are
        // only the ones the list is meant for.
        const ox::StringVector accepted = input.accepted();
        std::string named;
        bool anyNode = accepted.size() == 0;
        for (ox::u64 i = 0; i < accepted.size(); ++i) {
            const std::string name = str(accepted[i]);
            if (name == "node")
                anyNode = true;
            else
                named += (named.empty() ? "" : ", ") + typeLink(catalogue, name);
        }
        if (!anyNode)
            text = "a node of type " + named;
        else
            text = named.empty() ? "any node" : "any node, meant for " + named;
    }
    // Outputs of the input's own type first; the others the connection rule
    // converts are said to be converted, so that a mat4 input taking only mat3
    // outputs (no built-in output is a mat4) does not read as a mat3 input.
    std::string same;
    std::string converted;
    for (sdk::AttrType from : catalogue.outputTypes) {
        if (!sdk::impl::typesCompatible(from, type))
            continue;
        std::string& list = from == type ? same : converted;
        list += (list.empty() ? "" : ", ") + lower(sdk::attrTypeName(from));
    }
    std::string outputs;
    if (!same.empty())
        outputs = "outputs of type " + same + (converted.empty() ? "" : ", or converted from " + converted);
    else if (!converted.empty())
        outputs = "outputs converted from " + converted;
    if (!outputs.empty())
        text += (text.empty() ? "" : "; ") + outputs;
    return text.empty() ? "no connection" : text;
}

// Rows of every input below the node: members of objects by their path, the
// first element standing for an object array; an array of values by what
// each element takes.
void valueRows(const Catalogue& catalogue, const sdk::Input& input, const std::string& prefix, std::string& rows)
{
    const std::string path = prefix + str(input.name());
    if (input.isObjectArray()) {
        if (input.inputCount() > 0)
            for (const sdk::Input& member : input.input(ox::u64(0)).inputs())
                valueRows(catalogue, member, path + "[*].", rows);
        return;
    }
    if (input.isObject()) {
        for (const sdk::Input& member : input.inputs())
            valueRows(catalogue, member, path + ".", rows);
        return;
    }
    const Limits l = limitsOf(input);
    std::string values = choicesText(input);
    if (values.empty())
        values = escape(l.hard.empty() ? "any" : l.hard);
    std::string accepts;
    if (input.isArray() && input.arrayType() != sdk::AttrType::Null)
        accepts = "each element: " + acceptsText(catalogue, input, input.arrayType());
    else
        accepts = acceptsText(catalogue, input, input.type());
    rows += "<tr><td class=tovra-td-name><div>" + escape(path) + "</div></td><td class=tovra-td-info>" + values +
            "</td><td class=tovra-td-type>" + escape(l.soft) + "</td><td class=tovra-td-def>" +
            escape(str(input.units())) + "</td><td class=tovra-ref-accepts>" + accepts + "</td></tr>\n";
}

std::string valueTable(const Catalogue& catalogue, const sdk::Node& def)
{
    std::string rows;
    for (const sdk::Input& input : def.inputs())
        valueRows(catalogue, input, "", rows);
    if (rows.empty())
        return {};
    return "<table>\n<tr>\n<th class=tovra-layout-header colspan=2>Values</th>\n"
           "<th class=tovra-layout-header-type>Sliders</th>\n<th class=tovra-layout-header-def>Units</th>\n"
           "<th class=tovra-layout-header-def>Connects from</th>\n</tr>\n" +
           rows + "</table>\n";
}

// Where the section of `type` ends in the document: at the next type's
// header, or where the help pane closes after the last one.
size_t sectionEnd(const std::string& doc, const std::string& type)
{
    const std::string header = "<div class=tovra-node-header id=" + type + ">\n";
    const size_t at = doc.find(header);
    if (at == std::string::npos)
        return std::string::npos;
    const std::string closing = "<div class=tovra-node-name>(" + type + ")</div>\n</div>\n";
    const size_t body = doc.find(closing, at);
    if (body == std::string::npos)
        return std::string::npos;
    const size_t from = body + closing.size();
    const size_t next = doc.find("<div class=tovra-node-header id=", from);
    const size_t pane = doc.find("</div>\n", from);
    return std::min(next, pane);
}

// ---- the page's own chrome ---------------------------------------------------

// Rules after the SDK's style sheet, which win over it: both panes show their
// scroll bars, types, defaults and choices wrap instead of being cut off, and
// lists of choices run from the left (justified, a short list of codes was
// spread across the whole cell).
const char* const kPageStyle = "\n<style type=\"text/css\">\n"
                               "#side-bar, #help-pane { scrollbar-width: auto; -ms-overflow-style: auto; }\n"
                               "#side-bar::-webkit-scrollbar, #help-pane::-webkit-scrollbar { width: 10px !important; }\n"
                               ".tovra-td-type, .tovra-td-def, .tovra-td-enum-value { max-width: 14em; overflow: visible; "
                               "white-space: normal; overflow-wrap: anywhere; }\n"
                               ".tovra-ref-accepts { min-width: 10em; max-width: 18em; color: #999; }\n"
                               ".tovra-td-info, .tovra-td-enum-info { text-align: left; }\n"
                               "code { color: #bbb; }\n"
                               "</style>\n";

bool fail(const std::string& what)
{
    std::cerr << "tovra_node_reference: " << what << "\n";
    return false;
}

// Replaces the only link whose opening tag begins with `opening` by its bare
// content: the page travels alone, so an address of another page leads nowhere.
bool unlink(std::string& doc, const std::string& opening)
{
    const size_t at = doc.find(opening);
    if (at == std::string::npos || doc.find(opening, at + 1) != std::string::npos)
        return fail("expected one '" + opening + "' in the help document");
    const size_t tag = doc.find("<a ", at);
    const size_t tagEnd = tag == std::string::npos ? tag : doc.find('>', tag);
    const size_t close = tagEnd == std::string::npos ? tagEnd : doc.find("</a>", tagEnd);
    if (close == std::string::npos)
        return fail("no link after '" + opening + "'");
    doc.erase(close, 4);
    doc.erase(tag, tagEnd + 1 - tag);
    return true;
}

// The jump list leads to the first type of each category of this page.
bool replaceJumpList(std::string& doc, const ox::StringVector& categories,
                     const ox::ds::HashMap<ox::String, sdk::NodeVector>& lists)
{
    const std::string open = "<select onchange=\"window.location.href=this.value\">\n";
    const std::string close = "    </select>\n";
    const size_t at = doc.find(open);
    const size_t end = at == std::string::npos ? at : doc.find(close, at);
    if (end == std::string::npos)
        return fail("no jump list in the help document");
    std::string options = "        <option disabled selected=selected>Category</option>\n";
    for (ox::u64 c = 0; c < categories.size(); ++c) {
        const sdk::NodeVector* list = lists.find(categories[c]);
        if (!list || list->empty())
            continue;
        options += "        <option value=\"#" + str((*list)[0].type()) + "\">" + str(categories[c].titleCased()) +
                   "</option>\n";
    }
    doc.replace(at + open.size(), end - at - open.size(), options);
    return true;
}

// The side bar marks the types no scene creates on its own.
void markSideBar(std::string& doc, const sdk::Node& def)
{
    const std::string type = str(def.type());
    const std::string link = "<li><a href=#" + type + ">";
    const size_t at = doc.find(link);
    if (at == std::string::npos)
        return;
    const size_t end = doc.find("</a>", at);
    std::string marks;
    if (def.isAbstract())
        marks += " <span class=tovra-abstract>abstract</span>";
    if (def.isInternal())
        marks += " <span class=tovra-internal>internal</span>";
    doc.insert(end + 4, marks);
}

bool writeFile(const std::string& out, const std::string& doc)
{
    const std::string partial = out + ".part";
    {
        std::ofstream file(partial, std::ios::binary | std::ios::trunc);
        file << doc;
        file.flush();
        if (!file) {
            std::remove(partial.c_str());
            return fail("cannot write '" + partial + "'");
        }
    }
    if (std::rename(partial.c_str(), out.c_str()) != 0) {
        std::remove(partial.c_str());
        return fail("cannot write '" + out + "'");
    }
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::cerr << "usage: tovra_node_reference OUTPUT.html\n";
        return 2;
    }
    sdk::Scene scene;
    if (!scene.loadDefs()) {
        std::cerr << "tovra_node_reference: the built-in node definitions did not load\n";
        return 1;
    }
    const ox::StringVector categories = scene.defCategories();
    ox::ds::HashMap<ox::String, sdk::NodeVector> lists;
    for (ox::u64 c = 0; c < categories.size(); ++c)
        lists.set(categories[c], scene.defs(categories[c]));

    Catalogue catalogue;
    std::set<sdk::AttrType> outputTypes;
    for (const sdk::Node& def : scene.defs()) {
        catalogue.types.insert(str(def.type()));
        for (const sdk::Output& output : def.outputs())
            outputTypes.insert(output.type());
    }
    catalogue.outputTypes.assign(outputTypes.begin(), outputTypes.end());

    std::string doc = str(sdk::impl::writeHelpDocument(categories, lists));
    for (const sdk::Node& def : scene.defs()) {
        markSideBar(doc, def);
        const std::string table = valueTable(catalogue, def);
        if (table.empty())
            continue;
        const size_t end = sectionEnd(doc, str(def.type()));
        if (end == std::string::npos) {
            std::cerr << "tovra_node_reference: no section for type '" << str(def.type()) << "'\n";
            return 1;
        }
        doc.insert(end, table);
    }

    const size_t head = doc.find("</head>");
    if (head == std::string::npos) {
        fail("no head in the help document");
        return 1;
    }
    doc.insert(head, kPageStyle);
    if (!unlink(doc, "<div id=tovra-logo><a ") || !unlink(doc, "<div id=tovra-app-info><a ") ||
        !replaceJumpList(doc, categories, lists))
        return 1;
    return writeFile(argv[1], doc) ? 0 : 1;
}
