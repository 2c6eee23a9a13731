// Evaluation through the scene as a render thread does it: a chain of
// connected math nodes evaluated in a context, and one node on its own, so the
// cost of a connection hop shows next to the cost of a node.

#include <benchmark/benchmark.h>

#include <tovra_sdk/tovra_sdk.h>

namespace {

using ox::String;
using ox::u64;
using namespace ox::tovra_sdk;

class HashCtx : public EvalCtx {
public:
    u64 hash() const override { return m_hash++; }

private:
    mutable u64 m_hash = 0;
};

struct Chain {
    Scene scene;
    Output end;

    explicit Chain(int length)
    {
        scene.loadDefs(String());
        Node first = scene.createNode("number");
        first.findInput("value").setReal(0.5);
        first.nodePrep();
        Output previous = first.output("outValue");
        for (int i = 0; i < length; ++i) {
            Node op = scene.createNode("scalarOp");
            op.findInput("operation").setString("add");
            op.findInput("valueB").setReal(1.0);
            previous.connect(op.findInput("valueA"));
            op.nodePrep();
            previous = op.output("outValue");
        }
        end = previous;
    }
};

void BM_NodeEvalChain(benchmark::State& state)
{
    Chain chain(static_cast<int>(state.range(0)));
    HashCtx ctx;
    // 0.5 plus one per link: a chain that did not connect must not be timed.
    if (chain.end.asReal(&ctx) != 0.5 + static_cast<double>(state.range(0))) {
        state.SkipWithError("the chain did not evaluate");
        return;
    }
    double sum = 0;
    for (auto _ : state)
        sum += chain.end.asReal(&ctx);
    benchmark::DoNotOptimize(sum);
    // One item per node evaluated.
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * (state.range(0) + 1)));
}
BENCHMARK(BM_NodeEvalChain)->Arg(0)->Arg(10);

} // namespace
