// The packet loop of a job: input choice, reading, time-stamp fixing, decoding, the end of
// the loop (flushing, trailers), progress reports, and closing everything afterwards.
#include "engine/av/library_lock.h"
#include "engine/transcoder/transcoder_core.h"

#include <chrono>
#include <cmath>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace vantiq::engine {

namespace {
// Marks an output without a recording time; OutputEnd returns it unchanged, so the addition of a
// start time cannot overflow.
constexpr std::int64_t kNoLimit = std::numeric_limits<std::int64_t>::max();
} // namespace

bool TTranscoderCore::ShouldStop() const {
    return m_owner.m_stopRequested;
}

std::int64_t TTranscoderCore::OutputStart(const TOutputStream& ost) const {
    return m_outputFiles[static_cast<size_t>(ost.FileIndex)]->StartTime;
}

// Gives the end in AV_TIME_BASE units; for example, start 5 s with recording 10 s gives
// 15,000,000.
std::int64_t TTranscoderCore::OutputEnd(const TOutputStream& ost) const {
    const TOutputFile& of = *m_outputFiles[static_cast<size_t>(ost.FileIndex)];
    if (of.RecordingTime == kNoLimit)
        return kNoLimit;
    return of.StartTime + of.RecordingTime;
}

// Gives the time reached in seconds. An encoded stream uses its sync counter times the encoder
// time base (250 at 1/25 gives 10.0); a copied stream uses its EndTime.
double TTranscoderCore::OutputTime(const TOutputStream& ost) const {
    if (ost.EncodingNeeded)
        return static_cast<double>(ost.SyncOpts) * av_q2d(ost.Encoder->time_base);
    return ost.EndTime;
}

// ---- the run ---------------------------------------------------------------------------------

void TTranscoderCore::Transcode() {
    // Deferred outputs are created and the streams prepared before the clocks and the would-block
    // state are reset for the loop.
    CreateDeferredFiles();
    PrepareTranscode();
    m_startWall = ff::av_gettime_relative();
    m_lastReport = m_startWall;
    m_lastPreview = 0;
    for (auto& in : m_inputs)
        in->WouldBlock = false;
    m_wouldBlockCount = 0;

    MainLoop();

    // End of the loop: flush what the decoders and encoders still hold, write the trailers.
    FlushAll();
    for (auto& of : m_outputFiles) {
        // A trailer is written only after a header, and at most once. TrailerWritten is set before
        // writing, so a throw here does not lead to a second attempt.
        if (!of->HeaderWritten || of->TrailerWritten)
            continue;
        of->TrailerWritten = true;
        int r = ff::av_write_trailer(of->Context.get());
        AVIOContext* pb = of->Context->pb;
        // Flushing and reading pb->error catches write failures that av_write_trailer itself did
        // not report.
        if (r >= 0 && pb) {
            ff::avio_flush(pb);
            r = pb->error;
        }
        if (r < 0)
            throw FFmpegException(of->FileName + ": " + OpenErrorText(r), r);
    }
    PrintReport(true);
    CloseEncoders();
    CloseDecoders();
    // The job counts as finished only if no stop was requested.
    m_owner.MarkFinished(!ShouldStop());
}

