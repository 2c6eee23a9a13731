#pragma once
// Pieces shared by the render-scene tests: a minimal surface kind (optionally
// with a one-triangle ray tracing scene), transforms built from rotations,
// scales and translations, and a log capture.

#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <ox/log.h>
#include <ox/math.h>

#include "engine/geometry/embree_device.h"
#include "engine/geometry/intersector.h"
#include "engine/materials/material.h"

namespace scene_test {

using Mat4 = ox::math::MatT<4, double>;
using ox::u32;
using ox::u64;

// A surface with a local box and, when given a device, its own scene holding
// the triangle (0,0,0), (1,0,0), (0,1,0).
class TestSurface : public ox::tovra::Surface {
public:
    TestSurface() { ++alive(); }
    ~TestSurface() override { --alive(); }

    // Goes up in the constructor and down in the destructor, so a leaked surface leaves it above
    // its starting value.
    static int& alive()
    {
        static int n = 0;
        return n;
    }

    void buildTriangle(ox::tovra::EmbreeDevice device)
    {
        // Static because the mesh buffers take bare pointers: the arrays stay valid however long a
        // scene refers to them.
        static const float points[] = {0, 0, 0, 1, 0, 0, 0, 1, 0};
        static const u32 indices[] = {0, 1, 2};
        namespace em = ox::tovra::embree;
        scene = em::newScene(device, true);
        em::MeshBuffers b;
        b.indices = indices;
        b.primitiveCount = 1;
        b.points = points;
        b.pointCount = 3;
        geometryId = em::attachMesh(device, scene, b);
        // Comes after the attachment, since Embree traces geometry only once its scene is
        // committed.
        em::commitScene(scene);
        // Minimum in slots 0 to 2, maximum in 3 to 5: the box is (0,0,0) to (1,1,0), flat in z
        // like the triangle.
        for (int k = 0; k < 3; ++k) {
            bounds[k] = 0.0f;
            bounds[3 + k] = k < 2 ? 1.0f : 0.0f;
        }
    }

    u32 primitiveCount() const override { return 1; }
    void shadingNormal(ox::math::Vec3f&, ox::math::Vec3f&, const ox::tovra::Ray&, const ox::tovra::RayHit&,
                       const Mat4&) const override
    {
    }
    // Reports success without writing the outputs, so the caller keeps the values it passed in;
    // hitDetails does the same.
    bool hitNormalAndUvs(ox::math::Vec3f&, ox::math::Vec2f*, const ox::tovra::TraceRayHit&,
                         const ox::tovra::Instance&, bool) const override
    {
        return true;
    }
    bool hitDetails(ox::math::Vec3f&, ox::tovra::SurfaceHit&, ox::tovra::ShadingFrame&, ox::math::Vec2f*,
                    const ox::tovra::TraceRayHit&, const ox::tovra::Instance&,
                    const ox::tovra::Material*) const override
    {
        return true;
    }
    // Leaves the table as it is and records the call; the size kept is that of the latest call.
    void buildPrimitiveData(ox::tovra::Vector<ox::tovra::Material*>& table, ox::tovra::Material*) override
    {
        ++primitiveDataCalls;
        lastTableSize = table.size();
    }

    int primitiveDataCalls = 0;
    u64 lastTableSize = 0;
};

// A material that counts its destructions.
class CountedMaterial : public ox::tovra::Material {
public:
    CountedMaterial() : Material(ox::tovra_sdk::Node()) {}
    ~CountedMaterial() override { ++destroyed(); }
    // Nothing here resets the count, so a test needs the difference from an earlier reading, or
    // sets it to 0 through the reference.
    static int& destroyed()
    {
        static int n = 0;
        return n;
    }
};

inline Mat4 diag(double x, double y, double z)
{
    Mat4 m = Mat4::identity();
    m(0, 0) = x;
    m(1, 1) = y;
    m(2, 2) = z;
    return m;
}

// Rotation by `degrees` about the unit axis (column-vector form).
inline Mat4 rotation(double ax, double ay, double az, double degrees)
{
    // Any nonzero length will do: (0, 0, 2) acts as (0, 0, 1). A zero axis would turn the entries
    // into NaN.
    const double l = std::sqrt(ax * ax + ay * ay + az * az);
    ax /= l;
    ay /= l;
    az /= l;
    // Rodrigues' formula. For 90 degrees about z, c = 0 and s = 1, so m(1, 0) = 1 and m(0, 1) =
    // -1: x turns into y.
    const double a = degrees * M_PI / 180.0, c = std::cos(a), s = std::sin(a), t = 1.0 - c;
    Mat4 m = Mat4::identity();
    m(0, 0) = t * ax * ax + c;
    m(0, 1) = t * ax * ay - s * az;
    m(0, 2) = t * ax * az + s * ay;
    m(1, 0) = t * ax * ay + s * az;
    m(1, 1) = t * ay * ay + c;
    m(1, 2) = t * ay * az - s * ax;
    m(2, 0) = t * ax * az - s * ay;
    m(2, 1) = t * ay * az + s * ax;
    m(2, 2) = t * az * az + c;
    return m;
}

// The product applies `b` first, then `a`.
inline Mat4 mul(const Mat4& a, const Mat4& b)
{
    Mat4 r;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) {
            double s = 0.0;
            for (int k = 0; k < 4; ++k)
                s += a(i, k) * b(k, j);
            r(i, j) = s;
        }
    return r;
}

// Replaces the translation instead of adding to it, and the rest of `m` does not rotate or scale
// the offset. The caller's matrix is unchanged, as `m` is a copy.
inline Mat4 translated(Mat4 m, double x, double y, double z)
{
    m(0, 3) = x;
    m(1, 3) = y;
    m(2, 3) = z;
    return m;
}

// Every message logged while it lives.
class LogCapture {
public:
    LogCapture()
    {
        static int serial = 0;
        // Subscribing precedes the flush so that the flushed messages have this receiver.
        ox::subscribeLog(this, &LogCapture::receive);
        ox::flushStartupMessages(); // deliver to subscribers, not the start-up buffer
        ox::logInfo("-- scene test capture %d --", ++serial);
        // Drops what the flush and the marker delivered, so a test starts with an empty list.
        messages.clear();
    }
    // The log holds this object's address, which must not outlive `messages`.
    ~LogCapture() { ox::unsubscribeLog(this); }
    // A copy would not be subscribed, yet its destructor would unsubscribe.
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    bool has(const std::string& text) const
    {
        for (const std::string& m : messages)
            if (m == text)
                return true;
        return false;
    }
    bool any(const std::string& prefix) const
    {
        // Searching backwards from position 0 can match only at the start, so "Node" finds "Node
        // 'a'" but not "A Node".
        for (const std::string& m : messages)
            if (m.rfind(prefix, 0) == 0)
                return true;
        return false;
    }

    std::vector<std::string> messages;

private:
    static void receive(void* context, ox::LogType, const char* text)
    {
        // Stores a copy of the text, so it stays readable after the callback returns.
        static_cast<LogCapture*>(context)->messages.emplace_back(text);
    }
};

} // namespace scene_test
