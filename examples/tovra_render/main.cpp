// tovra-render: renders a scene file to an image.

#include <iostream>

#include "render_command.h"

int main(int argc, char** argv)
{
    tovra_render::installInterruptHandler();
    return tovra_render::renderCommand(argc, argv, std::cout, std::cerr, tovra_render::Ending::endProcess);
}
