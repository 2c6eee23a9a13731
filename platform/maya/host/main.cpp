// tovra-host: loads a plug-in module as the animation host does, opens a
// scene file, then runs the session's steps in command-line order (MEL
// statements, turns of the event loop, waits for the render view, swatches,
// the save) and unloads the module again.
//
//   tovra-host MODULE [--interactive] [--open SCENE.ma] [--run-scene-commands] [--render-view-frames PREFIX]
//              [--mel "STATEMENTS" | --pump N | --wait-frames N | --swatch SHADER OUT [SIZE] | --save OUT.ma]...
#include "tovra_host/testkit.h"
#include "tovra_host/viewport.h"

#include <maya/MGlobal.h>
#include <maya/MImage.h>
#include <maya/MSceneMessage.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <new>
#include <string>
#include <thread>
#include <vector>

namespace {

int usage()
{
    std::fprintf(stderr,
        "usage: tovra-host MODULE [--interactive] [--open SCENE.ma] [--run-scene-commands]\n"
        "                  [--render-view-frames PREFIX]\n"
        "                  [--mel \"STATEMENTS\" | --pump N | --wait-frames N | --swatch SHADER OUT [SIZE]\n"
        "                   | --save OUT.ma]...\n"
        "  The module is loaded first (so that the scene's requirement of its plug-in is met), then the\n"
        "  scene opens, and the other steps run in the order given: statements, N turns of the event loop,\n"
        "  turns until the render view took N more images, a shader's swatch written to OUT, the save.\n"
        "  Without --pump the event loop turns once at the end. --interactive runs the host as a user's\n"
        "  session (a render view, an active 3D view); --render-view-frames writes the render view's\n"
        "  latest image as PREFIX_0001.png, PREFIX_0002.png, ... after each turn that brought one.\n"
        "  A scene file runs only the statements the host writes into one; --run-scene-commands lets\n"
        "  its other commands (a plug-in's, such as \"tovra -r\") run as well.\n");
    return 2;
}

// One step of the session, in the order the command line gives them.
struct Step {
    enum class Kind { Mel, Pump, WaitFrames, Swatch, Save };
    Kind kind;
    std::string text;   // the statements, the shader, the file saved
    std::string output; // the swatch's picture
    long count = 0;     // turns, images, the swatch's size
};

struct Options {
    std::string module;
    bool interactive = false;
    bool runSceneCommands = false;
    std::string openPath;
    std::string framesPrefix;
    std::vector<Step> steps;
    bool pumps = false;
};

bool readCount(const char* text, long low, long high, long& count)
{
    char* end = nullptr;
    count = std::strtol(text, &end, 10);
    return end && end != text && *end == '\0' && count >= low && count <= high;
}

// False on a malformed command line.
bool parse(int argc, char** argv, Options& o)
{
    if (argc < 2 || std::string(argv[1]).rfind("--", 0) == 0)
        return false;
    o.module = argv[1];
    bool saved = false;
    for (int i = 2; i < argc; ++i) {
        const std::string arg = argv[i];
        const bool value = i + 1 < argc;
        if (arg == "--interactive") {
            o.interactive = true;
        } else if (arg == "--run-scene-commands") {
            o.runSceneCommands = true;
        } else if (arg == "--open" && value && o.openPath.empty()) {
            o.openPath = argv[++i];
        } else if (arg == "--render-view-frames" && value && o.framesPrefix.empty()) {
            o.framesPrefix = argv[++i];
        } else if (arg == "--save" && value && !saved) {
            o.steps.push_back({Step::Kind::Save, argv[++i], {}, 0});
            saved = true;
        } else if (arg == "--mel" && value) {
            o.steps.push_back({Step::Kind::Mel, argv[++i], {}, 0});
        } else if ((arg == "--pump" || arg == "--wait-frames") && value) {
            long count = 0;
            if (!readCount(argv[++i], 0, 1000000, count))
                return false;
            o.steps.push_back({arg == "--pump" ? Step::Kind::Pump : Step::Kind::WaitFrames, {}, {}, count});
            o.pumps = o.pumps || arg == "--pump";
        } else if (arg == "--swatch" && i + 2 < argc) {
            Step step{Step::Kind::Swatch, argv[i + 1], argv[i + 2], 64};
            i += 2;
            // The size is optional: a number after the picture's name.
            if (i + 1 < argc && std::string(argv[i + 1]).rfind("--", 0) != 0
                && !readCount(argv[++i], 1, 4096, step.count))
                return false;
            o.steps.push_back(step);
        } else {
            return false;
        }
    }
    return true;
}

// Each turn of the event loop takes as long in real time as on the host's
// clock, so the renderer's threads work meanwhile as they do in the host.
constexpr double kTurnSeconds = 0.1;
// A bound that only keeps a render that never comes from hanging the session.
constexpr long kMostTurns = 1800;
// A swatch that never settles (no sample or time limit) is taken after this
// many of its images.
constexpr std::size_t kSwatchImages = 48;

class Session {
public:
    explicit Session(const Options& options) : options_(options) {}

    int failures = 0;

