// A light whose power is not a finite value of 0 or more, or a region that
// reaches outside the image, still exports, with a warning naming the node and
// the attribute; sound values warn of nothing.
// (The host's own range keeps a set value from going below 0 or to infinity;
// a value that is not a number passes it.)

#include <gtest/gtest.h>

#include <limits>

#include "exporter_support.h"
#include "src/host_queries.h"

namespace ox::tovra_maya {
namespace {

using exporter_test::LogCapture;

using exporter_test::pluginNode;

struct PowerCase {
    const char* type;
    const char* attribute;
    double value;
    const char* warning; // null when none is expected
};

class LightPower : public ::testing::TestWithParam<PowerCase> {
protected:
    void SetUp() override
    {
        tovra_host::resetHost();
        tovra_host::newScene();
    }
    Exporter exporter;
};

TEST_P(LightPower, AnUnsoundPowerIsNamedAndTheLightStillExports)
{
    const PowerCase& c = GetParam();
    const MObject light = pluginNode(c.type, "lamp");
    ASSERT_FALSE(light.isNull());
    MStatus status;
    MPlug plug = tovra_host::findPlug(std::string("lamp.") + c.attribute, &status);
    ASSERT_TRUE(status && !plug.isNull());
    ASSERT_TRUE(plug.setValue(c.value));

    LogCapture log;
    ASSERT_EQ(exporter.exportPluginNode(MObjectHandle(light)), MS::kSuccess);
    EXPECT_TRUE(exporter.exportedNode(MObjectHandle(light)));
    if (c.warning)
        EXPECT_TRUE(log.has(c.warning)) << log.all();
    else
        EXPECT_FALSE(log.has("a light's power")) << log.all();
}

INSTANTIATE_TEST_SUITE_P(Lights, LightPower,
    ::testing::Values(PowerCase{"tovraAreaLight", "intensity", std::numeric_limits<double>::quiet_NaN(),
                          "lamp.intensity is nan; a light's power is a finite value of 0 or more."},
        PowerCase{"tovraSpotLight", "multiplier", std::numeric_limits<double>::quiet_NaN(),
            "lamp.multiplier is nan; a light's power is a finite value of 0 or more."},
        PowerCase{"tovraIesLight", "intensity", -2, nullptr},
        PowerCase{"tovraPointLight", "intensity", 5, nullptr}));

struct RegionCase {
    double x, y, w, h;
    bool warns;
};

class RegionPlace : public ::testing::TestWithParam<RegionCase> {
protected:
    void SetUp() override
    {
        tovra_host::resetHost();
        tovra_host::newScene();
    }
    Exporter exporter;
};

// The image is the host's default resolution; only a region with an area that
// reaches outside it is named.
TEST_P(RegionPlace, ARegionOutsideTheImageIsNamedAndStillExports)
{
    const RegionCase& c = GetParam();
    int width = 0, height = 0;
    ASSERT_EQ(renderViewResolution(width, height), MS::kSuccess);
    const MObject region = pluginNode("tovraRegion", "crop");
    ASSERT_FALSE(region.isNull());
    MPlug offset = tovra_host::findPlug("crop.offset");
    MPlug size = tovra_host::findPlug("crop.size");
    ASSERT_TRUE(offset.child(0).setValue(c.x * width) && offset.child(1).setValue(c.y * height));
    ASSERT_TRUE(size.child(0).setValue(c.w * width) && size.child(1).setValue(c.h * height));

    LogCapture log;
    ASSERT_EQ(exporter.exportPluginNode(MObjectHandle(region)), MS::kSuccess);
    EXPECT_TRUE(exporter.exportedNode(MObjectHandle(region)));
    EXPECT_EQ(log.has("crop.offset and crop.size place the region"), c.warns) << log.all();
}

// Offsets and sizes as fractions of the image.
INSTANTIATE_TEST_SUITE_P(Regions, RegionPlace,
    ::testing::Values(RegionCase{0.25, 0.25, 0.5, 0.5, false}, RegionCase{0, 0, 1, 1, false},
        RegionCase{0.75, 0.25, 0.5, 0.5, true}, RegionCase{-0.1, 0, 0.5, 0.5, true},
        RegionCase{2, 2, 0, 0, false}));

} // namespace
} // namespace ox::tovra_maya
