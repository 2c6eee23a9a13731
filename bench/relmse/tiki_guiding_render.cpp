// tiki_guiding_render: the render command with the Tiki's directional
// guiding (its emission guides over each guided light) on or off, for the
// equal-time comparison in bench/caustic_relmse.sh. A scene's beauty pass
// always renders the Tiki with the guiding on; only a development pass type
// that no built-in library defines can switch it off, so the bench installs
// its own Tiki maker instead.
//
// With "stats" after on|off the render also prints, at its end, what the
// first guided light's emission guide learnt: per guided light path its
// recorded success (the largest weight its connections used), the share of
// light paths that contributed at all, the success ratio over the grid's
// cells at a coarse level, and how far the guide's density strays from a
// uniform one, with a map of the success ratio over the grid.
//
// "mode=NAME" renders in that mode of the Tiki (say mode=lt, light tracing
// alone, to see what the guides do for the light paths without the
// multiple-importance weights sharing their light with the camera paths).
//
// "pure" renders with the Tiki's pure-random start: plain random numbers in
// place of most table draws. Its pixels fill their four quarters unevenly,
// which the development's cap and damping turn into an image about 0.5 %
// dark, so it is no reference for the image's mean.
//
// "random" draws every sample of the render from the sampler's own PCG32,
// camera paths included ("pure" still reads the table for the camera path,
// only at other places): the reference for whether the table's draws move
// the image's mean.
//
// "still" turns the Tiki's other learning off as well (its per-block light
// masks and its per-pixel roulette): with "off" the render then learns
// nothing from its own samples, and no sample's odds depend on earlier ones.
//
// Usage: tiki_guiding_render on|off [stats] [mode=NAME] [pure|random] [still] SCENE [the render command's options]

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "engine/control/solver_factory.h"
#include "engine/tiki/tiki_camera_path.h"
#include "engine/tiki/tiki_evaluation.h"
#include "engine/tiki/tiki_solver.h"
#include "engine/tiki/tiki_thread.h"
#include "render_command.h"

namespace {

namespace tv = ox::tovra;
using ox::u32;

// A Tiki whose directional guiding stays as the bench set it, whatever the
// pass's options say.
// Per worker: the guided light paths of its samples, by their success.
struct SampleCounts {
    double paths = 0;         // light paths drawn from a guide
    double contributed = 0;   // ... whose connections added something
    double success = 0;       // their summed success
    double bins[5] = {};      // success in (0, .2], (.2, .4], ... (.8, 1]
};
thread_local SampleCounts* tCounts = nullptr;

// The camera path's walk as the Tiki has it; afterwards the sample's light
// path has recorded all it will.
void countingWalk(float out[8], tv::TikiCameraPathContext& context, tv::TikiVertex& first)
{
    tv::evaluateVertexTree(out, context, first);
    if (tCounts == nullptr || context.thread == nullptr)
        return;
    const tv::TikiGuideCounters& g = context.thread->guideCounters;
    if (g.guideIndex < 0)
        return;
    tCounts->paths += 1;
    const double w = g.contribution;
    if (w > 0) {
        tCounts->contributed += 1;
        tCounts->success += w;
        tCounts->bins[std::min(4, int(std::ceil(w * 5.0)) - 1)] += 1;
    }
}

class TikiWithGuiding final : public tv::Tiki {
public:
    TikiWithGuiding(ox::tovra_sdk::Node pass, bool guided, bool stats, std::string mode, bool pure, bool random,
                    bool still)
        : Tiki(std::move(pass)), stats_(stats), mode_(std::move(mode)), pure_(pure), random_(random), still_(still)
    {
        ownContext().options.directionalGuiding = guided;
        if (still) {
            ownContext().options.dlGuiding = false;
            ownContext().options.daGuiding = false;
            ownContext().options.rrGuiding = false;
        }
        if (pure) {
            tv::SolverOption o;
            o.name = ox::String("usePureRandoms");
            o.value = ox::String("true");
            Tiki::applyOption(o);
        }
    }
    ~TikiWithGuiding() override
    {
        if (stats_)
            report();
    }
    bool applyOption(const tv::SolverOption& option) override
    {
        if (option.name == "directionalGuiding" || (pure_ && option.name == "usePureRandoms") ||
            (still_ && (option.name == "dlGuiding" || option.name == "daGuiding" || option.name == "rrGuiding")))
            return true;
        if (option.name == "tikiMode" && !mode_.empty()) {
            tv::SolverOption forced = option;
            forced.value = ox::String(mode_.c_str());
            return Tiki::applyOption(forced);
        }
        return Tiki::applyOption(option);
    }
    void prepare() override
    {
        Tiki::prepare();
        // Without its points the table is incomplete, and the samplers then
        // draw PCG32 for every dimension.
        if (random_)
            sampleTable.points.release();
    }
    void renderTile(tv::BandWorker& tile) override
    {
        if (!stats_) {
            Tiki::renderTile(tile);
            return;
        }
        tv::TikiThread& w = static_cast<tv::TikiThread&>(tile);
        SampleCounts counts;
        tCounts = &counts;
        w.context.hooks.evaluateVertexTree = countingWalk;
        Tiki::renderTile(tile);
        tCounts = nullptr;
        std::lock_guard<std::mutex> lock(mutex_);
        Worker& mine = workers_[w.guideCounters.workerIndex];
        mine.counts.paths += counts.paths;
        mine.counts.contributed += counts.contributed;
        mine.counts.success += counts.success;
        for (int k = 0; k < 5; ++k)
            mine.counts.bins[k] += counts.bins[k];
        // The grids add up over the render: the last copy is the whole.
        if (const tv::TikiGuideCell* g = w.guideCounters.grid(0))
            mine.grid.assign(g, g + tv::kTikiGuideCells);
    }

private:
    struct Worker {
        SampleCounts counts;
        std::vector<tv::TikiGuideCell> grid;
    };