    void run(const Step& step)
    {
        switch (step.kind) {
        case Step::Kind::Mel:
            runStatements(step.text);
            break;
        case Step::Kind::Pump:
            for (long i = 0; i < step.count; ++i)
                turn();
            break;
        case Step::Kind::WaitFrames:
            waitForFrames(static_cast<unsigned>(step.count));
            break;
        case Step::Kind::Swatch:
            writeSwatch(step.text, step.output, static_cast<unsigned>(step.count));
            break;
        case Step::Kind::Save:
            save(step.text);
            break;
        }
    }

    void turn()
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(kTurnSeconds);
        tovra_host::pumpEvents(kTurnSeconds);
        writeLatestFrame();
        std::this_thread::sleep_until(end);
    }

private:
    void runStatements(const std::string& statements)
    {
        std::string result;
        const std::size_t logged = tovra_host::capturedLog().size();
        if (!tovra_host::runMel(statements, &result)) {
            std::fprintf(stderr, "tovra-host: MEL failed: %s\n", statements.c_str());
            // The host's reasons, where the user looks for failures.
            const std::vector<tovra_host::LogLine> log = tovra_host::capturedLog();
            for (std::size_t i = logged; i < log.size(); ++i)
                if (log[i].kind == tovra_host::LogLine::Kind::Error)
                    std::fprintf(stderr, "tovra-host: %s\n", log[i].text.c_str());
            ++failures;
        } else if (!result.empty()) {
            std::printf("%s\n", result.c_str());
        }
    }

    // Only a scene that opened and took every statement before the save is saved.
    void save(const std::string& path)
    {
        if (failures) {
            std::fprintf(stderr, "tovra-host: %s not saved: a step before the save failed\n", path.c_str());
            return;
        }
        std::string error;
        if (!tovra_host::saveSceneFile(path, &error)) {
            std::fprintf(stderr, "tovra-host: cannot save %s: %s\n", path.c_str(), error.c_str());
            ++failures;
        }
    }

    static unsigned renderViewUpdates()
    {
        unsigned updates = 0;
        for (const tovra_host::RenderViewFrame& frame : tovra_host::renderViewFrames())
            updates += frame.updates;
        return updates;
    }

    void waitForFrames(unsigned more)
    {
        // Only the interactive host has a render view to wait for.
        if (!options_.interactive) {
            std::fprintf(stderr, "tovra-host: the batch host has no render view; --wait-frames needs --interactive\n");
            ++failures;
            return;
        }
        const unsigned wanted = renderViewUpdates() + more;
        for (long i = 0; i < kMostTurns; ++i) {
            if (renderViewUpdates() >= wanted)
                return;
            turn();
        }
        std::fprintf(stderr, "tovra-host: the render view took %u of %u images in %.0f s\n",
            more - (wanted - std::min(wanted, renderViewUpdates())), more, kMostTurns * kTurnSeconds);
        ++failures;
    }

    // The render view's latest image, when it changed since the last written.
    void writeLatestFrame()
    {
        if (options_.framesPrefix.empty())
            return;
        const unsigned updates = renderViewUpdates();
        if (updates == writtenUpdates_)
            return;
        writtenUpdates_ = updates;
        const std::vector<tovra_host::RenderViewFrame> frames = tovra_host::renderViewFrames();
        const tovra_host::RenderViewFrame& frame = frames.back();
        // The view's pixels are display values of 0 to 255, rows bottom up as MImage keeps them.
        std::vector<unsigned char> bytes(frame.pixels.size());
        for (std::size_t i = 0; i < bytes.size(); ++i)
            bytes[i] = static_cast<unsigned char>(std::lround(std::clamp(frame.pixels[i], 0.0f, 255.0f)));
        char number[16];
        std::snprintf(number, sizeof number, "_%04u.png", ++writtenFrames_);
        const std::string path = options_.framesPrefix + number;
        MImage image;
        if (!image.create(frame.width, frame.height, 4, MImage::kByte)
            || !image.setPixels(bytes.data(), frame.width, frame.height) || !image.writeToFile(path.c_str(), "png")) {
            std::fprintf(stderr, "tovra-host: cannot write %s\n", path.c_str());
            ++failures;
            return;
        }
        std::printf("render view: %s (%u x %u)\n", path.c_str(), frame.width, frame.height);
    }

