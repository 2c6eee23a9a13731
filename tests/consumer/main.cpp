// A program built against the installed package: it uses only the umbrella
// headers, installed engine headers and the exported targets.
#include <ox/ox.h>
#include <tovra_sdk/tovra_sdk.h>

#include <engine/orvane/sensor_pipeline.h>
#include <engine/render_state/kfi.h>
#include <engine/render_state/kfi_file.h>
#include <engine/spectral/colour.h>
#include <engine/spectral/wavelength.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>

using namespace ox;
using namespace ox::tovra_sdk;

// Waits for the end of the whole render (the stopped event without a pass).
class EndOfRender : public EngineObserver {
public:
    void onStopped(String pass) override
    {
        std::lock_guard<std::mutex> lock(mutex);
        ended = ended || pass.isEmpty();
        changed.notify_all();
    }
    // False after a hang guard's time without the end.
    bool wait()
    {
        std::unique_lock<std::mutex> lock(mutex);
        return changed.wait_for(lock, std::chrono::minutes(5), [this] { return ended; });
    }
    std::mutex mutex;
    std::condition_variable changed;
    bool ended = false;
};

int main(int argc, char** argv)
{
    const String s = String("tovra ") + String("core");
    if (s != "tovra core" || ox::hash("abc", 3) != 0xA90460FDDEDE5BBEull)
        return 1;

    Scene scene;
    if (!scene.loadDefs() || scene.defCount() != 164)
        return 2;

    Node a = scene.createNode("number", "a");
    Node b = scene.createNode("number", "b");
    if (!a || !b || scene.nodeCount() < 2)
        return 3;

    Input value = a["value"];
    if (!value.set(0.25) || value.asReal() != 0.25)
        return 4;
    if (value.label().isEmpty())
        return 5;

    if (!b["value"].connect(a.output("outValue")) || !b["value"].connected())
        return 6;

    // Evaluated through the connection by the node library.
    if (!b.nodePrep() || b.output("outValue").asReal() != 0.25)
        return 7;

    // The engine: the wavelength sets of a render and a colour conversion.
    ox::tovra::WavelengthSampler sampler(2);
    ox::tovra::WavelengthSetTable sets;
    if (!sets.build(sampler.cmfTable, 0) || sets.size() != 8192 || sets[0].bin[0] != 15)
        return 8;
    ox::tovra::Triple xyz;
    ox::tovra::rgbToXyz(xyz, ox::tovra::Triple{1.0f, 1.0f, 1.0f});
    if (!(xyz.y > 0.999f && xyz.y < 1.001f))
        return 9;

    // The render-state headers, whose file header comes from the SDK: a
    // missing file is no render state to resume.
    ox::tovra::KfiHeader header;
    if (header.readFile(String("no such file.kfi")) || header.version != 0)
        return 10;

    // A scene file rendered to its end with two samples per pixel.
    if (argc > 1) {
        EndOfRender end;
        Engine engine;
        engine.subscribe(&end);
        if (!engine.loadScene(String(argv[1])))
            return 11;
        engine.scene().beautyPass()["samplesLimit"].set(0.002); // thousands of samples per pixel
        if (!engine.start() || !end.wait())
            return 12;
        engine.unsubscribe(&end);
    }

    std::printf("%s: %llu types, %llu nodes, a.value = %s, b.value <- %s\n", s.buf(),
                static_cast<unsigned long long>(scene.defCount()), static_cast<unsigned long long>(scene.nodeCount()),
                String(value.asReal()).buf(), b["value"].output().path().buf());
    return 0;
}
