// The material preview's side of the host: node ids, the renderer base and
// the records of what a preview renderer handed back.
#include "scene/scene.h"

#include "tovra_host/viewport.h"

#include <maya/MPxRenderer.h>
#include <maya/MSelectionList.h>
#include <maya/MUuid.h>

#include <maya/MFnDagNode.h>
#include <maya/MImage.h>
#include <maya/MFnDependencyNode.h>
#include <maya/MMatrix.h>
#include <maya/MPlug.h>

#include <cctype>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <functional>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <random>
#include <system_error>
#include <unistd.h>

using namespace tovra_host::detail;

namespace {

// Progress and images may come from the renderer's own threads.
std::mutex& recordsMutex()
{
    static std::mutex mutex;
    return mutex;
}
std::vector<tovra_host::PreviewProgress>& progressRecords()
{
    static std::vector<tovra_host::PreviewProgress> records;
    return records;
}
std::vector<tovra_host::PreviewImage>& imageRecords()
{
    static std::vector<tovra_host::PreviewImage> records;
    return records;
}

// The records keep the latest images only: a renderer may refresh a hundred
// times a second for as long as its preview is shown.
constexpr std::size_t kKeptImages = 64;

// The swatch the host shows now: its renderer, its preview objects and the
// picture its renderer's tiles painted. Guarded by swatchMutex, except the
// renderer's calls, which the host makes on its main thread without it.
struct Swatch {
    std::unique_ptr<MPxRenderer> renderer;
    void* creator = nullptr;
    MObject ball, ballShape, camera, cameraShape;
    unsigned int width = 0, height = 0;
    std::vector<float> pixels;
    std::size_t updates = 0;
};
std::mutex& swatchMutex()
{
    static std::mutex mutex;
    return mutex;
}
std::condition_variable& swatchChanged()
{
    static std::condition_variable changed;
    return changed;
}
Swatch& swatch()
{
    static Swatch shown;
    return shown;
}
// Set while a swatch is shown; refresh looks its renderer up by it.
const MPxRenderer* g_swatchRenderer = nullptr;

// The host's shader ball: a sphere of radius 1 with the "map1" uvs.
tovra_host::MeshDescription shaderBall()
{
    constexpr int kAround = 32;
    constexpr int kDown = 16;
    constexpr double kPi = 3.14159265358979323846;
    tovra_host::MeshDescription mesh;
    tovra_host::MeshDescription::UvSet uvs;
    uvs.name = "map1";
    // A ring per latitude with a seam column repeated, so uvs stay per vertex.
    for (int j = 0; j <= kDown; ++j) {
        const double theta = kPi * j / kDown;
        for (int i = 0; i <= kAround; ++i) {
            const double phi = 2.0 * kPi * i / kAround;
            mesh.points.push_back({float(std::sin(theta) * std::cos(phi)), float(std::cos(theta)),
                float(-std::sin(theta) * std::sin(phi))});
            uvs.u.push_back(float(i) / kAround);
            uvs.v.push_back(1.0f - float(j) / kDown);
        }
    }
    const int row = kAround + 1;
    for (int j = 0; j < kDown; ++j)
        for (int i = 0; i < kAround; ++i) {
            const int a = j * row + i;
            const int face[4] = {a, a + row, a + row + 1, a + 1};
            mesh.counts.push_back(4);
            for (int v : face) {
                mesh.connects.push_back(v);
                uvs.ids.push_back(v);
            }
        }
    mesh.uvSets.push_back(uvs);
    return mesh;
}

MStatus setPlug(const MObject& node, const char* attribute, double value)
{
    MStatus status;
    MPlug plug = MFnDependencyNode(node).findPlug(attribute, true, &status);
    return status ? plug.setValue(value) : status;
}

// The host's preview objects go with the swatch.
void deletePreviewObjects(Swatch& s)
{
    for (MObject* node : {&s.ballShape, &s.ball, &s.cameraShape, &s.camera}) {
        if (!node->isNull())
            tovra_host::deleteNode(*node);
        *node = MObject();
    }
}

bool isUuidText(const char* text)
{
    static const int groups[] = {8, 4, 4, 4, 12};
    const char* p = text;
    for (int g = 0; g < 5; ++g) {
        for (int i = 0; i < groups[g]; ++i, ++p)
            if (!std::isxdigit(static_cast<unsigned char>(*p)))
                return false;
        if (g < 4 && *p++ != '-')
            return false;
    }
    return *p == '\0';
}

} // namespace

