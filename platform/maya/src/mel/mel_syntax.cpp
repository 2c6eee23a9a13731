// Command syntax and argument parsing: MSyntax records the flags and
// arguments a command accepts, MArgDatabase checks a command line against it.
#include "core/detail.h"
#include "mel/mel.h"

#include <maya/MArgDatabase.h>
#include <maya/MArgList.h>
#include <maya/MGlobal.h>
#include <maya/MSyntax.h>

#include <cerrno>
#include <cmath>
#include <cstdlib>

namespace tovra_host::detail {

namespace {

std::string bare(const std::string& name) { return !name.empty() && name[0] == '-' ? name.substr(1) : name; }

// A word that names a flag: a dash and a letter ("-1" and "-.5" are numbers).
bool isFlagWord(const std::string& word)
{
    return word.size() >= 2 && word[0] == '-' && (std::isalpha(static_cast<unsigned char>(word[1])) || word[1] == '_');
}

const char* typeName(MSyntax::MArgType type)
{
    switch (type) {
    case MSyntax::kBoolean: return "a boolean";
    case MSyntax::kLong: return "an integer";
    case MSyntax::kUnsigned: return "an unsigned integer";
    case MSyntax::kDouble:
    case MSyntax::kDistance:
    case MSyntax::kAngle:
    case MSyntax::kTime: return "a number";
    default: return "a string";
    }
}

} // namespace

bool parseInt(const std::string& word, long long& value)
{
    if (word.empty())
        return false;
    errno = 0;
    char* end = nullptr;
    const long long v = std::strtoll(word.c_str(), &end, 10);
    if (errno != 0 || *end != '\0')
        return false;
    value = v;
    return true;
}

bool parseDouble(const std::string& word, double& value)
{
    if (word.empty())
        return false;
    char* end = nullptr;
    const double v = std::strtod(word.c_str(), &end);
    if (*end != '\0' || !std::isfinite(v))
        return false;
    value = v;
    return true;
}

bool parseBool(const std::string& word, bool& value)
{
    if (word == "true" || word == "on" || word == "yes" || word == "1") {
        value = true;
        return true;
    }
    if (word == "false" || word == "off" || word == "no" || word == "0") {
        value = false;
        return true;
    }
    return false;
}

bool argumentNumber(MSyntax::MArgType type, const std::string& word, double& value)
{
    bool on = false;
    if (type != MSyntax::kBoolean)
        return parseDouble(word, value);
    if (!parseBool(word, on))
        return false;
    value = on ? 1.0 : 0.0;
    return true;
}

bool argumentFits(MSyntax::MArgType type, const std::string& word)
{
    long long i = 0;
    double d = 0;
    bool b = false;
    switch (type) {
    case MSyntax::kBoolean: return parseBool(word, b);
    case MSyntax::kLong: return parseInt(word, i) && i >= INT_MIN && i <= INT_MAX;
    case MSyntax::kUnsigned: return parseInt(word, i) && i >= 0 && i <= UINT_MAX;
    case MSyntax::kDouble:
    case MSyntax::kDistance:
    case MSyntax::kAngle:
    case MSyntax::kTime: return parseDouble(word, d);
    case MSyntax::kString:
    case MSyntax::kSelectionItem: return true;
    default: return false;
    }
}

const SyntaxFlag* SyntaxData::find(const std::string& name) const
{
    const std::string n = bare(name);
    for (const SyntaxFlag& f : flags)
        if (f.shortName == n || f.longName == n)
            return &f;
    return nullptr;
}

SyntaxFlag& SyntaxData::add(const char* shortName, const char* longName, std::vector<MSyntax::MArgType> args)
{
    flags.push_back({bare(shortName ? shortName : ""), bare(longName ? longName : ""), std::move(args)});
    return flags.back();
}

const FlagUse* ArgData::use(const std::string& flag, unsigned int index) const
{
    const SyntaxFlag* f = syntax.find(flag);
    if (!f)
        return nullptr;
    for (const FlagUse& u : uses)
        if (u.flag == f->shortName && index-- == 0)
            return &u;
    return nullptr;
}

unsigned int ArgData::count(const std::string& flag) const
{
    const SyntaxFlag* f = syntax.find(flag);
    unsigned int n = 0;
    if (f)
        for (const FlagUse& u : uses)
            n += u.flag == f->shortName;
    return n;
}

MStatus parseArguments(const SyntaxData& syntax, const std::vector<std::string>& words, ArgData& out,
    std::string& error)
{
    out = ArgData();
    out.syntax = syntax;
    for (std::size_t i = 0; i < words.size();) {
        const std::string& w = words[i];
        if (!isFlagWord(w)) {
            if (out.commandArgs.size() < syntax.args.size()) {
                const MSyntax::MArgType type = syntax.args[out.commandArgs.size()];
                if (!argumentFits(type, w)) {
                    error = "Invalid argument '" + w + "': " + typeName(type) + " is expected.";
                    return MS::kInvalidParameter;
                }
                out.commandArgs.push_back(w);
            } else if (syntax.objectFormat != MSyntax::kNone && out.objects.size() < syntax.maxObjects) {
                out.objects.push_back(w);
            } else {
                error = "Too many arguments: '" + w + "' is not expected.";
                return MS::kInvalidParameter;
            }
            ++i;
            continue;
        }
        const std::string name = w.substr(1);
        ++i;
        if (syntax.query && (name == "q" || name == "query")) {
            out.query = true;
            continue;
        }
        if (syntax.edit && (name == "e" || name == "edit")) {
            out.edit = true;
            continue;
        }
        const SyntaxFlag* flag = syntax.find(name);
        if (!flag) {
            error = "Invalid flag '" + w + "'.";
            return MS::kInvalidParameter;
        }
        if (!flag->multiUse && out.count(flag->shortName) != 0) {
            error = "Flag '" + w + "' can only be used once.";
            return MS::kInvalidParameter;
        }
        FlagUse use{flag->shortName, {}};
        // In query mode a flag names what is queried and takes no argument,
        // unless the command asks for its arguments there too.
        const bool takesArgs = !out.query || flag->queryWithArgs;
        if (takesArgs) {
            for (const MSyntax::MArgType type : flag->args) {
                if (i >= words.size() || (out.query && flag->queryArgsOptional && isFlagWord(words[i]))) {
                    if (out.query && flag->queryArgsOptional)
                        break;
                    error = "Flag '" + w + "' needs " + std::to_string(flag->args.size()) + " argument(s).";
                    return MS::kInvalidParameter;
                }
                if (!argumentFits(type, words[i])) {
                    error = "Invalid argument '" + words[i] + "' for flag '" + w + "': " + typeName(type)
                        + " is expected.";
                    return MS::kInvalidParameter;
                }
                use.args.push_back(words[i++]);
            }
        }
        out.uses.push_back(std::move(use));
    }
    if (out.query && out.edit) {
        error = "-query and -edit cannot be used together.";
        return MS::kInvalidParameter;
    }
    if (out.commandArgs.size() < syntax.args.size()) {
        error = std::to_string(syntax.args.size()) + " argument(s) expected, " + std::to_string(out.commandArgs.size())
            + " given.";
        return MS::kInvalidParameter;
    }
    if (syntax.objectFormat != MSyntax::kNone && out.objects.size() < syntax.minObjects && !syntax.selectionDefault) {
        error = "At least " + std::to_string(syntax.minObjects) + " object(s) expected.";
        return MS::kInvalidParameter;
    }
    return MS::kSuccess;
}

SyntaxData* Access::syntaxData(const MSyntax& syntax) { return syntax.m_data.get(); }

std::string melQuoted(const std::string& text)
{
    std::string out = "\"";
    for (const char c : text) {
        switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\t': out += "\\t"; break;
        case '\r': out += "\\r"; break;
        default: out += c; break;
        }
    }
    return out + "\"";
}

} // namespace tovra_host::detail

