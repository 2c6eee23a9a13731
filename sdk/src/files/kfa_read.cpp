// The text scene reader: a lexer over a file or a string, a three-token
// look-ahead parser, and the statements that create nodes, set values and
// record connections and node references for resolution at the end.
//
// Safety choices beyond the plain format:
// - buffer sizes are checked for overflow; a buffer may be zero-padded beyond
//   the data it holds only up to kMaxPaddedBufferBytes, and compressed data is
//   inflated against the size its element count needs before anything is
//   allocated for it;
// - array indexes may grow an array by at most kMaxArrayGrowth elements in one
//   step, and by no more than the text's size plus that in all;
// - a path may reach at most kMaxInputDepth inputs below its node;
// - a reading that stops on an error removes the nodes it created (and drops
//   its pending connections and references), so a broken text does not leave
//   a half-read scene behind. Values it set on nodes that existed before stay;
// - every message names the place in the text, "FILE:LINE: " in front (the
//   string form reports under "<text>"); names the node definitions do not
//   know (a node type, an input) and connections or node references that
//   find nothing are errors, though the text still loads as the format says;
// - a text that ends inside a group or a string, or a file that cannot be
//   read to its end, is an error, not a shorter scene.

#include "files/kfa.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>
#include <type_traits>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include <ox/compress.h>
#include <ox/data_type.h>
#include <ox/ds/hashmap.h>
#include <ox/ds/vector.h>
#include <ox/file.h>
#include <ox/log.h>
#include <ox/os.h>
#include <ox/string.h>
#include <ox/string_vector.h>
#include <ox/time.h>

#include "attributes/attr_info.h"
#include "attributes/enum_item.h"
#include "attributes/input.h"
#include "files/input_renames.h"
#include "files/scene_read_report.h"
#include "graph/node.h"
#include "graph/pending_links.h"
#include "attributes/output.h"
#include "graph/scene.h"
#include "attributes/value.h"

