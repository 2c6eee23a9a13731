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
#include <ctime>
#include <filesystem>
#include <iostream>
#include <mutex>
#include <ostream>
#include <set>
#include <sstream>
#include <system_error>
#include <thread>
#include <vector>

#include <unistd.h>

#include <OpenImageIO/imageio.h>

#include <ox/fs.h>
#include <ox/log.h>
#include <ox/math.h>
#include <ox/string.h>

#include <tovra_sdk/color_config.h>
#include <tovra_sdk/declared_range.h>
#include <tovra_sdk/engine.h>
#include <tovra_sdk/handles.h>
#include <tovra_sdk/interfaces/iinput.h>
#include <tovra_sdk/progress.h>

#include "scene_outputs.h"

namespace tovra_render {

namespace sdk = ox::tovra_sdk;
using ox::String;

namespace {

// Lock-free, so the signal handler may touch them.
std::atomic<int> g_stopRequests{0};
static_assert(std::atomic<int>::is_always_lock_free);
// The requests the command has acted on, and when it last did (monotonic
// nanoseconds): a signal counts as a further request only after that.
std::atomic<int> g_actedOnRequests{0};
std::atomic<long long> g_actedAtNanoseconds{0};
static_assert(std::atomic<long long>::is_always_lock_free);

// `timeout`, a service manager or a batch scheduler signal the command and
// then its process group, so one stop arrives as two signals in a moment;
// a repeat counts as a further request only once the command has said what
// it does about the last one and this long has passed since.
constexpr long long kRepeatedSignalNanoseconds = 1000000000;

// The monotonic clock, which a signal handler may read.
long long monotonicNanoseconds()
{
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<long long>(now.tv_sec) * 1000000000 + now.tv_nsec;
}

// Records that the command has acted on `requests` requests, now.
void actedOn(int requests)
{
    g_actedAtNanoseconds.store(monotonicNanoseconds());
    g_actedOnRequests.store(requests);
}

// The signals that ask the command to stop: Ctrl-C, a terminating system and
// a closed terminal all mean "stop and keep what was rendered".
constexpr int kStopSignals[] = {SIGINT, SIGTERM, SIGHUP};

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

// The status of a command that ended on a stop request with nothing written.
constexpr int kStoppedStatus = 130;

// Whole numbers beyond this are not counts a render reaches; they are shown
// as none rather than converted past what an integer holds.
constexpr double kLargestCount = 1e15;

// "1:02:03" or "02:03".
std::string clockText(double seconds)
{
    const long long s = seconds > 0 ? static_cast<long long>(std::min(seconds, kLargestCount) + 0.5) : 0;
    char buf[48];
    if (s >= 3600)
        std::snprintf(buf, sizeof buf, "%lld:%02lld:%02lld", s / 3600, (s / 60) % 60, s % 60);
    else
        std::snprintf(buf, sizeof buf, "%02lld:%02lld", s / 60, s % 60);
    return buf;
}

// "950", "12.3 k", "4.56 M", "1.20 G".
std::string rateText(double perSecond)
{
    char buf[48];
    if (!(perSecond >= 0) || !std::isfinite(perSecond))
        perSecond = 0;
    if (perSecond < 1e3)
        std::snprintf(buf, sizeof buf, "%.0f", perSecond);
    else if (perSecond < 1e6)
        std::snprintf(buf, sizeof buf, "%.3g k", perSecond / 1e3);
    else if (perSecond < 1e9)
        std::snprintf(buf, sizeof buf, "%.3g M", perSecond / 1e6);
    else
        std::snprintf(buf, sizeof buf, "%.3g G", perSecond / 1e9);
    return buf;
}

std::string lowerExtension(const std::string& path)
{
    std::string ext = std::filesystem::path(path).extension().string();
    for (char& c : ext)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return ext;
}

// The formats the engine's image writer knows, by extension.
constexpr const char* kImageExtensions[] = {".png", ".jpg", ".bmp", ".tga", ".tif", ".iff", ".dpx", ".exr", ".hdr"};

bool isFloatFormat(const std::string& ext)
{
    return ext == ".exr" || ext == ".hdr";
}

// A message the engine logged, or an error event it sent.
struct Message {
    bool error = true;
    std::string text;
};

// Collects what the engine reports: its log warnings and errors, its error
// events, the latest progress of the beauty pass and the stopped events.
class Listener final : public sdk::EngineObserver {
public:
    explicit Listener(std::string passName) : pass_(std::move(passName)) {}

