#pragma once
#include <maya/MFnNonExtendedLight.h>

// Angles in radians.
class TOVRA_HOST_API MFnSpotLight : public MFnNonExtendedLight {
public:
    MFnSpotLight() = default;
    explicit MFnSpotLight(const MObject& object, MStatus* status = nullptr);
    explicit MFnSpotLight(const MDagPath& path, MStatus* status = nullptr);

    MFn::Type type() const override;
    MStatus setObject(const MObject& object) override;

    double coneAngle(MStatus* status = nullptr) const;
    MStatus setConeAngle(double angle);
    double penumbraAngle(MStatus* status = nullptr) const;
    MStatus setPenumbraAngle(double angle);
    double dropOff(MStatus* status = nullptr) const;
    MStatus setDropOff(double dropOff);
};
