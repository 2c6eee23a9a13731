// A long seeded sequence of a user's edits through MEL against a running
// interactive render of our lit sphere: light values, material colours,
// moves and turns, a checker connected to the ground's colour and broken
// off again, spheres and lights added and deleted, the current frame of an
// animated ground changed, the sphere creator's radius, objects moved into
// other shading groups, another shader connected into the sphere's group,
// and shading groups made, of a whole object or of some of the sphere's
// faces, and deleted; each edit followed by a pump or two of the host's
// timers, so that changes meet the render at every stage. The sequence runs
// in legs: at the end of each, once the render has settled, the render
// view's image agrees, block by block, with a fresh final render of the
// scene saved and opened again, and the next leg renders that saved scene.
// The sequence is printed when an image does not agree, to replay it.

#include <gtest/gtest.h>

#include <maya/MGlobal.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cmath>
#include <cstdlib>
#include <mutex>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "module_fixture.h"
#include "tests/engine/sanitized_build.h"
#include "tovra_host/host.h"
#include "tovra_host/testkit.h"

namespace {

// The fixture, the pump and the view's colours the module tests share.
using namespace module_test;

// The edits in the plain tree; the instrumented trees run a shorter sequence.
constexpr int kEdits = kSanitizedBuild ? 200 : 2000;
// The legs the sequence is cut into, each ended by a comparison: an edit a
// later one happens to export again (a new frame re-exports every
// transform) would hide its own fault from the last image alone.
constexpr int kLegs = kSanitizedBuild ? 2 : 5;

// Mean colour of each of 4 x 3 blocks of the frame (0..1), row-major from
// the bottom row.
std::vector<double> blockMeans(const tovra_host::RenderViewFrame& frame)
{
    constexpr unsigned kColumns = 4, kRows = 3;
    std::vector<double> means;
    const unsigned bw = frame.width / kColumns, bh = frame.height / kRows;
    for (unsigned by = 0; by < kRows; ++by)
        for (unsigned bx = 0; bx < kColumns; ++bx) {
            const std::vector<double> block = regionMean(frame, Region{bx * bw, by * bh, bw, bh});
            means.insert(means.end(), block.begin(), block.end());
        }
    return means;
}

// Blocks whose channels differ from the reference by more than the noise of
// two converged renders allows, as text; empty when all agree.
std::string disagreements(const std::vector<double>& image, const std::vector<double>& reference)
{
    std::ostringstream out;
    for (std::size_t i = 0; i < reference.size(); ++i)
        if (std::abs(image[i] - reference[i]) > 0.08 * reference[i] + 0.01)
            out << "block " << i / 3 << " channel " << i % 3 << ": " << image[i] << " against " << reference[i]
                << "\n";
    return out.str();
}

std::string number(double v)
{
    std::ostringstream out;
    out.precision(4);
    out << v;
    return out.str();
}

// The edits made so far, kept for the report of a failure or a hang.
class History {
public:
    void add(const std::string& statement)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        text_ += statement + "\n";
    }
    std::string text()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return text_;
    }

private:
    std::mutex mutex_;
    std::string text_;
};

// A render that never returns would hang the test without a word: after
// far longer than any run takes, the edits are printed and the test ends.
class Watchdog {
public:
    explicit Watchdog(History& history) : thread_([this, &history] {
        std::unique_lock<std::mutex> lock(mutex_);
        if (!ended_.wait_for(lock, std::chrono::minutes(8), [this] { return done_; })) {
            std::fprintf(stderr, "The interactive render hung; the edits were:\n%s", history.text().c_str());
            std::fflush(stderr);
            std::abort();
        }
    })
    {
    }
    ~Watchdog()
    {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            done_ = true;
        }
        ended_.notify_all();
        thread_.join();
    }

private:
    std::mutex mutex_;
    std::condition_variable ended_;
    bool done_ = false;
    std::thread thread_;
};

// The scene's state as far as the next edit must know it, and the edits.
class EditMaker {
public:
    explicit EditMaker(unsigned seed) : random_(seed) {}

    // The statements of the next edit.
    std::vector<std::string> next()
    {
        for (;;) {
            // Shading groups are made and deleted twice as often as each
            // other kind of edit is made: a deletion shows only where no
            // later edit exports its members again.
            const int kind = pick(0, 18);
            std::vector<std::string> edit = make(kind > 16 ? kind - 2 : kind);
            if (!edit.empty())
                return edit;
        }
    }

