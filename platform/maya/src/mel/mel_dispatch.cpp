// The MEL dispatcher: not an interpreter. A text is split into statements;
// each statement is a built-in command answered from host state, `source`, a
// command a plug-in registered (parsed against its syntax, then doIt), or a
// call of a declared global procedure, which runs the stand-in the test bound
// to it (or just records the call).
#include "mel/mel.h"

#include "core/detail.h"

#include "core/host_state.h"
#include "tovra_host/mel.h"

#include <maya/MArgList.h>
#include <maya/MGlobal.h>
#include <maya/MPxCommand.h>

#include <algorithm>
#include <cctype>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <sstream>

namespace tovra_host::detail {

namespace {

// Splits MEL text into statements, parses each one and routes it to a built-in, `source`, a
// plug-in command or a declared procedure. runMel drives this: splitStatements cuts the text, then
// runStatement logs, parses and dispatches each piece, stopping at the first failure. Sourcing a
// file only scans it for global procedure declarations, whose arities later decide which names can
// be called. This state is shared by the functions below under its mutex, which is released before
// commands or bound procedures run, since they may call back into MEL.
struct ProcedureState {
    std::mutex mutex;
    std::map<std::string, int> procedures;
    std::vector<MelCall> calls;
    std::vector<MelStatement> statements;
    std::vector<std::string> scriptFolders;
};

ProcedureState& procedures()
{
    // Never destroyed: modules may run MEL while they unload.
    static ProcedureState* s = new ProcedureState;
    return *s;
}

// A stack of borrowed pointers, one stack per thread. A command that runs MEL from its doIt gets a
// second entry on top, so the inner command's result does not overwrite the outer one's.
thread_local std::vector<MelValue*> t_results;

// The cast matters: the cctype functions are undefined for negative values, which a plain char can
// hold for non-ASCII bytes.
bool isIdentStart(char c) { return std::isalpha(static_cast<unsigned char>(c)) || c == '_'; }
bool isIdent(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }
bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

std::string trim(const std::string& text)
{
    std::size_t b = 0;
    std::size_t e = text.size();
    while (b < e && isBlank(text[b]))
        ++b;
    while (e > b && isBlank(text[e - 1]))
        --e;
    return text.substr(b, e - b);
}

// Reads the string literal that starts at text[i] == '"'; i ends after the
// closing quote. False when the literal is not closed.
bool readString(const std::string& text, std::size_t& i, std::string& out)
{
    out.clear();
    for (++i; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '"') {
            ++i;
            return true;
        }
        // A backslash takes the next character with it, so \" does not close the literal. An
        // unknown escape yields the character itself: \q becomes q.
        if (c == '\\' && i + 1 < text.size()) {
            const char n = text[++i];
            switch (n) {
            case 'n': out += '\n'; break;
            case 't': out += '\t'; break;
            case 'r': out += '\r'; break;
            default: out += n; break;
            }
            continue;
        }
        out += c;
    }
    return false;
}

// The raw text of a literal or bare word starting at i, for splitting only.
void skipString(const std::string& text, std::size_t& i)
{
    // Leaves i on the closing quote, not after it as readString does, so callers step over it
    // themselves. Without a closing quote i ends at or just past the text size.
    for (++i; i < text.size(); ++i) {
        if (text[i] == '\\')
            ++i;
        else if (text[i] == '"')
            return;
    }
}

std::string unresolvedVariable(const std::string& word) { return "\"" + word + "\" is an undeclared variable."; }

// Global variables the host itself defines.
bool resolveVariable(const std::string& word, std::string& value)
{
    if (word == "$gMainProgressBar") {
        value = "MainProgressBar";
        return true;
    }
    return false;
}

// A number as MEL writes it into a string: whole numbers without a point,
// others with up to ten significant digits.
std::string melNumberText(double value)
{
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.10g", value);
    return buffer;
}

} // namespace

