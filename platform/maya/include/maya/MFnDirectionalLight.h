#pragma once
#include <maya/MFnNonExtendedLight.h>

class TOVRA_HOST_API MFnDirectionalLight : public MFnNonExtendedLight {
public:
    MFnDirectionalLight() = default;
    explicit MFnDirectionalLight(const MObject& object, MStatus* status = nullptr);
    explicit MFnDirectionalLight(const MDagPath& path, MStatus* status = nullptr);

    MFn::Type type() const override;
    MStatus setObject(const MObject& object) override;

    float shadowAngle(MStatus* status = nullptr) const;
    MStatus setShadowAngle(float angle);
};
