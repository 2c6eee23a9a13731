// Finding the files of a PBR texture set by the channel keywords in their names.

#include "textures/pbr_texture_set.h"

#include <cstdio>
#include <mutex>

#include <ox/fs.h>
#include <ox/fs_zip.h>
#include <ox/log.h>
#include <ox/path.h>

#include "defs/sdk_tables.h"

namespace ox::tovra_sdk::impl {

namespace {

// Turns one texture file, or a zip archive of them, into up to fourteen per-channel paths. The
// seed file's stem is split around its longest channel keyword, the rest of its folder is filtered
// by the prefix and suffix that remain, and each channel takes the first candidate whose name goes
// on with one of its keywords. A node's overrides can replace that choice channel by channel. The
// tables here, the keyword lists and the stored paths all share one channel numbering, so a change
// to it must be made in all of them and in the header's getters. Keywords must be changed before
// resolve() to have an effect on it. The public class at the end forwards to the implementation
// and gives empty results without one.
const char* const kChannelNames[PbrTextureSet::kChannels] = {
    "opacity", "color", "roughness", "metallic", "specular", "glossiness", "aniso",
    "anisoRotation", "bump", "normal", "displacement", "emission", "scattering", "ao"};

// Indexed like kChannelNames. The "%s" must stay last in each entry, because summary() keeps only
// the text in front of it.
const char* const kSummaryFormats[PbrTextureSet::kChannels] = {
    "opacity:\t\t%s", "color:\t\t%s", "roughness:\t%s", "metallic:\t\t%s", "specular:\t%s",
    "glossiness:\t%s", "aniso:\t\t%s", "anisoRotation:\t%s", "bump:\t\t%s", "normal:\t\t%s",
    "displacement:\t%s", "emission:\t%s", "scattering:\t%s", "ao:\t\t%s"};

// The order in which searches over all channels visit them; ties between
// equally long keywords go to the channel visited first.
const u64 kWalkOrder[PbrTextureSet::kChannels] = {0, 2, 10, 1, 6, 4, 13, 8, 7, 3, 11, 12, 9, 5};

// Order inside a list matters only between keywords of equal length, as splitTextureName() prefers
// longer ones wherever they stand.
StringVector defaultMatches(u64 channel)
{
    switch (channel) {
    case 0: return {"opacity", "opa", "alpha", "mask"};
    case 1:
        return {"color", "col", "diffuse", "diff", "dif", "reflectance", "albedo", "alb", "basecolor", "basecol",
                "base_color"};
    case 2: return {"roughness", "rough", "rgh"};
    case 3: return {"metallic", "metal", "met"};
    case 4: return {"specular", "spec", "reflection", "refl"};
    case 5: return {"glossiness", "glossy", "glos"};
    case 6: return {"anisotropy", "aniso"};
    // The joined spellings let the split cover the whole channel word. With "rotation" alone,
    // "wood_anisorotation" would give the prefix "wood_aniso", and a sibling such as "wood_color"
    // would no longer belong to the set.
    case 7:
        return {"rotation", "rot", "anisorotation", "anisorot", "aniso_rotation", "anisotropyrotation",
                "anisotropy_rotation"};
    case 8: return {"bump"};
    // The spellings with gl and dx take the convention mark into the keyword: "wood_normalgl_2k"
    // leaves the suffix "_2k". With "normal" alone it would leave "gl_2k", which "wood_color_2k"
    // does not end with.
    case 9: return {"normalgl", "normaldx", "normal", "normgl", "normdx", "norm", "nor_gl", "nor_dx", "nor", "nrm"};
    case 10: return {"height", "displacement", "displ", "disp"};
    case 11: return {"emission", "emis"};
    case 12: return {"scattering", "scat"};
    default: return {"ao", "ambientocclusion", "ambiento", "ambient_occlusion", "amb"};
    }
}

// The image extensions (with their dot) a set's folder is listed with: those
// the pbr material offers for its files, archives and "any" excluded. Read
// once from the built-in definitions; the same list stands in when they
// cannot be read, so a set never accepts every file.
StringVector readExtensions()
{
    StringVector list;
    {
        // The scene lives only inside this block; the extensions are gathered as strings, so
        // nothing of it is needed afterwards.
        tovra_sdk::Scene scene;
        if (scene.loadDefs(String())) {
            const tovra_sdk::Node pbr = scene.createNode(String("pbr"), String(), String());
            for (const tovra_sdk::EnumItem& item : pbr["ext"].enumItems()) {
                const String value = item.strValue();
                if (!value.isEmpty() && value != String(".zip") && value != String("*"))
                    list.push_back(value);
            }
        }
    }
    // An empty list would also switch off the extension test that resolve() applies to overrides.
    if (list.empty())
        list = StringVector{".png", ".jpg", ".jpeg", ".bmp", ".tga", ".tif", ".tiff", ".iff", ".dpx", ".exr", ".hdr"};
    return list;
}

const StringVector& processExtensions()
{
    // Initialization of a local static runs once even when several threads arrive together, so the
    // definitions are loaded on first use and not for each set.
    static const StringVector list = readExtensions();
    return list;
}

// Opened as a test of access, without waiting: a FIFO or a device is no map
// (and said so).
bool readable(const String& path)
{
    // Filled in when the open is refused for what the path names, and logged here. The false
    // result makes resolve() add its own message about the file being left out.
    String refusal;
    std::FILE* file = ox::fs::FopenRegular(path, &refusal);
    if (!file) {
        if (!refusal.isEmpty())
            ox::logError("%s", refusal.buf());
        return false;
    }
    std::fclose(file);
    return true;
}

// A plain file name cannot reach outside the folder it is joined to.
bool isPlainFileName(const String& name)
{
    // The colon keeps out drive prefixes, and ".." is refused anywhere in the name, so "wood..v2"
    // fails too.
    return !name.contains('/') && !name.contains('\\') && !name.contains(String("..")) && !name.contains(':');
}

// find() gives a negative result when the part is absent; a hit at position 0 counts.
bool containsNoCase(const String& text, const String& part) { return text.find(part, true) >= 0; }

} // namespace

PbrTextureSet::PbrTextureSet()
{
    // Each set keeps a private copy of the shared list.
    m_extensions = processExtensions().dup();
    initMatches();
}

// An index past the last channel gives an empty string, not a null pointer.
const char* PbrTextureSet::channelName(u64 channel) { return channel < kChannels ? kChannelNames[channel] : ""; }

u64 PbrTextureSet::channelIndex(const String& name)
{
    for (u64 c = 0; c < kChannels; ++c)
        if (name.compare(String(kChannelNames[c]), true) == 0)
            return c;
    return kChannels;
}

// Without withInput the input path survives, so a failed resolve() can still report which file it
// started from.
void PbrTextureSet::clearPaths(bool withInput)
{
    for (String& p : m_paths)
        p = String();
    if (withInput)
        m_inputPath = String();
}

// Called from the constructor only: keywords set by the caller stay in force over repeated
// resolve() calls.
void PbrTextureSet::initMatches()
{
    clearPaths(true);
    for (u64 c = 0; c < kChannels; ++c)
        m_matches[c] = defaultMatches(c);
}

bool PbrTextureSet::isDirectXName(const String& name)
{
    // Both tests are needed, since "directx" does not contain the letters "dx" side by side.
    if (!containsNoCase(name, "dx") && !containsNoCase(name, "directx"))
        return false;
    // An explicit OpenGL mark outweighs the DirectX one: "dx_wood_normalgl" is not taken as
    // DirectX.
    return !containsNoCase(name, "opengl") && !containsNoCase(name, "normalgl") && !containsNoCase(name, "_gl_");
}

bool PbrTextureSet::isOpenGlName(const String& name)
{
    if (!containsNoCase(name, "gl"))
        return false;
    return !containsNoCase(name, "directx") && !containsNoCase(name, "normaldx") && !containsNoCase(name, "_dx_");
}

// A name with no mark, such as "wood_normal.png", is flipped as well. The DirectX test comes
// first, so a name that passes both tests is flipped.
bool PbrTextureSet::needsGreenFlip(const String& name) { return isDirectXName(name) || !isOpenGlName(name); }

bool PbrTextureSet::splitTextureName(const String& stem, String& prefix, String& suffix) const
{
    // Length of the longest keyword found so far. In "wood_basecolor_2k", "color" first gives the
    // prefix "wood_base"; then "basecolor", with 9 characters against 5, replaces it with "wood_"
    // and "_2k".
    u64 best = 0;
    for (u64 c : kWalkOrder) {
        for (const String& match : m_matches[c]) {
            // The leftmost occurrence after the first character.
            const int at = stem.find(match, true, 1);
            // An equal length does not replace an earlier hit, which is what gives kWalkOrder its
            // effect: in "wood_metal_rough" both words have 5 characters and "rough" wins, leaving
            // the prefix "wood_metal_". Empty keywords drop out here too, as their length never
            // exceeds best.
            if (at < 1 || match.len() <= best)
                continue;
            best = match.len();
            prefix = stem.left(u64(at));
            suffix = stem.substring(u64(at) + match.len());
        }
    }
    // On false, prefix and suffix are left as the caller passed them.
    return best > 0;
}

bool PbrTextureSet::matchChannel(const StringVector& candidates, const String& prefix, const StringVector& matches,
                                 String& channelPath) const
{
    // Cleared first, so a channel without a match does not keep its path from an earlier
    // resolve().
    channelPath = String();
    for (const String& candidate : candidates) {
        String rest = ox::Path(candidate, false).file(true);
        const int at = rest.find(prefix, true);
        // With the prefix "wood_", "wood_roughness_2k.png" becomes "roughness_2k.png". The keyword
        // must then stand at the very start; one further along does not count.
        if (at >= 0)
            rest = rest.left(u64(at)) + rest.substring(u64(at) + prefix.len());
        for (const String& match : matches) {
            if (!match.isEmpty() && rest.startsWith(match, true)) {
                channelPath = ox::Path::canonical(candidate);
                return true;
            }
        }
    }
    return false;
}

String PbrTextureSet::prepareInput(const String& path)
{
    const ox::Path given(path, true);
    // A path that is no file goes back unchanged with the input path still empty; resolve() makes
    // the same test and fails there.
    if (!given.isFile())
        return path;
    m_inputPath = given.canonical();
    if (!given.hasExt(String(".zip")))
        return m_inputPath;

    // Held until the return, so two sets unpacking archives of the same name do not write into one
    // folder at the same time.
    std::lock_guard<std::mutex> lock(textureSetMutex());
    String folderName = given.file(false);
    // The archive's name becomes a folder name under the temporary directory, so anything that
    // could lead elsewhere, "." included, is replaced by a fixed name.
    if (folderName.isEmpty() || !isPlainFileName(folderName) || folderName == String("."))
        folderName = String("pbr_texture_set");
    const String outDir = ox::Path::join(ox::fs::tempDir(), folderName);
    if (!ox::fs::mkDir(outDir)) {
        ox::logError("Failed to create texture set temp output dir: %s", outDir.buf());
        return m_inputPath;
    }
    // The folder lies in the shared temporary folder under a name anyone can
    // guess: the reader refuses to take it through a link, keeps every entry
    // inside it without following a link on the way, and refuses an archive
    // past its bounds before writing anything.
    const StringVector written = ox::fs::readZip(m_inputPath, outDir, nullptr, ox::fs::ZipLimits());
    for (const String& target : written) {
        // The first written entry with an accepted extension and a keyword becomes the seed. The
        // input path keeps naming the archive.
        const String ext = ox::Path(target, false).ext(true);
        if (ext.isEmpty() || !m_extensions.contains(ext, true))
            continue;
        for (u64 c : kWalkOrder)
            for (const String& match : m_matches[c])
                if (containsNoCase(target, match))
                    return ox::Path(target, true).canonical();
    }
    return m_inputPath;
}

u64 PbrTextureSet::resolve(String path, interfaces::INode* node)
{
    // The channel paths are not cleared here: fail() clears them, and otherwise the channel loop
    // assigns or empties each one.
    m_inputPath = String();
    m_resolved = 0;
    const String seed = prepareInput(path);
    const ox::Path seedPath(seed, true);
    auto fail = [this]() {
        clearPaths(false);
        return m_resolved;
    };
    if (!seedPath.isFile())
        return fail();

    const String folder = seedPath.dir();
    const StringVector listing = ox::fs::listFiles(folder, m_extensions);
    String prefix, suffix;
    if (!splitTextureName(seedPath.file(false), prefix, suffix) || listing.empty())
        return fail();

    StringVector candidates;
    for (const String& entry : listing) {
        const String stem = ox::Path(entry, false).file(false);
        // For the seed "wood_color_2k.png" the prefix is "wood_" and the suffix "_2k", so
        // "wood_normal_2k" stays while "wood_normal_4k" and "brick_color_2k" drop out.
        if (!stem.startsWith(prefix, true) || (!suffix.isEmpty() && !stem.endsWith(suffix, true)))
            continue;
        if (!readable(entry)) {
            ox::logWarning("Texture set file cannot be read, left out: %s", entry.buf());
            continue;
        }
        candidates.push_back(entry);
    }
    if (candidates.empty())
        return fail();

    // A set delivered in both normal-map conventions keeps one map: the OpenGL
    // one only when that is the file the set was resolved from.
    i64 dx = -1, gl = -1;
    for (u64 i = 0; i < candidates.size(); ++i) {
        const String name = ox::Path(candidates[i], false).file(true);
        if (isDirectXName(name))
            dx = i64(i);
        if (isOpenGlName(name))
            gl = i64(i);
    }
    if (dx >= 0 && gl >= 0) {
        // Compared with the path the caller gave, not with the seed. For an archive that is the
        // archive itself, so the comparison fails and the entry at gl is erased.
        const bool seedIsGl = ox::Path::canonical(path) == ox::Path::canonical(candidates[u64(gl)]);
        candidates.erase_at(u64(seedIsGl ? dx : gl));
    }

    tovra_sdk::Node owner(node);
    // The nodes the owner depends on are prepared before any override is read, because a connected
    // override takes its value from another node. Without a node there are no overrides, and every
    // channel goes by keywords.
    if (owner) {
        for (const tovra_sdk::Node& dep : owner.dependencies(false, true))
            dep.nodePrep();
    }
    const tovra_sdk::Node& constOwner = owner;
    const tovra_sdk::Input overrides = owner ? constOwner["overrides"] : tovra_sdk::Input();

    for (u64 c = 0; c < kChannels; ++c) {
        const tovra_sdk::Input source = overrides ? overrides[String(kChannelNames[c])] : tovra_sdk::Input();
        const String override = source ? source.asString(true) : String();
        if (override.isEmpty()) {
            if (matchChannel(candidates, prefix, m_matches[c], m_paths[c]))
                ++m_resolved;
            continue;
        }
        // Emptied before the checks: a rejected override leaves its channel without a path and
        // does not fall back to the keyword match.
        m_paths[c] = String();
        // A connected override carries another node's path (a texture's own
        // file, chosen there): an existing file is taken as it is. Typed
        // overrides are file names inside the set's folder, nothing else.
        const bool nodePath = source.connected() && ox::fs::isFile(override);
        if (!nodePath && !isPlainFileName(override)) {
            ox::logError("Texture set override for %s is not a plain file name, ignored: %s", kChannelNames[c],
                         override.buf());
            continue;
        }
        const String joined = nodePath ? override : ox::Path::join(folder, override);
        const String ext = ox::Path(joined, false).ext(true);
        if (!m_extensions.empty() && !m_extensions.contains(ext, true)) {
            ox::logError("Texture set override for %s is not an image file, ignored: %s", kChannelNames[c],
                         override.buf());
            continue;
        }
        // Only an existing file is tested for access; a missing one passes on to be stored.
        if (ox::fs::isFile(joined) && !readable(joined)) {
            ox::logError("Texture set override for %s cannot be read, ignored: %s", kChannelNames[c],
                         joined.buf());
            continue;
        }
        m_paths[c] = joined;
        // A missing file keeps its path but is not counted, so the returned number can be smaller
        // than the length of resolvedPaths().
        if (ox::fs::isFile(joined))
            ++m_resolved;
    }
    return m_resolved;
}

String PbrTextureSet::summary() const
{
    StringVector lines;
    for (u64 c = 0; c < kChannels; ++c) {
        if (m_paths[c].isEmpty())
            continue;
        const String format(kSummaryFormats[c]);
        const int at = format.find(String("%s"));
        // The path is appended, not passed through a formatter, so a percent sign in it stays as
        // it is.
        lines.push_back(format.left(u64(at)) + m_paths[c]);
    }
    return lines.join(String("\n"));
}

// An unknown channel name is ignored without a message. The new keyword also takes part in
// splitting the seed's name.
void PbrTextureSet::addMatch(String channel, String match)
{
    const u64 c = channelIndex(channel);
    if (c < kChannels)
        m_matches[c].push_back(match);
}

// Replaces the whole list, defaults included. With an empty list the channel can be filled only by
// an override.
void PbrTextureSet::setMatches(String channel, StringVector matches)
{
    const u64 c = channelIndex(channel);
    if (c < kChannels)
        m_matches[c] = matches;
}

StringVector PbrTextureSet::getMatches(String channel) const
{
    const u64 c = channelIndex(channel);
    return c < kChannels ? m_matches[c] : StringVector();
}

StringVector PbrTextureSet::resolvedPaths() const
{
    StringVector out;
    for (const String& p : m_paths)
        if (!p.isEmpty())
            out.push_back(p);
    return out;
}

StringVector resolvePbrTextureSetFiles(const String& path)
{
    // Qualified because the bare name would mean the implementation class in this namespace. No
    // node is passed, so the files are found by keywords alone.
    tovra_sdk::PbrTextureSet set;
    set.resolve(path);
    return set.resolvedPaths();
}

} // namespace ox::tovra_sdk::impl