// Adds value to sum in place, the way MEL's + does. Text on either side joins: "a" and 1 give a1,
// and a quoted "1" and 2 give 12. Two integers give an integer, 1 and 2 give 3, and other numbers
// are added as doubles, 1.5 and 1 give 2.5. Once sumIsText is set it stays set for the following
// terms.
bool addMelValues(std::string& sum, bool& sumIsText, const std::string& value, bool valueIsText, std::string& error)
{
    long long a = 0, b = 0;
    double x = 0.0, y = 0.0;
    // A word that is no number is text, as a bare word is in a command's arguments.
    const bool leftText = sumIsText || !parseDouble(sum, x);
    const bool rightText = valueIsText || !parseDouble(value, y);
    if (leftText || rightText) {
        sum += value;
        sumIsText = true;
        return true;
    }
    if (parseInt(sum, a) && parseInt(value, b)) {
        // Tested before adding, because signed overflow is undefined. With b = 1 the limit is
        // LLONG_MAX - 1, so a = LLONG_MAX is refused.
        if ((b > 0 && a > LLONG_MAX - b) || (b < 0 && a < LLONG_MIN - b)) {
            error = "The sum " + sum + " + " + value + " is out of range.";
            return false;
        }
        sum = std::to_string(a + b);
        return true;
    }
    // Two finite doubles can still add up to infinity, as 1e308 + 1e308 does.
    if (!std::isfinite(x + y)) {
        error = "The sum " + sum + " + " + value + " is out of range.";
        return false;
    }
    sum = melNumberText(x + y);
    return true;
}

MelValue MelValue::ofInt(long long value) { return {Kind::Int, {std::to_string(value)}}; }

// Seventeen significant digits are enough to read back the same double, at the price of longer
// text: 0.1 is stored as 0.10000000000000001.
MelValue MelValue::ofDouble(double value)
{
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.17g", value);
    return {Kind::Double, {buffer}};
}

MelValue MelValue::ofString(std::string value) { return {Kind::String, {std::move(value)}}; }
MelValue MelValue::ofStrings(std::vector<std::string> values) { return {Kind::StringArray, std::move(values)}; }

void melError(const std::string& text) { MGlobal::displayError(MString(text.c_str())); }

MelValue* currentCommandResult() { return t_results.empty() ? nullptr : t_results.back(); }
void pushCommandResult(MelValue* result) { t_results.push_back(result); }
// Needs a matching pushCommandResult before it on the same thread, as pop_back on an empty vector
// is undefined.
void popCommandResult() { t_results.pop_back(); }

// Cuts at semicolons outside strings and comments and drops blank pieces: `a; ; b "x;y"` gives `a`
// and `b "x;y"`. String literals are copied with their quotes and escapes untouched, for
// parseStatement to decode.
std::vector<std::string> splitStatements(const std::string& text)
{
    std::vector<std::string> statements;
    std::string current;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '"') {
            const std::size_t start = i;
            skipString(text, i);
            // For an unclosed literal i may lie past the end, so the end is clamped. The piece is
            // kept as it stands and parseStatement then reports the syntax error.
            current.append(text, start, std::min(i + 1, text.size()) - start);
            continue;
        }
        if (c == '/' && i + 1 < text.size() && text[i + 1] == '/') {
            while (i < text.size() && text[i] != '\n')
                ++i;
            current += ' ';
            continue;
        }
        if (c == '/' && i + 1 < text.size() && text[i + 1] == '*') {
            const std::size_t end = text.find("*/", i + 2);
            // Points at the closing slash, and the loop's own increment steps past it. An unclosed
            // comment swallows the rest of the text.
            i = end == std::string::npos ? text.size() : end + 1;
            current += ' ';
            continue;
        }
        if (c == ';') {
            std::string s = trim(current);
            if (!s.empty())
                statements.push_back(std::move(s));
            current.clear();
            continue;
        }
        current += c;
    }
    // The last statement needs no semicolon.
    std::string s = trim(current);
    if (!s.empty())
        statements.push_back(std::move(s));
    return statements;
}

