#pragma once
// What the two complex-index materials (tovraComplexMaterial, tovraComplexSheet)
// share: the outputs of their index data, created alike in both, and the
// extensions and presets of their index.

#include <maya/MObject.h>

#include <ox/ds/vector.h>
#include <ox/string.h>

#include "src/node_attributes.h"
#include "src/node_type_info.h"

namespace ox::tovra_maya::nodes::complex_index {

enum class OutputKind { Bool, Real, UInt, Color, String };

struct Output {
    const char* longName;
    const char* niceName;
    OutputKind kind;
};

// The outputs of the index data, in creation order.
inline const Output kOutputs[] = {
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

inline MObject addOutput(const NodeTypeInfo* info, const Output& output)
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

// The extensions of the index files the types read.
inline ox::ds::Vector<ox::String> extensions()
{
    return {".yml", ".ior", ".txt", "*"};
}

// The sources of the index: a file, text data or one of the presets.
inline ox::ds::Vector<ox::String> typeIds()
{
    return {"path", "data", "aluminum", "brass", "copper", "gold", "iron", "lead", "mercury", "platinum", "silver",
        "titanium", "bk7", "baf10", "soda_lime_green", "soda_lime_clear", "soda_lime_grey", "soda_lime_bronze",
        "water", "acetone", "benzene", "cellulose", "nas21", "optorez1330", "pmma", "polycarbonate",
        "polystyrene", "pvp", "zeonexE48R", "diamond", "germanium", "ice", "quartz", "salt", "sapphire",
        "silicon", "acetylene", "diesel", "propane"};
}

inline ox::ds::Vector<ox::String> typeLabels()
{
    return {"Use Path", "Use Data", "Metal - Aluminum", "Metal - Brass", "Metal - Copper", "Metal - Gold",
        "Metal - Iron", "Metal - Lead", "Metal - Mercury", "Metal - Platinum", "Metal - Silver",
        "Metal - Titanium", "Glass - N-BK 7 Optical (crown)", "Glass - N-BAF10 Optical (flint)",
        "Glass - Soda-lime (green)", "Glass - Soda-lime (clear)", "Glass - Soda-lime (grey)",
        "Glass - Soda-lime (bronze)", "Liquid - Water", "Liquid - Acetone", "Liquid - Benzene",
        "Plastic - Cellulose", "Plastic - NAS-21", "Plastic - Optorez 1330", "Plastic - PMMA",
        "Plastic - Polycarbonate", "Plastic - Polystyrene", "Plastic - PVP", "Plastic - Zeonex E48R",
        "Crystal - Diamond", "Crystal - Germanium", "Crystal - Ice", "Crystal - Quartz", "Crystal - Salt",
        "Crystal - Sapphire", "Crystal - Silicon", "Soot - Acetylene", "Soot - Diesel", "Soot - Propane"};
}

} // namespace ox::tovra_maya::nodes::complex_index