void TTranscoderCore::MainLoop() {
    // One packet is reused for every read and unreferenced after each use.
    ff::PacketPtr packet(ff::av_packet_alloc());
    if (!packet)
        throw FFmpegException("av_mallocz fail");
    while (!ShouldStop()) {
        // Pausing may block for a long time, so the stop flag is checked again afterwards.
        m_owner.WaitWhilePaused();
        if (ShouldStop())
            break;

        int fileIndex = ChooseInput();
        if (fileIndex == -2)
            break; // a frame limit was reached
        if (fileIndex < 0) {
            // No eligible stream is left. The loop ends in join mode, or when no input is merely
            // blocked; otherwise the would-block marks are cleared and the choice is retried after
            // 10 ms.
            if (m_joinMode || m_wouldBlockCount == 0)
                break;
            for (auto& in : m_inputs)
                in->WouldBlock = false;
            m_wouldBlockCount = 0;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            continue;
        }

        // The file size limit.
        if (!m_outputFiles.empty()) {
            // The size limit is taken only from the first output file, measured by its current
            // write position.
            const TOutputFile& first = *m_outputFiles[0];
            if (first.LimitFileSize > 0 && first.Context->pb &&
                ff::avio_seek(first.Context->pb, 0, SEEK_CUR) >= first.LimitFileSize) {
                m_sizeLimitReached = true;
                break;
            }
        }

        TInputFile& file = *m_inputs[static_cast<size_t>(fileIndex)];
        m_currentInput = fileIndex;
        AVPacket* pkt = packet.get();
        int r = ff::av_read_frame(file.Context.get(), pkt);
        // A would-block input is skipped by ChooseInput until some read succeeds or the retry
        // above clears the marks.
        if (r == AVERROR(EAGAIN)) {
            file.WouldBlock = true;
            ++m_wouldBlockCount;
            continue;
        }
        // Any other read error counts as end of file. With Shortest, the first input to end stops
        // the job, except in join mode, where the end moves on to the next segment.
        if (r < 0) {
            file.Eof = true;
            if (Options.Shortest && !m_joinMode)
                break;
            if (m_joinMode) {
                EndSegment();
                if (m_segment >= InputCount())
                    break;
            }
            continue;
        }
        // A successful read clears all would-block marks, so blocked inputs are tried again.
        for (auto& in : m_inputs)
            in->WouldBlock = false;
        m_wouldBlockCount = 0;
        if (Options.DoPktDump) {
            LogFmt(llInfo, "stream #%d: keyframe=%d size=%d pts=%lld dts=%lld", pkt->stream_index,
                   (pkt->flags & AV_PKT_FLAG_KEY) ? 1 : 0, pkt->size,
                   static_cast<long long>(pkt->pts), static_cast<long long>(pkt->dts));
            if (Options.DoHexDump) {
                std::string hex;
                // Writes 16 bytes per line, each followed by a space except the last one of a
                // line.
                for (int i = 0; i < pkt->size; ++i)
                    hex += Format("%02x%s", pkt->data[i], (i % 16 == 15) ? "\n" : " ");
                Log(llInfo, hex);
            }
        }
        ProcessPacket(file, pkt);
        ff::av_packet_unref(pkt);

        std::int64_t now = ff::av_gettime_relative();
        // Reports are throttled to m_progressInterval, measured in microseconds of the relative
        // clock.
        if (now - m_lastReport >= m_owner.m_progressInterval) {
            PrintReport(false);
            m_lastReport = now;
        }
    }
}

bool TTranscoderCore::InputDone(int fileIndex) const {
    const TInputFile& in = *m_inputs[static_cast<size_t>(fileIndex)];
    return in.Eof || in.WouldBlock;
}

// Picks the input feeding the output stream that is furthest behind, so that outputs advance
// together. For example, streams at 3.2 s and 2.9 s give the input of the 2.9 s one. Any stream at
// its frame limit ends the whole loop with -2; -1 means no candidate.
int TTranscoderCore::ChooseInput() {
    double best = 1e300;
    int bestFile = -1;
    for (const auto& ostPtr : m_outputStreams) {
        const TOutputStream& ost = *ostPtr;
        if (ost.SourceIndex < 0)
            continue;
        // In join mode, a stream of the joined output counts only while its source belongs to the
        // current segment.
        if (m_joinMode && ost.FileIndex == m_joinedOutput &&
            m_inputStreams[static_cast<size_t>(ost.SourceIndex)]->FileIndex != m_segment)
            continue;
        if (ost.FrameNumber >= ost.MaxFrames)
            return -2;
        const TInputStream& ist = *m_inputStreams[static_cast<size_t>(ost.SourceIndex)];
        if (InputDone(ist.FileIndex) || ist.PastRecordingTime)
            continue;
        if (m_joinMode && ist.FileIndex != m_segment)
            continue;
        // With InputSync, the input's own position decides; otherwise the output position does.
        double t =
            Options.InputSync ? static_cast<double>(ist.Pts) / AV_TIME_BASE : OutputTime(ost);
        if (t < best) {
            best = t;
            bestFile = ist.FileIndex;
        }
    }
    return bestFile;
}