// Splits one statement into a name and its arguments, in either the form `name a "b"` or `name(a,
// "b")`. words and quoted run in parallel, one flag for each word, and must grow and shrink
// together. On false, error is set and out may be half filled.
bool parseStatement(const std::string& statement, ParsedStatement& out, std::string& error)
{
    out = ParsedStatement();
    const std::string& t = statement;
    std::size_t i = 0;
    while (i < t.size() && isBlank(t[i]))
        ++i;
    if (i >= t.size() || !isIdentStart(t[i])) {
        error = "Syntax error: " + statement;
        return false;
    }
    const std::size_t nameStart = i;
    while (i < t.size() && isIdent(t[i]))
        ++i;
    out.name = t.substr(nameStart, i - nameStart);
    // Looks ahead with j so that `name (a)` also counts as a call, while i stays at the end of the
    // name for the check of the word form below.
    std::size_t j = i;
    while (j < t.size() && isBlank(t[j]))
        ++j;

    const auto addWord = [&](std::string word, bool quoted) -> bool {
        // Only bare words are looked up as variables; a quoted "$x" stays plain text. A bare
        // variable that does not resolve fails the whole statement.
        if (!quoted && !word.empty() && word[0] == '$') {
            std::string value;
            if (!resolveVariable(word, value)) {
                error = unresolvedVariable(word);
                return false;
            }
            word = value;
        }
        out.words.push_back(std::move(word));
        out.quoted.push_back(quoted);
        return true;
    };
    // The string literal that starts at i, read past and added as a quoted word.
    const auto addLiteral = [&]() -> bool {
        std::string value;
        if (!readString(t, i, value)) {
            error = "Syntax error: " + statement;
            return false;
        }
        return addWord(std::move(value), true);
    };

    if (j < t.size() && t[j] == '(') {
        // name(a, b): comma-separated values between the parentheses.
        out.call = true;
        i = j + 1;
        // Set after a comma, so that `f()` and `f(a)` may close but `f(a,)` may not.
        bool expectValue = false;
        for (;;) {
            while (i < t.size() && isBlank(t[i]))
                ++i;
            if (i >= t.size()) {
                error = "Syntax error: " + statement;
                return false;
            }
            if (t[i] == ')') {
                if (expectValue) {
                    error = "Syntax error: " + statement;
                    return false;
                }
                ++i;
                break;
            }
            // A value, or a sum of them: "a" + 1 + "\n".
            for (bool first = true;; first = false) {
                if (t[i] == '"') {
                    if (!addLiteral())
                        return false;
                } else {
                    const std::size_t start = i;
                    // A sign that leads a number belongs to it.
                    if (t[i] == '+' || t[i] == '-')
                        ++i;
                    while (i < t.size() && t[i] != ',' && t[i] != ')' && t[i] != '+' && t[i] != '"' && !isBlank(t[i]))
                        ++i;
                    // Nothing was read, as in `f(,a)`. Stopping here also keeps the loop from
                    // standing still on the same character.
                    if (i == start) {
                        error = "Syntax error: " + statement;
                        return false;
                    }
                    if (!addWord(t.substr(start, i - start), false))
                        return false;
                }
                // Each further term was just added as a word of its own; it is taken off again and
                // folded into the word before it. The sum runs left to right, so `"a" + 1 + 2`
                // gives a12 while `1 + 2 + "a"` gives 3a.
                if (!first) {
                    std::string term = std::move(out.words.back());
                    const bool termIsText = out.quoted.back();
                    out.words.pop_back();
                    out.quoted.pop_back();
                    bool sumIsText = out.quoted.back();
                    if (!addMelValues(out.words.back(), sumIsText, term, termIsText, error))
                        return false;
                    // The flag has to follow the sum: with it, the 1 in `"" + 1` counts as text
                    // and a following + 2 gives 12 instead of 3.
                    out.quoted.back() = sumIsText;
                }
                while (i < t.size() && isBlank(t[i]))
                    ++i;
                if (i >= t.size() || t[i] != '+')
                    break;
                ++i;
                while (i < t.size() && isBlank(t[i]))
                    ++i;
                if (i >= t.size()) {
                    error = "Syntax error: " + statement;
                    return false;
                }
            }
            if (i < t.size() && t[i] == ',') {
                ++i;
                expectValue = true;
            } else {
                expectValue = false;
                // Reaching the end of the text here is not accepted either: the next round finds
                // no closing parenthesis and reports it.
                if (i < t.size() && t[i] != ')') {
                    error = "Syntax error: " + statement;
                    return false;
                }
            }
        }
        while (i < t.size() && isBlank(t[i]))
            ++i;
        // Only blanks may follow the closing parenthesis, so `f(1) 2` is an error.
        if (i != t.size()) {
            error = "Syntax error: " + statement;
            return false;
        }
        return true;
    }

    // name word word ...: blank-separated words and string literals.
    if (i < t.size() && !isBlank(t[i])) {
        // The name must end at a blank or at the end of the statement, so `foo-x 1` is rejected
        // instead of being read as foo with an argument.
        error = "Syntax error: " + statement;
        return false;
    }
    while (i < t.size()) {
        while (i < t.size() && isBlank(t[i]))
            ++i;
        if (i >= t.size())
            break;
        if (t[i] == '"') {
            if (!addLiteral())
                return false;
            continue;
        }
        // A bare word ends at a blank or at a quote, so `a"b"` gives two words, a and b.
        const std::size_t start = i;
        while (i < t.size() && !isBlank(t[i]) && t[i] != '"')
            ++i;
        if (!addWord(t.substr(start, i - start), false))
            return false;
    }
    return true;
}

