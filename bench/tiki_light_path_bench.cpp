// The Tiki's light paths per second on one core, against its camera paths
// in the same room: a closed box of diffuse walls (2 m a side) with a smooth
// glass sphere on the floor and a small square light under the ceiling. A
// light path is its light vertex, the tree below it and the caustic photons
// it leaves; a camera path is the lens vertex and the tree below it (no
// estimators run on either). Counters: vertices and photons per path.

#include <cmath>
#include <memory>

#include <benchmark/benchmark.h>

#include <tovra_sdk/tovra_sdk.h>

#include "engine/geometry/render_instance.h"
#include "engine/lights/emitter_area.h"
#include "engine/materials/lambert.h"
#include "engine/materials/substrate.h"
#include "engine/sampling/lds_tiki.h"
#include "engine/spectral/wavelength.h"
#include "engine/tiki/tiki_camera_path.h"
#include "engine/tiki/tiki_kernels.h"
#include "engine/tiki/tiki_light_path.h"
#include "engine/tiki/tiki_thread.h"

namespace {

using ox::String;
using ox::u32;
using ox::u64;
using namespace ox::tovra;
namespace math = ox::math;
namespace sdk = ox::tovra_sdk;

// Traces whole paths through a room whose hits are computed in closed form. RoomBench builds the
// materials, light and wavelength table once and wires them, with the room and camera, into one
// thread context. lightPath() starts a vertex on the light and hands it to traceLightPath();
// cameraPath() starts at the camera and hands its first vertex to tracePath(). Both return the
// fill of their path's pool as the vertex count. The two benchmarks share one RoomBench, so
// sampler state and leftover photons carry over from run to run.
constexpr u32 kVisible = 0x7C | 0x100;

// The box [-1, 1]^3, its walls reporting normals into the room, and a
// sphere of radius 0.4 on the floor.
class RoomScene final : public TikiScene {
public:
    // Finds the nearest hit by shrinking best: the walls are tried first, then the sphere against
    // the wall distance. Hits must lie strictly between tnear and tfar; with none, it returns
    // false and leaves out untouched. The direction must have unit length, because the sphere test
    // leaves that factor out.
    bool intersect(TikiSceneHit& out, const TikiRay& ray, double tnear, double tfar, bool) const override
    {
        double best = tfar;
        int axis = -1;
        double side = 0.0;
        const double o[3] = {ray.origin.x, ray.origin.y, ray.origin.z};
        const double d[3] = {ray.direction.x, ray.direction.y, ray.direction.z};
        for (int a = 0; a < 3; ++a) {
            // Skips an axis the ray barely moves along, which would mean dividing by almost zero.
            if (std::fabs(d[a]) < 1e-12)
                continue;
            // From inside the box a ray can leave along an axis only through the wall it moves
            // towards, so one plane per axis is enough: o = 0.5 with d = -0.5 gives s = -1 and t =
            // 3.
            const double s = d[a] > 0.0 ? 1.0 : -1.0;
            const double t = (s - o[a]) / d[a];
            if (t > tnear && t < best) {
                best = t;
                axis = a;
                side = s;
            }
        }
        bool onSphere = false;
        const math::Vec3d oc = ray.origin - centre;
        const double b = math::dot(oc, ray.direction);
        const double c = math::dot(oc, oc) - radius * radius;
        // For oc = (0, -1, 0) and direction (0, 1, 0), b = -1 and c = 0.84, so disc = 0.16 and the
        // roots are 0.6 and 1.4.
        const double disc = b * b - c;
        if (disc > 0.0) {
            const double root = std::sqrt(disc);
            // The near root goes first; the far one serves rays that start inside the sphere,
            // whose near root lies behind them.
            for (const double t : {-b - root, -b + root})
                if (t > tnear && t < best) {
                    best = t;
                    onSphere = true;
                    break;
                }
        }
        if (axis < 0 && !onSphere)
            return false;
        out = TikiSceneHit{};
        out.distance = best;
        out.primitive = 0;
        // axis may still be set from a wall farther off, so the sphere has to be checked first.
        if (onSphere) {
            const math::Vec3d p = ray.origin + ray.direction * best;
            // Dividing by the radius gives unit length. The normal points outwards even when the
            // ray hits from inside.
            const math::Vec3d n = (p - centre) * (1.0 / radius);
            out.normal = math::Vec3f(float(n.x), float(n.y), float(n.z));
            out.instance = &sphereInstance;
            out.material = sphere;
        } else {
            float n[3] = {0.0f, 0.0f, 0.0f};
            // side is the sign of travel along the axis, so negating it turns the normal back into
            // the room.
            n[axis] = float(-side);
            out.normal = math::Vec3f(n[0], n[1], n[2]);
            out.instance = &wallInstance;
            out.material = wall;
        }
        out.shadingNormal = out.normal;
        out.instanceFlags = kVisible;
        return true;
    }

