/*
 * Works out how a stored video picture must be turned and scaled to show upright. The turn comes
 * from the stream's display matrix, snapped to a quarter turn, or else from its "rotate" tag. The
 * pixel aspect comes from the stream or its codec. Callers combine the two into the upright size
 * and can append the matching transpose or flip filters to a filter graph.
 */
#include "engine/av/stream_shape.h"

#include "engine/av/ffmpeg_api.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <vector>

namespace vantiq::engine {

int LinkUprightTurn(AVFilterGraph* graph, AVFilterContext*& last, int rotation) {
    struct TTurn {
        const char* Name;
        const char* Args;
    };
    // Any rotation other than 90, 180 or 270 leaves the list empty, so nothing is linked, last
    // stays as it was and the result is 0.
    std::vector<TTurn> turns;
    if (rotation == 90)
        turns = {{"transpose", "dir=clock"}};
    else if (rotation == 270)
        turns = {{"transpose", "dir=cclock"}};
    else if (rotation == 180)
        turns = {{"hflip", nullptr}, {"vflip", nullptr}};
    for (const TTurn& turn : turns) {
        AVFilterContext* filter = nullptr;
        int r = ff::avfilter_graph_create_filter(&filter, ff::avfilter_get_by_name(turn.Name),
                                                 turn.Name, turn.Args, nullptr, graph);
        if (r >= 0)
            r = ff::avfilter_link(last, 0, filter, 0);
        if (r < 0)
            return r;
        // last moves only after a successful link, so after an error it still names the end of the
        // chain actually built.
        last = filter;
    }
    return 0;
}

int DisplayMatrixRotation(const std::int32_t matrix[9]) {
    // The first two columns hold a 2x2 transform in 16.16 fixed point: [a b; c d] with a = m0,
    // b = m1, c = m3, d = m4 (row vectors: a point (x, y) goes to (a x + c y, b x + d y)). A
    // picture shown turned clockwise by t has a = cos t, b = sin t, c = -sin t, d = cos t.
    const double a = matrix[0] / 65536.0, b = matrix[1] / 65536.0;
    const double c = matrix[3] / 65536.0, d = matrix[4] / 65536.0;
    // Dividing by these column lengths below lets a uniformly scaled matrix still count as a
    // rotation.
    const double scaleX = std::hypot(a, c), scaleY = std::hypot(b, d);
    if (scaleX == 0 || scaleY == 0)
        return -1;
    if (a * d - b * c < 0)
        return -1; // mirrored
    // Example: m0=0, m1=65536, m3=-65536, m4=0 gives a=0, b=1, c=-1, d=0, determinant 1, and
    // atan2(1, 0) = 90 degrees.
    const double degrees = std::atan2(b / scaleY, a / scaleX) * 180.0 / M_PI;
    // atan2 yields -180..180; adding 360 first maps -90 to 270.
    const double clockwise = std::fmod(degrees + 360.0, 360.0);
    // 360 is listed so that an angle such as 359.5 snaps to 0.
    for (int quarter : {0, 90, 180, 270, 360})
        if (std::fabs(clockwise - quarter) <= 1.0)
            return quarter % 360;
    return -1;
}

namespace {

int RotationTag(const AVStream* stream) {
    const AVDictionaryEntry* e = ff::av_dict_get(stream->metadata, "rotate", nullptr, 0);
    if (!e || !e->value || !*e->value)
        return 0;
    char* end = nullptr;
    const long value = std::strtol(e->value, &end, 10);
    // A tag with anything after the number, such as "90deg", counts as no turn.
    if (*end != '\0')
        return 0;
    // Example: -90 gives ((-90 % 360) + 360) % 360 = 270.
    const long turn = ((value % 360) + 360) % 360;
    return turn % 90 == 0 ? static_cast<int>(turn) : 0;
}

} // namespace

int StreamRotation(const AVStream* stream) {
    if (!stream)
        return 0;
    for (int i = 0; i < stream->nb_side_data; ++i) {
        const AVPacketSideData& sd = stream->side_data[i];
        if (sd.type != AV_PKT_DATA_DISPLAYMATRIX || sd.size < 9 * 4)
            continue;
        std::int32_t matrix[9];
        std::memcpy(matrix, sd.data, sizeof matrix);
        const int turn = DisplayMatrixRotation(matrix);
        // The first matrix of full size decides: when it is no plain rotation the result is 0 and
        // the tag is not consulted.
        return turn < 0 ? 0 : turn;
    }
    return RotationTag(stream);
}

AVRational StreamSampleAspect(const AVStream* stream) {
    if (!stream)
        return AVRational{1, 1};
    AVRational sar = stream->sample_aspect_ratio;
    if (sar.num <= 0 || sar.den <= 0)
        sar = stream->codecpar ? stream->codecpar->sample_aspect_ratio : AVRational{0, 1};
    if (sar.num <= 0 || sar.den <= 0)
        return AVRational{1, 1};
    return sar;
}

TUprightShape UprightShape(int width, int height, AVRational sar, int rotation) {
    if (sar.num <= 0 || sar.den <= 0)
        sar = AVRational{1, 1};
    // Example: 1440x1080 with sar 4:3 turned 90 becomes 1080x1440 with sar 3:4, shown 810x1440,
    // the same 9:16 as 1080x1920.
    if (rotation == 90 || rotation == 270)
        return TUprightShape{height, width, AVRational{sar.den, sar.num}};
    return TUprightShape{width, height, sar};
}

} // namespace vantiq::engine