// Lists the global procedures declared outside any braces, with their parameter counts, and runs
// nothing. Bodies are walked only to balance braces and to step over strings and comments, so a
// brace inside a string does not count. On false, out may already hold earlier declarations, and
// the caller should not use them.
bool scanProcedures(const std::string& text, std::vector<ProcedureDeclaration>& out, std::string& error)
{
    out.clear();
    int depth = 0;
    std::size_t i = 0;
    const auto skipBlanksAndComments = [&]() {
        for (;;) {
            while (i < text.size() && isBlank(text[i]))
                ++i;
            if (i + 1 < text.size() && text[i] == '/' && text[i + 1] == '/') {
                while (i < text.size() && text[i] != '\n')
                    ++i;
            } else if (i + 1 < text.size() && text[i] == '/' && text[i + 1] == '*') {
                const std::size_t end = text.find("*/", i + 2);
                i = end == std::string::npos ? text.size() : end + 2;
            } else {
                return;
            }
        }
    };
    const auto word = [&]() {
        const std::size_t start = i;
        while (i < text.size() && isIdent(text[i]))
            ++i;
        return text.substr(start, i - start);
    };
    while (i < text.size()) {
        skipBlanksAndComments();
        if (i >= text.size())
            break;
        const char c = text[i];
        if (c == '"') {
            skipString(text, i);
            if (i >= text.size()) {
                error = "Unterminated string.";
                return false;
            }
            ++i;
            continue;
        }
        if (c == '{') {
            ++depth;
            ++i;
            continue;
        }
        if (c == '}') {
            if (--depth < 0) {
                error = "Unbalanced braces.";
                return false;
            }
            ++i;
            continue;
        }
        if (!isIdentStart(c)) {
            ++i;
            continue;
        }
        const std::string w = word();
        // The word has been read past already, so going on always makes progress. Anything inside
        // a body, or without the leading `global`, is not a declaration of interest.
        if (depth != 0 || w != "global")
            continue;
        skipBlanksAndComments();
        if (word() != "proc")
            continue;
        // global proc [type[]] name(params)
        skipBlanksAndComments();
        // The first word may be the name or the return type; what follows decides. In `global proc
        // f()` a parenthesis comes next, so f is the name. In `global proc string[] f(int $a)` the
        // brackets are skipped and the second word replaces string as the name.
        std::string name = word();
        skipBlanksAndComments();
        if (i + 1 < text.size() && text[i] == '[' && text[i + 1] == ']') {
            i += 2;
            skipBlanksAndComments();
        }
        if (i < text.size() && isIdentStart(text[i])) {
            name = word(); // the first word was the return type
            skipBlanksAndComments();
        }
        if (name.empty() || i >= text.size() || text[i] != '(') {
            error = "Syntax error in the declaration of a global procedure.";
            return false;
        }
        const std::size_t close = text.find(')', i);
        if (close == std::string::npos) {
            error = "Syntax error in the declaration of " + name + ".";
            return false;
        }
        const std::string params = trim(text.substr(i + 1, close - i - 1));
        int arity = 0;
        if (!params.empty()) {
            arity = 1;
            // One more than the number of commas: `string $a, int $b` gives 2. An empty list never
            // gets here and stays 0.
            for (char p : params)
                arity += p == ',';
        }
        out.push_back({name, arity});
        i = close + 1;
    }
    if (depth != 0) {
        error = "Unbalanced braces.";
        return false;
    }
    return true;
}

