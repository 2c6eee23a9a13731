// ox::Path: parsing, normal and canonical forms, and the one file-system query.

#include <ox/path.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "load_time.h"
#include "path_text.h"
#include "text_util.h"

namespace ox {

namespace pathtext {

std::string str(const String& s) { return std::string(s.buf(), s.len()); }

String toString(const std::string& s) { return String(s.c_str(), s.size()); }

bool isSep(char c) { return c == '/' || c == '\\'; }

std::string trim(const std::string& s)
{
    return std::string(impl::trimBlanks(s));
}

bool isUnc(const std::string& text)
{
    const std::string t = trim(text);
    return t.size() >= 2 && isSep(t[0]) && isSep(t[1]);
}

std::string normalize(const std::string& text)
{
    const std::string t = trim(text);
    std::string out;
    out.reserve(t.size() + 1);
    for (char c : t) {
        if (c == '\\')
            c = '/';
        if (c == '/' && !out.empty() && out.back() == '/')
            continue;
        out += c;
    }
    // A UNC text keeps exactly two leading separators.
    if (isUnc(t))
        out.insert(out.begin(), '/');
    return out;
}

bool hasDrive(const std::string& n) { return n.size() >= 2 && impl::isAsciiLetter(n[0]) && n[1] == ':'; }

// The root of a normalised text: "/" for an absolute POSIX path, "X:/" for a
// drive, "//server" or "//server/share" for a UNC text; "" when there is none.
std::string root(const std::string& n)
{
    if (n.size() >= 2 && n[0] == '/' && n[1] == '/') {
        const size_t serverEnd = n.find('/', 2);
        if (serverEnd == std::string::npos)
            return n;
        const size_t shareEnd = n.find('/', serverEnd + 1);
        if (shareEnd == std::string::npos)
            return serverEnd + 1 == n.size() ? n.substr(0, serverEnd) : n;
        return n.substr(0, shareEnd);
    }
    if (!n.empty() && n[0] == '/')
        return "/";
    if (hasDrive(n) && n.size() >= 3 && n[2] == '/')
        return n.substr(0, 3);
    return "";
}

bool isRel(const std::string& text)
{
    const std::string n = normalize(text);
    if (n.empty())
        return false;
    return n[0] != '/' && !hasDrive(n);
}

std::vector<std::string> splitNonEmpty(const std::string& s, char sep)
{
    std::vector<std::string> parts;
    size_t from = 0;
    while (from <= s.size()) {
        size_t p = s.find(sep, from);
        if (p == std::string::npos)
            p = s.size();
        if (p > from)
            parts.push_back(s.substr(from, p - from));
        from = p + 1;
    }
    return parts;
}

std::string joinList(const std::vector<std::string>& parts, const char* sep)
{
    std::string out;
    for (size_t i = 0; i < parts.size(); ++i) {
        if (i)
            out += sep;
        out += parts[i];
    }
    return out;
}

// The long-path prefixes in their normalised spelling.
static const std::string& longPrefix()
{
    static const std::string p = normalize(str(impl::pathPrefixLong()));
    return p;
}

static const std::string& longUncPrefix()
{
    static const std::string p = normalize(str(impl::pathPrefixLongUnc()));
    return p;
}

std::string canonical(const std::string& text)
{
    std::string n = normalize(text);
    if (n.empty())
        return "";

    // A long-path prefix only marks an absolute path; the canonical form never shows it.
    if (n.compare(0, longUncPrefix().size(), longUncPrefix()) == 0) {
        n = "//" + n.substr(longUncPrefix().size());
    } else if (n.compare(0, longPrefix().size(), longPrefix()) == 0) {
        n = n.substr(longPrefix().size());
        if (isRel(n))
            n = "/" + n;
        n = normalize(n);
        if (n.empty())
            return "";
    }

    const bool trailingSep = n.back() == '/';
    if (isRel(n)) {
        // Relative texts are taken under the process's current directory.
        std::vector<char> buf(4096);
        os::clearCurrentError();
        const char* cwd = ::getcwd(buf.data(), buf.size());
        while (!cwd && errno == ERANGE && buf.size() < (1u << 20)) {
            buf.resize(buf.size() * 2);
            cwd = ::getcwd(buf.data(), buf.size());
        }
        os::captureCurrentError("canonical");
        if (!cwd)
            return "";
        n = normalize(std::string(cwd) + "/" + n);
    }

    std::string r;
    std::string rest;
    if (n.size() >= 2 && n[0] == '/' && n[1] == '/') {
        r = root(n);
        rest = n.substr(r.size());
    } else if (n[0] == '/') {
        r = "/";
        rest = n.substr(1);
    } else { // a drive
        r = n.substr(0, 2) + "/";
        rest = n.substr(2);
    }

    // ".." never climbs above the root.
    std::vector<std::string> stack;
    for (const std::string& c : splitNonEmpty(rest, '/')) {
        if (c == ".")
            continue;
        if (c == "..") {
            if (!stack.empty())
                stack.pop_back();
            continue;
        }
        stack.push_back(c);
    }
    std::string out = r;
    if (!stack.empty()) {
        if (out.back() != '/')
            out += '/';
        out += joinList(stack, "/");
    }
    if (trailingSep && out.back() != '/')
        out += '/';
    return out;
}

std::string joinPair(const std::string& a0, const std::string& b0)
{
    const std::string a = normalize(a0);
    const std::string b = normalize(b0);
    if (a.empty())
        return b;
    if (b.empty())
        return a;
    size_t bStart = 0;
    while (bStart < b.size() && isSep(b[bStart]))
        ++bStart;
    // A bare prefix takes the next part directly: "//?/" + "C:/x" is "//?/C:/x".
    static const std::string prefixes[] = {
        normalize(str(impl::pathPrefixSlashes())), normalize(str(impl::pathPrefixUnc())),
        normalize(str(impl::pathPrefixLong())),    normalize(str(impl::pathPrefixLongUnc())),
        normalize(str(impl::pathPrefixDevice())),
    };
    for (const std::string& p : prefixes)
        if (a == p)
            return a + b.substr(bStart);
    size_t aEnd = a.size();
    while (aEnd > 0 && isSep(a[aEnd - 1]))
        --aEnd;
    return a.substr(0, aEnd) + "/" + b.substr(bStart);
}

} // namespace pathtext

using namespace pathtext;

namespace {

u64 secondsOf(i64 s) { return s < 0 ? 0 : static_cast<u64>(s); }

} // namespace

impl::Path::Path(const ox::String& path, bool stat) : doStat(stat)
{
    if (path.isEmpty())
        return;

