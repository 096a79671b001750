#include "program/commands.h"

#include <cstdio>

namespace vantiq::program {

int RunInfo(int, char**) {
    std::fprintf(stderr, "vantiq: --info is not built yet\n");
    return 2;
}

} // namespace vantiq::program
