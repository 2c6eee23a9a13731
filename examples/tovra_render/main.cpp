// tovra-render: renders a scene file to an image.

#include <csignal>
#include <iostream>

#include "render_command.h"

int main(int argc, char** argv)
{
    // A file grown past the size limit (ulimit -f) fails its write with EFBIG,
    // which the writer reports and cleans up after, instead of ending the
    // program with its temporary file left behind.
    std::signal(SIGXFSZ, SIG_IGN);
    tovra_render::installInterruptHandler();
    return tovra_render::renderCommand(argc, argv, std::cout, std::cerr, tovra_render::Ending::endProcess);
}
