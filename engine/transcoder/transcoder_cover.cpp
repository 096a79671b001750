// Cover art: a file whose picture is a still attached to it (an MP3 or M4A with its album
// picture) gives that picture once, as the first packet. Converted into a video, it is shown
// for the whole length: the decoded picture is kept and handed on again, with time stamps on
// the output's frame grid, as the file's other streams move on, and at the end up to where
// they stopped.
#include "engine/transcoder/transcoder_core.h"

#include <algorithm>

namespace vantiq::engine {

namespace {
constexpr std::int64_t kNoLimit = std::numeric_limits<std::int64_t>::max();
} // namespace

void TTranscoderCore::MarkCoverStreams() {
    if (m_joinMode)
        return; // the segments of a joined output keep their own timing
    for (auto& ist : m_inputStreams) {
        const AVStream* st = ist->Stream;
        if (st->codecpar->codec_type != AVMEDIA_TYPE_VIDEO ||
            !(st->disposition & AV_DISPOSITION_ATTACHED_PIC) || !ist->DecodingNeeded)
            continue;
        const bool encoded = std::any_of(ist->Outputs.begin(), ist->Outputs.end(), [&](int o) {
            return m_outputStreams[static_cast<size_t>(o)]->EncodingNeeded;
        });
        if (!encoded)
            continue;
        ist->CoverArt = true;
        m_inputs[static_cast<size_t>(ist->FileIndex)]->HasCover = true;
    }
}

void TTranscoderCore::KeepCover(TInputStream& ist, const AVFrame* frame, std::int64_t time) {
    if (ist.Cover)
        return; // a second picture of the same stream is shown as it comes
    ist.Cover.reset(ff::av_frame_clone(frame));
    if (!ist.Cover) {
        Log(llError, "Cannot keep the attached picture");
        return;
    }
    ist.CoverNext = time;
    // The repeats start one frame of the output after the picture itself.
    for (int o : ist.Outputs) {
        const TOutputStream& ost = *m_outputStreams[static_cast<size_t>(o)];
        if (ost.EncodingNeeded && ost.Encoder && ost.Encoder->time_base.den > 0) {
            ist.CoverNext =
                time + std::max<std::int64_t>(
                           1, ff::av_rescale_q(1, ost.Encoder->time_base, AV_TIME_BASE_Q));
            break;
        }
    }
}

void TTranscoderCore::FeedCovers(int fileIndex, std::int64_t upTo) {
    if (upTo == AV_NOPTS_VALUE)
        return;
    for (auto& istPtr : m_inputStreams) {
        TInputStream& ist = *istPtr;
        if (!ist.CoverArt || ist.FileIndex != fileIndex || !ist.Cover ||
            ist.CoverNext == AV_NOPTS_VALUE)
            continue;
        // The frame interval and the end of recording of the first output it feeds.
        std::int64_t step = 0, end = kNoLimit;
        for (int o : ist.Outputs) {
            const TOutputStream& ost = *m_outputStreams[static_cast<size_t>(o)];
            if (!ost.EncodingNeeded || !ost.Encoder || ost.Encoder->time_base.den <= 0)
                continue;
            step = ff::av_rescale_q(1, ost.Encoder->time_base, AV_TIME_BASE_Q);
            end = OutputEnd(ost);
            break;
        }
        if (step <= 0)
            continue;
        const std::int64_t last = std::min(upTo, end);
        while (ist.CoverNext < last && !ShouldStop()) {
            const std::int64_t time = ist.CoverNext;
            ist.CoverNext += step;
            ist.Pts = time;
            ist.NextPts = ist.CoverNext;
            ff::FramePtr repeat(ff::av_frame_clone(ist.Cover.get()));
            if (!repeat)
                throw FFmpegException("Video encoding failed");
            AVFrame* picture = PreProcessVideo(ist, repeat.get());
            for (int o : ist.Outputs) {
                TOutputStream& ost = *m_outputStreams[static_cast<size_t>(o)];
                if (ost.EncodingNeeded)
                    DoVideoOut(ost, ist, picture);
            }
            if (picture != repeat.get())
                ff::av_frame_unref(picture);
        }
    }
}

void TTranscoderCore::EndCovers() {
    for (auto& file : m_inputs) {
        if (!file->HasCover)
            continue;
        const int fileIndex = static_cast<int>(&file - &m_inputs[0]);
        // Where the file's other decoded streams stopped.
        std::int64_t end = AV_NOPTS_VALUE;
        for (const auto& ist : m_inputStreams)
            if (ist->FileIndex == fileIndex && !ist->CoverArt && ist->DecodingNeeded &&
                ist->NextPts != AV_NOPTS_VALUE)
                end = end == AV_NOPTS_VALUE ? ist->NextPts : std::max(end, ist->NextPts);
        FeedCovers(fileIndex, end);
    }
}

} // namespace vantiq::engine