void TTranscoderCore::ProcessPacket(TInputFile& file, AVPacket* pkt) {
    // Streams that appeared after the file was opened, and unused streams, are dropped.
    if (pkt->stream_index >= file.StreamCount)
        return;
    // FirstStream maps the file's stream index into the list of input streams of all files.
    TInputStream& ist = *m_inputStreams[static_cast<size_t>(file.FirstStream + pkt->stream_index)];
    if (ist.Discard || ist.Stream->discard == AVDISCARD_ALL)
        return;
    const AVRational tb = ist.Stream->time_base;

    // The offset is kept in microseconds and rescaled per packet. For example, -1,400,000 µs at
    // 1/90000 becomes -126,000.
    std::int64_t offset = ff::av_rescale_q(file.TsOffset, AV_TIME_BASE_Q, tb);
    if (pkt->dts != AV_NOPTS_VALUE)
        pkt->dts += offset;
    if (pkt->pts != AV_NOPTS_VALUE)
        pkt->pts += offset;
    // A scale of zero means no scaling; the index is wrapped by kMaxStreams to stay inside the
    // table.
    double scale = file.TsScale[static_cast<size_t>(pkt->stream_index) % kMaxStreams];
    if (scale != 0) {
        if (pkt->dts != AV_NOPTS_VALUE)
            pkt->dts = std::llround(static_cast<double>(pkt->dts) * scale);
        if (pkt->pts != AV_NOPTS_VALUE)
            pkt->pts = std::llround(static_cast<double>(pkt->pts) * scale);
    }

    // Formats with discontinuous time stamps: a jump moves the input's offset.
    if (pkt->dts != AV_NOPTS_VALUE && ist.NextDts != AV_NOPTS_VALUE && !Options.CopyTs &&
        (file.Context->iformat->flags & AVFMT_TS_DISCONT)) {
        // A jump larger than the threshold, or any step backwards, moves the input's offset by the
        // difference, so this packet and all later ones continue smoothly. For example, expected
        // 10 s and read 36 s with a threshold of 10 s gives delta 26 s: the offset drops by 26 s
        // and the packet is put back at 10 s.
        std::int64_t dtsUs = ff::av_rescale_q(pkt->dts, tb, AV_TIME_BASE_Q);
        std::int64_t delta = dtsUs - ist.NextDts;
        if (std::llabs(delta) >
                static_cast<std::int64_t>(Options.DtsDeltaThreshold * AV_TIME_BASE) ||
            (ist.LastDts != AV_NOPTS_VALUE && dtsUs + 1 < ist.LastDts)) {
            file.TsOffset -= delta;
            std::int64_t d = ff::av_rescale_q(delta, AV_TIME_BASE_Q, tb);
            pkt->dts -= d;
            if (pkt->pts != AV_NOPTS_VALUE)
                pkt->pts -= d;
            if (Options.Verbose >= 3)
                LogFmt(llVerbose, "timestamp discontinuity %lld, new offset= %lld",
                       static_cast<long long>(delta), static_cast<long long>(file.TsOffset));
        }
    }

    std::int64_t dtsUs = pkt->dts != AV_NOPTS_VALUE ? ff::av_rescale_q(pkt->dts, tb, AV_TIME_BASE_Q)
                                                    : AV_NOPTS_VALUE;
    // Recording time: past the end of every output this stream feeds, it is done.
    if (dtsUs != AV_NOPTS_VALUE && !ist.Outputs.empty()) {
        // The stream is done only when every output it feeds has a finite end at or before this
        // dts. Such a packet is dropped, and ChooseInput skips the stream from then on.
        bool pastAll = true;
        for (int o : ist.Outputs) {
            std::int64_t end = OutputEnd(*m_outputStreams[static_cast<size_t>(o)]);
            if (end == kNoLimit || dtsUs < end)
                pastAll = false;
        }
        if (pastAll) {
            ist.PastRecordingTime = true;
            return;
        }
    }
    if (dtsUs != AV_NOPTS_VALUE) {
        ist.LastDts = dtsUs;
        // The expected next dts is this dts plus the packet duration, or plus nothing when the
        // duration is unknown.
        ist.NextDts =
            dtsUs + (pkt->duration > 0 ? ff::av_rescale_q(pkt->duration, tb, AV_TIME_BASE_Q) : 0);
    }

    if (Options.RateEmu && dtsUs != AV_NOPTS_VALUE) {
        // Rate emulation sleeps until the wall time since the stream started reaches the dts, at
        // most 1 s per packet.
        std::int64_t elapsed = ff::av_gettime_relative() - ist.StartWall;
        if (dtsUs > elapsed)
            std::this_thread::sleep_for(
                std::chrono::microseconds(std::min<std::int64_t>(dtsUs - elapsed, 1000000)));
    }

    bool failed = false;
    if (ist.DecodingNeeded) {
        if (ist.Stream->codecpar->codec_type == AVMEDIA_TYPE_SUBTITLE)
            failed = !DecodeSubtitle(ist, pkt);
        else
            failed = !DecodePacket(ist, pkt);
        // Cover pictures are fed at the stream's predicted next pts, or at its next dts when there
        // is none.
        if (file.HasCover && !ist.CoverArt)
            FeedCovers(ist.FileIndex, ist.NextPts != AV_NOPTS_VALUE ? ist.NextPts : ist.NextDts);
    }
    // Each packet that gets this far is also passed to CopyPacket, whether it was decoded or not.
    CopyPacket(ist, pkt);
    if (failed) {
        std::string text = Format("Error while decoding stream #%d.%d (%s)", ist.FileIndex,
                                  ist.StreamIndex, MediaKindName(ist.Stream->codecpar->codec_type));
        // A decoding error ends the job only with ExitOnError; otherwise it is logged at verbosity
        // 0 or above.
        if (Options.ExitOnError)
            throw FFmpegException(text);
        if (Options.Verbose >= 0)
            Log(llVerbose, text);
    }
}