    void onError(String passName, String error) override
    {
        std::lock_guard<std::mutex> lock(mutex_);
        ++errorEvents_;
        ++errors_;
        // The engine logs the error it sends as well: it is said once.
        const std::string said = error.buf();
        if (given_.count(said) != 0)
            return;
        for (const Message& message : messages_)
            if (message.text == said)
                return;
        std::string text = said;
        if (!passName.isEmpty())
            text = std::string(passName.buf()) + ": " + text;
        messages_.push_back({true, text});
    }
    void onStarted(String passName) override
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (std::string(passName.buf()) == pass_)
            began_.store(true);
    }
    void onProgress(String passName, sdk::Progress progress) override
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (std::string(passName.buf()) != pass_)
            return;
        progress_ = progress;
        hasProgress_ = true;
        began_.store(true);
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
        if ((type != ox::LogType::Error && type != ox::LogType::Warning) || text == nullptr)
            return;
        std::string t = text;
        while (!t.empty() && (t.back() == '\n' || t.back() == '\r'))
            t.pop_back();
        if (t.empty())
            return;
        const bool error = type == ox::LogType::Error;
        std::lock_guard<std::mutex> lock(mutex_);
        messages_.push_back({error, t});
        if (error)
            ++errors_;
    }

    // Waits up to `timeout` for the stop; true once stopped.
    bool waitStopped(std::chrono::milliseconds timeout)
    {
        std::unique_lock<std::mutex> lock(mutex_);
        return changed_.wait_for(lock, timeout, [this] { return stopped_; });
    }

    // A message to give that was not given before.
    bool hasMessages()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        for (const Message& message : messages_)
            if (given_.count(message.text) == 0)
                return true;
        return false;
    }
    // The messages not taken yet; one the engine repeats word for word
    // (a node met twice) is given once.
    std::vector<Message> takeMessages()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        std::vector<Message> m;
        for (Message& message : messages_)
            if (given_.insert(message.text).second)
                m.push_back(std::move(message));
        messages_.clear();
        return m;
    }
    // Errors logged or sent since the listener began (taken or not).
    int errors()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return errors_;
    }
    void forgetErrors()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        messages_.clear();
        errors_ = 0;
        errorEvents_ = 0;
    }
    // Error events the engine sent: a render that failed says so with one.
    int errorEvents()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return errorEvents_;
    }
    // Drops the messages not taken yet.
    void dropMessages()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        messages_.clear();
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
    // Whether the beauty pass's solver has begun to render.
    bool began() const { return began_.load(); }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::string pass_;
    std::vector<Message> messages_;
    std::set<std::string> given_;
    int errors_ = 0;
    int errorEvents_ = 0;
    sdk::Progress progress_;
    bool hasProgress_ = false;
    bool stopped_ = false;
    std::atomic<bool> began_{false};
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
        l.forgetErrors();
    }
    ~LogScope() { ox::unsubscribeLog(listener_); }
    LogScope(const LogScope&) = delete;
    LogScope& operator=(const LogScope&) = delete;

private:
    Listener* listener_;
};

// Prints the engine's messages collected so far; the number of errors among them.
int printMessages(Listener& listener, std::ostream& err)
{
    int errors = 0;
    for (const Message& m : listener.takeMessages()) {
        err << "tovra-render: " << (m.error ? "" : "warning: ") << m.text << "\n";
        errors += m.error ? 1 : 0;
    }
    return errors;
}

// Fails with the engine's messages, and `fallback` when they hold no error.
int fail(Listener& listener, std::ostream& err, const std::string& fallback)
{
    if (printMessages(listener, err) == 0)
        err << "tovra-render: " << fallback << "\n";
    return 1;
}

// An error of the command itself, before the engine is involved.
int failPlain(std::ostream& err, const std::string& message)
{
    err << "tovra-render: " << message << "\n";
    return 1;
}