// --- MUuid ------------------------------------------------------------------------------------

MUuid::MUuid(const MString& text) { copy(text); }

MStatus MUuid::copy(const MString& text)
{
    if (!isUuidText(text.asChar())) {
        m_text = MString();
        return MS::kInvalidParameter;
    }
    m_text = text;
    return MS::kSuccess;
}

void MUuid::generate()
{
    static std::mt19937_64 engine{std::random_device{}()};
    static std::mutex mutex;
    std::lock_guard lock(mutex);
    static const char* digits = "0123456789ABCDEF";
    std::string text;
    for (int i = 0; i < 32; ++i) {
        if (i == 8 || i == 12 || i == 16 || i == 20)
            text += '-';
        text += digits[engine() & 15u];
    }
    m_text = text.c_str();
}

MStatus MSelectionList::add(const MUuid& id)
{
    if (!id.valid())
        return MS::kInvalidParameter;
    MObject found;
    {
        Scene& s = scene();
        Lock lock(s.mutex);
        for (const MObject& node : s.nodes)
            if (NodeData* data = nodeData(node); data && data->uuid == id.asString().asChar()) {
                found = node;
                break;
            }
    }
    // An id no node has leaves the list as it was.
    return found.isNull() ? MStatus(MS::kInvalidParameter) : add(found);
}

// --- MPxRenderer ------------------------------------------------------------------------------

// The base renders nothing: a renderer overrides what it supports.
MPxRenderer::MPxRenderer() = default;
MPxRenderer::~MPxRenderer() = default;
MStatus MPxRenderer::startAsync(const JobParams&) { return MS::kNotImplemented; }
MStatus MPxRenderer::stopAsync() { return MS::kNotImplemented; }
bool MPxRenderer::isRunningAsync() { return false; }
MStatus MPxRenderer::beginSceneUpdate() { return MS::kNotImplemented; }
MStatus MPxRenderer::translateMesh(const MUuid&, const MObject&) { return MS::kNotImplemented; }
MStatus MPxRenderer::translateLightSource(const MUuid&, const MObject&) { return MS::kNotImplemented; }
MStatus MPxRenderer::translateCamera(const MUuid&, const MObject&) { return MS::kNotImplemented; }
MStatus MPxRenderer::translateEnvironment(const MUuid&, EnvironmentType) { return MS::kNotImplemented; }
MStatus MPxRenderer::translateTransform(const MUuid&, const MUuid&, const MMatrix&) { return MS::kNotImplemented; }
MStatus MPxRenderer::translateShader(const MUuid&, const MObject&) { return MS::kNotImplemented; }
MStatus MPxRenderer::setProperty(const MUuid&, const MString&, const MString&) { return MS::kNotImplemented; }
MStatus MPxRenderer::setProperty(const MUuid&, const MString&, float) { return MS::kNotImplemented; }
MStatus MPxRenderer::setProperty(const MUuid&, const MString&, int) { return MS::kNotImplemented; }
MStatus MPxRenderer::setProperty(const MUuid&, const MString&, bool) { return MS::kNotImplemented; }
MStatus MPxRenderer::setShader(const MUuid&, const MUuid&) { return MS::kNotImplemented; }
MStatus MPxRenderer::setResolution(unsigned int, unsigned int) { return MS::kNotImplemented; }
MStatus MPxRenderer::endSceneUpdate() { return MS::kNotImplemented; }
MStatus MPxRenderer::destroyScene() { return MS::kNotImplemented; }
bool MPxRenderer::isSafeToUnload() { return true; }

void MPxRenderer::progress(const ProgressParams& params)
{
    std::lock_guard lock(recordsMutex());
    progressRecords().push_back({params.progress, params.description.asChar()});
}