// ---- decoding --------------------------------------------------------------------------------

bool TTranscoderCore::DecodePacket(TInputStream& ist, AVPacket* pkt) {
    // A null packet flushes the decoder. A stream without an open decoder reports success and
    // ignores the packet.
    AVCodecContext* dec = ist.Decoder.get();
    if (!dec || !ist.DecoderOpen)
        return true;
    bool ok = true;
    int frames = 0;
    AVFrame* frame = m_decodedFrame.get();
    // Takes every frame the decoder has ready. Each frame is handled and then unreferenced, so
    // m_decodedFrame can be reused; any error other than EAGAIN or EOF marks the call as failed.
    auto drain = [&] {
        for (;;) {
            int r = ff::avcodec_receive_frame(dec, frame);
            if (r == AVERROR(EAGAIN) || r == AVERROR_EOF)
                return;
            if (r < 0) {
                ok = false;
                return;
            }
            ++frames;
            HandleDecodedFrame(ist, frame);
            ff::av_frame_unref(frame);
        }
    };
    for (;;) {
        int r = ff::avcodec_send_packet(dec, pkt);
        // While the decoder refuses input, frames are taken out and the send is retried. If
        // draining yields nothing, the packet is dropped.
        if (r == AVERROR(EAGAIN)) {
            int before = frames;
            drain();
            if (frames == before && ok)
                break; // nothing moves: drop this packet rather than spin
            continue;
        }
        if (r < 0 && r != AVERROR_EOF)
            ok = false;
        break;
    }
    drain();
    if (pkt && frames > 1) {
        ++ist.MultiFrameWarnings;
        // The multiple-frames warning is logged once at verbosity 1, and every time above that.
        // Flush calls never count.
        if ((Options.Verbose > 0 && ist.MultiFrameWarnings == 1) || Options.Verbose > 1)
            LogFmt(llVerbose, "Multiple frames in a packet from stream %d", ist.StreamIndex);
    }
    // IsStart stays true only as long as the decoder has produced no frame.
    ist.IsStart = ist.IsStart && frames == 0;
    return ok;
}