// What is wrong with the image path, or empty when an image can be written
// there: checked before anything is rendered.
std::string outputProblem(const std::string& output)
{
    namespace fs = std::filesystem;
    const std::string what = "Cannot write image '" + output + "': ";
    const fs::path path(output);
    std::error_code ec;
    const fs::file_status status = fs::status(path, ec);
    if (fs::is_directory(status))
        return what + "it is a folder.";
    // The rule of every file the product writes: no device, FIFO or system
    // folder, a link through to a regular file.
    if (const String problem = ox::fs::writeTargetProblem(String(output.c_str())); !problem.isEmpty())
        return what + problem.buf() + ".";
    if (path.filename().empty() || path.filename() == "." || path.filename() == "..")
        return what + "no file name.";
    const std::string ext = lowerExtension(output);
    std::string known;
    for (const char* e : kImageExtensions)
        known += std::string(known.empty() ? "" : " ") + e;
    if (ext.empty() || ext == ".")
        return what + "no extension to tell the image format (one of " + known + ").";
    bool listed = false;
    for (const char* e : kImageExtensions)
        listed = listed || ext == e;
    if (!listed)
        return what + "unknown image format '" + ext + "' (use one of " + known + ").";
    // The library must be able to write it too; asking creates no file.
    if (!OIIO::ImageOutput::create(output)) {
        (void)OIIO::geterror();
        return what + "the format '" + ext + "' cannot be written here.";
    }
    fs::path dir = path.parent_path();
    if (dir.empty())
        dir = ".";
    if (!fs::is_directory(dir, ec))
        return what + "folder '" + dir.string() + "' does not exist.";
    if (::access(dir.c_str(), W_OK | X_OK) != 0)
        return what + "folder '" + dir.string() + "' is not writable.";
    return {};
}

// The input's value held to the range its definition declares, its default
// when it is not a number; a changed value is said (in the words the engine
// uses for its own inputs) and set back, so the engine reads the same.
double heldToDeclared(sdk::Input input)
{
    const double v = input.asReal(true);
    sdk::interfaces::IInput* in = input.impl();
    if (in == nullptr)
        return std::isfinite(v) ? v : 0.0;
    String what;
    const double r = sdk::withinDeclaredRange(v, sdk::declaredRangeOf(in), what);
    if (!what.isEmpty()) {
        const sdk::Node node = input.node();
        ox::logWarning("Node '%s', input '%s': %s", node ? node.name().buf() : "", input.name().buf(), what.buf());
        input.set(r);
    }
    return r;
}

// The pass's samples limit, in thousands of samples per pixel, for `samples`
// per pixel: the engine truncates a thousand times the setting, and N / 1000
// can come back as just below N (1001 would render 1000), so the least value
// that comes back as N is set.
double samplesLimitSetting(double samples)
{
    double setting = samples / 1000.0;
    if (std::floor(setting * 1000.0) < samples)
        setting = std::nextafter(setting, HUGE_VAL);
    return setting;
}

// Ends the process, with its message, when a stop is asked for while the
// command waits for the engine before anything is rendered: loading a scene
// or preparing its render can take long and does not look for requests
// itself, and ending there loses nothing. Only a command that ends the
// process anyway watches; one that returns looks at the requests after each
// wait instead.
class StopWhileWaiting {
public:
    StopWhileWaiting(bool active, std::ostream& err, const Listener& listener) : err_(err), listener_(listener)
    {
        // Without a thread to spare the watch is left out: the command still
        // looks at the requests after each wait, only later.
        if (active) {
            try {
                thread_ = std::thread([this] { watch(); });
            } catch (const std::system_error&) {
            }
        }
    }
    ~StopWhileWaiting()
    {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            done_ = true;
        }
        changed_.notify_all();
        if (thread_.joinable())
            thread_.join();
    }
    StopWhileWaiting(const StopWhileWaiting&) = delete;
    StopWhileWaiting& operator=(const StopWhileWaiting&) = delete;

    // What the command says when it ends on such a request.
    static const char* stoppedMessage() { return "render aborted before it began; no image written."; }

    // Around a wait for the engine: the watch may end the process only then,
    // when this thread writes nothing.
    void enter()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        waiting_ = true;
    }
    void leave()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        waiting_ = false;
    }

private:
    void watch()
    {
        std::unique_lock<std::mutex> lock(mutex_);
        while (!done_) {
            // A signal handler cannot wake a thread: the requests are looked at often.
            changed_.wait_for(lock, std::chrono::milliseconds(20));
            if (waiting_ && g_stopRequests.load() > 0 && !listener_.began()) {
                err_ << "tovra-render: " << stoppedMessage() << "\n";
                err_.flush();
                std::fflush(nullptr);
                std::_Exit(kStoppedStatus);
            }
        }
    }

    std::ostream& err_;
    const Listener& listener_;
    std::mutex mutex_;
    std::condition_variable changed_;
    bool waiting_ = false;
    bool done_ = false;
    std::thread thread_;
};

