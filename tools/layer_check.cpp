// Checks that a layer's sources include one another only downwards.
//
//   layer_check ENGINE_DIR LAYERS_FILE
//   layer_check --units HOST_DIR LAYERS_FILE
//
// LAYERS_FILE names the layer's levels from the lowest up, one a line,
// and may allow single includes against that order with lines
//   allow <file> <header>
// ('#' starts a comment).
//
// The first form checks the engine by folder: the levels are the folders of
// ENGINE_DIR, allowances name engine/<folder>/<file> and
// engine/<folder>/<header>, and every source under ENGINE_DIR is read for
// lines `#include "engine/<folder>/..."`; one that reaches a folder above its
// own (or a folder the order does not name) is printed as
//   FILE:LINE: engine/<a> includes engine/<b>, which lies above it
//
// The second form checks the host layer by unit: a header with its source
// ("src/node" for src/node.h and src/node.cpp) is one unit. A level is a
// folder or a unit of HOST_DIR ("src", "src/exporter", "src/plugin"); a
// source belongs to the longest level that holds it, and its includes are
// the files of HOST_DIR they name ("src/node.h"). One that reaches a level
// above its own is printed as
//   FILE:LINE: <unit> includes <header>, which lies above it
// and a loop of units, within one level or not, as
//   include loop: <a> -> <b> -> <a>
// followed by the file and line of each of its includes.
//
// Exit status: 0 when every include follows the order, 1 when one does not
// (or a loop closes, or an allowance is no longer used, or the order and the
// tree differ), 2 when the arguments or the files cannot be read.

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace fs = std::filesystem;

namespace {

struct Allowance {
    std::string from;    // the including file: engine/<folder>/<file>, or <file> below the host folder
    std::string include; // the header as the include names it
    int line = 0;        // in the layers file
    bool used = false;
};

struct Layers {
    std::map<std::string, int> rank; // level (folder, or unit of the host) -> position, lowest 0
    std::vector<Allowance> allowed;

    // Whether an allowance lets `from` include `include` against the order;
    // the allowance is then in use.
    bool allows(const std::string& from, const std::string& include)
    {
        const auto allowance = std::find_if(allowed.begin(), allowed.end(),
                                            [&](const Allowance& a) { return a.from == from && a.include == include; });
        if (allowance == allowed.end())
            return false;
        allowance->used = true;
        return true;
    }

