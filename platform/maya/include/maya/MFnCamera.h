#pragma once
#include <maya/MDagPath.h>
#include <maya/MFnDagNode.h>
#include <maya/MObject.h>
#include <maya/MPoint.h>
#include <maya/MSpace.h>
#include <maya/MStatus.h>
#include <maya/MTypes.h>
#include <maya/MVector.h>

// Function set of camera shapes. Apertures and offsets are in inches, the
// focal length in millimetres, angles in radians.
class TOVRA_HOST_API MFnCamera : public MFnDagNode {
public:
    enum FilmFit {
        kFillFilmFit = 0,
        kHorizontalFilmFit = 1,
        kVerticalFilmFit = 2,
        kOverscanFilmFit = 3,
        kInvalid = 4,
    };

    MFnCamera() = default;
    explicit MFnCamera(const MObject& object, MStatus* status = nullptr);
    explicit MFnCamera(const MDagPath& path, MStatus* status = nullptr);

    MFn::Type type() const override;
    MStatus setObject(const MObject& object) override;
    MStatus setObject(const MDagPath& path);

    // A new camera shape under a new transform, or under the parent.
    MObject create(const MObject& parent = MObject::kNullObj, MStatus* status = nullptr);

    double focalLength(MStatus* status = nullptr) const;
    MStatus setFocalLength(double focalLength);
    bool isOrtho(MStatus* status = nullptr) const;
    MStatus setIsOrtho(bool orthoState, double useDist = 0.0);
    double orthoWidth(MStatus* status = nullptr) const;
    MStatus setOrthoWidth(double orthoWidth);
    FilmFit filmFit(MStatus* status = nullptr) const;
    MStatus setFilmFit(FilmFit filmFit);
    double horizontalFilmAperture(MStatus* status = nullptr) const;
    MStatus setHorizontalFilmAperture(double aperture);
    double verticalFilmAperture(MStatus* status = nullptr) const;
    MStatus setVerticalFilmAperture(double aperture);
    double horizontalFilmOffset(MStatus* status = nullptr) const;
    MStatus setHorizontalFilmOffset(double offset);
    double verticalFilmOffset(MStatus* status = nullptr) const;
    MStatus setVerticalFilmOffset(double offset);
    double nearClippingPlane(MStatus* status = nullptr) const;
    MStatus setNearClippingPlane(double distance);
    double farClippingPlane(MStatus* status = nullptr) const;
    MStatus setFarClippingPlane(double distance);
    double cameraScale(MStatus* status = nullptr) const;
    MStatus setCameraScale(double scale);
    double centerOfInterest(MStatus* status = nullptr) const;
    double fStop(MStatus* status = nullptr) const;
    double focusDistance(MStatus* status = nullptr) const;
    bool isDepthOfField(MStatus* status = nullptr) const;
    // The angle the film width sees through the lens.
    double horizontalFieldOfView(MStatus* status = nullptr) const;
    double verticalFieldOfView(MStatus* status = nullptr) const;
    double aspectRatio(MStatus* status = nullptr) const;
    // Placement; world space needs a DAG path.
    MPoint eyePoint(MSpace::Space space = MSpace::kObject, MStatus* status = nullptr) const;
    MVector viewDirection(MSpace::Space space = MSpace::kObject, MStatus* status = nullptr) const;
    MVector upDirection(MSpace::Space space = MSpace::kObject, MStatus* status = nullptr) const;
    MVector rightDirection(MSpace::Space space = MSpace::kObject, MStatus* status = nullptr) const;
};
