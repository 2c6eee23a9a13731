#pragma once
// Tangent-space generation for polygon meshes: one tangent and handedness
// sign per face corner, computed the way the MikkTSpace tangent space is
// defined, so that normal maps baked by other tools shade identically here.
//
// The caller describes the mesh through a table of operations and receives
// the results through one or both setters. Only faces of 3 or 4 corners take
// part (a quad is split along its shorter UV diagonal); other faces are
// skipped and their corners receive nothing. Identical corners (position,
// normal and texture coordinate equal to the bit) are welded first, which
// is what makes tangents continuous across faces.
//
// The generator keeps no state between calls: separate contexts may run on
// separate threads at once.

namespace ox::tovra {

struct MikkTSpaceContext;

// Mesh access and result delivery, in this order. The first five are
// required; either setter may be null.
struct MikkTSpaceInterface {
    // Number of faces of the mesh.
    int (*getNumFaces)(const MikkTSpaceContext* context) = nullptr;
    // Number of corners of face f (only 3 and 4 are used).
    int (*getNumVerticesOfFace)(const MikkTSpaceContext* context, int face) = nullptr;
    // Position, normal (expected to be of unit length) and texture coordinate
    // of corner `vert` of `face`.
    void (*getPosition)(const MikkTSpaceContext* context, float position[3], int face, int vert) = nullptr;
    void (*getNormal)(const MikkTSpaceContext* context, float normal[3], int face, int vert) = nullptr;
    void (*getTexCoord)(const MikkTSpaceContext* context, float uv[2], int face, int vert) = nullptr;
    // The unit tangent of a corner and its sign: +1 when the UV mapping
    // preserves orientation there, -1 otherwise (bitangent = sign * n x t).
    void (*setTSpaceBasic)(const MikkTSpaceContext* context, const float tangent[3], float sign, int face,
                           int vert) = nullptr;
    // The full tangent space of a corner: unit tangent and bitangent, their
    // magnitudes (derivative lengths) and whether the orientation is kept.
    void (*setTSpace)(const MikkTSpaceContext* context, const float tangent[3], const float bitangent[3],
                      float magnitudeS, float magnitudeT, bool orientationPreserving, int face,
                      int vert) = nullptr;
};

struct MikkTSpaceContext {
    MikkTSpaceInterface* interface = nullptr;
    // Handed back unchanged to every operation.
    void* userData = nullptr;
};

// mikkTSpaceGenerate with the angular threshold 180 degrees.
int mikkTSpaceGenerateDefault(const MikkTSpaceContext* context);

// Computes and delivers a tangent space for every corner of every 3- or
// 4-corner face, faces and corners in order. Returns 1 on success, 0 (no
// setter called) when a required operation is missing, the mesh has no
// triangles, has more faces than the corner numbering can address, or
// working memory cannot be had. angularThreshold (degrees) splits the spaces
// at a vertex whose face tangents differ by more than that.
int mikkTSpaceGenerate(const MikkTSpaceContext* context, float angularThreshold);

namespace detail {

// Selects the slow forms of the welding and neighbour searches (used when
// working memory for the fast forms is missing); the results are the same.
struct TangentSpaceOptions {
    bool quadraticWeld = false;
    bool quadraticNeighbours = false;
};

int mikkTSpaceGenerateWith(const MikkTSpaceContext* context, float angularThreshold,
                           const TangentSpaceOptions& options);

} // namespace detail

} // namespace ox::tovra
