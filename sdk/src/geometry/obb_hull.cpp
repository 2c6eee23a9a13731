// The geometry layer behind box fitting: incremental convex hull in space,
// monotone-chain hull in the plane, rotating calipers and Jacobi rotations.

#include "geometry/hull3.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>
#include <unordered_set>

namespace ox::tovra_sdk::ext {

namespace {

// Reduces a point set to the few corners, faces and directions that a tight box can rest on. The
// hull in space first settles how many dimensions the set spans; a flat set is projected and
// handed to the same planar chain that serves convexHull2, a solid one grows from a tetrahedron.
// That chain keeps left turns, for which cross2 is positive, so its corners run counter-clockwise,
// the order the rectangle search depends on. The functions share no state, and hulls refer to
// input points by index until convexHull2 copies out the coordinates.
double cross2(const Vec2d& o, const Vec2d& a, const Vec2d& b)
{
    return (a.x - o.x) * (b.y - o.y) - (a.y - o.y) * (b.x - o.x);
}

// Monotone chain over indices into points; corners counter-clockwise.
std::vector<int> hull2Indices(const std::vector<Vec2d>& points, double areaTolerance)
{
    // Indices are sorted instead of the points, so the result still refers to the caller's
    // numbering.
    std::vector<int> order(points.size());
    std::iota(order.begin(), order.end(), 0);
    std::sort(order.begin(), order.end(), [&](int a, int b) {
        return points[a].x < points[b].x || (points[a].x == points[b].x && points[a].y < points[b].y);
    });
    // Sorting has made exact duplicates adjacent, so unique removes them all; a repeated point
    // would otherwise form turns of zero area.
    order.erase(std::unique(order.begin(), order.end(),
                            [&](int a, int b) { return points[a] == points[b]; }),
                order.end());
    if (order.size() < 3)
        return order;

    std::vector<int> hull;
    hull.reserve(order.size() * 2);
    // Builds one side of the hull. The base index stops the second side from popping corners of
    // the first. For the unit square, the forward pass leaves (0,0), (1,0) and the backward pass
    // adds (1,1), (0,1).
    auto chain = [&](auto first, auto last) {
        const size_t base = hull.size();
        for (auto it = first; it != last; ++it) {
            while (hull.size() >= base + 2 &&
                   cross2(points[hull[hull.size() - 2]], points[hull.back()], points[*it]) <=
                       areaTolerance)
                hull.pop_back();
            hull.push_back(*it);
        }
        hull.pop_back(); // the end point starts the other chain
    };
    chain(order.begin(), order.end());
    chain(order.rbegin(), order.rend());
    return hull;
}

// A triangle and its plane: dot(n, x) - d is the signed distance of x, positive on the outer side.
// With n = (0,0,1) and d = 2, the point (0,0,5) lies 3 outside. Replaced faces are only marked
// dead, so indices into the list stay valid during an insertion.
struct Face {
    std::array<int, 3> v;
    Vec3d n;
    double d = 0.0;
    bool alive = true;
};

Face makeFace(const std::vector<Vec3d>& p, int a, int b, int c)
{
    Face f;
    f.v = {a, b, c};
    const Vec3d n = math::cross(p[b] - p[a], p[c] - p[a]);
    const double len = math::length(n);
    // A sliver's normal is noise; a zero normal keeps it out of every
    // visibility test, and the caller learns it by the zero vector.
    const double edge = std::max(math::length(p[b] - p[a]), math::length(p[c] - p[a]));
    if (len > 1e-12 * edge * edge && len > 0.0)
        f.n = n / len;
    // For a zero normal this is 0 too, so the signed distance of any finite point is exactly 0 and
    // never exceeds the tolerance.
    f.d = math::dot(f.n, p[a]);
    return f;
}

// Packs a directed edge into one key, so (1,2) and (2,1) differ: 4294967298 against 8589934593.
// The horizon search relies on that difference.
u64 edgeKey(int a, int b)
{
    return (u64(u32(a)) << 32) | u64(u32(b));
}

// Ties keep the lowest index because the comparison is strict. Starting at -1 lets a distance of 0
// count. The caller must rule out an empty set, for which the result 0 would not be a valid index.
int farthestFrom(const std::vector<Vec3d>& p, auto&& distance)
{
    int best = 0;
    double bestD = -1.0;
    for (size_t i = 0; i < p.size(); ++i) {
        const double d = distance(p[i]);
        if (d > bestD) {
            bestD = d;
            best = int(i);
        }
    }
    return best;
}

} // namespace

// Needs n of unit length: v is not normalised, and is a unit vector only because n and u are
// perpendicular units. The order u, v, n is right-handed; n = (0,0,1) gives u = (0,1,0) and v =
// (-1,0,0).
void completeBasis(const Vec3d& n, Vec3d& u, Vec3d& v)
{
    // Cross with the coordinate axis least aligned with n for a well-conditioned u.
    const double ax = std::fabs(n.x), ay = std::fabs(n.y), az = std::fabs(n.z);
    Vec3d e = ax <= ay && ax <= az ? Vec3d(1, 0, 0) : (ay <= az ? Vec3d(0, 1, 0) : Vec3d(0, 0, 1));
    u = math::normalize(math::cross(n, e));
    v = math::cross(n, u);
}

std::vector<Vec2d> convexHull2(std::vector<Vec2d> points, double areaTolerance)
{
    std::vector<Vec2d> out;
    for (int i : hull2Indices(points, areaTolerance))
        out.push_back(points[i]);
    return out;
}

// Some smallest rectangle has a side along a polygon edge, so trying each edge direction is
// enough. Fewer than two corners return the default axis and zero area.
Rect2 minAreaRect(const std::vector<Vec2d>& q)
{
    Rect2 best;
    const int h = int(q.size());
    if (h < 2)
        return best;
    if (h == 2) {
        best.axis = math::normalize(q[1] - q[0]);
        if (best.axis == Vec2d())
            best.axis = Vec2d(1.0, 0.0);
        return best;
    }

    best.area = std::numeric_limits<double>::infinity();
    // A negative right means the calipers have not been placed yet; an edge of zero length must
    // not place them, as it has no direction.
    int right = -1, top = 0, left = 0;
    auto next = [h](int i) { return i + 1 == h ? 0 : i + 1; };
    // Moves a caliper forward while the next corner lies further along dir
    // (or against it, for sign -1); the hull is convex, so one pass suffices.
    auto advance = [&](int& i, const Vec2d& dir, double sign) {
        for (int steps = 0; steps < h; ++steps) {
            const int j = next(i);
            if (sign * math::dot(q[j], dir) > sign * math::dot(q[i], dir))
                i = j;
            else
                break;
        }
    };
    for (int i = 0; i < h; ++i) {
        const Vec2d e = q[next(i)] - q[i];
        const double len = math::length(e);
        if (len == 0.0)
            continue;
        const Vec2d u = e / len;
        const Vec2d v(-u.y, u.x); // inward: the corners run counter-clockwise
        // The first usable edge scans all corners for the extremes. Later edges turn
        // counter-clockwise, so the extremes only move forward and the calipers resume from where
        // they stood.
        if (right < 0) {
            right = top = left = i;
            for (int k = 0; k < h; ++k) {
                if (math::dot(q[k], u) > math::dot(q[right], u))
                    right = k;
                if (math::dot(q[k], v) > math::dot(q[top], v))
                    top = k;
                if (math::dot(q[k], u) < math::dot(q[left], u))
                    left = k;
            }
        } else {
            advance(right, u, 1.0);
            advance(top, v, 1.0);
            advance(left, u, -1.0);
        }
        const double width = math::dot(q[right] - q[left], u);
        // The edge itself is the bottom side, so its start point stands in for a fourth caliper.
        const double height = math::dot(q[top] - q[i], v);
        const double area = width * height;
        // The strict comparison keeps the first of equal areas: a 2 by 1 rectangle gives 2 for
        // each edge and returns the direction of its first one.
        if (area < best.area) {
            best.area = area;
            best.axis = u;
        }
    }
    if (right < 0) { // every edge had zero length
        best.area = 0.0;
        best.axis = Vec2d(1.0, 0.0);
    }
    return best;
}

Hull3 convexHull3(const std::vector<Vec3d>& p, double tolerance)
{
    Hull3 hull;
    if (p.empty())
        return hull;

    // Seed: a far pair, the point farthest from their line, then the point
    // farthest from their plane; each stage that finds nothing beyond the
    // tolerance fixes the dimension.
    const int i1 = farthestFrom(p, [&](const Vec3d& x) { return math::length(x - p[0]); });
    // Searching again from i1 gives a long baseline even when p[0] lies in the middle of the set.
    // The pair need not be the farthest of all.
    const int i0 = farthestFrom(p, [&](const Vec3d& x) { return math::length(x - p[i1]); });
    const double span = math::length(p[i1] - p[i0]);
    if (span <= tolerance) {
        hull.dimension = 0;
        hull.vertices = {i0};
        return hull;
    }
    const Vec3d dir = (p[i1] - p[i0]) / span;
    const int i2 = farthestFrom(
        p, [&](const Vec3d& x) { return math::length(math::cross(x - p[i0], dir)); });
    if (math::length(math::cross(p[i2] - p[i0], dir)) <= tolerance) {
        hull.dimension = 1;
        hull.direction = dir;
        // The seed pair need not hold the extremes along dir, so both ends are searched again.
        int lo = i0, hi = i0;
        for (size_t i = 0; i < p.size(); ++i) {
            if (math::dot(p[i], dir) < math::dot(p[lo], dir))
                lo = int(i);
            if (math::dot(p[i], dir) > math::dot(p[hi], dir))
                hi = int(i);
        }
        hull.vertices = {lo, hi};
        return hull;
    }
    const Vec3d normal = math::normalize(math::cross(p[i1] - p[i0], p[i2] - p[i0]));
    const int i3 =
        farthestFrom(p, [&](const Vec3d& x) { return std::fabs(math::dot(x - p[i0], normal)); });
    if (std::fabs(math::dot(p[i3] - p[i0], normal)) <= tolerance) {
        hull.dimension = 2;
        hull.normal = normal;
        // With this v, the frame dir, v, normal is right-handed, so counter-clockwise in the plane
        // is also counter-clockwise about normal.
        const Vec3d v = math::cross(normal, dir);
        std::vector<Vec2d> flat(p.size());
        for (size_t i = 0; i < p.size(); ++i)
            flat[i] = Vec2d(math::dot(p[i] - p[i0], dir), math::dot(p[i] - p[i0], v));
        // Turns the distance into twice a triangle's area, base times height: with span 2 and
        // tolerance 0.01, a corner standing 0.01 off a base of length 2 reaches the limit of 0.02
        // and is dropped.
        hull.vertices = hull2Indices(flat, tolerance * span);
        return hull;
    }

    hull.dimension = 3;
    std::vector<Face> faces;
    // The seed's centroid lies inside the tetrahedron. A face that has it on its positive side is
    // wound inward, and swapping two corners reverses its normal.
    const Vec3d inside = (p[i0] + p[i1] + p[i2] + p[i3]) * 0.25;
    for (const std::array<int, 3>& t :
         {std::array<int, 3>{i0, i1, i2}, {i0, i1, i3}, {i0, i2, i3}, {i1, i2, i3}}) {
        Face f = makeFace(p, t[0], t[1], t[2]);
        if (math::dot(f.n, inside) - f.d > 0.0)
            f = makeFace(p, t[0], t[2], t[1]);
        faces.push_back(f);
    }

    std::vector<int> visible;
    std::unordered_set<u64> visibleEdges;
    size_t alive = faces.size();
    for (size_t k = 0; k < p.size(); ++k) {
        const int pk = int(k);
        if (pk == i0 || pk == i1 || pk == i2 || pk == i3)
            continue;
        visible.clear();
        for (size_t f = 0; f < faces.size(); ++f)
            if (faces[f].alive && math::dot(faces[f].n, p[k]) - faces[f].d > tolerance)
                visible.push_back(int(f));
        if (visible.empty())
            continue; // inside, or on the surface within tolerance

        // The horizon: edges of visible faces whose twin belongs to a face
        // that stays. Each becomes the base of a new face reaching to p[k].
        visibleEdges.clear();
        // All visible edges must be collected before any is tested, since a twin may belong to a
        // visible face that comes later.
        for (int f : visible)
            for (int e = 0; e < 3; ++e)
                visibleEdges.insert(edgeKey(faces[f].v[e], faces[f].v[(e + 1) % 3]));
        const size_t before = faces.size();
        for (int f : visible) {
            for (int e = 0; e < 3; ++e) {
                // Copies the corner indices first, as push_back may move the faces. The new face
                // keeps the direction a to b, opposite to the edge of the neighbour that stays.
                const int a = faces[f].v[e], b = faces[f].v[(e + 1) % 3];
                if (!visibleEdges.count(edgeKey(b, a)))
                    faces.push_back(makeFace(p, a, b, pk));
            }
        }
        for (int f : visible)
            faces[f].alive = false;
        // One visible face of a tetrahedron has three horizon edges, so the count goes from 4 to 4
        // - 1 + 3 = 6.
        alive = alive - visible.size() + (faces.size() - before);
        // Dead faces are dropped only once they outnumber the living by more than 64, which
        // spreads the cost. Erasing shifts indices, so it must wait until visible is no longer
        // needed.
        if (faces.size() > 2 * alive + 64) {
            std::erase_if(faces, [](const Face& f) { return !f.alive; });
        }
    }

    // Vertices are gathered from living faces alone, so a point whose faces were all replaced
    // drops out.
    std::vector<char> used(p.size(), 0);
    for (const Face& f : faces) {
        if (!f.alive)
            continue;
        hull.faces.push_back(f.v);
        hull.faceNormals.push_back(f.n);
        for (int v : f.v)
            used[v] = 1;
    }
    for (size_t i = 0; i < p.size(); ++i)
        if (used[i])
            hull.vertices.push_back(int(i));
    return hull;
}

// Rotates a towards diagonal form while applying the same rotations to v. The diagonal then holds
// the eigenvalues and the columns of v the matching vectors.
Eigen3 symmetricEigen3(const std::array<std::array<double, 3>, 3>& m)
{
    double a[3][3];
    double v[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    for (int i = 0; i < 3; ++i)
        for (int j = i; j < 3; ++j)
            a[i][j] = a[j][i] = m[i][j];

    double norm = 0.0;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            norm += a[i][j] * a[i][j];

    // Cyclic Jacobi: each rotation zeroes one off-diagonal entry; the sum of
    // their squares falls quadratically once small.
    for (int sweep = 0; sweep < 64; ++sweep) {
        // The limit is relative to the sum of squares, which rotations preserve, so it works at
        // any scale and norm needs no update.
        const double off = a[0][1] * a[0][1] + a[0][2] * a[0][2] + a[1][2] * a[1][2];
        if (off <= 1e-32 * norm || off == 0.0)
            break;
        for (int pq = 0; pq < 3; ++pq) {
            const int pI = pq == 2 ? 1 : 0;
            const int qI = pq == 0 ? 1 : 2;
            // A zero entry needs no rotation and would divide by zero in theta.
            if (a[pI][qI] == 0.0)
                continue;
            const double theta = (a[qI][qI] - a[pI][pI]) / (2.0 * a[pI][qI]);
            // Takes the smaller of the two possible rotations, at most 45 degrees. A theta of 0
            // must count as positive, or nothing would turn: equal diagonal entries 2 with
            // off-diagonal 1 give t = 1 and the eigenvalues 1 and 3.
            const double t = (theta >= 0.0 ? 1.0 : -1.0) /
                             (std::fabs(theta) + std::sqrt(theta * theta + 1.0));
            const double c = 1.0 / std::sqrt(t * t + 1.0);
            const double s = t * c;
            for (int k = 0; k < 3; ++k) { // columns p and q
                const double kp = a[k][pI], kq = a[k][qI];
                a[k][pI] = c * kp - s * kq;
                a[k][qI] = s * kp + c * kq;
            }
            for (int k = 0; k < 3; ++k) { // rows p and q
                const double pk = a[pI][k], qk = a[qI][k];
                a[pI][k] = c * pk - s * qk;
                a[qI][k] = s * pk + c * qk;
            }
            for (int k = 0; k < 3; ++k) {
                const double kp = v[k][pI], kq = v[k][qI];
                v[k][pI] = c * kp - s * kq;
                v[k][qI] = s * kp + c * kq;
            }
        }
    }

    Eigen3 out;
    for (int i = 0; i < 3; ++i) {
        out.values[i] = a[i][i];
        out.vectors[i] = math::normalize(Vec3d(v[0][i], v[1][i], v[2][i]));
    }
    return out;
}

} // namespace ox::tovra_sdk::ext
