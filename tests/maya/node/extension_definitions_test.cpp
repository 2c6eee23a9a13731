// The extension attributes that stand for an engine input, against that
// input's node definition: the default and the ranges are the definition's,
// but for the differences listed here, each with its reason. A camera or
// light without the attributes then renders as one with them at their
// defaults, and a new difference shows up here rather than in a render.

#include <gtest/gtest.h>

#include <maya/MFnNumericAttribute.h>
#include <maya/MFnStringData.h>
#include <maya/MFnTypedAttribute.h>
#include <maya/MNodeClass.h>

#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include <tovra_sdk/handles.h>
#include <tovra_sdk/interfaces/iinput.h>

#include "src/extensions.h"
#include "support/host_support.h"

namespace ox::tovra_maya {
namespace {

namespace sdk = ox::tovra_sdk;

// Compares host attributes with engine inputs, column by column, where a column is the default or
// one of the four bounds. links() pairs each attribute with its input and lists the columns that
// may depart; the test reads the host side through hostColumn() and the engine side through
// definedColumn(). A column that is not listed must agree, and a listed one must hold the listed
// value and also still differ. The fixture has to extend the host classes and load the definitions
// before either side can be read. A changed host default or range therefore has to fit the
// definition or be entered in the table.
enum class Column { Default, Min, Max, SoftMin, SoftMax };

const char* columnName(Column c)
{
    switch (c) {
    case Column::Default: return "default";
    case Column::Min: return "min";
    case Column::Max: return "max";
    case Column::SoftMin: return "soft min";
    case Column::SoftMax: return "soft max";
    }
    // Reached by no enumerator; it gives the function a result on the path after the switch.
    // Leaving out a default case lets compilers that check enum switches point at a new Column
    // without a name.
    return "";
}

// One column where the host attribute departs from its definition on purpose.
struct Difference {
    // Excuses this column alone: the other four of the same link are still held to the definition.
    Column column;
    double value; // the host attribute's own
    const char* reason;
};

// A host attribute and the engine input the exporter fills from it.
struct Link {
    const char* hostClass;
    const char* attribute;
    const char* engineType;
    // Looked up as a whole path first; the test splits it at the first dot if that finds nothing.
    const char* input; // a path below the type ("aperture.blades")
    std::vector<Difference> differences;
};

const char* const kHostSlider = "the host's slider spans the values its users pick, not the engine's";
const char* const kHostRange = "the host's attribute keeps the range its users set, narrower or wider than the "
                               "engine's, which clamps what it is given";
const char* const kAboveZero = "the definition's lower bound is 0 itself excluded, which a host range cannot "
                               "say: the host starts at a small positive value";

// One host class may feed several engine types: the camera rows reach camera, thinLens, thickLens
// and sensor. Empty braces are the strictest entry, as they demand agreement in every column the
// definition declares. The listed values repeat what the host attribute really has, so a new soft
// maximum for tovraBlades, now 16, has to be entered here too.
const std::vector<Link>& links()
{
    static const std::vector<Link> table = {
        {"camera", "tovraEV", "camera", "ev", {{Column::SoftMax, 15, kHostSlider}}},
        {"camera", "tovraShutter", "camera", "shutter", {{Column::SoftMax, 200, kHostSlider}}},
        {"camera", "tovraFStop", "thinLens", "steps.fStop",
            {{Column::Min, 0.0001, kAboveZero}, {Column::Max, 1e11, kHostRange}, {Column::SoftMax, 32, kHostSlider}}},
        {"camera", "tovraIso", "sensor", "iso", {{Column::Min, 0.00001, kAboveZero}, {Column::SoftMax, 1600, kHostSlider}}},
        {"camera", "tovraSharpness", "sensor", "sharpness",
            {{Column::Min, 0.00001, kAboveZero}, {Column::SoftMin, 0.00001, kAboveZero}}},
        {"camera", "tovraBloomUniform", "sensor", "bloom.uniform", {{Column::Max, 1, kHostRange}}},
        {"camera", "tovraBloomVertical", "sensor", "bloom.vertical", {}},
        {"camera", "tovraRadius", "thickLens", "radius", {}},
        {"camera", "tovraThickness", "thickLens", "thickness", {}},
        {"camera", "tovraAbbe", "thickLens", "abbe", {}},
        {"camera", "tovraNaturalVignetting", "thinLens", "vignetting.natural", {}},
        {"camera", "tovraOpticalVignetting", "thinLens", "vignetting.optical", {}},
        {"camera", "tovraBlades", "thinLens", "aperture.blades", {{Column::SoftMax, 16, kHostSlider}}},
        {"camera", "tovraRotation", "thinLens", "aperture.rotation", {}},
        {"camera", "tovraExposureMode", "camera", "exposureMode", {}},
        {"camera", "tovraAperture", "thinLens", "aperture.shape", {}},
        {"camera", "tovraDiffraction", "thinLens", "aperture.diffraction", {}},
        {"camera", "tovraBloom", "sensor", "bloom.apply", {}},
        {"pointLight", "tovraMultiplier", "pointLight", "multiplier", {{Column::Max, 1e11, kHostRange}}},
        {"spotLight", "tovraMultiplier", "spotLight", "multiplier", {{Column::Max, 1e11, kHostRange}}},
        {"spotLight", "tovraRadius", "spotLight", "radius", {{Column::SoftMax, 100, kHostSlider}}},
        {"spotLight", "tovraOutput", "spotLight", "output", {}},
        {"areaLight", "tovraMultiplier", "areaLight", "multiplier", {{Column::Max, 1e11, kHostRange}}},
        {"areaLight", "tovraShape", "areaLight", "shape", {}},
        {"areaLight", "tovraSides", "areaLight", "sides", {{Column::Max, 1000, kHostRange}}},
        {"areaLight", "tovraOutput", "areaLight", "output", {}},
        {"directionalLight", "tovraMultiplier", "directionalLight", "multiplier", {{Column::Max, 1e11, kHostRange}}},
        {"directionalLight", "tovraSize", "directionalLight", "size", {{Column::Max, 1e6, kHostRange}}},
        {"directionalLight", "tovraOutput", "directionalLight", "output", {}},
    };
    return table;
}

// A numeric column of the definition; none when it declares no such bound.
std::optional<double> definedColumn(sdk::Input input, Column column)
{
    sdk::interfaces::IInput* in = input.impl();
    // An input without an implementation has no columns to ask for; the test then treats them as
    // left open.
    if (!in)
        return std::nullopt;
    double v = 0.0;
    bool has = false;
    const bool integer = input.type() == sdk::AttrType::Int || input.type() == sdk::AttrType::UInt;
    // The default is read through the input's value and is reported as present, unlike the bounds,
    // which may be missing.
    if (column == Column::Default)
        return integer ? double(input.asInt()) : input.asReal();
    // Integer bounds have getters of their own that write an i64; converting to double afterwards
    // lets both branches be compared with the host in the same way.
    if (integer) {
        ox::i64 i = 0;
        switch (column) {
        case Column::Min: has = in->minInt(&i); break;
        case Column::Max: has = in->maxInt(&i); break;
        case Column::SoftMin: has = in->softMinInt(&i); break;
        case Column::SoftMax: has = in->softMaxInt(&i); break;
        // Column::Default has already returned above, so this is not reached by it.
        default: break;
        }
        v = double(i);
    } else {
        switch (column) {
        case Column::Min: has = in->minReal(&v); break;
        case Column::Max: has = in->maxReal(&v); break;
        case Column::SoftMin: has = in->softMinReal(&v); break;
        case Column::SoftMax: has = in->softMaxReal(&v); break;
        default: break;
        }
    }
    // Whether the bound exists decides, not the number: v is 0 both for a missing bound and for a
    // declared bound of 0, and the two must not be confused.
    return has ? std::optional<double>(v) : std::nullopt;
}

// Has no way to say "none", unlike definedColumn(): a getter that writes nothing leaves 0 as the
// result.
double hostColumn(MFnNumericAttribute& fn, Column column)
{
    double v = 0.0;
    switch (column) {
    case Column::Default: fn.getDefault(v); break;
    case Column::Min: fn.getMin(v); break;
    case Column::Max: fn.getMax(v); break;
    case Column::SoftMin: fn.getSoftMin(v); break;
    case Column::SoftMax: fn.getSoftMax(v); break;
    }
    return v;
}

class ExtensionDefinitions : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!test_support::hostHasAttributes())
            GTEST_SKIP() << "the stand-in host does not create attributes yet";
        ASSERT_EQ(extendMayaNodes(), MS::kSuccess);
        ASSERT_TRUE(definitions.loadDefs());
    }
    // Being a member of the fixture, the scene outlives the nodes and inputs that the test body
    // takes from it.
    sdk::Scene definitions;
};