namespace {

// Returns the path of a script, or an empty string when there is none. A name with a slash is used
// as it is. Others are tried in the MAYA_SCRIPT_PATH folders, then in the added script folders,
// then relative to the working directory, and the first match wins.
std::string findScript(const std::string& fileName)
{
    // Only a regular file is a script: a device or a pipe would be read
    // without end, or block the host on its opening.
    const auto isFile = [](const std::string& path) {
        std::error_code error;
        // With an error_code the check does not throw; a path that cannot be examined counts as no
        // file.
        return std::filesystem::is_regular_file(path, error);
    };
    if (fileName.empty())
        return {};
    if (fileName[0] == '/' || fileName.find('/') != std::string::npos)
        return isFile(fileName) ? fileName : std::string();
    std::vector<std::string> folders;
    if (const char* env = std::getenv("MAYA_SCRIPT_PATH")) {
        std::stringstream list(env);
        std::string folder;
        while (std::getline(list, folder, ':'))
            if (!folder.empty())
                folders.push_back(folder);
    }
    {
        // The folders are copied under the lock so that the file system is searched without
        // holding it.
        ProcedureState& s = procedures();
        std::lock_guard lock(s.mutex);
        folders.insert(folders.end(), s.scriptFolders.begin(), s.scriptFolders.end());
    }
    for (const std::string& folder : folders) {
        const std::string path = folder + "/" + fileName;
        if (isFile(path))
            return path;
    }
    return isFile(fileName) ? fileName : std::string();
}

// Checks the argument count first, so a call with the wrong number is reported but does not appear
// in melCalls(). A call with the right number is recorded before the bound function runs, whatever
// that returns.
MStatus callProcedure(const ParsedStatement& p, int arity, MelValue& result)
{
    if (static_cast<int>(p.words.size()) != arity) {
        melError("Wrong number of arguments on call to " + p.name + ".");
        return MS::kFailure;
    }
    MelProcedure bound;
    {
        // The function is copied out so that it can run after the lock is gone. It may run MEL
        // itself, and that would lock the same non-recursive mutex again.
        HostState& s = state();
        std::lock_guard lock(s.mutex);
        const auto it = s.melProcedures.find(p.name);
        if (it != s.melProcedures.end())
            bound = it->second;
    }
    {
        ProcedureState& s = procedures();
        std::lock_guard lock(s.mutex);
        s.calls.push_back({p.name, p.words});
    }
    if (!bound) {
        result = MelValue();
        return MS::kSuccess;
    }
    std::string text;
    const MStatus status = bound(p.words, text);
    // Set even when the bound function reports failure; the status alone tells the two apart.
    result = MelValue::ofString(std::move(text));
    return status;
}

// Runs a registered command in a fresh instance. Arguments are checked against the syntax, if
// there is one, before anything is created, so bad flags never reach doIt.
MStatus runCommand(const CommandRecord& command, const ParsedStatement& p, MelValue& result)
{
    if (command.syntax) {
        const MSyntax syntax = command.syntax();
        // Used only for the check and then dropped; doIt receives the plain words and does its own
        // parsing.
        ArgData parsed;
        std::string error;
        if (!parseArguments(*Access::syntaxData(syntax), p.words, parsed, error)) {
            melError(p.name + ": " + error);
            return MS::kInvalidParameter;
        }
    }
    if (!command.creator) {
        melError(p.name + ": the command has no creator.");
        return MS::kFailure;
    }
    // The creator hands over a bare pointer, and from here the instance is deleted on every
    // return.
    std::unique_ptr<MPxCommand> instance(static_cast<MPxCommand*>(command.creator()));
    if (!instance) {
        melError(p.name + ": the command could not be created.");
        return MS::kFailure;
    }
    MArgList args;
    for (const std::string& w : p.words)
        args.addArg(MString(w.c_str()));
    result = MelValue();
    // From here to the pop, setResult and appendToResult write into result. It was cleared just
    // before, so a command that sets nothing leaves it empty.
    pushCommandResult(&result);
    const MStatus status = instance->doIt(args);
    popCommandResult();
    return status;
}

// Names are tried in a fixed order: `source`, built-ins, plug-in commands, procedures. A procedure
// that shares its name with a plug-in command is therefore reached only in the form `name(...)`.
// An unknown name gives kNotFound.
MStatus runStatement(const std::string& statement, MelValue& result, bool displayEnabled, bool undoEnabled)
{
    {
        HostState& s = state();
        std::lock_guard lock(s.mutex);
        // Recorded before parsing, so statements that fail to parse or to run show up in the
        // history too.
        s.melHistory.push_back(statement);
    }
    {
        ProcedureState& s = procedures();
        std::lock_guard lock(s.mutex);
        s.statements.push_back({statement, displayEnabled, undoEnabled});
    }
    result = MelValue();
    ParsedStatement p;
    std::string error;
    if (!parseStatement(statement, p, error)) {
        melError(error);
        return MS::kFailure;
    }
    // Comes after parsing because the failure is looked up by command name, and before dispatch so
    // that the statement has no effect when one is injected.
    if (auto failure = takeInjectedFailure("MGlobal::executeCommand", p.name))
        return *failure;
    if (p.name == "source" && !p.call) {
        if (p.words.size() != 1) {
            melError("source: exactly one script name is expected.");
            return MS::kInvalidParameter;
        }
        return sourceMelFile(p.words[0]);
    }
    if (isBuiltinCommand(p.name, p.call))
        return runBuiltinCommand(p, result);
    // Plug-in commands answer only to the word form; `name(...)` goes on to the procedures.
    if (!p.call) {
        if (auto command = findCommand(p.name))
            return runCommand(*command, p, result);
    }
    std::optional<int> arity = melProcedureArity(p.name);
    if (arity)
        return callProcedure(p, *arity, result);
    melError("Cannot find procedure \"" + p.name + "\".");
    return MS::kNotFound;
}

} // namespace

