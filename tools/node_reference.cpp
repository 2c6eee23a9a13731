// tovra_node_reference OUTPUT: writes the reference of the built-in node
// types as one HTML page. The page is the scene SDK's own help document (every
// type with its inputs, defaults, help texts and outputs); after each type's
// section it adds a table of the ranges and units its definition declares,
// which the help rows do not show.

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <string>

#include <ox/string.h>

#include <tovra_sdk/handles.h>
#include <tovra_sdk/interfaces/iinput.h>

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

struct Limits {
    bool any = false;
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
    l.any = !l.hard.empty() || !l.soft.empty();
    return l;
}

// Rows of every numeric input with a declared range or unit; members of objects
// by their path, the first element standing for an object array.
void rangeRows(const sdk::Input& input, const std::string& prefix, std::string& rows)
{
    const std::string path = prefix + str(input.name());
    if (input.isObject() || input.isObjectArray()) {
        if (input.isObjectArray()) {
            if (input.inputCount() > 0)
                for (const sdk::Input& member : input.input(ox::u64(0)).inputs())
                    rangeRows(member, path + "[*].", rows);
            return;
        }
        for (const sdk::Input& member : input.inputs())
            rangeRows(member, path + ".", rows);
        return;
    }
    const Limits l = limitsOf(input);
    const std::string units = str(input.units());
    if (!l.any && units.empty())
        return;
    rows += "<tr><td class=tovra-td-name><div>" + escape(path) + "</div></td><td class=tovra-td-info>" +
            escape(l.hard.empty() ? "any" : l.hard) + "</td><td class=tovra-td-type>" + escape(l.soft) +
            "</td><td class=tovra-td-def>" + escape(units) + "</td></tr>\n";
}

std::string rangeTable(const sdk::Node& def)
{
    std::string rows;
    for (const sdk::Input& input : def.inputs())
        rangeRows(input, "", rows);
    if (rows.empty())
        return {};
    return "<table>\n<tr>\n<th class=tovra-layout-header colspan=2>Ranges</th>\n"
           "<th class=tovra-layout-header-type>Sliders</th>\n<th class=tovra-layout-header-def>Units</th>\n</tr>\n" +
           rows + "</table>\n";
}

// Where the section of `type` ends in the SDK's document: at the next type's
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
    std::string doc = str(scene.htmlHelp());
    for (const sdk::Node& def : scene.defs()) {
        if (def.isAbstract() || def.isInternal())
            continue;
        const std::string table = rangeTable(def);
        if (table.empty())
            continue;
        const size_t end = sectionEnd(doc, str(def.type()));
        if (end == std::string::npos) {
            std::cerr << "tovra_node_reference: no section for type '" << str(def.type()) << "'\n";
            return 1;
        }
        doc.insert(end, table);
    }
    const std::string out = argv[1];
    const std::string partial = out + ".part";
    {
        std::ofstream file(partial, std::ios::binary | std::ios::trunc);
        file << doc;
        file.flush();
        if (!file) {
            std::cerr << "tovra_node_reference: cannot write '" << partial << "'\n";
            std::remove(partial.c_str());
            return 1;
        }
    }
    if (std::rename(partial.c_str(), out.c_str()) != 0) {
        std::cerr << "tovra_node_reference: cannot write '" << out << "'\n";
        std::remove(partial.c_str());
        return 1;
    }
    return 0;
}