void TTranscoderCore::HandleDecodedFrame(TInputStream& ist, AVFrame* frame) {
    const AVRational tb = ist.Stream->time_base;
    std::int64_t ts = frame->best_effort_timestamp;
    // Times are kept in microseconds: the best-effort stamp when present, otherwise the predicted
    // next pts, otherwise 0.
    std::int64_t time = ts != AV_NOPTS_VALUE ? ff::av_rescale_q(ts, tb, AV_TIME_BASE_Q)
                                             : (ist.NextPts != AV_NOPTS_VALUE ? ist.NextPts : 0);
    AVMediaType kind = ist.Stream->codecpar->codec_type;
    if (kind == AVMEDIA_TYPE_VIDEO) {
        ist.Pts = time;
        std::int64_t duration = 0;
        // The duration comes from the packet or, when that is missing, from one frame at the
        // average rate (25/1 gives 40,000 µs).
        if (frame->pkt_duration > 0)
            duration = ff::av_rescale_q(frame->pkt_duration, tb, AV_TIME_BASE_Q);
        else if (ist.Stream->avg_frame_rate.num > 0)
            duration = ff::av_rescale_q(1, av_inv_q(ist.Stream->avg_frame_rate), AV_TIME_BASE_Q);
        ist.NextPts = time + duration;
        if (ist.CoverArt)
            KeepCover(ist, frame, time);
        // PreProcessVideo may return its own picture, which is unreferenced after all outputs are
        // served. The decoded frame itself is released by the drain loop.
        AVFrame* picture = PreProcessVideo(ist, frame);
        for (int o : ist.Outputs) {
            TOutputStream& ost = *m_outputStreams[static_cast<size_t>(o)];
            if (ost.EncodingNeeded)
                DoVideoOut(ost, ist, picture);
        }
        if (picture != frame)
            ff::av_frame_unref(picture);
    } else if (kind == AVMEDIA_TYPE_AUDIO) {
        ist.Pts = time;
        // For example, 1024 samples at 48,000 Hz advance the next pts by 21,333 µs.
        if (frame->sample_rate > 0)
            ist.NextPts =
                time + ff::av_rescale(frame->nb_samples, AV_TIME_BASE, frame->sample_rate);
        // The volume is applied once, before the frame goes to all outputs.
        ApplyVolume(frame);
        for (int o : ist.Outputs) {
            TOutputStream& ost = *m_outputStreams[static_cast<size_t>(o)];
            if (ost.EncodingNeeded)
                DoAudioOut(ost, ist, frame);
        }
    }
}

bool TTranscoderCore::DecodeSubtitle(TInputStream& ist, AVPacket* pkt) {
    AVCodecContext* dec = ist.Decoder.get();
    if (!dec || !ist.DecoderOpen)
        return true;
    // Subtitles use the one-call decoding interface. An error returns false; a packet without a
    // subtitle returns true.
    AVSubtitle subtitle{};
    int got = 0;
    int r = ff::avcodec_decode_subtitle2(dec, &subtitle, &got, pkt);
    if (r < 0)
        return false;
    if (!got)
        return true;
    std::int64_t pts = pkt->pts != AV_NOPTS_VALUE
                           ? ff::av_rescale_q(pkt->pts, ist.Stream->time_base, AV_TIME_BASE_Q)
                           : AV_NOPTS_VALUE;
    if (pts != AV_NOPTS_VALUE)
        ist.Pts = pts;
    struct Free {
        AVSubtitle* s;
        // The guard is created only after a subtitle was decoded and frees it when the function
        // returns, after every output has used it.
        ~Free() { ff::avsubtitle_free(s); }
    } release{&subtitle};
    for (int o : ist.Outputs) {
        TOutputStream& ost = *m_outputStreams[static_cast<size_t>(o)];
        if (ost.EncodingNeeded)
            DoSubtitleOut(ost, ist, &subtitle, pts);
    }
    return true;
}

