#pragma once
// NURBS surfaces and subdivision surfaces behind their shapes: the data, the
// evaluation and tessellation of a NURBS surface, the creators' shapes, and
// the refinement of a subdivision surface's polygon cage. Private to the library.
#include "scene/geometry.h"

#include <maya/MObject.h>

#include <array>
#include <string>
#include <vector>

namespace tovra_host::detail {

// A NURBS surface as the host keeps it.
struct NurbsGeometry {
    int degreeU = 3;
    int degreeV = 3;
    // 0 open, 1 closed, 2 periodic, as scene files number them.
    int formU = 0;
    int formV = 0;
    bool rational = false;
    int cvsU = 0;
    int cvsV = 0;
    // The host's knot lists: numCVs + degree - 1 knots in each direction,
    // without the outermost knot at either end (no point of the surface
    // depends on it).
    std::vector<double> knotsU;
    std::vector<double> knotsV;
    // Control vertices with u the slower index (u * cvsV + v): x, y, z and
    // the weight (1 on a non-rational surface).
    std::vector<std::array<double, 4>> cvs;

    // Empty when the surface can be evaluated, else what is wrong with it.
    std::string fault() const;
    // The parameter range of each direction; only for a sound surface.
    double startU() const { return knotsU[static_cast<std::size_t>(degreeU - 1)]; }
    double endU() const { return knotsU[static_cast<std::size_t>(cvsU - 1)]; }
    double startV() const { return knotsV[static_cast<std::size_t>(degreeV - 1)]; }
    double endV() const { return knotsV[static_cast<std::size_t>(cvsV - 1)]; }
};

// The point and unit normal (along dS/du x dS/dv) of a sound surface at the
// parameters, which are held to the surface's range. Where that cross
// product vanishes (the pole of a sphere) the normal is taken a little way in.
struct SurfaceSample {
    std::array<double, 3> point{};
    std::array<double, 3> normal{};
};
SurfaceSample evaluateSurface(const NurbsGeometry& surface, double u, double v);

// How a surface is cut into polygons (the values of MTesselationParams).
struct TessellationSettings {
    int format = 1;
    int output = 0;
    int isoparmU = 0;
    int isoparmV = 0;
    int numberU = 1;
    int numberV = 1;
    bool edgeSwap = false;
};
// The most vertices one tessellation may make: a scene's huge isoparm count
// cannot ask for more memory than there is.
constexpr long long kMaxTessellationVertices = 4'000'000;
// The most polygons one refinement of a subdivision cage may make.
constexpr long long kMaxTessellationFaces = 4'000'000;

// The polygons of a sound surface on a grid of parameter lines: with the
// per-span isoparm type (3) each knot span in a direction is cut into that
// direction's number of equal steps, otherwise the whole range is. Every
// vertex lies on the surface with the surface's normal; the seam of a closed
// direction and the collapsed edges of a pole are welded, and a face that
// collapses to a triangle is one. The uv set "map1" holds the parameters
// scaled to 0..1. Quads for output type 1, else two triangles a quad (split
// along the shorter diagonal when edgeSwap is set). False, with the reason,
// for an unsound surface or a grid over the vertex limit.
bool tessellateSurface(const NurbsGeometry& surface, const TessellationSettings& settings, MeshGeometry& out,
    std::string& error);

// The NURBS creators' surfaces, on the host's up axis (y). The sphere is the
// exact one: rational quadratic arcs, `sections` around the axis and `spans`
// from pole to pole (u), the v direction closed. The plane lies in x and z,
// facing up, width along x and width * lengthRatio along z, of any degree
// from 1 to 7, with its control vertices spread so that the surface follows
// its parameters evenly.
NurbsGeometry makeNurbsSphere(double radius, int sections, int spans);
NurbsGeometry makeNurbsPlane(double width, double lengthRatio, int patchesU, int patchesV, int degree);

// One Catmull-Clark refinement of a consistent polygon cage: every polygon of
// n corners becomes n quads, with the scheme's face, edge and vertex points
// (boundaries kept as curves); uvs are split linearly.
MeshGeometry refineCage(const MeshGeometry& cage);

// The surface of a NURBS shape (made again when its creator's values
// changed) or of NURBS data; null for anything else.
NurbsGeometry* nurbsOf(const MObject& object);
// The polygon cage of a subdivision surface shape: the mesh feeding its
// polyToSubdiv creator, else its own; null for anything else.
const MeshGeometry* subdivCageOf(const MObject& object);

} // namespace tovra_host::detail
