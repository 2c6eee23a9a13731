#pragma once
#include <maya/MColor.h>
#include <maya/MDagPath.h>
#include <maya/MFloatVector.h>
#include <maya/MFnDagNode.h>
#include <maya/MObject.h>
#include <maya/MSpace.h>
#include <maya/MStatus.h>
#include <maya/MTypes.h>

// Function set of the host's light shapes.
class TOVRA_HOST_API MFnLight : public MFnDagNode {
public:
    MFnLight() = default;
    explicit MFnLight(const MObject& object, MStatus* status = nullptr);
    explicit MFnLight(const MDagPath& path, MStatus* status = nullptr);

    MFn::Type type() const override;
    MStatus setObject(const MObject& object) override;
    MStatus setObject(const MDagPath& path);

    MColor color(MStatus* status = nullptr) const;
    MStatus setColor(const MColor& color);
    float intensity(MStatus* status = nullptr) const;
    MStatus setIntensity(float intensity);
    bool lightAmbient(MStatus* status = nullptr) const;
    bool lightDiffuse(MStatus* status = nullptr) const;
    MStatus setLightDiffuse(bool diffuse);
    bool lightSpecular(MStatus* status = nullptr) const;
    MStatus setLightSpecular(bool specular);
    MColor shadowColor(MStatus* status = nullptr) const;
    MStatus setShadowColor(const MColor& color);
    bool useRayTraceShadows(MStatus* status = nullptr) const;
    MStatus setUseRayTraceShadows(bool useRayTraceShadows);
    // The direction the light shines in its own space (down -Z).
    MFloatVector lightDirection(int instance = 0, MSpace::Space space = MSpace::kWorld,
        MStatus* status = nullptr) const;

protected:
    // The kind a derived function set accepts.
    MStatus bindLight(const MObject& object, MFn::Type kind);
};