void MPxRenderer::refresh(const RefreshParams& params)
{
    tovra_host::PreviewImage image;
    image.width = params.width;
    image.height = params.height;
    image.left = params.left;
    image.right = params.right;
    image.bottom = params.bottom;
    image.top = params.top;
    image.channels = params.channels;
    image.bytesPerChannel = params.bytesPerChannel;
    // A tile outside the image, or without pixels, is not taken: the host
    // would read past the renderer's buffer.
    const bool inside = params.data && params.left <= params.right && params.bottom <= params.top
        && params.right < params.width && params.top < params.height && params.channels > 0
        && params.bytesPerChannel > 0;
    if (!inside)
        return;
    const std::size_t bytes = std::size_t(params.right - params.left + 1) * (params.top - params.bottom + 1)
        * params.channels * params.bytesPerChannel;
    const auto* data = static_cast<const unsigned char*>(params.data);
    image.bytes.assign(data, data + bytes);
    {
        std::lock_guard lock(recordsMutex());
        auto& records = imageRecords();
        if (records.size() >= kKeptImages)
            records.erase(records.begin());
        records.push_back(image);
    }

    // The shown swatch takes float tiles into its picture, which the tile's
    // image size sets.
    std::lock_guard lock(swatchMutex());
    Swatch& shown = swatch();
    if (this != g_swatchRenderer || params.bytesPerChannel != sizeof(float))
        return;
    if (shown.width != params.width || shown.height != params.height) {
        shown.width = params.width;
        shown.height = params.height;
        shown.pixels.assign(std::size_t(params.width) * params.height * 4, 0.0f);
    }
    const auto* tile = reinterpret_cast<const float*>(image.bytes.data());
    const unsigned int tileWidth = params.right - params.left + 1;
    for (unsigned int y = params.bottom; y <= params.top; ++y)
        for (unsigned int x = params.left; x <= params.right; ++x)
            for (unsigned int c = 0; c < 4; ++c) {
                const float value = c < params.channels
                    ? tile[(std::size_t(y - params.bottom) * tileWidth + (x - params.left)) * params.channels + c]
                    : 1.0f;
                shown.pixels[(std::size_t(y) * params.width + x) * 4 + c] = value;
            }
    ++shown.updates;
    swatchChanged().notify_all();
}

// --- The material viewer's lighting -------------------------------------------------------------

namespace {

// The studio's radiance in a direction given by its longitude (0 behind the
// viewer, a quarter turn to its left, half a turn behind the ball) and its
// elevation, in radians. Neutral everywhere, so a swatch keeps its own colour.
float studioRadiance(double longitude, double elevation)
{
    constexpr double kPi = 3.14159265358979323846;
    constexpr double kDegree = kPi / 180.0;
    const auto across = [&](double centre) { return std::abs(std::remainder(longitude - centre, 2.0 * kPi)); };
    // The key: a soft box between the viewer and its left, high up.
    if (across(0.25 * kPi) < 16.0 * kDegree && std::abs(elevation - 40.0 * kDegree) < 12.0 * kDegree)
        return 8.0f;
    // A narrow strip on the right, behind the ball.
    if (across(1.6 * kPi) < 4.0 * kDegree && elevation > 5.0 * kDegree && elevation < 50.0 * kDegree)
        return 2.0f;
    // The lit backdrop the viewer sees the ball against.
    if (across(kPi) < 40.0 * kDegree && std::abs(elevation) < 25.0 * kDegree)
        return 0.6f;
    if (elevation > -25.0 * kDegree)
        return float(0.25 + 0.25 * std::sin(std::max(elevation, 0.0)));
    // The floor: tiles of 30 degrees of longitude and 15 of elevation.
    const int column = int(std::floor(longitude / (30.0 * kDegree)));
    const int row = int(std::floor(elevation / (15.0 * kDegree)));
    return (column + row) % 2 == 0 ? 0.03f : 0.15f;
}

// The picture lives as long as the process: it goes at exit.
struct EnvironmentFile {
    std::string path;
    ~EnvironmentFile()
    {
        std::error_code ignored;
        if (!path.empty())
            std::filesystem::remove(path, ignored);
    }
};

std::string writeStudio()
{
    constexpr unsigned kWidth = 256;
    constexpr unsigned kHeight = 128;
    constexpr double kPi = 3.14159265358979323846;
    std::error_code ec;
    const std::filesystem::path folder = std::filesystem::temp_directory_path(ec);
    if (ec)
        return std::string();
    const std::string path =
        (folder / ("tovra_host_material_viewer_" + std::to_string(::getpid()) + ".exr")).string();
    MImage image;
    if (!image.create(kWidth, kHeight, 4, MImage::kFloat))
        return std::string();
    float* pixels = image.floatPixels();
    // Rows bottom up, as MImage keeps them: the first row looks straight down.
    for (unsigned y = 0; y < kHeight; ++y)
        for (unsigned x = 0; x < kWidth; ++x) {
            const double longitude = 2.0 * kPi * (x + 0.5) / kWidth;
            const double elevation = kPi * ((y + 0.5) / kHeight - 0.5);
            const float value = studioRadiance(longitude, elevation);
            float* p = pixels + (std::size_t(y) * kWidth + x) * 4;
            p[0] = p[1] = p[2] = value;
            p[3] = 1.0f;
        }
    return image.writeToFile(path.c_str(), "exr") ? path : std::string();
}

} // namespace

