/*
 * Builds the attribute table a host node type is expected to match, from the engine's definition
 * of that type. tableFromDefinitions walks the long names in creation order, finds the input or
 * output behind each, fills a row through kindOf and readValues, collects enumerations through
 * enumOf and then lays the listed differences on top with apply. Rows hold bare character
 * pointers, so texts made on the way go through kept. Problems are reported as GoogleTest
 * failures.
 */
#include "definitions/definition_rows.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <deque>
#include <string>

#include <tovra_sdk/color_config.h>
#include <tovra_sdk/interfaces/iattr_info.h>
#include <tovra_sdk/interfaces/iinput.h>

namespace expected {

namespace {

using ox::tovra_sdk::AttrType;

// Texts the rows point into; they live as long as the tables.
const char* kept(const std::string& text)
{
    // A deque does not move its elements on push_back, so pointers handed out earlier stay valid.
    // In a vector, growth would move the strings and could leave pointers to short ones dangling.
    // Nothing is ever removed.
    static std::deque<std::string> pool;
    pool.push_back(text);
    return pool.back().c_str();
}

std::string withoutFullStops(const std::string& label)
{
    std::string out;
    for (char ch : label)
        if (ch != '.')
            out.push_back(ch);
    return out;
}

// The type alone does not decide the kind, as isEnum splits enumerations from plain values. Int
// and UInt enumerations both become IntEnum, which is why readValues asks the input for its type
// again before reading the default.
Kind kindOf(const ox::tovra_sdk::Input& input)
{
    switch (input.type()) {
    // A number chosen from a list is held as the number itself.
    case AttrType::Real: return input.isEnum() ? Kind::RealEnum : Kind::Real;
    case AttrType::Int: return input.isEnum() ? Kind::IntEnum : Kind::Int;
    case AttrType::UInt: return input.isEnum() ? Kind::IntEnum : Kind::UInt;
    case AttrType::Bool: return Kind::Bool;
    case AttrType::Rgba: return Kind::Color;
    case AttrType::Vec2: return Kind::Vec2;
    case AttrType::Vec3: return Kind::Vec3;
    case AttrType::Vec4: return Kind::Vec4;
    case AttrType::String: return input.isEnum() ? Kind::Enum : Kind::String;
    case AttrType::Node: return Kind::Message;
    case AttrType::Mat4: return Kind::Xform;
    case AttrType::Mat3: return Kind::RotationScale;
    case AttrType::Object: return Kind::Compound;
    // A list of node links is one message attribute taking many connections.
    case AttrType::Array: return input.isArray(AttrType::Node) ? Kind::Message : Kind::Compound;
    default: return Kind::String;
    }
}

// An exclusive lower bound of 0 reads back as the smallest positive double;
// the host attribute admits 0.00001 as its least value instead.
double hostLimit(double limit)
{
    // 0 itself, negative limits and ordinary small ones such as 0.001 pass unchanged; only a
    // positive value below 1e-300 is replaced.
    return limit > 0 && limit < 1e-300 ? 0.00001 : limit;
}

Kind kindOf(const ox::tovra_sdk::Output& output)
{
    switch (output.type()) {
    case AttrType::Real: return Kind::Real;
    case AttrType::Int: return Kind::Int;
    case AttrType::UInt: return Kind::UInt;
    case AttrType::Bool: return Kind::Bool;
    case AttrType::Rgba: return Kind::Color;
    case AttrType::Vec2: return Kind::Vec2;
    case AttrType::Vec3: return Kind::Vec3;
    case AttrType::Mat3: return Kind::RotationScale;
    case AttrType::Vec4: return Kind::Vec4;
    default: return Kind::String;
    }
}

// Whether the enumeration is the file textures' colour-space list: "Auto"
// (from the file), then the colour configuration's spaces.
bool isColorSpaceList(const ox::tovra_sdk::Input& input)
{
    // The count is compared first, which also guarantees that item 0 exists before it is read.
    // With three spaces the list must have four items, and item i + 1 must equal space i.
    const ox::StringVector spaces = ox::tovra_sdk::ColorConfig::colorSpaces();
    if (input.enumItemCount() != spaces.size() + 1 || std::string(input.enumItem(0).strValue().buf()) != "Auto")
        return false;
    for (ox::u64 i = 0; i < spaces.size(); ++i)
        if (std::string(input.enumItem(i + 1).strValue().buf()) != spaces[i].buf())
            return false;
    return true;
}

// The definition's default and limits, as the host attribute takes them.
void readValues(ox::tovra_sdk::Input input, ExpectedAttribute& row, Rules rules)
{
    const ox::tovra_sdk::interfaces::IAttrInfo* info = input.impl()->attrInfo();
    if (!info)
        return;
    // row.kind must be settled before this call, since it picks the getter. Kinds without a case,
    // such as Message, Compound and Xform, keep an empty value and range and a null text.
    switch (row.kind) {
    case Kind::Real:
    case Kind::Int:
    case Kind::UInt: {
        double value = 0, min = 0, max = 0, softMin = 0, softMax = 0;
        bool hasMin = false, hasMax = false, hasSoftMin = false, hasSoftMax = false;
        if (row.kind == Kind::Real) {
            info->defaultReal(&value);
            hasMin = info->minReal(&min);
            hasMax = info->maxReal(&max);
            hasSoftMin = info->softMinReal(&softMin);
            hasSoftMax = info->softMaxReal(&softMax);
        } else if (row.kind == Kind::Int) {
            ox::i64 v = 0, lo = 0, hi = 0, softLo = 0, softHi = 0;
            info->defaultInt(&v);
            hasMin = info->minInt(&lo);
            hasMax = info->maxInt(&hi);
            hasSoftMin = info->softMinInt(&softLo);
            hasSoftMax = info->softMaxInt(&softHi);
            value = double(v), min = double(lo), max = double(hi), softMin = double(softLo), softMax = double(softHi);
        } else {
            ox::u64 v = 0, lo = 0, hi = 0, softLo = 0, softHi = 0;
            info->defaultUInt(&v);
            hasMin = info->minUInt(&lo);
            hasMax = info->maxUInt(&hi);
            hasSoftMin = info->softMinUInt(&softLo);
            hasSoftMax = info->softMaxUInt(&softHi);
            value = double(v), min = double(lo), max = double(hi), softMin = double(softLo), softMax = double(softHi);
        }
        // Hard bounds 1 and 10 with no soft ones give the range 1, 10, 1, 10. A single bound of
        // either sort is enough to keep the 0..1 span out. Under Rules::Materials the values stay
        // as read.
        if (rules == Rules::SceneAndUtility) {
            // A missing soft bound repeats the hard one; a number with no
            // bounds at all spans 0..1.
            if (!hasMin && !hasMax && !hasSoftMin && !hasSoftMax)
                min = softMin = 0, max = softMax = 1;
            if (!hasSoftMin)
                softMin = min;
            if (!hasSoftMax)
                softMax = max;
        }
        row.value = {value};
        // The order is min, max, soft min, soft max, the same as in a Range difference. Only the
        // lower limits go through hostLimit.
        row.range = {hostLimit(min), max, hostLimit(softMin), softMax};
        break;
    }
    case Kind::IntEnum:
    case Kind::RealEnum: {
        // The range is derived from the values: from the smaller of 0 and the
        // least to the larger of 1 (0 for reals) and the greatest, soft 0..1.
        double value = 0;
        if (input.type() == AttrType::Real) {
            info->defaultReal(&value);
        } else if (input.type() == AttrType::Int) {
            ox::i64 v = 0;
            info->defaultInt(&v);
            value = double(v);
        } else {
            ox::u64 v = 0;
            info->defaultUInt(&v);
            value = double(v);
        }
        // The starting values are also the result for an empty list. Integer items 2, 3 and 5 give
        // the range 0, 5, 0, 1; real items 0.25 and 0.5 give 0, 0.5, 0, 1; a least item of -1
        // moves the minimum down to -1.
        double least = 0, greatest = row.kind == Kind::IntEnum ? 1 : 0;
        for (ox::u64 i = 0; i < input.enumItemCount(); ++i) {
            const double item = input.enumItem(i).realValue();
            least = std::min(least, item);
            greatest = std::max(greatest, item);
        }
        row.value = {value};
        row.range = {least, greatest, 0, 1};
        break;
    }
    case Kind::Bool: {
        bool value = false;
        info->defaultBool(&value);
        row.value = {value ? 1.0 : 0.0};
        break;
    }
    case Kind::Color: {
        ox::math::RgbaT<double> value;
        // A failed read gives black, whatever value holds at that point. Alpha is dropped, as the
        // row has one number for each of the host colour's three channels.
        if (!info->defaultRgba(&value))
            value = ox::math::RgbaT<double>(0, 0, 0, 0);
        row.value = {value.r, value.g, value.b};
        break;
    }
    case Kind::Vec2: {
        ox::math::VecT<2, double> value(0, 0);
        info->defaultVec2(&value);
        row.value = {value[0], value[1]};
        break;
    }
    case Kind::Vec3: {
        ox::math::VecT<3, double> value(0, 0, 0);
        info->defaultVec3(&value);
        row.value = {value[0], value[1], value[2]};
        break;
    }
    case Kind::Vec4: {
        ox::math::VecT<4, double> value(0, 0, 0, 0);
        info->defaultVec4(&value);
        row.value = {value[0], value[1], value[2], value[3]};
        break;
    }
    case Kind::String:
    case Kind::ColorSpace:
    case Kind::Enum: {
        ox::String text;
        info->defaultString(&text);
        // A null buffer becomes an empty text, because sameText and EXPECT_STREQ both tell null
        // from empty. The text is copied into the pool since the local String ends with this case.
        row.text = kept(text.buf() ? text.buf() : "");
        break;
    }
    default: break;
    }
}

// Ids and labels are appended in pairs, so index i means the same item in both lists. An id
// "softLight" whose label reads the same gets "Soft Light"; a label that differs from its id is
// kept as it is, full stops included.
ExpectedEnum enumOf(const ox::tovra_sdk::Input& input, const char* longName)
{
    ExpectedEnum e{longName, {}, {}};
    for (ox::u64 i = 0; i < input.enumItemCount(); ++i) {
        const ox::tovra_sdk::EnumItem item = input.enumItem(i);
        const std::string id = item.strValue().buf();
        const std::string label = item.label(ox::String("en")).buf();
        e.ids.push_back(kept(id));
        // An item without a label reads its id back; the host then names it
        // by the nice-name rule.
        e.labels.push_back(kept(label == id ? niceNameOf(id) : label));
    }
    return e;
}

// Overwrites one column of a filled row, or the enumeration of the same long name. The row's
// enumeration must already be in enums, or an Enumeration difference finds nothing to change.
void apply(const Difference& d, ExpectedAttribute& row, std::vector<ExpectedEnum>& enums)
{
    switch (d.column) {
    case Difference::Column::NiceName: row.niceName = d.text; break;
    case Difference::Column::Default:
        if (d.text)
            row.text = d.text;
        else
            row.value = d.numbers;
        break;
    case Difference::Column::Range: row.range = d.numbers; break;
    case Difference::Column::Kind:
        // An attribute that stops being a string enumeration has no items to record, so its entry
        // goes too. Otherwise the enum rows and the enumeration lists of the table would disagree.
        if (row.kind == Kind::Enum)
            for (size_t i = 0; i < enums.size(); ++i)
                if (std::string(enums[i].longName) == d.longName)
                    enums.erase(enums.begin() + long(i));
        row.kind = d.kind;
        // The value must have as many numbers as the new kind: a Vec2 output filled with 0, 0
        // becomes a single 0.
        if (!row.input && d.kind == Kind::Real)
            row.value = {0.0};
        break;
    case Difference::Column::Enumeration:
        for (ExpectedEnum& e : enums)
            if (std::string(e.longName) == d.longName) {
                // An empty list leaves the definition's in place, so ids or labels can be replaced
                // alone. The two must stay equally long, as they are paired by index.
                if (!d.enumIds.empty())
                    e.ids = d.enumIds;
                if (!d.enumLabels.empty())
                    e.labels = d.enumLabels;
            }
        break;
    }
}

bool sameText(const char* a, const char* b)
{
    return (!a && !b) || (a && b && std::string(a) == b);
}

// Compares just the columns apply can change in a row. Exact comparison of the doubles works
// because one row starts as a copy of the other.
bool sameColumns(const ExpectedAttribute& a, const ExpectedAttribute& b)
{
    return a.kind == b.kind && sameText(a.niceName, b.niceName) && sameText(a.text, b.text) && a.value == b.value &&
        a.range == b.range;
}

// Entries are compared by position and without their long names. That is enough here, as apply
// either erases an entry, which changes the size, or replaces ids and labels in place.
bool sameEnums(const std::vector<ExpectedEnum>& a, const std::vector<ExpectedEnum>& b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (a[i].ids.size() != b[i].ids.size() || a[i].labels.size() != b[i].labels.size())
            return false;
        for (size_t j = 0; j < a[i].ids.size(); ++j)
            if (!sameText(a[i].ids[j], b[i].ids[j]))
                return false;
        for (size_t j = 0; j < a[i].labels.size(); ++j)
            if (!sameText(a[i].labels[j], b[i].labels[j]))
                return false;
    }
    return true;
}

} // namespace

