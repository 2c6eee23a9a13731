// Attributes of the two spectrum textures: tovraSpd, a spectral power
// distribution from a file, text data or a built-in lamp, and tovraTemperature,
// the spectrum of a black body. Both keep the standard colour outputs; the
// spectrum itself is an engine output without a host attribute.

#include <string_view>

#include "src/surface_shader.h"
#include "src/node_attributes.h"
#include "tovra_nodes/node_classes.h"

namespace ox::tovra_maya::nodes {

namespace {

// Creates the attributes of two texture nodes and tells the host which of them must be recomputed
// when an input changes. One table of outputs drives both steps for both nodes, through templates
// that take the node class and a flag for the one output only the distribution has. In each
// initialize the inputs come first, then the outputs, then the surface shader attributes built on
// outColor, and the dependencies last. That order matters because later steps read the attribute
// slots the earlier ones filled, looking them up by long name.
enum class Out { Real, Color, String };

struct Output {
    Out kind;
    const char* longName;
    const char* niceName;
};

// The outputs of the distribution, in creation order; the temperature has all
// but outUnit, in the same order.
const Output kSpdOutputs[] = {
    {Out::Real, "outMax", "Out Max"},
    {Out::Real, "outR", "Out R"},
    {Out::Real, "outAverage", "Out Average"},
    {Out::Color, "outColorInv", "Out Color Inv"},
    {Out::Color, "outColor", "Out Color"},
    {Out::Real, "outAverageInv", "Out Average Inv"},
    {Out::Real, "outRInv", "Out R Inv"},
    {Out::Real, "outMin", "Out Min"},
    {Out::Real, "outAlpha", "Out Alpha"},
    {Out::Real, "outA", "Out A"},
    {Out::Real, "outB", "Out B"},
    {Out::Real, "outAInv", "Out A Inv"},
    {Out::Real, "outG", "Out G"},
    {Out::String, "outUnit", "Out Unit"},
    {Out::Real, "outAlphaInv", "Out Alpha Inv"},
    {Out::Real, "outGInv", "Out G Inv"},
    {Out::Real, "outBInv", "Out B Inv"},
};

// Compares the text through a string_view; a plain == on two const char pointers would compare
// addresses. The test goes by name and not by position, so rows of the table can move without
// touching it.
bool isUnit(const Output& o)
{
    return std::string_view(o.longName) == "outUnit";
}

// Walks the table in order, so row order is the creation order. The distribution gets all 17
// outputs; with withUnit false the one string row is skipped and 16 remain. Outputs pass false for
// the flag that inputs pass as true.
template <class T>
void addOutputs(bool withUnit)
{
    const NodeTypeInfo* info = &T::nodeTypeInfo();
    const MObject none;
    for (const Output& o : kSpdOutputs) {
        if (isUnit(o) && !withUnit)
            continue;
        // The slot is a reference, so the assignments in the switch store the new attribute under
        // its name, where declareOutputAffects and the initialize methods find it again.
        MObject& slot = T::attribute(o.longName);
        switch (o.kind) {
        case Out::Real:
            slot = addRealAttribute(info, o.longName, o.niceName, none, false, false, nullptr, 0, 0, 1, 0, 1);
            break;
        case Out::Color:
            slot = addColorAttribute(info, o.longName, o.niceName, none, false, false, nullptr, 0, 0, 0);
            break;
        case Out::String:
            slot = addStringAttribute(info, o.longName, o.niceName, none, false, false, nullptr, "");
            break;
        }
    }
}

// Links every listed input to every output of the node, and the viewport colour to outColor alone.
// The three inputs of the distribution over 17 outputs give 51 pairs plus that one; the two of the
// temperature over 16 give 32 plus one. Run it after addOutputs with the same withUnit value,
// since with true on a node built without the unit it would read a slot that nobody filled.
template <class T>
void declareOutputAffects(std::initializer_list<const char*> inputs, bool withUnit)
{
    declareAffects(T::attribute("vpshader"), T::attribute("outColor"), __LINE__);
    for (const Output& o : kSpdOutputs) {
        if (isUnit(o) && !withUnit)
            continue;
        for (const char* input : inputs)
            declareAffects(T::attribute(input), T::attribute(o.longName), __LINE__);
    }
}

} // namespace

MStatus tovraSpd::initialize()
{
    // The add helpers take the node description by pointer, while nodeTypeInfo hands out a
    // reference.
    const NodeTypeInfo* info = &nodeTypeInfo();
    // A default MObject is null; passed as the parent it puts an attribute at the top level of the
    // node.
    const MObject none;

    attribute("vpshader") = addColorAttribute(info, "vpshader", "Viewport Shader", none, true, false, nullptr, 0, 0, 0);
    attribute("path") = addMessageAttribute(info, "path", "Path", none, true, false, nullptr);
    // Two parallel lists, 34 ids and then 34 labels: entry n of one belongs to entry n of the
    // other, so add, remove or move entries in both at once. The default is given by id, here the
    // third entry, and has to be spelled exactly as in the first list.
    attribute("type") = addEnumAttribute(info, "type", "Type", none, true, false, nullptr, "Arri_Compact125W_HMI_Spot",
        {"path", "data", "Arri_Compact125W_HMI_Spot", "Arri_D5_1_1200W_HMI_Spot",
            "Arri_Daylight_Compact_1200W_HMI_Spot", "Arri_Daylight_Compact_2500W_HMI_Spot_EVG_Min",
            "Arri_Daylight_Compact_2500W_HMI_Spot_EVG_Max", "Arri_M40_2500W_HMI_18Degrees_EVG_Min",
            "Arri_M40_2500W_HMI_18Degrees_EVG_Max", "Arri_M40_2500W_HMI_52Degrees_EVG_Min",
            "Arri_M40_2500W_HMI_52Degrees_EVG_Max", "Arri_LoCaster_3200K_100PC_Power",
            "Arri_LoCaster_3200K_50PC_Power", "Arri_LoCaster_6500K_100PC_Power", "Arri_LoCaster_6500K_50PC_Power",
            "Arri_L5_C_LED_3200K_100PC_Spot", "Arri_L5_C_LED_6500K_100PC_Spot", "Arri_L7_C_LED_3200K_100PC_Spot",
            "Arri_L7_C_LED_6500K_100PC_Spot", "Arri_650Plus_TU_L1_Spot", "Arri_1000Plus_TU_L1_Spot",
            "Arri_2000Plus_TU_L1_Spot", "Bron_Kobold_Lumax_4x40W_L1_EVG_Max35W_no_Eggcrate",
            "Bron_Kobold_Lumax_4x40W_L1_EVG_Max35W_Eggcrate", "Bron_Kobold_Lumax_4x40W_L1_EVG_Max55W_no_Eggcrate",
            "Bron_Kobold_Lumax_4x40W_L1_EVG_Max55W_Eggcrate", "Kobold_Dlf_575_HMI_Spot_EVG_Min",
            "Kobold_Dlf_575_HMI_Spot_EVG_Max", "Dedolight_Aspheric2_TU_L1_3200K_Spot",
            "Dedolight_Aspheric2_TU_L1_3400K_Spot", "CMT_Kinoflo_4feet4bank_L2_KF32_FL_EVG_4feet_no_Eggcrate",
            "CMT_Kinoflo_4feet4bank_L2_KF32_FL_EVG_4feet_Eggcrate",
            "CMT_Kinoflo_4feet4bank_L1_KF55_FL_EVG_4feet_no_Eggcrate",
            "CMT_Kinoflo_4feet4bank_L1_KF55_FL_EVG_4feet_Eggcrate"},
        {"Path", "Data", "Arri Compact 125W", "Arri D51 1200W", "Arri Daylight 1200W", "Arri Daylight 2500W @ min",
            "Arri Daylight 2500W @ max", "Arri M40 2500W 18\u00b0 @ min", "Arri M40 2500W 18\u00b0 @ max",
            "Arri M40 2500W 52\u00b0 @ min", "Arri M40 2500W 52\u00b0 @ max", "Arri LoCaster 3200K @ 100%",
            "Arri LoCaster 3200K @ 50%", "Arri LoCaster 6500K @ 100%", "Arri LoCaster 6500K @ 50%",
            "Arri L5-C 3200K", "Arri L5-C 6500K", "Arri L7-C 3200K", "Arri L7-C 6500K", "Arri 650 Plus",
            "Arri 1000 Plus", "Arri 2000 Plus", "Bron Kobold 4x40W @ 35W no ec", "Bron Kobold 4x40W @ 35W w/ec",
            "Bron Kobold 4x40W @ 55W no ec", "Bron Kobold 4x40W @ 55W w/ec", "Bron Kobold DLF 575 @ min",
            "Bron Kobold DLF 575 @ max", "Dedolight Aspherics 2 3200K", "Dedolight Aspherics 2 3400K",
            "Kino Flo KF32 4' no ec", "Kino Flo KF32 4' w/ec", "Kino Flo KF55 4' no ec", "Kino Flo KF55 4' w/ec"});
    attribute("data") = addStringAttribute(info, "data", "Data", none, true, false, nullptr, "");
    attribute("uvCoord") = addVec2Attribute(info, "uvCoord", "UV Coord", none, true, false, nullptr, 0, 0);
    // Must come before the surface call below, which is handed the outColor slot filled here.
    addOutputs<tovraSpd>(true);

    const MStatus surface = addSurfaceShaderAttributes(surfaceOutputs(), attribute("outColor"));
    // A failure is reported and the method carries on, so the dependencies are still declared and
    // the node still returns success.
    if (surface != MS::kSuccess)
        surface.pAPIerror("tovra_nodes", __LINE__);

    // The connected path node is exported in its own right; connecting it
    // dirties nothing here.
    declareOutputAffects<tovraSpd>({"type", "data", "uvCoord"}, true);
    return MS::kSuccess;
}

MStatus tovraTemperature::initialize()
{
    const NodeTypeInfo* info = &nodeTypeInfo();
    const MObject none;

    attribute("vpshader") = addColorAttribute(info, "vpshader", "Viewport Shader", none, true, false, nullptr, 0, 0, 0);
    // After the default of 6503 come the hard limits 1 and 20000, then the slider limits 273 and
    // 10000. A typed 15000 is therefore accepted although the slider stops at 10000.
    attribute("value") =
        addRealAttribute(info, "value", "Value", none, true, false, nullptr, 6503, 1, 20000, 273, 10000);
    attribute("uvCoord") = addVec2Attribute(info, "uvCoord", "UV Coord", none, true, false, nullptr, 0, 0);
    addOutputs<tovraTemperature>(false);

    const MStatus surface = addSurfaceShaderAttributes(surfaceOutputs(), attribute("outColor"));
    if (surface != MS::kSuccess)
        surface.pAPIerror("tovra_nodes", __LINE__);

    // The false has to match the one given to addOutputs above, as this node has no outUnit slot
    // to link.
    declareOutputAffects<tovraTemperature>({"value", "uvCoord"}, false);
    return MS::kSuccess;
}

} // namespace ox::tovra_maya::nodes
