#pragma once
#include <maya/MFnNonAmbientLight.h>

class TOVRA_HOST_API MFnNonExtendedLight : public MFnNonAmbientLight {
public:
    MFnNonExtendedLight() = default;
    explicit MFnNonExtendedLight(const MObject& object, MStatus* status = nullptr);
    explicit MFnNonExtendedLight(const MDagPath& path, MStatus* status = nullptr);

    MFn::Type type() const override;
    MStatus setObject(const MObject& object) override;

    float shadowRadius(MStatus* status = nullptr) const;
    MStatus setShadowRadius(float radius);
};
