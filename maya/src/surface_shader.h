#pragma once
// The surface-shader base of the materials and the textures drawn as surface
// shaders, and Maya's standard surface-shader interface their classes add.

#include <maya/MDataBlock.h>
#include <maya/MFloatVector.h>
#include <maya/MObject.h>
#include <maya/MPlug.h>
#include <maya/MStatus.h>

#include "src/node.h"

namespace ox::tovra_maya::nodes {

// Maya's standard surface-shader attributes of one node class, all null until
// the class's attribute definition fills them (addSurfaceShaderAttributes).
struct SurfaceShaderOutputs {
    MObject normalCameraX;
    MObject normalCameraY;
    MObject normalCameraZ;
    MObject normalCamera;
    MObject lightDirectionX;
    MObject lightDirectionY;
    MObject lightDirectionZ;
    MObject lightDirection;
    MObject lightIntensityR;
    MObject lightIntensityG;
    MObject lightIntensityB;
    MObject lightIntensity;
    MObject lightAmbient;
    MObject lightDiffuse;
    MObject lightSpecular;
    MObject lightShadowFraction;
    MObject preShadowIntensity;
    MObject lightBlindData;
    MObject lightDataArray;
    MObject outColorR;
    MObject outColorG;
    MObject outColorB;
    MObject outColor;
};

// Base of the materials and the textures drawn as surface shaders: computes
// outColor for Maya's own preview from "vpshader" when that is connected, else
// from the class's colour attribute, else grey 0.5, Lambert-shaded with the
// light data Maya delivers.
class SurfaceShader : public Node {
public:
    // The block belongs to the class and outlives the node; the colour
    // attribute may be null.
    SurfaceShader(SurfaceShaderOutputs* block, MObject previewColor);
    SurfaceShader(SurfaceShaderOutputs& block, MObject previewColor) : SurfaceShader(&block, previewColor) {}
    ~SurfaceShader() override;

    // Answers outColor and its children only; kUnknownParameter for every other
    // plug. A colour attribute that holds no colour (a file path) previews grey.
    MStatus compute(const MPlug& plug, MDataBlock& data) override;
    // outColor = colour x (ambient + Lambert-diffuse light); kInvalidParameter
    // for a plug other than outColor or one of its children.
    virtual MStatus shadeLambert(const MPlug& plug, MDataBlock& data, const MFloatVector& color,
        const SurfaceShaderOutputs& block);

    const SurfaceShaderOutputs* surfaceOutputs() const { return outputs; }
    const MObject& previewColorAttribute() const { return colorAttribute; }

private:
    SurfaceShaderOutputs* outputs;
    MObject colorAttribute;
};

// Gives the node type being initialised Maya's standard surface-shader
// interface and records it in the block; a null outColor is created (and
// added), a given one only recorded. Failed steps are reported; the result is
// always success.
MStatus addSurfaceShaderAttributes(SurfaceShaderOutputs& block, const MObject& outColor);
inline MStatus addSurfaceShaderAttributes(SurfaceShaderOutputs* block, const MObject& outColor)
{
    return addSurfaceShaderAttributes(*block, outColor);
}

} // namespace ox::tovra_maya::nodes
