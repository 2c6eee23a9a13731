// Viewport 2.0 as far as the shading overrides reach it: the override bases,
// the fragment and texture managers, sampler states, shader parameters, the
// host's texture-file lookup, and a draw of one node for tests; and the
// interactive host's active 3D view.
#include "scene/scene.h"

#include "tovra_host/host.h"
#include "tovra_host/viewport.h"
#include "tovra_host/viewport_session.h"

#include <maya/M3dView.h>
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
// An override that does not replace this default declares support for OpenGL alone.
DrawAPI MPxShadingNodeOverride::supportedDrawAPIs() const { return kOpenGL; }
bool MPxShadingNodeOverride::allowConnections() const { return true; }
void MPxShadingNodeOverride::getCustomMappings(MAttributeParameterMappingList&) {}
MString MPxShadingNodeOverride::outputForConnection(const MPlug&, const MPlug&) { return MString(); }
// With this default, ViewportSession::plugChanged answers false and keeps what it has built. An
// override whose fragment depends on an attribute's value has to answer true for that plug.
bool MPxShadingNodeOverride::valueChangeRequiresFragmentRebuild(const MPlug*) const { return false; }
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

const MAttributeParameterMapping* MAttributeParameterMappingList::findByParameterName(
    const MString& parameterName) const
{
    // A linear search in which the first of several equal names wins. The pointer refers to the
    // list's own entry, so it is good only while the list still holds that entry.
    for (const MAttributeParameterMapping& m : m_items)
        if (m.parameterName() == parameterName)
            return &m;
    return nullptr;
}

// The two vectors run in parallel: type i belongs to name i. The type list may be shorter or hold
// empty strings, and record then accepts any type for those parameters.
MShaderInstance::MShaderInstance(std::vector<std::string> parameterNames, std::vector<std::string> parameterTypes)
    : m_names(std::move(parameterNames)), m_types(std::move(parameterTypes))
{
}

// Every setParameter overload ends here, turning its value into text plus a type name. A name the
// shader lacks is refused, and so is a wrong type: a float sent to a "float3" parameter records
// nothing.
MStatus MShaderInstance::record(const MString& name, const char* type, std::string value)
{
    const auto found = std::find(m_names.begin(), m_names.end(), name.asChar());
    if (found == m_names.end())
        return MS::kInvalidParameter;
    const std::size_t index = std::size_t(found - m_names.begin());
    if (index < m_types.size() && !m_types[index].empty() && m_types[index] != type)
        return MS::kInvalidParameter;
    // Values are appended, not replaced, so setting one parameter twice leaves both entries in
    // call order.
    m_set.emplace_back(name.asChar(), std::move(value));
    return MS::kSuccess;
}

MStatus MShaderInstance::setParameter(const MString& name, bool value)
{
    return record(name, "bool", value ? "true" : "false");
}
MStatus MShaderInstance::setParameter(const MString& name, int value)
{
    return record(name, "int", std::to_string(value));
}

MStatus MShaderInstance::setParameter(const MString& name, float value)
{
    // The stream's default format keeps six significant digits and drops trailing zeros: 0.5f is
    // recorded as "0.5" and 1.0f as "1", where std::to_string would give "0.500000". Tests that
    // compare recorded text depend on this.
    std::ostringstream text;
    text << value;
    return record(name, "float", text.str());
}

MStatus MShaderInstance::setParameter(const MString& name, const MTextureAssignment& texture)
{
    // An assignment without a texture is still recorded, as the bare text "texture:", so a cleared
    // texture differs from one that was never set.
    return record(name, "texture2", std::string("texture:") + (texture.texture ? texture.texture->name().asChar() : ""));
}

namespace {

// Callers hold a pointer to the MSamplerState base, while the description and the reference count
// live in this derived record. Code that receives such a pointer casts back to reach them.
struct SamplerRecord : MSamplerState {
    MSamplerStateDesc desc;
    int references = 0;
};

std::vector<std::unique_ptr<SamplerRecord>>& samplers()
{
    // One list for the whole process, created on first use. Holding the records by unique_ptr
    // keeps their addresses fixed when the vector grows, which matters because callers keep the
    // raw pointers.
    static std::vector<std::unique_ptr<SamplerRecord>> list;
    return list;
}

bool sameDesc(const MSamplerStateDesc& a, const MSamplerStateDesc& b)
{
    // Every compared field must be exactly equal, floats included, so a tiny difference in LOD
    // bias or border color yields a separate sampler.
    return a.filter == b.filter && a.addressU == b.addressU && a.addressV == b.addressV && a.addressW == b.addressW
        && a.maxAnisotropy == b.maxAnisotropy && a.mipLODBias == b.mipLODBias && a.minLOD == b.minLOD
        && a.maxLOD == b.maxLOD && std::equal(a.borderColor, a.borderColor + 4, b.borderColor);
}

} // namespace