using tovra_host::detail::ArgData;
using tovra_host::detail::FlagUse;
using tovra_host::detail::SyntaxData;

// --- MSyntax --------------------------------------------------------------------------

MSyntax::MSyntax() : m_data(std::make_unique<SyntaxData>()) {}
MSyntax::MSyntax(const MSyntax& other) : m_data(std::make_unique<SyntaxData>(*other.m_data)) {}
MSyntax& MSyntax::operator=(const MSyntax& other)
{
    *m_data = *other.m_data;
    return *this;
}
MSyntax::~MSyntax() = default;

MStatus MSyntax::addFlag(const char* shortName, const char* longName, MArgType arg1, MArgType arg2, MArgType arg3,
    MArgType arg4, MArgType arg5, MArgType arg6)
{
    if (!shortName || !*shortName || (m_data->find(shortName) || (longName && *longName && m_data->find(longName))))
        return MS::kInvalidParameter;
    std::vector<MArgType> args;
    for (MArgType a : {arg1, arg2, arg3, arg4, arg5, arg6}) {
        if (a == kNoArg)
            break;
        if (a <= kInvalidArgType || a >= kLastArgType)
            return MS::kInvalidParameter;
        args.push_back(a);
    }
    m_data->add(shortName, longName ? longName : "", std::move(args));
    return MS::kSuccess;
}