    void report()
    {
        SampleCounts c;
        std::vector<double> samples(tv::kTikiGuideCells, 0.0), success(tv::kTikiGuideCells, 0.0);
        for (const auto& [index, w] : workers_) {
            c.paths += w.counts.paths;
            c.contributed += w.counts.contributed;
            c.success += w.counts.success;
            for (int k = 0; k < 5; ++k)
                c.bins[k] += w.counts.bins[k];
            for (size_t i = 0; i < w.grid.size(); ++i) {
                samples[i] += w.grid[i].samples;
                success[i] += w.grid[i].success;
            }
        }
        std::fprintf(stderr, "guide-stats light paths %.0f, contributed %.4f, mean success %.4f, "
                             "success bins (0,.2] %.4f (.2,.4] %.4f (.4,.6] %.4f (.6,.8] %.4f (.8,1] %.4f\n",
                     c.paths, c.paths > 0 ? c.contributed / c.paths : 0.0, c.paths > 0 ? c.success / c.paths : 0.0,
                     c.bins[0] / std::max(c.paths, 1.0), c.bins[1] / std::max(c.paths, 1.0),
                     c.bins[2] / std::max(c.paths, 1.0), c.bins[3] / std::max(c.paths, 1.0),
                     c.bins[4] / std::max(c.paths, 1.0));
        // The success ratio over 32 x 32 coarse cells: its mean under a
        // uniform choice of cell against the mean the drawn samples had.
        constexpr u32 side = 32, step = tv::kTikiGuideSide / side;
        std::vector<double> cs(side * side, 0.0), cn(side * side, 0.0);
        for (u32 i = 0; i < tv::kTikiGuideCells; ++i) {
            const u32 k = ((i >> 9) / step) * side + (i & (tv::kTikiGuideSide - 1)) / step;
            cs[k] += success[i];
            cn[k] += samples[i];
        }
        double uniformMean = 0, drawn = 0, drawnSuccess = 0, low = 0, high = 0, used = 0;
        std::vector<double> ratios;
        for (u32 k = 0; k < side * side; ++k) {
            if (cn[k] < 1)
                continue;
            const double r = cs[k] / cn[k];
            ratios.push_back(r);
            uniformMean += r;
            used += 1;
            drawn += cn[k];
            drawnSuccess += cs[k];
            low += r < 0.1 ? 1 : 0;
            high += r > 0.5 ? 1 : 0;
        }
        // The map of those ratios, a digit (tenths) per coarse cell: rows
        // the square's second coordinate, columns its first.
        std::fprintf(stderr, "guide-stats success ratio map (tenths), rows v, columns u:\n");
        for (u32 r = 0; r < side; ++r) {
            for (u32 c = 0; c < side; ++c) {
                const u32 k = r * side + c;
                const double q = cn[k] >= 1 ? cs[k] / cn[k] : -1;
                std::fputc(q < 0 ? ' ' : "0123456789"[std::min(9, int(q * 10))], stderr);
            }
            std::fputc('\n', stderr);
        }
        std::sort(ratios.begin(), ratios.end());
        auto at = [&](double q) { return ratios.empty() ? 0.0 : ratios[size_t(q * double(ratios.size() - 1))]; };
        std::fprintf(stderr, "guide-stats coarse cells %.0f: success ratio mean %.4f uniform, %.4f as drawn; "
                             "quantiles .1 %.3f .5 %.3f .9 %.3f; cells below 0.1 %.3f, above 0.5 %.3f\n",
                     used, used > 0 ? uniformMean / used : 0.0, drawn > 0 ? drawnSuccess / drawn : 0.0, at(0.1),
                     at(0.5), at(0.9), used > 0 ? low / used : 0.0, used > 0 ? high / used : 0.0);
        if (guiding.guides.empty() || !guiding.guides[0].valid) {
            std::fprintf(stderr, "guide-stats no valid guide\n");
            return;
        }
        // The guide's density against a uniform one: its range, the share of
        // the cells that hold half its mass, and 1 / (N sum p^2), the share
        // of cells a uniform guide of the same spread would use.
        const tv::TikiLightGuide& guide = guiding.guides[0];
        std::vector<double> d(tv::kTikiGuideCells);
        double sum2 = 0;
        for (u32 i = 0; i < tv::kTikiGuideCells; ++i) {
            d[i] = guide.cellDensity(i);
            sum2 += d[i] * d[i];
        }
        const double effective = double(tv::kTikiGuideCells) / sum2;
        std::vector<double> sorted = d;
        std::sort(sorted.begin(), sorted.end(), std::greater<>());
        double mass = 0;
        u32 half = 0;
        while (half < sorted.size() && mass < 0.5 * double(tv::kTikiGuideCells))
            mass += sorted[half++];
        std::fprintf(stderr, "guide-stats guide density min %.3f max %.3f; half its mass in %.4f of the cells; "
                             "effective share %.4f\n",
                     sorted.back(), sorted.front(), double(half) / double(tv::kTikiGuideCells), effective);
    }