    int pick(int low, int high) { return std::uniform_int_distribution<int>(low, high)(random_); }
    double uniform(double low, double high) { return std::uniform_real_distribution<double>(low, high)(random_); }

private:
    std::string colour() { return number(uniform(0.05, 1.0)) + " " + number(uniform(0.05, 1.0)) + " " + number(uniform(0.05, 1.0)); }

    // One channel bright, the others dark: far from the grey of no material.
    std::string vividColour()
    {
        const int bright = pick(0, 2);
        std::string text;
        for (int c = 0; c < 3; ++c)
            text += (c > 0 ? " " : "") + number(c == bright ? uniform(0.6, 1.0) : uniform(0.02, 0.15));
        return text;
    }

    std::vector<std::string> make(int kind)
    {
        switch (kind) {
        case 0: return {"setAttr directionalLightShape1.intensity " + number(uniform(0.5, 4.0))};
        case 1: return {"setAttr directionalLightShape1.color -type float3 " + colour()};
        case 2:
            // A connected colour cannot be set by hand: the sphere's plug-in material instead.
            if (checkerConnected_)
                return {"setAttr tovraPbr1.borderColor -type float3 " + colour()};
            return {"setAttr lambert2.color -type float3 " + colour()};
        case 3: {
            const std::vector<std::string> movable = spheresAndBase();
            const std::string& node = movable[std::size_t(pick(0, int(movable.size()) - 1))];
            return {"setAttr " + node + ".translate " + number(uniform(-2.5, 2.5)) + " " + number(uniform(0.0, 1.0))
                + " " + number(uniform(-2.5, 2.5))};
        }
        case 4:
            if (pick(0, 1) == 0)
                return {"setAttr directionalLight1.rotate " + number(uniform(-75.0, -30.0)) + " "
                    + number(uniform(-60.0, 60.0)) + " 0"};
            return {"setAttr pSphere1.rotate " + number(uniform(-90.0, 90.0)) + " " + number(uniform(0.0, 360.0)) + " 0"};
        case 5: {
            std::vector<std::string> edit;
            if (!checkerMade_) {
                edit.push_back("createNode checker -n groundChecker");
                checkerMade_ = true;
            }
            edit.push_back(std::string(checkerConnected_ ? "disconnectAttr" : "connectAttr")
                + " groundChecker.outColor lambert2.color");
            checkerConnected_ = !checkerConnected_;
            return edit;
        }
        case 6: {
            if (spheres_.size() >= 3)
                return {};
            const std::string name = "ball" + std::to_string(++made_);
            spheres_.push_back(name);
            return {"polySphere -r " + number(uniform(0.3, 0.9)) + " -n " + name,
                "setAttr " + name + ".translate " + number(uniform(-3.0, 3.0)) + " " + number(uniform(0.0, 1.0)) + " "
                    + number(uniform(-3.0, 3.0))};
        }
        case 7: return removeOne(spheres_);
        case 8: {
            if (lights_.size() >= 2)
                return {};
            const std::string name = "fill" + std::to_string(++made_);
            lights_.push_back(name);
            return {"createNode transform -n " + name, "createNode pointLight -n " + name + "Shape -p " + name,
                "setAttr " + name + ".translate " + number(uniform(-3.0, 3.0)) + " " + number(uniform(2.0, 4.0)) + " "
                    + number(uniform(-3.0, 3.0)),
                "setAttr " + name + "Shape.intensity " + number(uniform(0.2, 1.5))};
        }
        case 9: return removeOne(lights_);
        case 10: return {"currentTime " + std::to_string(pick(1, 10))};
        case 11: return {"setAttr polySphere1.radius " + number(uniform(0.6, 1.3))};
        case 12: return {"setAttr tovraPbr1.specularity " + number(uniform(0.0, 1.0))};
        case 13: {
            // An object moved into another shading group.
            std::vector<std::string> groups = {"tovraPbr1SG", "lambert2SG", "initialShadingGroup"};
            groups.insert(groups.end(), groups_.begin(), groups_.end());
            const std::string& group = groups[std::size_t(pick(0, int(groups.size()) - 1))];
            return {"sets -e -forceElement " + group + " " + anyObject()};
        }
        case 14: {
            // The sphere's shading group fed by a green host material, or by its own again.
            std::vector<std::string> edit;
            if (!leafMade_) {
                edit.push_back("createNode lambert -n leaf");
                edit.push_back("setAttr leaf.color -type float3 0.1 0.8 0.1");
                leafMade_ = true;
            }
            edit.push_back(std::string("connectAttr -f ") + (leafShading_ ? "tovraPbr1" : "leaf")
                + ".outColor tovraPbr1SG.surfaceShader");
            leafShading_ = !leafShading_;
            return edit;
        }
        case 15: {
            // A new shading group of a host material, given the whole of an
            // object or some of the sphere's faces.
            if (groups_.size() >= 2)
                return {};
            const std::string name = "paint" + std::to_string(++made_);
            groups_.push_back(name + "SG");
            std::vector<std::string> edit = {"createNode lambert -n " + name,
                "setAttr " + name + ".color -type float3 " + vividColour(),
                "sets -renderable true -noSurfaceShader true -empty -name " + name + "SG",
                "connectAttr " + name + ".outColor " + name + "SG.surfaceShader"};
            if (pick(0, 1) == 0) {
                edit.push_back("sets -e -forceElement " + name + "SG " + anyObject());
            } else {
                const int first = pick(0, kSphereFaces - 1);
                const int last = pick(first, kSphereFaces - 1);
                edit.push_back("sets -e -forceElement " + name + "SG pSphere1.f[" + std::to_string(first) + ":"
                    + std::to_string(last) + "]");
            }
            return edit;
        }
        // A group deleted: its members, whole or by faces, are left in none.
        case 16: return removeOne(groups_);
        default: return {};
        }
    }