MStatus MSyntax::makeFlagMultiUse(const char* flagName)
{
    const auto* f = m_data->find(flagName ? flagName : "");
    if (!f)
        return MS::kInvalidParameter;
    const_cast<tovra_host::detail::SyntaxFlag*>(f)->multiUse = true;
    return MS::kSuccess;
}

MStatus MSyntax::makeFlagQueryWithFullArgs(const char* flagName, bool argsOptional)
{
    const auto* f = m_data->find(flagName ? flagName : "");
    if (!f)
        return MS::kInvalidParameter;
    auto* flag = const_cast<tovra_host::detail::SyntaxFlag*>(f);
    flag->queryWithArgs = true;
    flag->queryArgsOptional = argsOptional;
    return MS::kSuccess;
}

MStatus MSyntax::addArg(MArgType arg)
{
    if (arg <= kNoArg || arg >= kLastArgType)
        return MS::kInvalidParameter;
    m_data->args.push_back(arg);
    return MS::kSuccess;
}

void MSyntax::setObjectType(MObjectFormat format, unsigned int minimumObjects)
{
    setObjectType(format, minimumObjects, UINT_MAX);
}

void MSyntax::setObjectType(MObjectFormat format, unsigned int minimumObjects, unsigned int maximumObjects)
{
    m_data->objectFormat = format;
    m_data->minObjects = minimumObjects;
    m_data->maxObjects = maximumObjects;
}

void MSyntax::useSelectionAsDefault(bool useSelection) { m_data->selectionDefault = useSelection; }
void MSyntax::enableQuery(bool supportsQuery) { m_data->query = supportsQuery; }
void MSyntax::enableEdit(bool supportsEdit) { m_data->edit = supportsEdit; }

// --- MArgDatabase -------------------------------------------------------------------------

MArgDatabase::MArgDatabase(const MSyntax& syntax, const MArgList& args, MStatus* status)
    : m_data(std::make_unique<ArgData>())
{
    std::vector<std::string> words;
    for (unsigned int i = 0; i < args.length(); ++i)
        words.push_back(args.asString(i).asChar());
    std::string error;
    const MStatus s = tovra_host::detail::parseArguments(*tovra_host::detail::Access::syntaxData(syntax), words,
        *m_data, error);
    if (!s)
        tovra_host::detail::melError(error);
    if (status)
        *status = s;
}

MArgDatabase::MArgDatabase(const MArgDatabase& other) : m_data(std::make_unique<ArgData>(*other.m_data)) {}
MArgDatabase& MArgDatabase::operator=(const MArgDatabase& other)
{
    *m_data = *other.m_data;
    return *this;
}
MArgDatabase::~MArgDatabase() = default;

bool MArgDatabase::isFlagSet(const char* flag, MStatus* status) const
{
    const bool known = flag && m_data->syntax.find(flag);
    if (status)
        *status = known ? MS::kSuccess : MS::kInvalidParameter;
    return known && m_data->count(flag) != 0;
}

