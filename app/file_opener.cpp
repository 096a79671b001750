/*
 * Copies what a probe with a loaded file found into a TProbeResult; with no file loaded every
 * field keeps its default, and without a video stream the size, bit rate, aspect, rotation and
 * cover-art fields keep theirs too.
 */
#include "app/file_opener.h"

#include "media/probe/media_probe.h"

#include <algorithm>

namespace vantiq::app {

TProbeResult ReadProbeResult(media::TCustomMediaProbe& probe) {
    TProbeResult result;
    if (!probe.IsLoaded())
        return result;
    result.FileName = probe.GetFileName();
    result.FormatName = probe.GetFormatName();
    media::TFileStreamInfo file;
    probe.GetFileStreamInfo(file);
    result.DurationUs = file.Duration;
    // Negative counts from the probe become 0.
    result.VideoStreamCount = std::max(probe.VideoStreamCount(), 0);
    result.AudioStreamCount = std::max(probe.AudioStreamCount(), 0);
    if (result.VideoStreamCount > 0) {
        media::TVideoStreamInfo video;
        probe.GetVideoStreamInfo(-1, video);
        result.Width = video.Width;
        result.Height = video.Height;
        result.VideoBitRate = video.BitRate;
        // A zero or negative part keeps the 1:1 default aspect.
        if (video.SampleAspectNum > 0 && video.SampleAspectDen > 0) {
            result.SampleAspectNum = video.SampleAspectNum;
            result.SampleAspectDen = video.SampleAspectDen;
        }
        result.Rotation = std::max(video.Rotation, 0);
        result.CoverArt = video.AttachedPicture;
    }
    return result;
}

} // namespace vantiq::app
