// Writing the scene as a file of the host's ASCII format, in the order the
// host writes one, so that the host and the stand-in's reader open it again.
#include "core/host_state.h"
#include "mel/mel.h"
#include "mel/mel_scene_edit.h"
#include "scene/scene.h"
#include "scene_file/scene_file.h"

#include <maya/MSceneMessage.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace tovra_host::detail {

namespace {

// The host version the stand-in stands for, as its files' headers name it.
constexpr const char* kHostVersion = "2025";

class SceneWriter {
public:
    explicit SceneWriter(std::ostream& out) : m_out(out)
    {
        for (const MObject& node : scene().nodes)
            ++m_nameUses[Access::record(node)->name];
    }

    // Units and file information are taken before the scene is locked (their
    // commands lock the scene inside their own lock).
    void write(const std::string& fileName, const SceneUnits& units,
        const std::vector<std::pair<std::string, std::string>>& fileInfo)
    {
        Scene& s = scene();
        m_out << "//Maya ASCII " << kHostVersion << " scene\n";
        m_out << "//Name: " << fileName << "\n";
        m_out << "//Codeset: UTF-8\n";
        m_out << "requires maya \"" << kHostVersion << "\";\n";
        writeRequirements();
        m_out << "currentUnit -l " << units.linear << " -a " << units.angle << " -t " << units.time << ";\n";
        for (const auto& [key, value] : fileInfo)
            statement("", "fileInfo " + melQuoted(key) + " " + melQuoted(value),
                "the file information " + melQuoted(key));
        for (const std::string& kept : s.keptStatements)
            if (kept.rfind("dataStructure", 0) == 0)
                statement("", kept, "a data structure");
        // New nodes first (parents before children), then the edits of the
        // nodes every new scene has.
        for (const MObject& node : s.nodes)
            if (!nodeData(node)->defaultNode || nodeData(node)->type->dag)
                writeCreated(node);
        for (const MObject& node : s.nodes)
            writeInstances(node);
        for (const MObject& node : s.nodes)
            if (nodeData(node)->defaultNode && !nodeData(node)->type->dag)
                writeEdited(node);
        for (const Connection& c : s.connections)
            if (!c.defaultConnection)
                m_out << "connectAttr " << connectionText(c) << ";\n";
        for (const KeptConnection& c : s.keptConnections)
            m_out << "connectAttr " << melQuoted(reference(c.source) + "." + c.sourceAttribute) << " "
                  << melQuoted(reference(c.destination) + "." + c.destinationAttribute)
                  << (c.nextAvailable ? " -na" : "") << ";\n";
        for (const std::string& kept : s.keptStatements)
            if (kept.rfind("dataStructure", 0) != 0)
                statement("", kept, "a statement kept from the file read");
        m_out << "// End of " << fileName << "\n";
    }

    // Empty, or what could not be written so that the reader takes it again.
    const std::string& error() const { return m_error; }

private:
    // One statement; one longer than the reader takes would make a file that
    // saves but does not open again, so it fails the save instead.
    void statement(const char* indent, const std::string& text, const std::string& what)
    {
        if (text.size() > kMaxStatementBytes) {
            if (m_error.empty())
                m_error = what + " is too long to be saved: its statement would be "
                    + std::to_string((text.size() + (std::size_t(1) << 20) - 1) >> 20) + " MB, and a scene file's "
                    + "statement holds at most " + std::to_string(kMaxStatementBytes >> 20) + " MB";
            return;
        }
        m_out << indent << text << ";\n";
    }

    // The plug a "setAttr" statement names: its first quoted word.
    static std::string plugOf(const std::string& statement)
    {
        const std::size_t open = statement.find('"');
        const std::size_t close = open == std::string::npos ? open : statement.find('"', open + 1);
        return close == std::string::npos ? std::string() : statement.substr(open + 1, close - open - 1);
    }

    // One line per plug-in whose types the scene holds, and those the file
    // asked for that were not loaded (their nodes are kept).
    void writeRequirements()
    {
        std::set<std::string> seen;
        for (const MObject& node : scene().nodes) {
            const std::string& plugin = nodeData(node)->type->plugin;
            if (!plugin.empty() && seen.insert(plugin).second)
                m_out << "requires " << melQuoted(plugin) << ";\n";
        }
        for (const std::string& statement : missingPluginRequirements())
            m_out << statement << ";\n";
    }

