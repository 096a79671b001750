// The write path shared by all streams: encoded packets, stream copy from the first key
// frame, subtitles, bitstream filters, interleaved writing, two-pass logs and the "vstats"
// statistics file.
#include "engine/transcoder/transcoder_core.h"

#include <cmath>
#include <cstring>

namespace vantiq::engine {

namespace {
// This is the value OutputEnd gives for "no end".
constexpr std::int64_t kNoLimit = std::numeric_limits<std::int64_t>::max();

// The bytes are read as little-endian, whatever the host's byte order.
std::uint32_t ReadLe32(const std::uint8_t* p) {
    return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
           static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}
std::uint64_t ReadLe64(const std::uint8_t* p) {
    return static_cast<std::uint64_t>(ReadLe32(p)) | static_cast<std::uint64_t>(ReadLe32(p + 4))
                                                         << 32;
}
} // namespace

void TTranscoderCore::ReceivePackets(TOutputStream& ost) {
    AVCodecContext* enc = ost.Encoder.get();
    // One packet is reused for each encoder call; the muxer write leaves it empty for the next
    // receive.
    AVPacket* pkt = m_encodedPacket.get();
    for (;;) {
        int r = ff::avcodec_receive_packet(enc, pkt);
        if (r == AVERROR(EAGAIN) || r == AVERROR_EOF)
            return;
        if (r < 0)
            throw FFmpegException(ost.Kind == AVMEDIA_TYPE_VIDEO ? "Video encoding failed"
                                                                 : "Audio encoding failed",
                                  r);
        if (ost.Kind == AVMEDIA_TYPE_VIDEO) {
            size_t size = 0;
            const std::uint8_t* stats =
                ff::av_packet_get_side_data(pkt, AV_PKT_DATA_QUALITY_STATS, &size);
            char pictType = '?';
            double error = -1;
            // The stats are read as: quality in bytes 0 to 3, picture type in byte 4, error count
            // in byte 5, and the first 64-bit error from byte 8.
            if (stats && size >= 5) {
                ost.LastQuality = static_cast<int>(ReadLe32(stats));
                pictType = ff::av_get_picture_type_char(static_cast<AVPictureType>(stats[4]));
                if (size >= 16 && stats[5] > 0)
                    error = static_cast<double>(ReadLe64(stats + 8));
            }
            // In a first pass the encoder's stats_out text is appended to the pass log.
            if (ost.PassLog && enc->stats_out)
                std::fputs(enc->stats_out, ost.PassLog);
            m_videoSize += pkt->size;
            if (!Options.VstatsFileName.empty())
                WriteVstats(ost, pkt, pictType, error);
        } else {
            m_audioSize += pkt->size;
        }
        // The packet is rescaled from the encoder time base to the stream time base.
        ff::av_packet_rescale_ts(pkt, enc->time_base, ost.Stream->time_base);
        pkt->stream_index = ost.Index;
        if (pkt->pts != AV_NOPTS_VALUE) {
            // EndTime is kept in seconds; a negative duration counts as zero.
            double end = static_cast<double>(pkt->pts + std::max<std::int64_t>(pkt->duration, 0)) *
                         av_q2d(ost.Stream->time_base);
            ost.EndTime = std::max(ost.EndTime, end);
        }
        WritePacket(ost, pkt);
    }
}

void TTranscoderCore::CopyPacket(TInputStream& ist, const AVPacket* pkt) {
    // Each output fed by this input is checked, and only stream copies are written here.
    for (int o : ist.Outputs) {
        TOutputStream& ost = *m_outputStreams[static_cast<size_t>(o)];
        if (!ost.StreamCopy)
            continue;
        const AVRational tb = ist.Stream->time_base;
        // The presentation time decides (a key frame's dts may lie before its pts).
        std::int64_t ts = pkt->pts != AV_NOPTS_VALUE ? pkt->pts : pkt->dts;
        if (ts == AV_NOPTS_VALUE)
            continue;
        std::int64_t time = ff::av_rescale_q(ts, tb, AV_TIME_BASE_Q);
        const std::int64_t start = OutputStart(ost);
        const std::int64_t end = OutputEnd(ost);
        // Nothing before the output's start position; a copy begins at a key frame.
        if (time < start || (end != kNoLimit && time >= end))
            continue;
        // Until the first key frame is copied, non-key packets are skipped, unless
        // CopyInitialNonKeyframes is set.
        if (!ost.CopyStarted && !(pkt->flags & AV_PKT_FLAG_KEY) && !Options.CopyInitialNonKeyframes)
            continue;
        if (ost.FrameNumber >= ost.MaxFrames)
            continue;
        ff::PacketPtr copy(ff::av_packet_clone(pkt));
        if (!copy)
            throw FFmpegException("av_interleaved_write_frame(): " +
                                  LibraryErrorString(AVERROR(ENOMEM)));
        // The output start is subtracted so the copy begins near zero. Example: a 2 s start in
        // time base 1/90000 is a shift of 180000.
        const std::int64_t shift = ff::av_rescale_q(start, AV_TIME_BASE_Q, tb);
        if (copy->pts != AV_NOPTS_VALUE)
            copy->pts -= shift;
        if (copy->dts != AV_NOPTS_VALUE)
            copy->dts -= shift;
        ff::av_packet_rescale_ts(copy.get(), tb, ost.Stream->time_base);
        copy->stream_index = ost.Index;
        // A byte position from the input file means nothing in the output.
        copy->pos = -1;
        if (ost.Kind == AVMEDIA_TYPE_VIDEO)
            m_videoSize += copy->size;
        else if (ost.Kind == AVMEDIA_TYPE_AUDIO)
            m_audioSize += copy->size;
        // EndTime is taken from the dts when there is one, otherwise from the pts.
        std::int64_t last = copy->dts != AV_NOPTS_VALUE ? copy->dts : copy->pts;
        ost.EndTime = std::max(
            ost.EndTime, static_cast<double>(last + std::max<std::int64_t>(copy->duration, 0)) *
                             av_q2d(ost.Stream->time_base));
        ost.CopyStarted = true;
        ++ost.FrameNumber;
        WritePacket(ost, copy.get());
    }
}

void TTranscoderCore::WritePacket(TOutputStream& ost, AVPacket* pkt) {
    if (ost.Bsfs.empty()) {
        WriteToMuxer(ost, pkt);
        return;
    }
    FilterAndWrite(ost, 0, pkt);
}

// Sends a packet through the chain from filter "index" on; what comes out of the last filter
// is written.
void TTranscoderCore::FilterAndWrite(TOutputStream& ost, size_t index, AVPacket* pkt) {
    // Past the last filter, the packet goes straight to the muxer.
    if (index >= ost.Bsfs.size()) {
        WriteToMuxer(ost, pkt);
        return;
    }
    AVBSFContext* bsf = ost.Bsfs[index].get();
    // A failed filter stops the run when ExitOnError is set; otherwise it is logged and this
    // packet is lost.
    auto failed = [&](int r) {
        std::string text = Format("%s failed for stream %d, codec %s: %s", bsf->filter->name,
                                  ost.Index, ff::avcodec_get_name(ost.Stream->codecpar->codec_id),
                                  LibraryErrorString(r).c_str());
        if (Options.ExitOnError)
            throw FFmpegException(text, r);
        Log(llError, text);
    };
    int r = ff::av_bsf_send_packet(bsf, pkt);
    if (r < 0) {
        // The packet is released so a failed send leaves no data behind.
        ff::av_packet_unref(pkt);
        failed(r);
        return;
    }
    // Each filter level has its own output packet, because the next level is reached through
    // recursion.
    ff::PacketPtr out(ff::av_packet_alloc());
    for (;;) {
        r = ff::av_bsf_receive_packet(bsf, out.get());
        if (r == AVERROR(EAGAIN) || r == AVERROR_EOF)
            return;
        if (r < 0) {
            failed(r);
            return;
        }
        // The packet is written through the remaining filters and then unreferenced so it can be
        // reused.
        FilterAndWrite(ost, index + 1, out.get());
        ff::av_packet_unref(out.get());
    }
}

void TTranscoderCore::WriteToMuxer(TOutputStream& ost, AVPacket* pkt) {
    AVFormatContext* oc = m_outputFiles[static_cast<size_t>(ost.FileIndex)]->Context.get();
    pkt->stream_index = ost.Index;
    // av_interleaved_write_frame orders packets across streams by time before writing them.
    int r = ff::av_interleaved_write_frame(oc, pkt);
    if (r < 0)
        throw FFmpegException("av_interleaved_write_frame(): " + LibraryErrorString(r), r);
}

void TTranscoderCore::WriteVstats(TOutputStream& ost, const AVPacket* pkt, char pictType,
                                  double error) {
    // The file is opened on the first packet, and any existing contents are discarded.
    if (!m_vstats) {
        m_vstats = std::fopen(Options.VstatsFileName.c_str(), "w");
        if (!m_vstats)
            throw FFmpegException("fopen fail: " + Options.VstatsFileName);
    }
    AVCodecContext* enc = ost.Encoder.get();
    const int frameNumber = static_cast<int>(ost.FrameNumber);
    std::string line = Format("frame= %5d q= %2.1f ", frameNumber,
                              static_cast<double>(ost.LastQuality) / FF_QP2LAMBDA);
    if ((enc->flags & AV_CODEC_FLAG_PSNR) && error >= 0) {
        double norm = static_cast<double>(enc->width) * enc->height * 255.0 * 255.0;
        // A zero error would make the log infinite, so it shows as 99.99.
        double psnr = error > 0 ? -10.0 * std::log10(error / norm) : 99.99;
        line += Format("PSNR= %6.2f ", psnr);
    }
    line += Format("f_size= %6d ", pkt->size);
    // The elapsed time is at least 0.01 s, so the average bitrate never divides by zero.
    double ti = std::max(static_cast<double>(ost.FrameNumber) * av_q2d(enc->time_base), 0.01);
    // The packet is taken to last one time-base tick. Example: 5000 bytes at 1/25 gives 1000
    // kbit/s.
    double bitrate = pkt->size * 8 / av_q2d(enc->time_base) / 1000.0;
    double avgBitrate = static_cast<double>(m_videoSize) * 8 / ti / 1000.0;
    line += Format("s_size= %8.0fkB time= %0.3f br= %7.1fkbits/s avg_br= %7.1fkbits/s ",
                   static_cast<double>(m_videoSize) / 1024, ti, bitrate, avgBitrate);
    line += Format("type= %c\n", pictType);
    std::fputs(line.c_str(), m_vstats);
}

void TTranscoderCore::DoSubtitleOut(TOutputStream& ost, TInputStream& ist, AVSubtitle* subtitle,
                                    std::int64_t pts) {
    (void)ist;
    if (pts == AV_NOPTS_VALUE)
        throw FFmpegException("Subtitle packets must have a pts");
    const std::int64_t start = OutputStart(ost);
    if (pts < start || !ost.EncoderOpen || subtitle->num_rects == 0)
        return;
    const std::int64_t end = OutputEnd(ost);
    if (end != kNoLimit && pts >= end)
        return;
    // The copy is shallow; the rects stay shared with the caller's subtitle, and only the times
    // change.
    AVSubtitle sub = *subtitle;
    // The display start moves into the time stamp; the encoder sees a subtitle that starts
    // at once.
    sub.pts =
        pts - start + ff::av_rescale_q(sub.start_display_time, AVRational{1, 1000}, AV_TIME_BASE_Q);
    sub.end_display_time -= sub.start_display_time;
    sub.start_display_time = 0;
    // The subtitle is encoded into the stream's reusable buffer, and the result is copied into a
    // new packet.
    int size = ff::avcodec_encode_subtitle(ost.Encoder.get(), ost.SubtitleBuffer.data(),
                                           static_cast<int>(ost.SubtitleBuffer.size()), &sub);
    if (size < 0)
        throw FFmpegException("Subtitle encoding failed", size);
    ff::PacketPtr pkt(ff::av_packet_alloc());
    if (!pkt || ff::av_new_packet(pkt.get(), size) < 0)
        throw FFmpegException("Subtitle encoding failed");
    std::memcpy(pkt->data, ost.SubtitleBuffer.data(), static_cast<size_t>(size));
    pkt->pts = ff::av_rescale_q(sub.pts, AV_TIME_BASE_Q, ost.Stream->time_base);
    // A subtitle packet has the same pts and dts, and its duration is the display time.
    pkt->dts = pkt->pts;
    pkt->duration =
        ff::av_rescale_q(sub.end_display_time, AVRational{1, 1000}, ost.Stream->time_base);
    pkt->stream_index = ost.Index;
    ost.EndTime = std::max(ost.EndTime, static_cast<double>(pkt->pts + pkt->duration) *
                                            av_q2d(ost.Stream->time_base));
    ++ost.FrameNumber;
    WritePacket(ost, pkt.get());
}

} // namespace vantiq::engine
