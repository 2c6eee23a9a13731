// NURBS evaluation and tessellation, the NURBS creators' surfaces and the
// Catmull-Clark refinement of subdivision cages.
#include "scene/surfaces.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <utility>

namespace tovra_host::detail {

namespace {

constexpr double kPi = 3.14159265358979323846;
// The basis tables are fixed arrays of kMaxDegree + 1 entries, so a degree above this would write
// past them. knotFault turns such a degree away before any evaluation in tessellateSurface.
constexpr int kMaxDegree = 7;

using Vec3 = std::array<double, 3>;

Vec3 add(const Vec3& a, const Vec3& b) { return {a[0] + b[0], a[1] + b[1], a[2] + b[2]}; }
Vec3 sub(const Vec3& a, const Vec3& b) { return {a[0] - b[0], a[1] - b[1], a[2] - b[2]}; }
Vec3 scale(const Vec3& a, double s) { return {a[0] * s, a[1] * s, a[2] * s}; }
double dot(const Vec3& a, const Vec3& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
Vec3 cross(const Vec3& a, const Vec3& b)
{
    return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}

// Returns an empty string when the direction is sound, otherwise the end of a sentence about the
// surface. The order of the checks matters: the knots are indexed by degree and cvs only after
// both and the list's length have passed.
std::string knotFault(const char* direction, int degree, int cvs, const std::vector<double>& knots)
{
    const std::string d(direction);
    if (degree < 1 || degree > kMaxDegree)
        return "its degree in " + d + " is " + std::to_string(degree) + " (1 to " + std::to_string(kMaxDegree)
            + " are possible)";
    if (cvs < degree + 1)
        return "it has " + std::to_string(cvs) + " control vertices in " + d + ", fewer than degree + 1";
    // The knot list leaves out the first and last knot of the textbook form, so it holds cvs +
    // degree - 1 values. A cubic with 4 control vertices has 6 knots, not 8.
    if (knots.size() != static_cast<std::size_t>(cvs + degree - 1))
        return "it has " + std::to_string(knots.size()) + " knots in " + d + " where its control vertices and degree "
            "need " + std::to_string(cvs + degree - 1);
    for (std::size_t i = 0; i < knots.size(); ++i) {
        // This has to come before the order check, because comparing with a NaN gives false and
        // would let it through as if the knots were in order.
        if (!std::isfinite(knots[i]))
            return "a knot in " + d + " is not a number";
        if (i > 0 && knots[i] < knots[i - 1])
            return "its knots in " + d + " decrease";
    }
    // The surface is defined from knot degree - 1 to knot cvs - 1. Requiring a width here
    // guarantees findSpan a span to stop at and keeps the UV division in tessellateSurface away
    // from zero.
    if (!(knots[static_cast<std::size_t>(degree - 1)] < knots[static_cast<std::size_t>(cvs - 1)]))
        return "its knots in " + d + " leave no parameter range";
    return {};
}

// The knot span holding t, as an index into the host's knot list plus one
// (the full list's index): the last span with a width when t is at the end.
int findSpan(const std::vector<double>& knots, int degree, int cvs, double t)
{
    // Index i of the full list is entry i - 1 here. The clamp repeats the first and last knots,
    // which stand in for the two that the host's list omits.
    auto full = [&](int i) {
        return knots[static_cast<std::size_t>(std::clamp(i - 1, 0, static_cast<int>(knots.size()) - 1))];
    };
    // Starts at the last span of the range and walks down past spans of no width. With degree 2, 5
    // control vertices and knots 0 0 1 1 2 2 it stays at 4, the span from 1 to 2, which also
    // serves t = 2.
    int span = cvs - 1;
    while (span > degree && !(full(span) < full(span + 1)))
        --span;
    if (t >= full(span + 1))
        return span;
    // The last span that starts at or before t.
    int low = degree, high = span;
    // A repeated knot resolves to the last span that starts there, so an empty span is not chosen.
    // With knots 0 0 1 1 2 2 and degree 2, t = 1 gives span 4 and skips the empty span 3, while t
    // = 0.5 gives span 2.
    while (low < high) {
        // Rounding up is needed for the search to end: with high = low + 1, rounding down would
        // give middle = low and low = middle would change nothing.
        const int middle = (low + high + 1) / 2;
        if (full(middle) <= t)
            low = middle;
        else
            high = middle - 1;
    }
    return low;
}

// The degree + 1 basis functions that do not vanish on the span, and their
// derivatives (the recurrence of Cox and de Boor).
void basisFunctions(const std::vector<double>& knots, int span, int degree, double t, double* values,
    double* derivatives)
{
    auto full = [&](int i) {
        return knots[static_cast<std::size_t>(std::clamp(i - 1, 0, static_cast<int>(knots.size()) - 1))];
    };
    // One table serves two purposes. Entry [r][j] with r <= j is the basis function r of degree j,
    // and entry [j][r] with r < j is the knot difference it was divided by, kept for the
    // derivatives.
    double table[kMaxDegree + 1][kMaxDegree + 1] = {};
    double left[kMaxDegree + 1] = {};
    double right[kMaxDegree + 1] = {};
    table[0][0] = 1.0;
    for (int j = 1; j <= degree; ++j) {
        left[j] = t - full(span + 1 - j);
        right[j] = full(span + j) - t;
        double saved = 0.0;
        // Each pass raises the degree by one, and saved carries the part of one function that
        // belongs to its neighbour. Every divisor spans at least the current knot span, so a span
        // with a width, as findSpan picks, keeps the division away from zero.
        for (int r = 0; r < j; ++r) {
            // Lower triangle: knot differences; upper: the basis functions.
            table[j][r] = right[r + 1] + left[j - r];
            const double temp = table[r][j - 1] / table[j][r];
            table[r][j] = saved + right[r + 1] * temp;
            saved = left[j - r] * temp;
        }
        table[j][j] = saved;
    }
    for (int r = 0; r <= degree; ++r) {
        values[r] = table[r][degree];
        // A derivative is the degree times the difference of two functions one degree lower, each
        // over its knot difference. The tests on r drop the missing neighbour at either end. For
        // degree 1 on a span from 0 to 2 at t = 0.5, the values are 0.75 and 0.25 and the
        // derivatives -0.5 and 0.5.
        const double before = r > 0 && table[degree][r - 1] != 0.0 ? table[r - 1][degree - 1] / table[degree][r - 1]
                                                                    : 0.0;
        const double after = r < degree && table[degree][r] != 0.0 ? table[r][degree - 1] / table[degree][r] : 0.0;
        derivatives[r] = degree * (before - after);
    }
}

// The position and its first derivatives by u and v, after the division by the weight. The
// derivatives are not unit length and one can be zero where an edge collapses.
struct Derivatives {
    Vec3 point;
    Vec3 du;
    Vec3 dv;
};

// Expects a surface that passes fault() and parameters inside its range, since neither is checked
// here. Only the (degreeU + 1) by (degreeV + 1) control vertices that affect the spans are
// visited.
Derivatives surfaceDerivatives(const NurbsGeometry& s, double u, double v)
{
    const int spanU = findSpan(s.knotsU, s.degreeU, s.cvsU, u);
    const int spanV = findSpan(s.knotsV, s.degreeV, s.cvsV, v);
    double nu[kMaxDegree + 1], dnu[kMaxDegree + 1], nv[kMaxDegree + 1], dnv[kMaxDegree + 1];
    basisFunctions(s.knotsU, spanU, s.degreeU, u, nu, dnu);
    basisFunctions(s.knotsV, spanV, s.degreeV, v, nv, dnv);
    // Homogeneous sums: A = sum N w P and W = sum N w, with their derivatives.
    Vec3 a{}, au{}, av{};
    double w = 0.0, wu = 0.0, wv = 0.0;
    for (int i = 0; i <= s.degreeU; ++i) {
        // The functions that do not vanish on a span belong to control vertices span - degree to
        // span, so degree 2 on span 4 reads rows 2, 3 and 4. Rows run along u, and each holds cvsV
        // consecutive vertices.
        const int row = spanU - s.degreeU + i;
        for (int j = 0; j <= s.degreeV; ++j) {
            const int column = spanV - s.degreeV + j;
            const auto& cv = s.cvs[static_cast<std::size_t>(row) * static_cast<std::size_t>(s.cvsV)
                + static_cast<std::size_t>(column)];
            const double weight = s.rational ? cv[3] : 1.0;
            // Control vertices are stored as plain positions beside their weight, so the product
            // is formed here. Storing them already multiplied would apply the weight twice.
            const Vec3 p = scale({cv[0], cv[1], cv[2]}, weight);
            const double b = nu[i] * nv[j], bu = dnu[i] * nv[j], bv = nu[i] * dnv[j];
            a = add(a, scale(p, b));
            au = add(au, scale(p, bu));
            av = add(av, scale(p, bv));
            w += b * weight;
            wu += bu * weight;
            wv += bv * weight;
        }
    }
    const Vec3 point = scale(a, 1.0 / w);
    // The quotient rule for S = A / W: the derivative is (A' - S W') / W. Without the W' term the
    // tangents of a rational surface, and so its normals, would be wrong.
    return {point, scale(sub(au, scale(point, wu)), 1.0 / w), scale(sub(av, scale(point, wv)), 1.0 / w)};
}

} // namespace

std::string NurbsGeometry::fault() const
{
    if (cvsU <= 0 || cvsV <= 0 || cvs.empty())
        return "it has no control vertices";
    // The product is taken in 64 bits, so large declared counts cannot overflow int and match the
    // real count by accident.
    if (static_cast<long long>(cvsU) * cvsV != static_cast<long long>(cvs.size()))
        return "it has " + std::to_string(cvs.size()) + " control vertices where " + std::to_string(cvsU) + " by "
            + std::to_string(cvsV) + " are declared";
    if (formU < 0 || formU > 2 || formV < 0 || formV > 2)
        return "its form is not open, closed or periodic";
    std::string fault = knotFault("u", degreeU, cvsU, knotsU);
    if (fault.empty())
        fault = knotFault("v", degreeV, cvsV, knotsV);
    if (!fault.empty())
        return fault;
    for (const auto& cv : cvs) {
        if (!std::isfinite(cv[0]) || !std::isfinite(cv[1]) || !std::isfinite(cv[2]) || !std::isfinite(cv[3]))
            return "a control vertex is not a number";
        // Positive weights keep the sum that surfaceDerivatives divides by above zero. The weight
        // of a surface that is not rational only has to be finite, as it is not used.
        if (rational && !(cv[3] > 0.0))
            return "a control vertex has a weight that is not positive";
    }
    return {};
}

// Parameters outside the range are clamped to it rather than refused. The surface itself is not
// validated, so a caller must have had an empty fault() first.
SurfaceSample evaluateSurface(const NurbsGeometry& s, double u, double v)
{
    u = std::clamp(u, s.startU(), s.endU());
    v = std::clamp(v, s.startV(), s.endV());
    const Derivatives d = surfaceDerivatives(s, u, v);
    Vec3 n = cross(d.du, d.dv);
    const double size = std::sqrt(dot(d.du, d.du) * dot(d.dv, d.dv));
    // The length of the cross product over the product of the tangent lengths is the sine of the
    // angle between them, so the test does not depend on the size of the model. It catches a zero
    // tangent as well as two parallel ones.
    if (!(std::sqrt(dot(n, n)) > 1.0e-9 * size) || size == 0.0) {
        // A collapsed edge: the normal a step inside the range.
        const double stepU = 1.0e-4 * (s.endU() - s.startU()), stepV = 1.0e-4 * (s.endV() - s.startV());
        // The step turns back when it would leave the range: on 0 to 4 it is 0.0004, so u = 4 is
        // sampled at 3.9996. Only the normal comes from there; the point returned is still the one
        // at u and v.
        const double inU = u + (u + stepU <= s.endU() ? stepU : -stepU);
        const double inV = v + (v + stepV <= s.endV() ? stepV : -stepV);
        const Derivatives near = surfaceDerivatives(s, inU, inV);
        n = cross(near.du, near.dv);
    }
    const double length = std::sqrt(dot(n, n));
    // If the shifted sample has no normal either, straight up along y is returned, so the result
    // is a unit vector and not a division by zero.
    return {d.point, length > 0.0 ? scale(n, 1.0 / length) : Vec3{0.0, 1.0, 0.0}};
}

namespace {

// The parameters of one direction's grid lines.
std::vector<double> gridLines(const std::vector<double>& knots, int degree, int cvs, int isoparm, int number)
{
    // A number below 1 counts as 1, so there are at least two lines. gridLineCount applies the
    // same rule and must be changed along with this function.
    const int steps = std::max(number, 1);
    const double start = knots[static_cast<std::size_t>(degree - 1)], end = knots[static_cast<std::size_t>(cvs - 1)];
    std::vector<double> lines{start};
    auto cut = [&](double from, double to) {
        // The last line of a stretch is set to its end exactly. Rounding in the interpolation
        // could otherwise miss the range's end, and with it the match at a seam.
        for (int k = 1; k <= steps; ++k)
            lines.push_back(k == steps ? to : from + (to - from) * k / steps);
    };
    // With 3 the number applies to each knot span, otherwise to the whole range. For spans 0 to 1
    // and 1 to 3 and a number of 2, the lines are 0, 0.5, 1, 2, 3, against 0, 1.5, 3 for the whole
    // range.
    if (isoparm == 3) {
        for (int i = degree - 1; i < cvs - 1; ++i) {
            const double from = knots[static_cast<std::size_t>(i)], to = knots[static_cast<std::size_t>(i + 1)];
            // Repeated knots make spans of no width, and cutting those would give several lines at
            // the same parameter.
            if (to > from)
                cut(from, to);
        }
    } else {
        cut(start, end);
    }
    return lines;
}

// The number of lines the grid would have, without making it.
long long gridLineCount(const std::vector<double>& knots, int degree, int cvs, int isoparm, int number)
{
    const long long steps = std::max(number, 1);
    if (isoparm != 3)
        return steps + 1;
    long long spans = 0;
    for (int i = degree - 1; i < cvs - 1; ++i)
        spans += knots[static_cast<std::size_t>(i + 1)] > knots[static_cast<std::size_t>(i)] ? 1 : 0;
    // Each span adds its steps and shares its first line with the span before, hence the single
    // extra one: 2 spans of 2 steps make 5 lines.
    return spans * steps + 1;
}

bool near(const Vec3& a, const Vec3& b, double tolerance)
{
    const Vec3 d = sub(a, b);
    return dot(d, d) <= tolerance * tolerance;
}

} // namespace

// On failure it returns false with the reason in error and leaves out untouched. On success error
// is empty and whatever out held before is replaced.
bool tessellateSurface(const NurbsGeometry& s, const TessellationSettings& settings, MeshGeometry& out,
    std::string& error)
{
    error = s.fault();
    if (!error.empty())
        return false;
    const long long linesU = gridLineCount(s.knotsU, s.degreeU, s.cvsU, settings.isoparmU, settings.numberU);
    const long long linesV = gridLineCount(s.knotsV, s.degreeV, s.cvsV, settings.isoparmV, settings.numberV);
    // The limit is tested on counts alone, before the grid is allocated. It applies to grid
    // points, so a surface whose seams and poles would merge many of them is still measured by the
    // full grid.
    if (linesU * linesV > kMaxTessellationVertices) {
        error = "its tessellation would make " + std::to_string(linesU * linesV) + " vertices (at most "
            + std::to_string(kMaxTessellationVertices) + ")";
        return false;
    }
    const std::vector<double> us = gridLines(s.knotsU, s.degreeU, s.cvsU, settings.isoparmU, settings.numberU);
    const std::vector<double> vs = gridLines(s.knotsV, s.degreeV, s.cvsV, settings.isoparmV, settings.numberV);
    const std::size_t nu = us.size(), nv = vs.size();
    std::vector<SurfaceSample> grid(nu * nv);
    double extent = 0.0;
    for (const auto& cv : s.cvs)
        extent = std::max({extent, std::fabs(cv[0]), std::fabs(cv[1]), std::fabs(cv[2])});
    // The tolerance grows with the largest coordinate, and the added 1 keeps it above zero for a
    // tiny surface or one at the origin. Coordinates up to 99 give 1e-7.
    const double tolerance = 1.0e-9 * (extent + 1.0);
    for (std::size_t i = 0; i < nu; ++i)
        for (std::size_t j = 0; j < nv; ++j)
            grid[i * nv + j] = evaluateSurface(s, us[i], vs[j]);

    // Each grid point's vertex: a seam or a collapsed row shares one.
    std::vector<int> vertexOf(nu * nv, -1);
    auto at = [&](std::size_t i, std::size_t j) { return grid[i * nv + j].point; };
    // A row or column counts as collapsed when all its points lie within the tolerance of its
    // first one, as at the pole of a sphere. The inner loops stop at the first point that does
    // not.
    std::vector<bool> rowCollapsed(nu, true), columnCollapsed(nv, true);
    for (std::size_t i = 0; i < nu; ++i)
        for (std::size_t j = 1; j < nv && rowCollapsed[i]; ++j)
            rowCollapsed[i] = near(at(i, j), at(i, 0), tolerance);
    for (std::size_t j = 0; j < nv; ++j)
        for (std::size_t i = 1; i < nu && columnCollapsed[j]; ++i)
            columnCollapsed[j] = near(at(i, j), at(0, j), tolerance);
    out = MeshGeometry();
    for (std::size_t i = 0; i < nu; ++i)
        for (std::size_t j = 0; j < nv; ++j) {
            // Points are visited row by row, so the first entry of a row or column already has its
            // vertex when a later point borrows it. A sphere on a 3 by 5 grid gets 6 vertices: one
            // per pole and 4 between, the fifth column reusing the first.
            int& vertex = vertexOf[i * nv + j];
            if (rowCollapsed[i] && j > 0)
                vertex = vertexOf[i * nv];
            else if (columnCollapsed[j] && i > 0)
                vertex = vertexOf[j];
            else if (s.formV != 0 && j == nv - 1 && near(at(i, j), at(i, 0), tolerance))
                vertex = vertexOf[i * nv];
            else if (s.formU != 0 && i == nu - 1 && near(at(i, j), at(0, j), tolerance))
                vertex = vertexOf[j];
            if (vertex >= 0)
                continue;
            // The count is read before the point is appended, so it is the index the new vertex
            // will have. Points and normals grow together, which lets a face use one index for
            // both.
            vertex = out.vertexCount();
            const SurfaceSample& sample = grid[i * nv + j];
            for (int c = 0; c < 3; ++c) {
                out.points.push_back(static_cast<float>(sample.point[static_cast<std::size_t>(c)]));
                out.normals.push_back(static_cast<float>(sample.normal[static_cast<std::size_t>(c)]));
            }
        }

    // UVs are kept per grid point, not per vertex. Points merged at a seam therefore keep their
    // own values, 0 on one side and 1 on the other, and the texture does not run backwards across
    // the last column.
    MeshUvSet uvs;
    uvs.name = "map1";
    for (std::size_t i = 0; i < nu; ++i)
        for (std::size_t j = 0; j < nv; ++j) {
            uvs.u.push_back(static_cast<float>((us[i] - us.front()) / (us.back() - us.front())));
            uvs.v.push_back(static_cast<float>((vs[j] - vs.front()) / (vs.back() - vs.front())));
        }
    // Corners of one face as grid points, repeated vertices left out.
    auto emit = [&](std::initializer_list<std::size_t> corners) {
        std::vector<std::size_t> kept;
        for (std::size_t g : corners) {
            const int vertex = vertexOf[g];
            // The comparison is by vertex, not by grid point, because the corners of a cell at a
            // pole are different grid points sharing one vertex. Fewer than three distinct
            // vertices make no face.
            const bool repeated = std::any_of(kept.begin(), kept.end(), [&](std::size_t k) { return vertexOf[k] == vertex; });
            if (!repeated)
                kept.push_back(g);
        }
        if (kept.size() < 3)
            return;
        out.counts.push_back(static_cast<int>(kept.size()));
        for (std::size_t g : kept) {
            out.connects.push_back(vertexOf[g]);
            out.normalIds.push_back(vertexOf[g]);
            uvs.ids.push_back(static_cast<int>(g));
        }
    };
    for (std::size_t i = 0; i + 1 < nu; ++i)
        for (std::size_t j = 0; j + 1 < nv; ++j) {
            // The order a, b, c, d steps along u and then v, so faces wind around du x dv, the
            // direction evaluateSurface uses for the normals. Reversing it would set the two
            // against each other.
            const std::size_t a = i * nv + j, b = (i + 1) * nv + j, c = (i + 1) * nv + j + 1, d = i * nv + j + 1;
            // An output of 1 keeps each cell whole, though a cell at a collapsed row still comes
            // out as a triangle.
            if (settings.output == 1) {
                emit({a, b, c, d});
                continue;
            }
            const Vec3 ac = sub(grid[c].point, grid[a].point), bd = sub(grid[d].point, grid[b].point);
            // The cell is cut along its shorter diagonal when edgeSwap is set, and from a to c on
            // a tie or without it. At a pole either cut leaves one triangle, since emit drops the
            // other.
            if (settings.edgeSwap && dot(bd, bd) < dot(ac, ac)) {
                emit({a, b, d});
                emit({b, c, d});
            } else {
                emit({a, b, c});
                emit({a, c, d});
            }
        }
    // The set is moved only after the last face, because emit appends to uvs.ids through a
    // reference.
    out.uvSets.push_back(std::move(uvs));
    out.rememberNormalsChecked();
    return true;
}

NurbsGeometry makeNurbsSphere(double radius, int sections, int spans)
{
    // An arc must turn less than 180 degrees, or the cosine of half its angle reaches zero and is
    // divided by. Two sections around, or one span from pole to pole, would be exactly 180.
    sections = std::max(sections, 3);
    spans = std::max(spans, 2);
    // One circle of rational quadratic arcs: 2n + 1 points (x, y) with weights.
    auto arcs = [](int n, double from, double to) {
        std::vector<std::array<double, 3>> points;
        // The middle control point of an arc is where the end tangents meet, at 1 / cos(step / 2)
        // from the centre, with that cosine as its weight. A quarter arc from 0 degrees has it at
        // (1, 1) with weight 0.7071, which makes the curve an exact circle.
        const double step = (to - from) / n, middle = std::cos(step / 2.0);
        for (int k = 0; k < n; ++k) {
            const double a = from + step * k;
            points.push_back({std::cos(a), std::sin(a), 1.0});
            points.push_back({std::cos(a + step / 2.0) / middle, std::sin(a + step / 2.0) / middle, middle});
        }
        points.push_back({std::cos(to), std::sin(to), 1.0});
        return points;
    };
    // Each knot is doubled, which for degree 2 makes the curve pass through the joints between
    // arcs. Two arcs give 0 0 1 1 2 2, the 6 knots that 5 control points need.
    auto knots = [](int n) {
        std::vector<double> k;
        for (int i = 0; i <= n; ++i)
            k.insert(k.end(), {static_cast<double>(i), static_cast<double>(i)});
        return k;
    };
    // u runs along a meridian from the lower pole to the upper, v around the axis.
    const auto meridian = arcs(spans, -kPi / 2.0, kPi / 2.0);
    // The circle's last point repeats its first up to rounding. Together with formV = 1 this lets
    // tessellateSurface merge the seam.
    const auto circle = arcs(sections, 0.0, 2.0 * kPi);
    NurbsGeometry s;
    s.degreeU = s.degreeV = 2;
    s.formU = 0;
    s.formV = 1;
    s.rational = true;
    s.cvsU = static_cast<int>(meridian.size());
    s.cvsV = static_cast<int>(circle.size());
    s.knotsU = knots(spans);
    s.knotsV = knots(sections);
    for (const auto& m : meridian)
        for (const auto& c : circle) {
            // The meridian's x is the radius of the ring at that height. Positions stay unweighted
            // and the two weights are multiplied. Running v from x towards z makes du x dv point
            // outwards.
            const double ring = radius * m[0];
            s.cvs.push_back({ring * c[0], radius * m[1], ring * c[1], m[2] * c[2]});
        }
    return s;
}

NurbsGeometry makeNurbsPlane(double width, double lengthRatio, int patchesU, int patchesV, int degree)
{
    degree = std::clamp(degree, 1, 7);
    patchesU = std::max(patchesU, 1);
    patchesV = std::max(patchesV, 1);
    // Clamped uniform knots; the control vertices stand at the averages of
    // their degree knots, which makes the surface linear in its parameters.
    auto knots = [degree](int patches) {
        // The end knots are repeated degree times in all, so the surface reaches its border
        // control vertices. Degree 3 with 2 patches gives 0 0 0 1 2 2 2, the 7 knots for 5 control
        // vertices.
        std::vector<double> k(static_cast<std::size_t>(degree - 1), 0.0);
        for (int i = 0; i <= patches; ++i)
            k.push_back(i);
        k.insert(k.end(), static_cast<std::size_t>(degree - 1), static_cast<double>(patches));
        return k;
    };
    // For the knots 0 0 0 1 2 2 2 and degree 3 the averages are 0, 1/3, 1, 5/3 and 2. Evenly
    // spaced control vertices would bunch the parameters near the borders.
    auto averages = [degree](const std::vector<double>& k, int cvs) {
        std::vector<double> g;
        for (int i = 0; i < cvs; ++i) {
            double sum = 0.0;
            for (int j = 0; j < degree; ++j)
                sum += k[static_cast<std::size_t>(i + j)];
            g.push_back(sum / degree);
        }
        return g;
    };
    NurbsGeometry s;
    s.degreeU = s.degreeV = degree;
    s.cvsU = patchesU + degree;
    s.cvsV = patchesV + degree;
    s.knotsU = knots(patchesU);
    s.knotsV = knots(patchesV);
    const double length = width * lengthRatio;
    const std::vector<double> gu = averages(s.knotsU, s.cvsU), gv = averages(s.knotsV, s.cvsV);
    // u along x, v along -z: dS/du x dS/dv points up.
    for (double a : gu)
        for (double b : gv)
            s.cvs.push_back({width * (a / patchesU - 0.5), 0.0, length * (0.5 - b / patchesV), 1.0});
    return s;
}

// Takes the faces from subdivide and then moves the points to their Catmull-Clark positions. It
// relies on subdivide keeping the cage's vertices first under their own indices and writing each
// polygon's quads in corner order.
MeshGeometry refineCage(const MeshGeometry& cage)
{
    MeshGeometry out = subdivide(cage);
    const int vertices = cage.vertexCount();
    // Positions are read from the cage and not from out, so points already moved do not affect the
    // ones still to come.
    auto pointOf = [&](int v) {
        const float* p = &cage.points[static_cast<std::size_t>(v) * 3];
        return Vec3{p[0], p[1], p[2]};
    };
    auto set = [&](int v, const Vec3& p) {
        for (int c = 0; c < 3; ++c)
            out.points[static_cast<std::size_t>(v) * 3 + static_cast<std::size_t>(c)] = static_cast<float>(p[static_cast<std::size_t>(c)]);
    };
    struct Edge {
        std::vector<int> faces;
        int point = -1;
    };
    std::map<std::pair<int, int>, Edge> edges;
    std::vector<Vec3> facePoints;
    std::vector<std::vector<int>> vertexFaces(static_cast<std::size_t>(vertices));
    const std::vector<int>& offsets = cage.offsets();
    int quad = 0;
    for (int p = 0; p < cage.polygonCount(); ++p) {
        const int first = offsets[static_cast<std::size_t>(p)], n = cage.counts[static_cast<std::size_t>(p)];
        Vec3 centre{};
        for (int k = 0; k < n; ++k)
            centre = add(centre, pointOf(cage.connects[static_cast<std::size_t>(first + k)]));
        facePoints.push_back(scale(centre, 1.0 / n));
        // The refinement made n quads of this polygon: (corner, edge point, face point, edge point).
        for (int k = 0; k < n; ++k, ++quad) {
            const int a = cage.connects[static_cast<std::size_t>(first + k)];
            const int b = cage.connects[static_cast<std::size_t>(first + (k + 1) % n)];
            // The smaller index comes first in the key, so two polygons that run along an edge in
            // opposite directions find the same entry and both land in its face list.
            Edge& e = edges[{std::min(a, b), std::max(a, b)}];
            e.faces.push_back(p);
            e.point = out.connects[static_cast<std::size_t>(quad) * 4 + 1];
            set(out.connects[static_cast<std::size_t>(quad) * 4 + 2], facePoints.back());
            vertexFaces[static_cast<std::size_t>(a)].push_back(p);
        }
    }
    std::vector<Vec3> midSums(static_cast<std::size_t>(vertices), Vec3{});
    std::vector<int> valence(static_cast<std::size_t>(vertices), 0);
    std::vector<std::vector<int>> boundaryNeighbours(static_cast<std::size_t>(vertices));
    for (const auto& [key, e] : edges) {
        const Vec3 a = pointOf(key.first), b = pointOf(key.second);
        const Vec3 middle = scale(add(a, b), 0.5);
        // An edge between two faces takes the average of its ends and both face points. On a cube
        // from -1 to 1, the edge from (1, 1, -1) to (1, 1, 1) gives (0.75, 0.75, 0). With one
        // face, or more than two, the midpoint is used.
        if (e.faces.size() == 2)
            set(e.point, scale(add(add(a, b), add(facePoints[static_cast<std::size_t>(e.faces[0])],
                                                  facePoints[static_cast<std::size_t>(e.faces[1])])),
                0.25));
        else
            set(e.point, middle);
        for (int v : {key.first, key.second}) {
            midSums[static_cast<std::size_t>(v)] = add(midSums[static_cast<std::size_t>(v)], middle);
            ++valence[static_cast<std::size_t>(v)];
            // Only edges with a single face are borders; one shared by three or more is not
            // recorded here.
            if (e.faces.size() == 1)
                boundaryNeighbours[static_cast<std::size_t>(v)].push_back(v == key.first ? key.second : key.first);
        }
    }
    for (int v = 0; v < vertices; ++v) {
        const std::size_t i = static_cast<std::size_t>(v);
        const Vec3 p = pointOf(v);
        if (!boundaryNeighbours[i].empty()) {
            // A border vertex follows its border alone: 6/8 of itself and 1/8 of each neighbour
            // along it. Corner (0, 0) with neighbours (1, 0) and (0, 1) moves to (0.125, 0.125).
            // With any other number of border edges it stays where subdivide put it.
            if (boundaryNeighbours[i].size() == 2)
                set(v, scale(add(scale(p, 6.0), add(pointOf(boundaryNeighbours[i][0]), pointOf(boundaryNeighbours[i][1]))),
                    0.125));
            continue;
        }
        const int n = valence[i];
        if (n < 3 || vertexFaces[i].empty())
            continue;
        Vec3 q{};
        for (int f : vertexFaces[i])
            q = add(q, facePoints[static_cast<std::size_t>(f)]);
        q = scale(q, 1.0 / static_cast<double>(vertexFaces[i].size()));
        // The inner vertex becomes (Q + 2R + (n - 3)P) / n, with Q the mean face point, R the mean
        // edge midpoint and n the number of edges. The cube corner (1, 1, 1) has Q = 1/3 and R =
        // 2/3 on each axis and moves to 5/9.
        const Vec3 r = scale(midSums[i], 1.0 / n);
        set(v, scale(add(add(q, scale(r, 2.0)), scale(p, n - 3.0)), 1.0 / n));
    }
    // The normals that came with subdivide belong to the positions before the move, so they are
    // dropped and ensureNormals runs only once every point is in place.
    out.normals.clear();
    out.normalIds.clear();
    out.normalsChecked = false;
    out.ensureNormals();
    return out;
}

} // namespace tovra_host::detail
