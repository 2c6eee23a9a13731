// Reading a scene file of the host's ASCII format: MEL statements, run in
// order as the host runs them while it opens a file.
#include "core/host_state.h"
#include "mel/mel.h"
#include "scene/scene.h"
#include "scene_file/scene_file.h"

#include <maya/MGlobal.h>
#include <maya/MSceneMessage.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace tovra_host::detail {

namespace {

// Far above any scene the host writes; a bound so that a wrong path (a
// device, a disk image) fails before memory does.
constexpr std::uintmax_t kMaxFileBytes = std::uintmax_t(1) << 30;

struct FileStatement {
    std::string text;
    int line = 0;
};

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// Cuts a scene text into statements, each with the line it starts on.
// Statements end at ';' outside strings and comments; a parenthesised sum of
// string literals (how the host breaks a long text over lines) becomes one
// literal. False with the line and the reason when the text is not MEL.
class StatementReader {
public:
    explicit StatementReader(const std::string& text) : m_text(text) {}

    bool read(std::vector<FileStatement>& out, int& errorLine, std::string& error)
    {
        std::string current;
        int start = 0;
        for (m_at = 0; m_at < m_text.size();) {
            const char c = m_text[m_at];
            if (c == '\0') {
                errorLine = m_line;
                error = "the file holds binary data, not text";
                return false;
            }
            if (current.empty() && isBlank(c)) {
                advance();
                continue;
            }
            if (current.empty())
                start = m_line;
            if (current.size() > kMaxStatementBytes) {
                errorLine = start;
                error = "the statement is longer than " + std::to_string(kMaxStatementBytes >> 20) + " MB";
                return false;
            }
            if (c == '"') {
                if (!readLiteral(current)) {
                    errorLine = m_line;
                    error = "a string is not closed";
                    return false;
                }
                continue;
            }
            if (c == '/' && peek(1) == '/') {
                while (m_at < m_text.size() && m_text[m_at] != '\n')
                    ++m_at;
                if (!current.empty())
                    current += ' ';
                continue;
            }
            if (c == '/' && peek(1) == '*') {
                const int opened = m_line;
                advance();
                advance();
                while (m_at < m_text.size() && !(m_text[m_at] == '*' && peek(1) == '/'))
                    advance();
                if (m_at >= m_text.size()) {
                    errorLine = opened;
                    error = "a comment is not closed";
                    return false;
                }
                advance();
                advance();
                if (!current.empty())
                    current += ' ';
                continue;
            }
            if (c == '(' && foldSum(current))
                continue;
            // A block (a procedure's body above all) holds statements of its
            // own: it is part of the one it opens in, which ends with it.
            if (c == '{') {
                if (m_depth++ == 0)
                    m_blockLine = m_line;
                current += c;
                advance();
                continue;
            }
            if (c == '}' && m_depth > 0) {
                current += c;
                advance();
                if (--m_depth == 0 && nextNonBlank() != ';') {
                    out.push_back({std::move(current), start});
                    current.clear();
                }
                continue;
            }
            if (c == ';' && m_depth == 0) {
                advance();
                while (!current.empty() && isBlank(current.back()))
                    current.pop_back();
                out.push_back({std::move(current), start});
                current.clear();
                continue;
            }
            current += c;
            advance();
        }
        if (m_depth > 0) {
            errorLine = m_blockLine;
            error = "a block opened with '{' is not closed: the file is cut short";
            return false;
        }
        if (!current.empty()) {
            errorLine = start;
            error = "the file ends inside a statement (no closing ';'): the file is cut short";
            return false;
        }
        return true;
    }

private:
    char peek(std::size_t ahead) const
    {
        return m_at + ahead < m_text.size() ? m_text[m_at + ahead] : '\0';
    }

    void advance()
    {
        if (m_text[m_at] == '\n')
            ++m_line;
        ++m_at;
    }

    // The literal at m_at copied as written (quotes and escapes kept).
    bool readLiteral(std::string& out)
    {
        out += '"';
        advance();
        while (m_at < m_text.size()) {
            const char c = m_text[m_at];
            if (c == '\n' || c == '\0')
                return false;
            if (c == '\\' && m_at + 1 < m_text.size()) {
                out += c;
                advance();
                out += m_text[m_at];
                advance();
                continue;
            }
            out += c;
            advance();
            if (c == '"')
                return true;
        }
        return false;
    }

    // ("a" + "b" ...) at m_at: appended as the one literal "ab..." and read
    // past. Anything else is left alone (false, nothing read).
    bool foldSum(std::string& out)
    {
        const std::size_t at = m_at;
        const int line = m_line;
        std::string joined;
        advance();
        for (bool first = true;; first = false) {
            skipBlanks();
            if (!first) {
                if (peek(0) == ')') {
                    advance();
                    out += '"' + joined + '"';
                    return true;
                }
                if (peek(0) != '+')
                    break;
                advance();
                skipBlanks();
            }
            if (peek(0) != '"')
                break;
            std::string literal;
            if (!readLiteral(literal))
                break;
            joined += literal.substr(1, literal.size() - 2);
        }
        m_at = at;
        m_line = line;
        return false;
    }

    char nextNonBlank() const
    {
        std::size_t at = m_at;
        while (at < m_text.size() && isBlank(m_text[at]))
            ++at;
        return at < m_text.size() ? m_text[at] : '\0';
    }