MStatus MShaderInstance::setParameter(const MString& name, const MSamplerState& sampler)
{
    // The downcast is valid only for samplers made by acquireSamplerState, which creates
    // SamplerRecord objects. The recorded text holds the filter's integer value and the maximum
    // anisotropy; samplers that differ only in address mode record the same text.
    const auto& desc = static_cast<const SamplerRecord&>(sampler).desc;
    return record(name, "sampler", "sampler:" + std::to_string(int(desc.filter)) + "/" + std::to_string(desc.maxAnisotropy));
}

// --- Sampler states ----------------------------------------------------------------------------

const MSamplerState* MStateManager::acquireSamplerState(const MSamplerStateDesc& desc)
{
    checkMainThread("MStateManager::acquireSamplerState");
    // Equal descriptions share one record. Two acquires of the same description return the same
    // pointer with a count of 2, and so need two releases.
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
    // The count drops only when the pointer matches, because && skips the decrement otherwise; a
    // null or unknown pointer changes nothing. Erasing destroys the record and invalidates the
    // iterator, hence the immediate return.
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
    // A pitch of 0 means packed rows. For a width of 100 a row is 400 bytes: a pitch of 512 skips
    // 112 bytes of padding after each row, and a pitch of 300 is refused because rows would
    // overlap.
    const std::size_t pitch = rowPitch ? rowPitch : row;
    if (pitch < row)
        return MS::kInvalidParameter;
    const auto* bytes = static_cast<const unsigned char*>(pixelData);
    // Storage is always packed, whatever the source pitch, so y * row addresses the target while y
    // * pitch addresses the source.
    m_pixels.resize(row * m_height);
    for (unsigned int y = 0; y < m_height; ++y)
        std::copy(bytes + y * pitch, bytes + y * pitch + row, m_pixels.begin() + std::ptrdiff_t(y * row));
    ++m_updates;
    return MS::kSuccess;
}

MTexture* MTextureManager::acquireTexture(const MString& filePath, const MString&, int, bool, const MString&, int)
{
    checkMainThread("MTextureManager::acquireTexture");
    // The path is the only key, and a hit returns before the disk is touched. A file changed after
    // its first load is therefore not read again, and pixels set through update are what the next
    // holder sees.
    for (MTexture* t : m_textures)
        if (t->m_name == filePath) {
            ++t->m_references;
            return t;
        }
    MImage image;
    unsigned int width = 0;
    unsigned int height = 0;
    // The tests run left to right, so an empty path never reaches the reader and the size is asked
    // only of an image that loaded. A failure returns null and caches nothing, which lets a later
    // call try the file again.
    if (filePath.length() == 0 || !image.readFromFile(filePath) || !image.getSize(width, height) || !width
        || !height)
        return nullptr;
    auto* texture = new MTexture;
    texture->m_name = filePath;
    texture->m_width = width;
    texture->m_height = height;
    texture->m_references = 1;
    // An image that gives no byte pixels still yields a texture of the right size, with its pixel
    // store empty until update fills it.
    const unsigned char* pixels = image.pixels();
    if (pixels)
        texture->m_pixels.assign(pixels, pixels + std::size_t(width) * height * 4);
    m_textures.push_back(texture);
    return texture;
}

// The argument is only compared with held textures, never dereferenced, so null or an unknown
// pointer is ignored. The count does not go below zero on extra releases.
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

// One fragment or fragment graph the manager holds: its text and the names of
// its parameters (the "name"s of its properties), which a shader built from it has.
struct Fragment {
    // Empty for the stock fragments only, since addDocument cannot store an empty text.
    // registeredFragments uses that to list just what was added.
    std::string text;
    bool graph = false;
    // Kept in step with types: entry i of both describes the same property, and MShaderInstance
    // pairs them by index.
    std::vector<std::string> parameters;
    std::vector<std::string> types; // each parameter's element name ("float3", "texture2"...)
};