// ---- end of loop, join segments -------------------------------------------------------------

void TTranscoderCore::FlushAll() {
    for (auto& ist : m_inputStreams) {
        // Flushed is shared with EndSegment, so each decoder is drained at most once. After the
        // size limit, decoders are marked but not drained. Subtitle decoders are never drained.
        if (!ist->DecodingNeeded || ist->Flushed || !ist->DecoderOpen)
            continue;
        ist->Flushed = true;
        if (m_sizeLimitReached)
            continue; // no further picture or sound goes out
        if (ist->Stream->codecpar->codec_type != AVMEDIA_TYPE_SUBTITLE)
            DecodePacket(*ist, nullptr);
    }
    // Covers end after the decoders have been drained and before the encoders are flushed.
    EndCovers();
    for (auto& ost : m_outputStreams) {
        if (!ost->EncodingNeeded || !ost->EncoderOpen || ost->EncoderFlushed)
            continue;
        ost->EncoderFlushed = true;
        // After the size limit, a held picture is dropped so it does not reach the encoder.
        if (m_sizeLimitReached)
            ost->HeldPicture.reset();
        if (ost->Kind == AVMEDIA_TYPE_VIDEO)
            FlushVideo(*ost);
        else if (ost->Kind == AVMEDIA_TYPE_AUDIO)
            FlushAudio(*ost);
    }
}

void TTranscoderCore::EndSegment() {
    // The decoders of the segment give up what they still hold.
    for (auto& ist : m_inputStreams) {
        // Only the decoders of the ending segment are drained; their buffers are then reset and
        // the decoders marked flushed.
        if (ist->FileIndex != m_segment || !ist->DecodingNeeded || ist->Flushed ||
            !ist->DecoderOpen)
            continue;
        if (ist->Stream->codecpar->codec_type != AVMEDIA_TYPE_SUBTITLE)
            DecodePacket(*ist, nullptr);
        ff::avcodec_flush_buffers(ist->Decoder.get());
        ist->Flushed = true;
    }
    // The next segment starts where the furthest output stream of this one ended.
    double end = 0;
    // The offset for the next input is the largest output time of the joined output. For example,
    // a segment ending at 12.48 s adds 12,480,000 µs to the next input's TsOffset.
    if (m_joinedOutput >= 0)
        for (int index : m_outputFiles[static_cast<size_t>(m_joinedOutput)]->Streams)
            end = std::max(end, OutputTime(*m_outputStreams[static_cast<size_t>(index)]));
    ++m_segment;
    // After the last segment there is nothing to shift, and MainLoop stops on the same test.
    if (m_segment >= InputCount())
        return;
    m_inputs[static_cast<size_t>(m_segment)]->TsOffset +=
        static_cast<std::int64_t>(end * AV_TIME_BASE);
    if (m_joinedOutput >= 0) {
        for (int index : m_outputFiles[static_cast<size_t>(m_joinedOutput)]->Streams) {
            TOutputStream& ost = *m_outputStreams[static_cast<size_t>(index)];
            // Each stream of the joined output switches its source to the stream listed for the
            // new segment, when one is listed.
            if (static_cast<size_t>(m_segment) < ost.SegmentSources.size())
                ost.SourceIndex = ost.SyncIndex =
                    ost.SegmentSources[static_cast<size_t>(m_segment)];
        }
    }
    RebuildOutputLists();
}

// ---- progress ---------------------------------------------------------------------------------