    void skipBlanks()
    {
        while (m_at < m_text.size() && isBlank(m_text[m_at]))
            advance();
    }

    const std::string& m_text;
    std::size_t m_at = 0;
    int m_line = 1;
    // Braces open in the statement read, and the line of the outermost.
    int m_depth = 0;
    int m_blockLine = 0;
};

// The file's last path component, as its error messages name it.
std::string leafName(const std::string& path)
{
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The first error the host reported since the log held `from` lines.
std::string firstErrorSince(std::size_t from)
{
    HostState& s = state();
    std::lock_guard lock(s.mutex);
    for (std::size_t i = from; i < s.log.size(); ++i)
        if (s.log[i].kind == LogLine::Kind::Error)
            return s.log[i].text;
    return "the statement failed";
}

std::size_t logSize()
{
    HostState& s = state();
    std::lock_guard lock(s.mutex);
    return s.log.size();
}

bool readText(const std::string& path, std::string& text, std::string& error)
{
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec)) {
        error = path + ": " + (std::filesystem::exists(path, ec) ? "not a regular file" : "no such file");
        return false;
    }
    if (std::filesystem::file_size(path, ec) > kMaxFileBytes) {
        error = path + ": the file is too large to be a scene file";
        return false;
    }
    std::ifstream in(path, std::ios::binary);
    std::ostringstream buffer;
    buffer << in.rdbuf();
    if (!in.good() && !in.eof()) {
        error = path + ": the file cannot be read";
        return false;
    }
    text = buffer.str();
    return true;
}

// The first line names the format: "//Maya ASCII <version> scene".
bool isHostAsciiScene(const std::string& text)
{
    std::string first = text.substr(0, text.find('\n'));
    if (!first.empty() && first.back() == '\r')
        first.pop_back();
    const std::string prefix = "//Maya ASCII ";
    const std::string suffix = " scene";
    return first.size() > prefix.size() + suffix.size() && first.compare(0, prefix.size(), prefix) == 0 &&
        first.compare(first.size() - suffix.size(), suffix.size(), suffix) == 0;
}

// Every file the host writes ends in its closing comment, "// End of <name>":
// a file without one was cut short (a copy or a disk that ran out), and may
// have lost statements at a boundary that leaves the rest readable.
bool endsWithClosingLine(const std::string& text)
{
    std::size_t end = text.size();
    while (end > 0 && isBlank(text[end - 1]))
        --end;
    const std::size_t start = text.rfind('\n', end == 0 ? 0 : end - 1);
    const std::size_t from = start == std::string::npos ? 0 : start + 1;
    const std::string closing = "// End of ";
    return end > from && text.compare(from, closing.size(), closing) == 0;
}

} // namespace

MStatus readSceneFile(const std::string& path, std::string& error)
{
    SceneFileActivity& activity = sceneFileActivity();
    if (activity.reading || activity.writing) {
        error = path + ": a scene file cannot be opened while another is read or written";
        return MS::kFailure;
    }
    std::string text;
    if (!readText(path, text, error))
        return MS::kFailure;
    const std::string name = leafName(path);
    if (!isHostAsciiScene(text)) {
        error = name + " line 1: not a scene file of the host's ASCII format (its first line is not "
                       "\"//Maya ASCII <version> scene\")";
        return MS::kFailure;
    }
    // The whole file is cut before anything runs, so that a file cut short
    // or holding junk leaves the open scene as it was.
    std::vector<FileStatement> statements;
    int errorLine = 0;
    std::string why;
    if (!StatementReader(text).read(statements, errorLine, why)) {
        error = name + " line " + std::to_string(errorLine) + ": " + why;
        return MS::kFailure;
    }
    const bool closed = endsWithClosingLine(text);
    text.clear();
    text.shrink_to_fit();

    fireSceneCallbacks(MSceneMessage::kBeforeOpen);
    fireSceneCallbacks(MSceneMessage::kBeforeFileRead);
    activity.reading = true;
    // Opening replaces the scene without the new-scene messages, as the host does.
    clearScene();
    buildDefaultScene();
    setSceneFileName(path);
    clearFileInfo();
    setCurrentUnits(SceneUnits());
    missingPluginRequirements().clear();
    scene().openingFile = true;
    MStatus status = MS::kSuccess;
    for (const FileStatement& statement : statements) {
        if (!runsFromSceneFile(statement.text, name + " line " + std::to_string(statement.line)))
            continue;
        const std::size_t logged = logSize();
        MelValue result;
        status = runMel(statement.text, result, false /* displayEnabled */, false /* undoEnabled */);
        if (!status) {
            error = name + " line " + std::to_string(statement.line) + ": " + firstErrorSince(logged);
            break;
        }
    }
    scene().openingFile = false;
    activity.reading = false;
    if (status && !closed)
        MGlobal::displayWarning(MString((name + ": the file does not end with the host's closing line \"// End of "
            + name + "\"; it may have been cut short, and saving it would keep only what was read").c_str()));
    // Sent on failure too: a plug-in that paused at the opening's start must not wait for ever.
    activity.finishingOpen = true;
    fireSceneCallbacks(MSceneMessage::kAfterFileRead);
    fireSceneCallbacks(MSceneMessage::kAfterOpen);
    activity.finishingOpen = false;
    return status;
}

} // namespace tovra_host::detail