    const std::string in = str(path);
    input = path;
    isUnc = pathtext::isUnc(in);
    const std::string n = normalize(in);
    normalized = toString(n);
    const std::string r = pathtext::root(n);
    hasRoot = !r.empty();
    isRoot = hasRoot && r == n;
    root = toString(r);

    if (stat) {
        const std::string c = pathtext::canonical(n);
        canonical = toString(c);
        struct statx sx;
        std::memset(&sx, 0, sizeof sx);
        os::clearCurrentError();
        const int rc = ::statx(AT_FDCWD, c.c_str(), AT_STATX_SYNC_AS_STAT, STATX_BASIC_STATS | STATX_BTIME, &sx);
        os::captureCurrentError("Path");
        info = os::currentError();
        statOK = rc == 0;
        if (statOK) {
            mtime = secondsOf(sx.stx_mtime.tv_sec);
            atime = secondsOf(sx.stx_atime.tv_sec);
            // Not every file system keeps a birth time; the status-change time
            // is the nearest it has.
            ctime = secondsOf((sx.stx_mask & STATX_BTIME) ? sx.stx_btime.tv_sec : sx.stx_ctime.tv_sec);
            if (S_ISDIR(sx.stx_mode)) {
                type = PathType::Directory;
            } else {
                type = PathType::File;
                size = sx.stx_size;
            }
        }
    }

    std::vector<std::string> l = splitNonEmpty(n, '/');
    for (const std::string& c : l)
        components.push_back(toString(c));
    if (l.empty())
        return;

    if (isUnc && l.size() >= 2) {
        server = toString(l[0]);
        share = toString(l[1]);
        l.erase(l.begin(), l.begin() + 2);
    }
    if (l.empty())
        return;

