#pragma once
// One checked node type: its class's entry points and the expectation table of
// its attribute definitions. The tables are grouped by the family of types
// they describe, one file of cases per group; the definition tests run over
// all of them.

#include <maya/MObject.h>
#include <maya/MStatus.h>

#include <utility>
#include <vector>

#include <ox/string.h>

#include "definitions/expected_types.h"
#include "tovra_nodes/node_classes.h"

namespace ox::tovra_maya::nodes {

struct TypeCase {
    const char* typeName;
    NodeTypeInfo& (*info)();
    MObject& (*attribute)(ox::String);
    MStatus (*initialize)();
    void* (*creator)();
    const std::vector<expected::ExpectedAttribute>* rows;
    const std::vector<expected::ExpectedEnum>* enums;
    SurfaceShaderOutputs* (*block)(); // null for types without the surface-shader interface
    // The type's attributeAffects calls as its definition counts them (the
    // surface-shader interface's own pairs excluded).
    size_t affects;
    // Long names with no input or output in the engine's definition of the
    // type, beyond vpshader and a shader's own outColor.
    std::vector<const char*> hostOnly;
    // The attribute handed to the surface-shader block (a shader type's own
    // outColor, as a rule).
    const char* blockOutput = "outColor";
    // Whether the children of a compound input affect the outputs (the
    // material and texture types) or not (the scene and utility types).
    bool childrenAffect = true;
    // The type's own attributeAffects pairs (input, output) in order, where its
    // Part lists them apart from the rule; null to derive them by the rule.
    const std::vector<std::pair<const char*, const char*>>* pairs = nullptr;
    // The long names in creation order, the one fact the rows made from the
    // engine's definitions add.
    std::vector<const char*> creationOrder = {};
    // Inputs and outputs of the engine type that no host attribute stands
    // for (a map's tangent frame, the pixel buffers, outputs the host type
    // does not offer).
    std::vector<const char*> engineOnly = {};
    // Long names the host holds in another kind than the engine's, on purpose.
    std::vector<const char*> ownKinds = {};
};

template <class T>
SurfaceShaderOutputs* blockOf()
{
    return &T::surfaceOutputs();
}

// The groups, each defined in its own cases_*.cpp: a family of types whose
// definitions land together gets a group of its own.
std::vector<TypeCase> mainRoadCases(); // file texture, colour, settings, beauty pass, camera
std::vector<TypeCase> materialCases(); // the materials and the nodes they connect to
std::vector<TypeCase> textureCases();  // the texture, pattern and projection types
std::vector<TypeCase> cameraCases();   // the lenses, sensor, tonemapping and filters
std::vector<TypeCase> passCases();     // the render passes, render flags and region
std::vector<TypeCase> lightCases();    // the lights, environments, sun, and date, time and place
std::vector<TypeCase> geometryCases(); // shapes, modifiers, instancer and scatter
std::vector<TypeCase> utilityCases(); // paths, text, spectrum, maths and value nodes

// Every group's cases.
const std::vector<TypeCase>& typeCases();

} // namespace ox::tovra_maya::nodes