    // The faces of our lit sphere's mesh, whatever its radius.
    static constexpr int kSphereFaces = 1200;

    // A sphere, the base sphere or the ground.
    std::string anyObject()
    {
        std::vector<std::string> objects = spheresAndBase();
        objects.push_back("pPlane1");
        return objects[std::size_t(pick(0, int(objects.size()) - 1))];
    }

    std::vector<std::string> spheresAndBase() const
    {
        std::vector<std::string> all = spheres_;
        all.push_back("pSphere1");
        return all;
    }

    std::vector<std::string> removeOne(std::vector<std::string>& names)
    {
        if (names.empty())
            return {};
        const std::size_t i = std::size_t(pick(0, int(names.size()) - 1));
        const std::string name = names[i];
        names.erase(names.begin() + long(i));
        return {"delete " + name};
    }

    std::mt19937 random_;
    bool checkerMade_ = false;
    bool checkerConnected_ = false;
    bool leafMade_ = false;
    bool leafShading_ = false;
    std::vector<std::string> spheres_;
    std::vector<std::string> lights_;
    // The shading groups made, until deleted.
    std::vector<std::string> groups_;
    int made_ = 0;
};

class HostIprRandomEdits : public module_test::LoadedModuleTest {
protected:
    HostIprRandomEdits() : LoadedModuleTest(MGlobal::kInteractive, "tovra_host_ipr_random") {}

    static void run(const std::string& command)
    {
        const MStatus status = tovra_host::runMel(command);
        ASSERT_TRUE(status) << command << "\n" << tovra_host::logText();
    }

    // Started on the scene as it is; its first image is in the view.
    static void startIpr()
    {
        const unsigned before = totalUpdates(tovra_host::renderViewFrames());
        run("tovra -is -c persp -w 64 -h 48");
        run("tovra -irm");
        if (::testing::Test::HasFatalFailure())
            return;
        ASSERT_TRUE(pumpUntil([&] { return totalUpdates(tovra_host::renderViewFrames()) > before; }))
            << tovra_host::logText();
    }

    // The view's image once no new one has come for a while (the render has
    // reached its samples).
    static tovra_host::RenderViewFrame settledFrame()
    {
        unsigned seen = totalUpdates(tovra_host::renderViewFrames());
        auto quietSince = std::chrono::steady_clock::now();
        const bool settled = pumpUntil([&] {
            const unsigned now = totalUpdates(tovra_host::renderViewFrames());
            if (now != seen) {
                seen = now;
                quietSince = std::chrono::steady_clock::now();
            }
            return std::chrono::steady_clock::now() - quietSince > std::chrono::seconds(2);
        });
        EXPECT_TRUE(settled);
        const Frames frames = tovra_host::renderViewFrames();
        return frames.empty() ? tovra_host::RenderViewFrame() : frames.back();
    }
};

