#pragma once
#include <maya/MFnComponent.h>
#include <maya/MIntArray.h>

// Components addressed by one index each (mesh faces: MFn::kMeshPolygonComponent).
class TOVRA_HOST_API MFnSingleIndexedComponent : public MFnComponent {
public:
    MFnSingleIndexedComponent() = default;
    explicit MFnSingleIndexedComponent(const MObject& object, MStatus* status = nullptr);

    MFn::Type type() const override;
    MObject create(MFn::Type componentType, MStatus* status = nullptr);
    MStatus addElement(int element);
    MStatus addElements(const MIntArray& elements);
    int element(int index, MStatus* status = nullptr) const;
    MStatus getElements(MIntArray& elements) const;
};