// The result is that of the last statement run, since each one clears it: `a; b` returns what b
// gave. Statements after a failure are neither run nor recorded. Text without statements succeeds
// with an empty result.
MStatus runMel(const std::string& text, MelValue& result, bool displayEnabled, bool undoEnabled)
{
    checkMainThread("MGlobal::executeCommand");
    result = MelValue();
    const std::vector<std::string> statements = splitStatements(text);
    MStatus status = MS::kSuccess;
    for (const std::string& statement : statements) {
        status = runStatement(statement, result, displayEnabled, undoEnabled);
        if (!status)
            break;
    }
    return status;
}

// Registers all the procedures a script declares, or none: the scan has to succeed before the
// table is touched. Sourcing again overwrites the arity of a known name but does not remove
// procedures that are gone from the file.
MStatus sourceMelFile(const std::string& fileName)
{
    const std::string path = findScript(fileName);
    if (path.empty()) {
        melError("Cannot find file \"" + fileName + "\" for source statement.");
        return MS::kNotFound;
    }
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    std::vector<ProcedureDeclaration> declared;
    std::string error;
    // A file that could not be opened ends up here, as its stream has failed without reaching the
    // end.
    if (!in.good() && !in.eof()) {
        melError("Cannot read file \"" + path + "\".");
        return MS::kFailure;
    }
    if (!scanProcedures(text.str(), declared, error)) {
        melError(path + ": " + error);
        return MS::kFailure;
    }
    ProcedureState& s = procedures();
    std::lock_guard lock(s.mutex);
    for (const ProcedureDeclaration& d : declared)
        s.procedures[d.name] = d.arity;
    return MS::kSuccess;
}

