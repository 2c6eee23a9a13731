// Tovra: which render passes get a solver, which solver each gets, and the
// options each beauty pass hands its solver.

#include <algorithm>

#include <ox/log.h>

#include "engine/control/solver_factory.h"
#include "engine/control/tovra.h"
#include "engine/scene/engine_scene.h"
#include "engine/solvers/pass_solver.h"

namespace ox::tovra {

namespace {

// The single-precision 0.01 widened: a time limit must exceed it to count.
constexpr double kTimeLimitThreshold = 0.009999999776482582;

// Reads only: the returned input handle is converted by the caller, so each call site picks the
// type it wants.
tovra_sdk::Input in(const tovra_sdk::Node& node, const char* name) { return node.input(String(name)); }

String text(u64 v) { return String::format(static_cast<unsigned long long>(v)); }
String text(i64 v) { return String::format(static_cast<long long>(v)); }
String text(double v) { return String::format(v); }
String text(bool v) { return String::format(v); }

// Keeps the options in the order they were added and never merges them: a name added twice stays
// in the list twice. The defaults in addBeautyOptions, which later entries replace, depend on that
// order.
class OptionList {
public:
    void add(const char* name, const String& value) { options_.push_back(SolverOption{{}, String(name), value}); }
    const std::vector<SolverOption>& items() const { return options_; }

private:
    std::vector<SolverOption> options_;
};

// Fills the list in layers: options common to beauty passes first, then either the pass's own
// values or fixed ones with a few replaced. The solver class plays no part, so a tiki, ptg2 or
// orvane solver gets the same names; solverText only influences tikiMode.
void addBeautyOptions(OptionList& options, const tovra_sdk::Node& pass, const String& endingMode, double seconds,
                      u64 targetLevel, const String& engineMode, const String& solverText)
{
    options.add("endingMode", endingMode);
    options.add("renderLevel", text(targetLevel));
    options.add("renderSeconds", text(seconds));
    options.add("writeImgFromLevel", text(in(pass, "saveImage").asInt(true)));
    options.add("writeKfiFromLevel", text(in(pass, "saveKfi").asInt(true)));
    options.add("caustics", in(pass, "caustics").asString(true));
    options.add("causticsComplexity", text(in(pass, "causticsComplexity").asUInt(true)));
    options.add("bouncesDiffuse", text(in(pass, "bouncesDiffuse").asInt(true)));
    options.add("bouncesSpecular", text(in(pass, "bouncesSpecular").asInt(true)));

    // Tested first and left by return, so a pass of this type never gets the fixed values below.
    // An option wanted for both kinds of pass has to be added on both sides.
    if (pass.isTypeOf(String("beautyPassDev"))) {
        const tovra_sdk::Input guiding = in(pass, "guiding");
        // The input is a percentage: 35 gives 0.35, while 250 is held at 1 and -5 at 0.
        const double bias = std::clamp(in(pass, "roulette").asReal(true) * 0.01, 0.0, 1.0);
        options.add("tikiMode", engineMode);
        // Three more than the input: 5 indirect bounces give a path depth of 8, and 0 still gives
        // 3.
        options.add("maxPathDepth", text(in(pass, "indirectBounces").asUInt(true) + 3));
        options.add("roulette.bias", text(bias));
        options.add("treeModeMaxDepth", text(in(pass, "treeModeMaxDepth").asUInt(true)));
        options.add("disableMis", text(in(pass, "disableMis").asBool(true)));
        options.add("uniqueUnion", text(in(pass, "uniqueUnion").asBool(true)));
        options.add("depthImportanceContribution", text(in(pass, "importanceDepth").asUInt(true)));
        options.add("depthRadianceContribution", text(in(pass, "radianceDepth").asUInt(true)));
        options.add("includeRenderInfo", text(in(pass, "includeRenderInfo").asBool(true)));
        options.add("keepOutputFiles", text(in(pass, "keepOutputFiles").asBool(true)));
        options.add("directionalGuiding", guiding[String("directionalLights")].asString(true));
        options.add("dlGuiding", guiding[String("directLighting")].asString(true));
        options.add("rrGuiding", guiding[String("russianRoulette")].asString(true));
        return;
    }

    // For the solver text "dulve" the list holds tikiMode twice, first bpt and then ptmis, and the
    // later entry counts. This branch sends neither roulette.bias nor the three guiding options.
    options.add("tikiMode", String("bpt"));
    if (solverText == "dulve")
        options.add("tikiMode", String("ptmis"));
    options.add("maxPathDepth", String("128"));
    options.add("treeModeMaxDepth", String("2"));
    options.add("disableMis", String("false"));
    options.add("uniqueUnion", String("false"));
    options.add("depthImportanceContribution", String("2"));
    options.add("depthRadianceContribution", String("1"));
    options.add("includeRenderInfo", String("false"));
    options.add("keepOutputFiles", String("false"));
    if (pass.isTypeOf(String("beautyPassDev2"))) {
        // Later options of a name override the earlier ones when applied.
        options.add("tikiMode", engineMode);
        options.add("disableMis", text(in(pass, "disableMis").asBool(true)));
        options.add("uniqueUnion", text(in(pass, "uniqueUnion").asBool(true)));
        options.add("depthImportanceContribution", text(in(pass, "importanceDepth").asUInt(true)));
        options.add("depthRadianceContribution", text(in(pass, "radianceDepth").asUInt(true)));
    }
}

// Compares the node behind the handles, not the name, so two passes that share a name stay
// distinct here. solverByName, in contrast, goes by name alone.
bool samePass(const PassSolver* solver, const tovra_sdk::Node& pass)
{
    return solver->passNode().impl() == pass.impl();
}

} // namespace

// The solver class is chosen only when a solver is made. An existing solver keeps its class, even
// if the pass now names another one, and just receives the fresh options, mode and observers.
PassSolver* Tovra::createSolver(const tovra_sdk::Node& pass, PassSolver* existing)
{
    // On a mismatch the existing solver comes back untouched: it is neither configured nor
    // subscribed, and the caller sees no difference in the result.
    if (existing != nullptr && !samePass(existing, pass)) {
        logError("Attempt to re-initialize solver for pass '%s' with pass '%s'.",
                 existing->passNode().name().buf(), pass.name().buf());
        return existing;
    }
    const tovra_sdk::Node settings = settingsNode();

    PassSolver* solver = existing;
    SolverClass madeAs = SolverClass::orvane;
    OptionList options;
    if (pass.isTypeOf(String("beautyPass"))) {
        // The input is looked up first because a beauty pass need not have it as a string. Without
        // it the mode is empty, which matches no special case below.
        const String engineMode =
            pass.hasInput(String("engineMode"), tovra_sdk::AttrType::String) ? in(pass, "engineMode").asString(true) : String();
        const u64 targetLevel = in(pass, "targetLevel").asUInt(true);
        const double seconds = in(pass, "timeLimit").asReal(true) * 60.0;
        const String solverText = in(pass, "solver").asString(true);
        // The limit is compared after the conversion to seconds: an input of 0.5 becomes 30 and
        // selects timeLimit, while 0 or 0.0001 (0.006 seconds) selects targetNoiseOrLevel.
        const String endingMode(seconds > kTimeLimitThreshold ? "timeLimit" : "targetNoiseOrLevel");

        if (existing == nullptr) {
            // Interactive mode is tested before anything else, so the pass's solver and engineMode
            // inputs do not affect the class: even a "fennic" pass gets an orvane solver.
            if (interactive_.load() != 0) {
                solver = makeSolver(SolverClass::orvane, String("orvane"), true, settings, pass);
            } else if (engineMode == "fennic") {
                // No solver for this mode outside interactive rendering. The options are still
                // gathered, but nothing is configured and the caller gets null without an error
                // message.
                solver = nullptr;
            } else {
                // Any text other than these two, an empty one included, ends up as tiki; "dulve"
                // is one such case.
                madeAs = solverText == "tessimar" ? SolverClass::ptg2
                         : solverText == "orvane" ? SolverClass::orvane
                                                  : SolverClass::tiki;
                solver = makeSolver(madeAs, solverText, false, settings, pass);
            }
            // Only a solver that was really made is recorded. hasSolverOf relies on this entry,
            // and deleteSolver removes it again.
            if (solver != nullptr)
                classes_.emplace_back(solver, madeAs);
        }
        addBeautyOptions(options, pass, endingMode, seconds, targetLevel, engineMode, solverText);
    }

    if (solver != nullptr) {
        SolverSettings made;
        made.options = options.items();
        {
            // Held only for this read and released before the observer lock below is taken;
            // keeping it would reverse the lock order when the caller does not already hold
            // observerMutex_.
            std::lock_guard lock(flagsMutex_);
            made.interactive = interactive_.load() != 0;
        }
        made.delivery = imageDelivery();
        solver->configure(made);
        // createSolvers already holds this mutex when it calls here, reRenderPass does not; the
        // mutex being recursive lets both work.
        std::lock_guard lock(observerMutex_);
        for (TovraObserver* observer : observers_)
            solver->subscribe(observer);
    }
    return solver;
}

bool Tovra::createSolvers()
{
    // Stopped before the observer lock is taken: stopping posts events, and
    // no lock of ours is held while observers run.
    if (!stopAndWait())
        return false;
    // Joined before the observer lock is taken: an observer called from a solver's thread may use
    // subscribe or observers(), which need that lock, and the join would then never end.
    joinSolverThreads();
    // Held to the end, because subscribe and unsubscribe walk solvers_ under this lock and must
    // not meet a half-built array.
    std::lock_guard observerLock(observerMutex_);

    {
        std::lock_guard lock(flagsMutex_);
        if (interactiveChanged_.load() != 0) {
            // No solver survives a change of mode.
            for (PassSolver* solver : solvers_)
                discardSolver(solver, true);
            // Emptied at once, since the pointers are dangling after the loop; with nothing left
            // to keep, the walk below makes every solver anew.
            solvers_.clear();
        }
        interactiveChanged_.exchange(0);
    }

    const tovra_sdk::NodeVector passes = scene_->sdkScene.allPasses();
    if (passes.empty()) {
        logError("There are no render passes.");
        return false;
    }

    std::vector<PassSolver*> kept;
    // solvers_ is rebuilt from empty in pass order. With solvers for B and C and passes A and B, C
    // is discarded, A gets a new solver and B its old one, giving A, B.
    kept.swap(solvers_);
    kept.erase(std::remove_if(kept.begin(), kept.end(),
                              [&](PassSolver* solver) {
                                  if (passes.contains(solver->passNode()))
                                      return false;
                                  discardSolver(solver, false);
                                  return true;
                              }),
               kept.end());

    // Takes flagsMutex_, which is not recursive, so it must not be called while that lock is held.
    // The mode is read afresh each time, as it can be switched during the walk.
    auto interactiveNow = [this] {
        std::lock_guard lock(flagsMutex_);
        return interactive_.load() != 0;
    };
    u64 beautyCount = 0;
    for (const tovra_sdk::Node& pass : passes) {
        const bool beauty = pass.isTypeOf(String("beautyPass"));
        // The same pass listed twice.
        if (std::any_of(solvers_.begin(), solvers_.end(), [&](PassSolver* s) { return samePass(s, pass); })) {
            if (beauty)
                ++beautyCount;
            // In interactive mode the walk ends at the first beauty pass that has a solver, so a
            // second one is never counted and brings no warning.
            if (beautyCount != 0 && interactiveNow())
                break;
            continue;
        }
        auto keptSolver = std::find_if(kept.begin(), kept.end(), [&](PassSolver* s) { return samePass(s, pass); });
        if (keptSolver != kept.end()) {
            PassSolver* solver = *keptSolver;
            // Taken out of kept before reuse: whatever is still in there after the walk is
            // deleted, and this solver would be deleted while listed in solvers_.
            kept.erase(keptSolver);
            createSolver(pass, solver);
            solvers_.push_back(solver);
            if (beauty)
                ++beautyCount;
            if (beautyCount != 0 && interactiveNow())
                break;
            continue;
        }
        PassSolver* made = nullptr;
        if (beauty) {
            // Counted before the solver is made, so a beauty pass that yields none still counts
            // for the messages at the end.
            ++beautyCount;
            made = createSolver(pass, nullptr);
        } else {
            if (interactiveNow())
                continue;
            made = createSolver(pass, nullptr); // makes none for such a pass
        }
        // A null result leaves no gap in the array. In interactive mode the walk then goes on, and
        // a later beauty pass may supply the solver.
        if (made != nullptr) {
            solvers_.push_back(made);
            if (interactiveNow())
                break;
        }
    }
    // Kept solvers the walk did not reach (it ended early).
    for (PassSolver* solver : kept)
        discardSolver(solver, false);

    if (beautyCount > 1)
        logWarning("Rendering more than one beauty pass.");
    else if (beautyCount == 0 && interactiveNow())
        logError("IPR requires at least one beauty pass.");
    return !solvers_.empty();
}

bool Tovra::reRenderPass(const String& passName, u64 sceneHash)
{
    if (!stopAndWait())
        return false;
    const tovra_sdk::Node pass = scene_->sdkScene.findNode(passName);
    PassSolver* old = pass ? solverByName(passName) : nullptr;
    if (old == nullptr) {
        logError("Cannot find solver for pass '%s'.", passName.buf());
        return false;
    }
    // The position is remembered so that the new solver takes the old one's place and the array
    // keeps its pass order.
    const auto at = std::find(solvers_.begin(), solvers_.end(), old);
    const auto index = at - solvers_.begin();
    solvers_.erase(at);
    // Goes straight to deleteSolver, so the old solver's render state is not settled and no
    // warning about an unfinished solver is logged.
    deleteSolver(old);

    PassSolver* made = createSolver(pass, nullptr);
    // On failure the old solver is already gone: the pass stays without one, and the array is one
    // shorter until createSolvers runs again.
    if (made == nullptr) {
        logError("Cannot create solver for pass '%s'.", passName.buf());
        return false;
    }
    solvers_.insert(solvers_.begin() + index, made);
    // The new solver is passed in the list with no beauty solver, even if its pass is one. The
    // scene is used as it stands, without prepareWorld or a new space partition.
    return runner_.start(nullptr, {made}, scene_.get(), sceneHash);
}

} // namespace ox::tovra