    math::Vec3d centre{0.0, 0.2, -0.6};
    double radius = 0.4;
    const Material* wall = nullptr;
    const Material* sphere = nullptr;
    Instance wallInstance;
    Instance sphereInstance;
};

// A pinhole at the front wall looking into the room over a 64 x 64 film.
class RoomCamera final : public TikiCameraAccess {
public:
    // Film (32, 32) looks straight along +y, and film y grows downwards: y = 0 gives z = +0.5
    // before normalising. RoomScene::intersect() relies on the direction being normalised here.
    double sampleRay(math::Vec3d& origin, math::Vec3d& direction, float weights[8], const float*,
                     math::Vec2f film, math::Vec2d, u32) const override
    {
        origin = math::Vec3d(0.0, -0.95, 0.0);
        const math::Vec3d d(double(film.x) / 64.0 - 0.5, 1.0, 0.5 - double(film.y) / 64.0);
        direction = d * (1.0 / std::sqrt(math::dot(d, d)));
        for (int k = 0; k < 8; ++k)
            weights[k] = 1.0f;
        return 1.0;
    }
};

// The thread's context holds pointers to these members, so a RoomBench must stay at one address
// once built.
struct RoomBench {
    sdk::Scene scene;
    WavelengthSetTable table;
    sdk::Node wallNode;
    sdk::Node sphereNode;
    sdk::Node lightNode;
    std::unique_ptr<MaterialLambert> wall;
    std::unique_ptr<MaterialSubstrate> sphere;
    std::unique_ptr<EmitterArea> emitter;
    Instance lightInstance;
    LightRecord lightRecord;
    RoomScene room;
    RoomCamera camera;
    TikiKernelSettings settings;
    std::unique_ptr<TikiThread> thread;
    LdsSystemTiki2::Sampler sampler;

    RoomBench()
    {
        scene.loadDefs(String());
        WavelengthSampler cmf(2);
        table.build(cmf.cmfTable, 0);
        wallNode = scene.createNode(String("lambert"), String("benchWall"));
        // Inputs are set before the material is constructed and prepared, so both steps see the
        // final values.
        wallNode.findInput(String("reflectance")).setRgba(math::RgbaT<double>(0.7, 0.7, 0.7, 1.0));
        wall = std::make_unique<MaterialLambert>(wallNode);
        wall->prepare();
        sphereNode = scene.createNode(String("dielectric"), String("benchSphere"));
        sphereNode.findInput(String("ior")).setReal(1.5);
        sphereNode.findInput(String("roughness")).setReal(0.0);
        sphereNode.findInput(String("transmittance")).setRgba(math::RgbaT<double>(1.0, 1.0, 1.0, 1.0));
        sphere = std::make_unique<MaterialSubstrate>(sphereNode);
        sphere->prepare();
        lightNode = scene.createNode(String("emitter"), String("benchLight"));
        lightNode.findInput(String("unit")).set("lumen");
        lightNode.findInput(String("energy")).set(1000.0);
        emitter = std::make_unique<EmitterArea>(lightNode);
        emitter->prepare();
        // A 0.5 x 0.5 square has area 0.25 and inverse 4, the same density that lightPath() gives
        // as areaPdf.
        lightRecord.totalArea = 0.25f;
        lightRecord.inverseArea = 4.0f;
        lightRecord.instance = &lightInstance;
        lightInstance.lightEntry = &lightRecord;
        room.wall = wall.get();
        room.sphere = sphere.get();
        room.wallInstance.flags = kVisible | 0x40u; // diffuse-to-diffuse camera paths go on
        room.sphereInstance.flags = kVisible | 0x40u;

        thread = std::make_unique<TikiThread>();
        thread->cameraPath.resize(kTikiPathVertices, 1.0f);
        thread->lightPath.resize(kTikiPathVertices, 1.0f);
        TikiCameraPathContext& c = thread->context;
        c.path = &thread->cameraPath;
        c.lightPath = &thread->lightPath;
        c.sampler = &sampler;
        c.scene = &room;
        c.camera = &camera;
        // One fixed wavelength set serves both kinds of path; the table must not be rebuilt while
        // this pointer is in use.
        c.wavelengths = &table[0];
        c.thread = thread.get();
        c.kernel = &settings;
        c.maxPathDepth = 16;
    }

