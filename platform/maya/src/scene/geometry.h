#pragma once
// Polygon mesh data behind mesh nodes and mesh-data objects, and the poly
// creators that make it. Private to the library.
#include <array>
#include <string>
#include <vector>

namespace tovra_host::detail {

struct MeshUvSet {
    std::string name;
    std::vector<float> u;
    std::vector<float> v;
    // One uv id per face-vertex (-1 where a face-vertex has none); empty while unassigned.
    std::vector<int> ids;
};

struct MeshGeometry {
    // Three floats per vertex.
    std::vector<float> points;
    std::vector<int> counts;
    std::vector<int> connects;
    // Three floats per normal, and one normal id per face-vertex. Empty until
    // computed or set; computed normals are the vertices' smooth normals.
    std::vector<float> normals;
    std::vector<int> normalIds;
    std::vector<MeshUvSet> uvSets;
    int currentUvSet = 0;
    // Three ints per edge (v0, v1, hard) as a scene file gave them; empty
    // when the mesh was made otherwise (the writer then derives them).
    std::vector<int> edges;
    // What offsets() and ensureNormals() keep between calls.
    mutable std::vector<int> offsetCache;
    std::size_t checkedNormalIds = 0;
    std::size_t checkedNormals = 0;
    std::size_t checkedConnects = 0;
    bool normalsChecked = false;

    int vertexCount() const { return static_cast<int>(points.size() / 3); }
    int polygonCount() const { return static_cast<int>(counts.size()); }
    int faceVertexCount() const { return static_cast<int>(connects.size()); }
    // The first face-vertex of every polygon, and the total at the end. Kept
    // between calls, so that per-polygon queries cost no walk of the mesh;
    // made again when the counts no longer match it (counts are only ever
    // filled into a new geometry).
    const std::vector<int>& offsets() const;
    // True when the counts match the vertex list and every id is a vertex.
    bool consistent() const;
    // Fills normals and ids when they are missing or no longer match the topology.
    void ensureNormals();
    void rememberNormalsChecked()
    {
        normalsChecked = true;
        checkedNormalIds = normalIds.size();
        checkedNormals = normals.size();
        checkedConnects = connects.size();
    }
    const MeshUvSet* uvSet(const std::string& name) const;
    MeshUvSet* uvSet(const std::string& name);
};

// Per-corner tangent of one uv set: one (x, y, z) per face-vertex, from the
// uv gradient of the polygon's first triangle, orthogonal to the normal.
std::vector<std::array<float, 3>> faceVertexTangents(const MeshGeometry& mesh, const MeshUvSet& set, bool binormal);

// The poly creators' meshes. Sizes follow the creator's attributes; every
// mesh has the uv set "map1".
MeshGeometry makeCube(double width, double height, double depth, int subdivisionsWidth = 1,
    int subdivisionsHeight = 1, int subdivisionsDepth = 1);
MeshGeometry makePlane(double width, double height, int subdivisionsWidth, int subdivisionsHeight);
MeshGeometry makeSphere(double radius, int subdivisionsAxis, int subdivisionsHeight);
// Caps without subdivisions are one polygon each; with them, rings around a centre point.
MeshGeometry makeCylinder(double radius, double height, int subdivisionsAxis, int subdivisionsHeight = 1,
    int subdivisionsCaps = 0);
MeshGeometry makeCone(double radius, double height, int subdivisionsAxis, int subdivisionsHeight = 1,
    int subdivisionsCap = 0);
MeshGeometry makeDisc(double radius, int sides);
// The most subdivisions a creator makes along one of its counts; a larger
// count is held to it.
constexpr int kMaxCreatorSubdivisions = 1000;
// The face-vertices of the creators' meshes for the same counts, found
// without making them: the longest list of each (every vertex, edge and uv
// lies on a face), which decides whether a scene file can hold the mesh.
long long cubeFaceVertices(int subdivisionsWidth, int subdivisionsHeight, int subdivisionsDepth);
long long planeFaceVertices(int subdivisionsWidth, int subdivisionsHeight);
long long sphereFaceVertices(int subdivisionsAxis, int subdivisionsHeight);
long long cylinderFaceVertices(int subdivisionsAxis, int subdivisionsHeight, int subdivisionsCaps);
long long coneFaceVertices(int subdivisionsAxis, int subdivisionsHeight, int subdivisionsCap);
long long discFaceVertices(int sides);

// One step of smoothing: every polygon of n vertices becomes n quads (face
// point, edge points, corner), uvs split the same way; positions are the
// linear ones.
MeshGeometry subdivide(const MeshGeometry& mesh);

} // namespace tovra_host::detail