unsigned int MArgDatabase::numberOfFlagUses(const char* flag) const { return flag ? m_data->count(flag) : 0; }
unsigned int MArgDatabase::numberOfFlagsUsed() const { return static_cast<unsigned int>(m_data->uses.size()); }
bool MArgDatabase::isQuery() const { return m_data->query; }
bool MArgDatabase::isEdit() const { return m_data->edit; }

namespace {

const std::string* flagWord(const ArgData& data, const char* flag, unsigned int index)
{
    const FlagUse* use = flag ? data.use(flag) : nullptr;
    return use && index < use->args.size() ? &use->args[index] : nullptr;
}

const std::string* commandWord(const ArgData& data, unsigned int index)
{
    return index < data.commandArgs.size() ? &data.commandArgs[index] : nullptr;
}

MStatus read(const std::string* word, bool& result)
{
    bool v = false;
    if (!word || !tovra_host::detail::parseBool(*word, v))
        return MS::kInvalidParameter;
    result = v;
    return MS::kSuccess;
}

MStatus read(const std::string* word, int& result)
{
    long long v = 0;
    if (!word || !tovra_host::detail::parseInt(*word, v) || v < INT_MIN || v > INT_MAX)
        return MS::kInvalidParameter;
    result = static_cast<int>(v);
    return MS::kSuccess;
}

MStatus read(const std::string* word, unsigned int& result)
{
    long long v = 0;
    if (!word || !tovra_host::detail::parseInt(*word, v) || v < 0 || v > UINT_MAX)
        return MS::kInvalidParameter;
    result = static_cast<unsigned int>(v);
    return MS::kSuccess;
}

MStatus read(const std::string* word, double& result)
{
    double v = 0;
    if (!word || !tovra_host::detail::parseDouble(*word, v))
        return MS::kInvalidParameter;
    result = v;
    return MS::kSuccess;
}

MStatus read(const std::string* word, MString& result)
{
    if (!word)
        return MS::kInvalidParameter;
    result = MString(word->c_str());
    return MS::kSuccess;
}

} // namespace

MStatus MArgDatabase::getFlagArgument(const char* flag, unsigned int index, bool& result) const
{
    return read(flagWord(*m_data, flag, index), result);
}
MStatus MArgDatabase::getFlagArgument(const char* flag, unsigned int index, int& result) const
{
    return read(flagWord(*m_data, flag, index), result);
}
MStatus MArgDatabase::getFlagArgument(const char* flag, unsigned int index, unsigned int& result) const
{
    return read(flagWord(*m_data, flag, index), result);
}
MStatus MArgDatabase::getFlagArgument(const char* flag, unsigned int index, double& result) const
{
    return read(flagWord(*m_data, flag, index), result);
}
MStatus MArgDatabase::getFlagArgument(const char* flag, unsigned int index, MString& result) const
{
    return read(flagWord(*m_data, flag, index), result);
}

MStatus MArgDatabase::getFlagArgumentList(const char* flag, unsigned int use, MArgList& result) const
{
    const FlagUse* u = flag ? m_data->use(flag, use) : nullptr;
    if (!u)
        return MS::kInvalidParameter;
    result = MArgList();
    for (const std::string& w : u->args)
        result.addArg(MString(w.c_str()));
    return MS::kSuccess;
}

MStatus MArgDatabase::getCommandArgument(unsigned int index, bool& result) const
{
    return read(commandWord(*m_data, index), result);
}
MStatus MArgDatabase::getCommandArgument(unsigned int index, int& result) const
{
    return read(commandWord(*m_data, index), result);
}
MStatus MArgDatabase::getCommandArgument(unsigned int index, double& result) const
{
    return read(commandWord(*m_data, index), result);
}
MStatus MArgDatabase::getCommandArgument(unsigned int index, MString& result) const
{
    return read(commandWord(*m_data, index), result);
}

MStatus MArgDatabase::getObjects(MStringArray& result) const
{
    result.clear();
    for (const std::string& w : m_data->objects)
        result.append(MString(w.c_str()));
    return MS::kSuccess;
}