// The host's own surface fragment the plug-in's surface shaders are drawn with.
std::map<std::string, Fragment> stockFragments()
{
    std::map<std::string, Fragment> stock;
    // The text is left empty on purpose, to mark the entry as the host's own. Six names are
    // matched by six types in the same order, so "diffuse" is the one "float" here.
    stock["mayaLambertSurface"] = {std::string(), false,
        {"color", "transparency", "ambientColor", "incandescence", "diffuse", "normalCamera"},
        {"float3", "float3", "float3", "float3", "float", "float3"}};
    return stock;
}

std::map<std::string, Fragment>& fragments()
{
    // Filled with the stock fragments on first use, then shared by every manager call and by the
    // test functions below.
    static std::map<std::string, Fragment> held = stockFragments();
    return held;
}

std::map<std::string, unsigned int>& addRequests()
{
    // Counts add calls by root name, refused ones included, so a repeated add of a held fragment
    // still shows up.
    static std::map<std::string, unsigned int> counts;
    return counts;
}

// The value of the attribute in the element text, or "".
std::string attributeOf(const std::string& element, const std::string& attribute)
{
    // The leading space makes the match start at a whole attribute name: a search for "name" does
    // not stop inside rename="x". The closing =" likewise keeps it from matching a longer name
    // that merely begins the same way.
    const std::string key = " " + attribute + "=\"";
    const std::size_t at = element.find(key);
    if (at == std::string::npos)
        return std::string();
    const std::size_t from = at + key.size();
    const std::size_t to = element.find('"', from);
    // A value without its closing quote counts as absent. From <float3 name="color" the result for
    // "name" is color.
    return to == std::string::npos ? std::string() : element.substr(from, to - from);
}

// The elements (their text up to '>') of the section <tag>...</tag>, or none.
std::vector<std::string> sectionElements(const std::string& text, const std::string& tag)
{
    std::vector<std::string> elements;
    // The opening tag is matched with its '>' directly after the name, so the section tag must
    // carry no attributes. If either tag is missing, or they stand in the wrong order, the result
    // is empty.
    const std::size_t open = text.find("<" + tag + ">");
    const std::size_t close = text.find("</" + tag + ">");
    if (open == std::string::npos || close == std::string::npos || close < open)
        return elements;
    // Starts just past the opening tag; the 2 stands for '<' and '>'. For "properties" that is 12
    // characters on.
    std::size_t at = text.find('<', open + tag.size() + 2);
    while (at != std::string::npos && at < close) {
        const std::size_t end = text.find('>', at);
        if (end == std::string::npos)
            break;
        // Closing tags and comments are skipped. Nested elements are not treated apart: they come
        // out in the same flat list, in document order.
        if (text[at + 1] != '/' && text[at + 1] != '!')
            elements.push_back(text.substr(at, end - at));
        at = text.find('<', end);
    }
    return elements;
}

// The "name" attribute of the document's root element of that tag, or "".
std::string rootName(const std::string& text, const std::string& tag)
{
    const std::size_t open = text.find("<" + tag);
    if (open == std::string::npos)
        return std::string();
    // The character after the tag must be white space. Without this test a search for "fragment"
    // would accept the start of <fragment_graph and register a graph as a plain fragment.
    const char after = open + tag.size() + 1 < text.size() ? text[open + tag.size() + 1] : '\0';
    if (after != ' ' && after != '\t' && after != '\n' && after != '\r')
        return std::string();
    const std::size_t end = text.find('>', open);
    return attributeOf(text.substr(open, end == std::string::npos ? std::string::npos : end - open), "name");
}

// A graph is refused when it refers to a fragment the manager does not hold,
// or connects a fragment it does not refer to.
bool graphRefersToHeldFragments(const std::string& text)
{
    std::vector<std::string> referred;
    // Each element needs a "ref" to a fragment already held, so fragments have to be added before
    // the graphs that use them. What is collected is the element's local "name", because
    // connections speak of that one.
    for (const std::string& element : sectionElements(text, "fragments")) {
        const std::string ref = attributeOf(element, "ref");
        if (ref.empty() || !fragments().count(ref))
            return false;
        referred.push_back(attributeOf(element, "name"));
    }
    // Takes the part before the first dot: "tex.outColor" is checked as "tex". Without a dot, find
    // gives npos and the whole string is compared.
    const auto known = [&](const std::string& end) {
        const std::string fragment = end.substr(0, end.find('.'));
        return std::find(referred.begin(), referred.end(), fragment) != referred.end();
    };
    for (const std::string& element : sectionElements(text, "connections"))
        if (!known(attributeOf(element, "from")) || !known(attributeOf(element, "to")))
            return false;
    // A graph that refers to no fragment at all is refused too.
    return !referred.empty();
}