    bool stats_;
    std::string mode_;
    bool pure_;
    bool random_;
    bool still_;
    std::mutex mutex_;
    std::map<u32, Worker> workers_;
};

} // namespace

int main(int argc, char** argv)
{
    if (argc < 3 || (std::strcmp(argv[1], "on") != 0 && std::strcmp(argv[1], "off") != 0)) {
        std::cerr << "usage: " << argv[0] << " on|off [stats] SCENE [render options]\n";
        return 2;
    }
    const bool guided = std::strcmp(argv[1], "on") == 0;
    int first = 2;
    const bool stats = std::strcmp(argv[first], "stats") == 0;
    if (stats)
        ++first;
    std::string mode;
    if (first < argc && std::strncmp(argv[first], "mode=", 5) == 0)
        mode = argv[first++] + 5;
    const bool pure = first < argc && std::strcmp(argv[first], "pure") == 0;
    if (pure)
        ++first;
    const bool random = !pure && first < argc && std::strcmp(argv[first], "random") == 0;
    if (random)
        ++first;
    const bool still = first < argc && std::strcmp(argv[first], "still") == 0;
    if (still)
        ++first;
    tv::setSolverFactory(tv::SolverClass::tiki,
                         [guided, stats, mode, pure, random, still](bool, ox::tovra_sdk::Node, ox::tovra_sdk::Node pass) {
                             return static_cast<tv::PassSolver*>(
                                 new TikiWithGuiding(std::move(pass), guided, stats, mode, pure, random, still));
                         });
    // The command sees its own name and then the scene and options.
    std::vector<char*> args{argv[0]};
    for (int i = first; i < argc; ++i)
        args.push_back(argv[i]);
    args.push_back(nullptr);
    tovra_render::installInterruptHandler();
    return tovra_render::renderCommand(static_cast<int>(args.size() - 1), args.data(), std::cout, std::cerr,
                                       // The statistics are printed as the solver goes.
                                       stats ? tovra_render::Ending::returnStatus : tovra_render::Ending::endProcess);
}
