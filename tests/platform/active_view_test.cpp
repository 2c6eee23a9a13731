// The host's 3D views: the interactive host has one, the active view, looking
// through the "persp" camera; the batch host has none.
#include "host_fixture.h"

#include <maya/M3dView.h>
#include <maya/MDagPath.h>
#include <maya/MGlobal.h>

namespace {

using ActiveViewTest = HostTest;

TEST_F(ActiveViewTest, TheBatchHostHasNoView)
{
    MStatus status;
    M3dView view = M3dView::active3dView(&status);
    EXPECT_FALSE(status);
    EXPECT_EQ(M3dView::numberOf3dViews(), 0u);
    MDagPath camera;
    EXPECT_FALSE(view.getCamera(camera));
    EXPECT_EQ(view.portWidth(&status), 0);
    EXPECT_FALSE(status);
    EXPECT_FALSE(view.refresh());
}

TEST_F(ActiveViewTest, TheInteractiveHostsActiveViewLooksThroughPersp)
{
    tovra_host::setMayaState(MGlobal::kInteractive);
    MStatus status;
    M3dView view = M3dView::active3dView(&status);
    ASSERT_TRUE(status);
    EXPECT_EQ(M3dView::numberOf3dViews(), 1u);
    MDagPath camera;
    ASSERT_TRUE(view.getCamera(camera));
    EXPECT_EQ(camera.fullPathName(), MString("|persp|perspShape"));
    EXPECT_TRUE(camera.node().hasFn(MFn::kCamera));
    EXPECT_EQ(view.portWidth(&status), 960);
    EXPECT_TRUE(status);
    EXPECT_EQ(view.portHeight(&status), 540);
    EXPECT_TRUE(view.refresh());

    // Without its camera the view shows none.
    ASSERT_TRUE(tovra_host::deleteNode(tovra_host::findNode("persp")));
    EXPECT_FALSE(M3dView::active3dView().getCamera(camera));
}

} // namespace
