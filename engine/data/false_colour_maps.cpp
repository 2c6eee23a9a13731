// The false-colour maps, decoded from their embedded published tables at load.

#include "engine/data/false_colour_maps.h"

#include <charconv>
#include <cstring>
#include <vector>

#include <ox/compress.h>

#include "engine/data/color_map.h"

namespace ox::tovra {

namespace resources {
// The published tables as text ("<name> <count>", then "r g b" per entry),
// compressed at development time (engine/data/colour_maps) and embedded as is.
extern const unsigned char colourMapsZ[];
extern const unsigned long long colourMapsZSize;
extern const unsigned long long colourMapsZInflatedSize;
} // namespace resources

namespace {

constexpr u64 mapEntries = 256;

// A cursor over the table text: whitespace-separated words.
struct TableText {
    const char* at;
    const char* end;

    bool word(const char*& first, const char*& last)
    {
        while (at < end && (*at == ' ' || *at == '\n' || *at == '\r' || *at == '\t'))
            ++at;
        first = at;
        while (at < end && !(*at == ' ' || *at == '\n' || *at == '\r' || *at == '\t'))
            ++at;
        last = at;
        return first < last;
    }

    template <class T>
    bool number(T& value)
    {
        const char* first;
        const char* last;
        if (!word(first, last))
            return false;
        const auto [ptr, ec] = std::from_chars(first, last, value);
        return ec == std::errc() && ptr == last;
    }
};

// The published (still encoded) table of the map of that name; empty when the
// text lacks it or it is malformed.
std::vector<math::Rgbf> publishedTable(const ds::Vector<unsigned char>& text, const char* name)
{
    TableText t{reinterpret_cast<const char*>(text.data()), reinterpret_cast<const char*>(text.data()) + text.size()};
    const char* first;
    const char* last;
    while (t.word(first, last)) {
        u64 count = 0;
        if (!t.number(count) || count > 4096)
            return {};
        const bool wanted = static_cast<size_t>(last - first) == std::strlen(name) &&
                            std::memcmp(first, name, static_cast<size_t>(last - first)) == 0;
        std::vector<math::Rgbf> table(count);
        for (math::Rgbf& c : table)
            if (!t.number(c.r) || !t.number(c.g) || !t.number(c.b))
                return {};
        if (wanted)
            return table;
    }
    return {};
}

void buildMap(Vector<math::Rgbf>& map, const ds::Vector<unsigned char>& text, const char* name)
{
    const std::vector<math::Rgbf> table = publishedTable(text, name);
    if (table.size() != mapEntries)
        return;
    copyColorMap(map, table.data(), table.data() + table.size(), true);
}

// Runs once at load, after the four maps above it in this file are built.
struct LoadColourMaps {
    LoadColourMaps()
    {
        const ds::Vector<unsigned char> text =
            decompress(resources::colourMapsZ, resources::colourMapsZSize, false, resources::colourMapsZInflatedSize);
        buildMap(colorMapMagma, text, "magma");
        buildMap(colorMapInferno, text, "inferno");
        buildMap(colorMapTurbo, text, "turbo");
        buildMap(colorMapViridis, text, "viridis");
        // Entries 1 to 9 take the (decoded) entry 10, so the smallest values
        // above zero read clearly against the zero entry.
        for (Vector<math::Rgbf>* map : {&colorMapMagma, &colorMapInferno, &colorMapTurbo, &colorMapViridis})
            if (map->size() == mapEntries)
                for (u64 i = 1; i <= 9; ++i)
                    (*map)[i] = (*map)[10];
    }
};

} // namespace

Vector<math::Rgbf> colorMapMagma;
Vector<math::Rgbf> colorMapInferno;
Vector<math::Rgbf> colorMapTurbo;
Vector<math::Rgbf> colorMapViridis;

namespace {
const LoadColourMaps loadColourMaps;
} // namespace

const Vector<math::Rgbf>* colorMapNamed(const String& name)
{
    if (name == "inferno")
        return &colorMapInferno;
    if (name == "magma")
        return &colorMapMagma;
    if (name == "turbo")
        return &colorMapTurbo;
    if (name == "viridis")
        return &colorMapViridis;
    return nullptr;
}

} // namespace ox::tovra
