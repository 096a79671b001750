// Prints how far each beep lies from its flash in a converted file, compared with its source:
//   sync_offsets SOURCE OUTPUT
// One line: the worst deviation in milliseconds (beep minus flash in the output, minus the
// same in the source), the output's frame duration in milliseconds, and the counts of flashes
// and beeps found. Files are decoded with the libraries as a player would.
#include "engine/av/ffmpeg_headers.h"
#include "engine/av/library_loader.h"
#include "tests/engine/transcoder_checker.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

using namespace vantiq;

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: sync_offsets SOURCE OUTPUT\n");
        return 2;
    }
    auto& loader = engine::TLibraryLoader::Instance();
    if (!loader.LoadSet(static_cast<engine::TLibraryMask>(engine::kEngineLibraries))) {
        std::fprintf(stderr, "sync_offsets: %s\n", loader.LastError().c_str());
        return 2;
    }
    auto flashesIn = test::FlashOnsets(argv[1]);
    auto beepsIn = test::BeepOnsets(argv[1]);
    auto flashesOut = test::FlashOnsets(argv[2]);
    auto beepsOut = test::BeepOnsets(argv[2]);
    auto facts = test::ProbeOutput(argv[2], false);
    const auto* video = facts.First(AVMEDIA_TYPE_VIDEO);
    double frame = video && video->FrameRate > 0 ? 1000.0 / video->FrameRate : 0;
    size_t n = std::min({flashesIn.size(), beepsIn.size(), flashesOut.size(), beepsOut.size()});
    double worst = 0;
    for (size_t i = 0; i < n; ++i) {
        double d = (beepsOut[i] - flashesOut[i]) - (beepsIn[i] - flashesIn[i]);
        if (std::fabs(d) > std::fabs(worst))
            worst = d;
    }
    bool complete =
        n > 0 && flashesOut.size() == flashesIn.size() && beepsOut.size() == beepsIn.size();
    if (std::getenv("SYNC_OFFSETS_VERBOSE")) {
        auto show = [](const char* what, const std::vector<double>& v) {
            std::printf("%s:", what);
            for (double t : v)
                std::printf(" %.4f", t);
            std::printf("\n");
        };
        show("source flashes", flashesIn);
        show("source beeps  ", beepsIn);
        show("output flashes", flashesOut);
        show("output beeps  ", beepsOut);
    }
    std::printf("%+.1f %.1f %zu %zu%s\n", worst * 1000, frame, flashesOut.size(), beepsOut.size(),
                complete ? "" : " incomplete");
    return 0;
}
