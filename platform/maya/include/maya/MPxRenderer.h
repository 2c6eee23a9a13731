#pragma once
#include <maya/MStatus.h>
#include <maya/MString.h>
#include <maya/MTypes.h>

// Base of renderers that draw the host's material previews.
class TOVRA_HOST_API MPxRenderer {
public:
    MPxRenderer();
    virtual ~MPxRenderer();

    virtual MStatus startAsync();
    virtual MStatus stopAsync();
    virtual bool isRunningAsync();
    virtual MStatus beginSceneUpdate();
    virtual MStatus endSceneUpdate();
    virtual MStatus destroyScene();
    virtual bool isSafeToUnload();

    // Reported render progress, 0 to 1.
    void progress(double value);

private:
    MPxRenderer(const MPxRenderer&) = delete;
    MPxRenderer& operator=(const MPxRenderer&) = delete;
};
