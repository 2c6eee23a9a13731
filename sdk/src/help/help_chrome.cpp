// The chrome of the node help pages: style sheet, SVG symbols, header, side
// bar and footer.

#include "help/help_chrome.h"

#include <ctime>

#include <ox/string_io.h>
#include <ox/version.h>

#include <tovra_sdk/sdk_version.h>

#include "defs/sdk_tables.h"

namespace ox::tovra_sdk::impl {

namespace {

// ---- settings of the chrome ------------------------------------------------------
// The help pages travel as files beside the product's other documentation, so
// every link is a page of that same folder.

// The logo's link: the documentation's front page.
const char* const kWebSiteAddress = "index.html";
// The version's link: where the releases are listed.
const char* const kDownloadAddress = "download.html";
const char* const kNoticeWord = "Copyright";
const char* const kOwner = "The Tovra authors";
const char* const kRights = "All rights reserved.";

// One choice in the side bar's jump menu: the title is the text shown, the address becomes the
// option's value. Both point at string literals, so nothing is owned.
struct JumpEntry {
    const char* title;
    const char* address;
};

// The documentation pages of the product; the last is this page and shows selected.
const JumpEntry kJumpList[] = {
    {"User Guide", "tovra_guide.html"},
    {"Scene SDK", "tovra_sdk.html"},
    {"Node Definitions", "tovra_nodes.html"},
};

// Draws the symbol defined by logoSvgSymbol, so the id here and there must stay the same. The
// space before the slash matters: an unquoted HTML attribute value runs up to the next space or >,
// and without it the slash would become part of the id.
const char* const kLogoReference = "<svg><use xlink:href=#tovra-logo-svg /></svg>";

// Wraps content in a symbol that is hidden where it is defined and shows up only where a use
// element names its id. The content goes in as it is, so it must be SVG markup drawn in the
// coordinates of viewBox.
String symbolBlock(const char* id, const char* viewBox, const String& content)
{
    StringIO out;
    out << "\n<svg style=\"display:none\"><symbol id=\"" << id << "\" viewBox=\"" << viewBox << "\">" << content
        << "</symbol></svg>\n";
    return out.str();
}

// The question mark of the fallback node icon: its path element.
String questionMarkPath()
{
    // Only the first path element of the icon is taken. The search for its end begins at the
    // path's own start, because an earlier element could also close with the same two characters.
    // A start of -1 must not reach the cast to u64, where it would turn into a huge offset.
    const String& icon = defaultSvgIcon();
    const int start = icon.find(String("<path"));
    const int end = start < 0 ? -1 : icon.find(String("/>"), false, static_cast<u64>(start));
    if (start < 0 || end < 0)
        return String("<path fill=\"#B6B6B6\" d=\"M122 220h44v40h-44z\"/>");
    // The 2 takes in the closing characters themselves: a path starting at 10 whose end mark is
    // found at 50 gives 42 characters, positions 10 to 51.
    return icon.substring(static_cast<u64>(start), static_cast<u64>(end - start) + 2);
}

// One style rule a line.
const char* const kStyleRules[] = {
    "html, body { margin: 0; padding: 0; }",
    "body { background-color: #111; color: #ccc; font-family: 'Segoe UI', Tahoma, Geneva, Verdana, sans-serif; }",
    ".tovra-italic { font-style: italic; }",
    ".tovra-todo { color: goldenrod; font-weight: bold; }",
    ".tovra-internal { color: slateblue; }",
    ".tovra-abstract { color: goldenrod; }",
    "a, a:visited { color: #aaa; text-decoration: none; }",
    "a:hover { color: #1d80c7; }",
    "a:active { color: #eee; }",
    "#tovra-header { left: 0; top: 0; right: 0; background-color: #222; font-size: 1.5em; height: 3em; "
    "padding: 0.5em 1em 1em 1em; border-bottom: 0.3em solid #333; position: fixed; z-index: 1000; }",
    "#tovra-logo { float: left; margin-left: 0.25em; }",
    "#tovra-logo svg { width: 4.5em; height: 3.75em; }",
    "#tovra-app-info { float: right; vertical-align: bottom; margin-top: 2.3em; font-size: 0.7em; color: #bbb; "
    "font-weight: 450; }",
    "#tovra-footer { background-color: #222; font-size: 0.7em; color: #888; vertical-align: middle; "
    "padding: 0.7em 1em 1em 1em; border-top: 0.3em solid #333; position: fixed; bottom: 0; left: 0; right: 0; "
    "z-index: 1000; }",
    "#tovra-toc-header { padding: 1em; font-size: 1.3em; }",
    ".tovra-toc-cat-header { font-weight: bolder; margin-left: 1.5em; color: #1d80c7; }",
    ".tovra-toc-cat-list { margin-left: 2em; }",
    ".tovra-layout-header { margin: 0; padding: 1.5em 0 1.0em 0; font-size: 1.1em; font-weight: 700; border: none; "
    "border-bottom: 2px solid #222; background-color: transparent; color: #1d80c7; }",
    ".tovra-layout-header-type, .tovra-layout-header-def { margin: 0; padding: 1.5em 0 0.5em 0.3em; "
    "font-size: 0.9em; border: none; border-bottom: 2px solid #222; background-color: transparent; }",
    ".tovra-node-header { background: #333; height: 4em; padding: 0.8em 0.6em 0.75em 1em; }",
    ".tovra-node-header svg { margin: 0; padding: 0; width: 3em; height: 3em; float: left; margin-right: 0.7em; "
    "margin-top: 0.45em; }",
    ".tovra-node-label { font-weight: bolder; display: inline-block; padding-left: 0; margin-top: 0.6em; }",
    ".tovra-node-name { font-size: 0.9em; font-style: italic; color: #888; }",
    ".tovra-node-info { float: right; font-style: italic; font-size: 0.85em; margin: 0em 0.8em; color: #888; }",
    ".tovra-up-arrow { float: right; margin-top: 0.25em; }",
    ".tovra-up-arrow svg { width: 1.1em; height: 1.1em; opacity: 0.5; cursor: pointer; }",
    ".tovra-up-arrow svg:hover { opacity: 0.75; }",
    ".tovra-up-arrow svg:active { opacity: 1.0; }",
    ".tovra-node-help { display: block; padding: 2em; margin: 0; }",
    "table { font-size: 0.85em; margin: 0 2em 3em 2em; border-radius: .2em; border-collapse: collapse; }",
    "th { text-align: left; background-color: #333; color: #999; font-weight: 450; font-size: 0.95em; "
    "padding: 0.5em; }",
    "td { padding: 0.5em; vertical-align: top; padding-top: 1em; }",
    ".tovra-th-name, .tovra-th-type, .tovra-th-def { }",
    ".tovra-th-info { width: 99%; }",
    ".tovra-td-name { display: block; min-width: 6em; white-space: nowrap; font-weight: 600; }",
    ".tovra-td-name div span { display: block; font-style: italic; font-size: 0.9em; color: #888; }",
    ".tovra-td-info { width: 99%; text-align: justify; padding-left: 2em; padding-right: 2em; }",
    ".tovra-td-type { min-width: 4em; max-width: 4em; overflow: hidden; text-overflow: ellipsis; white-space: nowrap; "
    "font-style: italic; color: #999; }",
    ".tovra-td-def { min-width: 6em; max-width: 6em; overflow: hidden; text-overflow: ellipsis; white-space: nowrap; "
    "color: #999; }",
    ".tovra-tr-enum-row { margin: 0; padding: 0; color: #999; font-size: 95%; }",
    ".tovra-tr-enum-row td { margin-top: 0.1em; margin-bottom: 0.1em; padding-top: 0.1em; padding-bottom: 0.1em; }",
    ".tovra-td-enum-name { display: block; min-width: 6em; white-space: nowrap; font-weight: 500; }",
    ".tovra-td-enum-info { width: 99%; text-align: justify; padding-left: 2em; padding-right: 2em; }",
    ".tovra-td-enum-value { max-width: 4em; text-overflow: ellipsis; white-space: nowrap; font-style: italic; "
    "font-size: 0.9em; }",
    "#jump-to { position: absolute; z-index: 1000; left: 0; top: 7em; width: 280px; height: 2.5em; "
    "line-height: 2.2em; background-color: #333; padding: 5px 0 5px 20px; border-right: 0.4em solid #333; }",
    "#jump-to span { font-size: 0.9em; }",
    "#jump-to select { margin-left: 1em; background-color: #111; color: #aaa; border: none; padding: 0.5em; }",
    "#side-bar { position: absolute; width: 300px; overflow: auto; left: 0; top: 10em; bottom: 2.4em; "
    "padding-bottom: 2em; border-right: 0.4em solid #333; }",
    "#help-pane { position: fixed; left: 300px; right: 0; top: 7em; margin: 0; bottom: 1em; overflow: auto; "
    "padding-bottom: 1em; }",
    "::-webkit-scrollbar { width: 10px; }",
    "::-webkit-scrollbar-track { background: #2c2c2c; }",
    "::-webkit-scrollbar-thumb { background: rgb(83, 83, 83); }",
    "::-webkit-scrollbar-thumb:hover { background: rgb(85, 85, 85); }",
    "#side-bar, #help-pane { overflow-y: auto; scrollbar-width: none; -ms-overflow-style: none; }",
    "#side-bar::-webkit-scrollbar, #help-pane::-webkit-scrollbar { width: 0 !important; }",
};

} // namespace

const String& helpPageStyle()
{
    // Built on the first call and kept for the rest of the program, so the returned reference
    // stays valid. The initialisation of a local static is also guarded by the language when
    // several threads arrive at once.
    static const String text = [] {
        StringIO out;
        out << "\n<style type=\"text/css\">\n";
        // Each array element becomes one line. Adjacent literals without a comma between them are
        // joined by the compiler, which is how the long rules span several source lines; a comma
        // inside such a rule would split it into two broken ones.
        for (const char* rule : kStyleRules)
            out << rule << "\n";
        out << "</style>\n";
        return out.str();
    }();
    return text;
}

// The two circles of the ring run in opposite directions, which under the default fill rule leaves
// the inner one, radius 16, as a hole in the outer one, radius 28. The longest bar starts at 66
// and is 105.2 wide, ending exactly at the viewBox edge of 171.2. In the 4.5em by 3.75em box of
// the style sheet the width decides the scale, so the drawing is about 1.7em high.
const String& logoSvgSymbol()
{
    // A blue lens with a light grey beam of three spectral bands leaving it.
    static const String text = symbolBlock(
        "tovra-logo-svg", "0 0 171.20 64.00",
        String("<path fill=\"#0068B4\" d=\"M32 4a28 28 0 1 0 0 56a28 28 0 1 0 0-56zM32 16a16 16 0 1 1 0 32"
               "a16 16 0 1 1 0-32z\"/>"
               "<path fill=\"#C5C5C5\" d=\"M66 14h105.2v8H66zM66 28h88v8H66zM66 42h70v8H66z\"/>"));
    return text;
}

const String& missingMatSvgSymbol()
{
    // The viewBox has to fit the coordinates of the path that questionMarkPath returns. Its
    // fallback, a rectangle from 122 to 166 across, is centred on 144, half of 288.
    static const String text = symbolBlock("tovra-missing-mat-svg", "0 0 288.00 288.00", questionMarkPath());
    return text;
}

const String& upArrowSvgSymbol()
{
    // A triangle with its tip at the top middle and its base along the bottom edge, filling the
    // viewBox. In the 1.1em square set by the style sheet it is 1.1em wide and 0.88em high.
    static const String text = symbolBlock("tovra-up-arrow-svg", "0 0 160.00 128.00",
                                           String("<path fill=\"#AAAAAA\" d=\"M80 0L160 128H0z\"/>"));
    return text;
}

String helpPageHeader()
{
    StringIO out;
    // The symbols are written once per page and then drawn by id as often as needed. A second
    // header in the same page would duplicate those ids.
    out << logoSvgSymbol() << "\n";
    out << missingMatSvgSymbol() << "\n";
    out << upArrowSvgSymbol() << "\n";
    // Unquoted ids work as long as they hold no spaces. They must match the selectors in
    // kStyleRules, which fix the header in place and float the logo left and the version right.
    out << "<div id=tovra-header>\n";
    out << "<div id=tovra-logo><a href='" << kWebSiteAddress << "'>" << kLogoReference << "</a></div>\n";
    out << "<div id=tovra-app-info><a href='" << kDownloadAddress << "'>\n";
    out << "Tovra " << tovraSdkVersion().toString(true) << "\n";
    out << "</a></div>\n";
    out << "</div>\n";
    return out.str();
}

// The order of categories decides the order of the sections, and nodes is only looked up by those
// names. A category present in nodes but absent from categories is therefore not listed.
String helpSideBar(const StringVector& categories, const ds::HashMap<String, tovra_sdk::NodeVector>& nodes)
{
    StringIO out;
    out << "<div id=jump-to>\n";
    out << "    <span>Jump to: </span>\n";
    // this.value is the address of the chosen option, so picking an entry loads that page at once.
    out << "    <select onchange=\"window.location.href=this.value\">\n";
    const u64 entries = sizeof(kJumpList) / sizeof(kJumpList[0]);
    for (u64 i = 0; i < entries; ++i) {
        out << "        <option value=\"" << kJumpList[i].address << "\"";
        // With three entries this is true at i = 2. Marking the current page also matters for use:
        // a browser would otherwise preselect the first entry, and choosing an entry that is
        // already selected fires no change event.
        if (i + 1 == entries)
            out << " selected=selected";
        out << ">" << kJumpList[i].title << "</option>\n";
    }
    out << "    </select>\n";
    out << "</div>\n";
    out << "<div id=side-bar>\n";
    out << "<div id=tovra-toc-header>Node Definitions</div>\n";
    for (u64 c = 0; c < categories.size(); ++c) {
        // A category without an entry, or with an empty list, is skipped before anything is
        // written, so no heading stands without links below it.
        const tovra_sdk::NodeVector* list = nodes.find(categories[c]);
        if (!list || list->empty())
            continue;
        // The title casing is for display only; the lookup above needs the name exactly as given.
        out << "<div class=tovra-toc-cat-header>" << categories[c].titleCased() << "</div>\n";
        out << "<ul class=tovra-toc-cat-list>\n";
        // Each link jumps to the element of the same page whose id is the node's type, so the page
        // body must use the type as that id.
        for (const tovra_sdk::Node& node : *list)
            out << "<li><a href=#" << node.type() << ">" << node.label("auto") << "</a></li>\n";
        out << "</ul>\n";
    }
    out << "</div>\n";
    return out.str();
}

String helpPageFooter()
{
    // Reads the clock here and leaves the rest to the overload taking a time, whose result then
    // depends only on its argument and the local time zone.
    return helpPageFooter(std::chrono::system_clock::now());
}

String helpPageFooter(std::chrono::system_clock::time_point now)
{
    const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
    std::tm local{};
    // tm_year counts from 1900, so 100 gives 2000. The year is the local one: half an hour before
    // the year ends in UTC, a zone one hour ahead already shows the next. localtime_r fills the
    // caller's own struct rather than a shared buffer, and a null return gives year 0.
    const int year = localtime_r(&seconds, &local) ? local.tm_year + 1900 : 0;
    StringIO out;
    // The entity keeps the sign independent of the encoding the page is saved in.
    out << "<div id=tovra-footer>" << kNoticeWord << " &copy; " << year << " " << kOwner << ". " << kRights
        << "</div>\n";
    return out.str();
}

} // namespace ox::tovra_sdk::impl