    bool unique(const Record* record) const
    {
        const auto it = m_nameUses.find(record->name);
        return it == m_nameUses.end() || it->second <= 1;
    }

    // The node's full DAG path through its first parents.
    static std::string fullPath(const Record* record)
    {
        std::string path;
        for (const Record* r = record; r;) {
            path = "|" + r->name + path;
            const NodeData* data = r->node.get();
            r = data && !data->parents.empty() ? data->parents[0] : nullptr;
        }
        return path;
    }

    // How a statement names the node: its name when that is unique, else
    // its full path; the nodes of every new scene with a leading ':'.
    std::string reference(const MObject& node) const
    {
        const Record* record = Access::record(node);
        const NodeData* data = nodeData(node);
        if (data && data->type->dag && !unique(record))
            return fullPath(record);
        return (data && data->defaultNode && !data->type->dag ? ":" : "") + record->name;
    }

    std::string reference(const Record* record) const { return reference(wrap(const_cast<Record*>(record))); }

    void writeCreated(const MObject& node)
    {
        const Record* record = Access::record(node);
        if (!m_written.insert(record).second)
            return;
        const NodeData* data = nodeData(node);
        if (!data->parents.empty())
            writeCreated(wrap(data->parents[0]));
        m_out << "createNode " << data->type->name;
        // Nodes every new scene has are shared: the reader makes them only when missing.
        if (data->defaultNode)
            m_out << " -s";
        m_out << " -n " << melQuoted(record->name);
        if (!data->parents.empty())
            m_out << " -p " << melQuoted(reference(data->parents[0]));
        m_out << ";\n";
        writeBody(node);
    }

    void writeEdited(const MObject& node)
    {
        m_out << "select -ne " << reference(node) << ";\n";
        writeBody(node);
    }

    void writeBody(const MObject& node)
    {
        const NodeData* data = nodeData(node);
        if (!data->uuid.empty())
            m_out << "\trename -uid " << melQuoted(data->uuid) << ";\n";
        const std::string& name = Access::record(node)->name;
        for (const std::string& added : addedAttributeStatements(node))
            statement("\t", "addAttr " + added, "an added attribute of " + name);
        std::string unsaved;
        for (const std::string& stored : storedValueStatements(node, &unsaved))
            statement("\t", "setAttr " + stored, "the value of " + name + plugOf(stored));
        if (m_error.empty())
            m_error = unsaved;
        if (data->locked)
            m_out << "\tlockNode -l 1 ;\n";
    }

    // Further instances: the node placed under its other parents.
    void writeInstances(const MObject& node)
    {
        const NodeData* data = nodeData(node);
        for (std::size_t i = 1; i < data->parents.size(); ++i)
            m_out << "parent -s -nc -r -add " << melQuoted(fullPath(Access::record(node))) << " "
                  << melQuoted(reference(data->parents[i])) << ";\n";
    }

    // "SRC" "DST" [-na]: -na where the destination is an element of an
    // array whose index the host picks when it connects.
    std::string connectionText(const Connection& c) const
    {
        const auto plugText = [&](const MPlug& plug) {
            const MString path = plug.partialName(false /* includeNodeName */, false /* includeNonMandatoryIndices */,
                false /* includeInstancedIndices */, false /* useAlias */, true /* useFullAttributePath */);
            return reference(plug.node()) + "." + path.asChar();
        };
        MPlug destination = c.destination;
        bool nextAvailable = false;
        if (destination.isElement()) {
            const AttributeData* attribute = attributeData(destination.attribute());
            if (attribute && !attribute->indexMatters) {
                destination = destination.array();
                nextAvailable = true;
            }
        }
        return melQuoted(plugText(c.source)) + " " + melQuoted(plugText(destination)) + (nextAvailable ? " -na" : "");
    }

    std::ostream& m_out;
    std::string m_error;
    std::map<std::string, int> m_nameUses;
    std::set<const Record*> m_written;
};

} // namespace

