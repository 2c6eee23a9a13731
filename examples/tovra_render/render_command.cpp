// The render command on the public SDK: load, set the pass inputs, start,
// follow progress until the beauty pass (or the whole render) stops, write.

#include "render_command.h"

#include <atomic>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <mutex>
#include <ostream>
#include <sstream>
#include <vector>

#include <unistd.h>

#include <ox/log.h>
#include <ox/math.h>
#include <ox/string.h>

#include <tovra_sdk/engine.h>
#include <tovra_sdk/handles.h>
#include <tovra_sdk/progress.h>

namespace tovra_render {

namespace sdk = ox::tovra_sdk;
using ox::String;

namespace {

// Lock-free, so the signal handler may touch it.
std::atomic<int> g_stopRequests{0};
static_assert(std::atomic<int>::is_always_lock_free);

std::mutex g_terminalMutex;
std::optional<bool> g_terminalOverride;

bool parseUnsigned(const std::string& text, unsigned long long& value)
{
    if (text.empty() || text[0] == '+' || text[0] == '-')
        return false;
    const char* end = text.data() + text.size();
    auto [ptr, ec] = std::from_chars(text.data(), end, value);
    return ec == std::errc() && ptr == end;
}

bool parseInteger(const std::string& text, long long& value)
{
    const char* begin = text.data();
    const char* end = begin + text.size();
    if (begin != end && *begin == '+')
        ++begin;
    auto [ptr, ec] = std::from_chars(begin, end, value);
    return !text.empty() && ec == std::errc() && ptr == end;
}

bool parseReal(const std::string& text, double& value)
{
    if (text.empty())
        return false;
    char* end = nullptr;
    errno = 0;
    value = std::strtod(text.c_str(), &end);
    return errno == 0 && end == text.c_str() + text.size() && std::isfinite(value);
}

// "1:02:03" or "02:03".
std::string clockText(double seconds)
{
    const long long s = seconds > 0 ? static_cast<long long>(seconds + 0.5) : 0;
    char buf[48];
    if (s >= 3600)
        std::snprintf(buf, sizeof buf, "%lld:%02lld:%02lld", s / 3600, (s / 60) % 60, s % 60);
    else
        std::snprintf(buf, sizeof buf, "%02lld:%02lld", s / 60, s % 60);
    return buf;
}

// Collects what the engine reports: its log errors, its error events, the
// latest progress of the beauty pass and the stopped events.
class Listener final : public sdk::EngineObserver {
public:
    explicit Listener(std::string passName) : pass_(std::move(passName)) {}

    void onError(String passName, String error) override
    {
        std::lock_guard<std::mutex> lock(mutex_);
        std::string text = error.buf();
        if (!passName.isEmpty())
            text = std::string(passName.buf()) + ": " + text;
        errors_.push_back(text);
        ++errorEvents_;
    }
    void onProgress(String passName, sdk::Progress progress) override
    {
        if (std::string(passName.buf()) != pass_)
            return;
        std::lock_guard<std::mutex> lock(mutex_);
        progress_ = progress;
        hasProgress_ = true;
    }
    void onStopped(String passName) override
    {
        const std::string name = passName.buf();
        if (!name.empty() && name != pass_)
            return;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            stopped_ = true;
        }
        changed_.notify_all();
    }

    void logged(ox::LogType type, const char* text)
    {
        if (type != ox::LogType::Error || text == nullptr)
            return;
        std::string t = text;
        while (!t.empty() && (t.back() == '\n' || t.back() == '\r'))
            t.pop_back();
        std::lock_guard<std::mutex> lock(mutex_);
        errors_.push_back(t);
    }

    // Waits up to `timeout` for the stop; true once stopped.
    bool waitStopped(std::chrono::milliseconds timeout)
    {
        std::unique_lock<std::mutex> lock(mutex_);
        return changed_.wait_for(lock, timeout, [this] { return stopped_; });
    }

    std::vector<std::string> takeErrors()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        std::vector<std::string> e;
        e.swap(errors_);
        return e;
    }
    int errorEvents()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return errorEvents_;
    }
    bool progress(sdk::Progress& p)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        p = progress_;
        return hasProgress_;
    }
    void setPass(std::string name)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        pass_ = std::move(name);
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::string pass_;
    std::vector<std::string> errors_;
    int errorEvents_ = 0;
    sdk::Progress progress_;
    bool hasProgress_ = false;
    bool stopped_ = false;
};

void logToListener(void* context, ox::LogType type, const char* text)
{
    static_cast<Listener*>(context)->logged(type, text);
}