// --- Test kit -----------------------------------------------------------------------------------

namespace tovra_host {

std::string materialViewerEnvironment()
{
    static std::mutex mutex;
    static EnvironmentFile file;
    static bool tried = false;
    std::lock_guard lock(mutex);
    if (!tried) {
        tried = true;
        file.path = writeStudio();
    }
    return file.path;
}

namespace {

void* rendererCreator(const std::string& name)
{
    Scene& s = scene();
    Lock lock(s.mutex);
    for (const Registration& r : s.renderers)
        if (r.name == name)
            return r.creator;
    return nullptr;
}

} // namespace

std::unique_ptr<MPxRenderer> createRenderer(const std::string& name)
{
    void* creator = rendererCreator(name);
    if (!creator)
        return nullptr;
    {
        std::lock_guard lock(recordsMutex());
        progressRecords().clear();
        imageRecords().clear();
    }
    return std::unique_ptr<MPxRenderer>(static_cast<MPxRenderer*>(reinterpret_cast<MCreatorFunction>(creator)()));
}

MUuid nodeUuid(const MObject& node)
{
    Lock lock(scene().mutex);
    NodeData* data = nodeData(node);
    if (!data)
        return MUuid();
    if (data->uuid.empty() || !isUuidText(data->uuid.c_str())) {
        MUuid made;
        made.generate();
        data->uuid = made.asString().asChar();
    }
    return MUuid(MString(data->uuid.c_str()));
}

std::vector<PreviewProgress> previewProgress()
{
    std::lock_guard lock(recordsMutex());
    return progressRecords();
}

std::vector<PreviewImage> previewImages()
{
    std::lock_guard lock(recordsMutex());
    return imageRecords();
}

MStatus showSwatch(const MObject& shader, const SwatchOptions& options)
{
    detail::checkMainThread("tovra_host::showSwatch");
    closeSwatch();
    if (shader.isNull() || options.width == 0 || options.height == 0)
        return MS::kInvalidParameter;
    void* creator = rendererCreator(options.renderer);
    if (!creator)
        return MS::kNotFound;

    auto made = std::unique_ptr<MPxRenderer>(static_cast<MPxRenderer*>(reinterpret_cast<MCreatorFunction>(creator)()));
    if (!made)
        return MS::kFailure;
    MPxRenderer* renderer = made.get();
    {
        std::lock_guard lock(swatchMutex());
        Swatch& shown = swatch();
        shown = Swatch();
        shown.renderer = std::move(made);
        shown.creator = creator;
        g_swatchRenderer = renderer;
    }

    // The preview objects: the ball at the origin, the camera four units up
    // +z from it.
    Swatch& shown = swatch();
    MStatus status;
    shown.ballShape = createMesh(shaderBall(), "swatchBallShape", MObject::kNullObj, &status);
    if (status) {
        shown.ball = MFnDagNode(shown.ballShape).parent(0);
        status = rename(shown.ball, "swatchBall");
    }
    if (status)
        shown.cameraShape = createNode("camera", "swatchCameraShape", MObject::kNullObj, &status);
    if (status) {
        shown.camera = MFnDagNode(shown.cameraShape).parent(0);
        status = rename(shown.camera, "swatchCamera");
    }
    if (status)
        status = setPlug(shown.camera, "translateZ", 4.0);
    // The preview camera faces away from the ball, turned half about its x;
    // a preview renderer turns it round.
    if (status)
        status = setPlug(shown.camera, "rotateX", 3.14159265358979323846);
    if (!status) {
        closeSwatch();
        return status;
    }
    const MUuid ballId = nodeUuid(shown.ball), ballShapeId = nodeUuid(shown.ballShape);
    const MUuid cameraId = nodeUuid(shown.camera), cameraShapeId = nodeUuid(shown.cameraShape);
    const MUuid shaderId = nodeUuid(shader);
    MMatrix ballMatrix, cameraMatrix;
    cameraMatrix[1][1] = cameraMatrix[2][2] = -1.0;
    cameraMatrix[3][2] = 4.0;

    // One scene update, then the job. The first step that fails ends it.
    const std::function<MStatus()> steps[] = {
        [&] { return renderer->beginSceneUpdate(); },
        [&] { return renderer->translateMesh(ballShapeId, shown.ballShape); },
        [&] { return renderer->translateCamera(cameraShapeId, shown.cameraShape); },
        [&] { return renderer->translateTransform(ballId, ballShapeId, ballMatrix); },
        [&] { return renderer->translateTransform(cameraId, cameraShapeId, cameraMatrix); },
        [&] { return renderer->translateShader(shaderId, shader); },
        [&] { return renderer->setShader(ballId, shaderId); },
        [&] { return renderer->setProperty(MUuid(), "imageFile", MString(options.imageFile.c_str())); },
        [&] { return renderer->setResolution(options.width, options.height); },
    };
    for (const auto& step : steps) {
        status = step();
        if (!status)
            break;
    }
    // An update begun is always ended.
    const MStatus ended = renderer->endSceneUpdate();
    if (status)
        status = ended;
    if (status) {
        MPxRenderer::JobParams job;
        job.type = MPxRenderer::kProgressive;
        job.description = "swatch";
        job.maxThreads = options.maxThreads;
        job.maxSamples = options.maxSamples;
        status = renderer->startAsync(job);
    }
    if (!status)
        closeSwatch();
    return status;
}

bool swatchShown()
{
    std::lock_guard lock(swatchMutex());
    return g_swatchRenderer != nullptr;
}

const void* swatchRendererCreator()
{
    std::lock_guard lock(swatchMutex());
    return g_swatchRenderer ? swatch().creator : nullptr;
}

bool swatchRendererSafeToUnload()
{
    MPxRenderer* renderer = nullptr;
    {
        std::lock_guard lock(swatchMutex());
        renderer = g_swatchRenderer ? swatch().renderer.get() : nullptr;
    }
    return !renderer || renderer->isSafeToUnload();
}

SwatchImage swatchImage()
{
    std::lock_guard lock(swatchMutex());
    const Swatch& shown = swatch();
    return {shown.width, shown.height, shown.pixels, shown.updates};
}

bool waitForSwatch(std::size_t afterUpdates, double timeoutSeconds)
{
    // The viewer's wait runs the host's event loop: the renderer's timers
    // fire meanwhile, a host clock step for every short real wait.
    constexpr double kClockStep = 0.034;
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::duration<double>(timeoutSeconds);
    for (;;) {
        {
            std::unique_lock lock(swatchMutex());
            auto ready = [&] { return g_swatchRenderer && swatch().updates > afterUpdates; };
            if (!g_swatchRenderer)
                return false;
            if (swatchChanged().wait_for(lock, std::chrono::milliseconds(10), ready))
                return true;
        }
        if (std::chrono::steady_clock::now() > giveUp)
            return false;
        pumpEvents(kClockStep);
    }
}

void closeSwatch()
{
    detail::checkMainThread("tovra_host::closeSwatch");
    std::unique_ptr<MPxRenderer> renderer;
    {
        std::lock_guard lock(swatchMutex());
        renderer = std::move(swatch().renderer);
        g_swatchRenderer = nullptr;
    }
    // The renderer's calls are made without the swatch's lock: its images
    // take it on the renderer's threads.
    if (renderer) {
        renderer->stopAsync();
        renderer->destroyScene();
        renderer.reset();
    }
    Swatch objects;
    {
        std::lock_guard lock(swatchMutex());
        std::swap(objects, swatch());
    }
    deletePreviewObjects(objects);
}

} // namespace tovra_host
