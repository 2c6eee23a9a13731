#pragma once
#include <maya/MDagPath.h>
#include <maya/MStatus.h>
#include <maya/MTypes.h>

// A 3D viewport of the host. The interactive host has one, the active view,
// looking through "persp"; the batch host has none (active3dView fails).
class TOVRA_HOST_API M3dView {
public:
    M3dView() = default;

    static M3dView active3dView(MStatus* status = nullptr);
    static unsigned int numberOf3dViews();

    MStatus getCamera(MDagPath& camera);
    int portWidth(MStatus* status = nullptr) const;
    int portHeight(MStatus* status = nullptr) const;
    MStatus refresh(bool all = false, bool force = false);

private:
    int m_index = -1;
};