std::int64_t TTranscoderCore::FileSize(const TOutputFile& of) const {
    // Uses the size when it is known, otherwise the write position; the result is never negative,
    // and 0 when there is no I/O context.
    AVIOContext* pb = of.Context ? of.Context->pb : nullptr;
    if (!pb)
        return 0;
    std::int64_t size = ff::avio_size(pb);
    if (size <= 0)
        size = ff::avio_seek(pb, 0, SEEK_CUR);
    return std::max<std::int64_t>(size, 0);
}

void TTranscoderCore::PrintReport(bool isLast) {
    if (m_outputFiles.empty())
        return;
    std::int64_t totalSize = FileSize(*m_outputFiles[0]);
    double time = 1e10;
    bool anyTime = false;
    for (const auto& ost : m_outputStreams) {
        double t = OutputTime(*ost);
        // The report time is the smallest positive output time; it is floored at 0.01 s so the bit
        // rate never divides by zero.
        if (t > 0 && t < time) {
            time = t;
            anyTime = true;
        }
    }
    if (time < 0.01)
        time = 0.01;
    // The bit rate is in kbit/s; for example, 1,250,000 bytes over 10 s gives 1000.
    double bitrate = static_cast<double>(totalSize) * 8 / time / 1000.0;

    PProgressInfo info;
    info.InputIndex = isLast ? -1 : m_currentInput;
    for (const auto& ost : m_outputStreams) {
        // Frame figures come only from the first video output that has an encoder. FPS stays 0
        // during the first second of wall time.
        if (ost->Kind != AVMEDIA_TYPE_VIDEO || !ost->Encoder)
            continue;
        double elapsed =
            static_cast<double>(ff::av_gettime_relative() - m_startWall) / AV_TIME_BASE;
        info.FrameNumber = static_cast<std::int32_t>(ost->FrameNumber);
        info.FPS =
            elapsed > 1 ? static_cast<std::int32_t>(std::lround(ost->FrameNumber / elapsed)) : 0;
        info.Quantizer =
            ost->EncoderFlushed ? -1.0f : static_cast<float>(ost->LastQuality) / FF_QP2LAMBDA;
        break;
    }
    info.BitRate = static_cast<float>(bitrate);
    info.TotalSize = totalSize;
    // Before any output stream has a time the report says 0 (the large stand-in is only for
    // the bit rate).
    info.CurrentTime = anyTime ? static_cast<std::int64_t>(time * AV_TIME_BASE) : 0;
    info.TotalDuration = TotalDuration;

    auto line = [&] {
        std::string text;
        // The frame part appears only when FrameNumber holds a non-negative value.
        if (info.FrameNumber >= 0)
            text +=
                Format("frame=%5d fps=%3d q=%3.1f ", info.FrameNumber, info.FPS, info.Quantizer);
        text += Format("size=%8.0fkB time=%0.2f bitrate=%6.1fkbits/s",
                       static_cast<double>(totalSize) / 1024, anyTime ? time : 0.0, bitrate);
        if (m_dupFrames || m_dropFrames)
            text += Format(" dup=%lld drop=%lld", static_cast<long long>(m_dupFrames),
                           static_cast<long long>(m_dropFrames));
        return text;
    };
    if (m_owner.m_onProgress) {
        // With a progress callback, the text line is logged only once: the first time frames are
        // duplicated or dropped.
        if ((m_dupFrames || m_dropFrames) && !m_dupDropLogged) {
            m_dupDropLogged = true;
            Log(llVerbose, line());
        }
        m_owner.m_onProgress(m_owner, info);
    } else {
        Log(llVerbose, line());
    }
    if (isLast && Options.Verbose >= 0) {
        double payload = static_cast<double>(m_videoSize + m_audioSize + m_extraSize);
        // The overhead is the share of the file beyond the payload; for example, a 1,030,000-byte
        // file with 1,000,000 bytes of payload gives 3%.
        double overhead =
            payload > 0 ? 100.0 * (static_cast<double>(totalSize) - payload) / payload : 0;
        LogFmt(llVerbose, "video:%1.0fkB audio:%1.0fkB global headers:%1.0fkB muxing overhead %f%%",
               m_videoSize / 1024.0, m_audioSize / 1024.0, m_extraSize / 1024.0, overhead);
    }
}