    // A light path from a uniform point of the 0.5 m square light.
    u32 lightPath()
    {
        TikiCameraPathContext& c = thread->context;
        TikiPath& path = *c.lightPath;
        // Empties the path first, so that the poolTop returned below counts this path's vertices
        // alone.
        path.resetSample();
        c.lastPhotonDepth = kTikiNoPhotonDepth;
        TikiLightPoint point;
        point.light = &lightRecord;
        point.instance = &lightInstance;
        point.emitter = emitter.get();
        const math::Vec2d at = sampler.randomDouble2();
        // Maps [0, 1) to [-0.25, 0.25) on both axes, just below the ceiling at z = 1. The light
        // itself is not among the things intersect() can hit.
        point.position = math::Vec3d(0.5 * at.x - 0.25, 0.5 * at.y - 0.25, 0.999);
        point.normal = math::Vec3f(0.0f, 0.0f, -1.0f);
        point.areaPdf = 4.0;
        TikiVertex* origin = path.newVertex();
        const math::Vec2d dir = sampler.randomDouble2();
        // The null test comes first because the emit call dereferences origin. A failed start
        // counts as a path of 0 vertices.
        if (origin == nullptr || !emitFromLight(*origin, c.lightState, *c.wavelengths, point, 1.0, dir.x, dir.y))
            return 0;
        traceLightPath(c, *origin, true);
        return path.poolTop;
    }

    // Walks the 64 x 64 film row by row from the low twelve bits of i: i = 200 gives pixel (8, 3),
    // and 4096 is back at (0, 0).
    u32 cameraPath(u32 i)
    {
        TikiCameraPathContext& c = thread->context;
        if (!startCameraPath(c, math::Vec2u(i & 63u, (i >> 6) & 63u), math::Vec2f(0.5f, 0.5f)))
            return 0;
        tracePath(c, c.path->vertices[0]);
        return c.path->poolTop;
    }
};

// Built on the first call and then kept, so the set-up runs ahead of the timed loops and is paid
// once.
RoomBench& roomBench()
{
    static RoomBench bench;
    return bench;
}

void BM_TikiLightPathsInAGlassRoom(benchmark::State& state)
{
    RoomBench& b = roomBench();
    // Photons left by an earlier run would otherwise be counted in this one.
    b.thread->photons.truncate(0);
    u64 vertices = 0;
    u64 photons = 0;
    for (auto _ : state) {
        vertices += b.lightPath();
        benchmark::DoNotOptimize(b.thread->photons.data());
        // The list is emptied once per iteration in a render; keep it small.
        if (b.thread->photons.size() >= 4096) {
            // Counts the photons before dropping them; the remainder is added after the loop. One
            // clearing at 4,100 and 900 left at the end give 5,000.
            photons += b.thread->photons.size();
            b.thread->photons.truncate(0);
        }
    }
    photons += b.thread->photons.size();
    state.SetItemsProcessed(state.iterations());
    state.counters["vertices/path"] = double(vertices) / double(state.iterations());
    state.counters["photons/path"] = double(photons) / double(state.iterations());
}
BENCHMARK(BM_TikiLightPathsInAGlassRoom);

void BM_TikiCameraPathsInAGlassRoom(benchmark::State& state)
{
    RoomBench& b = roomBench();
    u64 vertices = 0;
    u32 i = 0;
    // The sum ends up in the counter below, which keeps the calls from being optimised away.
    for (auto _ : state)
        vertices += b.cameraPath(i++);
    state.SetItemsProcessed(state.iterations());
    state.counters["vertices/path"] = double(vertices) / double(state.iterations());
}
BENCHMARK(BM_TikiCameraPathsInAGlassRoom);

} // namespace
