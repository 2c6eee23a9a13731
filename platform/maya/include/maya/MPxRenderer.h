#pragma once
#include <maya/MMatrix.h>
#include <maya/MObject.h>
#include <maya/MStatus.h>
#include <maya/MString.h>
#include <maya/MTypes.h>
#include <maya/MUuid.h>

#include <cstdint>

// Base of renderers that draw the host's material previews. The host opens a
// scene update, translates the preview objects by id, sets properties and the
// resolution, closes the update and starts the job; the renderer hands its
// images back through progress and refresh, from any thread.
class TOVRA_HOST_API MPxRenderer {
public:
    enum JobType { kProgressive = 0, kBatch = 1 };
    enum EnvironmentType { kEnvNone = 0, kEnvColor = 1, kEnvImage = 2 };

    // What a job asks: its kind, a description, the threads it may use
    // (0: as many as there are), the samples it may take and its id.
    struct JobParams {
        JobType type = kProgressive;
        MString description;
        unsigned int maxThreads = 0;
        unsigned int maxSamples = 0;
        std::uint64_t jobId = 0;
    };

    struct ProgressParams {
        // 0 to 1; a negative value says the renderer has nothing to show.
        float progress = 0.0f;
        MString description;
    };

    // One tile of the image: bounds inclusive, rows bottom up, the pixels of
    // channels × bytesPerChannel bytes each, read during the call only.
    struct RefreshParams {
        unsigned int width = 0;
        unsigned int height = 0;
        unsigned int left = 0;
        unsigned int right = 0;
        unsigned int bottom = 0;
        unsigned int top = 0;
        unsigned int channels = 0;
        unsigned int bytesPerChannel = 0;
        const void* data = nullptr;
    };

    MPxRenderer();
    virtual ~MPxRenderer();

    virtual MStatus startAsync(const JobParams& params);
    virtual MStatus stopAsync();
    virtual bool isRunningAsync();
    virtual MStatus beginSceneUpdate();
    virtual MStatus translateMesh(const MUuid& id, const MObject& node);
    virtual MStatus translateLightSource(const MUuid& id, const MObject& node);
    virtual MStatus translateCamera(const MUuid& id, const MObject& node);
    virtual MStatus translateEnvironment(const MUuid& id, EnvironmentType type);
    virtual MStatus translateTransform(const MUuid& id, const MUuid& childId, const MMatrix& matrix);
    virtual MStatus translateShader(const MUuid& id, const MObject& node);
    virtual MStatus setProperty(const MUuid& id, const MString& name, const MString& value);
    virtual MStatus setProperty(const MUuid& id, const MString& name, float value);
    virtual MStatus setProperty(const MUuid& id, const MString& name, int value);
    virtual MStatus setProperty(const MUuid& id, const MString& name, bool value);
    virtual MStatus setShader(const MUuid& id, const MUuid& shaderId);
    virtual MStatus setResolution(unsigned int width, unsigned int height);
    virtual MStatus endSceneUpdate();
    virtual MStatus destroyScene();
    virtual bool isSafeToUnload();

    // Reported render progress (tovra_host::previewProgress reads it back).
    void progress(const ProgressParams& params);
    // An image for the preview swatch (tovra_host::previewImages reads it back).
    void refresh(const RefreshParams& params);

private:
    MPxRenderer(const MPxRenderer&) = delete;
    MPxRenderer& operator=(const MPxRenderer&) = delete;
};
