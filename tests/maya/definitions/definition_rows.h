#pragma once
// The expected attribute table of a node type made from the engine's node
// definitions: the type's creation order is the one fact the definitions do
// not hold, so a case gives its long names in that order and every other
// column (kind, direction, nice name, default, ranges, enumeration ids and
// labels, compound parent) is read from the definition of the input or output
// of the same name, by the rules the host attributes follow. The few places
// where the host attribute departs from its definition on purpose are listed
// per type as differences, each with its reason.

#include <string>
#include <vector>

#include <tovra_sdk/handles.h>

#include "definitions/expected_types.h"

namespace expected {

// One column of one attribute that differs from what its definition gives.
struct Difference {
    const char* longName;
    // Kind: the host holds the input in another kind than its definition's
    // (a named value list as free text, an output of two angles as one number).
    enum class Column { NiceName, Default, Range, Enumeration, Kind } column;
    // The attribute's own value: the nice name, the default (text, or
    // numbers) or the range (min, max, soft min, soft max); an enumeration's
    // ids and labels (none: the definition's).
    const char* text;
    std::vector<double> numbers;
    std::vector<const char*> enumIds;
    std::vector<const char*> enumLabels;
    const char* reason;
    // The host's own kind, for a Kind difference.
    Kind kind = Kind::String;
};

struct DefinitionTable {
    std::vector<ExpectedAttribute> rows;
    std::vector<ExpectedEnum> enums;
};

// Which regular differences the host attributes of a family take on their own:
// the materials' (none beyond the kinds), or the scene and utility types',
// whose missing soft bounds repeat the hard ones, whose unbounded numbers
// span 0..1 and whose two-component defaults are the definition's.
enum class Rules { Materials, SceneAndUtility };

// The engine's built-in node definitions, loaded once.
ox::tovra_sdk::Scene& engineDefinitions();

// The table of the host attributes named by creationOrder, for the engine
// type engineType. vpshader and outColor without a definition are the
// shader's own (a black colour input and a black colour output). A name with
// no definition fails the calling test and gets no row. Compound children are
// named "group_field" and follow their compound.
DefinitionTable tableFromDefinitions(const char* engineType, const std::vector<const char*>& creationOrder,
    const std::vector<Difference>& differences, Rules rules = Rules::Materials);

// The nice name the host gives an attribute or enumeration id without a
// label: a blank before every capital that follows a lower-case letter, the
// first letter capitalised ("outAnisoRotationPath" is "Out Aniso Rotation Path").
std::string niceNameOf(const std::string& name);

} // namespace expected

namespace ox::tovra_maya::nodes {

// The differences of the complex-index types (the complex-index materials and
// the complex index of refraction): the index-file extensions, the preset
// labels and the inverse channels' nice names.
std::vector<expected::Difference> complexIndexDifferences();

// The nice names of the standard colour outputs' inverse channels, which the
// host spells apart ("Out G Inv"), followed by a type's further differences.
std::vector<expected::Difference> inverseChannels(std::vector<expected::Difference> more = {});

// The beauty pass's differences, which the development passes keep: the
// host's display transform as the colour space and the two solvers it offers.
std::vector<expected::Difference> beautyPassDifferences();

} // namespace ox::tovra_maya::nodes
