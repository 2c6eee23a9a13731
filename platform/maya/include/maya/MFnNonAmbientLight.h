#pragma once
#include <maya/MFnLight.h>

class TOVRA_HOST_API MFnNonAmbientLight : public MFnLight {
public:
    MFnNonAmbientLight() = default;
    explicit MFnNonAmbientLight(const MObject& object, MStatus* status = nullptr);
    explicit MFnNonAmbientLight(const MDagPath& path, MStatus* status = nullptr);

    MFn::Type type() const override;
    MStatus setObject(const MObject& object) override;

    // 0 none, 1 linear, 2 quadratic, 3 cubic.
    short decayRate(MStatus* status = nullptr) const;
    MStatus setDecayRate(short decayRate);
};