bool melNameExists(const std::string& name)
{
    return isBuiltinCommand(name) || name == "source" || findCommand(name).has_value()
        || melProcedureArity(name).has_value();
}

// The lock is dropped before the built-in state is reset, so the two are not cleared in one atomic
// step.
void resetMelState()
{
    {
        ProcedureState& s = procedures();
        std::lock_guard lock(s.mutex);
        s.procedures.clear();
        s.calls.clear();
        s.statements.clear();
        s.scriptFolders.clear();
    }
    resetBuiltinState();
}

} // namespace tovra_host::detail

namespace tovra_host {

// Returns a copy made under the lock, so the caller can go through it while further calls are
// recorded.
std::vector<MelCall> melCalls()
{
    detail::ProcedureState& s = detail::procedures();
    std::lock_guard lock(s.mutex);
    return s.calls;
}

std::vector<MelStatement> melStatements()
{
    detail::ProcedureState& s = detail::procedures();
    std::lock_guard lock(s.mutex);
    return s.statements;
}

void declareMelProcedure(const std::string& name, int arity)
{
    detail::ProcedureState& s = detail::procedures();
    std::lock_guard lock(s.mutex);
    s.procedures[name] = arity;
}

// Takes the procedure lock itself, so it must not be called with that lock held. An empty optional
// means undeclared, which differs from an arity of 0.
std::optional<int> melProcedureArity(const std::string& name)
{
    detail::ProcedureState& s = detail::procedures();
    std::lock_guard lock(s.mutex);
    const auto it = s.procedures.find(name);
    if (it == s.procedures.end())
        return std::nullopt;
    return it->second;
}

void addMelScriptFolder(const std::string& folder)
{
    detail::ProcedureState& s = detail::procedures();
    std::lock_guard lock(s.mutex);
    // Reloading a module adds its folder again: keep one entry.
    if (std::find(s.scriptFolders.begin(), s.scriptFolders.end(), folder) == s.scriptFolders.end())
        s.scriptFolders.push_back(folder);
}

void resetMel() { detail::resetMelState(); }

// Covers the built-ins and `source`, which is dispatched apart from them and so has to be added by
// hand. Plug-in commands and declared procedures are not listed.
std::vector<std::string> melCommandNames()
{
    std::vector<std::string> names = detail::builtinCommandNames();
    names.push_back("source");
    std::sort(names.begin(), names.end());
    return names;
}

// Sends the statements one by one through MGlobal::executeCommand, so that each has a result of
// its own to echo, where runMel would keep just the last. The first failure ends the run with its
// status and is not echoed. An empty echo function is allowed.
MStatus runMelEchoingResults(const std::string& statements, const std::function<void(const std::string&)>& echo)
{
    for (const std::string& statement : detail::splitStatements(statements)) {
        MString result;
        const MStatus status = MGlobal::executeCommand(MString(statement.c_str()), result);
        if (!status)
            return status;
        if (echo)
            echo(result.asChar());
    }
    return MS::kSuccess;
}

} // namespace tovra_host
