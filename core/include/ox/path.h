#pragma once
// ox::Path: a file-system path taken apart once, at construction, into an
// immutable record that copies share.
//
// Paths are normalised to "/" separators; "\" is accepted on input, so paths
// written on Windows (drive letters, UNC names "//server/share", the long-path
// prefixes) keep their meaning as text. The canonical form is lexical: absolute,
// normalised and with "." and ".." resolved, without following symlinks.
// Constructed with the query (stat = true) a Path also records, once, whether the
// path exists, its type, size and times, and the error record of that query.
// Nothing here throws: failures give empty texts, false, zero and type 0.

#include <ox/error.h>
#include <ox/refcounted.h>
#include <ox/string.h>
#include <ox/string_vector.h>

namespace ox {

enum class PathType : i32 {
    Undetermined = 0, // not queried, or the query failed
    File = 1,         // any entry that is not a directory
    Directory = 2,
};

namespace impl {

// The shared record. Complete when the constructor returns; never changed after.
class OX_API Path final : public RefCounted {
public:
    Path() = default;
    Path(const ox::String& path, bool stat);

    Path(const Path&) = delete;
    Path& operator=(const Path&) = delete;

    PathType type = PathType::Undetermined;
    bool doStat = false;
    ox::String input;
    ox::String normalized;
    ox::String canonical; // empty unless doStat
    ox::StringVector components;
    ox::String root;
    ox::String dir;  // stored directory; see ox::Path::dir for UNC paths
    ox::String stem; // last component without its extension
    ox::String ext;  // extension without the dot
    bool isUnc = false;
    bool isRoot = false;
    bool hasRoot = false;
    ox::String server; // first component of a UNC path
    ox::String share;  // second component of a UNC path
    bool statOK = false;
    u64 size = 0;  // bytes of a file; 0 for directories
    u64 mtime = 0; // seconds since 1970-01-01 00:00 UTC
    u64 ctime = 0; // creation time where the file system records it
    u64 atime = 0;
    os::ErrorInfo info; // error record taken right after the query

private:
    ~Path() override = default;
};

} // namespace impl

class OX_API Path : public RefersTo<IRefCounted> {
public:
    // The empty path (flagged as queried; there is nothing to query).
    Path();
    // Parses path; with stat also asks the file system about it, once.
    Path(const String& path, bool stat);
    Path(const Path& other) = default;
    Path(Path&& other) = default;
    ~Path() override = default;
    Path& operator=(const Path& other) = default;
    Path& operator=(Path&& other) = default;

    // ---- the record --------------------------------------------------------
    String input() const;
    PathType type() const;
    String normalized() const;
    // Empty unless constructed with the query.
    String canonical() const;
    StringVector components() const;
    String root() const;
    String server() const;
    String share() const;
    // The directory part; for a UNC path it begins with "//server/share".
    String dir() const;
    // The last component; its extension (with the dot) appended when withExt.
    String file(bool withExt = true) const;
    // The extension; withDot gives "." + extension, or "" without extension.
    String ext(bool withDot = false) const;
    // e (trimmed) equals the extension, ASCII case ignored; a leading dot in e
    // compares with the dotted extension. The empty e matches "no extension".
    bool hasExt(const String& e) const;
    // Directory joined with the stem.
    String stripExt() const;
    String toPosix() const;
    String toWin32() const;

    bool isEmpty() const;
    // The normalised text equals the canonical one: true for an empty path, false
    // for any other path constructed without the query.
    bool isAbs() const;
    bool isRel() const;
    bool isRoot() const;
    bool hasRoot() const;
    bool isUnc() const;
    // With the query: what the file system said. Without it: guessed from the
    // text (a file has a stem and an extension; a directory has neither).
    bool isDir() const;
    bool isFile() const;
    bool exists() const;
    // The directory part exists as a directory (queries the file system).
    bool dirExists() const;
    bool statOK() const;
    u64 size() const;
    u64 mtime() const;
    u64 ctime() const;
    u64 atime() const;
    os::ErrorInfo info() const;

    // ---- the same on plain texts -------------------------------------------
    // Trimmed, "\" turned into "/", runs of separators collapsed; a UNC text
    // keeps its two leading separators. Case, "." and ".." are kept.
    static String normalize(String path);
    // Absolute and normalised with "." and ".." resolved; relative texts are
    // taken under the current directory; "" for an empty text or on failure.
    static String canonical(String path);
    // The parts joined into one normalised path; empty parts leave no trace.
    static String join(StringVector parts);
    static String join(String a, String b);
    static String join(String a, const char* b);
    // At least two leading separators ("/" or "\") after trimming.
    static bool isUnc(String path);
    // Not rooted (no "/", no drive "X:"); an empty or blank text is not relative.
    static bool isRel(String path);
    static bool isAbs(String path);
    // "/", "X:/", "//server" and "//server/share" are roots.
    static bool isRoot(String path);
    static bool hasRoot(String path);
    // The root of the text, "" when it has none.
    static String root(String path);
    static String dir(String path, bool stat);
    static String file(String path, bool stat, bool withExt);
    static String ext(String path, bool withDot);
    static String stripExt(String path);
    static bool isDir(String path, bool stat);
    static bool isFile(String path, bool stat);
    // Queries the file system.
    static bool exists(String path);
    // The path with its extension replaced by newExt (a dot is added when
    // missing); an empty path gives newExt itself.
    static String changeExt(String path, String newExt);
    // text as one plain file name: separators ("/" and "\\") and drive colons
    // become "_", and "." and ".." parts are dropped, so "../../etc/passwd"
    // gives "etc_passwd" and "C:/x/y.png" gives "C_x_y.png"; blanks at either
    // end go. Names taken from scene files: joined to a folder, the result
    // stays inside it. Empty when nothing is left.
    static String safeFileName(String text);
    // text as a path that cannot climb: its "." and ".." parts (and empty
    // ones) are dropped, the rest joined with "/", so "../../../x" gives "x"
    // and "renders/../../x" gives "renders/x"; a leading separator is kept.
    // Prefixes taken from scene files: joined to a folder, the result stays
    // inside it, in the subfolders they name. Empty when nothing is left.
    static String safeRelativePath(String text);
    // Wrapped in double quotes unless already there; the flag is unused.
    static String quote(String text, bool unused);
    // Without the apostrophes and double quotes at both ends.
    static String unquote(String text);

    // ---- helpers of the above ----------------------------------------------
    // Two parts joined with one separator between them; a bare prefix such as
    // "//" or "//?/" takes the second part directly.
    static String joinPair(String a, String b);
    // An absolute path in its long-path text form ("//?/...", "//?/UNC/...");
    // relative texts come back unchanged. A text form only: this platform's file
    // system calls take plain paths.
    static String toLongPath(String path);

    const impl::Path* record() const { return static_cast<const impl::Path*>(m_impl); }

private:
    explicit Path(impl::Path* record) : RefersTo(record) {}
};

} // namespace ox