// The path handed to the engine: a bare file name is in the current folder.
std::string enginePath(const std::string& output)
{
    if (std::filesystem::path(output).parent_path().empty())
        return "./" + output;
    return output;
}

ox::u64 bitDepthFor(const std::string& output)
{
    const std::string ext = lowerExtension(output);
    if (isFloatFormat(ext))
        return 32;
    if (ext == ".tif")
        return 16;
    return 8;
}

// Sets whether render threads lower their priority, and puts it back.
class PriorityScope {
public:
    explicit PriorityScope(bool low) : saved_(sdk::Engine::lowRenderPriority())
    {
        sdk::Engine::setLowRenderPriority(low);
    }
    ~PriorityScope() { sdk::Engine::setLowRenderPriority(saved_); }
    PriorityScope(const PriorityScope&) = delete;
    PriorityScope& operator=(const PriorityScope&) = delete;

private:
    bool saved_;
};

} // namespace

ProgressLine::ProgressLine(double samplesLimit, double secondsLimit)
    : samplesLimit_(samplesLimit), secondsLimit_(secondsLimit)
{
}

void ProgressLine::update(const ox::tovra_sdk::Progress& p, bool stopRequested)
{
    const double value = p.progress();
    post_ = false;
    if (p.type() == sdk::Progress::Type::Timed && value > 1.0) {
        post_ = true; // developing or denoising the image
    } else if (value >= 0 && value <= 1 && !(stopRequested && value >= 1.0)) {
        fraction_ = std::max(fraction_, value);
        if (p.type() == sdk::Progress::Type::Level && p.remainingEnd() != sdk::ProgressRecord::unavailable)
            levelRemaining_ = double(p.remainingEnd());
    }
    const sdk::RenderCounts c = p.counts();
    if (c.counted) {
        counted_ = true;
        samplesPerPixel_ = std::max(samplesPerPixel_, c.samplesPerPixel);
        samples_ = c.samples;
        rays_ = c.rays;
        seconds_ = c.seconds;
        // The render ends at its time limit or its samples limit, whichever
        // comes first; the engine's fraction counts the samples alone then.
        if (secondsLimit_ > 0 && !stopRequested && !post_)
            fraction_ = std::max(fraction_, std::min(c.seconds / secondsLimit_, 0.999));
    }
}

std::string ProgressLine::line(double elapsed, bool stopped) const
{
    std::ostringstream line;
    char pct[16];
    std::snprintf(pct, sizeof pct, "%5.1f%%", fraction_ * 100.0);
    line << pct;
    if (counted_) {
        line << "  " << static_cast<long long>(std::floor(std::min(samplesPerPixel_, kLargestCount) + 1e-9));
        if (samplesLimit_ > 0 && samplesLimit_ <= kLargestCount)
            line << "/" << static_cast<long long>(samplesLimit_);
        line << " spp";
    }
    line << "  elapsed " << clockText(elapsed);
    if (stopped) {
        line << "  stopped";
    } else if (post_) {
        line << "  post-processing";
    } else if (fraction_ >= 1.0) {
        line << "  remaining " << clockText(0);
    } else {
        double left = -1;
        if (levelRemaining_ >= 0)
            left = levelRemaining_;
        else if (fraction_ > 0.0005)
            left = elapsed * (1.0 - fraction_) / fraction_;
        if (secondsLimit_ > 0) {
            const double rendered = counted_ ? seconds_ : elapsed;
            const double toLimit = std::max(0.0, secondsLimit_ - rendered);
            left = left < 0 ? toLimit : std::min(left, toLimit);
        }
        line << "  remaining " << (left < 0 ? std::string("?") : clockText(left));
    }
    return line.str();
}

std::string ProgressLine::summary(double elapsed) const
{
    std::ostringstream line;
    line << "Rendered";
    if (counted_)
        line << " " << static_cast<long long>(std::floor(std::min(samplesPerPixel_, kLargestCount) + 1e-9)) << " spp";
    line << " in " << clockText(elapsed);
    if (counted_ && seconds_ > 0) {
        line << " (" << rateText(double(samples_) / seconds_) << " samples/s";
        // The tile solvers count no rays.
        if (rays_ > 0)
            line << ", " << rateText(double(rays_) / seconds_) << " rays/s";
        line << ")";
    }
    line << ".";
    return line.str();
}

