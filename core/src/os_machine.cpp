// Language of the localised texts, the machine's name and the beep.

#include <cerrno>
#include <climits>
#include <unistd.h>

#include <ox/error.h>
#include <ox/os.h>

namespace ox::os {

String localizedItem(const ds::HashMap<String, String>& items, const String& language)
{
    if (const String* item = items.find(language))
        return *item;
    if (const String* item = items.find(currentLocale()))
        return *item;
    if (const String* item = items.find(String("en")))
        return *item;
    return String();
}

String currentLocale()
{
    // The localised texts exist in "en", "es", "fr" and "de"; English is the
    // language in force whatever the user's locale says, so every caller finds
    // an item.
    static const String locale("en");
    return locale;
}

String machineName()
{
    char name[HOST_NAME_MAX + 1] = {};
    clearCurrentError();
    const int rc = ::gethostname(name, sizeof name - 1);
    captureCurrentError("machineName");
    if (rc != 0 || name[0] == '\0')
        return String("unknown");
    return String(name);
}

void beep()
{
    // No tone generator to drive here: the terminal bell is the audible signal.
    if (::isatty(STDERR_FILENO) == 1) {
        const ssize_t ignored = ::write(STDERR_FILENO, "\a", 1);
        (void)ignored;
    }
}

} // namespace ox::os
