// tiki_guiding_render: the render command with the Tiki's directional
// guiding (its emission guides over each guided light) on or off, for the
// equal-time comparison in bench/caustic_relmse.sh. A scene's beauty pass
// always renders the Tiki with the guiding on; only a development pass type
// that no built-in library defines can switch it off, so the bench installs
// its own Tiki maker instead.
//
// Usage: tiki_guiding_render on|off SCENE [the render command's options]

#include <cstring>
#include <iostream>
#include <vector>

#include "engine/control/solver_factory.h"
#include "engine/tiki/tiki_solver.h"
#include "render_command.h"

namespace {

namespace tv = ox::tovra;

// A Tiki whose directional guiding stays as the bench set it, whatever the
// pass's options say.
class TikiWithGuiding final : public tv::Tiki {
public:
    TikiWithGuiding(ox::tovra_sdk::Node pass, bool guided) : Tiki(std::move(pass))
    {
        options.directionalGuiding = guided;
    }
    bool applyOption(const tv::SolverOption& option) override
    {
        if (option.name == "directionalGuiding")
            return true;
        return Tiki::applyOption(option);
    }
};

} // namespace

int main(int argc, char** argv)
{
    if (argc < 3 || (std::strcmp(argv[1], "on") != 0 && std::strcmp(argv[1], "off") != 0)) {
        std::cerr << "usage: " << argv[0] << " on|off SCENE [render options]\n";
        return 2;
    }
    const bool guided = std::strcmp(argv[1], "on") == 0;
    tv::setSolverFactory(tv::SolverClass::tiki, [guided](bool, ox::tovra_sdk::Node, ox::tovra_sdk::Node pass) {
        return static_cast<tv::PassSolverBase*>(new TikiWithGuiding(std::move(pass), guided));
    });
    // The command sees its own name and then the scene and options.
    std::vector<char*> args{argv[0]};
    for (int i = 2; i < argc; ++i)
        args.push_back(argv[i]);
    args.push_back(nullptr);
    tovra_render::installInterruptHandler();
    return tovra_render::renderCommand(static_cast<int>(args.size() - 1), args.data(), std::cout, std::cerr,
                                       tovra_render::Ending::endProcess);
}