TEST_F(ExtensionDefinitions, DefaultsAndRangesAreTheDefinitionsButForTheListedDifferences)
{
    for (const Link& link : links()) {
        SCOPED_TRACE(std::string(link.hostClass) + "." + link.attribute + " / " + link.engineType + "." + link.input);
        // A type that is not found ends the test here, since the inputs are searched below it.
        const sdk::Node def = definitions.findDef(link.engineType);
        ASSERT_TRUE(def);
        // An element field of an object array ("steps.fStop") is declared on
        // the array's first element.
        sdk::Input input = def.findInput(link.input);
        if (!input) {
            const std::string path = link.input;
            // "steps.fStop" gives "steps" here and "fStop" below. A path without a dot gives the
            // same whole name that was just not found, so array stays empty and the ASSERT below
            // reports it.
            const sdk::Input array = def.findInput(path.substr(0, path.find('.')).c_str());
            // The count is checked before element 0 is taken. The cast to u64 selects the lookup
            // by index, as a bare 0 could also be read as a null pointer for the lookup by name.
            if (array && array.inputCount() > 0)
                input = array.input(ox::u64(0)).input(path.substr(path.find('.') + 1).c_str());
        }
        ASSERT_TRUE(input) << "the definition has the input";
        const MObject attribute = MNodeClass(MString(link.hostClass)).attribute(MString(link.attribute));
        ASSERT_FALSE(attribute.isNull()) << "the host class has the attribute";

        // The type of the engine input picks the branch. A string has no bounds, so its default is
        // compared and the link's differences are not consulted; the links to strings list none.
        if (input.isString()) {
            // A choice: the host's default is the definition's.
            MFnTypedAttribute typed(attribute);
            MObject data;
            ASSERT_EQ(typed.getDefault(data), MS::kSuccess);
            EXPECT_EQ(std::string(MFnStringData(data).string().asChar()), std::string(input.asString().buf()));
            continue;
        }
        MFnNumericAttribute numeric(attribute);
        for (Column column : {Column::Default, Column::Min, Column::Max, Column::SoftMin, Column::SoftMax}) {
            const double host = hostColumn(numeric, column);
            // Stays null when the column has no entry, which selects the strict comparison further
            // down.
            const Difference* listed = nullptr;
            for (const Difference& d : link.differences)
                if (d.column == column)
                    listed = &d;
            // The host keeps reals as floats.
            const auto same = [](double a, double b) { return std::abs(a - b) <= std::abs(b) * 1e-6 + 1e-9; };
            if (listed) {
                // The host must have exactly the value written in the table, so a listed column is
                // still pinned and not merely ignored.
                EXPECT_TRUE(same(host, listed->value)) << columnName(column) << ": " << host;
                const std::optional<double> defined = definedColumn(input, column);
                // Keeps the table from going stale: if the definition moves to the host's value,
                // the entry has to go. A bound that the definition does not declare cannot agree,
                // so listing one passes.
                EXPECT_FALSE(defined && same(host, *defined))
                    << columnName(column) << " is listed as a difference but agrees with the definition";
                continue;
            }
            const std::optional<double> defined = definedColumn(input, column);
            // A bound the definition leaves open is the host's own to set.
            if (!defined)
                continue;
            // For tovraEV, which lists its soft maximum alone, this holds the default, minimum,
            // maximum and soft minimum to whatever the definition declares.
            EXPECT_TRUE(same(host, *defined))
                << columnName(column) << ": the host has " << host << ", the definition " << *defined;
        }
    }
}

} // namespace
} // namespace ox::tovra_maya
