// tovra-host: loads a plug-in module as the animation host does, opens a
// scene file, then runs the session's steps in command-line order (MEL
// statements, turns of the event loop, waits for the render view, swatches,
// the save) and unloads the module again.
//
//   tovra-host MODULE [--interactive] [--open SCENE.ma] [--run-scene-commands] [--render-view-frames PREFIX]
//              [--mel "STATEMENTS" | --pump N | --wait-frames N | --swatch SHADER OUT [SIZE] | --save OUT.ma]...
#include "tovra_host/mel.h"
#include "tovra_host/testkit.h"
#include "tovra_host/viewport.h"

#include <maya/MGlobal.h>
#include <maya/MImage.h>
#include <maya/MSceneMessage.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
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
        "  latest image as PREFIX_0001.png, PREFIX_0002.png, ... after each turn that brought one, in\n"
        "  display colours (sRGB, as the host shows them and as the final render's 8-bit image has\n"
        "  them); a PREFIX ending in .exr writes PREFIX_0001.exr, ... with the linear colours. A\n"
        "  swatch's OUT is encoded the same way: display colours, linear in an .exr.\n"
        "  A scene file runs only the statements the host writes into one; --run-scene-commands lets\n"
        "  its other commands (a plug-in's, such as \"tovra -r\") run as well.\n"
        "  On stdout: each statement's result, what MEL's print writes, the host's messages, each\n"
        "  picture written, and the host's main progress bar as its status line shows it\n"
        "  (\"progress: Rendering scene.png 0%%\"; the interactive host's, when a plug-in drives it),\n"
        "  when it changes: at most four times a second but for a new stage, and its final value as\n"
        "  it ends. On stderr: why a step failed.\n");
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

bool endsWith(const std::string& text, const char* end)
{
    const std::size_t n = std::strlen(end);
    return text.size() > n && text.compare(text.size() - n, n, end) == 0;
}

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
    explicit Session(const Options& options) : options_(options)
    {
        // "ipr.exr" asks for ipr_0001.exr, ... with the linear colours.
        framesStem_ = options.framesPrefix;
        framesLinear_ = endsWith(framesStem_, ".exr");
        if (framesLinear_)
            framesStem_.resize(framesStem_.size() - 4);
    }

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
        const std::size_t logged = tovra_host::capturedLog().size();
        // Each statement's result as it ran, as the host's script editor echoes it.
        const auto echo = [](const std::string& result) {
            if (!result.empty())
                std::printf("%s\n", result.c_str());
        };
        if (!tovra_host::runMelEchoingResults(statements, echo)) {
            std::fprintf(stderr, "tovra-host: MEL failed: %s\n", statements.c_str());
            // The host's reasons, where the user looks for failures.
            const std::vector<tovra_host::LogLine> log = tovra_host::capturedLog();
            for (std::size_t i = logged; i < log.size(); ++i)
                if (log[i].kind == tovra_host::LogLine::Kind::Error)
                    std::fprintf(stderr, "tovra-host: %s\n", log[i].text.c_str());
            ++failures;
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
        char number[16];
        std::snprintf(number, sizeof number, "_%04u", ++writtenFrames_);
        const std::string path = framesStem_ + number + (framesLinear_ ? ".exr" : ".png");
        // The view's pixels run from 0 to 255 for linear 0 to 1.
        if (!writePicture(path, frame.width, frame.height, frame.pixels, 255.0f, framesLinear_))
            return;
        std::printf("render view: %s (%u x %u)\n", path.c_str(), frame.width, frame.height);
    }

    // A picture of linear RGBA pixels (`white` standing for 1), rows bottom
    // up: an ".exr" keeps the linear colours, any other file gets them as the
    // host's screen shows them (its view transform, sRGB, 8 bits).
    bool writePicture(const std::string& path, unsigned width, unsigned height, const std::vector<float>& pixels,
        float white, bool linear)
    {
        MImage picture;
        bool written = false;
        if (linear) {
            std::vector<float> values(pixels.size());
            for (std::size_t i = 0; i < values.size(); ++i)
                values[i] = pixels[i] / white;
            written = picture.create(width, height, 4, MImage::kFloat)
                && picture.setFloatPixels(values.data(), width, height)
                && picture.writeToFile(path.c_str(), "exr");
        } else {
            const std::vector<unsigned char> bytes = tovra_host::displayPixels(pixels, white);
            written = !bytes.empty() && picture.create(width, height, 4, MImage::kByte)
                && picture.setPixels(bytes.data(), width, height) && picture.writeToFile(path.c_str(), "png");
        }
        if (!written) {
            std::fprintf(stderr, "tovra-host: cannot write %s\n", path.c_str());
            ++failures;
        }
        return written;
    }

    // The swatch as the host's material viewer shows it, written once its
    // render settles (or has refined for a while).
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
        if (!writePicture(path, image.width, image.height, image.pixels, 1.0f, endsWith(path, ".exr")))
            return;
        std::printf("swatch: %s (%u x %u)\n", path.c_str(), image.width, image.height);
    }

    const Options& options_;
    std::string framesStem_;
    bool framesLinear_ = false;
    unsigned writtenUpdates_ = 0;
    unsigned writtenFrames_ = 0;
};

