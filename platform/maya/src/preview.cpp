// The material preview's side of the host: node ids, the renderer base and
// the records of what a preview renderer handed back.
#include "scene.h"

#include "tovra_host/viewport.h"

#include <maya/MPxRenderer.h>
#include <maya/MSelectionList.h>
#include <maya/MUuid.h>

#include <cctype>
#include <cstring>
#include <mutex>
#include <random>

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
    std::lock_guard lock(recordsMutex());
    imageRecords().push_back(std::move(image));
}

// --- Test kit -----------------------------------------------------------------------------------

namespace tovra_host {

std::unique_ptr<MPxRenderer> createRenderer(const std::string& name)
{
    void* creator = nullptr;
    {
        Scene& s = scene();
        Lock lock(s.mutex);
        for (const Registration& r : s.renderers)
            if (r.name == name)
                creator = r.creator;
    }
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

} // namespace tovra_host
