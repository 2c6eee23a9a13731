#include <ox/ox.h>
#include <tovra_sdk/tovra_sdk.h>

#include <cstdio>

int main()
{
    const ox::String s = ox::String("tovra ") + ox::String("core");
    if (s != "tovra core" || ox::hash("abc", 3) != 0xA90460FDDEDE5BBEull)
        return 1;

    ox::tovra_sdk::Scene scene;
    if (ox::tovra_sdk::Scene::instanceCount() < 1 || scene.nodeCount() != 0)
        return 2;
    std::printf("%s, scene with %llu nodes\n", s.buf(), static_cast<unsigned long long>(scene.nodeCount()));
    return 0;
}
