// Viewport 2.0 as far as the shading overrides reach it: the override bases,
// the fragment and texture managers, sampler states, shader parameters, the
// host's texture-file lookup, and a draw of one node for tests.
#include "scene.h"

#include "tovra_host/viewport.h"

#include <maya/MAttributeParameterMapping.h>
#include <maya/MDrawRegistry.h>
#include <maya/MFragmentManager.h>
#include <maya/MImage.h>
#include <maya/MPxShadingNodeOverride.h>
#include <maya/MPxSurfaceShadingNodeOverride.h>
#include <maya/MRenderUtil.h>
#include <maya/MRenderer.h>
#include <maya/MShaderInstance.h>
#include <maya/MStateManager.h>
#include <maya/MTextureManager.h>

#include <sys/stat.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>

using namespace tovra_host::detail;

namespace MHWRender {

// --- Override bases ---------------------------------------------------------------------------

MPxShadingNodeOverride::MPxShadingNodeOverride(const MObject&) {}
MPxShadingNodeOverride::~MPxShadingNodeOverride() = default;
DrawAPI MPxShadingNodeOverride::supportedDrawAPIs() const { return kOpenGL; }
bool MPxShadingNodeOverride::allowConnections() const { return true; }
// The default adds nothing. In drawNode that yields a shader that knows no parameter names, so any
// setParameter call on it is refused.
void MPxShadingNodeOverride::getCustomMappings(MAttributeParameterMappingList&) {}
MString MPxShadingNodeOverride::outputForConnection(const MPlug&, const MPlug&) { return MString(); }
bool MPxShadingNodeOverride::valueChangeRequiresFragmentRebuild(const MPlug*) const { return false; }
// An empty default lets drawNode call this on each override without asking whether the step is
// needed.
void MPxShadingNodeOverride::updateDG() {}
void MPxShadingNodeOverride::updateShader(MShaderInstance&, const MAttributeParameterMappingList&) {}

MPxSurfaceShadingNodeOverride::MPxSurfaceShadingNodeOverride(const MObject& object) : MPxShadingNodeOverride(object)
{
}
MPxSurfaceShadingNodeOverride::~MPxSurfaceShadingNodeOverride() = default;
MString MPxSurfaceShadingNodeOverride::primaryColorParameter() const { return MString(); }
MString MPxSurfaceShadingNodeOverride::transparencyParameter() const { return MString(); }
MString MPxSurfaceShadingNodeOverride::bumpAttribute() const { return MString(); }

// --- Mappings and shader parameters -----------------------------------------------------------

MAttributeParameterMapping::MAttributeParameterMapping(const MString& parameterName, const MString& attributeName,
    bool allowConnection, bool allowRename)
    : m_parameterName(parameterName), m_attributeName(attributeName), m_allowConnection(allowConnection),
      m_allowRename(allowRename)
{
}

// Returns the first match in list order, or null if there is none. The pointer refers to an
// element inside the list, so it must not outlive the list.
const MAttributeParameterMapping* MAttributeParameterMappingList::findByParameterName(
    const MString& parameterName) const
{
    for (const MAttributeParameterMapping& m : m_items)
        if (m.parameterName() == parameterName)
            return &m;
    return nullptr;
}

// The set of accepted names is fixed here; record refuses the rest.
MShaderInstance::MShaderInstance(std::vector<std::string> parameterNames) : m_names(std::move(parameterNames)) {}

// The setParameter overloads turn their value into text and end here. An unknown name yields
// kInvalidParameter and leaves no entry. Accepted values are appended, not replaced, so setting
// one parameter twice leaves two entries in call order.
MStatus MShaderInstance::record(const MString& name, std::string value)
{
    if (std::find(m_names.begin(), m_names.end(), name.asChar()) == m_names.end())
        return MS::kInvalidParameter;
    m_set.emplace_back(name.asChar(), std::move(value));
    return MS::kSuccess;
}

MStatus MShaderInstance::setParameter(const MString& name, bool value) { return record(name, value ? "true" : "false"); }
MStatus MShaderInstance::setParameter(const MString& name, int value) { return record(name, std::to_string(value)); }

MStatus MShaderInstance::setParameter(const MString& name, float value)
{
    // A stream prints up to six significant digits and drops trailing zeros: 1.0f gives "1" and
    // 0.5f gives "0.5", where std::to_string would give "0.500000". Expected texts depend on this
    // format.
    std::ostringstream text;
    text << value;
    return record(name, text.str());
}

MStatus MShaderInstance::setParameter(const MString& name, const MTextureAssignment& texture)
{
    // An assignment without a texture is recorded as "texture:" with nothing after it, so clearing
    // a texture still leaves a trace.
    return record(name, std::string("texture:") + (texture.texture ? texture.texture->name().asChar() : ""));
}

namespace {

// Deriving from MSamplerState lets callers hold a plain state pointer while the description and
// the count stay hidden behind it.
struct SamplerRecord : MSamplerState {
    MSamplerStateDesc desc;
    int references = 0;
};

// The list holds pointers, not records, because callers keep raw addresses: growing the vector
// moves the unique_ptrs but leaves the records where they are.
std::vector<std::unique_ptr<SamplerRecord>>& samplers()
{
    static std::vector<std::unique_ptr<SamplerRecord>> list;
    return list;
}

// Decides whether two requests can share a sampler. A field added to the comparison splits records
// that were shared before; a field left out would merge samplers that differ in it.
bool sameDesc(const MSamplerStateDesc& a, const MSamplerStateDesc& b)
{
    return a.filter == b.filter && a.addressU == b.addressU && a.addressV == b.addressV && a.addressW == b.addressW
        && a.maxAnisotropy == b.maxAnisotropy && a.mipLODBias == b.mipLODBias && a.minLOD == b.minLOD
        && a.maxLOD == b.maxLOD && std::equal(a.borderColor, a.borderColor + 4, b.borderColor);
}

} // namespace

MStatus MShaderInstance::setParameter(const MString& name, const MSamplerState& sampler)
{
    // The cast is unchecked, so the sampler must be one handed out by acquireSamplerState. The
    // text holds the filter as a number and the anisotropy; differences in address modes or border
    // colour do not show in it.
    const auto& desc = static_cast<const SamplerRecord&>(sampler).desc;
    return record(name, "sampler:" + std::to_string(int(desc.filter)) + "/" + std::to_string(desc.maxAnisotropy));
}

// --- Sampler states ----------------------------------------------------------------------------

const MSamplerState* MStateManager::acquireSamplerState(const MSamplerStateDesc& desc)
{
    checkMainThread("MStateManager::acquireSamplerState");
    // Equal descriptions share one record. Two acquires with the same description return the same
    // pointer with a count of 2, and it takes two releases to drop it.
    for (const auto& s : samplers())
        if (sameDesc(s->desc, desc)) {
            ++s->references;
            return s.get();
        }
    auto made = std::make_unique<SamplerRecord>();
    made->desc = desc;
    made->references = 1;
    samplers().push_back(std::move(made));
    return samplers().back().get();
}

void MStateManager::releaseSamplerState(const MSamplerState* state)
{
    checkMainThread("MStateManager::releaseSamplerState");
    auto& list = samplers();
    // The address is compared first, so only the matching record is counted down; null or an
    // unknown pointer changes nothing. At zero the record is destroyed and the caller's pointer
    // dies with it. The return must follow at once, since erase invalidates the iterator.
    for (auto it = list.begin(); it != list.end(); ++it)
        if (it->get() == state && --(*it)->references == 0) {
            list.erase(it);
            return;
        }
}

// --- Textures ------------------------------------------------------------------------------------

MStatus MTexture::update(const void* pixelData, bool, unsigned int rowPitch)
{
    if (!pixelData)
        return MS::kInvalidParameter;
    const std::size_t row = std::size_t(m_width) * 4;
    // A pitch of 0 means tightly packed rows of four bytes per pixel. A width of 3 gives 12-byte
    // rows; with a pitch of 16, the last 4 bytes of each source row are skipped. A pitch shorter
    // than a row is refused because rows would overlap.
    const std::size_t pitch = rowPitch ? rowPitch : row;
    if (pitch < row)
        return MS::kInvalidParameter;
    const auto* bytes = static_cast<const unsigned char*>(pixelData);
    // The stored copy is packed whatever the source pitch was. The caller's buffer must reach to
    // the end of the last row, as its size cannot be checked here.
    m_pixels.resize(row * m_height);
    for (unsigned int y = 0; y < m_height; ++y)
        std::copy(bytes + y * pitch, bytes + y * pitch + row, m_pixels.begin() + std::ptrdiff_t(y * row));
    // Counts successful uploads only; both refusals return earlier.
    ++m_updates;
    return MS::kSuccess;
}

MTexture* MTextureManager::acquireTexture(const MString& filePath, const MString&, int, bool, const MString&, int)
{
    checkMainThread("MTextureManager::acquireTexture");
    // The lookup goes by the path text, so two spellings of one file make two textures. A hit does
    // not read the file again, even if nobody held the texture in the meantime, so changes on disk
    // are not picked up.
    for (MTexture* t : m_textures)
        if (t->m_name == filePath) {
            ++t->m_references;
            return t;
        }
    MImage image;
    unsigned int width = 0;
    unsigned int height = 0;
    // The tests run left to right: the size is asked for only after the file has loaded, and a
    // zero width or height is refused. On failure nothing is stored, so a later call tries the
    // file again.
    if (filePath.length() == 0 || !image.readFromFile(filePath) || !image.getSize(width, height) || !width
        || !height)
        return nullptr;
    auto* texture = new MTexture;
    texture->m_name = filePath;
    texture->m_width = width;
    texture->m_height = height;
    texture->m_references = 1;
    const unsigned char* pixels = image.pixels();
    if (pixels)
        texture->m_pixels.assign(pixels, pixels + std::size_t(width) * height * 4);
    m_textures.push_back(texture);
    return texture;
}

// The pointer is looked up before it is used, so null or an unknown texture is ignored, and the
// count never drops below zero.
void MTextureManager::releaseTexture(MTexture* texture)
{
    checkMainThread("MTextureManager::releaseTexture");
    // The manager keeps a texture no one holds: the next acquire of its file
    // finds it again with the pixels last uploaded.
    for (MTexture* t : m_textures)
        if (t == texture && t->m_references > 0)
            --t->m_references;
}

// --- Fragments -----------------------------------------------------------------------------------

namespace {

// One table serves the whole process, keyed by the name found in the document. registeredFragments
// reads the same table.
std::map<std::string, std::string>& fragments()
{
    static std::map<std::string, std::string> held;
    return held;
}

// The "name" attribute of the document's root element of that tag, or "".
std::string rootName(const std::string& text, const std::string& tag)
{
    // Only the first place where the tag text occurs is examined.
    const std::size_t open = text.find("<" + tag);
    if (open == std::string::npos)
        return std::string();
    // The next character must be whitespace, because "<fragment" is also the start of
    // "<fragment_graph". A graph offered as a plain fragment has '_' here and is refused, even if
    // it contains fragments further in.
    const char after = open + tag.size() + 1 < text.size() ? text[open + tag.size() + 1] : '\0';
    if (after != ' ' && after != '\t' && after != '\n' && after != '\r')
        return std::string();
    // The search is cut off at the end of the opening tag, so a name attribute on a child element
    // is not mistaken for the root's.
    const std::size_t end = text.find('>', open);
    const std::string element = text.substr(open, end == std::string::npos ? std::string::npos : end - open);
    const std::size_t at = element.find(" name=\"");
    if (at == std::string::npos)
        return std::string();
    // Seven is the length of the search text, with its leading space and opening quote. For
    // <fragment name="foo"> the match is at 9, the name starts at 16 and the closing quote is at
    // 19, which gives "foo".
    const std::size_t from = at + 7;
    const std::size_t to = element.find('"', from);
    return to == std::string::npos ? std::string() : element.substr(from, to - from);
}

MString addDocument(const std::string& text, const std::string& tag)
{
    checkMainThread("MFragmentManager::add");
    const std::string name = rootName(text, tag);
    // A document without a name and a name already held both give an empty string. The first
    // document stays in place; to replace it, call removeFragment first.
    if (name.empty() || fragments().count(name))
        return MString();
    fragments()[name] = text;
    return MString(name.c_str());
}

// A file that cannot be opened gives an empty text. addDocument then finds no name in it and
// answers with an empty string, so the file versions need no error path of their own.
std::string fileText(const MString& fileName)
{
    std::ifstream in(fileName.asChar(), std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

} // namespace

bool MFragmentManager::hasFragment(const MString& fragmentName) const
{
    return fragments().count(fragmentName.asChar()) > 0;
}

MString MFragmentManager::addShadeFragmentFromBuffer(const char* buffer, bool)
{
    // The null test must come first, since a std::string cannot be built from a null pointer.
    return buffer ? addDocument(buffer, "fragment") : MString();
}

MString MFragmentManager::addShadeFragmentFromFile(const MString& fileName, bool)
{
    return addDocument(fileText(fileName), "fragment");
}

MString MFragmentManager::addFragmentGraphFromBuffer(const char* buffer)
{
    return buffer ? addDocument(buffer, "fragment_graph") : MString();
}

MString MFragmentManager::addFragmentGraphFromFile(const MString& fileName)
{
    return addDocument(fileText(fileName), "fragment_graph");
}

bool MFragmentManager::removeFragment(const MString& fragmentName) { return fragments().erase(fragmentName.asChar()) > 0; }

MRenderer* MRenderer::theRenderer(bool)
{
    // Created on the first call and not deleted, so it can still be used while other static
    // objects are being destroyed at exit. The two managers below follow the same pattern.
    static MRenderer* renderer = new MRenderer;
    return renderer;
}

MFragmentManager* MRenderer::getFragmentManager() const
{
    static MFragmentManager* manager = new MFragmentManager;
    return manager;
}

MTextureManager* MRenderer::getTextureManager() const
{
    static MTextureManager* manager = new MTextureManager;
    return manager;
}

} // namespace MHWRender

// --- Texture files ------------------------------------------------------------------------------

namespace {

bool isRegularFile(const std::string& path)
{
    struct stat info {};
    // stat follows symbolic links, so a link to a file passes, while a directory or a missing path
    // does not.
    return !path.empty() && ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

} // namespace

bool MRenderUtil::exactFileTextureName(const MString& fileName, bool, const MString&, const MString&,
    MString& exactName, MStatus* status)
{
    const std::string name = fileName.asChar();
    std::string project;
    {
        // The lock is held just long enough to copy the project directory; the disk checks that
        // follow run without it.
        Lock lock(scene().mutex);
        project = scene().projectDirectory;
    }
    // The order sets the precedence. For "wood.png" in project "/p" the tries are "wood.png"
    // relative to the working directory, "/p/wood.png" and "/p/sourceimages/wood.png". An absolute
    // name, or an empty project, leaves only the name as given.
    std::vector<std::string> candidates = {name};
    if (!name.empty() && name[0] != '/' && !project.empty()) {
        candidates.push_back(project + "/" + name);
        candidates.push_back(project + "/sourceimages/" + name);
    }
    for (const std::string& candidate : candidates)
        if (isRegularFile(candidate)) {
            exactName = candidate.c_str();
            return answer(status, MS::kSuccess, true);
        }
    // exactName is left as it was when no candidate is a file.
    return answer(status, MS::kFailure, false);
}

// --- Test kit -----------------------------------------------------------------------------------

namespace tovra_host {

// Finds the override registered for the node's type, creates it and takes it through one update,
// recording what it asked for. A result with drawn left unset means that the node had no data, no
// override matched or the creator returned null.
ViewportDraw drawNode(const MObject& node)
{
    ViewportDraw draw;
    void* creator = nullptr;
    bool surface = false;
    {
        Scene& s = scene();
        // The lock covers only the lookup. The creator and the override's methods run after it is
        // released, so they can take it themselves.
        Lock lock(s.mutex);
        NodeData* data = nodeData(node);
        if (!data)
            return draw;
        // The classification is a list split at ':'. In "shader/surface:drawdb/shader/surface/foo"
        // the first part lacks the "drawdb/" prefix and is skipped; the second is compared whole
        // with the registered names. The search ends at the first part that finds a creator.
        std::stringstream classification(data->type->classification);
        std::string part;
        while (!creator && std::getline(classification, part, ':')) {
            if (part.rfind("drawdb/", 0) != 0)
                continue;
            // Surface overrides are searched first and therefore win over a shading override of
            // the same name. With duplicates here the last registration is taken, because the loop
            // runs on.
            for (const Registration& r : s.surfaceOverrides)
                if (r.name == part) {
                    creator = r.creator;
                    surface = true;
                }
            // The test on creator keeps a surface match from being replaced and makes the first
            // matching registration count.
            for (const Registration& r : s.shadingOverrides)
                if (!creator && r.name == part)
                    creator = r.creator;
        }
    }
    if (!creator)
        return draw;
    std::unique_ptr<MHWRender::MPxShadingNodeOverride> override;
    // The creator is held as void*, so the flag is the only record of its real type. It must be
    // cast back to the type it was registered with before it can be called.
    if (surface)
        override.reset(reinterpret_cast<MHWRender::MDrawRegistry::SurfaceShadingNodeOverrideCreator>(creator)(node));
    else
        override.reset(reinterpret_cast<MHWRender::MDrawRegistry::ShadingNodeOverrideCreator>(creator)(node));
    if (!override)
        return draw;
    draw.drawn = true;
    draw.fragment = override->fragmentName().asChar();
    MHWRender::MAttributeParameterMappingList mappings;
    override->getCustomMappings(mappings);
    // This host builds shaders without renaming: a parameter keeps its name.
    MHWRender::MAttributeParameterMappingList resolved;
    std::vector<std::string> names;
    for (unsigned int i = 0; i < mappings.length(); ++i) {
        // A copy is changed, so the override's own list stays as getCustomMappings filled it.
        MHWRender::MAttributeParameterMapping m = *mappings[i];
        draw.mappings.push_back(std::string(m.parameterName().asChar()) + "=" + m.attributeName().asChar());
        m.setResolvedParameterName(m.parameterName());
        names.emplace_back(m.parameterName().asChar());
        resolved.append(m);
    }
    // updateDG comes before updateShader, so values it gathers from the scene are there when the
    // override sets its parameters.
    override->updateDG();
    // The shader accepts exactly the names taken from the mappings; a parameter the override did
    // not map is refused and does not appear in the draw.
    MHWRender::MShaderInstance shader(names);
    override->updateShader(shader, resolved);
    for (const auto& [name, value] : shader.parametersSet())
        draw.parameters.push_back({name, value});
    return draw;
}

// The names come out in sorted order, because the table is a std::map; the order of registration
// is not kept.
std::vector<std::string> registeredFragments()
{
    std::vector<std::string> names;
    for (const auto& [name, text] : MHWRender::fragments())
        names.push_back(name);
    return names;
}

} // namespace tovra_host