// Subscribes the listener to the process log for the command's lifetime.
class LogScope {
public:
    explicit LogScope(Listener& l) : listener_(&l)
    {
        ox::subscribeLog(listener_, &logToListener);
        // From here on the log goes to its subscribers alone; what was kept
        // from before is replayed and dropped, it is no business of this run.
        ox::flushStartupMessages();
        l.takeErrors();
    }
    ~LogScope() { ox::unsubscribeLog(listener_); }
    LogScope(const LogScope&) = delete;
    LogScope& operator=(const LogScope&) = delete;

private:
    Listener* listener_;
};

// Prints the collected engine messages; true when there was one.
bool printErrors(Listener& listener, std::ostream& err)
{
    const std::vector<std::string> errors = listener.takeErrors();
    for (const std::string& e : errors)
        err << "tovra-render: " << e << "\n";
    return !errors.empty();
}

// Fails with the engine's messages, or `fallback` when it gave none.
int fail(Listener& listener, std::ostream& err, const std::string& fallback)
{
    if (!printErrors(listener, err))
        err << "tovra-render: " << fallback << "\n";
    return 1;
}

// An error of the command itself, before the engine is involved.
int failPlain(std::ostream& err, const std::string& message)
{
    err << "tovra-render: " << message << "\n";
    return 1;
}

// Why the image cannot be written there; empty when the folder accepts it.
std::string outputProblem(const std::string& output)
{
    namespace fs = std::filesystem;
    fs::path dir = fs::path(output).parent_path();
    if (dir.empty())
        dir = ".";
    std::error_code ec;
    if (fs::is_directory(fs::path(output), ec))
        return "Cannot write image '" + output + "': it is a folder.";
    if (!fs::is_directory(dir, ec))
        return "Cannot write image '" + output + "': folder '" + dir.string() + "' does not exist.";
    if (::access(dir.c_str(), W_OK) != 0)
        return "Cannot write image '" + output + "': folder '" + dir.string() + "' is not writable.";
    return {};
}

ox::u64 bitDepthFor(const std::string& output)
{
    std::string ext = std::filesystem::path(output).extension().string();
    for (char& c : ext)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (ext == ".exr" || ext == ".hdr")
        return 32;
    if (ext == ".tif" || ext == ".tiff")
        return 16;
    return 8;
}

// One progress line: percentage, samples per pixel when known, elapsed and
// remaining time.
std::string progressLine(const sdk::Progress& p, bool known, double elapsed, double samplesLimit)
{
    std::ostringstream line;
    double fraction = known ? p.progress() : 0.0;
    const bool post = known && p.type() == sdk::Progress::Type::Timed && fraction > 1.0;
    if (!(fraction >= 0))
        fraction = 0;
    if (fraction > 1)
        fraction = 1;
    char pct[16];
    std::snprintf(pct, sizeof pct, "%5.1f%%", fraction * 100.0);
    line << pct;
    if (samplesLimit > 0)
        line << "  " << static_cast<long long>(std::floor(fraction * samplesLimit + 1e-9)) << "/"
             << static_cast<long long>(samplesLimit) << " spp";
    line << "  elapsed " << clockText(elapsed);
    if (post) {
        line << "  post-processing";
    } else if (known && p.type() == sdk::Progress::Type::Level &&
               p.remainingEnd() != sdk::ProgressRecord::unavailable) {
        line << "  remaining " << clockText(double(p.remainingEnd()));
    } else if (fraction > 0.0005) {
        line << "  remaining " << clockText(elapsed * (1.0 - fraction) / fraction);
    } else {
        line << "  remaining ?";
    }
    return line.str();
}

} // namespace

std::string usage(const std::string& program)
{
    return "usage: " + program +
           " SCENE [-o IMAGE] [--spp N] [--time SECONDS] [--threads N] [--resolution WxH]\n"
           "  SCENE              scene file to render\n"
           "  -o IMAGE           image to write (default: the scene's name with .png, here)\n"
           "  --spp N            samples per pixel (1 to 99999)\n"
           "  --time SECONDS     time limit of the render\n"
           "  --threads N        render threads (0: all; negative: all but that many)\n"
           "  --resolution WxH   image size in pixels (32 to 100000 each)\n"
           "Ctrl-C stops the render and writes the image so far; a second Ctrl-C aborts.\n";
}

std::string defaultOutput(const std::string& scenePath)
{
    std::string stem = std::filesystem::path(scenePath).stem().string();
    if (stem.empty())
        stem = "render";
    return stem + ".png";
}