// How often at most the status line shows a new state of the main progress bar.
constexpr double kStatusSeconds = 0.25;

// The host's main progress bar as its status line shows it: the bar's text
// and its value, printed to stdout when they change, at most every
// kStatusSeconds. A change that comes sooner waits for the next edit after
// that, or for the bar's end, which prints the last state it had (its final
// value). A new stage is printed at once: the first text of a bar, and a new
// text that starts the bar over from its minimum ("Rendering NAME.png" after
// the export). The plug-in edits the bar through MEL on the main thread,
// where this runs: the renderer's threads never wait for it.
class StatusLine {
public:
    void show(const tovra_host::ProgressBarState& bar)
    {
        if (!bar.active) {
            if (waiting_)
                print(newest_);
            waiting_ = printedAny_ = false;
            previous_ = tovra_host::ProgressBarState();
            return;
        }
        const bool stage = !bar.status.empty()
            && (!printedAny_
                || (bar.status != previous_.status && bar.progress == bar.minValue
                    && previous_.progress > bar.minValue));
        previous_ = bar;
        // A bar just begun, without a text yet, has nothing to say.
        if (!printedAny_ && !stage)
            return;
        if (bar.status == printed_.status && bar.progress == printed_.progress) {
            waiting_ = false;
            return;
        }
        newest_ = bar;
        waiting_ = true;
        if (stage || std::chrono::steady_clock::now() - printedAt_ >= std::chrono::duration<double>(kStatusSeconds))
            print(bar);
    }

private:
    void print(const tovra_host::ProgressBarState& bar)
    {
        const int span = bar.maxValue - bar.minValue;
        const int percent = span > 0 ? (bar.progress - bar.minValue) * 100 / span : 100;
        std::printf("progress: %s%s%d%%\n", bar.status.c_str(), bar.status.empty() ? "" : " ", percent);
        std::fflush(stdout);
        printed_ = bar;
        printedAny_ = true;
        waiting_ = false;
        printedAt_ = std::chrono::steady_clock::now();
    }

    tovra_host::ProgressBarState printed_;
    tovra_host::ProgressBarState newest_;
    tovra_host::ProgressBarState previous_;
    bool printedAny_ = false;
    bool waiting_ = false;
    std::chrono::steady_clock::time_point printedAt_;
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
    // A file grown past the size limit (ulimit -f) fails its write with EFBIG,
    // which the writer reports and cleans up after, instead of ending the
    // session with its temporary file left behind.
    std::signal(SIGXFSZ, SIG_IGN);
    Options options;
    if (!parse(argc, argv, options))
        return usage();

    tovra_host::resetHost();
    tovra_host::setMayaState(options.interactive ? MGlobal::kInteractive : MGlobal::kBatch);
    tovra_host::allowSceneFileCommands(options.runSceneCommands);
    StatusLine statusLine;
    tovra_host::setProgressBarObserver(
        [&statusLine](const tovra_host::ProgressBarState& bar) { statusLine.show(bar); });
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
