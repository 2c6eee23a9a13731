/*
 * Supplies the fixed tables from which the complex-index types build their attributes: 24 output
 * descriptions, and functions returning the lists for two enum attributes. An initialize method
 * hands kOutputs to addOutputAttributes and later walks the same table to declare what affects
 * each output, so an entry added here is both created and wired in the types that use it. The
 * lists are matched by position and their defaults are named by string, so order and spelling both
 * matter to the callers.
 */
#pragma once
// What the two complex-index materials (tovraComplexMaterial, tovraComplexSheet)
// share: the outputs of their index data, created alike in both, and the
// extensions and presets of their index.

#include <ox/ds/vector.h>
#include <ox/string.h>

#include "tovra_nodes/definitions/output_attributes.h"

namespace ox::tovra_maya::nodes::complex_index {

// The outputs of the index data, in creation order.
inline const OutputAttribute kOutputs[] = {
    {OutputKind::Bool, "outHaveTabulatedData", "Out Have Tabulated Data"},
    {OutputKind::Real, "outGInv", "Out G Inv"},
    {OutputKind::Real, "outRInv", "Out R Inv"},
    {OutputKind::Real, "outR", "Out R"},
    {OutputKind::Real, "outA", "Out A"},
    {OutputKind::Real, "outB", "Out B"},
    {OutputKind::String, "outExt", "Out Ext"},
    {OutputKind::Real, "outAInv", "Out A Inv"},
    {OutputKind::Real, "outG", "Out G"},
    {OutputKind::Real, "outAlphaInv", "Out Alpha Inv"},
    {OutputKind::Real, "outBInv", "Out B Inv"},
    {OutputKind::UInt, "outIrcCols", "Out Irc Cols"},
    {OutputKind::Color, "outColorInv", "Out Color Inv"},
    {OutputKind::UInt, "outTCCols", "Out TCCols"},
    {OutputKind::Real, "outAlpha", "Out Alpha"},
    {OutputKind::String, "outFile", "Out File"},
    {OutputKind::String, "outDir", "Out Dir"},
    {OutputKind::Real, "outMax", "Out Max"},
    {OutputKind::UInt, "outErcCols", "Out Erc Cols"},
    {OutputKind::Real, "outAverage", "Out Average"},
    {OutputKind::Real, "outMin", "Out Min"},
    {OutputKind::Real, "outAverageInv", "Out Average Inv"},
    {OutputKind::Color, "outColor", "Out Color"},
    {OutputKind::String, "outPath", "Out Path"},
};

// The extensions of the index files the types read.
inline ox::ds::Vector<ox::String> extensions()
{
    // Callers call this twice for one enum, once for the ids and once for the labels, so an
    // extension is shown exactly as it is spelled here. They name .txt as the default, which
    // therefore has to stay in the list.
    return {".yml", ".ior", ".txt", "*"};
}

// The sources of the index: a file, text data or one of the presets.
inline ox::ds::Vector<ox::String> typeIds()
{
    // The first two ids select where tabulated data comes from, the rest name a preset. Callers
    // give their default as the id gold, so that spelling has to survive an edit.
    return {"path", "data", "aluminum", "brass", "copper", "gold", "iron", "lead", "mercury", "platinum", "silver",
        "titanium", "bk7", "baf10", "soda_lime_green", "soda_lime_clear", "soda_lime_grey", "soda_lime_bronze",
        "water", "acetone", "benzene", "cellulose", "nas21", "optorez1330", "pmma", "polycarbonate",
        "polystyrene", "pvp", "zeonexE48R", "diamond", "germanium", "ice", "quartz", "salt", "sapphire",
        "silicon", "acetylene", "diesel", "propane"};
}

// Labels for typeIds(), paired by position: gold is the sixth id and Metal - Gold the sixth label.
// Both lists hold 39 entries, and an entry inserted in only one would shift the later labels onto
// the wrong ids.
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