std::string timeLimitText(double seconds)
{
    return "Time limit " + clockText(seconds) +
           ", preparing the render and its lens effects included; reading the scene, denoising the final image"
           " and writing it come on top, and the first pass over every pixel always runs to its end.";
}

std::string rewrittenLine(const std::string& text, std::size_t& shown)
{
    std::string line = "\r" + text;
    if (shown > text.size())
        line.append(shown - text.size(), ' ');
    shown = text.size();
    return line;
}

long threadLimit()
{
    const unsigned processors = std::thread::hardware_concurrency();
    return 4L * long(processors > 0 ? processors : 1);
}

std::string usage(const std::string& program)
{
    return "usage: " + program +
           " SCENE [-o IMAGE] [--spp N] [--time SECONDS] [--threads N] [--resolution WxH]\n"
           "       [--low-priority] [--scene-outputs DIR]\n"
           "  SCENE              scene file to render\n"
           "  -o IMAGE           image to write (default: the scene's name with .png, here);\n"
           "                     the extension gives the format: .png .jpg .bmp .tga .tif\n"
           "                     .iff .dpx, or .exr .hdr for scene-linear floats, unclamped\n"
           "  --spp N            samples per pixel (1 to 99999)\n"
           "  --time SECONDS     time limit of the render\n"
           "  --threads N        render threads (0: all; negative: all but that many;\n"
           "                     at most " + std::to_string(threadLimit()) + ", 4 per processor)\n"
           "  --resolution WxH   image size in pixels (32 to 100000 each)\n"
           "  --low-priority     render below the priority the command runs at\n"
           "  --scene-outputs DIR\n"
           "                     let the scene write its own files (pass images, render\n"
           "                     state) into folder DIR, made when missing; a folder the\n"
           "                     scene names outside DIR is refused with a warning.\n"
           "                     Without it the command writes only the image above.\n"
           "Ctrl-C (or SIGTERM, SIGHUP) stops the render and writes the image so far;\n"
           "a second one, a second or more after \"Stopping\" is shown, aborts (one\n"
           "repeated at once, as timeout and process-group stops send it, is the same\n"
           "stop). Before the render begins (the scene loading, the render being\n"
           "prepared) it ends the command at once, writing nothing.\n"
           "Warnings and errors go to the error stream.\n"
           "Exit status: 0 image written; 1 failed, no image written; 2 usage error;\n"
           "3 image written but errors were reported; 130 aborted, or stopped before\n"
           "the render began.\n";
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
        if (arg == "--low-priority" && !inlineValue) {
            options.lowPriority = true;
            continue;
        }
        const bool takesValue = arg == "-o" || arg == "--output" || arg == "--spp" || arg == "--time" ||
                                arg == "--threads" || arg == "--resolution" || arg == "--scene-outputs";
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
        } else if (arg == "--scene-outputs") {
            if (value.empty()) {
                error = "--scene-outputs needs a folder";
                return false;
            }
            options.sceneOutputs = value;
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
            // More threads than a few per processor only cost memory.
            const long limit = threadLimit();
            long long n = 0;
            if (!parseInteger(value, n) || n < -limit || n > limit) {
                error = "--threads needs a whole number from " + std::to_string(-limit) + " to " +
                        std::to_string(limit) + " (4 per processor), not '" + value + "'";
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
extern "C" void onStopSignal(int signal)
{
    int made = g_stopRequests.load();
    if (made > 0 && (g_actedOnRequests.load() < made ||
                     monotonicNanoseconds() - g_actedAtNanoseconds.load() < kRepeatedSignalNanoseconds))
        return; // the last request again
    // Signals taken on two threads at once are one request as well.
    if (!g_stopRequests.compare_exchange_strong(made, made + 1))
        return;
    // After the abort request, a further one ends the process outright.
    if (made >= 2) {
        for (const int s : kStopSignals)
            std::signal(s, SIG_DFL);
        std::raise(signal);
    }
}
} // namespace

void installInterruptHandler()
{
    struct sigaction action {};
    action.sa_handler = &onStopSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigset_t stops;
    sigemptyset(&stops);
    for (const int s : kStopSignals) {
        sigaction(s, &action, nullptr);
        sigaddset(&stops, s);
    }
    // A request that came while they were blocked is taken now.
    pthread_sigmask(SIG_UNBLOCK, &stops, nullptr);
}

void setTerminalOverride(std::optional<bool> terminal)
{
    std::lock_guard<std::mutex> lock(g_terminalMutex);
    g_terminalOverride = terminal;
}

int renderCommand(int argc, char** argv, std::ostream& out, std::ostream& err, Ending ending)
{
    // A request made before the command runs counts (a signal that came as
    // it began); one made during this run must not reach the next.
    struct ForgetStops {
        ~ForgetStops()
        {
            g_stopRequests.store(0);
            g_actedOnRequests.store(0);
        }
    } forgetStops;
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
    const bool floatOutput = isFloatFormat(lowerExtension(output));

    // The command is the whole program: its render runs at the priority it
    // was started with unless asked to give way.
    const PriorityScope priority(options.lowPriority);
    Listener listener{std::string()};
    LogScope logScope(listener);
    sdk::Engine engine;
    engine.subscribe(&listener);
    // Nothing here shows the image until it is written.
    engine.disableImageUpdates();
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

    StopWhileWaiting watch(ending == Ending::endProcess, err, listener);
    // A stop asked for before the render runs: nothing to keep.
    const auto stoppedBeforeRender = [&] {
        printMessages(listener, err);
        err << program << ": " << StopWhileWaiting::stoppedMessage() << "\n";
        return kStoppedStatus;
    };
    watch.enter();
    const bool loaded = engine.loadScene(String(options.scene.c_str()));
    watch.leave();
    if (g_stopRequests.load() > 0)
        return stoppedBeforeRender();
    if (!loaded)
        return fail(listener, err, "Cannot read scene '" + options.scene + "'.");
    sdk::Scene scene = engine.scene();
    sdk::Node pass = scene.beautyPass();
    if (!pass)
        return fail(listener, err, "The scene '" + options.scene + "' has no beauty pass.");
    const std::string passName = pass.name().buf();
    listener.setPass(passName);
    // A solver the pass does not offer would be replaced by another one that
    // renders something other than what the scene asks: nothing is rendered.
    if (const sdk::Input solver = pass[String("solver")]; solver.isEnum()) {
        const String name = solver.asString(true);
        if (!solver.findEnumItem(name)) {
            printMessages(listener, err);
            return failPlain(err, "The beauty pass '" + passName + "' has no solver '" + name.buf() +
                                      "'; nothing was rendered.");
        }
    }

    // The options land on the scene's nodes before the start reads them.
    if (options.samples && !pass[String("samplesLimit")].set(samplesLimitSetting(*options.samples)))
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
    // A float image keeps the pass's scene-linear values: the pass develops
    // its final image unclamped when its output is 32-bit.
    if (floatOutput && !pass[String("outputDepth")].set(ox::u64(32)))
        return fail(listener, err, "Cannot set the beauty pass's output depth.");
    // The image's colour space is decided as its writer will (the name gives
    // one only as a whole word it converts to): one it cannot be converted to
    // is refused now, not after the whole render.
    // None is asked for: the writer takes the name's, or its own default.
    const String outputSpace;
    {
        String problem;
        (void)sdk::ColorConfig::outputColorSpace(String(output.c_str()), outputSpace, &problem);
        if (!problem.isEmpty())
            return fail(listener, err,
                        "Cannot write image '" + output + "': " + problem.buf() + " Nothing was rendered.");
    }
    // The limits the progress line shows, decided here once: the one asked
    // for as set on the pass above, or the scene's held to its declared range
    // (so that any scene value converts) and set back for the start to read.
    const double samplesLimit =
        options.samples ? *options.samples : heldToDeclared(pass[String("samplesLimit")]) * 1000.0;
    const double secondsLimit = heldToDeclared(pass[String("timeLimit")]) * 60.0;

    // The scene's own files: none, or only under the folder asked for.
    if (options.sceneOutputs.empty()) {
        disableSceneOutputs(scene);
    } else {
        std::error_code made;
        std::filesystem::create_directories(options.sceneOutputs, made);
        if (!std::filesystem::is_directory(options.sceneOutputs, made))
            return fail(listener, err, "Cannot make the scene output folder '" + options.sceneOutputs + "'.");
        std::vector<std::string> warnings;
        confineSceneOutputs(scene, options.sceneOutputs, warnings);
        for (const std::string& w : warnings)
            ox::logWarning("%s", w.c_str());
    }

    // What loading the scene logged is the user's business: a missing
    // texture or a mistyped input is said before the render starts.
    printMessages(listener, err);
    if (secondsLimit > 0)
        out << timeLimitText(secondsLimit) << "\n";
    if (g_stopRequests.load() > 0)
        return stoppedBeforeRender();
    watch.enter();
    const bool started = engine.start();
    watch.leave();
    if (g_stopRequests.load() > 0 && !listener.began()) {
        // Whatever the solvers prepared is dropped, not saved.
        if (started)
            engine.abort(false);
        return stoppedBeforeRender();
    }
    if (!started)
        return fail(listener, err, "The render could not be started.");

    using Clock = std::chrono::steady_clock;
    const Clock::time_point begin = Clock::now();
    Clock::time_point lastLine = begin - std::chrono::seconds(2);
    std::string lastText;
    bool linePending = false;
    // What the terminal's progress line shows now; a line of the command's
    // own (or a message) ends it first, so nothing is written into it.
    std::size_t shown = 0;
    const auto endLine = [&] {
        if (linePending)
            out << "\n" << std::flush;
        linePending = false;
        shown = 0;
    };
    int handledStops = 0;
    bool aborted = false;
    ProgressLine view(samplesLimit, secondsLimit);
    for (;;) {
        const bool stopped = listener.waitStopped(std::chrono::milliseconds(100));
        const int requests = g_stopRequests.load();
        if (!stopped && requests > handledStops) {
            if (handledStops == 0) {
                endLine();
                out << "Stopping: the image so far will be written (Ctrl-C again aborts)." << std::endl;
                engine.stop(false, false);
            }
            if (requests >= 2 && !aborted) {
                aborted = true;
                endLine();
                out << "Aborting." << std::endl;
                engine.abort(false);
            }
            handledStops = requests;
            actedOn(handledStops);
        }
        // A message starts on a line of its own.
        if (listener.hasMessages())
            endLine();
        printMessages(listener, err);

        const Clock::time_point now = Clock::now();
        const double elapsed = std::chrono::duration<double>(now - begin).count();
        sdk::Progress p;
        if (listener.progress(p))
            view.update(p, handledStops > 0);
        const std::string text = view.line(elapsed, stopped && handledStops > 0);
        if (terminal) {
            out << rewrittenLine(text, shown) << std::flush;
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
    endLine();
    const double elapsed = std::chrono::duration<double>(Clock::now() - begin).count();

    // A second request that came as the render ended still means "abort".
    if (!aborted && g_stopRequests.load() >= 2)
        aborted = true;
    if (aborted) {
        printMessages(listener, err);
        err << program << ": render aborted; no image written.\n";
        return 130;
    }
    out << view.summary(elapsed) << "\n";
    printMessages(listener, err);
    if (!engine.writeImage(String(passName.c_str()), String(enginePath(output).c_str()), bitDepthFor(output),
                           outputSpace)) {
        // A render that failed has said why (memory it could not have, say);
        // that the image it never made cannot be written adds nothing.
        if (listener.errorEvents() > 0) {
            listener.dropMessages();
            return 1;
        }
        return fail(listener, err, "Cannot write image '" + output + "'.");
    }
    printMessages(listener, err);
    out << "Wrote " << output << "\n";
    const int status = listener.errors() > 0 ? 3 : 0;
    if (status == 3)
        err << program << ": the image was written, but errors were reported.\n";
    // An archive was unpacked into a private temporary folder that only the
    // scene's teardown removes: such a render ends the ordinary way.
    const bool unpacked = String(options.scene.c_str()).endsWith(String(".kfz"), true);
    if (ending == Ending::endProcess && !unpacked) {
        // Everything asked for is on disk and the render has stopped, so no
        // thread writes any more: tearing the scene and the engine's buffers
        // down would only hand memory back to a process about to end (some
        // 50 ms on the example scene).
        engine.stop(true, false);
        out.flush();
        err.flush();
        std::fflush(nullptr);
        std::_Exit(status);
    }
    return status;
}

} // namespace tovra_render