    // The swatch as the host's material viewer shows it, written once its
    // render settles (or has refined for a while): ".exr" keeps the linear
    // colours the renderer hands over, any other picture gets them encoded
    // for display (sRGB), as the viewer shows them.
    void writeSwatch(const std::string& shaderName, const std::string& path, unsigned size)
    {
        const MObject shader = tovra_host::findNode(shaderName);
        if (shader.isNull()) {
            std::fprintf(stderr, "tovra-host: no node named %s for a swatch\n", shaderName.c_str());
            ++failures;
            return;
        }
        tovra_host::SwatchOptions swatch;
        swatch.width = swatch.height = size;
        const MStatus shown = tovra_host::showSwatch(shader, swatch);
        if (!shown) {
            std::fprintf(stderr, "tovra-host: cannot show the swatch of %s: %s\n", shaderName.c_str(),
                shown.errorString().asChar());
            ++failures;
            return;
        }
        tovra_host::SwatchImage image = tovra_host::swatchImage();
        for (long i = 0; i < kMostTurns; ++i) {
            image = tovra_host::swatchImage();
            if (image.updates >= kSwatchImages || (image.updates > 0 && tovra_host::swatchRendererSafeToUnload()))
                break;
            turn();
        }
        tovra_host::closeSwatch();
        if (image.updates == 0) {
            std::fprintf(stderr, "tovra-host: the swatch of %s took no image\n", shaderName.c_str());
            ++failures;
            return;
        }
        const bool linear = path.size() > 4 && path.compare(path.size() - 4, 4, ".exr") == 0;
        MImage picture;
        bool written = false;
        if (linear) {
            written = picture.create(image.width, image.height, 4, MImage::kFloat)
                && picture.setFloatPixels(image.pixels.data(), image.width, image.height)
                && picture.writeToFile(path.c_str(), "exr");
        } else {
            std::vector<unsigned char> bytes(image.pixels.size());
            for (std::size_t i = 0; i < bytes.size(); ++i) {
                const float v = std::clamp(image.pixels[i], 0.0f, 1.0f);
                const float encoded = i % 4 == 3 ? v
                    : v <= 0.0031308f             ? 12.92f * v
                                                  : 1.055f * std::pow(v, 1.0f / 2.4f) - 0.055f;
                bytes[i] = static_cast<unsigned char>(std::lround(encoded * 255.0f));
            }
            written = picture.create(image.width, image.height, 4, MImage::kByte)
                && picture.setPixels(bytes.data(), image.width, image.height)
                && picture.writeToFile(path.c_str(), "png");
        }
        if (!written) {
            std::fprintf(stderr, "tovra-host: cannot write %s\n", path.c_str());
            ++failures;
            return;
        }
        std::printf("swatch: %s (%u x %u)\n", path.c_str(), image.width, image.height);
    }

    const Options& options_;
    unsigned writtenUpdates_ = 0;
    unsigned writtenFrames_ = 0;
};

// The host says it is exiting, the scene goes and the modules unload; what
// a module left behind is a failure.
int shutDown(int failures)
{
    tovra_host::fireSceneMessage(MSceneMessage::kMayaExiting);
    // The scene goes first: the module's nodes cannot outlive its code.
    tovra_host::newScene();
    // Newest first: the modules scene files loaded, then the one given.
    std::string message;
    std::vector<std::string> modules = tovra_host::loadedModules();
    for (auto it = modules.rbegin(); it != modules.rend(); ++it)
        if (!tovra_host::unloadModule(*it, &message)) {
            std::fprintf(stderr, "tovra-host: %s\n", message.c_str());
            return 1;
        }
    for (const tovra_host::LedgerEntry& entry : tovra_host::ledger())
        if (entry.kind != tovra_host::LedgerEntry::Kind::ExtensionAttribute) {
            std::fprintf(stderr, "tovra-host: still registered after unload: %s\n", entry.name.c_str());
            ++failures;
        }
    for (const std::string& call : tovra_host::threadViolations()) {
        std::fprintf(stderr, "tovra-host: called off the main thread: %s\n", call.c_str());
        ++failures;
    }
    return failures ? 1 : 0;
}

} // namespace

static int run(int argc, char** argv)
{
    Options options;
    if (!parse(argc, argv, options))
        return usage();

    tovra_host::resetHost();
    tovra_host::setMayaState(options.interactive ? MGlobal::kInteractive : MGlobal::kBatch);
    tovra_host::allowSceneFileCommands(options.runSceneCommands);
    std::string message;
    if (!tovra_host::loadModule(options.module, &message)) {
        std::fprintf(stderr, "tovra-host: %s\n", message.c_str());
        return 1;
    }
    // A scene's requirement of a plug-in that is not loaded loads it from the plug-in path.
    tovra_host::setPluginLoader(tovra_host::loadPluginFromPath);
    Session session(options);
    bool opened = true;
    if (!options.openPath.empty()) {
        std::string error;
        if (!tovra_host::openSceneFile(options.openPath, &error)) {
            std::fprintf(stderr, "tovra-host: cannot open %s: %s\n", options.openPath.c_str(), error.c_str());
            ++session.failures;
            opened = false;
        }
    }
    // The steps are for the scene opened: without it they would edit another.
    if (opened)
        for (const Step& step : options.steps)
            session.run(step);
    if (!options.pumps)
        session.turn();
    return shutDown(session.failures);
}

// What the system refuses the session (memory, a thread), wherever it is met,
// ends it with the reason and the failure status, never as an abort.
int main(int argc, char** argv)
{
    try {
        return run(argc, argv);
    } catch (const std::bad_alloc&) {
        std::fprintf(stderr, "tovra-host: out of memory\n");
    } catch (const std::exception& e) {
        std::fprintf(stderr, "tovra-host: %s\n", e.what());
    } catch (...) {
        std::fprintf(stderr, "tovra-host: an unknown error\n");
    }
    return 1;
}
