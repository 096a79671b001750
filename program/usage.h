// The program's own texts: the short usage shown after a bad command line, the full help of
// --help / -h and the version line of --version. The man page (packaging/vantiq.1.in) covers
// the same commands; tests/packaging/desktop_files_test.sh checks that it names each of them.
#pragma once

#include <cstdio>

namespace vantiq::program {

void PrintUsage(std::FILE* out);
void PrintHelp(std::FILE* out);
void PrintVersion(std::FILE* out);

} // namespace vantiq::program
