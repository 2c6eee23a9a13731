/*
 * Builds a box with rounded edges and corners as numbered parts (flat faces 0..5, sphere octants
 * 6..13, quarter cylinders 14..25) and intersects, textures and samples it part by part.
 * BevelBox::build turns sizes and radius into tables in the box's own space, which the ray tests,
 * bounds, areas and sampling then read, so it must run first. Rays enter through the Embree
 * callbacks or BevelBox::intersect; a hit keeps its part number, local normal and a raw uv, from
 * which layoutUv later derives the final uv. partTraced decides which parts exist, for rays and
 * for light sampling alike.
 */
#include "engine/geometry/bevel_box.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

#include "engine/geometry/analytic_math.h"
#include "engine/geometry/render_instance.h"
#include "engine/geometry/surface_support.h"
#include "engine/geometry/transform.h"

namespace ox::tovra {

namespace {

constexpr double kPiD = 3.141592653589793;
// Turns an atan2 angle into a fraction of a full turn, from -0.5 to 0.5. Edges store this in their
// raw uv, but layoutUv takes the angle from the normal instead and reads only the axial
// coordinate.
constexpr double kInvTwoPiD = 1.0 / (2.0 * kPiD);
constexpr double kQuarterPiD = kPiD / 4.0;
// Serves as each component of the unit edge bisectors, as the limit of 45° to either side of a
// bisector, and as the height above which a corner's normal belongs to the top or bottom face.
constexpr float kCos45 = 0.70710677f;
// Below the smallest normal float the box has no roundings.
constexpr float kMinRounding = 1.1754944e-38f;

// Signs of the corners (parts 6..13) in x, y, z.
constexpr int kCornerSigns[8][3] = {{-1, -1, 1}, {1, -1, 1}, {1, 1, 1}, {-1, 1, 1},
                                    {-1, -1, -1}, {1, -1, -1}, {1, 1, -1}, {-1, 1, -1}};

// Edges (parts 14..25): the axis they run along and the signs of the two
// other axes (in increasing axis order).
struct EdgeLayout {
    int axis;
    int across[2];
    int sign[2];
};
// The order matters: among the first eight entries the odd ones lie at negative z, and partTraced
// names them as parts 15, 17, 19 and 21. Entry 0 (part 14) runs along x at negative y and positive
// z.
constexpr EdgeLayout kEdges[12] = {
    {0, {1, 2}, {-1, 1}},  {0, {1, 2}, {-1, -1}}, {0, {1, 2}, {1, 1}},  {0, {1, 2}, {1, -1}},
    {1, {0, 2}, {1, 1}},   {1, {0, 2}, {1, -1}},  {1, {0, 2}, {-1, 1}}, {1, {0, 2}, {-1, -1}},
    {2, {0, 1}, {-1, -1}}, {2, {0, 1}, {1, -1}},  {2, {0, 1}, {1, 1}},  {2, {0, 1}, {-1, 1}},
};

// Faces: the axis and sign of their normal, and the axes of their own (u, v)
// with the direction in which each coordinate grows.
struct FaceLayout {
    int normalAxis;
    int normalSign;
    int axis[2];
    int direction[2];
};
// The index is the part number, and faceOf, partTraced and the choice of singleFace depend on this
// order. Face 0, for example, looks along -y, its u grows with +x and its v with -z.
constexpr FaceLayout kFaces[6] = {
    {1, -1, {0, 2}, {1, -1}}, {0, 1, {1, 2}, {1, -1}},  {1, 1, {0, 2}, {-1, -1}},
    {0, -1, {1, 2}, {-1, -1}}, {2, -1, {0, 1}, {-1, -1}}, {2, 1, {0, 1}, {1, -1}},
};

// The face whose normal is the axis with that sign.
u32 faceOf(int axis, int sign)
{
    // The inverse of kFaces by normal, to be kept in step with it: +z gives 5 and -z gives 4.
    static constexpr u32 kPositive[3] = {1, 2, 5};
    static constexpr u32 kNegative[3] = {3, 0, 4};
    return sign > 0 ? kPositive[axis] : kNegative[axis];
}

double component(const math::Vec3d& v, int k) { return k == 0 ? v.x : (k == 1 ? v.y : v.z); }
void setComponent(math::Vec3d& v, int k, double x) { (k == 0 ? v.x : (k == 1 ? v.y : v.z)) = x; }

math::Vec3d row3(const float p[3]) { return {p[0], p[1], p[2]}; }

// A face coordinate inside the flat part: the position p on an axis of half
// size h, growing in `direction`.
float flatCoordinate(double p, double h, int direction)
{
    // With h = 1 and p = 0.5 the result is 0.75 in direction 1 and 0.25 in direction -1. The
    // middle is returned when the half size is zero, which would otherwise divide by zero.
    return h > 0.0 ? float(0.5 + direction * p / (2.0 * h)) : 0.5f;
}

// A face coordinate in the margin: from the flat part's border at angle 0 to
// the square's border at 45°, on the side `side` of the face's centre.
float marginCoordinate(float f, double angle, int side, int direction)
{
    // The clamp absorbs rounding at the 45° border, so that the coordinate stays within 0..1.
    const double a = std::clamp(angle / kQuarterPiD, 0.0, 1.0);
    // With f = 0.8 the flat part ends at 0.9; an angle of 22.5° gives a = 0.5 and thus 0.95, or
    // 0.05 on the opposite side. At angle 0 this meets the border that layoutUv gives the flat
    // face, so the texture runs on without a seam.
    const double positive = (1.0 + f) * 0.5 + (1.0 - f) * 0.5 * a;
    return float(side * direction > 0 ? positive : 1.0 - positive);
}

} // namespace

i32 boxTopFaceMode(const String& topFace)
{
    if (topFace.compareNoCase(String("roundingOnly")) == 0)
        return kBoxNoTopFace;
    // This mode drops the top face as well as the roundings around it, as partTraced shows;
    // "roundingOnly" drops just the face.
    if (topFace.compareNoCase(String("off")) == 0)
        return kBoxNoTopRounding;
    // An unknown name falls back to the complete box.
    return kBoxAllFaces;
}

// Every other name means an absolute radius.
bool boxRelativeRounding(const String& rounding) { return rounding.compareNoCase(String("relative")) == 0; }

// ---- BevelBox ----------------------------------------------------------------------------

void BevelBox::build(const math::Vec3f& sizes, float radius, bool relativeRounding, i32 mode)
{
    size = sizes;
    requestedRadius = radius;
    relative = relativeRounding ? 1 : 0;
    topFaceMode = mode;
    // A NaN radius counts as 0, like a negative one.
    const float r = radius > 0.0f ? radius : 0.0f;
    // Half the shortest side is the largest rounding that fits. For sizes (4, 2, 6) that is 1: a
    // relative radius of 0.5 gives 0.5, an absolute radius of 3 is cut to 1.
    float rounding = std::min(sizes.x, std::min(sizes.y, sizes.z)) * 0.5f;
    rounding = relativeRounding ? rounding * std::min(r, 1.0f) : std::min(rounding, r);
    rho = rounding;

    // A box thinner than 1e-9 along an axis is reduced to one face, since two coinciding faces
    // would compete for the same hit. The tests run in the order y, x, z, and the first thin axis
    // wins.
    singleFace = -1;
    if (double(sizes.y) < 1e-9)
        singleFace = 0;
    else if (double(sizes.x) < 1e-9)
        singleFace = 1;
    else if (double(sizes.z) < 1e-9)
        singleFace = 4;

    const float h[3] = {sizes.x * 0.5f, sizes.y * 0.5f, sizes.z * 0.5f};
    // A side of zero length has nothing to divide: its flat part fills it.
    float f[3];
    for (int k = 0; k < 3; ++k)
        f[k] = h[k] > 0.0f ? (h[k] - rho) / h[k] : 1.0f;
    // The flat share of each half side: half size 1 with rounding 0.2 gives 0.8. layoutUv uses it
    // to divide the unit square between the flat part and its margins.
    flat = math::Vec3f(f[0], f[1], f[2]);
    // Where the flat parts end; the sphere centres and cylinder axes sit at these same distances,
    // so the parts join without gaps.
    const float inner[3] = {h[0] - rho, h[1] - rho, h[2] - rho};

    // Faces: P0 at (-, +) of the face's (u, v) directions, P1 one step along
    // u, P2 one step along v.
    for (u32 face = 0; face < 6; ++face) {
        const FaceLayout& l = kFaces[face];
        for (int corner = 0; corner < 3; ++corner) {
            float p[3];
            p[l.normalAxis] = l.normalSign * h[l.normalAxis];
            const int su = corner == 1 ? 1 : -1;
            const int sv = corner == 2 ? 1 : -1;
            // The direction signs make u and v grow from P0. Face 0 gets P0 = (-inner.x, -h.y,
            // +inner.z); P1 flips the sign of x and P2 that of z.
            p[l.axis[0]] = float(su * l.direction[0]) * inner[l.axis[0]];
            p[l.axis[1]] = float(sv * l.direction[1]) * inner[l.axis[1]];
            std::copy(p, p + 3, faces[face][corner]);
        }
    }
    for (u32 k = 0; k < 8; ++k) {
        for (int a = 0; a < 3; ++a) {
            corners[k][a] = float(kCornerSigns[k][a]) * inner[a];
            // The centre of a cube of side rho that reaches from the inner distance to the box's
            // outer corner. It cuts the one octant that belongs to the corner out of the full
            // sphere.
            cornerClips[k][a] = float(kCornerSigns[k][a]) * (h[a] - rho * 0.5f);
        }
        corners[k][3] = rho;
    }
    const float s[3] = {sizes.x, sizes.y, sizes.z};
    for (u32 e = 0; e < 12; ++e) {
        const EdgeLayout& l = kEdges[e];
        float* row = edges[e];
        row[l.axis] = 0.0f;
        row[l.across[0]] = float(l.sign[0]) * inner[l.across[0]];
        row[l.across[1]] = float(l.sign[1]) * inner[l.across[1]];
        row[3] = rho;
        // The length of the straight piece between two corners; it is 0 when the rounding takes up
        // the whole side.
        row[4] = s[l.axis] - 2.0f * rho;
        edgeBisectors[e][l.axis] = 0.0f;
        edgeBisectors[e][l.across[0]] = float(l.sign[0]) * kCos45;
        edgeBisectors[e][l.across[1]] = float(l.sign[1]) * kCos45;
    }
}

// The one rule for which parts exist. boxPartIntersect, intersect and partAreas all ask it, so
// that light is sampled only from parts a ray can hit. The order of the tests counts: a
// single-face box ignores the top face mode, and faces are settled before the rounding is looked
// at.
bool BevelBox::partTraced(u32 part) const
{
    if (part >= kBevelBoxParts)
        return false;
    if (singleFace >= 0)
        return part == u32(singleFace);
    if (part < 5)
        return true;
    if (part == 5)
        return topFaceMode == kBoxAllFaces;
    if (!(rho > kMinRounding))
        return false;
    // Parts 6..9 are the corners at positive z, which go together with the top roundings.
    if (part < 10)
        return topFaceMode != kBoxNoTopRounding;
    if (part < 14)
        return true;
    // Of the edges along x and y only those at the bottom stay; the four upright ones (22..25)
    // remain in every mode.
    if (part < 22 && topFaceMode == kBoxNoTopRounding)
        return part == 15 || part == 17 || part == 19 || part == 21;
    return true;
}

// Tests one part without asking partTraced, which is up to the caller. The direction need not have
// unit length: t counts in multiples of d, and the quadratics carry its squared length. The
// outputs are written only when a hit is returned. The uv is raw for faces and edges, but already
// laid out for corners.
bool BevelBox::intersectPart(u32 part, const math::Vec3d& o, const math::Vec3d& d, double tnear, double tfar,
                             double& t, math::Vec3f& normal, math::Vec2f& uv) const
{
    if (part < 6) {
        // Möller–Trumbore on the parallelogram P0 + s·e1 + t·e2.
        const math::Vec3d p0 = row3(faces[part][0]);
        const math::Vec3d e1 = row3(faces[part][1]) - p0;
        const math::Vec3d e2 = row3(faces[part][2]) - p0;
        const math::Vec3d pv = math::cross(d, e2);
        const double det = math::dot(e1, pv);
        // Rejects rays parallel to the face and faces without area. The negated form also turns
        // away a NaN, as do the tests below.
        if (!(std::fabs(det) >= 1e-24))
            return false;
        const double inv = 1.0 / det;
        const math::Vec3d tv = o - p0;
        const double s = math::dot(tv, pv) * inv;
        if (!(s >= 0.0 && s <= 1.0))
            return false;
        const math::Vec3d qv = math::cross(tv, e1);
        const double v = math::dot(d, qv) * inv;
        if (!(v >= 0.0 && v <= 1.0))
            return false;
        const double distance = math::dot(e2, qv) * inv;
        if (!(distance > tnear && distance < tfar))
            return false;
        t = distance;
        normal = partNormal(part, math::Vec3f());
        uv = math::Vec2f(float(s), float(v));
        return true;
    }
    if (part < 14) {
        const u32 k = part - 6;
        const math::Vec3d c = row3(corners[k]);
        const double r = corners[k][3];
        const math::Vec3d oc = o - c;
        double roots[2];
        const double coefficients[3] = {math::dot(oc, oc) - r * r, 2.0 * math::dot(oc, d), math::dot(d, d)};
        const int count = solveQuadraticD(roots, coefficients);
        if (count == 0)
            return false;
        // The order of the roots is not relied on. A single root, left when the direction is
        // almost zero, has no partner, so the far one is put out of reach.
        const double nearT = count == 2 ? std::min(roots[0], roots[1]) : roots[0];
        const double farT = count == 2 ? std::max(roots[0], roots[1]) : DBL_MAX;
        if (!(farT > tnear))
            return false;
        // When the near crossing lies behind the start of the range, for instance because the ray
        // begins inside the sphere, the exit point is the candidate.
        double chosen = nearT <= tnear ? farT : nearT;
        if (!(chosen < tfar))
            return false;
        const math::Vec3d clip = row3(cornerClips[k]);
        const double half = r * 0.5;
        auto inside = [&](double tt) {
            const math::Vec3d p = o + d * tt - clip;
            return std::fabs(p.x) <= half && std::fabs(p.y) <= half && std::fabs(p.z) <= half;
        };
        // The near crossing may lie on a part of the sphere that is no surface of the box, as for
        // a ray that reaches the rounding from within the box. The far crossing then gets its own
        // test against the range and the clip cube.
        if (!inside(chosen)) {
            if (chosen != farT && farT < tfar && inside(farT))
                chosen = farT;
            else
                return false;
        }
        const math::Vec3d n = xf::unit(o + d * chosen - c);
        t = chosen;
        normal = xf::narrow(n);
        // Corners ignore the uv handed in and use only the normal, so running layoutUv again on
        // the stored result gives the same value.
        uv = layoutUv(part, uv, normal);
        return true;
    }
    if (part < kBevelBoxParts) {
        const u32 e = part - 14;
        const EdgeLayout& l = kEdges[e];
        const float* row = edges[e];
        const double r = row[3];
        const double length = row[4];
        const math::Vec3d oc = o - math::Vec3d(row[0], row[1], row[2]);
        const int i = l.across[0], j = l.across[1];
        const double oi = component(oc, i), oj = component(oc, j);
        const double di = component(d, i), dj = component(d, j);
        const double a = di * di + dj * dj;
        const double b = 2.0 * (oi * di + oj * dj);
        const double c = oi * oi + oj * oj - r * r;
        const double disc = b * b - 4.0 * a * c;
        // A ray along the cylinder's axis has a = 0 and b = 0, hence a zero discriminant; it
        // leaves here, before the division by 2a.
        if (!(disc >= 1e-24))
            return false;
        const double sq = std::sqrt(disc);
        // As a is positive here, the smaller distance comes first, and the first candidate to pass
        // all tests is the nearest hit.
        const double candidates[2] = {(-b - sq) / (2.0 * a), (-b + sq) / (2.0 * a)};
        for (const double tt : candidates) {
            const double axial = component(oc, l.axis) + tt * component(d, l.axis);
            if (!(std::fabs(axial) <= length * 0.5 && tt > tnear && tt < tfar))
                continue;
            const double ni = oi + tt * di, nj = oj + tt * dj;
            const double len = std::sqrt(ni * ni + nj * nj);
            math::Vec3d n(0.0, 0.0, 0.0);
            setComponent(n, i, ni / len);
            setComponent(n, j, nj / len);
            const math::Vec3d bis = row3(edgeBisectors[e]);
            // The cylinder is tested whole, and this keeps the quarter within 45° of the bisector.
            // The other three quarters lie inside the box.
            if (!(math::dot(n, bis) >= double(kCos45)))
                continue;
            // A cylinder of no length has no axial position: its middle.
            const double fraction = length > 0.0 ? (axial + length * 0.5) / length : 0.5;
            t = tt;
            normal = xf::narrow(n);
            // The axial fraction goes into u for edges along x and y, but reversed into v for
            // edges along z. layoutUv, localToWorld and pointOnPart rely on this layout and must
            // change with it.
            if (l.axis == 0)
                uv = math::Vec2f(float(fraction), float(std::atan2(-n.z, n.y) * kInvTwoPiD));
            else if (l.axis == 1)
                uv = math::Vec2f(float(fraction), float(std::atan2(-n.z, n.x) * kInvTwoPiD));
            else
                uv = math::Vec2f(float(std::atan2(n.y, n.x) * kInvTwoPiD), float(1.0 - fraction));
            return true;
        }
    }
    return false;
}

// Tries the parts one after another without Embree and returns the number of the nearest one hit,
// or -1. The outputs are left untouched on a miss.
i32 BevelBox::intersect(const math::Vec3d& o, const math::Vec3d& d, double tnear, double tfar, double& t,
                        math::Vec3f& normal, math::Vec2f& uv) const
{
    i32 found = -1;
    for (u32 part = 0; part < kBevelBoxParts; ++part) {
        if (!partTraced(part))
            continue;
        double tt;
        math::Vec3f n;
        math::Vec2f w;
        if (intersectPart(part, o, d, tnear, tfar, tt, n, w)) {
            // Later parts win only when strictly closer.
            tfar = tt;
            t = tt;
            normal = n;
            uv = w;
            found = i32(part);
        }
    }
    return found;
}

// Face normals come from the table and `stored` is ignored; for rounded parts `stored` is returned
// as it is. Callers can therefore pass an empty normal for a face.
math::Vec3f BevelBox::partNormal(u32 part, const math::Vec3f& stored) const
{
    if (part >= 6)
        return stored;
    math::Vec3f n(0.0f, 0.0f, 0.0f);
    const FaceLayout& l = kFaces[part];
    (l.normalAxis == 0 ? n.x : (l.normalAxis == 1 ? n.y : n.z)) = float(l.normalSign);
    return n;
}

// Maps a part's raw uv and local normal to the unit square of the face it belongs to. Each face
// square has the flat part in the middle and, around it, margins for the adjoining halves of edges
// and pieces of corners. The normal must be in the box's own space, since its components are
// compared axis by axis.
math::Vec2f BevelBox::layoutUv(u32 part, const math::Vec2f& uv, const math::Vec3f& n) const
{
    const float f[3] = {flat.x, flat.y, flat.z};
    const double h[3] = {size.x * 0.5, size.y * 0.5, size.z * 0.5};
    if (part < 6) {
        const FaceLayout& l = kFaces[part];
        const float fu = f[l.axis[0]], fv = f[l.axis[1]];
        // With a flat share of 0.8 the raw range 0..1 becomes 0.1..0.9.
        return {(1.0f - fu) * 0.5f + fu * uv.x, (1.0f - fv) * 0.5f + fv * uv.y};
    }
    if (part >= kBevelBoxParts)
        return uv;
    // The signs are dropped because the part number already tells the side; only the size of each
    // component matters below.
    const double a[3] = {std::fabs(double(n.x)), std::fabs(double(n.y)), std::fabs(double(n.z))};
    if (part < 14) {
        const int* sign = kCornerSigns[part - 6];
        u32 face;
        double angle[3];
        // A corner is shared by three faces. The normal (0.6, 0, 0.8) falls to the top or bottom
        // face because 0.8 exceeds 0.7071; otherwise the larger of x and y picks the side face.
        // Either way both angles stay within 45°, the range marginCoordinate expects.
        if (a[2] > double(kCos45)) {
            // The top or bottom face's piece: each side runs with arcsin of
            // the offset along its axis.
            face = faceOf(2, sign[2]);
            angle[0] = std::asin(std::min(a[0], 1.0));
            angle[1] = std::asin(std::min(a[1], 1.0));
            angle[2] = 0.0;
        } else {
            // A side face's piece: the azimuth across the vertical edge, the
            // elevation up the side.
            const int side = a[0] >= a[1] ? 0 : 1;
            const int other = 1 - side;
            face = faceOf(side, sign[side]);
            angle[side] = 0.0;
            angle[other] = std::atan2(a[other], a[side]);
            angle[2] = std::asin(std::min(a[2], 1.0));
        }
        const FaceLayout& l = kFaces[face];
        float out[2];
        for (int c = 0; c < 2; ++c) {
            const int axis = l.axis[c];
            out[c] = marginCoordinate(f[axis], angle[axis], sign[axis], l.direction[c]);
        }
        return {out[0], out[1]};
    }
    // Edges: the half on each side of the bisector belongs to the face there.
    const EdgeLayout& l = kEdges[part - 14];
    // Take part 14 with normal (0, -0.5, 0.866): z is larger, so the top face 5 owns the point.
    // The angle towards y is 30°, two thirds of the margin, and a flat share of 0.8 in y gives v =
    // 0.9 + 0.1 · 2/3, about 0.967.
    const int owner = a[l.across[0]] >= a[l.across[1]] ? 0 : 1;
    const int faceAxis = l.across[owner];
    const int otherAxis = l.across[1 - owner];
    const FaceLayout& fl = kFaces[faceOf(faceAxis, l.sign[owner])];
    const double length = edges[part - 14][4];
    // Undoes the reversal with which edges along z store their axial position.
    const double fraction = l.axis == 2 ? 1.0 - double(uv.y) : double(uv.x);
    const double axial = (fraction - 0.5) * length;
    float out[2];
    for (int c = 0; c < 2; ++c) {
        const int axis = fl.axis[c];
        if (axis == l.axis)
            out[c] = flatCoordinate(axial, h[axis], fl.direction[c]);
        else
            out[c] = marginCoordinate(f[otherAxis], std::atan2(a[otherAxis], a[faceAxis]), l.sign[1 - owner],
                                      fl.direction[c]);
    }
    return {out[0], out[1]};
}

// Fills in the area of each part, scaled by the square of `scale`, and returns their sum. For a
// cube of side 2 with rounding 0.5 and scale 1, a face has 1, a corner π/8 (an eighth of a sphere)
// and an edge π/4 (a quarter cylinder of length 1).
double BevelBox::partAreas(double areas[kBevelBoxParts], double scale) const
{
    const double s2 = scale * scale;
    const double r = rho;
    const double w[3] = {double(size.x) - 2.0 * r, double(size.y) - 2.0 * r, double(size.z) - 2.0 * r};
    const double full[3] = {size.x, size.y, size.z};
    double total = 0.0;
    for (u32 part = 0; part < kBevelBoxParts; ++part) {
        double area = 0.0;
        if (part < 6) {
            const FaceLayout& l = kFaces[part];
            area = w[l.axis[0]] * w[l.axis[1]] * s2;
        } else if (part < 14) {
            area = kPiD * r * r * s2 / 2.0;
        } else {
            area = kPiD / 2.0 * r * (full[kEdges[part - 14].axis] - 2.0 * r) * s2;
        }
        // Parts the ray test leaves out carry no light either.
        if (!(area > 0.0) || !partTraced(part))
            area = 0.0;
        areas[part] = area;
        total += area;
    }
    return total;
}

// Places (u1, u2) evenly over the area of one part, which the constant density in samplePoint
// requires. Point and normal are in the box's own space, and uv follows the conventions of
// intersectPart.
void BevelBox::pointOnPart(u32 part, double u1, double u2, math::Vec3d& point, math::Vec3d& normal,
                           math::Vec2f& uv) const
{
    if (part < 6) {
        const math::Vec3d p0 = row3(faces[part][0]);
        point = p0 + (row3(faces[part][1]) - p0) * u1 + (row3(faces[part][2]) - p0) * u2;
        normal = xf::widen(partNormal(part, math::Vec3f()));
        uv = math::Vec2f(float(u1), float(u2));
        return;
    }
    if (part < 14) {
        // A uniform direction folded into the corner's octant.
        const int* sign = kCornerSigns[part - 6];
        // An even choice of z gives an even spread over the sphere, and rr equals sqrt(1 - z²): u2
        // = 0.25 gives z = 0.5 and rr = 0.866. The absolute values fold all eight octants onto
        // one, which keeps the spread even.
        const double z = 1.0 - 2.0 * u2;
        const double rr = 2.0 * std::sqrt(std::max(0.0, (1.0 - u2) * u2));
        const double phi = 2.0 * kPiD * u1;
        normal = math::Vec3d(sign[0] * std::fabs(rr * std::cos(phi)), sign[1] * std::fabs(rr * std::sin(phi)),
                             sign[2] * std::fabs(z));
        point = row3(corners[part - 6]) + normal * double(rho);
        uv = layoutUv(part, uv, xf::narrow(normal));
        return;
    }
    // A quarter cylinder: uniform in the axial position and the angle
    // between the two face normals.
    const u32 e = part - 14;
    const EdgeLayout& l = kEdges[e];
    const double length = edges[e][4];
    const double angle = u2 * kPiD * 0.5;
    normal = math::Vec3d(0.0, 0.0, 0.0);
    setComponent(normal, l.across[0], l.sign[0] * std::cos(angle));
    setComponent(normal, l.across[1], l.sign[1] * std::sin(angle));
    point = math::Vec3d(edges[e][0], edges[e][1], edges[e][2]) + normal * double(rho);
    // Must follow the line above, which leaves the axial coordinate at the middle of the edge; u1
    // = 0 and 1 are its two ends.
    setComponent(point, l.axis, (u1 - 0.5) * length);
    const math::Vec3d& n = normal;
    if (l.axis == 0)
        uv = math::Vec2f(float(u1), float(std::atan2(-n.z, n.y) * kInvTwoPiD));
    else if (l.axis == 1)
        uv = math::Vec2f(float(u1), float(std::atan2(-n.z, n.x) * kInvTwoPiD));
    else
        uv = math::Vec2f(float(std::atan2(n.y, n.x) * kInvTwoPiD), float(1.0 - u1));
}

// ---- Embree callbacks ----------------------------------------------------------------------

namespace {

void boxPartBounds(const void* shape, u32 part, float box[6])
{
    // The untyped pointer must have been made from a BevelBox pointer, as the constructor of
    // BevelBoxSurface does; the address of the whole surface object may differ from that of its
    // BevelBox base.
    const BevelBox& b = *static_cast<const BevelBox*>(shape);
    const double h[3] = {b.size.x * 0.5, b.size.y * 0.5, b.size.z * 0.5};
    double lo[3], hi[3];
    for (int k = 0; k < 3; ++k) {
        lo[k] = -h[k];
        hi[k] = h[k];
    }
    const double r = b.rho;
    if (part >= 6 && part < 14) {
        for (int k = 0; k < 3; ++k) {
            lo[k] = b.cornerClips[part - 6][k] - r * 0.5;
            hi[k] = b.cornerClips[part - 6][k] + r * 0.5;
        }
    } else if (part >= 14 && part < kBevelBoxParts) {
        const EdgeLayout& l = kEdges[part - 14];
        const float* row = b.edges[part - 14];
        lo[l.axis] = -row[4] * 0.5;
        hi[l.axis] = row[4] * 0.5;
        for (int c = 0; c < 2; ++c) {
            // The quarter cylinder reaches from its axis outwards by the radius; on a negative
            // side `to` is the smaller value, hence the min and max.
            const double from = row[l.across[c]];
            const double to = from + l.sign[c] * r;
            lo[l.across[c]] = std::min(from, to);
            hi[l.across[c]] = std::max(from, to);
        }
    }
    // Faces keep the whole box (they lie on its sides); every part is padded
    // a little so that float rounding of its bounds loses no hit.
    const double pad = 1e-6 * std::max(h[0], std::max(h[1], h[2])) + 1e-30;
    for (int k = 0; k < 3; ++k) {
        box[k] = float(lo[k] - pad);
        box[k + 3] = float(hi[k] + pad);
    }
}

// The number of parts stays fixed, so a part that is switched off still has bounds and has to be
// refused here. The normal passed on is the local one, and u and v are those of intersectPart.
bool boxPartIntersect(const void* shape, u32 part, const embree::UserRay& ray, embree::UserHit& hit)
{
    const BevelBox& b = *static_cast<const BevelBox*>(shape);
    if (!b.partTraced(part))
        return false;
    const math::Vec3d o(ray.origin[0], ray.origin[1], ray.origin[2]);
    const math::Vec3d d(ray.direction[0], ray.direction[1], ray.direction[2]);
    double t;
    math::Vec3f n;
    math::Vec2f uv;
    if (!b.intersectPart(part, o, d, ray.nearDistance, ray.farDistance, t, n, uv))
        return false;
    // The distance was tested in double precision; narrowing can move it onto or past an end of
    // the range, so it is tested again.
    const float tf = float(t);
    if (!(tf > ray.nearDistance && tf < ray.farDistance))
        return false;
    hit.distance = tf;
    hit.normal[0] = n.x;
    hit.normal[1] = n.y;
    hit.normal[2] = n.z;
    hit.u = uv.x;
    hit.v = uv.y;
    return true;
}

// The world x axis of the instance, or +x when it vanishes.
math::Vec4f instanceTangent(const Instance& instance)
{
    const math::Vec3f x = xf::column(instance.xformF, 0);
    const float len2 = math::dot(x, x);
    if (len2 >= 1e-16f) {
        const math::Vec3f u = x / std::sqrt(len2);
        return {u.x, u.y, u.z, 1.0f};
    }
    return {1.0f, 0.0f, 0.0f, 1.0f};
}

} // namespace

// ---- BevelBoxSurface -----------------------------------------------------------------------

BevelBoxSurface::BevelBoxSurface() { shape_ = {static_cast<const BevelBox*>(this), boxPartBounds, boxPartIntersect}; }

// Returns true, and marks the surface dirty, only when the tables were rebuilt. The bounds are
// those of the sharp box, which the roundings never leave, and they do not depend on the top face
// mode.
bool BevelBoxSurface::setParameters(const math::Vec3f& sizes, float radius, bool relativeRounding, i32 mode)
{
    // The requested radius is compared with the ρ in use, so a relative
    // rounding rebuilds at nearly every call.
    if (sizes == size && radius == rho && u8(relativeRounding ? 1 : 0) == relative && mode == topFaceMode)
        return false;
    build(sizes, radius, relativeRounding, mode);
    bounds[0] = -sizes.x * 0.5f;
    bounds[1] = -sizes.y * 0.5f;
    bounds[2] = -sizes.z * 0.5f;
    bounds[3] = sizes.x * 0.5f;
    bounds[4] = sizes.y * 0.5f;
    bounds[5] = sizes.z * 0.5f;
    dirty = true;
    return true;
}

bool BevelBoxSurface::setParameters(const math::Vec3f& sizes, float radius, const String& topFace,
                                    const String& rounding)
{
    return setParameters(sizes, radius, boxRelativeRounding(rounding), boxTopFaceMode(topFace));
}

// Both normals are the same, as the roundings are true curved surfaces and need no interpolated
// normal.
void BevelBoxSurface::shadingNormal(math::Vec3f& shading, math::Vec3f& geometric, const Ray&, const RayHit& hit,
                                    const math::MatT<4, double>& inverseXform) const
{
    const math::Vec3d n = xf::widen(partNormal(hit.primId, hit.ng));
    const math::Vec3f w = xf::narrow(xf::unit(xf::normal(inverseXform, n)));
    shading = w;
    geometric = w;
}

bool BevelBoxSurface::hitNormalAndUvs(math::Vec3f& normal, math::Vec2f* uvs, const TraceRayHit& rayHit,
                                      const Instance& instance, bool wantUvs) const
{
    const u32 part = rayHit.hit.primitiveId;
    // Kept apart from the world normal, because layoutUv further down needs the components along
    // the box's own axes.
    const math::Vec3f local = partNormal(part, surface::storedNormal(rayHit));
    normal = xf::unit(xf::normal(instance.inverseXformF, local));
    const bool front = surface::faceRay(normal, surface::direction(rayHit));
    if (wantUvs) {
        const math::Vec2f uv = layoutUv(part, math::Vec2f(rayHit.hit.u, rayHit.hit.v), local);
        surface::fillUvs(uvs, uv.x, uv.y);
    }
    return front;
}

bool BevelBoxSurface::hitDetails(math::Vec3f& localPoint, SurfaceHit& hit, ShadingFrame& frame, math::Vec2f* uvs,
                                 const TraceRayHit& rayHit, const Instance& instance, const Material*) const
{
    const math::Vec3f w = surface::hitPoint(rayHit);
    localPoint = xf::point(instance.inverseXformF, w);
    math::Vec3f n;
    const bool front = hitNormalAndUvs(n, uvs, rayHit, instance, true);
    surface::setGeometricHit(hit, w, n, rayHit.ray.farDistance);
    frame = ShadingFrame::fromNormalTangentSign(n, instanceTangent(instance));
    return front;
}

// Edge hits are rebuilt on the cylinder from the stored normal and axial coordinate, which puts
// the point at the radius from the axis whatever the rounding in the ray distance. Faces, corners
// and unknown parts use the point along the ray. The hit's uv must still be the raw one here, not
// the result of layoutUv.
void BevelBoxSurface::localToWorld(math::Vec3d& out, const RayHit& hit, const Ray& ray,
                                   const Instance& instance) const
{
    if (hit.primId < 14 || hit.primId >= kBevelBoxParts) {
        out = ray.origin + ray.direction * hit.t;
        return;
    }
    const u32 e = hit.primId - 14;
    const EdgeLayout& l = kEdges[e];
    const float* row = edges[e];
    const math::Vec3d n = xf::widen(hit.ng);
    const double ni = component(n, l.across[0]), nj = component(n, l.across[1]);
    // The stored normal has single precision, so its part across the edge is brought back to unit
    // length first; a vanishing one leaves the point on the axis.
    const double len = std::sqrt(ni * ni + nj * nj);
    math::Vec3d local(row[0], row[1], row[2]);
    if (len > 0.0) {
        setComponent(local, l.across[0], row[l.across[0]] + rho * ni / len);
        setComponent(local, l.across[1], row[l.across[1]] + rho * nj / len);
    }
    // With length 4 and u = 0.75 the point lies at +1 from the middle; an edge along z reaches the
    // same place with v = 0.25.
    const double axial = l.axis == 2 ? (1.0 - 2.0 * hit.v) * row[4] * 0.5 : (2.0 * hit.u - 1.0) * row[4] * 0.5;
    setComponent(local, l.axis, axial);
    out = xf::point(instance.xform, local);
}

// Picks a part with x in proportion to its area and a point on it with u. Fails for a scale that
// is not positive and for a total area below 1e-24, where the density 1/area would be of no use.
bool BevelBoxSurface::samplePoint(SurfaceSample& out, const Instance& instance, float x, const math::Vec2f& u) const
{
    const double s = instance.uniformScale;
    if (!(s > 0.0))
        return false;
    double areas[kBevelBoxParts];
    const double total = partAreas(areas, s);
    if (!(total >= 1e-24))
        return false;
    // The part by its share of the area; the last part with area takes
    // whatever rounding leaves over.
    const double target = std::clamp(double(x), 0.0, 1.0) * total;
    u32 part = kBevelBoxParts;
    double below = 0.0;
    for (u32 p = 0; p < kBevelBoxParts; ++p) {
        if (!(areas[p] > 0.0))
            continue;
        part = p;
        // With areas 2, 0 and 3 and x = 0.5 the target is 2.5: the first part ends at 2, the empty
        // one is skipped and the third is taken.
        if (target < below + areas[p])
            break;
        below += areas[p];
    }
    if (part >= kBevelBoxParts)
        return false;
    math::Vec3d point, normal;
    math::Vec2f raw;
    pointOnPart(part, std::clamp(double(u.x), 0.0, 1.0), std::clamp(double(u.y), 0.0, 1.0), point, normal, raw);
    out.position = xf::point(instance.xform, point);
    out.normal = xf::narrow(xf::unit(xf::normal(instance.inverseXform, normal)));
    // The chance of a part (its area over the total) times the density on it (one over its area)
    // leaves the same value for every point.
    out.pdf = 1.0 / total;
    out.uv = layoutUv(part, raw, xf::narrow(normal));
    out.primitive = part;
    return true;
}

// Stores the part areas in the light record, if the instance has one. They come from partAreas
// with the same scale as in samplePoint, so the record and the samples agree.
void BevelBoxSurface::prepareLightSampling(const Instance& instance)
{
    LightRecord* light = instance.lightEntry;
    if (light == nullptr)
        return;
    const double s = instance.uniformScale;
    if (!(s > 0.0) || !light->areas.create(kBevelBoxParts)) {
        light->clearAreas();
        return;
    }
    double areas[kBevelBoxParts];
    const double total = partAreas(areas, s);
    for (u32 p = 0; p < kBevelBoxParts; ++p)
        light->areas[p] = float(areas[p]);
    light->totalArea = float(total);
    const double inv = total > 0.0 ? 1.0 / total : 0.0;
    // Zero stands for a light that cannot be sampled; the limit on the total is the one at which
    // samplePoint gives up.
    light->inverseArea = (total >= 1e-24 && inv >= 1e-24) ? float(inv) : 0.0f;
}

// All parts are handed over whatever the mode or rounding, which keeps part numbers stable. shape_
// points back into this object, so the object has to stay at its address while the geometry is in
// use.
void BevelBoxSurface::commit(RTCDeviceTy* device) { commitUserGeometry(device, kBevelBoxParts, &shape_); }

// Takes the local normal and raw uv kept with a hit and lays them out as hitNormalAndUvs does, so
// both ways give the same texture coordinates.
void BevelBoxSurface::hitUvChannels(math::Vec2f* uvs, const math::Vec3f& ng, const math::Vec2f& uv,
                                    u32 primitive) const
{
    const math::Vec2f w = layoutUv(primitive, uv, partNormal(primitive, ng));
    surface::fillUvs(uvs, w.x, w.y);
}

} // namespace ox::tovra
