#pragma once
#include <maya/MFnNonExtendedLight.h>

class TOVRA_HOST_API MFnPointLight : public MFnNonExtendedLight {
public:
    MFnPointLight() = default;
    explicit MFnPointLight(const MObject& object, MStatus* status = nullptr);
    explicit MFnPointLight(const MDagPath& path, MStatus* status = nullptr);

    MFn::Type type() const override;
    MStatus setObject(const MObject& object) override;
};
