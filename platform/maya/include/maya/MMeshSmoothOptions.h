#pragma once
#include <maya/MStatus.h>
#include <maya/MTypes.h>

// How a mesh is smoothed: the number of subdivision steps and their style.
class TOVRA_HOST_API MMeshSmoothOptions {
public:
    enum SubdivisionType {
        kInvalidSubdivision = -1,
        kCatmullClark = 0,
        kOpenSubdivCatmullClarkUniform = 2,
        kOpenSubdivCatmullClarkAdaptive = 3,
    };

    MMeshSmoothOptions() = default;

    int divisions(MStatus* status = nullptr) const;
    MStatus setDivisions(int divisions);
    float smoothness(MStatus* status = nullptr) const;
    MStatus setSmoothness(float smoothness);
    SubdivisionType subdivisionType(MStatus* status = nullptr) const;
    MStatus setSubdivisionType(SubdivisionType type);

private:
    int m_divisions = 1;
    float m_smoothness = 1.0f;
    SubdivisionType m_type = kOpenSubdivCatmullClarkUniform;
};
