#include "program/commands.h"

#include <cstdio>

namespace vantiq::program {

int RunTranscode(int, char**) {
    std::fprintf(stderr, "vantiq: --transcode is not built yet\n");
    return 2;
}

} // namespace vantiq::program