bool parseArguments(int argc, const char* const* argv, Options& options, std::string& error)
{
    options = Options();
    bool haveScene = false;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i] != nullptr ? argv[i] : "";
        std::string value;
        bool inlineValue = false;
        if (arg.size() > 2 && arg.compare(0, 2, "--") == 0) {
            const size_t eq = arg.find('=');
            if (eq != std::string::npos) {
                value = arg.substr(eq + 1);
                arg = arg.substr(0, eq);
                inlineValue = true;
            }
        }
        const bool takesValue =
            arg == "-o" || arg == "--output" || arg == "--spp" || arg == "--time" || arg == "--threads" ||
            arg == "--resolution";
        if (!takesValue) {
            if (inlineValue || (!arg.empty() && arg[0] == '-' && arg != "-")) {
                error = "unknown option '" + std::string(argv[i]) + "'";
                return false;
            }
            if (haveScene) {
                error = "more than one scene given ('" + options.scene + "' and '" + arg + "')";
                return false;
            }
            if (arg.empty()) {
                error = "empty scene path";
                return false;
            }
            options.scene = arg;
            haveScene = true;
            continue;
        }
        if (!inlineValue) {
            if (i + 1 >= argc) {
                error = "option '" + arg + "' needs a value";
                return false;
            }
            value = argv[++i];
        }
        if (arg == "-o" || arg == "--output") {
            if (value.empty()) {
                error = "empty image path";
                return false;
            }
            options.output = value;
        } else if (arg == "--spp") {
            unsigned long long n = 0;
            if (!parseUnsigned(value, n) || n < 1 || n > 99999) {
                error = "--spp needs a whole number from 1 to 99999, not '" + value + "'";
                return false;
            }
            options.samples = double(n);
        } else if (arg == "--time") {
            double s = 0;
            if (!parseReal(value, s) || s <= 0) {
                error = "--time needs a positive number of seconds, not '" + value + "'";
                return false;
            }
            options.seconds = s;
        } else if (arg == "--threads") {
            long long n = 0;
            if (!parseInteger(value, n) || n < -1024 || n > 1024) {
                error = "--threads needs a whole number from -1024 to 1024, not '" + value + "'";
                return false;
            }
            options.threads = static_cast<long>(n);
        } else {
            const size_t x = value.find_first_of("xX");
            unsigned long long w = 0;
            unsigned long long h = 0;
            if (x == std::string::npos || !parseUnsigned(value.substr(0, x), w) ||
                !parseUnsigned(value.substr(x + 1), h) || w < 32 || h < 32 || w > 100000 || h > 100000) {
                error = "--resolution needs WxH with each from 32 to 100000, not '" + value + "'";
                return false;
            }
            options.width = static_cast<unsigned>(w);
            options.height = static_cast<unsigned>(h);
        }
    }
    if (!haveScene) {
        error = "no scene given";
        return false;
    }
    return true;
}

void requestStop()
{
    g_stopRequests.fetch_add(1);
}

namespace {
extern "C" void onInterrupt(int)
{
    // After the abort request a third Ctrl-C ends the process outright.
    if (g_stopRequests.fetch_add(1) >= 1)
        std::signal(SIGINT, SIG_DFL);
}
} // namespace

void installInterruptHandler()
{
    struct sigaction action {};
    action.sa_handler = &onInterrupt;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGINT, &action, nullptr);
}

void setTerminalOverride(std::optional<bool> terminal)
{
    std::lock_guard<std::mutex> lock(g_terminalMutex);
    g_terminalOverride = terminal;
}

