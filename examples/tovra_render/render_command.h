#pragma once
// The render command: loads a scene file, applies the command-line options to
// its beauty pass, renders it with a progress line and writes the image.
//
//   tovra-render SCENE [-o IMAGE] [--spp N] [--time SECONDS] [--threads N]
//                [--resolution WxH]

#include <iosfwd>
#include <optional>
#include <string>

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
};

// Reads the arguments (argv[0] is the program). False with a message in
// `error` when they are wrong.
bool parseArguments(int argc, const char* const* argv, Options& options, std::string& error);

// The usage text, with the program's name.
std::string usage(const std::string& program);

// The image path a scene renders to when no -o is given.
std::string defaultOutput(const std::string& scenePath);

// Runs the command; 0 on success. Progress goes to `out`, errors to `err`.
int renderCommand(int argc, char** argv, std::ostream& out, std::ostream& err);

// Asks a running command to stop and write the image so far (the first call)
// or to abort (later calls). Safe from a signal handler and from any thread.
void requestStop();

// Makes SIGINT call requestStop.
void installInterruptHandler();

// Set by a test: the command treats `out` as a terminal (true) or not (false)
// instead of asking the system.
void setTerminalOverride(std::optional<bool> terminal);

} // namespace tovra_render
