// Attributes of the tonemapping nodes: ACES, the filmic curve after Hable,
// Reinhard, vision tone and false colour, each with the exposure bias of the
// tonemapping base.

#include "src/node.h"
#include "src/node_attributes.h"
#include "tovra_nodes/node_classes.h"

namespace ox::tovra_maya::nodes {

namespace {

// Creates the settings of five tonemapping nodes, nearly all through one template that adds a real
// input and stores it under its long name. By default the input sits at the top level; given a
// parent it becomes a child of that group. The filmic node passes small functions that fill its
// groups while these are being created. Nothing here is an output, so no dependencies are
// declared.
template <class T>
void addReal(const char* longName, const char* niceName, double value, double min, double max, double softMin,
    double softMax, MObject parent = MObject())
{
    T::attribute(longName) = addRealAttribute(
        &T::nodeTypeInfo(), longName, niceName, parent, true, false, nullptr, value, min, max, softMin, softMax);
}

// Shared by the nodes that accept a bias up to 1000; the slider covers 0.25 to 2, from a quarter
// to twice the default of 1.
template <class T>
void addExposureBias()
{
    addReal<T>("exposureBias", "Exposure Bias", 1, 0, 1000, 0.25, 2);
}

using Filmic = tovraFilmicHable;

void initializeShoulder(MFnCompoundAttribute& g)
{
    addReal<Filmic>("shoulder_strength", "Strength [A]", 0.15, 0.001, 0.5, 0.001, 0.5, g.object());
}

// The long name carries the group as a prefix, because names must be unique across the whole node:
// strength alone would clash with the shoulder and the toe.
void initializeLinear(MFnCompoundAttribute& g)
{
    addReal<Filmic>("linear_strength", "Strength [B]", 0.5, 0, 0.6, 0, 0.6, g.object());
    addReal<Filmic>("linear_angle", "Angle [C]", 0.1, 0, 0.3, 0, 0.3, g.object());
}

void initializeToe(MFnCompoundAttribute& g)
{
    addReal<Filmic>("toe_strength", "Strength [D]", 0.2, 0, 0.9, 0, 0.9, g.object());
    addReal<Filmic>("toe_numerator", "Numerator [E]", 0.02, 0.0001, 0.05, 0.0001, 0.05, g.object());
    // F is a divisor in Hable's curve, and the lower limit of 0.2 keeps it away from zero. With
    // the defaults E / F is 0.02 / 0.3, about 0.067.
    addReal<Filmic>("toe_denominator", "Denominator [F]", 0.3, 0.2, 0.6, 0.2, 0.6, g.object());
}

} // namespace

MStatus tovraAces::initialize()
{
    addExposureBias<tovraAces>();
    return MS::kSuccess;
}

MStatus tovraFilmicHable::initialize()
{
    const NodeTypeInfo* info = &nodeTypeInfo();
    const MObject none;
    attribute("shoulder") =
        addCompoundAttribute(info, "shoulder", "Shoulder", none, true, false, nullptr, initializeShoulder);
    addExposureBias<Filmic>();
    attribute("linear") = addCompoundAttribute(info, "linear", "Linear", none, true, false, nullptr, initializeLinear);
    addReal<Filmic>("whitePoint", "WhitePoint [W]", 11.2, 0.5, 50, 0.5, 20);
    attribute("type") = addEnumAttribute(info, "type", "Type", none, true, false, nullptr, "custom",
        {"custom", "uncharted2"}, {"Custom", "Uncharted2"});
    attribute("toe") = addCompoundAttribute(info, "toe", "Toe", none, true, false, nullptr, initializeToe);
    return MS::kSuccess;
}

MStatus tovraReinhard::initialize()
{
    addExposureBias<tovraReinhard>();
    addReal<tovraReinhard>("burn", "Burn", 75, 0, 100, 0, 100);
    return MS::kSuccess;
}

MStatus tovraVisionTone::initialize()
{
    // Vision tone's exposure bias ends at 2, not the base's 1000.
    addReal<tovraVisionTone>("exposureBias", "Exposure Bias", 1, 0, 2, 0.25, 2);
    addReal<tovraVisionTone>("vibrance", "Vibrance", 1, 0, 5, 0, 5);
    addReal<tovraVisionTone>("contrast", "Contrast", 2, 0, 5, 0, 5);
    return MS::kSuccess;
}

MStatus tovraFalseColor::initialize()
{
    addExposureBias<tovraFalseColor>();
    // The lower limit of 0.01 keeps gamma above zero.
    addReal<tovraFalseColor>("gamma", "Gamma", 1, 0.01, 10, 0.25, 4);
    return MS::kSuccess;
}

} // namespace ox::tovra_maya::nodes
