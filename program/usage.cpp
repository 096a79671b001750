/*
 * Prints the program's fixed texts to a stream the caller chooses: the short usage after a bad
 * command line, the full help, and the version line. The help is written in three pieces, with the
 * shared command table between the heading and the notes on options. The version comes from the
 * VANTIQ_VERSION_TEXT macro.
 */
#include "program/usage.h"

namespace vantiq::program {

namespace {

// Each command's line starts with "  vantiq --": the tests read the commands from there.
constexpr const char* kCommands =
    "  vantiq [FILE...]            open the main window, with the files in its list\n"
    "  vantiq --convert [--format CODE] [--out DIR] [--jobs N] FILE...\n"
    "                              convert the files to one output format, without a window\n"
    "  vantiq --list-formats       list the output formats by group with their codes\n"
    "  vantiq --info FILE...       print what the media probe reads of each file\n"
    "  vantiq --play FILE          play a file in a window of its own\n"
    "  vantiq --transcode [input options] -i INPUT ... [output options] OUTPUT ...\n"
    "                              run one conversion job with the engine's options\n"
    "  vantiq --libraries          bind the FFmpeg and SDL libraries and report each one\n"
    "  vantiq --help, -h           print this help\n"
    "  vantiq --version            print the version\n";

} // namespace

// Lists every command on a few lines with no descriptions and points to --help; main writes it to
// stderr after an unknown option.
void PrintUsage(std::FILE* out) {
    std::fputs("Usage: vantiq [FILE...]\n"
               "       vantiq --convert [--format CODE] [--out DIR] [--jobs N] FILE...\n"
               "       vantiq --list-formats | --info FILE... | --play FILE | --libraries\n"
               "       vantiq --transcode [input options] -i INPUT ... [output options] OUTPUT\n"
               "       vantiq --help | --version\n"
               "Run 'vantiq --help' for a line on each command.\n",
               out);
}

// The full help: a heading and a description, then the command table, then notes on options, exit
// codes and data folders; main writes it to stdout for --help and -h.
void PrintHelp(std::FILE* out) {
    std::fputs("Usage: vantiq [FILE...]\n"
               "       vantiq COMMAND [ARGUMENTS]\n"
               "\n"
               "Vantiq converts batches of video and audio files to the formats of game\n"
               "consoles, portable players and the web.\n"
               "\n"
               "Commands:\n",
               out);
    // The table is written as the constant holds it, with no formatting added.
    std::fputs(kCommands, out);
    // The exit status lines agree with main, which returns 2 after an unknown option; 130, 143 and
    // 129 are 128 plus the signal numbers of SIGINT (2), SIGTERM (15) and SIGHUP (1).
    std::fputs("\n"
               "Options of --convert:\n"
               "  --format CODE   the output format (codes from --list-formats); default: the\n"
               "                  format chosen last, at first the Xbox AVI format\n"
               "  --out DIR       the output folder, made when missing; default: the folder used\n"
               "                  last, at first ~/vavedadarudure\n"
               "  --jobs N        files converted at once; 0 (automatic): one per processor\n"
               "                  core; default: the setting of the preferences window\n"
               "  Outputs are named NAME_(new).EXT and never overwrite a file; a file gets its\n"
               "  name only when its conversion finished. Ctrl+C (SIGINT, SIGTERM, SIGHUP)\n"
               "  stops the conversions and exits 130 (143, 129); a second one exits at once.\n"
               "\n"
               "Options of --transcode are the names of the engine's option table with one\n"
               "leading dash (-vcodec libx264 -ab 128000 -ss 5 -t 10 -an ...).\n"
               "--play keys: space pauses, left and right arrows seek 5 s, m mutes, q quits.\n"
               "\n"
               "Exit status: 0 when everything succeeded, 1 when a file or job failed,\n"
               "2 for a bad command line.\n"
               "\n"
               "Settings and the format catalogue live in $VANTIQ_DATA_DIR, else\n"
               "$XDG_DATA_HOME/vantiq, else ~/.local/share/vantiq. See vantiq(1).\n",
               out);
}

// The same macro heads the --libraries report in main, so both print the same version text.
void PrintVersion(std::FILE* out) {
    std::fprintf(out, "Vantiq %s\n", VANTIQ_VERSION_TEXT);
}

} // namespace vantiq::program
