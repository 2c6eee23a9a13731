#pragma once
#include <maya/MFnLight.h>

class TOVRA_HOST_API MFnAmbientLight : public MFnLight {
public:
    MFnAmbientLight() = default;
    explicit MFnAmbientLight(const MObject& object, MStatus* status = nullptr);
    explicit MFnAmbientLight(const MDagPath& path, MStatus* status = nullptr);

    MFn::Type type() const override;
    MStatus setObject(const MObject& object) override;

    float ambientShade(MStatus* status = nullptr) const;
    MStatus setAmbientShade(float shade);
};
