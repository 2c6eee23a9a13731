// Node help sections: the node header, its help text, its inputs in the order
// of the editor layout, and its outputs, as HTML.

#include "help/help_page.h"

#include <ox/file.h>
#include <ox/log.h>
#include <ox/path.h>

#include "help/help_chrome.h"

namespace ox::tovra_sdk::impl {

namespace {

const char* const kLanguage = "auto";

const String& inputRowTemplate()
{
    static const String text("<tr><td class=tovra-td-name><div style='padding-left:[INDENT]em'>[LABEL]<br />"
                             "<span>([NAME])</span></div></td><td class=tovra-td-info>[HELP]</td>"
                             "<td class=tovra-td-type>[TYPE]</td>"
                             "<td class=tovra-td-def title=\"[DEF]\">[DEF]</td></tr>");
    return text;
}

const String& outputRowTemplate()
{
    static const String text("<tr><td class=tovra-td-name><div>[LABEL]<br /><span>([NAME])</span></div></td>"
                             "<td class=tovra-td-info>[HELP]</td><td class=tovra-td-type>[TYPE]</td>"
                             "<td class=tovra-td-def title=\"[DEF]\">[DEF]</td></tr>");
    return text;
}

const String& enumRowTemplate()
{
    static const String text("<tr class=tovra-tr-enum-row><td class=tovra-td-enum-name>"
                             "<div style='padding-left:[INDENT]em'>[LABEL]</div></td>"
                             "<td class=tovra-td-enum-info>[HELP]</td><td class=tovra-td-enum-value "
                             "title=\"[VALUE]\">value = &quot;[VALUE]&quot;</td></tr>");
    return text;
}

const String& inputTableHead()
{
    static const String text = String("<tr><th class=tovra-th-name>[TYPE]</th><th class=tovra-th-info>Info</th>"
                                      "<th class=tovra-th-type>Type</th><th class=tovra-th-def>Default</th></tr>")
                                   .replace("[TYPE]", "Input");
    return text;
}

const char* const kIconPlaceholder = "<svg><use xlink:href=#tovra-missing-mat-svg /></svg>";
const char* const kAbstractMark = "[<span class=tovra-abstract>abstract</span>]";
const char* const kInternalMark = "[<span class=tovra-internal>internal</span>]";
const char* const kMissingNodeHelp = "<strong class=tovra-todo>TODO:</strong> there is not yet help for this node.";
const char* const kMissingOutputDefault = "<span class=tovra-italic>n/a</span>";
const char* const kMissingInputHelp = "TODO";

String indentation(u64 depth)
{
    return String::format("%f", static_cast<double>(depth) * 1.5);
}

// Help of an input or output as table-cell text: "TODO" when there is none,
// and a help that is (still) only a to-do note stands out.
String helpCell(const String& help)
{
    String text = escapeHtml(help.isEmpty() ? String(kMissingInputHelp) : help).replace("\n", "<br />");
    if (text.compareNoCase("todo") == 0)
        text = String("<span class=tovra-todo>") + text + "</span>";
    return text;
}

// The first element of an object array stands for all of them; an array
// without elements stays itself. The const lookups never create anything.
tovra_sdk::Input firstElementOrSelf(const tovra_sdk::Input& input)
{
    if (!input.isObjectArray() || input.inputCount() == 0)
        return input;
    return input.input(u64(0));
}

// The input row (without members or enumeration items) at depth.
String inputRow(tovra_sdk::Input& input, u64 depth)
{
    const String label = escapeHtml(input.label(kLanguage));
    const String name = escapeHtml(input.name());
    const String type = escapeHtml(input.typeString().toLower(true));
    const String def = escapeHtml(input.defaultToString());
    // Label, name, type and default stay the array's; help and members are
    // those of the element standing for it.
    input = firstElementOrSelf(input);
    const String help = helpCell(input.help(kLanguage));
    return inputRowTemplate()
        .replace("[INDENT]", indentation(depth))
        .replace("[LABEL]", label)
        .replace("[NAME]", name)
        .replace("[HELP]", help)
        .replace("[TYPE]", type)
        .replace("[DEF]", def);
}

bool hasMembers(const tovra_sdk::Input& input)
{
    return (input.isObject() || input.isObjectArray()) && input.inputCount() > 0;
}

// The input at a layout item's path. Paths inside object arrays name their
// elements by "[*]", which parsing would take as a request for a new element;
// the first element stands for them, as everywhere in the help.
tovra_sdk::Input inputAtPath(tovra_sdk::Node node, const String& path)
{
    if (path.isEmpty())
        return {};
    return node.parseInputPath(path.replace("[*]", "[0]"));
}

// A member of an object by name, found only.
tovra_sdk::Input memberNamed(const tovra_sdk::Input& object, const String& name)
{
    if (!object || name.isEmpty() || !object.hasInput(name))
        return {};
    return object.input(name);
}

String iconFileText(const String& path)
{
    ox::File file;
    if (!file.openReadText(path))
        return {};
    const String text = file.read();
    file.close();
    return text;
}

// The node type's icon: its own, else an .svg beside its definition document
// (named after the type, else after its bases in list order), else the
// reference to the page's missing-material symbol.
String nodeIcon(const tovra_sdk::Node& node)
{
    String icon = node.svgIcon(true);
    const String defPath = node.nodeDefPath();
    if (icon.isEmpty() && !defPath.isEmpty() && ox::Path::isFile(defPath, true)) {
        const String folder = ox::Path::join(ox::Path::dir(defPath, false), ox::Path::file(defPath, false, false));
        StringVector names;
        names.push_back(node.type());
        const StringVector bases = node.bases();
        for (u64 i = 0; i < bases.size(); ++i)
            names.push_back(bases[i]);
        for (u64 i = 0; i < names.size() && icon.isEmpty(); ++i) {
            const String file = ox::Path::join(folder, names[i] + ".svg");
            if (ox::Path::isFile(file, true))
                icon = iconFileText(file);
        }
    }
    if (icon.isEmpty())
        icon = kIconPlaceholder;
    // Several icons on one page must not share element ids.
    icon = icon.replace("SVGID_", String("SVGID_") + node.name());
    // Byte-order mark, XML declaration and document type do not belong inside HTML.
    const int at = icon.find(String("<svg"));
    if (at > 0)
        icon = icon.substring(static_cast<u64>(at));
    return icon;
}

void writeNodeHeader(StringIO& out, const tovra_sdk::Node& node, const String& icon)
{
    const String type = node.type();
    out << "<div class=tovra-node-header id=" << type << ">\n";
    out << icon << "\n";
    out << "<div class=tovra-node-info>";
    if (node.isAbstract())
        out << kAbstractMark;
    if (node.isInternal())
        out << kInternalMark;
    out << "[" << node.bases().join(", ") << "]";
    out << "</div>\n";
    out << "<div class='tovra-node-label'>" << type.titleCased() << "</div><br />\n";
    out << "<div class=tovra-node-name>(" << type << ")</div>\n";
    out << "</div>\n";
}

void writeNodeHelpText(StringIO& out, const tovra_sdk::Node& node)
{
    const String help = node.help(kLanguage);
    out << "<p class=tovra-node-help>";
    // A type without help of its own reads its base's: "Node is ...".
    if (help.startsWith("Node is") && node.type() != "node")
        out << kMissingNodeHelp;
    else
        out << escapeHtml(help).replace("\n", "<br />");
    out << "</p>\n";
}

void writeInputTables(StringIO& out, tovra_sdk::Node& node)
{
    const tovra_sdk::Layout layout = node.layout();
    if (layout.layoutCount() > 0) {
        tovra_sdk::LayoutVector items;
        tovra_sdk::LayoutVector headers;
        // The first item is always the node's "name" input.
        for (u64 i = 1; i < layout.layoutCount(); ++i) {
            const tovra_sdk::Layout item = layout.layout(i);
            if (item.isHeader())
                headers.push_back(item);
            else
                items.push_back(item);
        }
        out << "<table>\n";
        if (!items.empty()) {
            out << "<tr>\n";
            out << "<th class=tovra-layout-header colspan=2>" << node.label(kLanguage) << "</th>\n";
            out << "<th class=tovra-layout-header-type>Type</th>\n";
            out << "<th class=tovra-layout-header-def>Default</th>\n";
            out << "</tr>\n";
            for (const tovra_sdk::Layout& item : items) {
                if (item.isSeparator() || item.name() == "name")
                    continue;
                writeLayoutHelpRows(out, node, inputAtPath(node, item.path()), item, 0);
            }
        }
        for (const tovra_sdk::Layout& header : headers)
            writeLayoutHelpRows(out, node, tovra_sdk::Input(), header, 0);
        out << "</table>\n";
        return;
    }
    if (node.inputCount() == 0)
        return;
    out << "<table>\n";
    out << inputTableHead() << "\n";
    for (const tovra_sdk::Input& input : node.inputs())
        writeInputHelpRow(out, input, true, 0);
    out << "</table>\n";
}

void writeOutputTable(StringIO& out, const tovra_sdk::Node& node)
{
    if (node.outputCount() == 0)
        return;
    out << "<table>\n";
    out << "<tr>\n";
    out << "<th class=tovra-layout-header colspan=2>Outputs</th>\n";
    out << "<th class=tovra-layout-header-type>Type</th>\n";
    out << "</tr>\n";
    for (const tovra_sdk::Output& output : node.outputs())
        out << outputHelpRow(output) << "\n";
    out << "</table>\n";
}

} // namespace

String escapeHtml(const String& text)
{
    return text.replace("&", "&amp;")
        .replace("<", "&lt;")
        .replace(">", "&gt;")
        .replace("\t", "&nbsp;")
        .replace("\"", "&quot;");
}

void writeInputHelpRow(StringIO& out, tovra_sdk::Input input, bool withMembers, int depth)
{
    if (!input)
        return;
    const u64 level = depth > 0 ? static_cast<u64>(depth) : 0;
    String rows = inputRow(input, level);

    // Only items with help are worth a row of their own.
    const u64 itemCount = input.enumItemCount();
    for (u64 i = 0; i < itemCount; ++i) {
        const tovra_sdk::EnumItem item = input.enumItem(i);
        const String help = item.help(kLanguage);
        if (help.isEmpty())
            continue;
        // The value sits in an attribute as well: a double quote in it must
        // not end the attribute (it reads the same as an entity in the cell).
        const String value = item.strValue().replace("\"", "&quot;");
        rows += enumRowTemplate()
                    .replace("[INDENT]", indentation(level + 1))
                    .replace("[LABEL]", item.label(kLanguage))
                    .replace("[HELP]", help)
                    .replace("[VALUE]", value);
    }

    if (withMembers && hasMembers(input)) {
        const tovra_sdk::InputVector members = input.inputs();
        for (const tovra_sdk::Input& member : members)
            rows += inputHelpRows(member, level + 1);
    }
    out << rows;
}

String inputHelpRows(tovra_sdk::Input input, u64 depth)
{
    if (!input)
        return {};
    String rows = inputRow(input, depth);
    if (hasMembers(input)) {
        const tovra_sdk::InputVector members = input.inputs();
        for (const tovra_sdk::Input& member : members)
            rows += inputHelpRows(member, depth + 1);
    }
    return rows;
}

String outputHelpRow(tovra_sdk::Output output)
{
    return outputRowTemplate()
        .replace("[LABEL]", escapeHtml(output.label(kLanguage)))
        .replace("[NAME]", escapeHtml(output.name()))
        .replace("[HELP]", helpCell(output.help(kLanguage)))
        .replace("[TYPE]", escapeHtml(output.typeString().toLower(true)))
        .replace("[DEF]", kMissingOutputDefault);
}

void writeLayoutHelpRows(StringIO& out, tovra_sdk::Node node, tovra_sdk::Input input, tovra_sdk::Layout item,
                         int depth)
{
    switch (item.type()) {
    case LayoutType::Header: {
        out << "<tr>\n";
        out << "<th class=tovra-layout-header colspan=4>" << item.label(kLanguage) << "</th>\n";
        out << "</tr>\n";
        for (const tovra_sdk::Layout& child : item.layouts()) {
            if (child.isSeparator())
                continue;
            writeLayoutHelpRows(out, node, inputAtPath(node, child.path()), child, depth);
        }
        return;
    }
    case LayoutType::Input:
        writeInputHelpRow(out, input, false, depth);
        return;
    case LayoutType::Object:
    case LayoutType::ObjectArray: {
        writeInputHelpRow(out, input, false, depth);
        const tovra_sdk::Input object = firstElementOrSelf(input);
        for (const tovra_sdk::Layout& child : item.layouts()) {
            if (child.isSeparator())
                continue;
            writeLayoutHelpRows(out, node, memberNamed(object, child.name()), child, depth + 1);
        }
        return;
    }
    case LayoutType::Invalid:
    case LayoutType::Layout:
        ox::logError("Invalid layout type.");
        return;
    default:
        return;
    }
}

String writeNodeHelpHtml(tovra_sdk::Node node, bool fullPage)
{
    StringIO out;
    const String icon = nodeIcon(node);
    if (fullPage) {
        out << "<html><head>" << helpPageStyle() << "</head><body>";
        out << logoSvgSymbol() << "\n";
        out << missingMatSvgSymbol() << "\n";
        out << upArrowSvgSymbol() << "\n";
    }
    writeNodeHeader(out, node, icon);
    writeNodeHelpText(out, node);
    writeInputTables(out, node);
    writeOutputTable(out, node);
    if (fullPage)
        out << "</body></html>";
    return out.str();
}

String writeHelpDocument(const StringVector& categories, const ds::HashMap<String, tovra_sdk::NodeVector>& nodes)
{
    StringIO out;
    out << "<html><head>\n";
    out << helpPageStyle();
    out << "</head><body>\n";
    out << helpPageHeader();
    out << helpSideBar(categories, nodes);
    out << "<div id=help-pane>\n";
    for (u64 c = 0; c < categories.size(); ++c) {
        const tovra_sdk::NodeVector* list = nodes.find(categories[c]);
        if (!list)
            continue;
        for (const tovra_sdk::Node& node : *list)
            out << writeNodeHelpHtml(node, false);
    }
    out << "</div>\n";
    out << helpPageFooter();
    out << "</body></html>\n";
    return out.str();
}

} // namespace ox::tovra_sdk::impl