ox::tovra_sdk::Scene& engineDefinitions()
{
    // Built on the first call and shared by all later ones. The scene is not deleted, so its
    // destructor does not run at exit and the reference stays valid. A failed load is reported
    // once, in the test that calls first.
    static ox::tovra_sdk::Scene* scene = [] {
        auto* s = new ox::tovra_sdk::Scene();
        EXPECT_TRUE(s->loadDefs(ox::String())) << "the built-in node definitions did not load";
        return s;
    }();
    return *scene;
}

std::string niceNameOf(const std::string& name)
{
    std::string out;
    // Only a lower-case letter directly before a capital makes a break: "uvCoord" gives "Uv
    // Coord", while "UVScale" and "ray2Depth" gain no blank. The casts are needed because the
    // character functions are undefined for negative values.
    for (size_t i = 0; i < name.size(); ++i) {
        const unsigned char ch = static_cast<unsigned char>(name[i]);
        if (i > 0 && std::isupper(ch) && std::islower(static_cast<unsigned char>(name[i - 1])))
            out.push_back(' ');
        out.push_back(i == 0 ? char(std::toupper(ch)) : char(ch));
    }
    return out;
}

DefinitionTable tableFromDefinitions(const char* engineType, const std::vector<const char*>& creationOrder,
    const std::vector<Difference>& differences, Rules rules)
{
    DefinitionTable table;
    ox::tovra_sdk::Node def = engineDefinitions().findDef(engineType);
    // ASSERT_TRUE cannot be used here, as it returns without a value and this function returns a
    // table. An unknown type therefore fails the test and yields an empty table.
    EXPECT_TRUE(def) << "no engine definition \"" << engineType << "\"";
    if (!def)
        return table;
    std::string group;      // the compound whose children follow
    bool groupIsArray = false;
    for (const char* name : creationOrder) {
        const std::string longName = name;
        // The pointer name itself is stored, so the caller's string must outlive the table.
        ExpectedAttribute row{name, "", Kind::String, true, {}, nullptr, {}, nullptr, false};
        // A compound's children carry its name and an underscore.
        std::string path = longName;
        // With the array compound "stops" open, "stops_color" becomes the path "stops[0].color";
        // for a compound that is no array it is "stops.color". A name without the prefix closes
        // the compound, so children must follow it directly to get their parent.
        if (!group.empty() && longName.compare(0, group.size() + 1, group + "_") == 0) {
            row.parent = kept(group);
            const std::string field = longName.substr(group.size() + 1);
            path = group + (groupIsArray ? "[0]." : ".") + field;
        } else {
            group.clear();
        }
        // Path parsing is tried only for a compound's child, and outputs only when no input was
        // found. A name that is both is thus treated as the input.
        ox::tovra_sdk::Input input = def.findInput(ox::String(path.c_str()));
        if (!input && row.parent)
            input = def.parseInputPath(ox::String(path.c_str()));
        ox::tovra_sdk::Output output = input ? ox::tovra_sdk::Output() : def.findOutput(ox::String(path.c_str()));
        if (input) {
            row.kind = kindOf(input);
            // A list of node links is an array of message attributes, a
            // list of points an array of vectors.
            if (input.isArray(AttrType::Node)) {
                row.kind = Kind::Message;
                row.array = true;
            } else if (input.isArray(AttrType::Vec2)) {
                row.kind = Kind::Vec2;
                row.array = true;
            }
            // A colour-space input lists the colour management's spaces,
            // which the host holds as plain text.
            if (rules == Rules::SceneAndUtility && row.kind == Kind::Enum && longName == "colorSpace")
                row.kind = Kind::ColorSpace;
            row.niceName = kept(withoutFullStops(input.label(ox::String("en")).buf()));
            readValues(input, row, rules);
            // An enumeration of the colour spaces, which the node library
            // lists at run time, is the host's colour-space attribute, which
            // records no items of its own.
            if (row.kind == Kind::Enum && isColorSpaceList(input))
                row.kind = Kind::ColorSpace;
            // Runs after the colour-space tests, so a list turned into ColorSpace adds no
            // enumeration, and before the differences, which may edit or remove the new entry.
            if (row.kind == Kind::Enum || row.kind == Kind::IntEnum || row.kind == Kind::RealEnum)
                table.enums.push_back(enumOf(input, name));
            if (row.kind == Kind::Message)
                row.array = input.isArray();
            if (row.kind == Kind::Compound) {
                group = longName;
                groupIsArray = input.type() == AttrType::Array;
                row.array = groupIsArray;
            }
        } else if (output) {
            row.input = false;
            row.kind = kindOf(output);
            row.niceName = kept(withoutFullStops(output.label(ox::String("en")).buf()));
            // Outputs start empty whatever their type.
            if (row.kind == Kind::Color || row.kind == Kind::Vec3)
                row.value = {0.0, 0.0, 0.0};
            else if (row.kind == Kind::Vec2)
                row.value = {0.0, 0.0};
            else if (row.kind == Kind::Vec4)
                row.value = {0.0, 0.0, 0.0, 0.0};
            else if (row.kind == Kind::String)
                row.text = "";
            else
                row.value = {0.0};
        } else if (longName == "vpshader") {
            row = {name, "Viewport Shader", Kind::Color, true, {0.0, 0.0, 0.0}, nullptr, {}, nullptr, false};
        } else if (longName == "outColor") {
            row = {name, "Out Color", Kind::Color, false, {0.0, 0.0, 0.0}, nullptr, {}, nullptr, false};
        } else {
            ADD_FAILURE() << engineType << ": no input or output \"" << path << "\"";
            // The name gets no row and its differences are skipped, but the loop goes on, so one
            // run reports all unknown names of the type.
            continue;
        }
        for (const Difference& d : differences) {
            if (longName != d.longName)
                continue;
            // A listed difference that the definition no longer has is stale.
            const ExpectedAttribute before = row;
            // Each difference is measured against the state just before it, with earlier ones for
            // the same name already applied. The whole list is copied because apply can erase an
            // entry as well as edit one.
            const std::vector<ExpectedEnum> enumsBefore = table.enums;
            apply(d, row, table.enums);
            EXPECT_FALSE(sameColumns(before, row) && sameEnums(enumsBefore, table.enums))
                << engineType << "." << name << ": the listed difference is none (" << d.reason << ")";
        }
        table.rows.push_back(row);
    }
    return table;
}

} // namespace expected
