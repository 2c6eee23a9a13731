#pragma once
// Setting and reading the host's compound plugs (pairs and triples of floats)
// by name, as the host's own evaluation sees them: a read of an output plug
// runs the node's compute.

#include <gtest/gtest.h>

#include <maya/MFnNumericData.h>
#include <maya/MPlug.h>

#include <array>
#include <string>

#include <tovra_host/testkit.h>

namespace test_support {

using Vec = std::array<float, 3>;

inline MPlug plugNamed(const std::string& name)
{
    MStatus status;
    const MPlug plug = tovra_host::findPlug(name, &status);
    EXPECT_EQ(status, MS::kSuccess) << name;
    return plug;
}

inline void setPair(const std::string& name, float a, float b)
{
    const MPlug plug = plugNamed(name);
    ASSERT_EQ(plug.child(0).setValue(a), MS::kSuccess) << name;
    ASSERT_EQ(plug.child(1).setValue(b), MS::kSuccess) << name;
}

inline void setTriple(const std::string& name, const Vec& v)
{
    const MPlug plug = plugNamed(name);
    for (unsigned int i = 0; i < 3; ++i)
        ASSERT_EQ(plug.child(i).setValue(v[i]), MS::kSuccess) << name;
}

// The compound as the host reads it: the whole value at once.
inline Vec readTriple(const std::string& name)
{
    MObject data;
    EXPECT_EQ(plugNamed(name).getValue(data), MS::kSuccess) << name;
    Vec v{-1.0f, -1.0f, -1.0f};
    EXPECT_EQ(MFnNumericData(data).getData(v[0], v[1], v[2]), MS::kSuccess) << name;
    return v;
}

inline std::array<float, 2> readPair(const std::string& name)
{
    MObject data;
    EXPECT_EQ(plugNamed(name).getValue(data), MS::kSuccess) << name;
    std::array<float, 2> v{-1.0f, -1.0f};
    EXPECT_EQ(MFnNumericData(data).getData(v[0], v[1]), MS::kSuccess) << name;
    return v;
}

inline void expectNear(const Vec& actual, const Vec& expected, float tolerance = 1e-6f)
{
    for (int i = 0; i < 3; ++i)
        EXPECT_NEAR(actual[i], expected[i], tolerance) << "channel " << i;
}

} // namespace test_support