    // Prints each allowance no include used; returns how many there were.
    int reportUnused(const fs::path& layersFile) const
    {
        int unused = 0;
        for (const Allowance& a : allowed)
            if (!a.used) {
                std::printf("%s:%d: no longer needed: %s does not include %s against the order\n",
                            layersFile.c_str(), a.line, a.from.c_str(), a.include.c_str());
                ++unused;
            }
        return unused;
    }
};

std::string_view trim(std::string_view s)
{
    const auto first = s.find_first_not_of(" \t\r");
    if (first == std::string_view::npos)
        return {};
    const auto last = s.find_last_not_of(" \t\r");
    return s.substr(first, last - first + 1);
}

std::vector<std::string> words(std::string_view s)
{
    std::vector<std::string> out;
    std::istringstream in{std::string(s)};
    for (std::string w; in >> w;)
        out.push_back(w);
    return out;
}

// The levels and allowances of the layers file. Messages call a level by
// noun ("folder") and put prefix ("engine/") before its name.
bool readLayers(const fs::path& file, const char* noun, const char* prefix, Layers& layers)
{
    std::ifstream in(file);
    if (!in) {
        std::fprintf(stderr, "layer_check: cannot read %s\n", file.c_str());
        return false;
    }
    int lineNumber = 0;
    for (std::string text; std::getline(in, text);) {
        ++lineNumber;
        std::string_view line = text;
        if (const auto hash = line.find('#'); hash != std::string_view::npos)
            line = line.substr(0, hash);
        const std::vector<std::string> w = words(trim(line));
        if (w.empty())
            continue;
        if (w[0] == "allow" && w.size() == 3) {
            layers.allowed.push_back({w[1], w[2], lineNumber, false});
        } else if (w.size() == 1 && w[0] != "allow") {
            if (!layers.rank.emplace(w[0], int(layers.rank.size())).second) {
                std::fprintf(stderr, "%s:%d: %s%s is named twice\n", file.c_str(), lineNumber, prefix, w[0].c_str());
                return false;
            }
        } else {
            std::fprintf(stderr, "%s:%d: expected a %s or 'allow FILE HEADER'\n", file.c_str(), lineNumber, noun);
            return false;
        }
    }
    if (layers.rank.empty()) {
        std::fprintf(stderr, "layer_check: %s names no %s\n", file.c_str(), noun);
        return false;
    }
    return true;
}

// The path of an include line ("engine/geometry/ray.h"), empty for any other
// line. Both quote forms count; a commented-out include does not.
std::string includedPath(std::string_view line)
{
    line = trim(line);
    if (line.empty() || line[0] != '#')
        return {};
    line = trim(line.substr(1));
    constexpr std::string_view keyword = "include";
    if (line.substr(0, keyword.size()) != keyword)
        return {};
    line = trim(line.substr(keyword.size()));
    if (line.empty() || (line[0] != '"' && line[0] != '<'))
        return {};
    const char close = line[0] == '"' ? '"' : '>';
    const auto end = line.find(close, 1);
    if (end == std::string_view::npos)
        return {};
    return std::string(line.substr(1, end - 1));
}

// "geometry" of "engine/geometry/ray.h"; empty unless the path names a file
// in a folder of the engine.
std::string engineFolder(const std::string& path)
{
    constexpr std::string_view prefix = "engine/";
    if (path.compare(0, prefix.size(), prefix) != 0)
        return {};
    const auto slash = path.find('/', prefix.size());
    if (slash == std::string::npos || slash == prefix.size())
        return {};
    return path.substr(prefix.size(), slash - prefix.size());
}

bool isSource(const fs::path& p)
{
    static const std::set<std::string> extensions{".h", ".hpp", ".inc", ".cpp", ".cc"};
    return extensions.count(p.extension().string()) != 0;
}

// Every source below the root, in a stable order so reports repeat; false
// (reported) when the root is no folder or cannot be listed.
bool listSources(const fs::path& root, std::vector<fs::path>& sources)
{
    std::error_code error;
    if (!fs::is_directory(root, error)) {
        std::fprintf(stderr, "layer_check: %s is not a folder\n", root.c_str());
        return false;
    }
    for (fs::recursive_directory_iterator it(root, error), end; !error && it != end; it.increment(error))
        if (it->is_regular_file() && isSource(it->path()))
            sources.push_back(it->path());
    if (error) {
        std::fprintf(stderr, "layer_check: cannot list %s: %s\n", root.c_str(), error.message().c_str());
        return false;
    }
    std::sort(sources.begin(), sources.end());
    return true;
}

// ---- the engine, by folder ----

int checkEngine(const fs::path& root, const fs::path& layersFile)
{
    Layers layers;
    if (!readLayers(layersFile, "folder", "engine/", layers))
        return 2;

    std::vector<fs::path> sources;
    if (!listSources(root, sources))
        return 2;
    std::error_code error;

    int offences = 0;
    for (const auto& entry : layers.rank)
        if (!fs::is_directory(root / entry.first, error)) {
            std::printf("%s: engine/%s is in the layer order but not in %s\n", layersFile.c_str(),
                        entry.first.c_str(), root.c_str());
            ++offences;
        }
    std::set<std::string> unplaced;
    std::size_t includes = 0;
    for (const fs::path& source : sources) {
        const fs::path relative = source.lexically_relative(root);
        const auto part = relative.begin();
        if (std::next(part) == relative.end())
            continue; // a file at the engine's root belongs to no folder
        const std::string folder = part->string();
        const auto own = layers.rank.find(folder);
        if (own == layers.rank.end()) {
            if (unplaced.insert(folder).second) {
                std::printf("%s: engine/%s has no place in the layer order of %s\n", (root / folder).c_str(),
                            folder.c_str(), layersFile.c_str());
                ++offences;
            }
            continue;
        }
        const std::string name = "engine/" + relative.generic_string();
        std::ifstream in(source);
        if (!in) {
            std::fprintf(stderr, "layer_check: cannot read %s\n", source.c_str());
            return 2;
        }
        int lineNumber = 0;
        for (std::string text; std::getline(in, text);) {
            ++lineNumber;
            const std::string path = includedPath(text);
            const std::string target = engineFolder(path);
            if (target.empty())
                continue;
            ++includes;
            if (target == folder)
                continue;
            const auto other = layers.rank.find(target);
            if (other != layers.rank.end() && other->second < own->second)
                continue;
            if (layers.allows(name, path))
                continue;
            std::printf("%s:%d: engine/%s includes engine/%s, which %s\n", source.c_str(), lineNumber, folder.c_str(),
                        target.c_str(),
                        other == layers.rank.end() ? "has no place in the layer order" : "lies above it");
            ++offences;
        }
    }
    offences += layers.reportUnused(layersFile);

    if (offences != 0) {
        std::printf("layer_check: %d offence(s) against the layer order\n", offences);
        return 1;
    }
    std::printf("layer_check: %zu includes of %zu files follow the order of %zu folders\n", includes,
                sources.size(), layers.rank.size());
    return 0;
}

// ---- the host layer, by unit ----

// One include between two units, where it was first read.
struct Include {
    fs::path file;
    int line = 0;
    std::string header; // as written: "src/node.h"
};

using Levels = std::map<std::string, int>;
// unit -> the units it includes, each with its first include.
using UnitGraph = std::map<std::string, std::map<std::string, Include>>;

// "src/node" of "src/node.h": a header and its source are one unit.
std::string unitOf(const fs::path& relative)
{
    fs::path unit = relative;
    unit.replace_extension();
    return unit.generic_string();
}

// The longest level that is the unit or a folder holding it; end() when none.
Levels::const_iterator levelOf(const Levels& levels, std::string unit)
{
    for (;;) {
        if (const auto level = levels.find(unit); level != levels.end())
            return level;
        const auto slash = unit.rfind('/');
        if (slash == std::string::npos)
            return levels.end();
        unit.resize(slash);
    }
}

// The path below root that an include names, empty when it names no file there.
fs::path includedFile(const fs::path& root, const std::string& path)
{
    if (path.empty())
        return {};
    const fs::path relative = fs::path(path).lexically_normal();
    if (relative.is_absolute() || relative.empty() || *relative.begin() == "..")
        return {};
    std::error_code error;
    return fs::is_regular_file(root / relative, error) ? relative : fs::path();
}

// The loops of the graph: each set of units that reach one another, as one
// shortest round from its first unit (Tarjan's components, then a search
// inside the component).
std::vector<std::vector<std::string>> loops(const UnitGraph& graph)
{
    std::map<std::string, int> index;
    std::map<std::string, int> low;
    std::vector<std::string> stack;
    std::set<std::string> onStack;
    std::vector<std::set<std::string>> components;
    auto visit = [&](auto& self, const std::string& unit) -> void {
        const int own = int(index.size());
        index[unit] = own;
        low[unit] = own;
        stack.push_back(unit);
        onStack.insert(unit);
        if (const auto out = graph.find(unit); out != graph.end())
            for (const auto& edge : out->second) {
                const std::string& next = edge.first;
                if (index.count(next) == 0) {
                    self(self, next);
                    low[unit] = std::min(low[unit], low[next]);
                } else if (onStack.count(next) != 0) {
                    low[unit] = std::min(low[unit], index[next]);
                }
            }
        if (low[unit] != own)
            return;
        std::set<std::string> component;
        for (std::string member; member != unit;) {
            member = stack.back();
            stack.pop_back();
            onStack.erase(member);
            component.insert(member);
        }
        if (component.size() > 1)
            components.push_back(component);
    };
    for (const auto& node : graph)
        if (index.count(node.first) == 0)
            visit(visit, node.first);

    std::vector<std::vector<std::string>> rounds;
    for (const auto& component : components) {
        const std::string& start = *component.begin();
        // Breadth first inside the component, back to the start.
        std::map<std::string, std::string> cameFrom;
        std::vector<std::string> queue{start};
        std::string last;
        for (std::size_t i = 0; i < queue.size() && last.empty(); ++i) {
            for (const auto& edge : graph.at(queue[i])) {
                const std::string& next = edge.first;
                if (component.count(next) == 0)
                    continue;
                if (next == start) {
                    last = queue[i];
                    break;
                }
                if (cameFrom.emplace(next, queue[i]).second)
                    queue.push_back(next);
            }
        }
        std::vector<std::string> round{start};
        for (std::string unit = last; unit != start; unit = cameFrom.at(unit))
            round.insert(round.begin() + 1, unit);
        round.push_back(start);
        rounds.push_back(round);
    }
    std::sort(rounds.begin(), rounds.end());
    return rounds;
}

// The host layer, by unit.
int checkUnits(const fs::path& root, const fs::path& layersFile)
{
    Layers layers;
    if (!readLayers(layersFile, "level", "", layers))
        return 2;
    std::vector<fs::path> sources;
    if (!listSources(root, sources))
        return 2;

    int offences = 0;
    std::set<std::string> units;
    for (const fs::path& source : sources)
        units.insert(unitOf(source.lexically_relative(root)));
    std::error_code error;
    for (const auto& entry : layers.rank)
        if (!fs::is_directory(root / entry.first, error) && units.count(entry.first) == 0) {
            std::printf("%s: %s is in the layer order but not in %s\n", layersFile.c_str(), entry.first.c_str(),
                        root.c_str());
            ++offences;
        }

    UnitGraph graph;
    std::size_t includes = 0;
    for (const fs::path& source : sources) {
        const fs::path relative = source.lexically_relative(root);
        const std::string unit = unitOf(relative);
        const auto own = levelOf(layers.rank, unit);
        if (own == layers.rank.end()) {
            std::printf("%s: %s has no place in the layer order of %s\n", source.c_str(), unit.c_str(),
                        layersFile.c_str());
            ++offences;
            continue;
        }
        graph[unit];
        std::ifstream in(source);
        if (!in) {
            std::fprintf(stderr, "layer_check: cannot read %s\n", source.c_str());
            return 2;
        }
        int lineNumber = 0;
        for (std::string text; std::getline(in, text);) {
            ++lineNumber;
            const std::string path = includedPath(text);
            const fs::path file = includedFile(root, path);
            if (file.empty())
                continue;
            ++includes;
            const std::string target = unitOf(file);
            if (target == unit)
                continue;
            graph[unit].emplace(target, Include{source, lineNumber, path});
            const auto other = levelOf(layers.rank, target);
            if (other != layers.rank.end() && other->second <= own->second)
                continue;
            const std::string name = relative.generic_string();
            if (layers.allows(name, path))
                continue;
            std::printf("%s:%d: %s includes %s, which %s\n", source.c_str(), lineNumber, unit.c_str(), path.c_str(),
                        other == layers.rank.end() ? "has no place in the layer order" : "lies above it");
            ++offences;
        }
    }
    offences += layers.reportUnused(layersFile);

    // Within one level the order says nothing; a round of includes is a loop
    // wherever it lies.
    for (const std::vector<std::string>& round : loops(graph)) {
        std::string arrows = round.front();
        for (std::size_t i = 1; i < round.size(); ++i)
            arrows += " -> " + round[i];
        std::printf("include loop: %s\n", arrows.c_str());
        for (std::size_t i = 0; i + 1 < round.size(); ++i) {
            const Include& step = graph.at(round[i]).at(round[i + 1]);
            std::printf("  %s:%d: includes %s\n", step.file.c_str(), step.line, step.header.c_str());
        }
        ++offences;
    }

    if (offences != 0) {
        std::printf("layer_check: %d offence(s) against the layer order\n", offences);
        return 1;
    }
    std::printf("layer_check: %zu includes of %zu files follow the order of %zu levels, in no loop\n", includes,
                sources.size(), layers.rank.size());
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc == 4 && std::string_view(argv[1]) == "--units")
        return checkUnits(argv[2], argv[3]);
    if (argc != 3) {
        std::fprintf(stderr, "usage: layer_check ENGINE_DIR LAYERS_FILE\n"
                             "       layer_check --units HOST_DIR LAYERS_FILE\n");
        return 2;
    }
    return checkEngine(argv[1], argv[2]);
}
