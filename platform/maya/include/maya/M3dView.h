#pragma once
#include <maya/MDagPath.h>
#include <maya/MStatus.h>
#include <maya/MTypes.h>

// A 3D viewport of the host.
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
    [[maybe_unused]] int m_index = -1;
};
