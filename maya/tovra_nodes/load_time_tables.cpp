// The extension attributes' vocabulary, filled by the module's load-time
// initialisers.

#include "tovra_nodes/load_time_tables.h"

#include "src/extensions.h"

#include <initializer_list>

namespace ox::tovra_maya {

namespace {

// Builds three constant string tables while the module loads and answers lookups in them. The
// literal rows pass through makeTable, which copies every string into owned storage; that matters
// because a Row only points at its items, and their backing arrays are gone once the call's full
// expression ends. Load-time initialisers of other source files must not read the tables, since
// the language sets no order between files.
struct Row {
    const char* key;
    std::initializer_list<const char*> items;
};

LoadTimeTable makeTable(std::initializer_list<Row> rows)
{
    LoadTimeTable table;
    for (const Row& row : rows) {
        // A fresh vector for each row keeps one key's items out of the next. The row "tovraLens",
        // for example, becomes a vector of two strings in the order written, and a row without
        // items would give an empty vector.
        ox::ds::Vector<ox::String> items;
        for (const char* item : row.items)
            items.push_back(ox::String(item));
        table.set(ox::String(row.key), items);
    }
    return table;
}

} // namespace

// A key may stand for several types or just for itself: "tovraLens" lists two lens types,
// "tovraSensor" only its own name.
LoadTimeTable concreteNodeTypeTable = makeTable({
    {"tovraEmitter", {"tovraEmitter"}},
    {"tovraCamera", {"tovraCamera"}},
    {"tovraLens", {"tovraThinLens", "tovraThickLens"}},
    {"tovraSensor", {"tovraSensor"}},
    {"tovraTonemapping", {"tovraAces", "tovraCameraResponse", "tovraFalseColor", "tovraFilmicHable", "tovraReinhard"}},
    {"tovraLensFilters", {"tovraNdFilter", "tovraGratingFilter"}},
    {"tovraIesLight", {"tovraIesLight"}},
    {"tovraDisplacement", {"tovraDisplacementMap"}},
    {"tovraGrass", {"tovraGrass"}},
});

// Labels and ids of one attribute are listed in the same item order.
LoadTimeTable extensionEnumLabelTable = makeTable({
    {"tovraExposureMode", {"A (Aperture Priority)", "S (Shutter Priority)", "A+S (Modulate ISO)", "M (Manual)"}},
    {"tovraLensType", {"Pinhole", "Thin", "Thick"}},
    {"tovraAperture", {"Circular", "Straight Blades"}},
    {"tovraDiffraction", {"Disabled", "Enabled"}},
    {"tovraBloom", {"Never", "At each level", "At end of rendering"}},
    {"tovraOutput", {"Absolute", "Scale by Area"}},
    {"tovraRounding", {"Relative", "Absolute"}},
    {"tovraNormals", {"Smooth", "Flat", "Recompute"}},
    {"tovraTerminator", {"Smooth", "Geometric"}},
    {"tovraSubdivScheme", {"Catmark", "Bilinear"}},
    {"tovraShape", {"Rectangle", "Disk", "Polygon"}},
});

// Holds the same eleven keys as the label table, with equally long lists. Ids need not resemble
// their labels: for "tovraDiffraction", "Enabled" stands second and so does "atEnd". Reordering or
// extending one list alone would pair labels with the wrong ids.
LoadTimeTable extensionEnumValueTable = makeTable({
    {"tovraExposureMode", {"aperture", "shutter", "both", "manual"}},
    {"tovraLensType", {"pinhole", "thin", "thick"}},
    {"tovraAperture", {"circular", "straight"}},
    {"tovraDiffraction", {"never", "atEnd"}},
    {"tovraBloom", {"never", "eachLevel", "atEnd"}},
    {"tovraOutput", {"absolute", "scaleByArea"}},
    {"tovraRounding", {"relative", "absolute"}},
    {"tovraNormals", {"smooth", "flat", "recompute"}},
    {"tovraTerminator", {"smooth", "geometric"}},
    {"tovraSubdivScheme", {"catmark", "bilinear"}},
    {"tovraShape", {"rectangle", "disk", "polygon"}},
});

// The index operator inserts on a miss, so a lookup can change the shared table, and
// hasConcreteTypes() then answers true for that key. The result is returned by value, so callers
// may alter it without touching the table.
ox::ds::Vector<ox::String> concreteTypesOf(const ox::String& key) { return concreteNodeTypeTable[key]; }
ox::ds::Vector<ox::String> extensionEnumLabels(const ox::String& key) { return extensionEnumLabelTable[key]; }
ox::ds::Vector<ox::String> extensionEnumValues(const ox::String& key) { return extensionEnumValueTable[key]; }

// Asks without inserting, so an absent key stays absent.
bool hasConcreteTypes(const ox::String& key) { return concreteNodeTypeTable.contains(key); }
bool hasExtensionEnumLabels(const ox::String& key) { return extensionEnumLabelTable.contains(key); }
bool hasExtensionEnumValues(const ox::String& key) { return extensionEnumValueTable.contains(key); }

} // namespace ox::tovra_maya
