// Rename tables of the scene-file readers: old input and output names of node
// types mapped to the names the current definitions use.

#include "files/input_renames.h"

#include <utility>

#include <ox/ds/hashmap.h>
#include <ox/ds/vector.h>
#include <ox/log.h>

namespace ox::tovra_sdk::impl {

namespace {

using RenamePairs = ds::Vector<std::pair<String, String>>;
using RenameTable = ds::HashMap<String, RenamePairs>;

const RenameTable& inputRenames()
{
    static const RenameTable table = [] {
        RenameTable t;
        t[String("layer")].push_back({String("opacity"), String("surfaceOpacity")});
        return t;
    }();
    return table;
}

const RenameTable& outputRenames()
{
    static const RenameTable table;
    return table;
}

String renameName(const String& key, const String& name, const char* kind, const RenameTable& table)
{
    if (table.size() == 0)
        return name;
    const RenamePairs* pairs = table.find(key);
    if (!pairs)
        return name;
    for (const auto& [oldName, newName] : *pairs) {
        // Exact bytes: a name in another case is a different input.
        if (oldName.len() == name.len() && oldName == name) {
            logInfo("Updated %s %s from '%s' to '%s'.", key.buf(), kind, oldName.buf(), newName.buf());
            return newName;
        }
    }
    return name;
}

} // namespace

String renameInput(const String& nodeType, const String& name)
{
    return renameName(nodeType, name, "input", inputRenames());
}

String renameOutput(const String& nodeType, const String& name)
{
    return renameName(nodeType, name, "output", outputRenames());
}

} // namespace ox::tovra_sdk::impl
