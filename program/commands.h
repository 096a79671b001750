// The commands of the vantiq program, one function each, one source file each.
#pragma once

namespace vantiq::program {

// argv[0] is the command's own name ("--info", ...); the result is the exit code.
int RunInfo(int argc, char** argv);      // vantiq --info FILE...
int RunPlay(int argc, char** argv);      // vantiq --play FILE
int RunTranscode(int argc, char** argv); // vantiq --transcode [options] -i IN ... [options] OUT
int RunListFormats(int argc, char** argv);
int RunConvert(int argc, char** argv); // vantiq --convert [--format CODE] [--out DIR] FILE...
// vantiq [FILE...]: the main window; argv[0] is the program, the rest are files or folders.
int RunWindow(int argc, char** argv);

} // namespace vantiq::program
