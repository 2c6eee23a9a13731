// Mesh data: normals, tangents, the poly creators' shapes and smoothing.
#include "scene/geometry.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <utility>

namespace tovra_host::detail {

namespace {

constexpr double kPi = 3.14159265358979323846;

using Vec3 = std::array<double, 3>;

Vec3 sub(const Vec3& a, const Vec3& b) { return {a[0] - b[0], a[1] - b[1], a[2] - b[2]}; }
Vec3 add(const Vec3& a, const Vec3& b) { return {a[0] + b[0], a[1] + b[1], a[2] + b[2]}; }
Vec3 scale(const Vec3& a, double s) { return {a[0] * s, a[1] * s, a[2] * s}; }
double dot(const Vec3& a, const Vec3& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
Vec3 cross(const Vec3& a, const Vec3& b)
{
    return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}
// A zero vector comes back unchanged instead of being divided by zero. Callers rely on that:
// faceVertexTangents tests the result for zero length to pick its fallback.
Vec3 normalized(const Vec3& a)
{
    const double l = std::sqrt(dot(a, a));
    return l > 0.0 ? scale(a, 1.0 / l) : a;
}

Vec3 pointOf(const MeshGeometry& mesh, int vertex)
{
    // A vertex id out of range reads as the origin, so callers can pass ids straight from connects
    // without checking them first.
    if (vertex < 0 || vertex >= mesh.vertexCount())
        return {0.0, 0.0, 0.0};
    const float* p = &mesh.points[static_cast<std::size_t>(vertex) * 3];
    return {p[0], p[1], p[2]};
}

// Newell's normal of one polygon (unnormalised; zero for a degenerate one).
Vec3 polygonNormal(const MeshGeometry& mesh, int first, int count)
{
    Vec3 n{0.0, 0.0, 0.0};
    for (int k = 0; k < count; ++k) {
        const Vec3 a = pointOf(mesh, mesh.connects[static_cast<std::size_t>(first + k)]);
        // The modulo joins the last corner back to the first, so the polygon is closed without
        // repeating a corner in connects.
        const Vec3 b = pointOf(mesh, mesh.connects[static_cast<std::size_t>(first + (k + 1) % count)]);
        // The sum points to the side from which the corners run counter-clockwise, and its length
        // is twice the area: the unit square (0,0), (1,0), (1,1), (0,1) in the XY plane gives (0,
        // 0, 2). ensureNormals uses that length as a weight.
        n[0] += (a[1] - b[1]) * (a[2] + b[2]);
        n[1] += (a[2] - b[2]) * (a[0] + b[0]);
        n[2] += (a[0] - b[0]) * (a[1] + b[1]);
    }
    return n;
}

// Builds a mesh corner by corner: each corner names its vertex and uv.
struct Builder {
    MeshGeometry mesh;
    std::vector<float> u, v;
    std::vector<int> uvIds;
    // Parallel to mesh.connects and uvIds: face() appends to all three together, so entry i of
    // each describes the same face vertex.
    std::vector<Vec3> faceVertexNormals;

    int point(double x, double y, double z)
    {
        mesh.points.insert(mesh.points.end(), {static_cast<float>(x), static_cast<float>(y), static_cast<float>(z)});
        return mesh.vertexCount() - 1;
    }
    int uv(double uu, double vv)
    {
        u.push_back(static_cast<float>(uu));
        v.push_back(static_cast<float>(vv));
        return static_cast<int>(u.size()) - 1;
    }
    // Appends one polygon; a corner is a vertex id and a uv id, as point() and uv() return them.
    // The normals are either left out or given one per corner, since normals[k] is read for every
    // corner once the list is not empty.
    void face(const std::vector<std::pair<int, int>>& corners, const std::vector<Vec3>& normals = {})
    {
        mesh.counts.push_back(static_cast<int>(corners.size()));
        for (std::size_t k = 0; k < corners.size(); ++k) {
            mesh.connects.push_back(corners[k].first);
            uvIds.push_back(corners[k].second);
            faceVertexNormals.push_back(normals.empty() ? Vec3{0.0, 0.0, 0.0} : normals[k]);
        }
    }
    // Ends the build: the uvs and the mesh are moved out, so it is called once, after the last
    // face. With explicit normals each face vertex gets a normal of its own, which keeps edges
    // hard between faces that share vertices. Without them the normals stay empty and
    // ensureNormals fills in smooth ones.
    MeshGeometry done(bool explicitNormals)
    {
        MeshUvSet set;
        set.name = "map1";
        set.u = std::move(u);
        set.v = std::move(v);
        set.ids = std::move(uvIds);
        mesh.uvSets.push_back(std::move(set));
        if (explicitNormals) {
            for (std::size_t i = 0; i < faceVertexNormals.size(); ++i) {
                const Vec3 n = normalized(faceVertexNormals[i]);
                mesh.normals.insert(mesh.normals.end(),
                    {static_cast<float>(n[0]), static_cast<float>(n[1]), static_cast<float>(n[2])});
                mesh.normalIds.push_back(static_cast<int>(i));
            }
        }
        mesh.ensureNormals();
        // The mesh is a member, so a plain return would copy it; the move hands its arrays over.
        return std::move(mesh);
    }
};

} // namespace

// Gives the place in connects where each polygon starts, with the total as one extra entry: counts
// {4, 3} give {0, 4, 7}. The result refers to the cache itself, so it changes when a later call
// rebuilds it.
const std::vector<int>& MeshGeometry::offsets() const
{
    // The cache is judged by two sizes only, the number of polygons and the number of face
    // vertices. The extra last entry makes it one longer than counts.
    if (offsetCache.size() == counts.size() + 1 && offsetCache.back() == static_cast<int>(connects.size()))
        return offsetCache;
    offsetCache.clear();
    offsetCache.reserve(counts.size() + 1);
    int at = 0;
    for (int c : counts) {
        offsetCache.push_back(at);
        at += c;
    }
    offsetCache.push_back(at);
    return offsetCache;
}

// Tests that every polygon has at least three corners, that the counts add up to the length of
// connects and that each id names a vertex. Normals and uv sets are not looked at, and a mesh
// without polygons or connects passes.
bool MeshGeometry::consistent() const
{
    long total = 0;
    for (int c : counts) {
        // Besides points and edges this turns away negative counts, which could otherwise cancel
        // out in the total.
        if (c < 3)
            return false;
        total += c;
    }
    if (total != static_cast<long>(connects.size()))
        return false;
    for (int id : connects)
        if (id < 0 || id >= vertexCount())
            return false;
    return true;
}

// Keeps the normals the mesh has when they are usable and otherwise replaces them with one smooth
// normal per vertex. Normals count as usable when each face vertex has an id and each id is in
// range, so a builder's explicit normals pass through untouched.
void MeshGeometry::ensureNormals()
{
    // Checked once for the sizes it was checked at: every writer of the
    // normals rewrites them whole, with ids in range.
    if (normalsChecked && checkedNormalIds == normalIds.size() && checkedNormals == normals.size()
        && checkedConnects == connects.size())
        return;
    const int normalCount = static_cast<int>(normals.size() / 3);
    bool valid = normalIds.size() == connects.size() && normalCount > 0;
    for (std::size_t i = 0; valid && i < normalIds.size(); ++i)
        valid = normalIds[i] >= 0 && normalIds[i] < normalCount;
    if (valid) {
        rememberNormalsChecked();
        return;
    }
    // The vertices' smooth normals: the sum of the normals of the polygons around them.
    std::vector<Vec3> sums(static_cast<std::size_t>(vertexCount()), Vec3{0.0, 0.0, 0.0});
    int first = 0;
    for (int count : counts) {
        // polygonNormal indexes connects without a check, so the walk ends at the first polygon
        // that would run past its end.
        if (first + count > faceVertexCount())
            break;
        // Added at full length on purpose of the weighting: a polygon of twice the area pulls the
        // vertex normal twice as hard.
        const Vec3 n = polygonNormal(*this, first, count);
        for (int k = 0; k < count; ++k) {
            const int id = connects[static_cast<std::size_t>(first + k)];
            if (id >= 0 && id < vertexCount())
                sums[static_cast<std::size_t>(id)] = add(sums[static_cast<std::size_t>(id)], n);
        }
        first += count;
    }
    normals.clear();
    for (const Vec3& s : sums) {
        // The sum is zero for a vertex that no polygon uses, or where the normals around it cancel
        // out; such a vertex gets +Z.
        const Vec3 n = dot(s, s) > 0.0 ? normalized(s) : Vec3{0.0, 0.0, 1.0};
        normals.insert(normals.end(), {static_cast<float>(n[0]), static_cast<float>(n[1]), static_cast<float>(n[2])});
    }
    // There is now one normal per vertex in vertex order, so the vertex ids serve as normal ids
    // too. Ids that name no vertex are then set to 0.
    normalIds.assign(connects.begin(), connects.end());
    for (int& id : normalIds)
        if (id < 0 || id >= vertexCount())
            id = 0;
    rememberNormalsChecked();
}

// Returns the first set of that name, or null. The pointer leads into the uvSets vector, so adding
// or removing sets can leave it dangling.
const MeshUvSet* MeshGeometry::uvSet(const std::string& name) const
{
    for (const MeshUvSet& s : uvSets)
        if (s.name == name)
            return &s;
    return nullptr;
}

MeshUvSet* MeshGeometry::uvSet(const std::string& name)
{
    // Casting const away is allowed here because this overload is called on a mesh that is not
    // const.
    return const_cast<MeshUvSet*>(static_cast<const MeshGeometry*>(this)->uvSet(name));
}

// Returns one unit vector per face vertex, in the order of connects: the tangent along increasing
// u, or the binormal. Each polygon gets one raw tangent from its first three corners, which is
// then fitted to the normal of each corner. It reads the normals as they are, and a corner without
// a valid normal id uses +Z.
std::vector<std::array<float, 3>> faceVertexTangents(const MeshGeometry& mesh, const MeshUvSet& set, bool binormal)
{
    std::vector<std::array<float, 3>> out(mesh.connects.size(), std::array<float, 3>{1.0f, 0.0f, 0.0f});
    const int normalCount = static_cast<int>(mesh.normals.size() / 3);
    // A face vertex without a valid uv reads as (0, 0). If a whole polygon lacks uvs, the
    // determinant below is zero and the fallback tangent applies.
    auto uvOf = [&](std::size_t faceVertex) {
        const int id = faceVertex < set.ids.size() ? set.ids[faceVertex] : -1;
        if (id < 0 || static_cast<std::size_t>(id) >= set.u.size() || static_cast<std::size_t>(id) >= set.v.size())
            return std::array<double, 2>{0.0, 0.0};
        return std::array<double, 2>{set.u[static_cast<std::size_t>(id)], set.v[static_cast<std::size_t>(id)]};
    };
    int first = 0;
    for (int count : mesh.counts) {
        // Three corners are needed for the two edges below. The walk stops here instead of
        // skipping, so this polygon and those after it keep the +X set at the start.
        if (count < 3 || first + count > mesh.faceVertexCount())
            break;
        const std::size_t f = static_cast<std::size_t>(first);
        const Vec3 p0 = pointOf(mesh, mesh.connects[f]);
        const Vec3 dp1 = sub(pointOf(mesh, mesh.connects[f + 1]), p0);
        const Vec3 dp2 = sub(pointOf(mesh, mesh.connects[f + 2]), p0);
        const auto t0 = uvOf(f);
        const auto t1 = uvOf(f + 1);
        const auto t2 = uvOf(f + 2);
        const double du1 = t1[0] - t0[0], dv1 = t1[1] - t0[1];
        const double du2 = t2[0] - t0[0], dv2 = t2[1] - t0[1];
        // The edges satisfy dp1 = du1*T + dv1*B and dp2 = du2*T + dv2*B, and r is the determinant
        // of that system. With dp1 = (2,0,0), dp2 = (2,2,0) and uv steps (1,0) and (1,1), r is 1
        // and T is (2,0,0). Where the uvs collapse to a line or a point, r is near zero and +X
        // stands in.
        const double r = du1 * dv2 - du2 * dv1;
        Vec3 tangent = std::fabs(r) > 1.0e-20 ? scale(sub(scale(dp1, dv2), scale(dp2, dv1)), 1.0 / r) : Vec3{1.0, 0.0, 0.0};
        for (int k = 0; k < count; ++k) {
            const std::size_t fv = f + static_cast<std::size_t>(k);
            const int nid = fv < mesh.normalIds.size() ? mesh.normalIds[fv] : -1;
            Vec3 n{0.0, 0.0, 1.0};
            if (nid >= 0 && nid < normalCount)
                n = {mesh.normals[static_cast<std::size_t>(nid) * 3], mesh.normals[static_cast<std::size_t>(nid) * 3 + 1],
                    mesh.normals[static_cast<std::size_t>(nid) * 3 + 2]};
            // Takes away the part of the tangent along the normal, which leaves it at right angles
            // when the normal has unit length.
            Vec3 t = normalized(sub(tangent, scale(n, dot(n, tangent))));
            // Nothing is left when the tangent runs along the normal, so +X is used in its place.
            if (dot(t, t) == 0.0)
                t = {1.0, 0.0, 0.0};
            // The order of the cross product sets the sign: normal +Z and tangent +X give binormal
            // +Y.
            const Vec3 value = binormal ? normalized(cross(n, t)) : t;
            out[fv] = {static_cast<float>(value[0]), static_cast<float>(value[1]), static_cast<float>(value[2])};
        }
        first += count;
    }
    return out;
}

MeshGeometry makeCube(double width, double height, double depth, int sw, int sh, int sd)
{
    // The segment counts are divisors below, so each is at least one.
    sw = std::max(sw, 1);
    sh = std::max(sh, 1);
    sd = std::max(sd, 1);
    Builder b;
    // Lattice points of the surface, made once each, in the order the sides first meet them.
    std::map<std::array<int, 3>, int> points;
    // Sides that meet ask for the same lattice point and get the same vertex, so an undivided box
    // has 8 vertices, not 24. Position follows from the lattice: width 2 with one segment puts x
    // at -1 and 1.
    auto point = [&](const std::array<int, 3>& at) {
        auto it = points.find(at);
        if (it != points.end())
            return it->second;
        const int id = b.point(width * (static_cast<double>(at[0]) / sw - 0.5),
            height * (static_cast<double>(at[1]) / sh - 0.5), depth * (static_cast<double>(at[2]) / sd - 0.5));
        points.emplace(at, id);
        return id;
    };
    // Each side: its first corner on the lattice, the steps along its u and v,
    // their counts, its normal and the corner of its uv cell; front, top,
    // back, bottom, right, left. The uvs unfold the box as the host does: a
    // strip of four cells up the middle of the square, a wing each side of
    // the front, seams shared (14 uvs for an undivided box).
    struct Side {
        std::array<int, 3> origin, du, dv;
        int nu, nv;
        Vec3 normal;
        double u0, v0;
    };
    // For each row the step along u crossed with the step along v gives the normal. That makes the
    // corner order used below counter-clockwise seen from outside, so a changed row must keep it.
    // The origin and counts go together as well: the steps must end on the lattice's far edge.
    const Side sides[6] = {{{0, 0, sd}, {1, 0, 0}, {0, 1, 0}, sw, sh, {0, 0, 1}, 0.375, 0.0},
        {{0, sh, sd}, {1, 0, 0}, {0, 0, -1}, sw, sd, {0, 1, 0}, 0.375, 0.25},
        {{0, sh, 0}, {1, 0, 0}, {0, -1, 0}, sw, sh, {0, 0, -1}, 0.375, 0.5},
        {{0, 0, 0}, {1, 0, 0}, {0, 0, 1}, sw, sd, {0, -1, 0}, 0.375, 0.75},
        {{sw, 0, sd}, {0, 0, -1}, {0, 1, 0}, sd, sh, {1, 0, 0}, 0.625, 0.0},
        {{0, 0, 0}, {0, 0, 1}, {0, 1, 0}, sd, sh, {-1, 0, 0}, 0.125, 0.0}};
    std::map<std::pair<long, long>, int> uvIds;
    auto uv = [&](double u, double v) {
        // Sides reach the same seam through different sums, so uvs are matched after rounding to a
        // millionth. The front's last row, v = 0.0 + 0.25, meets the top's first row, v = 0.25.
        // The bottom's last row at v = 1 stays apart from the front's first at v = 0.
        const std::pair<long, long> key(std::lround(u * 1.0e6), std::lround(v * 1.0e6));
        auto it = uvIds.find(key);
        return it != uvIds.end() ? it->second : uvIds.emplace(key, b.uv(u, v)).first->second;
    };
    for (const Side& side : sides) {
        auto at = [&](int i, int j) {
            return point({side.origin[0] + side.du[0] * i + side.dv[0] * j, side.origin[1] + side.du[1] * i + side.dv[1] * j,
                side.origin[2] + side.du[2] * i + side.dv[2] * j});
        };
        // The whole grid of the side is made before its faces, row by row, so vertices and uvs are
        // numbered along the rows; corner() then looks them up with nu + 1 entries to a row.
        std::vector<int> ids, uvs;
        for (int j = 0; j <= side.nv; ++j)
            for (int i = 0; i <= side.nu; ++i) {
                ids.push_back(at(i, j));
                uvs.push_back(uv(side.u0 + 0.25 * i / side.nu, side.v0 + 0.25 * j / side.nv));
            }
        auto corner = [&](int i, int j) {
            const std::size_t k = static_cast<std::size_t>(j * (side.nu + 1) + i);
            return std::pair<int, int>(ids[k], uvs[k]);
        };
        const std::vector<Vec3> normals(4, side.normal);
        for (int j = 0; j < side.nv; ++j)
            for (int i = 0; i < side.nu; ++i)
                b.face({corner(i, j), corner(i + 1, j), corner(i + 1, j + 1), corner(i, j + 1)}, normals);
    }
    return b.done(true);
}

MeshGeometry makePlane(double width, double height, int sw, int sh)
{
    sw = std::max(sw, 1);
    sh = std::max(sh, 1);
    Builder b;
    // Rows run from +Z to -Z, so that the faces wind counter-clockwise seen from +Y.
    for (int j = 0; j <= sh; ++j)
        for (int i = 0; i <= sw; ++i) {
            // One point and one uv are added per step, so both have the same index and id() serves
            // for either. With sw = 2 a row holds 3 points and id(1, 1) is 4.
            b.point(-width / 2.0 + width * i / sw, 0.0, height / 2.0 - height * j / sh);
            b.uv(static_cast<double>(i) / sw, static_cast<double>(j) / sh);
        }
    auto id = [&](int i, int j) { return j * (sw + 1) + i; };
    const Vec3 up{0.0, 1.0, 0.0};
    for (int j = 0; j < sh; ++j)
        for (int i = 0; i < sw; ++i)
            b.face({{id(i, j), id(i, j)}, {id(i + 1, j), id(i + 1, j)}, {id(i + 1, j + 1), id(i + 1, j + 1)},
                       {id(i, j + 1), id(i, j + 1)}},
                {up, up, up, up});
    return b.done(true);
}

MeshGeometry makeSphere(double radius, int sa, int sh)
{
    // Three points are the fewest that make a ring, and two bands leave one ring between the
    // poles, with a fan of triangles on each side.
    sa = std::max(sa, 3);
    sh = std::max(sh, 2);
    Builder b;
    // Rings from the bottom up, then the two poles.
    for (int j = 1; j < sh; ++j) {
        // phi is the latitude: with sh = 4 the rings lie at -45, 0 and 45 degrees. The poles are
        // left out because a ring there would shrink to sa coinciding points.
        const double phi = -kPi / 2.0 + kPi * j / sh;
        for (int i = 0; i < sa; ++i) {
            const double a = 2.0 * kPi * i / sa;
            // The minus sign on z makes the angle run counter-clockwise seen from +Y, which the
            // winding of the faces below relies on.
            b.point(radius * std::cos(phi) * std::cos(a), radius * std::sin(phi), -radius * std::cos(phi) * std::sin(a));
        }
    }
    const int bottom = b.point(0.0, -radius, 0.0);
    const int top = b.point(0.0, radius, 0.0);
    // The modulo closes the ring onto its first vertex. The uv lookup below does not wrap: each
    // ring has sa + 1 uvs, so the seam has u = 0 on one side and u = 1 on the other.
    auto vertex = [&](int i, int j) { return (j - 1) * sa + (i % sa); };
    for (int j = 1; j < sh; ++j)
        for (int i = 0; i <= sa; ++i)
            b.uv(static_cast<double>(i) / sa, static_cast<double>(j) / sh);
    auto uv = [&](int i, int j) { return (j - 1) * (sa + 1) + i; };
    std::vector<int> bottomUv, topUv;
    for (int i = 0; i < sa; ++i) {
        // The pole is one vertex but has a uv for each triangle, in the middle of that triangle's
        // span of u: with sa = 4 they are 0.125, 0.375, 0.625 and 0.875.
        bottomUv.push_back(b.uv((i + 0.5) / sa, 0.0));
        topUv.push_back(b.uv((i + 0.5) / sa, 1.0));
    }
    // The ring's corners are taken backwards here, i + 1 before i, so that the triangles around
    // the bottom pole face outwards.
    for (int i = 0; i < sa; ++i)
        b.face({{bottom, bottomUv[static_cast<std::size_t>(i)]}, {vertex(i + 1, 1), uv(i + 1, 1)}, {vertex(i, 1), uv(i, 1)}});
    for (int j = 1; j < sh - 1; ++j)
        for (int i = 0; i < sa; ++i)
            b.face({{vertex(i, j), uv(i, j)}, {vertex(i + 1, j), uv(i + 1, j)}, {vertex(i + 1, j + 1), uv(i + 1, j + 1)},
                {vertex(i, j + 1), uv(i, j + 1)}});
    for (int i = 0; i < sa; ++i)
        b.face({{vertex(i, sh - 1), uv(i, sh - 1)}, {vertex(i + 1, sh - 1), uv(i + 1, sh - 1)},
            {top, topUv[static_cast<std::size_t>(i)]}});
    // No face was given normals, so ensureNormals makes smooth ones from the polygons.
    return b.done(false);
}

namespace {

// A cap of a round primitive at the height, facing up or down: one polygon
// without subdivisions, else a centre point and rings of quads around its
// triangles. The rim is the ring of points given (counter-clockwise seen from +Y).
void addCap(Builder& b, const std::vector<int>& rim, double radius, double y, int subdivisions, bool up,
    double uvCentre)
{
    const int sa = static_cast<int>(rim.size());
    const Vec3 normal{0.0, up ? 1.0 : -1.0, 0.0};
    auto angle = [&](int i) { return 2.0 * kPi * i / sa; };
    auto capUv = [&](int i, double fraction) {
        // Each call adds a new uv, on a circle of radius 0.2 at most around (uvCentre, 0.75).
        // Corners that share a uv must therefore reuse the id stored in the rings.
        return b.uv(uvCentre + 0.2 * fraction * std::cos(angle(i)), 0.75 + 0.2 * fraction * std::sin(angle(i)));
    };
    // Rings from the rim inwards: ring 0 is the rim.
    std::vector<std::vector<std::pair<int, int>>> rings(1);
    for (int i = 0; i < sa; ++i)
        rings[0].emplace_back(rim[static_cast<std::size_t>(i)], capUv(i, 1.0));
    // With 3 subdivisions the inner rings lie at 2/3 and 1/3 of the radius. With 1 there are none,
    // and the fan at the end starts from the rim itself.
    for (int r = 1; r < subdivisions; ++r) {
        const double fraction = 1.0 - static_cast<double>(r) / subdivisions;
        std::vector<std::pair<int, int>> ring;
        for (int i = 0; i < sa; ++i)
            ring.emplace_back(b.point(radius * fraction * std::cos(angle(i)), y, -radius * fraction * std::sin(angle(i))),
                capUv(i, fraction));
        rings.push_back(std::move(ring));
    }
    // Callers list corners counter-clockwise seen from above. A cap that faces down reverses them,
    // so winding and normal agree.
    auto oriented = [&](std::vector<std::pair<int, int>> corners) {
        if (!up)
            std::reverse(corners.begin(), corners.end());
        b.face(corners, std::vector<Vec3>(corners.size(), normal));
    };
    if (subdivisions <= 0) {
        oriented(rings[0]);
        return;
    }
    for (std::size_t r = 0; r + 1 < rings.size(); ++r)
        for (int i = 0; i < sa; ++i) {
            const std::size_t a = static_cast<std::size_t>(i), n = static_cast<std::size_t>((i + 1) % sa);
            oriented({rings[r][a], rings[r][n], rings[r + 1][n], rings[r + 1][a]});
        }
    const std::pair<int, int> centre(b.point(0.0, y, 0.0), b.uv(uvCentre, 0.75));
    // The innermost ring closes onto the centre point with triangles, after the quads between the
    // rings.
    const auto& inner = rings.back();
    for (int i = 0; i < sa; ++i)
        oriented({inner[static_cast<std::size_t>(i)], inner[static_cast<std::size_t>((i + 1) % sa)], centre});
}

} // namespace

MeshGeometry makeCylinder(double radius, double height, int sa, int sh, int sc)
{
    sa = std::max(sa, 3);
    sh = std::max(sh, 1);
    sc = std::max(sc, 0);
    Builder b;
    // Rings of the side from the bottom up, then the caps' own points.
    for (int level = 0; level <= sh; ++level)
        for (int i = 0; i < sa; ++i) {
            const double a = 2.0 * kPi * i / sa;
            b.point(radius * std::cos(a), height * (static_cast<double>(level) / sh - 0.5), -radius * std::sin(a));
        }
    for (int level = 0; level <= sh; ++level)
        for (int i = 0; i <= sa; ++i)
            b.uv(static_cast<double>(i) / sa, 0.25 + 0.25 * level / sh);
    auto radial = [&](int i) {
        // The modulo gives the last corner of the ring exactly the normal of the first, so the
        // shading has no seam.
        const double a = 2.0 * kPi * (i % sa) / sa;
        return Vec3{std::cos(a), 0.0, -std::sin(a)};
    };
    for (int level = 0; level < sh; ++level)
        for (int i = 0; i < sa; ++i) {
            const int next = (i + 1) % sa;
            const int row = level * sa, above = (level + 1) * sa;
            // A row of uvs is one longer than a row of points. The last face of a ring thus wraps
            // its vertices to 0 while its uvs go on to u = 1.
            const int uvRow = level * (sa + 1), uvAbove = (level + 1) * (sa + 1);
            b.face({{row + i, uvRow + i}, {row + next, uvRow + i + 1}, {above + next, uvAbove + i + 1},
                       {above + i, uvAbove + i}},
                {radial(i), radial(i + 1), radial(i + 1), radial(i)});
        }
    // The caps reuse the first and last rings of the side as their rims, so they add only their
    // inner points. The edge still looks hard because the normals belong to face vertices.
    std::vector<int> bottom, top;
    for (int i = 0; i < sa; ++i) {
        bottom.push_back(i);
        top.push_back(sh * sa + i);
    }
    addCap(b, bottom, radius, -height / 2.0, sc, false, 0.25);
    addCap(b, top, radius, height / 2.0, sc, true, 0.75);
    return b.done(true);
}

MeshGeometry makeCone(double radius, double height, int sa, int sh, int sc)
{
    sa = std::max(sa, 3);
    sh = std::max(sh, 1);
    sc = std::max(sc, 0);
    Builder b;
    // Rings from the base up, narrowing to the apex.
    for (int level = 0; level < sh; ++level) {
        // With sh = 2 the rings have the full and half the radius. The level at the tip is not a
        // ring but the single apex point made afterwards.
        const double fraction = 1.0 - static_cast<double>(level) / sh;
        for (int i = 0; i < sa; ++i) {
            const double a = 2.0 * kPi * i / sa;
            b.point(radius * fraction * std::cos(a), height * (static_cast<double>(level) / sh - 0.5),
                -radius * fraction * std::sin(a));
        }
    }
    const int apex = b.point(0.0, height / 2.0, 0.0);
    for (int level = 0; level < sh; ++level)
        for (int i = 0; i <= sa; ++i)
            b.uv(static_cast<double>(i) / sa, 0.25 + 0.25 * level / sh);
    std::vector<int> apexUv;
    for (int i = 0; i < sa; ++i)
        apexUv.push_back(b.uv((i + 0.5) / sa, 0.5));
    // The side's normal leans up by the slope.
    auto slanted = [&](double i) {
        const double a = 2.0 * kPi * i / sa;
        // At right angles to the side: for radius 1 and height 2 the normal at angle 0 runs along
        // (2, 1, 0) and the side along (-1, 2, 0), whose dot product is 0.
        return normalized(Vec3{height * std::cos(a), radius, -height * std::sin(a)});
    };
    for (int level = 0; level < sh; ++level)
        for (int i = 0; i < sa; ++i) {
            const int next = (i + 1) % sa;
            const int row = level * sa;
            const int uvRow = level * (sa + 1), uvAbove = (level + 1) * (sa + 1);
            // The topmost band ends in the apex, so it is made of triangles; there is no row of
            // uvs above it, and uvAbove is used only in the bands below. The apex normal is taken
            // half a step on, in the middle of its triangle.
            if (level + 1 < sh)
                b.face({{row + i, uvRow + i}, {row + next, uvRow + i + 1}, {row + sa + next, uvAbove + i + 1},
                           {row + sa + i, uvAbove + i}},
                    {slanted(i), slanted(i + 1), slanted(i + 1), slanted(i)});
            else
                b.face({{row + i, uvRow + i}, {row + next, uvRow + i + 1}, {apex, apexUv[static_cast<std::size_t>(i)]}},
                    {slanted(i), slanted(i + 1), slanted(i + 0.5)});
        }
    std::vector<int> base;
    for (int i = 0; i < sa; ++i)
        base.push_back(i);
    addCap(b, base, radius, -height / 2.0, sc, false, 0.5);
    return b.done(true);
}

MeshGeometry makeDisc(double radius, int sides)
{
    sides = std::max(sides, 3);
    Builder b;
    std::vector<std::pair<int, int>> corners;
    for (int i = 0; i < sides; ++i) {
        const double a = 2.0 * kPi * i / sides;
        corners.emplace_back(b.point(radius * std::cos(a), 0.0, -radius * std::sin(a)),
            b.uv(0.5 + 0.5 * std::cos(a), 0.5 + 0.5 * std::sin(a)));
    }
    // A single polygon that faces +Y, whatever the number of sides.
    b.face(corners, std::vector<Vec3>(static_cast<std::size_t>(sides), Vec3{0.0, 1.0, 0.0}));
    return b.done(true);
}

// The counts below follow the builders above: the same least counts, a
// quad per grid cell, a triangle per cell at a pole or a cap's centre, and an
// undivided cap as one polygon.
long long cubeFaceVertices(int sw, int sh, int sd)
{
    // The counts are widened before they are multiplied, so the product is formed in long long and
    // not in int.
    const long long w = std::max(sw, 1), h = std::max(sh, 1), d = std::max(sd, 1);
    // Each pair of opposite sides has the same grid, four face vertices to a cell: an undivided
    // box gives 4 * 2 * 3 = 24.
    return 4 * 2 * (w * h + w * d + h * d);
}

long long planeFaceVertices(int sw, int sh) { return 4LL * std::max(sw, 1) * std::max(sh, 1); }

long long sphereFaceVertices(int sa, int sh)
{
    const long long a = std::max(sa, 3), h = std::max(sh, 2);
    // Two fans of triangles at the poles and h - 2 bands of quads: 20 by 20 gives 120 + 1440 =
    // 1560.
    return 2 * 3 * a + 4 * a * (h - 2);
}

namespace {

long long capFaceVertices(long long sides, int subdivisions)
{
    // For 20 sides, no subdivisions give one polygon of 20, one gives a fan of 60, and two give a
    // ring of quads and a fan, 80 + 60 = 140.
    return subdivisions <= 0 ? sides : 4 * sides * (subdivisions - 1) + 3 * sides;
}

} // namespace

long long cylinderFaceVertices(int sa, int sh, int sc)
{
    const long long a = std::max(sa, 3), h = std::max(sh, 1);
    return 4 * a * h + 2 * capFaceVertices(a, sc);
}

long long coneFaceVertices(int sa, int sh, int sc)
{
    const long long a = std::max(sa, 3), h = std::max(sh, 1);
    // The top band is triangles and only the base has a cap: 20 sides, one band and an undivided
    // cap give 0 + 60 + 20 = 80.
    return 4 * a * (h - 1) + 3 * a + capFaceVertices(a, sc);
}

long long discFaceVertices(int sides) { return std::max(sides, 3); }

// Splits each polygon of n corners into n quads around its centre. The old points stay where they
// are, and new ones sit at edge middles and polygon centres, so the outline does not change. An
// undivided cube goes from 8 points and 6 faces to 8 + 12 + 6 = 26 points and 24 faces.
MeshGeometry subdivide(const MeshGeometry& mesh)
{
    MeshGeometry out;
    // Copied first, so the old vertices keep their ids and the new points follow them.
    out.points = mesh.points;
    out.currentUvSet = mesh.currentUvSet;
    std::map<std::pair<int, int>, int> edgePoints;
    auto newPoint = [&](const Vec3& p) {
        out.points.insert(out.points.end(), {static_cast<float>(p[0]), static_cast<float>(p[1]), static_cast<float>(p[2])});
        return out.vertexCount() - 1;
    };
    auto edgePoint = [&](int a, int b) {
        // The smaller id comes first, so two polygons that run along an edge in opposite
        // directions find the same middle point and the mesh stays joined.
        const std::pair<int, int> key(std::min(a, b), std::max(a, b));
        auto it = edgePoints.find(key);
        if (it != edgePoints.end())
            return it->second;
        const int id = newPoint(scale(add(pointOf(mesh, a), pointOf(mesh, b)), 0.5));
        edgePoints.emplace(key, id);
        return id;
    };
    // Every set gets its counterpart up front, even one without ids, because the loop below pairs
    // the sets by index.
    for (const MeshUvSet& set : mesh.uvSets) {
        MeshUvSet copy;
        copy.name = set.name;
        out.uvSets.push_back(std::move(copy));
    }
    const std::vector<int>& offsets = mesh.offsets();
    for (int p = 0; p < mesh.polygonCount(); ++p) {
        const int first = offsets[static_cast<std::size_t>(p)];
        const int n = mesh.counts[static_cast<std::size_t>(p)];
        if (first + n > mesh.faceVertexCount())
            break;
        // Wraps in both directions: for n = 4, k = 4 gives corner 0 and k = -1 gives corner 3.
        // Adding n is needed because % keeps the sign in C++.
        auto corner = [&](int k) { return mesh.connects[static_cast<std::size_t>(first + ((k % n) + n) % n)]; };
        Vec3 centre{0.0, 0.0, 0.0};
        for (int k = 0; k < n; ++k)
            centre = add(centre, pointOf(mesh, corner(k)));
        const int face = newPoint(scale(centre, 1.0 / n));
        for (int k = 0; k < n; ++k) {
            out.counts.push_back(4);
            // Corner, middle of the edge after it, centre, middle of the edge before it: this
            // order keeps the winding of the old polygon. The uvs below are pushed in the same
            // order and must stay in step with it.
            out.connects.insert(out.connects.end(),
                {corner(k), edgePoint(corner(k), corner(k + 1)), face, edgePoint(corner(k - 1), corner(k))});
        }
        for (std::size_t s = 0; s < mesh.uvSets.size(); ++s) {
            const MeshUvSet& set = mesh.uvSets[s];
            MeshUvSet& target = out.uvSets[s];
            if (set.ids.empty())
                continue;
            auto uvAt = [&](int k) {
                const std::size_t fv = static_cast<std::size_t>(first + ((k % n) + n) % n);
                const int id = fv < set.ids.size() ? set.ids[fv] : -1;
                if (id < 0 || static_cast<std::size_t>(id) >= set.u.size() || static_cast<std::size_t>(id) >= set.v.size())
                    return std::array<double, 2>{0.0, 0.0};
                return std::array<double, 2>{set.u[static_cast<std::size_t>(id)], set.v[static_cast<std::size_t>(id)]};
            };
            std::array<double, 2> mid{0.0, 0.0};
            for (int k = 0; k < n; ++k) {
                mid[0] += uvAt(k)[0] / n;
                mid[1] += uvAt(k)[1] / n;
            }
            // Adds a fresh uv for each face vertex, so uvs are not shared between the new quads
            // even where their values are equal.
            auto push = [&](const std::array<double, 2>& uv) {
                target.u.push_back(static_cast<float>(uv[0]));
                target.v.push_back(static_cast<float>(uv[1]));
                target.ids.push_back(static_cast<int>(target.u.size()) - 1);
            };
            for (int k = 0; k < n; ++k) {
                const auto here = uvAt(k), next = uvAt(k + 1), previous = uvAt(k - 1);
                push(here);
                push({(here[0] + next[0]) / 2.0, (here[1] + next[1]) / 2.0});
                push(mid);
                push({(here[0] + previous[0]) / 2.0, (here[1] + previous[1]) / 2.0});
            }
        }
    }
    // The old normals were not copied, so smooth ones are made here; a cube with hard edges comes
    // out with smooth normals.
    out.ensureNormals();
    return out;
}

} // namespace tovra_host::detail