MString addDocument(const std::string& text, const std::string& tag)
{
    checkMainThread("MFragmentManager::add");
    const std::string name = rootName(text, tag);
    // Counted before any refusal, so fragmentAddRequests also sees adds that fail by injection, as
    // duplicates or as bad graphs. A document without a readable name is not counted.
    if (!name.empty())
        ++addRequests()[name];
    if (tovra_host::takeInjectedFailure("MFragmentManager::add", name))
        return MString();
    const bool graph = tag == "fragment_graph";
    // A held name is never overwritten: a second add returns an empty string and leaves the first
    // definition in place. To replace a fragment, remove it first.
    if (name.empty() || fragments().count(name) || text.find("</" + tag + ">") == std::string::npos
        || (graph && !graphRefersToHeldFragments(text)))
        return MString();
    Fragment held{text, graph, {}, {}};
    for (const std::string& element : sectionElements(text, "properties")) {
        const std::string parameter = attributeOf(element, "name");
        // A property without a name adds to neither list, which keeps parameters and types the
        // same length.
        if (parameter.empty())
            continue;
        held.parameters.push_back(parameter);
        // The search starts at 1 to step over '<' and stops at white space or a slash. For <float3
        // name="color" / the type becomes "float3", the text record later compares with.
        const std::size_t end = element.find_first_of(" \t\r\n/", 1);
        held.types.push_back(element.substr(1, end == std::string::npos ? std::string::npos : end - 1));
    }
    fragments()[name] = std::move(held);
    return MString(name.c_str());
}

std::string fileText(const MString& fileName)
{
    // A file that cannot be opened gives empty text. addDocument then finds no root name and
    // returns an empty string, so a missing file and a bad document look alike to the caller.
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
    // A null buffer returns before addDocument, so it is not counted as a request and does not use
    // up an injected failure.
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

// The host's own fragments stay.
bool MFragmentManager::removeFragment(const MString& fragmentName)
{
    if (stockFragments().count(fragmentName.asChar()))
        return false;
    // False for a name that is not held. A session that has already built keeps its own copies of
    // the parameter lists, so it notices the removal only at its next build.
    return fragments().erase(fragmentName.asChar()) > 0;
}

MRenderer* MRenderer::theRenderer(bool)
{
    // A host without a viewport (a test's injected failure) has no renderer.
    if (tovra_host::takeInjectedFailure("MRenderer::theRenderer"))
        return nullptr;
    // Made once and never deleted, so the pointer stays good for the life of the process. The
    // injected failure is tested first, on each call, and so works even after the renderer exists.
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
    // One manager for the process, so textures acquired through different getTextureManager calls
    // share one cache.
    static MTextureManager* manager = new MTextureManager;
    return manager;
}

} // namespace MHWRender

// --- Texture files ------------------------------------------------------------------------------