namespace {

// The file a save at path writes: the end of the chain of links there, so
// that a scene kept through a link is saved where the link points (a link
// whose file is gone makes that file again), not replaced by a file of its own.
std::filesystem::path savedFile(const std::filesystem::path& path)
{
    namespace fs = std::filesystem;
    fs::path at = path;
    // The chain is followed a bounded number of times: a loop of links
    // ends where it started, and the save then fails on it as a non-file.
    for (int hop = 0; hop < 40; ++hop) {
        std::error_code ec;
        if (!fs::is_symlink(fs::symlink_status(at, ec)))
            break;
        const fs::path next = fs::read_symlink(at, ec);
        if (ec)
            break;
        at = next.is_absolute() ? next : at.parent_path() / next;
    }
    return at;
}

// The permissions open() gives a new file. The umask is read, not set and
// set back, which would change it for the other threads meanwhile.
mode_t newFileMode()
{
    unsigned mask = 022;
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (std::sscanf(line.c_str(), "Umask: %o", &mask) == 1)
            break;
    return static_cast<mode_t>(0666 & ~mask);
}

bool writeAll(int fd, const std::string& text)
{
    const char* p = text.data();
    std::size_t left = text.size();
    while (left > 0) {
        const ssize_t n = ::write(fd, p, left);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            if (n == 0)
                errno = ENOSPC;
            return false;
        }
        p += n;
        left -= static_cast<std::size_t>(n);
    }
    return true;
}

} // namespace

MStatus writeSceneFile(const std::string& path, std::string& error)
{
    namespace fs = std::filesystem;
    SceneFileActivity& activity = sceneFileActivity();
    if (activity.reading || activity.writing) {
        error = path + ": the scene cannot be saved while a scene file is read or written";
        return MS::kFailure;
    }
    std::error_code ec;
    const fs::path target = savedFile(fs::path(path));
    const fs::path folder = target.has_parent_path() ? target.parent_path() : fs::path(".");
    if (target.filename().empty() || !fs::is_directory(folder, ec)) {
        error = path + ": the folder to save into does not exist";
        return MS::kFailure;
    }
    struct stat previous {};
    const bool replacing = ::lstat(target.c_str(), &previous) == 0;
    if (replacing && !S_ISREG(previous.st_mode)) {
        error = path + ": not a regular file; the scene is not saved over it";
        return MS::kFailure;
    }
    // Devices and the kernel's views of itself take no scene, whatever the
    // name: "/dev/zz.ma" would be a new file among the machine's devices.
    const fs::path place = fs::weakly_canonical(fs::absolute(target, ec), ec);
    for (const char* system : {"/dev", "/proc", "/sys"}) {
        const fs::path inside = place.lexically_relative(system);
        if (!ec && !inside.empty() && *inside.begin() != "..") {
            error = path + ": it lies in the system folder " + system + "; the scene is not saved there";
            return MS::kFailure;
        }
    }
    fireSceneCallbacks(MSceneMessage::kBeforeSave);
    std::ostringstream text;
    std::string unsaved;
    activity.writing = true;
    {
        const SceneUnits units = currentUnits();
        const auto fileInfo = fileInfoEntries();
        Scene& s = scene();
        Lock lock(s.mutex);
        SceneWriter writer(text);
        // The name the file is saved under, which its closing line repeats.
        writer.write(fs::path(path).filename().string(), units, fileInfo);
        unsaved = writer.error();
    }
    activity.writing = false;
    if (!unsaved.empty()) {
        error = path + ": " + unsaved + "; the scene is not saved";
        return MS::kFailure;
    }

    // Beside the target, so that the rename replaces it in one step and a
    // failed write leaves the old file whole. Readable by the owner alone
    // until it holds the whole scene and the file's own permissions.
    std::string temporary = (folder / ("." + target.filename().string() + ".saving.XXXXXX")).string();
    const int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
    if (fd < 0) {
        error = path + ": the scene cannot be written (" + std::strerror(errno) + ")";
        return MS::kFailure;
    }
    // A file saved over keeps its permissions; a new one gets those of any new file.
    const mode_t mode = replacing ? previous.st_mode & 07777 : newFileMode();
    bool written = writeAll(fd, text.str()) && ::fsync(fd) == 0 && ::fchmod(fd, mode) == 0;
    const int writeError = errno;
    written = ::close(fd) == 0 && written;
    if (!written) {
        ::unlink(temporary.c_str());
        error = path + ": the scene cannot be written (" + std::strerror(writeError ? writeError : errno) + ")";
        return MS::kFailure;
    }
    fs::rename(temporary, target, ec);
    if (ec) {
        ::unlink(temporary.c_str());
        error = path + ": the saved scene cannot replace the file (" + ec.message() + ")";
        return MS::kFailure;
    }
    fireSceneCallbacks(MSceneMessage::kAfterSave);
    return MS::kSuccess;
}

} // namespace tovra_host::detail
