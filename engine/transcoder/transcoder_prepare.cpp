// The start of a job's run: input stream records, stream maps, stream copy and encoding
// set-up (cropping, scaling, the "vf" filter graph, audio FIFOs), two-pass logs, opening
// encoders and decoders, metadata and chapters, headers.
#include "engine/av/library_lock.h"
#include "engine/av/stream_shape.h"
#include "engine/options/generic_options.h"
#include "engine/transcoder/transcoder_core.h"

#include <cstring>
#include <fstream>
#include <sstream>

namespace vantiq::engine {

// Order matters here: input stream records first, because the maps below resolve "file.stream"
// pairs through each file's FirstStream. Sources are chosen before any copy or encoding set-up
// reads SourceIndex. Pass logs come before the encoders open, since stats_in must already point at
// the pass-2 text when avcodec_open2 runs. Bitstream filters come after the encoders, so their
// input parameters are the opened encoder's. Metadata and chapters come before the headers, which
// carry them.
void TTranscoderCore::PrepareTranscode() {
    BuildInputStreams();

    // 2. Every output needs a stream.
    for (size_t i = 0; i < m_outputFiles.size(); ++i)
        if (m_outputFiles[i]->Streams.empty())
            throw FFmpegException(
                Format("Output file #%d does not contain any stream", static_cast<int>(i)));

    // Fills SourceIndex, SyncIndex and, in join mode, SegmentSources for every output stream, then
    // rebuilds each input's Outputs list; the set-up loop below relies on all of these.
    MapStreams();

    // 5. and 6. Stream copy or encoding set-up per output stream.
    for (auto& ost : m_outputStreams) {
        // The set-up follows the first input stream that feeds the output stream (in join
        // mode a later segment when the first one lacks that kind).
        int source = ost->SourceIndex;
        // When SourceIndex is still -1 (a joined stream whose kind is missing from segment 0), the
        // first segment that has a source supplies the set-up parameters. With sources {-1, 4, 7},
        // stream 4 is used.
        for (size_t s = 0; source < 0 && s < ost->SegmentSources.size(); ++s)
            source = ost->SegmentSources[s];
        // No segment has a source at all, so the stream is left without copy or encoding set-up.
        if (source < 0)
            continue;
        // The source index is global across inputs, the position in m_inputStreams, not the stream
        // number within its file.
        TInputStream& ist = *m_inputStreams[static_cast<size_t>(source)];
        // Copy and encoding are exclusive per output stream: SetUpCopy clears EncodingNeeded,
        // while SetUpEncoding sets it and marks the inputs for decoding.
        if (ost->StreamCopy)
            SetUpCopy(*ost, ist);
        else
            SetUpEncoding(*ost, ist);
    }

    // 7. Two-pass logs.
    for (auto& ost : m_outputStreams)
        if (ost->EncodingNeeded &&
            (ost->Encoder->flags & (AV_CODEC_FLAG_PASS1 | AV_CODEC_FLAG_PASS2)))
            SetUpPassLog(*ost, ost->Index);

    // 9. Encoders and decoders.
    OpenEncoders();
    // Only inputs flagged DecodingNeeded by SetUpEncoding get a decoder, so decoders must be
    // opened after the set-up loop.
    OpenDecoders();
    MarkCoverStreams();
    for (auto& ost : m_outputStreams)
        SetUpBitstreamFilters(*ost);

    // 10. Input times, metadata maps, chapters.
    for (auto& ist : m_inputStreams) {
        // Per-run timestamp state restarts: Pts at 0, and NextPts unknown until the first packet
        // of the stream arrives.
        ist->Pts = 0;
        ist->NextPts = AV_NOPTS_VALUE;
    }
    // Runs before WriteHeaders because muxers write file metadata and chapters into the header.
    CopyMetadataAndChapters();

    // 11. Headers; 12. the mapping.
    WriteHeaders();
    LogStreamMapping();
    // These four work buffers are shared by all streams during the run. Any failed allocation
    // aborts the preparation with the same message.
    m_decodedFrame.reset(ff::av_frame_alloc());
    m_audioFrame.reset(ff::av_frame_alloc());
    m_encodedPacket.reset(ff::av_packet_alloc());
    m_hookPicture.reset(ff::av_frame_alloc());
    if (!m_decodedFrame || !m_audioFrame || !m_encodedPacket || !m_hookPicture)
        throw FFmpegException("av_mallocz fail");
}

// Creates one record per stream of every input, in file order then stream order, so a stream's
// global index is its file's FirstStream plus its stream number. Any previous records are dropped
// first.
void TTranscoderCore::BuildInputStreams() {
    m_inputStreams.clear();
    // One clock reading shared by every stream, so that under rate emulation all streams start
    // from the same wall time.
    std::int64_t now = ff::av_gettime_relative();
    for (size_t f = 0; f < m_inputs.size(); ++f) {
        TInputFile& in = *m_inputs[f];
        // Example: inputs with 2 and 3 streams get FirstStream 0 and 2, so stream 1 of the second
        // file has global index 3.
        in.FirstStream = static_cast<int>(m_inputStreams.size());
        for (int s = 0; s < in.StreamCount; ++s) {
            auto ist = std::make_unique<TInputStream>();
            ist->FileIndex = static_cast<int>(f);
            ist->StreamIndex = s;
            ist->Stream = in.Context->streams[s];
            // A decoder chosen on the input file for the stream's kind takes precedence. Any other
            // kind, or no chosen decoder, falls back to the default decoder for the codec id.
            // Codec may still be null here; OpenDecoders reports that only for streams that
            // actually need decoding.
            switch (ist->Stream->codecpar->codec_type) {
            case AVMEDIA_TYPE_VIDEO:
                ist->Codec = in.VideoDecoder;
                break;
            case AVMEDIA_TYPE_AUDIO:
                ist->Codec = in.AudioDecoder;
                break;
            case AVMEDIA_TYPE_SUBTITLE:
                ist->Codec = in.SubtitleDecoder;
                break;
            default:
                break;
            }
            if (!ist->Codec)
                ist->Codec = ff::avcodec_find_decoder(ist->Stream->codecpar->codec_id);
            if (Options.RateEmu)
                ist->StartWall = now;
            m_inputStreams.push_back(std::move(ist));
        }
    }
}

// Picks an input stream of the output stream's kind that nothing has claimed yet, i.e. one whose
// Discard flag is still set. With segment >= 0 the search is limited to that input file; with -1
// it covers every input. Returns a global index, or -1 when nothing fits.
int TTranscoderCore::DefaultSource(const TOutputStream& ost, int segment) {
    int best = -1;
    std::int64_t bestFrames = -1;
    for (size_t j = 0; j < m_inputStreams.size(); ++j) {
        const TInputStream& ist = *m_inputStreams[j];
        // In join mode each input file is one segment, so the segment number is the file index.
        if (segment >= 0 && ist.FileIndex != segment)
            continue;
        // Streams the demuxer discards entirely are never candidates, nor are streams of another
        // kind.
        if (!ist.Discard || ist.Stream->discard == AVDISCARD_ALL ||
            ist.Stream->codecpar->codec_type != ost.Kind)
            continue;
        // The stream the container knows most frames of; the first one on a tie.
        std::int64_t frames = std::max<std::int64_t>(ist.Stream->nb_frames, 0);
        if (frames > bestFrames) {
            bestFrames = frames;
            best = static_cast<int>(j);
        }
    }
    // Fallback for a search over all inputs: allows a stream already claimed by another output.
    // Because every match overwrites best, the last matching stream wins. No fallback is made when
    // searching a single segment.
    if (best < 0 && segment < 0) {
        for (size_t j = 0; j < m_inputStreams.size(); ++j) {
            const TInputStream& ist = *m_inputStreams[j];
            if (ist.Stream->discard != AVDISCARD_ALL &&
                ist.Stream->codecpar->codec_type == ost.Kind)
                best = static_cast<int>(j);
        }
    }
    return best;
}

// Either every output stream is mapped explicitly, in output file order then stream order, or none
// is and each gets a default source.
void TTranscoderCore::MapStreams() {
    const auto& maps = Options.StreamMaps;
    if (!maps.empty() && maps.size() != m_outputStreams.size())
        throw FFmpegException("Number of stream maps must match number of output streams");

    // Turns a file/stream pair into a global input stream index; any out-of-range part gives -1.
    auto findStream = [this](int file, int stream) -> int {
        if (file < 0 || file >= InputCount() || stream < 0 ||
            stream >= m_inputs[static_cast<size_t>(file)]->StreamCount)
            return -1;
        return m_inputs[static_cast<size_t>(file)]->FirstStream + stream;
    };

    // Output streams in file order, then stream order.
    size_t n = 0;
    for (size_t f = 0; f < m_outputFiles.size(); ++f) {
        TOutputFile& of = *m_outputFiles[f];
        for (int index : of.Streams) {
            TOutputStream& ost = *m_outputStreams[static_cast<size_t>(index)];
            // maps[n] belongs to the n-th output stream in this traversal order, so the map list
            // must follow the same file/stream ordering.
            if (!maps.empty()) {
                const TStreamMap& m = maps[n];
                int src = findStream(m.FileIndex, m.StreamIndex);
                if (src < 0)
                    throw FFmpegException(
                        Format("Could not find input stream #%d.%d", m.FileIndex, m.StreamIndex));
                int sync = findStream(m.SyncFileIndex, m.SyncStreamIndex);
                if (sync < 0)
                    throw FFmpegException(Format("Could not find sync stream #%d.%d",
                                                 m.SyncFileIndex, m.SyncStreamIndex));
                AVMediaType inKind =
                    m_inputStreams[static_cast<size_t>(src)]->Stream->codecpar->codec_type;
                // An explicit map must join streams of the same kind. The output format is dumped
                // first so the log shows the offending output's layout.
                if (inKind != ost.Kind) {
                    ff::av_dump_format(of.Context.get(), static_cast<int>(f), of.Url.c_str(), 1);
                    throw FFmpegException(
                        Format("Codec type mismatch for mapping #%d.%d (%s) -> #%d.%d (%s)",
                               m.FileIndex, m.StreamIndex, MediaKindName(inKind),
                               static_cast<int>(f), ost.Index, MediaKindName(ost.Kind)));
                }
                ost.SourceIndex = src;
                ost.SyncIndex = sync;
            } else {
                // In join mode default sources come from segment 0 only, for every output. Only
                // the joined output may instead find its stream in a later segment.
                bool joined = m_joinMode && static_cast<int>(f) == m_joinedOutput;
                int src = DefaultSource(ost, m_joinMode ? 0 : -1);
                bool laterSegment = false;
                // This only tests whether some later segment can supply this kind; SourceIndex
                // stays -1 and the join pass below fills in the real per-segment sources.
                for (int s = 1; joined && src < 0 && s < InputCount(); ++s)
                    laterSegment = laterSegment || DefaultSource(ost, s) >= 0;
                if (src < 0 && !laterSegment) {
                    ff::av_dump_format(of.Context.get(), static_cast<int>(f), of.Url.c_str(), 1);
                    throw FFmpegException(
                        Format("Could not find input stream matching output stream #%d.%d (%s)",
                               static_cast<int>(f), ost.Index, MediaKindName(ost.Kind)));
                }
                // Without explicit maps a stream is synchronised to its own source.
                ost.SourceIndex = src;
                ost.SyncIndex = src;
            }
            // Clearing Discard claims the stream: DefaultSource skips it for the remaining
            // outputs, and the stream is not thrown away while demuxing.
            if (ost.SourceIndex >= 0)
                m_inputStreams[static_cast<size_t>(ost.SourceIndex)]->Discard = false;
            ++n;
        }
    }

    // Joined output: the source of each of its streams in every segment.
    if (m_joinMode && m_joinedOutput >= 0) {
        for (int index : m_outputFiles[static_cast<size_t>(m_joinedOutput)]->Streams) {
            TOutputStream& ost = *m_outputStreams[static_cast<size_t>(index)];
            // One entry per input file (segment), all -1 at first. The source already chosen fills
            // the entry of its own file, and each other segment gets its own default of the same
            // kind.
            ost.SegmentSources.assign(static_cast<size_t>(InputCount()), -1);
            if (ost.SourceIndex >= 0)
                ost.SegmentSources[static_cast<size_t>(
                    m_inputStreams[static_cast<size_t>(ost.SourceIndex)]->FileIndex)] =
                    ost.SourceIndex;
            for (int s = 0; s < InputCount(); ++s) {
                if (ost.SegmentSources[static_cast<size_t>(s)] >= 0)
                    continue;
                int src = DefaultSource(ost, s);
                ost.SegmentSources[static_cast<size_t>(s)] = src;
                if (src >= 0)
                    m_inputStreams[static_cast<size_t>(src)]->Discard = false;
            }
            // The joined stream starts from segment 0's source, which may be -1 when that segment
            // lacks the kind; PrepareTranscode then takes the first later segment for its set-up.
            ost.SourceIndex = ost.SegmentSources[0];
            ost.SyncIndex = ost.SourceIndex;
        }
    }
    // Rebuilt last, so each input's Outputs list reflects the final SourceIndex values, including
    // the join reassignment above.
    RebuildOutputLists();
}

// Each input stream lists the output streams it feeds directly through SourceIndex. Later segments
// of a joined output are listed only in SegmentSources, not here.
void TTranscoderCore::RebuildOutputLists() {
    for (auto& ist : m_inputStreams)
        ist->Outputs.clear();
    for (size_t i = 0; i < m_outputStreams.size(); ++i) {
        const TOutputStream& ost = *m_outputStreams[i];
        if (ost.SourceIndex >= 0)
            m_inputStreams[static_cast<size_t>(ost.SourceIndex)]->Outputs.push_back(
                static_cast<int>(i));
    }
}

// Copying passes packets unchanged, so every feature that needs decoded video frames or decoded
// audio samples is refused up front rather than silently ignored.
void TTranscoderCore::SetUpCopy(TOutputStream& ost, TInputStream& ist) {
    if (ost.Kind == AVMEDIA_TYPE_VIDEO) {
        if (HookActive)
            throw FFmpegException(
                "-vcodec copy and CustomHook are incompatible (frames are not decoded)");
        if (Options.UsingVhook)
            throw FFmpegException(
                "-vcodec copy and -vhook are incompatible (frames are not decoded)");
        if (m_owner.PreviewFlags() & (kPreviewWindow | kPreviewBitmap))
            throw FFmpegException(
                "-vcodec copy and PostHooks are incompatible (frames are not decoded)");
    } else if (ost.Kind == AVMEDIA_TYPE_AUDIO) {
        // 256 is the volume setting that leaves samples untouched; any other value needs decoded
        // audio.
        if (Options.AudioVolume != 256)
            throw FFmpegException(
                "-acodec copy and -vol are incompatible (frames are not decoded)");
    } else if (ost.Kind != AVMEDIA_TYPE_SUBTITLE) {
        throw FFmpegException("invalid codec_type of output stream");
    }
    AVFormatContext* oc = m_outputFiles[static_cast<size_t>(ost.FileIndex)]->Context.get();
    AVStream* st = ost.Stream;
    const AVCodecParameters* in = ist.Stream->codecpar;
    // Read before the parameter copy below, which overwrites the output's codec_tag with the
    // input's.
    std::uint32_t userTag = ost.Encoder->codec_tag;
    if (ff::avcodec_parameters_copy(st->codecpar, in) < 0)
        throw FFmpegException("icodec.extradata_size is invalid (too large)");
    // The input's tag only where the output format accepts it for that codec.
    if (userTag) {
        st->codecpar->codec_tag = userTag;
    } else {
        const AVCodecTag* const* tags = oc->oformat->codec_tag;
        // The input tag is kept when the muxer has no tag table, or its table maps that tag back
        // to the same codec, or the table holds no tag for the codec. Otherwise 0 lets the muxer
        // choose its own tag.
        if (!tags || ff::av_codec_get_id(tags, in->codec_tag) == in->codec_id ||
            ff::av_codec_get_tag(tags, in->codec_id) <= 0)
            st->codecpar->codec_tag = in->codec_tag;
        else
            st->codecpar->codec_tag = 0;
    }
    // Packets keep input timestamps, so the stream starts with the input time base (the muxer may
    // still adjust it when the header is written).
    st->time_base = ist.Stream->time_base;
    if (ost.Kind == AVMEDIA_TYPE_VIDEO) {
        // The stream-level aspect ratio wins when it is set (non-zero numerator); otherwise the
        // codec-level one is used. Both copies are given the same value.
        st->sample_aspect_ratio = ist.Stream->sample_aspect_ratio.num
                                      ? ist.Stream->sample_aspect_ratio
                                      : in->sample_aspect_ratio;
        st->codecpar->sample_aspect_ratio = st->sample_aspect_ratio;
        st->avg_frame_rate = ist.Stream->avg_frame_rate;
        st->r_frame_rate = ist.Stream->r_frame_rate;
    } else if (ost.Kind == AVMEDIA_TYPE_AUDIO) {
        // For MP3 with block_align 1, and for any AC3, block_align is reset to 0, so the input's
        // value is not passed to the muxer.
        if ((in->codec_id == AV_CODEC_ID_MP3 && in->block_align == 1) ||
            in->codec_id == AV_CODEC_ID_AC3)
            st->codecpar->block_align = 0;
    }
    ost.EncodingNeeded = false;
}

// Prepares the per-kind conversion state that decoding and encoding will need: the audio FIFO and
// resampling decision, the video scaler or filter graph, or the subtitle buffer.
void TTranscoderCore::SetUpEncoding(TOutputStream& ost, TInputStream& ist) {
    AVCodecContext* enc = ost.Encoder.get();
    const AVCodecParameters* in = ist.Stream->codecpar;
    ost.EncodingNeeded = true;
    // Every input stream that feeds this output must be decoded (all segments when joining).
    ist.DecodingNeeded = true;
    for (int src : ost.SegmentSources)
        if (src >= 0)
            m_inputStreams[static_cast<size_t>(src)]->DecodingNeeded = true;

    if (ost.Kind == AVMEDIA_TYPE_AUDIO) {
        // Room for 1024 samples at first. OpenEncoders grows it once the encoder's frame_size is
        // known.
        ost.Fifo.reset(ff::av_audio_fifo_alloc(enc->sample_fmt, enc->ch_layout.nb_channels, 1024));
        if (!ost.Fifo)
            throw FFmpegException("av_fifo_alloc fail");
        // Resampling is needed when the rates differ, e.g. 44100 into 48000, or whenever the audio
        // sync method is above 1, even at equal rates.
        ost.ResampleNeeded = in->sample_rate != enc->sample_rate || Options.AudioSyncMethod > 1;
    } else if (ost.Kind == AVMEDIA_TYPE_VIDEO) {
        if (in->format == AV_PIX_FMT_NONE)
            throw FFmpegException("Video pixel format is unknown, stream cannot be encoded");
        ost.SourceWidth = in->width;
        ost.SourceHeight = in->height;
        ost.SourcePixFmt = static_cast<AVPixelFormat>(in->format);
        ost.SourceSar = ist.Stream->sample_aspect_ratio.num ? ist.Stream->sample_aspect_ratio
                                                            : in->sample_aspect_ratio;
        // A zero or negative part makes the ratio unknown, written as 0/1.
        if (ost.SourceSar.num <= 0 || ost.SourceSar.den <= 0)
            ost.SourceSar = AVRational{0, 1};
        ost.Rotation = StreamRotation(ist.Stream);
        ost.Cropping = ost.CropTop || ost.CropBottom || ost.CropLeft || ost.CropRight;
        // A turned source goes through the filter graph, which turns it upright first.
        if (!ost.Filters.empty() || ost.Rotation != 0) {
            // The requested encoder size is recorded before SetUpVideoFilters overwrites
            // enc->width and height with the graph's output size.
            ost.GraphTargetWidth = enc->width;
            ost.GraphTargetHeight = enc->height;
            SetUpVideoFilters(ost);
        } else {
            // Example: 1920x1080 with 10 pixels cropped on the left and the right gives 1900x1080.
            // An encoder at 1280x720 then needs the scaler; an encoder at 1900x1080 with the same
            // pixel format does not.
            int croppedW = in->width - ost.CropLeft - ost.CropRight;
            int croppedH = in->height - ost.CropTop - ost.CropBottom;
            ost.ScaleNeeded =
                croppedW != enc->width || croppedH != enc->height || in->format != enc->pix_fmt;
            if (ost.ScaleNeeded) {
                // A throwaway frame of the encoder's size and format: if a buffer cannot be
                // allocated for it, the format or size is unusable. The frame is freed when the
                // block ends.
                ff::FramePtr probe(ff::av_frame_alloc());
                if (!probe)
                    throw FFmpegException("Cannot allocate temp picture, check pix fmt");
                probe->format = enc->pix_fmt;
                probe->width = enc->width;
                probe->height = enc->height;
                if (enc->width <= 0 || enc->height <= 0 ||
                    ff::av_frame_get_buffer(probe.get(), 0) < 0)
                    throw FFmpegException("Cannot allocate temp picture, check pix fmt");
                CreateScaler(ost, croppedW, croppedH, static_cast<AVPixelFormat>(in->format));
            }
        }
    } else if (ost.Kind == AVMEDIA_TYPE_SUBTITLE) {
        // A fixed 1 MiB output buffer for encoded subtitles.
        ost.SubtitleBuffer.resize(1024 * 1024);
    } else {
        throw FFmpegException("invalid codec_type of output stream");
    }
}

// The scaler flags: the recorded "sws_flags" option when one was given, else the default.
std::string TTranscoderCore::ScalerFlagsText() const {
    // The first recorded "sws_flags" option for the scaler wins. Its text is returned as given, so
    // it may be symbolic, while the fallback is the number in SwsFlags.
    for (const auto& g : Options.GenericOptions)
        if (g.Target == TGenericTarget::Scaler && g.Name == "sws_flags")
            return g.Value;
    return std::to_string(Options.SwsFlags);
}

// Source size and format are the cropped input's; the destination is always the encoder's size and
// pixel format.
void TTranscoderCore::CreateScaler(TOutputStream& ost, int srcW, int srcH, AVPixelFormat srcFmt) {
    AVCodecContext* enc = ost.Encoder.get();
    ff::SwsPtr sws(ff::sws_alloc_context());
    if (!sws)
        throw FFmpegException("Cannot get resampling context");
    ff::av_opt_set_int(sws.get(), "srcw", srcW, 0);
    ff::av_opt_set_int(sws.get(), "srch", srcH, 0);
    ff::av_opt_set_int(sws.get(), "src_format", srcFmt, 0);
    ff::av_opt_set_int(sws.get(), "dstw", enc->width, 0);
    ff::av_opt_set_int(sws.get(), "dsth", enc->height, 0);
    ff::av_opt_set_int(sws.get(), "dst_format", enc->pix_fmt, 0);
    // The numeric flags are set first, so options replayed by ReplayScalerOptions are applied
    // after them.
    ff::av_opt_set_int(sws.get(), "sws_flags", Options.SwsFlags, 0);
    ReplayScalerOptions(Options, sws.get());
    // A non-positive source size (crop larger than the picture) is rejected before the context is
    // initialised.
    if (srcW <= 0 || srcH <= 0 || ff::sws_init_context(sws.get(), nullptr, nullptr) < 0)
        throw FFmpegException("Cannot get resampling context");
    ost.Scaler = std::move(sws);
}

// Builds buffer source, then the upright turn, optional crop, optional scale, then the user's
// graph if any, then a sink. Afterwards the encoder's width and height are set to what the graph
// delivers.
void TTranscoderCore::SetUpVideoFilters(TOutputStream& ost) {
    AVCodecContext* enc = ost.Encoder.get();
    ost.Graph.reset();
    ost.FilterSource = ost.FilterSink = nullptr;
    const int targetW = ost.GraphTargetWidth, targetH = ost.GraphTargetHeight;
    // Always throws: with a negative library code the message carries the library's error text,
    // otherwise a generic message.
    auto fail = [](int r) {
        if (r < 0)
            throw FFmpegException("Error opening filters: " + LibraryErrorString(r), r);
        throw FFmpegException("Error opening filters!");
    };
    ff::FilterGraphPtr graph(ff::avfilter_graph_alloc());
    if (!graph)
        fail(0);
    // Scalers the graph inserts on its own use the same flags as the explicit scale filter below.
    // The duplicated string belongs to the graph from here on.
    graph->scale_sws_opts = ff::av_strdup(("flags=" + ScalerFlagsText()).c_str());
    graph->nb_threads = 1;

    AVFilterContext* last = nullptr;
    // Frames enter with a 1/AV_TIME_BASE (microsecond) time base. The max calls give 0/1 for an
    // unknown aspect ratio.
    std::string args = Format("video_size=%dx%d:pix_fmt=%d:time_base=1/%d:pixel_aspect=%d/%d",
                              ost.SourceWidth, ost.SourceHeight, ost.SourcePixFmt, AV_TIME_BASE,
                              std::max(ost.SourceSar.num, 0), std::max(ost.SourceSar.den, 1));
    int r = ff::avfilter_graph_create_filter(&ost.FilterSource, ff::avfilter_get_by_name("buffer"),
                                             "src", args.c_str(), nullptr, graph.get());
    if (r < 0)
        fail(r);
    last = ost.FilterSource;
    // The turn first: crops and sizes count in pixels of the upright picture.
    if ((r = LinkUprightTurn(graph.get(), last, ost.Rotation)) < 0)
        fail(r);
    // A quarter turn swaps the sides: 1920x1080 turned by 90 becomes 1080x1920, and cropping 100
    // from the top then leaves 1080x1820.
    const bool quarter = ost.Rotation == 90 || ost.Rotation == 270;
    const int uprightW = quarter ? ost.SourceHeight : ost.SourceWidth;
    const int uprightH = quarter ? ost.SourceWidth : ost.SourceHeight;
    int croppedW = uprightW - ost.CropLeft - ost.CropRight;
    int croppedH = uprightH - ost.CropTop - ost.CropBottom;
    if (ost.Cropping) {
        AVFilterContext* crop = nullptr;
        args = Format("x=%d:y=%d:w=%d:h=%d", ost.CropLeft, ost.CropTop, croppedW, croppedH);
        r = ff::avfilter_graph_create_filter(&crop, ff::avfilter_get_by_name("crop"), "crop",
                                             args.c_str(), nullptr, graph.get());
        if (r < 0 || (r = ff::avfilter_link(last, 0, crop, 0)) < 0)
            fail(r);
        last = crop;
    }
    // The scale filter is added only when the upright, cropped size differs from the size recorded
    // before the graph was built.
    if (croppedW != targetW || croppedH != targetH) {
        AVFilterContext* scale = nullptr;
        args = Format("w=%d:h=%d:flags=%s", targetW, targetH, ScalerFlagsText().c_str());
        r = ff::avfilter_graph_create_filter(&scale, ff::avfilter_get_by_name("scale"), "scale",
                                             args.c_str(), nullptr, graph.get());
        if (r < 0 || (r = ff::avfilter_link(last, 0, scale, 0)) < 0)
            fail(r);
        last = scale;
    }
    // The engine's sink accepts only the encoder's pixel format.
    r = ff::avfilter_graph_create_filter(&ost.FilterSink, ff::avfilter_get_by_name("buffersink"),
                                         "out", nullptr, nullptr, graph.get());
    if (r < 0)
        fail(r);
    // A one-element list: the sink is limited to exactly the encoder's pixel format, so the graph
    // converts to it before the end.
    AVPixelFormat formats[] = {enc->pix_fmt};
    r = ff::av_opt_set_bin(ost.FilterSink, "pix_fmts", reinterpret_cast<const uint8_t*>(formats),
                           sizeof formats, AV_OPT_SEARCH_CHILDREN);
    if (r < 0)
        fail(r);

    if (ost.Filters.empty()) {
        // No graph of the user's (a turned source): the chain ends in the sink.
        r = ff::avfilter_link(last, 0, ost.FilterSink, 0);
        if (r < 0)
            fail(r);
    } else {
        // The user's graph: its open input is "in" (fed by the chain above), its open output
        // "out" (ending in the sink).
        ff::FilterInOutPtr outputs(ff::avfilter_inout_alloc());
        ff::FilterInOutPtr inputs(ff::avfilter_inout_alloc());
        if (!outputs || !inputs)
            fail(AVERROR(ENOMEM));
        // In libavfilter terms this list holds the open output of the chain built so far, bound to
        // the label "in" of the user's graph text.
        outputs->name = ff::av_strdup("in");
        outputs->filter_ctx = last;
        outputs->pad_idx = 0;
        outputs->next = nullptr;
        // The sink's open input, bound to the label "out" of the user's graph text.
        inputs->name = ff::av_strdup("out");
        inputs->filter_ctx = ost.FilterSink;
        inputs->pad_idx = 0;
        inputs->next = nullptr;
        // The raw pointers are handed over because parsing may consume or replace the list
        // entries; whatever is left afterwards is freed right after parsing, on success as on
        // failure.
        AVFilterInOut* in = inputs.release();
        AVFilterInOut* out = outputs.release();
        r = ff::avfilter_graph_parse_ptr(graph.get(), ost.Filters.c_str(), &in, &out, nullptr);
        ff::avfilter_inout_free(&in);
        ff::avfilter_inout_free(&out);
        if (r < 0)
            fail(r);
    }
    r = ff::avfilter_graph_config(graph.get(), nullptr);
    if (r < 0)
        fail(r);
    // Taken from the configured sink because the user's graph may change the size away from
    // GraphTargetWidth and GraphTargetHeight.
    enc->width = ff::av_buffersink_get_w(ost.FilterSink);
    enc->height = ff::av_buffersink_get_h(ost.FilterSink);
    ost.Graph = std::move(graph);
}

void TTranscoderCore::SetUpPassLog(TOutputStream& ost, int streamNumber) {
    AVCodecContext* enc = ost.Encoder.get();
    // The log name is "<prefix>-<stream number>.log", e.g. "ffmpeg2pass-0.log" for output stream 0
    // with no prefix given.
    std::string prefix = Options.PassLogFileName.empty() ? "ffmpeg2pass" : Options.PassLogFileName;
    ost.PassLogName = Format("%s-%d.log", prefix.c_str(), streamNumber);
    if (enc->flags & AV_CODEC_FLAG_PASS1) {
        ost.PassLog = std::fopen(ost.PassLogName.c_str(), "wb");
        if (!ost.PassLog)
            throw FFmpegException(
                Format("Cannot write log file %s for pass-1 encoding", ost.PassLogName.c_str()));
    } else {
        // Pass 2, i.e. PASS2 set without PASS1: the whole file produced by pass 1 is read into
        // memory.
        std::ifstream file(ost.PassLogName, std::ios::binary);
        if (!file)
            throw FFmpegException(
                Format("Cannot read file: Error reading log file \"%s\" for pass-2 encoding",
                       ost.PassLogName.c_str()));
        std::ostringstream text;
        text << file.rdbuf();
        if (!file && !file.eof())
            throw FFmpegException(Format(
                "Could not allocate file buffer: Error reading log file \"%s\" for pass-2 encoding",
                ost.PassLogName.c_str()));
        ost.StatsIn = text.str();
        // stats_in points into StatsIn's buffer, so the string must stay alive and unchanged while
        // the encoder uses it.
        enc->stats_in = ost.StatsIn.data();
    }
}

// Encoders are opened only for streams set up for encoding; copied streams keep the parameters
// SetUpCopy gave them.
void TTranscoderCore::OpenEncoders() {
    for (auto& ost : m_outputStreams) {
        if (!ost->EncodingNeeded)
            continue;
        AVCodecContext* enc = ost->Encoder.get();
        if (!ost->Codec)
            throw FFmpegException(
                Format("Encoder (codec id %d) not found for output stream #%d.%d (%s)",
                       enc->codec_id, ost->FileIndex, ost->Index, MediaKindName(ost->Kind)));
        // Encoders pick their own thread count (slice or frame threads, as the codec allows),
        // unless the job was given one (several jobs sharing the cores).
        enc->thread_count = CodecThreads;
        // Opening is serialised through the shared library lock.
        int r;
        {
            std::lock_guard guard(LibraryLock());
            r = ff::avcodec_open2(enc, ost->Codec, nullptr);
        }
        if (r < 0)
            throw FFmpegException(
                Format(
                    "Error while opening encoder for output stream #%d.%d (%s) - maybe incorrect "
                    "parameters such as bit_rate, rate, width or height. Please check error log "
                    "message to find out more detail information.",
                    ost->FileIndex, ost->Index, MediaKindName(ost->Kind)),
                r);
        // Set right after a successful open, so a later throw still leaves a record that this
        // encoder is open.
        ost->EncoderOpen = true;
        // Copied after opening, so the stream receives what opening settled, including any
        // extradata the encoder produced.
        if (ff::avcodec_parameters_from_context(ost->Stream->codecpar, enc) < 0)
            throw FFmpegException("av_mallocz fail");
        ost->Stream->time_base = enc->time_base;
        // Encoders with a fixed frame size get room for at least two frames: a frame_size of 1152
        // makes the FIFO 2304 samples, one of 256 leaves it at 1024. A frame_size of 0 keeps 1024.
        if (ost->Kind == AVMEDIA_TYPE_AUDIO && enc->frame_size > 0)
            if (ff::av_audio_fifo_realloc(ost->Fifo.get(), std::max(1024, 2 * enc->frame_size)) < 0)
                throw FFmpegException("av_fifo_alloc fail");
        // A running total of encoder extradata across all opened output streams.
        if (enc->extradata_size > 0)
            m_extraSize += enc->extradata_size;
    }
}

void TTranscoderCore::OpenDecoders() {
    for (auto& ist : m_inputStreams) {
        if (!ist->DecodingNeeded)
            continue;
        if (!ist->Codec)
            throw FFmpegException(
                Format("Decoder (codec id %d) not found for input stream #%d.%d (%s)",
                       ist->Stream->codecpar->codec_id, ist->FileIndex, ist->StreamIndex,
                       MediaKindName(ist->Stream->codecpar->codec_type)));
        // Owned by the stream record at once, so every failure below still leaves the context to
        // be freed with it.
        AVCodecContext* dec = ff::avcodec_alloc_context3(ist->Codec);
        if (!dec)
            throw FFmpegException("avcodec_alloc_context failed");
        ist->Decoder.reset(dec);
        // Builds, and does not throw, an exception naming this stream; the caller adds the
        // library's code.
        auto failure = [&](int r) {
            return FFmpegException(
                Format("Error while opening decoder for input stream #%d.%d (%s)", ist->FileIndex,
                       ist->StreamIndex, MediaKindName(ist->Stream->codecpar->codec_type)),
                r);
        };
        int r = ff::avcodec_parameters_to_context(dec, ist->Stream->codecpar);
        if (r < 0)
            throw failure(r);
        // Tells the decoder the time base of the packets it will be given, the input stream's.
        dec->pkt_timebase = ist->Stream->time_base;
        // Decoders pick their own thread count too (unless given one): threads change nothing
        // in the decoded pictures, and decoding is most of a conversion's work.
        dec->thread_count = CodecThreads;
        // Applied after the stream's parameters and thread count are set, and before the decoder
        // is opened.
        ReplayCodecOptions(Options, dec, ist->Stream->codecpar->codec_type, false);
        {
            std::lock_guard guard(LibraryLock());
            r = ff::avcodec_open2(dec, ist->Codec, nullptr);
        }
        if (r < 0)
            throw failure(r);
        ist->DecoderOpen = true;
    }
}

// Each entry is "name" or "name=key=value:key=value". The filters are chained: each one's input
// parameters and time base are the previous one's output, and the first one starts from the
// stream's own.
void TTranscoderCore::SetUpBitstreamFilters(TOutputStream& ost) {
    if (ost.BsfNames.empty())
        return;
    const AVCodecParameters* par = ost.Stream->codecpar;
    // An encoded stream starts from the encoder's time base, a copied one from the stream's.
    AVRational tb = ost.EncodingNeeded ? ost.Encoder->time_base : ost.Stream->time_base;
    for (const std::string& entry : ost.BsfNames) {
        size_t eq = entry.find('=');
        std::string name = entry.substr(0, eq);
        const AVBitStreamFilter* filter = ff::av_bsf_get_by_name(name.c_str());
        if (!filter)
            throw FFmpegException(Format("Unknown bitstream filter %s", name.c_str()));
        AVBSFContext* ctx = nullptr;
        int r = ff::av_bsf_alloc(filter, &ctx);
        if (r < 0)
            throw FFmpegException(Format("Unknown bitstream filter %s", name.c_str()), r);
        // Owned from here, so it is freed if anything below throws.
        ff::BsfPtr bsf(ctx);
        ff::avcodec_parameters_copy(ctx->par_in, par);
        ctx->time_base_in = tb;
        // Arguments are applied only when the filter has private options. Example: "name=a=1:b=2"
        // sets a to 1 and b to 2. An item without '=' is skipped, and a failure to set an option
        // is ignored.
        if (eq != std::string::npos && ctx->filter->priv_class && ctx->priv_data) {
            // Arguments: "key=value:key=value" on the filter's private options.
            std::string rest = entry.substr(eq + 1);
            size_t pos = 0;
            while (pos < rest.size()) {
                size_t end = rest.find(':', pos);
                std::string item = rest.substr(pos, end == std::string::npos ? end : end - pos);
                size_t e = item.find('=');
                if (e != std::string::npos)
                    ff::av_opt_set(ctx->priv_data, item.substr(0, e).c_str(),
                                   item.substr(e + 1).c_str(), 0);
                if (end == std::string::npos)
                    break;
                pos = end + 1;
            }
        }
        r = ff::av_bsf_init(ctx);
        if (r < 0)
            throw FFmpegException(Format("%s failed for stream %d, codec %s: %s", name.c_str(),
                                         ost.Index, ff::avcodec_get_name(par->codec_id),
                                         LibraryErrorString(r).c_str()),
                                  r);
        // The next filter's input is this filter's output.
        par = ctx->par_out;
        tb = ctx->time_base_out;
        ost.Bsfs.push_back(std::move(bsf));
    }
    // The muxer sees what the chain delivers.
    ff::avcodec_parameters_copy(ost.Stream->codecpar, par);
}

// Metadata maps first, in their given order. With DONT_OVERWRITE, a key already present in the
// output stays, so an earlier map wins over a later one for the same key.
void TTranscoderCore::CopyMetadataAndChapters() {
    for (const TMetaDataMap& m : Options.MetaDataMaps) {
        if (m.OutFile < 0 || m.OutFile >= OutputCount())
            throw FFmpegException(Format("Invalid output file index %d map_meta_data(%d,%d)",
                                         m.OutFile, m.OutFile, m.InFile));
        if (m.InFile < 0 || m.InFile >= InputCount())
            throw FFmpegException(Format("Invalid input file index %d map_meta_data(%d,%d)",
                                         m.InFile, m.OutFile, m.InFile));
        AVFormatContext* oc = m_outputFiles[static_cast<size_t>(m.OutFile)]->Context.get();
        AVFormatContext* ic = m_inputs[static_cast<size_t>(m.InFile)]->Context.get();
        ff::av_dict_copy(&oc->metadata, ic->metadata, AV_DICT_DONT_OVERWRITE);
    }

    // Chapters from every input are copied into every output, shifted and cut to the output's
    // window.
    for (auto& out : m_outputFiles) {
        AVFormatContext* oc = out->Context.get();
        for (auto& in : m_inputs) {
            AVFormatContext* ic = in->Context.get();
            if (ic->nb_chapters == 0)
                continue;
            for (unsigned c = 0; c < ic->nb_chapters; ++c) {
                const AVChapter* ch = ic->chapters[c];
                // The window start in the chapter's time base. Example: time base 1/1000,
                // StartTime 5,000,000 and TsOffset 0 give offset 5000, so a chapter from 3000 to
                // 8000 becomes 0 to 3000.
                std::int64_t offset =
                    ff::av_rescale_q(out->StartTime - in->TsOffset, AV_TIME_BASE_Q, ch->time_base);
                // An unlimited recording time stays the maximum value instead of being rescaled.
                // With RecordingTime 2,000,000, rt becomes 2000, and the chapter above would end
                // at min(2000, 3000) = 2000.
                std::int64_t rt =
                    out->RecordingTime == std::numeric_limits<std::int64_t>::max()
                        ? std::numeric_limits<std::int64_t>::max()
                        : ff::av_rescale_q(out->RecordingTime, AV_TIME_BASE_Q, ch->time_base);
                // Chapters that end before the window starts are skipped.
                if (ch->end < offset)
                    continue;
                // The loop stops at the first chapter that starts after the window, so later
                // chapters of this input are not examined.
                if (rt != std::numeric_limits<std::int64_t>::max() && ch->start > offset + rt)
                    break;
                auto* copy = static_cast<AVChapter*>(ff::av_mallocz(sizeof(AVChapter)));
                if (!copy)
                    throw FFmpegException("av_mallocz fail");
                copy->id = ch->id;
                copy->time_base = ch->time_base;
                copy->start = std::max<std::int64_t>(0, ch->start - offset);
                copy->end = std::min(rt, ch->end - offset);
                ff::av_dict_copy(&copy->metadata, ch->metadata, 0);
                auto* grown = static_cast<AVChapter**>(
                    ff::av_realloc(oc->chapters, sizeof(AVChapter*) * (oc->nb_chapters + 1)));
                // When the array cannot grow, the chapter built so far is freed; the output's
                // chapter array stays as it was.
                if (!grown) {
                    ff::av_dict_free(&copy->metadata);
                    ff::av_free(copy);
                    throw FFmpegException("av_mallocz fail");
                }
                oc->chapters = grown;
                oc->chapters[oc->nb_chapters++] = copy;
            }
        }
    }
}

// Opens every output in order, stopping at the first failure. HeaderWritten marks which ones got a
// header.
void TTranscoderCore::WriteHeaders() {
    for (size_t i = 0; i < m_outputFiles.size(); ++i) {
        TOutputFile& of = *m_outputFiles[i];
        int r = ff::avformat_write_header(of.Context.get(), nullptr);
        if (r < 0)
            throw FFmpegException(
                Format("Could not write header for output file #%d (incorrect codec parameters ?)",
                       static_cast<int>(i)),
                r);
        of.HeaderWritten = true;
    }
    // RTP outputs: the session description the receivers need.
    std::vector<AVFormatContext*> rtp;
    // All RTP outputs share one session description, created from all of them together.
    for (auto& of : m_outputFiles)
        if (std::strcmp(of->Context->oformat->name, "rtp") == 0)
            rtp.push_back(of->Context.get());
    if (!rtp.empty()) {
        std::vector<char> sdp(16384);
        // The description is logged only when av_sdp_create returns 0; a failure just leaves it
        // out.
        if (ff::av_sdp_create(rtp.data(), static_cast<int>(rtp.size()), sdp.data(),
                              static_cast<int>(sdp.size())) == 0)
            Log(llInfo, std::string("SDP:\n") + sdp.data());
    }
}

void TTranscoderCore::LogStreamMapping() {
    // A negative verbosity turns the mapping listing off.
    if (Options.Verbose < 0)
        return;
    Log(llInfo, "Stream mapping:");
    for (const auto& ost : m_outputStreams) {
        // Output streams with no source (a joined stream whose kind is missing from segment 0) are
        // not listed.
        if (ost->SourceIndex < 0)
            continue;
        const TInputStream& ist = *m_inputStreams[static_cast<size_t>(ost->SourceIndex)];
        std::string line = Format("  Stream #%d.%d -> #%d.%d (%s)", ist.FileIndex, ist.StreamIndex,
                                  ost->FileIndex, ost->Index, MediaKindName(ost->Kind));
        // The sync stream is shown only when it differs from the source, which happens only with
        // explicit maps.
        if (ost->SyncIndex != ost->SourceIndex && ost->SyncIndex >= 0) {
            const TInputStream& sync = *m_inputStreams[static_cast<size_t>(ost->SyncIndex)];
            line += Format(" [sync #%d.%d (%s)]", sync.FileIndex, sync.StreamIndex,
                           MediaKindName(sync.Stream->codecpar->codec_type));
        }
        Log(llInfo, line);
    }
}

} // namespace vantiq::engine