namespace ox::tovra_sdk::impl {

namespace {

// A short buffer is zero-filled past its data; beyond this size the count must
// be backed by data in the text.
constexpr u64 kMaxPaddedBufferBytes = u64(1) << 20;

constexpr unsigned char kEnd = 0xFF;

enum KfaTokenKind : i32 {
    TokEnd = 0,
    TokError = 1,
    TokIdent = 2,
    TokInteger = 3,
    TokReal = 4,
    TokComment = 5,
    TokBrace = 6,
    TokParen = 7,
    TokBracket = 8,
    TokString = 9,
    TokDot = 15,
    TokComma = 16,
    TokColon = 17,
    TokSemicolon = 18,
    TokApostrophe = 19,
    TokSlash = 21,
    TokBackslash = 22,
    TokEquals = 29,
    TokPlus = 30,
    TokStar = 32,
    TokBar = 33,
    TokTrue = 35,
    TokFalse = 36,
    TokNull = 37,
};

struct KfaToken {
    KfaTokenKind kind = TokEnd;
    String text;
    i32 line = 0;
    i32 column = 0;
};

bool isLetter(unsigned char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool isDigit(unsigned char c) { return c >= '0' && c <= '9'; }
bool isPrintable(unsigned char c) { return c >= 0x21 && c <= 0x7E; }

bool isNumberChar(unsigned char c)
{
    if (isDigit(c) || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f'))
        return true;
    switch (c) {
    case '+': case '-': case '.': case 'E': case 'F': case 'I': case 'N': case 'U':
    case 'e': case 'f': case 'i': case 'n': case 'u':
        return true;
    default:
        return false;
    }
}

bool isRealMarker(unsigned char c)
{
    switch (c) {
    case '.': case 'f': case 'F': case 'n': case 'N': case 'a': case 'A': case 'i': case 'I':
        return true;
    default:
        return false;
    }
}

// The plain decimal forms: an optional "-", digits, and (unless integer) an
// optional fraction of "." and digits and an optional exponent of "e" or "E",
// an optional sign and digits ("-12", "0.5", "5e2", "-2.5e-1"). The lexer
// takes a whole number with an exponent for a real by this grammar, and
// buffers convert nearly all their data straight from text of this form.
bool isPlainDecimal(const char* b, const char* e, bool integer)
{
    const char* p = b;
    if (p < e && *p == '-')
        ++p;
    const char* digits = p;
    while (p < e && *p >= '0' && *p <= '9')
        ++p;
    if (p == digits)
        return false;
    if (integer)
        return p == e;
    if (p < e && *p == '.') {
        const char* fraction = ++p;
        while (p < e && *p >= '0' && *p <= '9')
            ++p;
        if (p == fraction)
            return false;
    }
    if (p < e && (*p == 'e' || *p == 'E')) {
        ++p;
        if (p < e && (*p == '-' || *p == '+'))
            ++p;
        const char* exponent = p;
        while (p < e && *p >= '0' && *p <= '9')
            ++p;
        if (p == exponent)
            return false;
    }
    return p == e;
}

// A number token without a real marker is still a real when it is a plain
// decimal with an exponent ("5e2", "1E+2"): the format's page lists the
// exponent among the marks of a real.
bool isExponentReal(const char* b, const char* e)
{
    for (const char* p = b; p < e; ++p)
        if (*p == 'e' || *p == 'E')
            return isPlainDecimal(b, e, false);
    return false;
}

// ---- lexers ------------------------------------------------------------------------

} // namespace

class Lexer {
public:
    virtual ~Lexer() = default;

    // Consumes the look-ahead character and returns it.
    unsigned char advance()
    {
        // Counters stop at their largest value: a text over 2 GiB must not
        // overflow them, and messages only need them as a hint.
        if (m_last == '\n') {
            if (m_line < kMaxCount)
                ++m_line;
            m_column = 1;
        } else if (m_column < kMaxCount) {
            ++m_column;
        }
        ++m_position;
        m_last = m_look;
        m_look = next();
        return m_last;
    }

    unsigned char look() const { return m_look; }
    // Bytes of the whole source: bounds what the text may make the reader build.
    virtual u64 sourceSize() const = 0;
    // Why the source ended before its whole length was read; empty when it
    // was read to the end.
    virtual String failure() const { return String(); }
    i32 line() const { return m_line; }
    i32 column() const { return m_column; }

protected:
    // Points [m_cur, m_end) at the next stretch of the source; false at its
    // end. Characters are then taken without a call per character.
    virtual bool refill() = 0;
    void start() { m_look = next(); }

    const unsigned char* m_cur = nullptr;
    const unsigned char* m_end = nullptr;

private:
    // The next character of the source, 0xFF at its end.
    unsigned char next()
    {
        if (m_cur == m_end && !refill())
            return kEnd;
        return *m_cur++;
    }

    unsigned char m_last = 0;
    unsigned char m_look = kEnd;
    static constexpr i32 kMaxCount = std::numeric_limits<i32>::max();
    u64 m_position = 0;
    i32 m_line = 1;
    i32 m_column = 0;
};

class FileLexer final : public Lexer {
public:
    explicit FileLexer(File& file) : m_file(file) { start(); }
    u64 sourceSize() const override { return m_file.len(); }
    String failure() const override { return m_failure; }

protected:
    // The file is read in chunks: a call into it per character costs more
    // than the lexing itself.
    bool refill() override
    {
        const u64 left = m_file.pos() < m_file.len() ? m_file.len() - m_file.pos() : 0;
        m_chunk.resize(std::min<u64>(left, kChunkBytes));
        if (left == 0 || !m_file.read(m_chunk, ox::Compression::None)) {
            if (left != 0 && m_failure.isEmpty())
                m_failure = m_file.error().isEmpty() ? String("read error") : m_file.error();
            m_chunk.clear();
            m_cur = m_end = nullptr;
            return false;
        }
        m_cur = m_chunk.data();
        m_end = m_cur + m_chunk.size();
        return true;
    }

private:
    static constexpr u64 kChunkBytes = 64 * 1024;
    File& m_file;
    ds::Vector<unsigned char> m_chunk;
    String m_failure;
};

class StringLexer final : public Lexer {
public:
    explicit StringLexer(const String& text) : m_text(text) { start(); }
    u64 sourceSize() const override { return m_text.len(); }

protected:
    // The whole text at once, the first time.
    bool refill() override
    {
        if (m_given || m_text.len() == 0)
            return false;
        m_given = true;
        m_cur = reinterpret_cast<const unsigned char*>(m_text.buf());
        m_end = m_cur + m_text.len();
        return true;
    }

private:
    String m_text;
    bool m_given = false;
};

namespace {

// ---- keyword tables --------------------------------------------------------------

struct MathKeyword {
    AttrType type;
    u32 components;
};

const ds::HashMap<String, MathKeyword>& mathKeywords()
{
    static const ds::HashMap<String, MathKeyword> table = [] {
        ds::HashMap<String, MathKeyword> t;
        t.set(String("vec2"), {AttrType::Vec2, 2});
        t.set(String("vec3"), {AttrType::Vec3, 3});
        t.set(String("vec4"), {AttrType::Vec4, 4});
        t.set(String("pos2"), {AttrType::Pos2, 2});
        t.set(String("pos3"), {AttrType::Pos3, 3});
        t.set(String("quat"), {AttrType::Quat, 4});
        t.set(String("rgba"), {AttrType::Rgba, 4});
        t.set(String("mat3"), {AttrType::Mat3, 9});
        t.set(String("mat4"), {AttrType::Mat4, 16});
        return t;
    }();
    return table;
}

ds::HashMap<String, DataType> keywordTable(std::initializer_list<DataType> types)
{
    ds::HashMap<String, DataType> t;
    for (DataType type : types)
        t.set(String(dataTypeName(type)).toLower(true), type);
    return t;
}

const ds::HashMap<String, DataType>& scalarBufferKeywords()
{
    static const ds::HashMap<String, DataType> table = keywordTable({
        DataType::Char, DataType::Byte, DataType::Int16, DataType::Int32, DataType::Int64,
        DataType::UInt16, DataType::UInt32, DataType::UInt64, DataType::Float, DataType::Double,
    });
    return table;
}

const ds::HashMap<String, DataType>& vectorBufferKeywords()
{
    static const ds::HashMap<String, DataType> table = keywordTable({
        DataType::Vec2f, DataType::Vec3f, DataType::Vec4f, DataType::Pos2f, DataType::Pos3f,
        DataType::Quatf, DataType::Mat3f, DataType::Mat4f, DataType::Rgbf, DataType::Rgbaf,
        DataType::Hsvf, DataType::Hslf, DataType::Vec2d, DataType::Vec3d, DataType::Vec4d,
        DataType::Pos2d, DataType::Pos3d, DataType::Quatd, DataType::Mat3d, DataType::Mat4d,
        DataType::Rgbd, DataType::Rgbad, DataType::Hsvd, DataType::Hsld, DataType::Vec2i,
        DataType::Vec3i, DataType::Vec4i, DataType::Pos2i, DataType::Pos3i, DataType::Mat3i,
        DataType::Mat4i, DataType::Vec2u, DataType::Vec3u, DataType::Vec4u, DataType::Rgb8,
        DataType::Rgba8, DataType::Argb8, DataType::ColorRef,
    });
    return table;
}

// ---- number conversions ----------------------------------------------------------

// An unsigned decimal number of digits only; false on anything else or overflow.
bool parseDecimal(const char* s, u64 n, u64& out)
{
    if (n == 0)
        return false;
    u64 v = 0;
    for (u64 i = 0; i < n; ++i) {
        if (!isDigit(static_cast<unsigned char>(s[i])))
            return false;
        const u64 d = static_cast<u64>(s[i] - '0');
        if (v > (std::numeric_limits<u64>::max() - d) / 10)
            return false;
        v = v * 10 + d;
    }
    out = v;
    return true;
}

bool parseDecimal(const String& s, u64& out) { return parseDecimal(s.buf(), s.len(), out); }

// The writer's tokens for non-finite reals, an optional "-", then "0inf" or
// "0nan" (the leading digit keeps them real tokens rather than names). The
// plain forms "inf", "nan" and "-inf" are understood too.
bool parseNonFinite(const String& text, double& out)
{
    const char* s = text.buf();
    u64 n = text.len();
    while (n > 0 && (s[n - 1] == 'f' || s[n - 1] == 'F'))
        --n;
    bool negative = false;
    u64 i = 0;
    if (i < n && s[i] == '-') {
        negative = true;
        ++i;
    }
    if (i < n && s[i] == '0')
        ++i;
    if (n - i == 3 || (n - i == 2 && (s[i] == 'i' || s[i] == 'I'))) {
        // "inff" trimmed of its f's becomes "in": accept it as inf.
        char w[4] = {};
        for (u64 k = 0; k < n - i; ++k)
            w[k] = String::toLower(s[i + k]);
        if ((w[0] == 'n' && w[1] == 'a' && w[2] == 'n')) {
            out = negative ? -std::numeric_limits<double>::quiet_NaN() : std::numeric_limits<double>::quiet_NaN();
            return true;
        }
        if (w[0] == 'i' && w[1] == 'n' && (w[2] == 'f' || w[2] == 0)) {
            out = negative ? -std::numeric_limits<double>::infinity() : std::numeric_limits<double>::infinity();
            return true;
        }
    }
    return false;
}

// Whether an "e" or "E" in text fails to begin a whole exponent after a
// digit: "1e", "1e+" and "e5" are no numbers, though a plain conversion would
// read the first two as 1 and the last as 0.
bool hasBrokenExponent(const String& text)
{
    const char* s = text.buf();
    const char* mark = std::strpbrk(s, "eE");
    if (!mark)
        return false;
    bool digitBefore = false;
    for (const char* p = s; p < mark; ++p)
        digitBefore = digitBefore || isDigit(static_cast<unsigned char>(*p));
    const char* p = mark + 1;
    if (*p == '+' || *p == '-')
        ++p;
    return !digitBefore || !isDigit(static_cast<unsigned char>(*p));
}

// A real as in values and buffer data: only number characters without "u"
// and the letters B, C, D, and no broken exponent.
bool parseReal(const String& text, double& out)
{
    if (text.isEmpty() || hasBrokenExponent(text))
        return false;
    for (const char* p = text.buf(); *p; ++p) {
        switch (*p) {
        case 'u': case 'U': case 'B': case 'C': case 'D': case 'b': case 'c': case 'd':
            return false;
        default:
            break;
        }
    }
    if (parseNonFinite(text, out))
        return true;
    return String::parse(text, out);
}

// ---- statements -------------------------------------------------------------------

struct StopReading {
    i32 line;
    String message;
};

// Stops the reading; the message is logged with line as its place.
[[noreturn]] void stop(i32 line, const String& message) { throw StopReading{line, message}; }

// Joined in one buffer: a path may hold very many tokens, and adding them to
// a String one at a time would copy the text over and over.
String joinTexts(const ds::Vector<KfaToken>& tokens)
{
    std::string out;
    for (const KfaToken& t : tokens)
        out.append(t.text.buf(), t.text.len());
    return out.empty() ? String() : String(out.data(), out.size());
}

// One assignment or connection. Owns its value until the value is handed to
// an input.
struct KfaStatement {
    ds::Vector<KfaToken> path;
    ds::Vector<KfaToken> source;
    KfaToken valueToken, countToken, dataToken, parenToken, referenceToken;
    u8 scalar = 0, buffer = 0, connection = 0, reference = 0;
    Value value;

    KfaStatement() = default;
    KfaStatement(const KfaStatement&) = delete;
    KfaStatement& operator=(const KfaStatement&) = delete;
    ~KfaStatement() { value.clear(); }

    // Hands the value over; the statement keeps an empty one of the same type.
    Value release()
    {
        Value v = value;
        value.zero();
        return v;
    }
};

// A connection or node reference waiting for the end of the text.
struct Pending {
    Input* input = nullptr; // one reference held
    String text;            // the source path, or the node name
    bool isNull = false;
    i32 line = 0;           // of the statement, for messages
};

// "Node 'NAME', input 'INPUT': what" for an input of a node.
String inputMessage(Input* input, const String& what)
{
    const String path = input->path();
    const int dot = path.find('.');
    Node* node = input->ownerNode();
    return String::format("Node '%s', input '%s': %s", node ? node->name().buf() : "",
                          (dot >= 0 ? path.substring(static_cast<u64>(dot) + 1) : path).buf(), what.buf());
}

// The short text of a value for messages: its token, "[]" for a buffer, at
// most 20 characters.
String valueDescription(const KfaStatement& st)
{
    String d = st.valueToken.text;
    if (st.buffer)
        d = d + "[]";
    if (d.len() > 20)
        d = d.substring(0, 20) + "...";
    return d;
}

String localTimeText() { return sys::Time::strftime("%FT%T%z", true); }

// Y, M and D of a date, joined as written; false unless three decimal parts.
bool datedVersion(const String& date, bool dayFirst, u64& out)
{
    const StringVector parts = date.split('-', false);
    if (parts.size() != 3)
        return false;
    u64 dummy = 0;
    for (u64 i = 0; i < 3; ++i)
        if (!parseDecimal(parts[i], dummy))
            return false;
    const String digits = dayFirst ? parts[2] + parts[1] + parts[0] : parts[0] + parts[1] + parts[2];
    return parseDecimal(digits, out);
}

class KfaParser {
public:
    KfaParser(Scene* scene, Lexer& lexer, const String& source)
        : m_scene(scene), m_lexer(lexer), m_growthBudget(lexer.sourceSize() + kMaxArrayGrowth), m_log(source)
    {
    }

    ~KfaParser()
    {
        discardPending();
    }

    bool run();

private:
    // ---- tokens ----
    KfaToken nextToken();
    KfaToken readGroup(unsigned char open, unsigned char close, KfaTokenKind kind, const char* listName,
                       const char* eofName);
    KfaToken readBracket();
    KfaToken readString();
    KfaToken readNumber();
    KfaToken readIdentifier();
    KfaToken readComment();
    KfaToken errorToken(const char* format, unsigned char c, const char* listName = nullptr);
    // A token of the given kind and text, at the lexer's present position.
    KfaToken token(KfaTokenKind kind, const String& text) const;
    KfaToken token(KfaTokenKind kind, const ds::Vector<char>& chars) const
    {
        return token(kind, String(chars.data(), chars.size()));
    }

    void fill();
    void consume();
    const KfaToken& peekToken(int k) const { return m_ring[(m_next + k - 1) % 3]; }
    KfaTokenKind peekKind(int k) const { return peekToken(k).kind; }
    bool accept(KfaTokenKind kind)
    {
        if (peekKind(1) != kind)
            return false;
        consume();
        return true;
    }
    [[noreturn]] void badToken(const char* expected);
    [[noreturn]] void error(const char* label, const String& message);
    [[noreturn]] void typeError(const String& message);
    // A number token, or a number in a math value, that converts to nothing.
    [[noreturn]] void invalidNumber(const String& text)
    {
        error("PARSE ERROR", String::format("invalid number '%s'", text.buf()));
    }
    // "LABEL (LINE,COLUMN): MESSAGE." at the current token.
    String typeMessage(const char* label, const String& message) const
    {
        return String::format("%s (%d,%d): %s.", label, m_current.line, m_current.column, message.buf());
    }
    // Logs message with the place in the text in front.
    void report(LogType type, i32 line, const String& message) { m_log.log(type, line, message); }

    // ---- statements ----
    bool comment();
    bool keywordStatement(const char* keyword, KfaTokenKind punctuation);
    bool nodeStatement();
    bool assignment();
    bool readPath(ds::Vector<KfaToken>& into);
    bool readScalar(KfaStatement& st);
    bool readBuffer(KfaStatement& st);
    void fillBuffer(KfaStatement& st, const String& keyword, DataType type, u64 count, const String& data);
    void apply(KfaStatement& st);
    void setValue(Input* input, KfaStatement& st);
    void addPending(std::unordered_map<Input*, Pending>& table, Input* input, Pending entry);

    // The node whose output a connection's source text names, if any.
    Node* sourceNode(const String& source) const;
    // Connections, then node references, each in line order; their cycle
    // checks are answered together.
    void resolvePending();
    void resolveConnections(PendingLinks& links);
    void resolveReferences(PendingLinks& links);
    void discardPending();
    // A removed node is no longer current or defined, and its inputs wait for
    // no connection or reference.
    void forgetNode(Node* node);
    void finish();
    void rollback();

    Scene* m_scene;
    Lexer& m_lexer;
    KfaToken m_ring[3];
    int m_next = 0;
    KfaToken m_current;
    Node* m_currentNode = nullptr;
    ds::Vector<Node*> m_definedNodes;
    std::unordered_map<Input*, Pending> m_pendingConnections;
    std::unordered_map<Input*, Pending> m_pendingReferences;
    // The inputs of both tables by their node, so a removed node's entries
    // are found without a scan of everything pending.
    std::unordered_map<Node*, std::vector<Input*>> m_pendingByNode;
    ds::Vector<String> m_createdNodes;
    // Node types this reading had to make up for names the scene did not know.
    std::unordered_set<std::string> m_adHocTypes;
    // Array elements that indexes may still add in this reading: each step is
    // bounded too, but many steps must not add up to far more than the text.
    u64 m_growthBudget;
    // Names the file, or kSceneTextSource, in every message.
    SceneFileLog m_log;

    String m_time;
    bool m_hasVersion = false;
    bool m_hasDated = false;
    u64 m_dated = 0;
    bool m_legacy = false;
};

// ---- lexing ------------------------------------------------------------------------

KfaToken KfaParser::token(KfaTokenKind kind, const String& text) const
{
    KfaToken t;
    t.kind = kind;
    t.text = text;
    t.line = m_lexer.line();
    t.column = m_lexer.column();
    return t;
}

KfaToken KfaParser::errorToken(const char* format, unsigned char c, const char* listName)
{
    if (listName)
        return token(TokError, String::format(format, listName, m_lexer.line(), m_lexer.column(), static_cast<char>(c)));
    return token(TokError, String::format(format, m_lexer.line(), m_lexer.column(), static_cast<char>(c)));
}

KfaToken KfaParser::nextToken()
{
    while (m_lexer.look() != kEnd && !isPrintable(m_lexer.look()))
        m_lexer.advance();
    const unsigned char c = m_lexer.look();
    if (c == kEnd) {
        return token(TokEnd, "EOF");
    }
    if (isLetter(c) || c == '_')
        return readIdentifier();
    if (c == '-' || isDigit(c))
        return readNumber();
    switch (c) {
    case '#': return readComment();
    case '{': return readGroup('{', '}', TokBrace, "BRACE", "BRACES");
    case '(': return readGroup('(', ')', TokParen, "PAREN", "PARENS");
    case '[': return readBracket();
    case '"': return readString();
    default: break;
    }
    KfaTokenKind kind;
    switch (c) {
    case '.': kind = TokDot; break;
    case ',': kind = TokComma; break;
    case ':': kind = TokColon; break;
    case ';': kind = TokSemicolon; break;
    case '\'': kind = TokApostrophe; break;
    case '/': kind = TokSlash; break;
    case '\\': kind = TokBackslash; break;
    case '=': kind = TokEquals; break;
    case '+': kind = TokPlus; break;
    case '*': kind = TokStar; break;
    case '|': kind = TokBar; break;
    default: return errorToken("INVALID TOKEN (%d,%d): '%c'", c);
    }
    KfaToken t;
    t.kind = kind;
    t.line = m_lexer.line();
    t.column = m_lexer.column();
    t.text = String::format(static_cast<char>(m_lexer.advance()));
    return t;
}

KfaToken KfaParser::readIdentifier()
{
    ds::Vector<char> chars;
    while (isLetter(m_lexer.look()) || isDigit(m_lexer.look()) || m_lexer.look() == '_')
        chars.push_back(static_cast<char>(m_lexer.advance()));
    KfaToken t = token(TokIdent, chars);
    const String lower = t.text.toLower(true);
    if (lower == "true" || lower == "false" || lower == "null") {
        t.kind = lower == "true" ? TokTrue : lower == "false" ? TokFalse : TokNull;
        t.text = lower;
    }
    return t;
}

KfaToken KfaParser::readNumber()
{
    ds::Vector<char> chars;
    bool real = false;
    while (isNumberChar(m_lexer.look())) {
        const unsigned char c = m_lexer.advance();
        real = real || isRealMarker(c);
        chars.push_back(static_cast<char>(c));
    }
    real = real || isExponentReal(chars.begin(), chars.end());
    return token(real ? TokReal : TokInteger, chars);
}

KfaToken KfaParser::readComment()
{
    ds::Vector<char> chars;
    while (m_lexer.look() != kEnd && m_lexer.look() != '\n' && m_lexer.look() != '\r')
        chars.push_back(static_cast<char>(m_lexer.advance()));
    return token(TokComment, chars);
}

KfaToken KfaParser::readGroup(unsigned char open, unsigned char close, KfaTokenKind kind, const char* listName,
                              const char* eofName)
{
    // Brackets of the other kinds separate like spaces and commas.
    const bool brace = open == '{';
    auto isSeparator = [brace](unsigned char c) {
        if (!isPrintable(c) || c == ',' || c == '[' || c == ']')
            return true;
        return brace ? (c == '(' || c == ')') : (c == '{' || c == '}');
    };
    ds::Vector<char> chars;
    chars.push_back(static_cast<char>(m_lexer.advance()));
    u64 depth = 1;
    bool space = false;
    for (;;) {
        const unsigned char c = m_lexer.look();
        if (c == kEnd) {
            return token(TokEnd, String::format("UNEXPECTED EOF while parsing %s", eofName));
        }
        if (c == open) {
            m_lexer.advance();
            ++depth;
            continue;
        }
        if (c == close) {
            m_lexer.advance();
            if (--depth == 0)
                break;
            continue;
        }
        if (isSeparator(c)) {
            m_lexer.advance();
            space = true;
            continue;
        }
        if (!isNumberChar(c))
            return errorToken("INVALID %s LIST TOKEN (%d,%d): '%c'", c, listName);
        if (space && chars.size() > 1)
            chars.push_back(' ');
        space = false;
        chars.push_back(static_cast<char>(m_lexer.advance()));
    }
    chars.push_back(static_cast<char>(close));
    return token(kind, chars);
}

KfaToken KfaParser::readBracket()
{
    ds::Vector<char> chars;
    chars.push_back(static_cast<char>(m_lexer.advance()));
    for (;;) {
        const unsigned char c = m_lexer.look();
        if (c == kEnd) {
            return token(TokEnd, "UNEXPECTED EOF while parsing BRACKETS");
        }
        if (c == ']') {
            chars.push_back(static_cast<char>(m_lexer.advance()));
            break;
        }
        if (isPrintable(c) && c != '*' && c != '[' && !isDigit(c))
            return errorToken("INVALID %s LIST TOKEN (%d,%d): '%c'", c, "BRACKET");
        chars.push_back(static_cast<char>(m_lexer.advance()));
    }
    return token(TokBracket, chars);
}

KfaToken KfaParser::readString()
{
    ds::Vector<char> chars;
    chars.push_back(static_cast<char>(m_lexer.advance()));
    for (;;) {
        const unsigned char c = m_lexer.look();
        if (c == kEnd) {
            return token(TokEnd, "UNEXPECTED EOF while parsing STRING");
        }
        chars.push_back(static_cast<char>(m_lexer.advance()));
        if (c == '"')
            break;
        if (c == '\\' && (m_lexer.look() == '"' || m_lexer.look() == '\\'))
            chars.push_back(static_cast<char>(m_lexer.advance()));
    }
    return token(TokString, chars);
}

// ---- token ring ---------------------------------------------------------------------

void KfaParser::fill()
{
    for (int i = 0; i < 3; ++i) {
        m_ring[i] = nextToken();
        if (m_ring[i].kind == TokError)
            stop(m_ring[i].line, m_ring[i].text);
    }
    m_next = 0;
}

void KfaParser::consume()
{
    m_current = m_ring[m_next];
    m_ring[m_next] = nextToken();
    const KfaToken& read = m_ring[m_next];
    m_next = (m_next + 1) % 3;
    if (read.kind == TokError)
        stop(read.line, read.text);
}

void KfaParser::badToken(const char* expected)
{
    const KfaToken& t = peekToken(1);
    stop(t.line,
         String::format("BAD TOKEN (%d,%d): expected '%s', found '%s'.", t.line, t.column, expected, t.text.buf()));
}

void KfaParser::error(const char* label, const String& message)
{
    stop(m_current.line, String::format("%s (%d,%d): %s.", label, m_current.line, m_current.column, message.buf()));
}

void KfaParser::typeError(const String& message)
{
    error("TYPE ERROR", message);
}

// ---- main loop ----------------------------------------------------------------------

bool KfaParser::run()
{
    bool ok = true;
    try {
        fill();
        while (peekKind(1) != TokEnd) {
            if (comment() || keywordStatement("remove", TokSemicolon) || keywordStatement("define", TokSemicolon) ||
                keywordStatement("with", TokColon) || nodeStatement() || assignment())
                continue;
            // Placed at the token itself: the one before it ended the last
            // statement, maybe lines earlier.
            const KfaToken& t = peekToken(1);
            stop(t.line, String::format("PARSE ERROR (%d,%d): unrecognized token '%s'..", t.line, t.column,
                                        t.text.buf()));
        }
        // A group or string left open, or a file that could not be read to
        // its end, is a scene cut short, not a shorter scene.
        const KfaToken& end = peekToken(1);
        if (!(end.text == "EOF"))
            stop(end.line, String::format("PARSE ERROR (%d,%d): %s.", end.line, end.column, end.text.buf()));
        if (const String failure = m_lexer.failure(); !failure.isEmpty())
            stop(end.line, String::format("PARSE ERROR (%d,%d): cannot read further: %s.", end.line, end.column,
                                          failure.buf()));
        resolvePending();
    } catch (const StopReading& s) {
        m_log.log(LogType::Error, s.line, s.message, true);
        discardPending();
        rollback();
        ok = false;
    }
    finish();
    return ok;
}

bool KfaParser::comment()
{
    if (!accept(TokComment))
        return false;
    const String text = m_current.text.trimChars(String(" \t"), String(" \t"));
    const char* s = text.buf();
    auto afterColon = [&text]() { return text.fromFirst(':').trimChars(String(" \t"), String(" \t")); };
    if (text.startsWith(String("# version:"), true)) {
        u64 v = 0;
        if (parseDecimal(afterColon(), v)) {
            m_hasVersion = true;
            m_scene->setFileVersion(v);
        } else {
            report(LogType::Warning, m_current.line,
                   String::format("Failed to parse KFA version comment: %s", text.buf()));
        }
    } else if (text.startsWith(String("# time:"), true)) {
        const String t = afterColon();
        if (!t.isEmpty()) {
            m_time = t;
            m_scene->setFileTime(t);
        }
    } else if (text.startsWith(String("# tovra scene - "), true)) {
        const char* dash = std::strchr(s, '-');
        const char* tee = dash ? std::strchr(dash + 1, 'T') : nullptr;
        u64 v = 0;
        if (tee) {
            const String date = String(dash + 1, static_cast<u64>(tee - dash - 1)).trim();
            if (!date.isEmpty() && datedVersion(date, false, v)) {
                m_hasDated = true;
                m_dated = v;
            }
        }
    } else if (text.startsWith(String("# tovra scene"), true)) {
        // The writer's title line.
    } else if (text.startsWith(String("# sketchup 2017"), true)) {
        m_legacy = true;
    } else if (text.startsWith(String("# "), true)) {
        const StringVector words = text.substring(1).trim().split(' ', true);
        u64 v = 0;
        if (words.size() == 2 && datedVersion(words[0], true, v)) {
            m_hasDated = true;
            m_dated = v;
        }
    }
    m_scene->addFileComment(text);
    return true;
}

bool KfaParser::keywordStatement(const char* keyword, KfaTokenKind punctuation)
{
    if (peekKind(1) != TokIdent || peekKind(2) != TokIdent || peekKind(3) != punctuation)
        return false;
    if (peekToken(1).text.compareNoCase(String(keyword)) != 0)
        return false;
    consume();
    consume();
    const String name = m_current.text;
    consume();
    Node* found = m_scene->lookupNode(name);
    switch (keyword[0]) {
    case 'r': // remove
        if (found && m_scene->removeNode(name))
            forgetNode(found);
        break;
    case 'd': { // define
        Node* node = found;
        if (!node) {
            tovra_sdk::Node defined = m_scene->defineNode(name);
            node = static_cast<Node*>(defined.impl());
        }
        if (node)
            m_definedNodes.push_back(node);
        break;
    }
    default: { // with
        m_currentNode = found;
        if (!m_currentNode)
            for (u64 i = m_definedNodes.size(); i-- > 0;)
                if (m_definedNodes[i]->type() == name) {
                    m_currentNode = m_definedNodes[i];
                    break;
                }
        break;
    }
    }
    return true;
}

bool KfaParser::nodeStatement()
{
    if (peekKind(1) != TokIdent || peekKind(2) != TokIdent ||
        (peekKind(3) != TokSemicolon && peekKind(3) != TokColon))
        return false;
    consume();
    const String type = m_current.text;
    const i32 typeLine = m_current.line;
    consume();
    const String name = m_current.text;
    consume();
    const bool makeCurrent = m_current.kind == TokColon;
    Node* node = m_scene->lookupNode(name);
    if (!node) {
        // A type the scene does not know becomes a type of its own, which
        // nothing renders; every node of it is named.
        const bool adHoc = m_adHocTypes.count(type.buf()) > 0 || !m_scene->lookupDef(type);
        if (adHoc)
            report(LogType::Error, typeLine, unknownTypeMessage(m_scene, name, type));
        tovra_sdk::Node created = m_scene->createNode(type, name, String());
        node = static_cast<Node*>(created.impl());
        if (node)
            m_createdNodes.push_back(node->name());
        if (adHoc)
            m_adHocTypes.insert(type.buf());
    } else if (!(node->type() == type)) {
        report(LogType::Warning, typeLine,
               String::format("Node type mismatch for '%s': expected '%s', found '%s'.", name.buf(), type.buf(),
                              node->type().buf()));
    }
    if (makeCurrent)
        m_currentNode = node;
    return true;
}

bool KfaParser::readPath(ds::Vector<KfaToken>& into)
{
    if (peekKind(1) == TokIdent && peekKind(2) == TokDot && peekKind(3) == TokIdent) {
        for (int i = 0; i < 3; ++i) {
            consume();
            into.push_back(m_current);
        }
    } else if (peekKind(1) == TokDot && peekKind(2) == TokIdent) {
        for (int i = 0; i < 2; ++i) {
            consume();
            into.push_back(m_current);
        }
    } else {
        return false;
    }
    // A path deeper than any input may be is refused before it is all
    // gathered: the text alone must not choose how much is kept here.
    u64 steps = 1; // the first input name
    for (;;) {
        const bool bracket = peekKind(1) == TokBracket;
        if (!bracket && !(peekKind(1) == TokDot && peekKind(2) == TokIdent))
            break;
        if (steps == kMaxInputDepth)
            error("PARSE ERROR", String::format("input path nested deeper than %llu levels: %s",
                                                static_cast<unsigned long long>(kMaxInputDepth),
                                                joinTexts(into).substring(0, 64).buf()));
        ++steps;
        consume();
        into.push_back(m_current);
        if (!bracket) {
            consume();
            into.push_back(m_current);
        }
    }
    return true;
}

bool KfaParser::readScalar(KfaStatement& st)
{
    const KfaTokenKind kind = peekKind(1);
    Value& v = st.value;
    switch (kind) {
    case TokTrue:
    case TokFalse:
        consume();
        st.valueToken = m_current;
        v = Value::fromBool(kind == TokTrue);
        return true;
    case TokInteger: {
        consume();
        st.valueToken = m_current;
        const String& text = m_current.text;
        // Digits with an optional "-" in front and "u" or "U" behind.
        const u64 digits = text.len() - (text.endsWith(String("u")) || text.endsWith(String("U")) ? 1 : 0);
        if (!isPlainDecimal(text.buf(), text.buf() + digits, true))
            invalidNumber(text);
        if (text.endsWith(String("u"))) {
            unsigned long long u = 0;
            if (!String::parse(text, u))
                invalidNumber(text);
            v = Value::fromUInt(u);
        } else {
            long long i = 0;
            if (!String::parse(text, i))
                invalidNumber(text);
            v = Value::fromInt(i);
        }
        return true;
    }
    case TokReal: {
        consume();
        st.valueToken = m_current;
        double d = 0;
        if (!parseReal(m_current.text, d))
            invalidNumber(m_current.text);
        v = Value::fromReal(d);
        return true;
    }
    case TokString: {
        consume();
        st.valueToken = m_current;
        const String& text = m_current.text;
        v = Value::fromString(text.substring(1, text.len() - 2).unescape());
        return true;
    }
    case TokBrace:
        consume();
        st.valueToken = m_current;
        v = Value(AttrType::Object);
        return true;
    case TokBracket:
        consume();
        st.valueToken = m_current;
        v = Value(AttrType::Array);
        return true;
    case TokIdent: {
        if (peekKind(2) != TokParen)
            return false;
        const MathKeyword* kw = mathKeywords().find(peekToken(1).text.toLower(true));
        if (!kw)
            return false;
        consume();
        st.valueToken = m_current;
        consume();
        st.parenToken = m_current;
        const String& paren = m_current.text;
        const StringVector parts = paren.substring(1, paren.len() - 2).split(' ', true);
        String badPart;
        auto convert = [&parts, &badPart](u32 n, double* out) {
            if (parts.size() < n)
                return false;
            for (u32 i = 0; i < n; ++i)
                if (!parseReal(parts[i], out[i])) {
                    badPart = parts[i];
                    return false;
                }
            return true;
        };
        double c[16] = {};
        u32 n = kw->components;
        bool ok = convert(n, c);
        if (!ok && kw->type == AttrType::Rgba) {
            badPart = String();
            ok = convert(3, c);
            c[3] = 1.0;
        }
        if (!ok && !badPart.isEmpty())
            invalidNumber(badPart);
        if (!ok)
            return false;
        v = Value(kw->type);
        std::memcpy(v.payload.d, c, sizeof(double) * n);
        return true;
    }
    default:
        return false;
    }
}

bool KfaParser::readBuffer(KfaStatement& st)
{
    if (peekKind(1) != TokIdent || peekKind(2) != TokBracket || peekKind(3) != TokBrace)
        return false;
    const String lower = peekToken(1).text.toLower(true);
    const DataType* type = scalarBufferKeywords().find(lower);
    if (!type)
        type = vectorBufferKeywords().find(lower);
    if (!type)
        return false;
    consume();
    st.valueToken = m_current;
    consume();
    st.countToken = m_current;
    consume();
    st.dataToken = m_current;
    st.buffer = 1;
    const String& countText = st.countToken.text;
    u64 count = 0;
    if (!parseDecimal(countText.substring(1, countText.len() - 2), count))
        error("PARSE ERROR", String::format("invalid buffer element count: %s", countText.buf()));
    const String& data = st.dataToken.text;
    fillBuffer(st, st.valueToken.text, *type, count, data.substring(1, data.len() - 2));
    return true;
}

template <class T>
bool storeComponent(const String& text, unsigned char* at)
{
    T v{};
    if constexpr (std::is_floating_point_v<T>) {
        double d = 0;
        if (!parseReal(text, d))
            return false;
        v = static_cast<T>(d);
    } else {
        if (!String::parse(text, v, String::Decimal))
            return false;
    }
    std::memcpy(at, &v, sizeof(T));
    return true;
}

// A component of plain decimal form converted straight from the text;
// everything else (signs, suffixes, non-finite words, out-of-range values)
// goes the general way, so both ways give the same values.
template <class T>
bool storePlainComponent(const char* b, const char* e, unsigned char* at)
{
    if (!isPlainDecimal(b, e, std::is_integral_v<T>))
        return false;
    T v{};
    if constexpr (std::is_floating_point_v<T>) {
        double d = 0;
        const auto r = std::from_chars(b, e, d);
        if (r.ec != std::errc() || r.ptr != e)
            return false;
        v = static_cast<T>(d);
    } else {
        const auto r = std::from_chars(b, e, v);
        if (r.ec != std::errc() || r.ptr != e)
            return false;
    }
    std::memcpy(at, &v, sizeof(T));
    return true;
}

bool storePlainComponentOf(DataType scalar, const char* b, const char* e, unsigned char* at)
{
    switch (scalar) {
    case DataType::Char: return storePlainComponent<signed char>(b, e, at);
    case DataType::Byte: return storePlainComponent<unsigned char>(b, e, at);
    case DataType::Int16: return storePlainComponent<short>(b, e, at);
    case DataType::UInt16: return storePlainComponent<unsigned short>(b, e, at);
    case DataType::Int32: return storePlainComponent<int>(b, e, at);
    case DataType::UInt32: return storePlainComponent<unsigned int>(b, e, at);
    case DataType::Int64: return storePlainComponent<long long>(b, e, at);
    case DataType::UInt64: return storePlainComponent<unsigned long long>(b, e, at);
    case DataType::Float: return storePlainComponent<float>(b, e, at);
    case DataType::Double: return storePlainComponent<double>(b, e, at);
    default: return false;
    }
}

bool storeComponentOf(DataType scalar, const String& text, unsigned char* at)
{
    switch (scalar) {
    case DataType::Char: return storeComponent<signed char>(text, at);
    case DataType::Byte: return storeComponent<unsigned char>(text, at);
    case DataType::Int16: return storeComponent<short>(text, at);
    case DataType::UInt16: return storeComponent<unsigned short>(text, at);
    case DataType::Int32: return storeComponent<int>(text, at);
    case DataType::UInt32: return storeComponent<unsigned int>(text, at);
    case DataType::Int64: return storeComponent<long long>(text, at);
    case DataType::UInt64: return storeComponent<unsigned long long>(text, at);
    case DataType::Float: return storeComponent<float>(text, at);
    case DataType::Double: return storeComponent<double>(text, at);
    default: return false;
    }
}

void KfaParser::fillBuffer(KfaStatement& st, const String& keyword, DataType type, u64 count, const String& data)
{
    const u64 elemSize = dataTypeSize(type);
    const u64 compSize = dataTypeComponentSize(type);
    Value& v = st.value;
    v = Value(AttrType::Buffer);
    v.payload.buffer.elemType = type;
    if (count == 0)
        return;
    if (elemSize == 0 || count > std::numeric_limits<u64>::max() / elemSize - 1)
        error("PARSE ERROR", String::format("invalid buffer element count: %s", st.countToken.text.buf()));
    const u64 bytes = count * elemSize;

    if (compSize == 1 && data.startsWith(String("."))) {
        // The decoder never produces more than the element count needs.
        String decodeError;
        const ds::Vector<unsigned char> raw = ox::decompress(data, decodeError, bytes);
        if (!decodeError.isEmpty() || raw.size() != bytes)
            error("PARSE ERROR", decodeError.isEmpty() ? String("invalid compressed byte array") : decodeError);
        void* block = std::malloc(bytes + 32);
        if (!block)
            error("PARSE ERROR", String::format("invalid buffer element count: %s", st.countToken.text.buf()));
        std::memcpy(block, raw.data(), bytes);
        std::memset(static_cast<unsigned char*>(block) + bytes, 0, 32);
        v.payload.buffer.data = block;
        v.payload.buffer.count = count;
        v.payload.buffer.byteLength = bytes;
        return;
    }

    // The group reader leaves the numbers separated by single blanks.
    const char* const text = data.buf();
    const char* const textEnd = text + data.len();
    u64 numbers = 0;
    for (const char* p = text; p < textEnd;) {
        while (p < textEnd && *p == ' ')
            ++p;
        if (p == textEnd)
            break;
        ++numbers;
        while (p < textEnd && *p != ' ')
            ++p;
    }
    const u64 perElement = elemSize / compSize;
    const u64 total = count * perElement;
    // Padding with zeros is for short hand-written buffers, not for counts
    // that the text does not back.
    if (numbers < total && bytes > kMaxPaddedBufferBytes)
        error("PARSE ERROR", String::format("invalid buffer element count: %s", st.countToken.text.buf()));
    void* block = std::calloc(1, bytes + 32);
    if (!block)
        error("PARSE ERROR", String::format("invalid buffer element count: %s", st.countToken.text.buf()));
    v.payload.buffer.data = block;
    v.payload.buffer.count = count;
    v.payload.buffer.byteLength = bytes;

    const DataType scalar = dataTypeScalar(type);
    unsigned char* out = static_cast<unsigned char*>(block);
    bool failed = false;
    u64 index = 0;
    for (const char* p = text; p < textEnd; ++index) {
        while (p < textEnd && *p == ' ')
            ++p;
        if (p == textEnd)
            break;
        const char* const b = p;
        while (p < textEnd && *p != ' ')
            ++p;
        if (index >= total)
            error("BUFFER ERROR", String::format("Cannot add %s @ index %d of %s[%d].",
                                                 String(b, static_cast<u64>(p - b)).buf(), static_cast<int>(index),
                                                 keyword.buf(), static_cast<int>(count)));
        unsigned char* at = out + index * compSize;
        if (!storePlainComponentOf(scalar, b, p, at) &&
            !storeComponentOf(scalar, String(b, static_cast<u64>(p - b)), at))
            failed = true;
    }
    if (index < total)
        report(LogType::Warning, m_current.line,
               String::format("Too few elements (%d) for %s[%d] buffer, remainder set to zero.",
                              static_cast<int>(index / perElement), keyword.buf(), static_cast<int>(count)));
    if (failed)
        error("PARSE ERROR", String::format("Failed to read '%s' buffer.", keyword.buf()));
}

bool KfaParser::assignment()
{
    KfaStatement st;
    if (!readPath(st.path))
        return false;
    if (accept(TokBar)) {
        if (!accept(TokEquals))
            badToken("=");
        if (accept(TokNull)) {
            st.valueToken = m_current;
            st.source.push_back(m_current);
        } else if (!readPath(st.source)) {
            badToken("(null|path)");
        }
        if (!accept(TokSemicolon))
            badToken(";");
        st.connection = 1;
    } else {
        if (!accept(TokEquals))
            return false;
        if (readScalar(st)) {
            st.scalar = 1;
        } else if (st.valueToken.kind == TokEnd && readBuffer(st)) {
            // the buffer flag is set by readBuffer
        } else if (st.valueToken.kind == TokEnd && (peekKind(1) == TokIdent || peekKind(1) == TokNull)) {
            consume();
            st.referenceToken = m_current;
            st.valueToken = m_current;
            st.reference = 1;
        } else {
            badToken("(scalar|buffer|reference)");
        }
        if (!accept(TokSemicolon))
            badToken(";");
    }
    apply(st);
    return true;
}

// ---- applying a statement -----------------------------------------------------------

void KfaParser::apply(KfaStatement& st)
{
    String pathText = joinTexts(st.path);
    Node* node = nullptr;
    if (st.path[0].kind == TokDot) {
        node = m_currentNode;
        if (!node)
            error("PARSE ERROR", String::format("'with' node not set (input: %s)", pathText.buf()));
        pathText = node->name() + pathText;
    } else {
        node = m_scene->lookupNode(st.path[0].text);
        if (!node)
            error("PARSE ERROR", String::format("node '%s' not found ", pathText.buf()));
    }

    ds::Vector<const KfaToken*> parts;
    for (u64 i = 1; i < st.path.size(); ++i)
        if (st.path[i].kind == TokIdent || st.path[i].kind == TokBracket)
            parts.push_back(&st.path[i]);

    const AttrType valueType = (st.connection || st.reference) ? AttrType::Null : st.value.type;
    const String nodeType = node->type();
    Input* parent = nullptr;
    Input* input = nullptr;
    for (u64 i = 0; i < parts.size(); ++i) {
        const KfaToken& part = *parts[i];
        const String name = part.kind == TokIdent ? renameInput(nodeType, part.text) : part.text;
        const bool last = i + 1 == parts.size();
        AttrType expected = valueType;
        AttrType element = AttrType::Null;
        if (!last) {
            if (parts[i + 1]->kind == TokBracket) {
                expected = AttrType::Array;
                if (i + 2 >= parts.size())
                    element = valueType;
                else
                    element = parts[i + 2]->kind == TokBracket ? AttrType::Array : AttrType::Object;
            } else {
                expected = AttrType::Object;
            }
        }

        Input* found = nullptr;
        if (!parent) {
            if (node->hasInput(name))
                found = node->input(name);
        } else if (parent->type() == AttrType::Array) {
            // Elements are named after their index: take them by it. A scan of
            // the names would make reading an array quadratic in its length.
            u64 index = 0;
            if (part.kind == TokBracket && parseDecimal(part.text.substring(1, part.text.len() - 2), index) &&
                index < parent->inputCount())
                found = parent->input(index);
        } else if (parent->hasInput(name)) {
            found = parent->input(name);
        }

        if (found && !last) {
            const AttrType t = found->type();
            if (t == AttrType::Buffer) {
                typeError(String::format("cannot assign %s%s to %s @ %s", attrTypeName(expected), "",
                                         found->typeString().buf(), found->path().buf()));
            } else if (t == AttrType::Array) {
                if (expected != AttrType::Array)
                    typeError(String::format("cannot assign %s%s to %s @ %s", attrTypeName(expected), "",
                                             found->typeString().buf(), found->path().buf()));
                if (element != AttrType::Null && element != found->arrayType())
                    typeError(String::format("cannot assign %s%s to %s @ %s", attrTypeName(element), "[]",
                                             found->typeString().buf(), found->path().buf()));
            } else if (t != AttrType::Null && t != expected) {
                typeError(String::format("cannot assign %s%s to %s @ %s", attrTypeName(expected), "",
                                         found->typeString().buf(), found->path().buf()));
            }
        }
        if (!found) {
            if (!parent || parent->type() != AttrType::Array) {
                // The format keeps what the definitions do not know, so older
                // and hand-made texts load; a misspelt name is still worth an error.
                const bool undeclared = isUndeclaredInput(m_scene, node, parent, name);
                if (!parent)
                    found = expected == AttrType::Array ? node->createArray(name, element)
                                                        : node->createInput(name, expected);
                else
                    found = expected == AttrType::Array ? parent->createArray(name, element)
                                                        : parent->createInput(name, expected);
                if (found && undeclared)
                    report(LogType::Error, part.line, undeclaredInputMessage(node, found));
            } else {
                // An array without an element type takes that of its first
                // typed element (setValue refuses to retype an array whole).
                if (parent->arrayType() == AttrType::Null && expected != AttrType::Null &&
                    parent->inputCount() == 0)
                    parent->value()->payload.children.elemType = expected;
                if (expected != AttrType::Null && expected != parent->arrayType())
                    typeError(String::format("cannot assign %s%s to %s @ %s", attrTypeName(expected), "",
                                             parent->typeString().buf(), parent->path().buf()));
                const String indexText = part.text.substring(1, part.text.len() - 2);
                u64 index = 0;
                const u64 have = parent->inputCount();
                if (indexText == "*")
                    index = have;
                else if (!parseDecimal(indexText, index))
                    error("PARSE ERROR", String::format("invalid input array index: %s", part.text.buf()));
                if (index >= have && (index - have >= kMaxArrayGrowth || index - have >= m_growthBudget))
                    error("PARSE ERROR", String::format("invalid input array index: %s", part.text.buf()));
                if (index >= have)
                    m_growthBudget -= index - have + 1;
                while (parent->inputCount() <= index)
                    if (!parent->appendElement())
                        error("PARSE ERROR", String::format("invalid input array index: %s", part.text.buf()));
                found = parent->input(index);
            }
        }
        if (!found)
            error("PARSE ERROR", String::format("input '%s' not found.", pathText.buf()));
        parent = found;
        input = found;
    }
    if (!input)
        error("PARSE ERROR", String::format("input '%s' not found.", pathText.buf()));

    if (st.connection) {
        Pending p;
        p.line = m_current.line;
        p.text = joinTexts(st.source);
        addPending(m_pendingConnections, input, p);
        return;
    }
    if (st.reference) {
        Pending p;
        p.line = m_current.line;
        p.isNull = st.referenceToken.kind == TokNull;
        p.text = st.referenceToken.text;
        addPending(m_pendingReferences, input, p);
        return;
    }
    setValue(input, st);
}

void KfaParser::addPending(std::unordered_map<Input*, Pending>& table, Input* input, Pending entry)
{
    auto it = table.find(input);
    if (it != table.end()) {
        it->second.text = entry.text;
        it->second.isNull = entry.isNull;
        it->second.line = entry.line;
        return;
    }
    input->incRef();
    entry.input = input;
    table.emplace(input, entry);
    m_pendingByNode[input->ownerNode()].push_back(input);
}

void KfaParser::setValue(Input* input, KfaStatement& st)
{
    const AttrType inType = input->type();
    Value& v = st.value;
    auto typeError = [&](const char* found) {
        report(LogType::Error, m_current.line,
               typeMessage("TYPE ERROR", String::format("expected %s @ %s but found %s", input->typeString().buf(),
                                                        input->path().buf(), found)));
    };
    if (inType == AttrType::Array || inType == AttrType::Object) {
        typeError(valueDescription(st).buf());
        return;
    }
    if (inType == AttrType::Buffer) {
        if (v.type != AttrType::Buffer) {
            typeError(attrTypeName(v.type));
            return;
        }
        const DataType have = input->bufferType();
        if (have != DataType::Null && have != v.bufferType()) {
            typeError(dataTypeName(v.bufferType()));
            return;
        }
    } else if (inType != AttrType::Null && v.type != inType) {
        bool lossy = false;
        if (Value::canStoreType(v.type, inType, &lossy)) {
            Value cell(inType);
            v.storeInto(cell);
            if (lossy)
                report(LogType::Warning, m_current.line,
                       typeMessage("TYPE WARNING",
                                   String::format("narrowing %s to %s @ %s", attrTypeName(v.type),
                                                  input->typeString().buf(), input->path().buf())));
            v.clear();
            v = cell;
        } else {
            // Taking the value with its own type would retype the input, and
            // the node would lose what it reads there: the input keeps its
            // type and the value it had.
            typeError(attrTypeName(v.type));
            return;
        }
    }

    if (v.type == AttrType::Buffer) {
        Input* arrayParent = input->parentInput();
        if (arrayParent && arrayParent->isArray(AttrType::Buffer)) {
            for (u64 i = 0; i < arrayParent->inputCount(); ++i) {
                Input* element = arrayParent->input(i);
                if (element && element != input && element->bufferType() == DataType::Null) {
                    Value empty(AttrType::Buffer);
                    empty.payload.buffer.elemType = v.bufferType();
                    element->replaceValue(empty);
                }
            }
        }
    }
    const bool isString = v.type == AttrType::String;
    const String text = isString ? String(v.text()) : String();
    input->replaceValue(st.release());

    // A choice the definition does not offer is kept as written, so that the
    // file still opens, but the node will not do what the file asks (it falls
    // back to another choice): an error, with the choices and the nearest.
    if (isString) {
        AttrInfo* info = input->info();
        const String& name = input->nameRef();
        if (info && info->isEnum() && !info->findEnumItem(text) && name != "colorSpace" &&
            !(text.isEmpty() && name == "ext"))
            report(LogType::Error, m_current.line,
                   String::format("ENUM ERROR (%d,%d): %s", m_current.line, m_current.column,
                                  unknownChoiceMessage(input, text).buf()));
    }
}

// ---- resolution -----------------------------------------------------------------------

// The entries of a pending table in the order of their lines, so that
// messages follow the text.
std::vector<Pending> inLineOrder(std::unordered_map<Input*, Pending>& table)
{
    std::vector<Pending> entries;
    entries.reserve(table.size());
    for (auto& [input, p] : table)
        entries.push_back(p);
    table.clear();
    std::stable_sort(entries.begin(), entries.end(),
                     [](const Pending& a, const Pending& b) { return a.line < b.line; });
    return entries;
}

Node* KfaParser::sourceNode(const String& source) const
{
    if (source.toLower(true).trim() == "null")
        return nullptr;
    const StringVector parts = source.split('.', true);
    return parts.size() == 2 ? m_scene->lookupNode(parts[0]) : nullptr;
}

void KfaParser::resolvePending()
{
    PendingLinks links(m_scene);
    for (const auto& [input, p] : m_pendingConnections)
        links.add(input->ownerNode(), sourceNode(p.text));
    for (const auto& [input, p] : m_pendingReferences)
        if (!p.isNull)
            links.add(input->ownerNode(), m_scene->lookupNode(p.text));
    m_pendingByNode.clear();
    resolveConnections(links);
    resolveReferences(links);
}

// Connections and node references that find nothing leave the input as it
// was: the scene is not what the file asks, so they are errors.
void KfaParser::resolveConnections(PendingLinks& links)
{
    for (Pending& p : inLineOrder(m_pendingConnections)) {
        Input* input = p.input;
        const String source = p.text;
        if (source.toLower(true).trim() == "null") {
            input->disconnect();
        } else {
            const StringVector parts = source.split('.', true);
            if (parts.size() != 2) {
                report(LogType::Error, p.line, String::format("Invalid output: %s.", source.buf()));
            } else if (Node* from = m_scene->lookupNode(parts[0])) {
                const String outName = renameOutput(from->type(), parts[1]);
                if (Output* out = from->output(outName)) {
                    // The input says why it refused; this says where.
                    if (!input->connect(out, &links))
                        report(LogType::Error, p.line,
                               inputMessage(input, String::format("cannot be connected to '%s'; it stays unconnected.",
                                                                  source.buf())));
                } else {
                    report(LogType::Error, p.line,
                           String::format("Cannot connect nonexistent output %s to %s.", source.buf(),
                                          input->path().buf()));
                }
            } else {
                report(LogType::Error, p.line,
                       String::format("Cannot connect nonexistent node %s to %s.", parts[0].buf(),
                                      input->path().buf()));
            }
        }
        input->decRef();
    }
}

void KfaParser::resolveReferences(PendingLinks& links)
{
    for (Pending& p : inLineOrder(m_pendingReferences)) {
        Input* input = p.input;
        if (p.isNull) {
            input->setNode(nullptr);
        } else if (Node* target = m_scene->lookupNode(p.text)) {
            if (!input->setNode(target, &links))
                report(LogType::Error, p.line,
                       inputMessage(input, String::format("cannot refer to node '%s'; it keeps its value.",
                                                          p.text.buf())));
        } else {
            report(LogType::Error, p.line,
                   String::format("Cannot assign nonexistent node %s to %s.", p.text.buf(), input->path().buf()));
        }
        input->decRef();
    }
}

void KfaParser::forgetNode(Node* node)
{
    if (m_currentNode == node)
        m_currentNode = nullptr;
    m_definedNodes.erase(node);
    const auto pending = m_pendingByNode.find(node);
    if (pending == m_pendingByNode.end())
        return;
    for (Input* input : pending->second)
        for (auto* table : {&m_pendingConnections, &m_pendingReferences})
            if (table->erase(input) > 0)
                input->decRef();
    m_pendingByNode.erase(pending);
}

void KfaParser::discardPending()
{
    for (auto& [input, p] : m_pendingConnections)
        input->decRef();
    m_pendingConnections.clear();
    for (auto& [input, p] : m_pendingReferences)
        input->decRef();
    m_pendingReferences.clear();
    m_pendingByNode.clear();
}

// Takes a node that this reading created out of the scene for good. Such a
// node is isolated: its connections and node references were still pending
// and have been dropped, so nothing else points at it. The scene's own removal
// refuses well-known nodes (global, state ...), which a text may create too.
void dropCreatedNode(Scene* scene, Node* node)
{
    std::lock_guard<std::recursive_mutex> lock(scene->nodesMutex);
    if (!scene->nodeList.contains(node))
        return;
    auto& bucket = scene->nodesByName.bucket(scene->nodesByName.bucketIndex(node->name().hash()));
    for (u64 i = 0; i < bucket.size(); ++i)
        if (bucket[i].value == node) {
            eraseBucketEntry(bucket, i);
            break;
        }
    scene->nodeList.erase(node);
    scene->markChanged();
    node->decRef();
}

void KfaParser::rollback()
{
    m_currentNode = nullptr;
    m_definedNodes.clear();
    for (u64 i = m_createdNodes.size(); i-- > 0;) {
        Node* node = m_scene->lookupNode(m_createdNodes[i]);
        if (!node)
            continue;
        if (!m_scene->removeNode(m_createdNodes[i]))
            dropCreatedNode(m_scene, node);
    }
    m_createdNodes.clear();
}

void KfaParser::finish()
{
    if (m_time.isEmpty())
        m_scene->setFileTime(localTimeText());
    if (!m_hasVersion) {
        u64 version = 20241014;
        if (m_hasDated)
            version = m_dated < 20191122 ? 20181004 : m_dated;
        else if (m_legacy)
            version = 20181004;
        m_scene->setFileVersion(version);
    }
}

bool readWith(Scene* scene, Lexer& lexer, const String& source)
{
    KfaParser parser(scene, lexer, source);
    return parser.run();
}

} // namespace

bool readKfa(Scene* scene, File& file, const String& source)
{
    if (!scene)
        return false;
    FileLexer lexer(file);
    return readWith(scene, lexer, source.isEmpty() ? String("<file>") : source);
}

bool parseKfa(Scene* scene, const String& text)
{
    if (!scene)
        return false;
    StringLexer lexer(text);
    return readWith(scene, lexer, String(kSceneTextSource));
}

bool isDevMode()
{
    static const bool dev = os::getEnv(String("TOVRA_DEV")) == "1";
    return dev;
}

} // namespace ox::tovra_sdk::impl
