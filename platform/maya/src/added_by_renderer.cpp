// Calls of the render view that final renders need beyond the stand-in's
// first set: the outline of updated tiles, which a recording view does not
// draw.
#include "host_state.h"

#include <maya/MRenderView.h>

using namespace tovra_host::detail;

MStatus MRenderView::setDrawTileBoundary(bool)
{
    checkMainThread("MRenderView::setDrawTileBoundary");
    return MS::kSuccess;
}