    std::string s;
    std::string d;
    std::string e;
    if (type != PathType::Directory) {
        s = l.back();
        l.pop_back();
        if (s.find(':') != std::string::npos && l.empty()) {
            // A bare drive. This system has no drive volumes, so with the query
            // it is never confirmed as one; as text it names a directory.
            if (!stat) {
                d = s;
                s.clear();
                type = PathType::Directory;
            }
        }
    }
    if (s.find('.') != std::string::npos && s[0] != '.') {
        const size_t dot = s.rfind('.');
        e = s.substr(dot + 1);
        s = s.substr(0, dot);
    }
    if (!l.empty())
        d = normalize(joinList(l, "/"));
    if (n[0] == '/')
        d = "/" + d;
    stem = toString(s);
    ext = toString(e);
    dir = toString(d);
}

// ---- ox::Path --------------------------------------------------------------

Path::Path() : Path(new impl::Path(String(), true)) {}

Path::Path(const String& path, bool stat) : Path(new impl::Path(path, stat)) {}

String Path::input() const { return record()->input; }
PathType Path::type() const { return record()->type; }
String Path::normalized() const { return record()->normalized; }
String Path::canonical() const { return record()->canonical; }
StringVector Path::components() const { return record()->components; }
String Path::root() const { return record()->root; }
String Path::server() const { return record()->server; }
String Path::share() const { return record()->share; }

String Path::dir() const
{
    const impl::Path* r = record();
    if (!r->isUnc)
        return r->dir;
    std::string t = str(r->server);
    if (!r->share.isEmpty())
        t += "/" + str(r->share);
    if (!r->dir.isEmpty())
        t += "/" + str(r->dir);
    return toString(pathtext::normalize("//" + t));
}

String Path::file(bool withExt) const
{
    return withExt ? record()->stem + ext(true) : record()->stem;
}

String Path::ext(bool withDot) const
{
    const impl::Path* r = record();
    if (!withDot)
        return r->ext;
    return r->ext.isEmpty() ? String() : String('.') + r->ext;
}

bool Path::hasExt(const String& e) const
{
    const String t = toString(trim(str(e)));
    const bool dotted = t.len() > 0 && t[0] == '.';
    return t.compareNoCase(ext(dotted)) == 0;
}

String Path::stripExt() const { return join(dir(), record()->stem); }

String Path::toPosix() const
{
    std::string t = str(record()->normalized);
    for (char& c : t)
        if (c == '\\')
            c = '/';
    return toString(t);
}

String Path::toWin32() const
{
    std::string t = str(record()->normalized);
    for (char& c : t)
        if (c == '/')
            c = '\\';
    return toString(t);
}

bool Path::isEmpty() const { return record()->input.isEmpty(); }
bool Path::isAbs() const { return record()->normalized == record()->canonical; }
bool Path::isRel() const { return !isAbs(); }
bool Path::isRoot() const { return record()->isRoot; }
bool Path::hasRoot() const { return record()->hasRoot; }
bool Path::isUnc() const { return record()->isUnc; }

bool Path::isDir() const
{
    const impl::Path* r = record();
    if (r->doStat)
        return r->statOK && r->type == PathType::Directory;
    return !r->dir.isEmpty() && r->stem.isEmpty() && r->ext.isEmpty();
}

bool Path::isFile() const
{
    const impl::Path* r = record();
    if (r->doStat)
        return r->statOK && r->type == PathType::File;
    return !r->stem.isEmpty() && !r->ext.isEmpty();
}

bool Path::exists() const { return record()->statOK && (isDir() || isFile()); }
bool Path::dirExists() const { return Path(dir(), true).isDir(); }
bool Path::statOK() const { return record()->statOK; }
u64 Path::size() const { return record()->size; }
u64 Path::mtime() const { return record()->mtime; }
u64 Path::ctime() const { return record()->ctime; }
u64 Path::atime() const { return record()->atime; }
os::ErrorInfo Path::info() const { return record()->info; }

// ---- static forms ------------------------------------------------------------

String Path::normalize(String path) { return toString(pathtext::normalize(str(path))); }
String Path::canonical(String path) { return toString(pathtext::canonical(str(path))); }

String Path::join(StringVector parts)
{
    std::string acc;
    for (const String& p : parts)
        acc = acc.empty() ? pathtext::normalize(str(p)) : pathtext::joinPair(acc, str(p));
    return toString(pathtext::normalize(acc));
}

String Path::join(String a, String b) { return join(StringVector{a, b}); }
String Path::join(String a, const char* b) { return join(StringVector{a, String(b)}); }

bool Path::isUnc(String path) { return pathtext::isUnc(str(path)); }
bool Path::isRel(String path) { return pathtext::isRel(str(path)); }
bool Path::isAbs(String path) { return !isRel(path); }

bool Path::isRoot(String path)
{
    const std::string n = pathtext::normalize(str(path));
    return !n.empty() && pathtext::root(n) == n;
}

bool Path::hasRoot(String path) { return !pathtext::root(pathtext::normalize(str(path))).empty(); }
String Path::root(String path) { return toString(pathtext::root(pathtext::normalize(str(path)))); }

String Path::dir(String path, bool stat) { return Path(path, stat).dir(); }
String Path::file(String path, bool stat, bool withExt) { return Path(path, stat).file(withExt); }
String Path::ext(String path, bool withDot) { return Path(path, false).ext(withDot); }
String Path::stripExt(String path) { return Path(path, false).stripExt(); }
bool Path::isDir(String path, bool stat) { return Path(path, stat).isDir(); }
bool Path::isFile(String path, bool stat) { return Path(path, stat).isFile(); }
bool Path::exists(String path) { return Path(path, true).exists(); }

String Path::changeExt(String path, String newExt)
{
    if (newExt.isEmpty() || newExt[0] != '.')
        newExt = String('.') + newExt;
    if (path.isEmpty())
        return newExt;
    const Path p(path, false);
    return join(p.dir(), p.file(false) + newExt);
}

namespace {

// The parts of text between separators ("/", "\\" and, when colonSplits, ":"),
// without empty, "." and ".." ones, joined with glue; blanks at either end go.
std::string keptParts(const String& text, char glue, bool colonSplits)
{
    std::string out;
    std::string part;
    auto flush = [&]() {
        if (!part.empty() && part != "." && part != "..") {
            if (!out.empty())
                out += glue;
            out += part;
        }
        part.clear();
    };
    for (const char* p = text.buf(); *p; ++p) {
        if (*p == '/' || *p == '\\' || (colonSplits && *p == ':'))
            flush();
        else
            part += *p;
    }
    flush();
    // Blanks at either end would make a name that looks like another one.
    const size_t first = out.find_first_not_of(" \t\r\n");
    if (first == std::string::npos)
        return std::string();
    const size_t last = out.find_last_not_of(" \t\r\n");
    return out.substr(first, last - first + 1);
}

} // namespace

String Path::safeFileName(String text)
{
    return String(keptParts(text, '_', true).c_str());
}

String Path::safeRelativePath(String text)
{
    const std::string kept = keptParts(text, '/', false);
    if (kept.empty())
        return String();
    const bool absolute = text.buf()[0] == '/' || text.buf()[0] == '\\';
    return String(((absolute ? "/" : "") + kept).c_str());
}

String Path::quote(String text, bool)
{
    const std::string t = str(text);
    const bool opens = !t.empty() && t.front() == '"';
    const bool closes = !t.empty() && t.back() == '"';
    return toString((opens ? "" : "\"") + t + (closes ? "" : "\""));
}

String Path::unquote(String text)
{
    const std::string t = str(text);
    size_t b = 0, e = t.size();
    while (b < e && (t[b] == '"' || t[b] == '\''))
        ++b;
    while (e > b && (t[e - 1] == '"' || t[e - 1] == '\''))
        --e;
    return toString(t.substr(b, e - b));
}

String Path::joinPair(String a, String b) { return toString(pathtext::joinPair(str(a), str(b))); }

String Path::toLongPath(String path)
{
    const std::string t = str(path);
    if (pathtext::isRel(t))
        return path;
    size_t start = 0;
    if (pathtext::isUnc(t)) {
        while (start < t.size() && t[start] == '\\')
            ++start;
        while (start < t.size() && t[start] == '/')
            ++start;
        return toString(longUncPrefix() + t.substr(start));
    }
    // The POSIX root is implied by the prefix, so the canonical form can restore it.
    while (start < t.size() && isSep(t[start]))
        ++start;
    return toString(longPrefix() + t.substr(start));
}

} // namespace ox
