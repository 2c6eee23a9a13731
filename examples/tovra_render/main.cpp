// tovra-render: renders a scene file to an image.

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <iostream>
#include <new>

#include "render_command.h"

int main(int argc, char** argv)
{
    // A file grown past the size limit (ulimit -f) fails its write with EFBIG,
    // which the writer reports and cleans up after, instead of ending the
    // program with its temporary file left behind.
    std::signal(SIGXFSZ, SIG_IGN);
    // What the system refuses the command (memory, a thread) ends it with the
    // reason and the failure status, never as an abort.
    int status = 1;
    try {
        tovra_render::installInterruptHandler();
        status = tovra_render::renderCommand(argc, argv, std::cout, std::cerr, tovra_render::Ending::endProcess);
    } catch (const std::bad_alloc&) {
        std::cerr << "tovra-render: out of memory; no image written." << std::endl;
    } catch (const std::exception& e) {
        std::cerr << "tovra-render: " << e.what() << "; no image written." << std::endl;
    }
    // The command has torn down what it made. The libraries' own teardown at
    // exit is left out, as after a written image: the task scheduler's
    // workers, still winding down after a render that failed, can meet it
    // half done and end the program with an abort.
    std::cout.flush();
    std::cerr.flush();
    std::fflush(nullptr);
    std::_Exit(status);
}