// ---- closing ----------------------------------------------------------------------------------

void TTranscoderCore::CloseEncoders() {
    for (auto& ost : m_outputStreams) {
        if (ost->EncoderOpen) {
            // Codec contexts are freed under the process-wide library lock.
            std::lock_guard guard(LibraryLock());
            ost->Encoder.reset();
            ost->EncoderOpen = false;
        }
        if (ost->PassLog) {
            std::fclose(ost->PassLog);
            ost->PassLog = nullptr;
        }
    }
}

void TTranscoderCore::CloseDecoders() {
    for (auto& ist : m_inputStreams) {
        if (ist->DecoderOpen) {
            std::lock_guard guard(LibraryLock());
            ist->Decoder.reset();
            ist->DecoderOpen = false;
        }
    }
}

// The owner is told before the inputs are freed. Each temporary output is renamed when keep is
// set, or removed otherwise; only the first rename error is kept, and it is thrown after
// everything has been reset.
void TTranscoderCore::Cleanup(bool keep) {
    CloseEncoders();
    CloseDecoders();
    if (!m_inputs.empty())
        m_owner.InputsClosing();
    m_inputStreams.clear();
    m_outputStreams.clear(); // filter graphs, scalers, resamplers, FIFOs, filters
    m_inputs.clear();
    // Outputs: closed; a temporary file gets its final name when the job finished and goes
    // otherwise; a file written in place is deleted when nothing was written into it.
    KeptOutputs.clear();
    std::string renameError;
    for (auto& of : m_outputFiles) {
        // The name is taken before the context is released.
        std::string name = IsUnicodeUrl(of->Url) ? WideNameFromUrl(of->Url) : of->Url;
        // Formats that write no file of their own are never checked or unlinked.
        bool hasFile = of->Context && !(of->Context->oformat->flags & AVFMT_NOFILE);
        of->Context.reset();
        of->Io.reset();
        if (of->Partial) {
            std::unique_ptr<TPartialFile> partial = std::move(of->Partial);
            if (!keep) {
                partial->Discard();
            } else if (partial->Commit(NameTaken)) {
                KeptOutputs.push_back(partial->FinalName());
            } else if (renameError.empty()) {
                renameError = of->FileName + ": " + OpenErrorText(AVERROR(partial->ErrorCode()));
            }
            continue;
        }
        if (of->Deferred)
            continue; // its file was never made
        struct stat info {};
        // A regular file written in place that stayed empty is removed; any other file is listed
        // as kept when keep is set.
        if (hasFile && ::stat(name.c_str(), &info) == 0 && S_ISREG(info.st_mode) &&
            info.st_size == 0)
            ::unlink(name.c_str());
        else if (keep)
            KeptOutputs.push_back(of->FileName);
    }
    m_outputFiles.clear();
    if (m_vstats) {
        std::fclose(m_vstats);
        m_vstats = nullptr;
    }
    m_joinMode = false;
    m_joinedOutput = -1;
    m_segment = 0;
    m_hookPicture.reset();
    m_decodedFrame.reset();
    m_audioFrame.reset();
    m_encodedPacket.reset();
    m_toRgb.Reset();
    m_fromRgb.Reset();
    m_previewToRgb.Reset();
    // The pictures of the hook and the preview (a frame each) go with the job's run: a batch
    // keeps its ended jobs until it is over.
    m_hookBitmap = TBitmap24();
    m_previewBitmap = TBitmap24();
    // The throw comes last, so the object is fully reset even on failure.
    if (!renameError.empty())
        throw FFmpegException(renameError);
}

} // namespace vantiq::engine
