#pragma once
// The attributes every light type creates with the same arguments (modifiers,
// colour, intensity, multiplier and the output rule), each type calling them at
// its own places in its creation order.

#include "src/node.h"
#include "src/node_attributes.h"

namespace ox::tovra_maya::nodes::light_attributes {

template <class T>
void addModifiers()
{
    T::attribute("modifiers") =
        addMessageAttribute(&T::nodeTypeInfo(), "modifiers", "Modifiers", MObject(), true, true, nullptr);
}

template <class T>
void addColor()
{
    T::attribute("color") = addColorAttribute(&T::nodeTypeInfo(), "color", "Color", MObject(), true, false, nullptr, 1, 1, 1);
}

template <class T>
void addIntensity()
{
    T::attribute("intensity") = addRealAttribute(
        &T::nodeTypeInfo(), "intensity", "Intensity", MObject(), true, false, nullptr, 1, 0, 1000000000, 0, 10);
}

template <class T>
void addMultiplier()
{
    T::attribute("multiplier") = addRealAttribute(
        &T::nodeTypeInfo(), "multiplier", "Multiplier", MObject(), true, false, nullptr, 1, 0, 1000000000, 0, 10);
}

template <class T>
void addOutput()
{
    T::attribute("output") = addEnumAttribute(&T::nodeTypeInfo(), "output", "Output", MObject(), true, false, nullptr,
        "absolute", {"absolute", "scaleByArea"}, {"Absolute", "Scale By Area"});
}

} // namespace ox::tovra_maya::nodes::light_attributes
