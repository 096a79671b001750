#include "program/commands.h"

#include <cstdio>

namespace vantiq::program {

int RunPlay(int, char**) {
    std::fprintf(stderr, "vantiq: --play is not built yet\n");
    return 2;
}

} // namespace vantiq::program
