#pragma once
#include <maya/MFnAttribute.h>
#include <maya/MObject.h>
#include <maya/MStatus.h>
#include <maya/MString.h>
#include <maya/MTypes.h>

// Function set of the light-data compound through which the host hands a
// surface shader the lights that reach it (direction, intensity, ambient,
// diffuse and specular flags, shadow fraction, pre-shadow intensity, blind data).
class TOVRA_HOST_API MFnLightDataAttribute : public MFnAttribute {
public:
    MFnLightDataAttribute() = default;
    explicit MFnLightDataAttribute(const MObject& object, MStatus* status = nullptr);

    MFn::Type type() const override;
    MStatus setObject(const MObject& object) override;

    MObject create(const MString& fullName, const MString& briefName, const MObject& direction,
        const MObject& intensity, const MObject& ambient, const MObject& diffuse, const MObject& specular,
        const MObject& shadowFraction, const MObject& preShadowIntensity, const MObject& blindData,
        MStatus* status = nullptr);
    MObject child(unsigned int index, MStatus* status = nullptr) const;
    MStatus setDefault(float directionX, float directionY, float directionZ, float intensityR, float intensityG,
        float intensityB, bool ambient, bool diffuse, bool specular, float shadowFraction,
        float preShadowIntensity, void* blindData);
};