int renderCommand(int argc, char** argv, std::ostream& out, std::ostream& err)
{
    const std::string program = "tovra-render";
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i] != nullptr ? argv[i] : "";
        if (a == "-h" || a == "--help") {
            out << usage(program);
            return 0;
        }
    }
    Options options;
    std::string parseError;
    if (!parseArguments(argc, argv, options, parseError)) {
        err << program << ": " << parseError << "\n" << usage(program);
        return 2;
    }
    g_stopRequests.store(0);

    bool terminal = false;
    {
        std::lock_guard<std::mutex> lock(g_terminalMutex);
        terminal = g_terminalOverride ? *g_terminalOverride : (&out == &std::cout && ::isatty(STDOUT_FILENO) != 0);
    }

    std::error_code ec;
    if (!std::filesystem::exists(options.scene, ec))
        return failPlain(err, "Scene file '" + options.scene + "' does not exist.");
    if (std::filesystem::is_directory(options.scene, ec))
        return failPlain(err, "Scene '" + options.scene + "' is a folder, not a scene file.");
    const std::string output = options.output.empty() ? defaultOutput(options.scene) : options.output;
    const std::string problem = outputProblem(output);
    if (!problem.empty())
        return failPlain(err, problem);

    Listener listener{std::string()};
    LogScope logScope(listener);
    sdk::Engine engine;
    engine.subscribe(&listener);
    // Unsubscribes before the listener goes, whatever path returns.
    struct Unsubscribe {
        sdk::Engine& engine;
        Listener* listener;
        ~Unsubscribe()
        {
            engine.stop(true, false);
            engine.unsubscribe(listener);
        }
    } unsubscribe{engine, &listener};

    if (!engine.loadScene(String(options.scene.c_str())))
        return fail(listener, err, "Cannot read scene '" + options.scene + "'.");
    sdk::Scene scene = engine.scene();
    sdk::Node pass = scene.beautyPass();
    if (!pass)
        return fail(listener, err, "The scene '" + options.scene + "' has no beauty pass.");
    const std::string passName = pass.name().buf();
    listener.setPass(passName);

    // The options land on the scene's nodes before the start reads them.
    // The pass counts its samples limit in thousands of samples per pixel.
    if (options.samples && !pass[String("samplesLimit")].set(*options.samples / 1000.0))
        return fail(listener, err, "Cannot set the beauty pass's samples limit.");
    if (options.seconds && !pass[String("timeLimit")].set(*options.seconds / 60.0))
        return fail(listener, err, "Cannot set the beauty pass's time limit.");
    if (options.threads) {
        sdk::Node settings = scene.settings(true);
        if (!settings || !settings[String("threads")].set(static_cast<ox::i64>(*options.threads)))
            return fail(listener, err, "Cannot set the number of render threads.");
    }
    if (options.width) {
        sdk::Node camera = scene.camera();
        if (!camera)
            return fail(listener, err, "No active camera found in the scene.");
        if (!camera[String("resolution")].set(ox::math::VecT<2, double>(double(*options.width), double(*options.height))))
            return fail(listener, err, "Cannot set the camera's resolution.");
    }
    const double samplesLimit = pass[String("samplesLimit")].asReal(true) * 1000.0;

    // Messages logged while loading are the engine's business unless it fails.
    listener.takeErrors();
    if (!engine.start())
        return fail(listener, err, "The render could not be started.");

    using Clock = std::chrono::steady_clock;
    const Clock::time_point begin = Clock::now();
    Clock::time_point lastLine = begin - std::chrono::seconds(2);
    std::string lastText;
    bool linePending = false;
    int handledStops = 0;
    bool aborted = false;
    for (;;) {
        const bool stopped = listener.waitStopped(std::chrono::milliseconds(100));
        const int requests = g_stopRequests.load();
        if (!stopped && requests > handledStops) {
            if (handledStops == 0) {
                if (linePending)
                    out << "\n";
                linePending = false;
                out << "Stopping: the image so far will be written (Ctrl-C again aborts)." << std::endl;
                engine.stop(false, false);
            }
            if (requests >= 2 && !aborted) {
                aborted = true;
                out << "Aborting." << std::endl;
                engine.abort(false);
            }
            handledStops = requests;
        }
        for (const std::string& e : listener.takeErrors()) {
            if (linePending)
                out << "\n";
            linePending = false;
            err << program << ": " << e << "\n";
        }

        const Clock::time_point now = Clock::now();
        const double elapsed = std::chrono::duration<double>(now - begin).count();
        sdk::Progress p;
        const bool known = listener.progress(p);
        const std::string text = progressLine(p, known, elapsed, samplesLimit);
        if (terminal) {
            out << "\r" << text << "   " << std::flush;
            linePending = true;
        } else if ((now - lastLine >= std::chrono::seconds(1) && text != lastText) || stopped) {
            // The closing line always shows where the render ended.
            out << text << "\n" << std::flush;
            lastLine = now;
            lastText = text;
        }
        if (stopped)
            break;
    }
    if (linePending)
        out << "\n";

    // A second request that came as the render ended still means "abort".
    if (!aborted && g_stopRequests.load() >= 2)
        aborted = true;
    if (aborted) {
        err << program << ": render aborted; no image written.\n";
        return 130;
    }
    if (!engine.writeImage(String(passName.c_str()), String(output.c_str()), bitDepthFor(output), String()))
        return fail(listener, err, "Cannot write image '" + output + "'.");
    if (printErrors(listener, err) || listener.errorEvents() > 0)
        return 1;
    out << "Wrote " << output << "\n";
    return 0;
}

} // namespace tovra_render
