#include <ox/ox.h>
#include <tovra_sdk/tovra_sdk.h>

#include <cstdio>

int main()
{
    const ox::String s = ox::String("tovra ") + ox::String("core");
    if (s != "tovra core" || ox::hash("abc", 3) != 0xA90460FDDEDE5BBEull)
        return 1;
    std::printf("%s\n", s.buf());
    return 0;
}
