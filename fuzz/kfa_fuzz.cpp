// Fuzz target over the text scene reader. Each input is read as a scene text
// into a fresh scene with a few node types whose inputs cover every kind of
// value (the built-in definitions take far too long to load per input). Every
// input must end in a true or false result: no crash, no leak, no overrun and
// no unbounded time or memory.

#include <cstddef>
#include <cstdint>

#include <ox/string.h>

#include "attributes/input.h"
#include "files/kfa.h"
#include "graph/node.h"
#include "graph/scene.h"
#include "quiet_log.h"

namespace {

void defineTypes(ox::tovra_sdk::impl::Scene* scene)
{
    using namespace ox::tovra_sdk;
    auto def = [scene](const char* type) {
        return static_cast<impl::Node*>(scene->defineNode(ox::String(type)).impl());
    };
    impl::Node* sample = def("sample");
    for (unsigned t = unsigned(AttrType::Bool); t <= unsigned(AttrType::Buffer); ++t)
        sample->createInput(ox::String::format("v%u", t), static_cast<AttrType>(t));
    sample->createArray("reals", AttrType::Real);
    sample->createArray("nodes", AttrType::Node);
    sample->createArray("buffers", AttrType::Buffer);
    sample->createInput("info", AttrType::Object);
    impl::Node* source = def("source");
    source->createOutput("out", AttrType::Real);
    source->createOutput("color", AttrType::Rgba);
    def("layer")->createInput("surfaceOpacity", AttrType::Real);
    def("global")->createArray("states", AttrType::Node);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz_support::quietLog();

    using namespace ox::tovra_sdk;
    impl::Scene* scene = impl::scene_new();
    scene->incRef();
    {
        impl::DisableUndoAndEvents quietScene(scene);
        defineTypes(scene);
        const ox::String text = size ? ox::String(reinterpret_cast<const char*>(data), size) : ox::String();
        impl::parseKfa(scene, text);
    }
    scene->decRef();
    return 0;
}
