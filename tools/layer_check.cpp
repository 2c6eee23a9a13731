// Checks that the engine's folders include one another only downwards.
//
//   layer_check ENGINE_DIR LAYERS_FILE
//
// LAYERS_FILE names the folders of ENGINE_DIR from the lowest up, one a line,
// and may allow single includes against that order with lines
//   allow engine/<folder>/<file> engine/<folder>/<header>
// ('#' starts a comment). Every source under ENGINE_DIR is read for lines
// `#include "engine/<folder>/..."`; one that reaches a folder above its own
// (or a folder the order does not name) is printed as
//   FILE:LINE: engine/<a> includes engine/<b>, which lies above it
// Exit status: 0 when every include follows the order, 1 when one does not
// (or an allowance is no longer used, or the order and the folders differ),
// 2 when the arguments or the files cannot be read.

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
    std::string from;    // engine/<folder>/<file>
    std::string include; // engine/<folder>/<header>
    int line = 0;        // in the layers file
    bool used = false;
};

struct Layers {
    std::map<std::string, int> rank; // folder -> position, lowest 0
    std::vector<Allowance> allowed;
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

bool readLayers(const fs::path& file, Layers& layers)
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
                std::fprintf(stderr, "%s:%d: engine/%s is named twice\n", file.c_str(), lineNumber, w[0].c_str());
                return false;
            }
        } else {
            std::fprintf(stderr, "%s:%d: expected a folder or 'allow FILE HEADER'\n", file.c_str(), lineNumber);
            return false;
        }
    }
    if (layers.rank.empty()) {
        std::fprintf(stderr, "layer_check: %s names no folder\n", file.c_str());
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

} // namespace

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: layer_check ENGINE_DIR LAYERS_FILE\n");
        return 2;
    }
    const fs::path root = argv[1];
    const fs::path layersFile = argv[2];
    Layers layers;
    if (!readLayers(layersFile, layers))
        return 2;

    std::error_code error;
    if (!fs::is_directory(root, error)) {
        std::fprintf(stderr, "layer_check: %s is not a folder\n", root.c_str());
        return 2;
    }

    // Every source below the root, in a stable order so reports repeat.
    std::vector<fs::path> sources;
    for (fs::recursive_directory_iterator it(root, error), end; !error && it != end; it.increment(error))
        if (it->is_regular_file() && isSource(it->path()))
            sources.push_back(it->path());
    if (error) {
        std::fprintf(stderr, "layer_check: cannot list %s: %s\n", root.c_str(), error.message().c_str());
        return 2;
    }
    std::sort(sources.begin(), sources.end());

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
            const auto allowance = std::find_if(layers.allowed.begin(), layers.allowed.end(),
                                                [&](const Allowance& a) { return a.from == name && a.include == path; });
            if (allowance != layers.allowed.end()) {
                allowance->used = true;
                continue;
            }
            std::printf("%s:%d: engine/%s includes engine/%s, which %s\n", source.c_str(), lineNumber, folder.c_str(),
                        target.c_str(),
                        other == layers.rank.end() ? "has no place in the layer order" : "lies above it");
            ++offences;
        }
    }
    for (const Allowance& a : layers.allowed)
        if (!a.used) {
            std::printf("%s:%d: no longer needed: %s does not include %s against the order\n", layersFile.c_str(),
                        a.line, a.from.c_str(), a.include.c_str());
            ++offences;
        }

    if (offences != 0) {
        std::printf("layer_check: %d offence(s) against the layer order\n", offences);
        return 1;
    }
    std::printf("layer_check: %zu includes of %zu files follow the order of %zu folders\n", includes,
                sources.size(), layers.rank.size());
    return 0;
}
