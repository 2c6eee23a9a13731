#pragma once
#include <maya/MDagPath.h>
#include <maya/MDoubleArray.h>
#include <maya/MFnDagNode.h>
#include <maya/MObject.h>
#include <maya/MPoint.h>
#include <maya/MPointArray.h>
#include <maya/MSpace.h>
#include <maya/MStatus.h>
#include <maya/MTesselationParams.h>
#include <maya/MTypes.h>
#include <maya/MVector.h>

// Function set of NURBS surface shapes. Knot lists are the host's: numCVs +
// degree - 1 knots a direction. Control vertices run with u the slower
// index. The queries of an unsound surface (no control vertices, knots that
// do not fit) still answer what it holds; evaluating or tessellating it fails.
class TOVRA_HOST_API MFnNurbsSurface : public MFnDagNode {
public:
    enum Form { kInvalid = 0, kOpen = 1, kClosed = 2, kPeriodic = 3, kLast = 4 };

    MFnNurbsSurface() = default;
    explicit MFnNurbsSurface(const MObject& object, MStatus* status = nullptr);
    explicit MFnNurbsSurface(const MDagPath& path, MStatus* status = nullptr);

    MFn::Type type() const override;
    MStatus setObject(const MObject& object) override;
    MStatus setObject(const MDagPath& path);

    // A new surface shape under the parent transform (a new transform when
    // null). Points are Euclidean; their w is the weight of a rational surface.
    MObject create(const MPointArray& controlVertices, const MDoubleArray& uKnotSequences,
        const MDoubleArray& vKnotSequences, unsigned int degreeInU, unsigned int degreeInV, Form formU, Form formV,
        bool createRational, const MObject& parent = MObject::kNullObj, MStatus* status = nullptr);

    int numCVsInU(MStatus* status = nullptr) const;
    int numCVsInV(MStatus* status = nullptr) const;
    int numKnotsInU(MStatus* status = nullptr) const;
    int numKnotsInV(MStatus* status = nullptr) const;
    int numSpansInU(MStatus* status = nullptr) const;
    int numSpansInV(MStatus* status = nullptr) const;
    int degreeU(MStatus* status = nullptr) const;
    int degreeV(MStatus* status = nullptr) const;
    Form formInU(MStatus* status = nullptr) const;
    Form formInV(MStatus* status = nullptr) const;
    bool isRational(MStatus* status = nullptr) const;
    MStatus getCVs(MPointArray& cvs, MSpace::Space space = MSpace::kObject) const;
    MStatus getKnotsInU(MDoubleArray& knots) const;
    MStatus getKnotsInV(MDoubleArray& knots) const;
    MStatus getKnotDomain(double& startU, double& endU, double& startV, double& endV) const;
    MStatus getPointAtParam(double u, double v, MPoint& point, MSpace::Space space = MSpace::kObject) const;
    MVector normal(double u, double v, MSpace::Space space = MSpace::kObject, MStatus* status = nullptr) const;

    // The surface as polygons, owned by the mesh data given (a new mesh node
    // under the transform given, or under a new transform, otherwise). The
    // general format cuts the surface on a grid of parameter lines: each
    // direction's number of steps over its whole range, or per knot span for
    // the span isoparm type; the other formats cut each span into the numbers
    // given. Every vertex lies on the surface, with its normal. Fails for an
    // unsound surface and for a grid of more than 4,000,000 vertices.
    MObject tesselate(const MTesselationParams& parameters = MTesselationParams(),
        const MObject& parentOrOwner = MObject::kNullObj, MStatus* status = nullptr);
};