TEST_F(HostIprRandomEdits, EachLegOfASeededSequenceOfEditsEndsInTheImageOfAFinalRenderOfItsScene)
{
    openLitSphere();
    if (HasFatalFailure())
        return;
    // The interactive and the final render stop at the same sample count,
    // enough for block means to sit well inside the tolerance.
    for (const std::string& statement :
        {std::string("createNode tovraSettings -n tovraSettings"), std::string("createNode tovraBeautyPass -n beauty1"),
            std::string("connectAttr beauty1.message tovraSettings.beautyPass"),
            std::string("setAttr beauty1.samplesLimit 0.128"),
            "setAttr -type \"string\" tovraSettings.outputDir \"" + folder.string() + "\""}) {
        run(statement);
        if (HasFatalFailure())
            return;
    }
    // The ground sinks from frame 1 to frame 10.
    ASSERT_TRUE(tovra_host::setAnimation("pPlane1.translateY", {{1.0, -1.0}, {10.0, -1.6}}));

    EditMaker edits(20261231u);
    History history;
    const Watchdog watchdog(history);
    const std::string saved = (folder / "edited.ma").string();
    for (int leg = 0; leg < kLegs; ++leg) {
        // A final render ends the interactive render's tracking: the next leg
        // renders the saved scene opened afresh, as a user's next session
        // would.
        if (leg > 0) {
            std::string error;
            ASSERT_TRUE(tovra_host::openSceneFile(saved, &error)) << error << "\n" << tovra_host::logText();
        }
        startIpr();
        if (HasFatalFailure())
            return;
        for (int i = 0; i < kEdits / kLegs; ++i) {
            for (const std::string& statement : edits.next()) {
                history.add(statement);
                const MStatus status = tovra_host::runMel(statement);
                ASSERT_TRUE(status) << "edit " << i << " of leg " << leg + 1 << ": " << statement << "\n"
                                    << tovra_host::logText();
            }
            const int pumps = edits.pick(1, 2);
            for (int p = 0; p < pumps; ++p)
                tovra_host::pumpEvents(0.05);
            // Now and then the engine gets a moment to deliver images between edits.
            if (edits.pick(0, 7) == 0)
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }

        const tovra_host::RenderViewFrame interactive = settledFrame();
        ASSERT_FALSE(interactive.pixels.empty());
        run("tovra -iq");

        // The leg's scene saved and opened again, rendered afresh of the same
        // camera at the view's size.
        std::string error;
        ASSERT_TRUE(tovra_host::saveSceneFile(saved, &error)) << error << "\n" << tovra_host::logText();
        ASSERT_TRUE(tovra_host::openSceneFile(saved, &error)) << error << "\n" << tovra_host::logText();
        history.add("// saved and opened again");
        const unsigned before = totalUpdates(tovra_host::renderViewFrames());
        run("tovra -r -c persp -w " + std::to_string(interactive.width) + " -h " + std::to_string(interactive.height));
        const Frames frames = tovra_host::renderViewFrames();
        ASSERT_GT(totalUpdates(frames), before);
        const tovra_host::RenderViewFrame final = frames.back();
        ASSERT_EQ(final.width, interactive.width);
        ASSERT_EQ(final.height, interactive.height);
        const std::vector<double> reference = blockMeans(final);
        double brightest = 0.0;
        for (double m : reference)
            brightest = std::max(brightest, m);
        EXPECT_GT(brightest, 0.05) << "the scene renders black: nothing is compared";
        // One report of the whole sequence is enough.
        ASSERT_EQ(disagreements(blockMeans(interactive), reference), "")
            << "at the end of leg " << leg + 1 << " of " << kLegs << ", after " << (leg + 1) * (kEdits / kLegs)
            << " edits:\n"
            << history.text() << tovra_host::logText();
    }
    EXPECT_TRUE(tovra_host::threadViolations().empty());
}

} // namespace
