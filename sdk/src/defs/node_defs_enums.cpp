// The "enum" element of input entries: the named choices of an input, written
// in the document or listed at load time by a function of the node library
// (city names and colour spaces are only known at run time).

#include <cerrno>
#include <cfloat>
#include <cmath>
#include <limits>

#include <dlfcn.h>
#include <link.h>

#include <ox/error.h>
#include <ox/log.h>
#include <ox/os.h>

#include "attributes/attr_info.h"
#include "attributes/enum_item.h"
#include "attributes/input.h"
#include "defs/node_defs.h"

namespace ox::tovra_sdk::impl {

namespace {

const char* const kEnumValuesSuffix = "_enumValues";

String textOf(const Json& json)
{
    const std::string& s = json.get_ref<const std::string&>();
    return String(s.c_str(), s.size());
}

// What every item is made with: no label or help of its own, its value as its
// English label. Made once, not for each item.
const String& noText()
{
    static const String text;
    return text;
}

// Items take their texts in English, the language that "auto" stands for.
EnumItem* addItem(AttrInfo* info, const String& value)
{
    return info->addEnumItem(value, noText(), noText(), englishLanguage());
}

// Whether address lies in module itself. A lookup through a module handle also
// searches the modules it depends on (the C library among them), and the
// program's handle searches every global symbol, so the address must be
// traced back to the module that defines it. The loader finds the object that
// maps an address directly; a symbol search (dladdr) would walk the symbols
// of a large module for every enumeration read.
bool definedInModule(void* address, ox::os::ModuleHandle module)
{
    link_map* own = nullptr;
    if (dlinfo(module, RTLD_DI_LINKMAP, &own) != 0 || own == nullptr)
        return false;
    dl_find_object found{};
    if (_dl_find_object(address, &found) != 0 || found.dlfo_link_map == nullptr)
        return false;
    return found.dlfo_link_map == own;
}

// Whether the module that holds the SDK also holds the core node library; only
// then is a missing value function worth a warning.
bool coreNodesLinked()
{
    return ox::os::dlSym("tovraCoreNodesLinked", ox::os::dlOpen("")) != nullptr;
}

// Fills one text map per item from "labels" or "help": language -> array of
// texts in item order (a single value counts as a one-element array).
bool parseItemTexts(AttrInfo* info, const Json& texts, const String& path, const char* member, bool labels)
{
    if (!texts.is_object())
        return kndError(
            String::format("expected object at %s.enum.%s, found %s", path.buf(), member, jsonKind(texts).buf()));

    const u64 count = info->enumItems.size();
    // Items without an English text take their value, title-cased.
    if (!texts.contains("en")) {
        for (EnumItem* item : info->enumItems) {
            auto& map = labels ? item->labels : item->helps;
            if (!map.contains(englishLanguage()))
                map.set(englishLanguage(), item->strValue().titleCased());
        }
    }

    for (const auto& [key, list] : texts.items()) {
        // Named again for the lambda: clang 14 cannot capture a structured binding.
        const std::string& language = key;
        const auto apply = [&](const Json& element, u64 j) {
            if (!element.is_string())
                return kndError(String::format("expected string at %s.enum.%s[%s], found %s", path.buf(), member,
                                               String::format(static_cast<unsigned long long>(j)).buf(),
                                               jsonKind(element).buf()));
            // The index is checked before any item is touched, so a list
            // longer than the enumeration is refused rather than overrun.
            if (j >= count)
                return kndError(String::format(labels ? "too many labels for language '%s' in enum %s"
                                                      : "too many help items for language '%s' in enum %s",
                                               String(language.c_str(), language.size()).buf(), path.buf()));
            EnumItem* item = info->enumItems[j];
            setText(labels ? item->labels : item->helps, language, element.get_ref<const std::string&>());
            return true;
        };
        if (list.is_array()) {
            u64 j = 0;
            for (const Json& element : list)
                if (!apply(element, j++))
                    return false;
        } else if (!apply(list, 0)) {
            return false;
        }
    }
    return true;
}

} // namespace

EnumValuesProc findEnumValuesProc(const String& name, ox::os::ModuleHandle module)
{
    // The document is data: it may only name value functions, and only those
    // of the library it belongs to, never an arbitrary symbol of the process.
    if (module == nullptr)
        return nullptr;
    if (!name.isSimpleCID() || !name.endsWith(kEnumValuesSuffix) || name == kEnumValuesSuffix) {
        ox::os::setCurrentError(EINVAL, "dlSym", "not the name of an enumeration value function");
        return nullptr;
    }
    void* address = ox::os::dlSym(name, module);
    if (address == nullptr)
        return nullptr;
    if (!definedInModule(address, module)) {
        ox::os::setCurrentError(ENOENT, "dlSym", "the symbol is not defined by the node library itself");
        return nullptr;
    }
    return reinterpret_cast<EnumValuesProc>(address);
}

bool parseEnum(Input* input, const Json& value, ox::os::ModuleHandle module)
{
    const String path = inputPathOrNull(input);
    if (!value.is_object())
        return kndError(String::format("expected object at %s.enum, found %s", path.buf(), jsonKind(value).buf()));
    const auto valuesIt = value.find("values");
    if (valuesIt == value.end())
        return kndError(String::format("missing expected 'values' array at %s.enum", path.buf()));
    AttrInfo* info = input ? input->info() : nullptr;
    if (!info)
        return kndError(String::format("failed to get attr info for %s", path.buf()));

    // An enumeration given again (by a base, then by the type) replaces the
    // earlier one whole.
    info->clearEnumItems();

    // Only a named function's fallback needs a document value of its own.
    const Json* values = &*valuesIt;
    Json fallback;
    if (values->is_string()) {
        const String function = textOf(*values);
        if (module != nullptr) {
            if (EnumValuesProc proc = findEnumValuesProc(function, module)) {
                StringVector list;
                proc(&list);
                for (const String& s : list)
                    addItem(info, s);
                // The library's strings are final: no labels or help apply.
                return true;
            }
            // Read before the marker lookup replaces the error record.
            const String reason = ox::os::currentErrorMessage();
            if (coreNodesLinked())
                kndWarning(String::format("no '%s' function found in the node lib, cannot define %s.enum.values [err: %s]",
                                          function.buf(), path.buf(), reason.buf()));
        } else {
            kndWarning(String::format("no node lib module found, cannot use '%s' to define %s.enum.values",
                                      function.buf(), path.buf()));
        }
        // Without its function the enumeration keeps one item: the name.
        fallback = Json::array({*values});
        values = &fallback;
    } else if (!values->is_array()) {
        return kndError(
            String::format("expected array at %s.enum.values, found %s", path.buf(), jsonKind(*values).buf()));
    }

    for (const Json& element : *values) {
        if (element.is_string()) {
            addItem(info, textOf(element));
        } else if (element.is_number_integer()) {
            // Integer values are 32-bit: larger literals keep their low 32 bits.
            const u64 bits = element.is_number_unsigned() ? element.get<u64>()
                                                          : static_cast<u64>(element.get<i64>());
            info->addEnumItem(static_cast<i64>(static_cast<i32>(static_cast<u32>(bits))), noText(), noText(),
                              englishLanguage());
        } else if (element.is_number()) {
            // Real values are single precision; the widening keeps that rounding.
            // Beyond the float range the narrowing is undefined: infinity then.
            const double x = element.get<double>();
            const double rounded = std::fabs(x) > static_cast<double>(FLT_MAX)
                                       ? std::copysign(std::numeric_limits<double>::infinity(), x)
                                       : static_cast<double>(static_cast<float>(x));
            info->addEnumItem(rounded, noText(), noText(), englishLanguage());
        } else {
            return kndError(String::format("expected string or number at %s.enum.values, found %s", path.buf(),
                                           jsonKind(element).buf()));
        }
    }

    const auto labelsIt = value.find("labels");
    if (labelsIt == value.end()) {
        for (EnumItem* item : info->enumItems)
            item->labels.set(englishLanguage(), item->strValue().titleCased());
    } else if (!parseItemTexts(info, *labelsIt, path, "labels", true)) {
        return false;
    }

    const auto helpIt = value.find("help");
    if (helpIt != value.end() && !parseItemTexts(info, *helpIt, path, "help", false))
        return false;
    return true;
}

} // namespace ox::tovra_sdk::impl