namespace {

bool isRegularFile(const std::string& path)
{
    struct stat info {};
    // stat follows symbolic links, so a link to a regular file passes, while a directory or a
    // missing path does not.
    return !path.empty() && ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

} // namespace

bool MRenderUtil::exactFileTextureName(const MString& fileName, bool, const MString&, const MString&,
    MString& exactName, MStatus* status)
{
    const std::string name = fileName.asChar();
    std::string project;
    {
        // The project path is copied under the lock and the lock is dropped before the file
        // checks, so slow disk access does not hold up the scene.
        Lock lock(scene().mutex);
        project = scene().projectDirectory;
    }
    // Order decides the result. With project /proj, "wood.png" is tried as given, then as
    // /proj/wood.png, then as /proj/sourceimages/wood.png. An absolute name is tried only as it
    // stands.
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
    // exactName is not written here, so after a failure the caller still has its earlier value.
    return answer(status, MS::kFailure, false);
}

// --- Test kit -----------------------------------------------------------------------------------

namespace tovra_host {

namespace {

// The creator registered for a draw classification of the node's type, and
// whether it makes a surface shading override.
void* overrideCreator(const MObject& node, bool& surface)
{
    Scene& s = scene();
    Lock lock(s.mutex);
    NodeData* data = nodeData(node);
    if (!data)
        return nullptr;
    // The classification is a colon-separated list, and only parts that begin with "drawdb/" can
    // select an override. In "shader/surface:drawdb/shader/surface/demo" the first part is passed
    // over and the second is looked up.
    std::stringstream classification(data->type->classification);
    std::string part;
    while (std::getline(classification, part, ':')) {
        if (part.rfind("drawdb/", 0) != 0)
            continue;
        // Parts are tried in order and the first registered one wins. For one part, surface
        // overrides are searched before plain ones. The surface flag is written only on a match,
        // so it means nothing when null is returned.
        for (const Registration& r : s.surfaceOverrides)
            if (r.name == part) {
                surface = true;
                return r.creator;
            }
        for (const Registration& r : s.shadingOverrides)
            if (r.name == part) {
                surface = false;
                return r.creator;
            }
    }
    return nullptr;
}

} // namespace

ViewportSession::ViewportSession(const MObject& node)
{
    bool surface = false;
    void* creator = overrideCreator(node, surface);
    // A node without a registered override leaves m_override empty. The session is still usable:
    // draw then returns a result not marked as drawn, and plugChanged returns false.
    if (!creator)
        return;
    // The registry hands creators over as void*, so the pointer has to be cast back to the exact
    // function type it had before the call. The surface flag carries that choice. The session owns
    // the override it gets.
    if (surface)
        m_override.reset(reinterpret_cast<MHWRender::MDrawRegistry::SurfaceShadingNodeOverrideCreator>(creator)(node));
    else
        m_override.reset(reinterpret_cast<MHWRender::MDrawRegistry::ShadingNodeOverrideCreator>(creator)(node));
}

ViewportSession::~ViewportSession() = default;

// The shader is built from the fragment the override names; a mapping's
// parameter resolves when the fragment has a parameter of that name (this
// host builds shaders without renaming, so it keeps its name).
void ViewportSession::build()
{
    m_fragment = m_override->fragmentName().asChar();
    // Cleared first so that a rebuild starts from an empty list; otherwise mappings from the
    // previous build could remain beside the new ones.
    m_mappings.clear();
    m_override->getCustomMappings(m_mappings);
    m_parameters.clear();
    m_types.clear();
    const auto found = MHWRender::fragments().find(m_fragment);
    // An unknown fragment name leaves both lists empty. No mapping resolves then, and each
    // setParameter call in the following draws is refused.
    if (found != MHWRender::fragments().end()) {
        m_parameters = found->second.parameters;
        m_types = found->second.types;
    }
    MHWRender::MAttributeParameterMappingList resolved;
    for (unsigned int i = 0; i < m_mappings.length(); ++i) {
        // Works on a copy and gathers the results in a second list that replaces the first.
        // Mappings whose parameter is not in the fragment are kept too, just without a resolved
        // name.
        MHWRender::MAttributeParameterMapping m = *m_mappings[i];
        const std::string parameter = m.parameterName().asChar();
        if (std::find(m_parameters.begin(), m_parameters.end(), parameter) != m_parameters.end())
            m.setResolvedParameterName(m.parameterName());
        resolved.append(m);
    }
    m_mappings = resolved;
    // Later draws reuse this result until plugChanged clears the flag. The build count lets a
    // caller tell a rebuild from a plain redraw.
    m_built = true;
    ++m_builds;
}

ViewportDraw ViewportSession::draw()
{
    ViewportDraw draw;
    if (!m_override)
        return draw;
    // Building is put off until the first draw, or the first one after plugChanged asked for a
    // rebuild. It must come before the lines below, which read the fragment name, mappings and
    // parameter lists it fills.
    if (!m_built)
        build();
    draw.drawn = true;
    draw.fragment = m_fragment;
    for (unsigned int i = 0; i < m_mappings.length(); ++i)
        draw.mappings.push_back(
            std::string(m_mappings[i]->parameterName().asChar()) + "=" + m_mappings[i]->attributeName().asChar());
    // updateDG runs before updateShader, so values the override gathers from the node in the first
    // call are ready when it sets parameters in the second.
    m_override->updateDG();
    // A new shader for each draw, so the reported parameters are those set during this draw and
    // not left over from an earlier one.
    MHWRender::MShaderInstance shader(m_parameters, m_types);
    m_override->updateShader(shader, m_mappings);
    for (const auto& [name, value] : shader.parametersSet())
        draw.parameters.push_back({name, value});
    return draw;
}

bool ViewportSession::plugChanged(const MPlug& plug)
{
    if (!m_override || !m_override->valueChangeRequiresFragmentRebuild(&plug))
        return false;
    // Only marks the build as stale. Several changes before the next draw therefore cost one
    // rebuild, not one each.
    m_built = false;
    return true;
}

ViewportDraw drawNode(const MObject& node)
{
    // The session lives for this call only, so each call creates the override and builds anew. A
    // test of rebuild behavior needs a ViewportSession of its own.
    return ViewportSession(node).draw();
}

std::vector<std::string> registeredFragments()
{
    // Names come out in sorted order because the store is a std::map. Stock fragments are left out
    // by their empty text.
    std::vector<std::string> names;
    for (const auto& [name, fragment] : MHWRender::fragments())
        if (!fragment.text.empty())
            names.push_back(name);
    return names;
}

std::string fragmentText(const std::string& name)
{
    const auto found = MHWRender::fragments().find(name);
    // An unknown name and a stock fragment both give an empty string; hasFragment tells them
    // apart.
    return found == MHWRender::fragments().end() ? std::string() : found->second.text;
}

std::vector<std::string> fragmentParameters(const std::string& name)
{
    const auto found = MHWRender::fragments().find(name);
    return found == MHWRender::fragments().end() ? std::vector<std::string>() : found->second.parameters;
}

unsigned int fragmentAddRequests(const std::string& name)
{
    // Uses find rather than operator[], so asking about a name does not create a zero entry for
    // it.
    const auto found = MHWRender::addRequests().find(name);
    return found == MHWRender::addRequests().end() ? 0u : found->second;
}

} // namespace tovra_host

// --- The active 3D view ------------------------------------------------------------------------

// The interactive host has one 3D view, the active one, looking through the
// scene's "persp" camera at a panel of fixed size; the batch host has none.
namespace {

constexpr int kViewWidth = 960;
constexpr int kViewHeight = 540;

bool hostHasViews()
{
    std::lock_guard lock(state().mutex);
    return state().mayaState == MGlobal::kInteractive;
}

} // namespace

M3dView M3dView::active3dView(MStatus* status)
{
    M3dView view;
    const bool exists = hostHasViews();
    // Index 0 stands for the single view and a negative index for none. getCamera, portWidth,
    // portHeight and refresh all test that sign, so this is the place where a view becomes usable.
    if (exists)
        view.m_index = 0;
    if (status)
        *status = exists ? MS::kSuccess : MS::kFailure;
    return view;
}

unsigned int M3dView::numberOf3dViews() { return hostHasViews() ? 1u : 0u; }

MStatus M3dView::getCamera(MDagPath& camera)
{
    // The camera is looked up by name on each call and not remembered, so the answer follows the
    // scene as it is now. The output path is assigned only at the end, and a failure leaves the
    // caller's value alone.
    if (m_index < 0)
        return MS::kFailure;
    // The camera may have been deleted or renamed: then the view has none.
    const MObject node = nodeByName("persp");
    MDagPath path;
    if (node.isNull() || !MDagPath::getAPathTo(node, path))
        return MS::kFailure;
    // The view answers the camera's shape, as the host does for a camera's transform.
    if (!path.node().hasFn(MFn::kCamera) && (!path.extendToShape() || !path.node().hasFn(MFn::kCamera)))
        return MS::kFailure;
    camera = path;
    return MS::kSuccess;
}

int M3dView::portWidth(MStatus* status) const
{
    if (status)
        *status = m_index < 0 ? MS::kFailure : MS::kSuccess;
    // Without a view the width is 0 along with the failure status, so a caller that divides by it
    // has to check first. portHeight follows the same rule.
    return m_index < 0 ? 0 : kViewWidth;
}

int M3dView::portHeight(MStatus* status) const
{
    if (status)
        *status = m_index < 0 ? MS::kFailure : MS::kSuccess;
    return m_index < 0 ? 0 : kViewHeight;
}

// A recording view draws nothing: a refresh of a view that exists succeeds.
MStatus M3dView::refresh(bool, bool) { return m_index < 0 ? MS::kFailure : MS::kSuccess; }
