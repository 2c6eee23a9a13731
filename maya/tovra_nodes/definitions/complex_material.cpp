// Attributes of tovraComplexMaterial, the older surface material driven by a
// complex index of refraction (n and k over wavelength) from a preset, a file
// or text, with the index data's colour and table outputs.

#include "src/node.h"
#include "src/node_attributes.h"
#include "tovra_nodes/node_classes.h"

namespace ox::tovra_maya::nodes {

namespace {

enum class OutputKind { Bool, Real, UInt, Color, String };

struct Output {
    const char* longName;
    const char* niceName;
    OutputKind kind;
};

// The outputs of the index data, in creation order.
const Output kOutputs[] = {
    {"outHaveTabulatedData", "Out Have Tabulated Data", OutputKind::Bool},
    {"outGInv", "Out G Inv", OutputKind::Real},
    {"outRInv", "Out R Inv", OutputKind::Real},
    {"outR", "Out R", OutputKind::Real},
    {"outA", "Out A", OutputKind::Real},
    {"outB", "Out B", OutputKind::Real},
    {"outExt", "Out Ext", OutputKind::String},
    {"outAInv", "Out A Inv", OutputKind::Real},
    {"outG", "Out G", OutputKind::Real},
    {"outAlphaInv", "Out Alpha Inv", OutputKind::Real},
    {"outBInv", "Out B Inv", OutputKind::Real},
    {"outIrcCols", "Out Irc Cols", OutputKind::UInt},
    {"outColorInv", "Out Color Inv", OutputKind::Color},
    {"outTCCols", "Out TCCols", OutputKind::UInt},
    {"outAlpha", "Out Alpha", OutputKind::Real},
    {"outFile", "Out File", OutputKind::String},
    {"outDir", "Out Dir", OutputKind::String},
    {"outMax", "Out Max", OutputKind::Real},
    {"outErcCols", "Out Erc Cols", OutputKind::UInt},
    {"outAverage", "Out Average", OutputKind::Real},
    {"outMin", "Out Min", OutputKind::Real},
    {"outAverageInv", "Out Average Inv", OutputKind::Real},
    {"outColor", "Out Color", OutputKind::Color},
    {"outPath", "Out Path", OutputKind::String},
};

MObject addOutput(const NodeTypeInfo* info, const Output& output)
{
    const MObject none;
    switch (output.kind) {
    case OutputKind::Bool:
        return addBoolAttribute(info, output.longName, output.niceName, none, false, false, nullptr, false);
    case OutputKind::Real:
        return addRealAttribute(info, output.longName, output.niceName, none, false, false, nullptr, 0, 0, 1, 0, 1);
    case OutputKind::UInt:
        return addUIntAttribute(info, output.longName, output.niceName, none, false, false, nullptr, 0, 0, 1, 0, 1);
    case OutputKind::Color:
        return addColorAttribute(info, output.longName, output.niceName, none, false, false, nullptr, 0, 0, 0);
    case OutputKind::String:
        break;
    }
    return addStringAttribute(info, output.longName, output.niceName, none, false, false, nullptr, "");
}

} // namespace

MStatus tovraComplexMaterial::initialize()
{
    const NodeTypeInfo* info = &nodeTypeInfo();
    const MObject none;

    attribute("vpshader") = addColorAttribute(info, "vpshader", "Viewport Shader", none, true, false, nullptr, 0, 0, 0);
    attribute("opacity") = addRealAttribute(info, "opacity", "Opacity", none, true, false, nullptr, 100, 0, 100, 0, 100);
    attribute("bevel") = addMessageAttribute(info, "bevel", "Bevel", none, true, false, nullptr);
    attribute("layer") = addMessageAttribute(info, "layer", "Layer", none, true, false, nullptr);
    attribute("normal") = addVec3Attribute(info, "normal", "Bump/normal", none, true, false, nullptr, 0, 0, 0);
    attribute("data") = addStringAttribute(info, "data", "Data", none, true, false, nullptr, "");
    attribute("anisotropy") =
        addRealAttribute(info, "anisotropy", "Anisotropy", none, true, false, nullptr, 0, 0, 100, 0, 100);
    attribute("ignoreK") = addBoolAttribute(info, "ignoreK", "Ignore K", none, true, false, nullptr, false);
    attribute("thinFilm") = addMessageAttribute(info, "thinFilm", "Thin Film", none, true, false, nullptr);
    attribute("dispersion") = addBoolAttribute(info, "dispersion", "Dispersion", none, true, false, nullptr, false);
    attribute("ext") = addEnumAttribute(info, "ext", "Ext", none, true, false, nullptr, ".txt",
        {".yml", ".ior", ".txt", "*"}, {".yml", ".ior", ".txt", "*"});
    attribute("file") = addStringAttribute(info, "file", "File", none, true, false, nullptr, "");
    attribute("uvCoord") = addVec2Attribute(info, "uvCoord", "UV Coord", none, true, false, nullptr, 0, 0);
    attribute("rotation") =
        addRealAttribute(info, "rotation", "Rotation", none, true, false, nullptr, 0, 0, 360, 0, 180);
    attribute("roughness") =
        addRealAttribute(info, "roughness", "Roughness", none, true, false, nullptr, 15, 0, 100, 0, 100);
    attribute("type") = addEnumAttribute(info, "type", "Type", none, true, false, nullptr, "gold",
        {"path", "data", "aluminum", "brass", "copper", "gold", "iron", "lead", "mercury", "platinum", "silver",
            "titanium", "bk7", "baf10", "soda_lime_green", "soda_lime_clear", "soda_lime_grey", "soda_lime_bronze",
            "water", "acetone", "benzene", "cellulose", "nas21", "optorez1330", "pmma", "polycarbonate",
            "polystyrene", "pvp", "zeonexE48R", "diamond", "germanium", "ice", "quartz", "salt", "sapphire",
            "silicon", "acetylene", "diesel", "propane"},
        {"Use Path", "Use Data", "Metal - Aluminum", "Metal - Brass", "Metal - Copper", "Metal - Gold",
            "Metal - Iron", "Metal - Lead", "Metal - Mercury", "Metal - Platinum", "Metal - Silver",
            "Metal - Titanium", "Glass - N-BK 7 Optical (crown)", "Glass - N-BAF10 Optical (flint)",
            "Glass - Soda-lime (green)", "Glass - Soda-lime (clear)", "Glass - Soda-lime (grey)",
            "Glass - Soda-lime (bronze)", "Liquid - Water", "Liquid - Acetone", "Liquid - Benzene",
            "Plastic - Cellulose", "Plastic - NAS-21", "Plastic - Optorez 1330", "Plastic - PMMA",
            "Plastic - Polycarbonate", "Plastic - Polystyrene", "Plastic - PVP", "Plastic - Zeonex E48R",
            "Crystal - Diamond", "Crystal - Germanium", "Crystal - Ice", "Crystal - Quartz", "Crystal - Salt",
            "Crystal - Sapphire", "Crystal - Silicon", "Soot - Acetylene", "Soot - Diesel", "Soot - Propane"});
    attribute("id") = addColorAttribute(info, "id", "Material ID", none, true, false, nullptr, 0, 0, 0);
    attribute("dir") = addStringAttribute(info, "dir", "Dir", none, true, false, nullptr, "");
    attribute("priority") =
        addIntAttribute(info, "priority", "Priority", none, true, false, nullptr, 0, -1000000, 1000000, -10, 10);
    for (const Output& output : kOutputs)
        attribute(output.longName) = addOutput(info, output);

    // The index data's own colour output is the surface shader's.
    const MStatus surface = addSurfaceShaderAttributes(surfaceOutputs(), attribute("outColor"));
    if (surface != MS::kSuccess)
        surface.pAPIerror("tovra_nodes", __LINE__);

    declareAffects(attribute("vpshader"), attribute("outColor"), __LINE__);
    static const char* const kAffecting[] = {
        "opacity", "normal", "data", "anisotropy", "ignoreK", "dispersion", "ext", "file", "uvCoord", "rotation",
        "roughness", "type", "id", "dir",
    };
    for (const Output& output : kOutputs)
        for (const char* input : kAffecting)
            declareAffects(attribute(input), attribute(output.longName), __LINE__);
    return MS::kSuccess;
}

} // namespace ox::tovra_maya::nodes
