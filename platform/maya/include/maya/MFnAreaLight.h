#pragma once
#include <maya/MFnNonExtendedLight.h>

class TOVRA_HOST_API MFnAreaLight : public MFnNonExtendedLight {
public:
    MFnAreaLight() = default;
    explicit MFnAreaLight(const MObject& object, MStatus* status = nullptr);
    explicit MFnAreaLight(const MDagPath& path, MStatus* status = nullptr);

    MFn::Type type() const override;
    MStatus setObject(const MObject& object) override;
};
