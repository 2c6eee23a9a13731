// A program built against the installed host test kit: it links the kit's
// library and the stand-in host through the exported target alone.
#include <tovra_host/testkit.h>

#include <cstdio>
#include <string>

int main()
{
    std::string message;
    if (tovra_host::loadModule("/no/such/module.so", &message) || message.empty())
        return 1;
    if (!tovra_host::loadedModules().empty())
        return 2;
    std::printf("host test kit: %s\n", message.c_str());
    return 0;
}
