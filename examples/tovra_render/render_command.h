#pragma once
// The render command: loads a scene file, applies the command-line options to
// its beauty pass, renders it with a progress line and writes the image.
//
//   tovra-render SCENE [-o IMAGE] [--spp N] [--time SECONDS] [--threads N]
//                [--resolution WxH] [--low-priority] [--scene-outputs DIR]
//
// The command writes the image it is asked for and nothing else: the files a
// scene saves of its own (pass images, render state) are written only with
// --scene-outputs, and then only under that folder.
//
// Exit status: 0 image written; 1 failed, no image written; 2 usage error;
// 3 image written but the engine reported errors; 130 aborted, or stopped
// before the render began (nothing written).

#include <cstddef>
#include <iosfwd>
#include <optional>
#include <string>

#include <tovra_sdk/progress.h>

namespace tovra_render {

struct Options {
    std::string scene;
    // Empty: the scene file's name with ".png", in the current folder.
    std::string output;
    std::optional<double> samples;
    std::optional<double> seconds;
    std::optional<long> threads;
    std::optional<unsigned> width;
    std::optional<unsigned> height;
    // Render below the priority the command runs at.
    bool lowPriority = false;
    // Empty: the scene writes no files of its own. Otherwise the folder its
    // pass images and render-state files go into (made when missing).
    std::string sceneOutputs;
};

// The progress line of a render. It only moves forward and tells what was
// rendered: the percentage never falls back (the engine's estimate may start
// over in a later phase), the samples per pixel are those taken so far, and
// after a stop request the engine's closing "done" does not count.
class ProgressLine {
public:
    // Limits of the render; 0 for none.
    ProgressLine(double samplesLimit, double secondsLimit);

    // Takes the beauty pass's latest progress record.
    void update(const ox::tovra_sdk::Progress& progress, bool stopRequested);
    // "42.0%  27/64 spp  elapsed 00:12  remaining 00:16"; `stopped` ends it
    // with "stopped" in place of the time left.
    std::string line(double elapsed, bool stopped) const;
    // "Rendered 64 spp in 00:12 (1.2 M samples/s, 4.5 M rays/s)."
    std::string summary(double elapsed) const;

private:
    double samplesLimit_;
    double secondsLimit_;
    double fraction_ = 0;
    double levelRemaining_ = -1;
    bool post_ = false;
    bool counted_ = false;
    double samplesPerPixel_ = 0;
    unsigned long long samples_ = 0;
    unsigned long long rays_ = 0;
    double seconds_ = 0;
};

// What the command says of a time limit of `seconds` before the render: what
// the limit bounds and what comes on top of it.
std::string timeLimitText(double seconds);

// What rewrites a terminal's progress line in place with `text`: a carriage
// return, the text and blanks over whatever the line showed beyond it.
// `shown` is the length the line shows (0 for a line just begun) and becomes
// the text's.
std::string rewrittenLine(const std::string& text, std::size_t& shown);

// Reads the arguments (argv[0] is the program). False with a message in
// `error` when they are wrong.
bool parseArguments(int argc, const char* const* argv, Options& options, std::string& error);

// The most render threads --threads accepts: 4 per processor.
long threadLimit();

// The usage text, with the program's name.
std::string usage(const std::string& program);

// The image path a scene renders to when no -o is given.
std::string defaultOutput(const std::string& scenePath);

// What the command does once it has written its image: return the status
// with the engine torn down (a caller that goes on, such as a test), or end
// the process there and then (the program, whose end frees everything).
enum class Ending { returnStatus, endProcess };

// Runs the command and returns its exit status. Progress goes to `out`;
// warnings and errors (the engine's too) go to `err`.
int renderCommand(int argc, char** argv, std::ostream& out, std::ostream& err,
                  Ending ending = Ending::returnStatus);

// Asks a running command to stop and write the image so far (the first call)
// or to abort (later calls). Safe from a signal handler and from any thread.
// A request made before the render begins (while the scene loads or the render
// is prepared, or before the command runs) ends the command with status 130
// and nothing written. The requests are forgotten when a command returns.
void requestStop();

// Makes SIGINT, SIGTERM and SIGHUP call requestStop, and lets them through to
// the calling thread should they be blocked. A signal repeated before the
// command has acted on the last request, or within a second of it, is that
// request again (`timeout` signals the command and then its process group);
// one after the abort request ends the process.
void installInterruptHandler();

// Set by a test: the command treats `out` as a terminal (true) or not (false)
// instead of asking the system.
void setTerminalOverride(std::optional<bool> terminal);

} // namespace tovra_render