namespace ox::tovra_sdk {

// The implementation starts at a reference count of zero and deletes itself in decRef(), so it has
// to be created with new.
PbrTextureSet::PbrTextureSet() : RefersTo<interfaces::IPbrTextureSet>(new impl::PbrTextureSet) {}

u64 PbrTextureSet::resolve(const String& path, const Node& node)
{
    // The interface takes a mutable node, as resolve() prepares the node's dependencies; the cast
    // drops the const of the public signature.
    return m_impl ? m_impl->resolve(path, const_cast<interfaces::INode*>(node.impl())) : 0;
}
String PbrTextureSet::summary() const { return m_impl ? m_impl->summary() : String(); }
void PbrTextureSet::addMatch(const String& channel, const String& match)
{
    if (m_impl)
        m_impl->addMatch(channel, match);
}
void PbrTextureSet::setMatches(const String& channel, const StringVector& matches)
{
    if (m_impl)
        m_impl->setMatches(channel, matches);
}
StringVector PbrTextureSet::getMatches(const String& channel) const
{
    return m_impl ? m_impl->getMatches(channel) : StringVector();
}
String PbrTextureSet::inputPath() const { return m_impl ? m_impl->inputPath() : String(); }
StringVector PbrTextureSet::resolvedPaths() const { return m_impl ? m_impl->resolvedPaths() : StringVector(); }
u64 PbrTextureSet::numResolvedPaths() const { return m_impl ? m_impl->numResolvedPaths() : 0; }
bool PbrTextureSet::applyTo(const Node& material) const
{
    return m_impl ? m_impl->applyTo(const_cast<interfaces::INode*>(material.impl())) : false;
}

// The argument serves as both the public method's name and the implementation's, so the two must
// be spelled alike.
#define OX_PBR_GETTER(name)                                                                                    \
    String PbrTextureSet::name() const { return m_impl ? m_impl->name() : String(); }
OX_PBR_GETTER(opacity)
OX_PBR_GETTER(color)
OX_PBR_GETTER(metallic)
OX_PBR_GETTER(roughness)
OX_PBR_GETTER(specular)
OX_PBR_GETTER(glossiness)
OX_PBR_GETTER(aniso)
OX_PBR_GETTER(anisoRotation)
OX_PBR_GETTER(bump)
OX_PBR_GETTER(normal)
OX_PBR_GETTER(displacement)
OX_PBR_GETTER(emission)
OX_PBR_GETTER(scattering)
OX_PBR_GETTER(ao)
#undef OX_PBR_GETTER

} // namespace ox::tovra_sdk
