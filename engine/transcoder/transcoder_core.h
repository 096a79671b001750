// Inside of one transcoder job (not for use outside engine/transcoder*.cpp): the input and
// output records, the run state of the packet loop, and the stages of the job split over
// several sources by concept:
//   transcoder_input.cpp    opening inputs, codec lookup by name
//   transcoder_output.cpp   creating outputs and their streams
//   transcoder_prepare.cpp  stream maps, encoder / decoder set-up, filters, headers
//   transcoder_loop.cpp     the packet loop, decoding, end of loop, progress, clean-up
//   transcoder_audio.cpp    audio output stage (sync, volume, FIFO, encoding)
//   transcoder_video.cpp    video output stage (frame-rate sync, crop, scale, encoding)
//   transcoder_hook.cpp     RGB bitmaps for the per-frame hook and the preview step
//   transcoder_write.cpp    stream copy, bitstream filters, interleaved writing, statistics
//
// Threads: the set-up runs on the owner's thread before Start; the run (Transcode, the
// closing and the clean-up) on the worker thread. Nothing here is shared between the two at
// the same time, except the owner's atomic flags (stop request, preview flags) that the loop
// reads.
#pragma once

#include "engine/av/engine_logger.h"
#include "engine/av/error_text.h"
#include "engine/av/ffmpeg_exception.h"
#include "engine/av/ffmpeg_ptr.h"
#include "engine/av/wide_file.h"
#include "engine/options/option_state.h"
#include "engine/picture/band_scaler.h"
#include "engine/transcoder/partial_file.h"
#include "engine/transcoder/transcoder.h"

#include <array>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace vantiq::engine {

// "Video", "Audio", "Data", "Subtitle", "Attachment", or "Unknown".
const char* MediaKindName(int kind);
// Looks an encoder or decoder up by name for a stream kind; nullptr for an empty name.
// Raises FFmpegException "Unknown %s '%s'", "Invalid %s type '%s'" or the experimental text.
const AVCodec* FindCodecOrDie(const std::string& name, AVMediaType kind, bool encoder, int strict);
// The strictness in force for codecs of a kind (the generic codec option "strict").
int StrictLevel(const TOptionState& state, AVMediaType kind);

struct TInputFile {
    std::string FileName;
    std::unique_ptr<TWideIO> Io; // declared before Context: the context goes first
    ff::InputContextPtr Context;
    int StreamCount = 0;       // streams present when the file was opened
    int FirstStream = 0;       // index of its first input stream record
    std::int64_t TsOffset = 0; // microseconds, added to every time stamp
    std::array<double, kMaxStreams> TsScale{};
    // Forced decoders ("vcodec", "acodec", "scodec" before the input).
    const AVCodec* VideoDecoder = nullptr;
    const AVCodec* AudioDecoder = nullptr;
    const AVCodec* SubtitleDecoder = nullptr;
    bool Eof = false;
    bool WouldBlock = false;
    bool HasCover = false; // one of its decoded video streams is an attached picture
};

struct TInputStream {
    int FileIndex = 0;
    int StreamIndex = 0;
    AVStream* Stream = nullptr;
    const AVCodec* Codec = nullptr; // the decoder to open (forced or by codec id)
    ff::CodecContextPtr Decoder;
    bool DecoderOpen = false;
    bool Discard = true; // not yet taken by an output stream
    bool DecodingNeeded = false;
    std::int64_t NextPts = AV_NOPTS_VALUE; // microseconds
    std::int64_t Pts = 0;                  // microseconds: time of the current frame
    std::int64_t NextDts = AV_NOPTS_VALUE; // microseconds: expected dts of the next packet
    std::int64_t LastDts = AV_NOPTS_VALUE; // microseconds: dts of the last packet
    std::int64_t StartWall = 0;            // "re": wall clock at the start
    bool IsStart = true;                   // no packet decoded yet
    bool Flushed = false;
    bool PastRecordingTime = false;
    int MultiFrameWarnings = 0;
    std::vector<int> Outputs; // output streams fed by it (current segment)
    // An attached picture (cover art): decoded once, then shown again at the output's frame
    // rate for as long as the file's other streams last (transcoder_cover.cpp).
    bool CoverArt = false;
    ff::FramePtr Cover;                      // the decoded picture, once it came
    std::int64_t CoverNext = AV_NOPTS_VALUE; // microseconds: time of the next repeat
};

struct TOutputFile {
    std::string FileName; // as given (UTF-8): the final name
    std::string Url;      // the final name as handed to the library
    // The file being written under a temporary name (see TPartialFile), renamed to FileName
    // when the job finished and removed otherwise; none when written in place.
    std::unique_ptr<TPartialFile> Partial;
    bool Deferred = false; // its file is created when the job starts (CreateDeferredFiles)
    std::shared_ptr<TOutputFolder> Folder; // a deferred output's folder
    std::unique_ptr<TWideIO> Io;           // declared before Context: the context goes first
    ff::OutputContextPtr Context;
    bool Join = false;
    bool HeaderWritten = false;
    bool TrailerWritten = false;
    std::int64_t StartTime = 0;                                            // "ss", microseconds
    std::int64_t RecordingTime = std::numeric_limits<std::int64_t>::max(); // "t"
    std::int64_t LimitFileSize = 0;                                        // "fs", bytes
    std::vector<int> Streams; // output stream records, in stream order
};

struct TOutputStream {
    int FileIndex = 0;
    int Index = 0; // stream index inside its file
    AVMediaType Kind = AVMEDIA_TYPE_UNKNOWN;
    AVStream* Stream = nullptr;
    const AVCodec* Codec = nullptr;
    ff::CodecContextPtr Encoder;
    bool EncoderOpen = false;
    bool StreamCopy = false;
    bool EncodingNeeded = false;
    int SourceIndex = -1; // input stream record
    int SyncIndex = -1;
    std::vector<int> SegmentSources; // join mode: the source in every input segment (-1 none)
    std::int64_t MaxFrames = std::numeric_limits<std::int64_t>::max();
    std::int64_t FrameNumber = 0; // frames (or audio packets) produced
    std::int64_t SyncOpts = 0;    // next output position in the encoder's time base
    double EndTime = 0;           // seconds: end of what was written (join, progress)
    bool EncoderFlushed = false;

    // Video set-up.
    int CropTop = 0, CropBottom = 0, CropLeft = 0, CropRight = 0;
    bool Cropping = false;
    bool ScaleNeeded = false;
    int SourceWidth = 0, SourceHeight = 0; // decoded size the set-up was made for
    AVPixelFormat SourcePixFmt = AV_PIX_FMT_NONE;
    AVRational SourceSar{0, 1};
    int Rotation = 0; // clockwise turn (0, 90, 180, 270) that shows the source upright
    ff::SwsPtr Scaler;
    ff::FramePtr LastPicture; // last picture handed to the encoder (for duplicates)
    // Constant frame rate: the frame held back until the next one shows which slot of the
    // frame grid is its own (see PlaceOnGrid), its slot and its time in output frame units.
    ff::FramePtr HeldPicture;
    std::int64_t HeldSlot = 0;
    double HeldTime = 0;
    std::string Filters;      // "vf" graph text
    int GraphTargetWidth = 0; // the size the chain before the user's graph scales to
    int GraphTargetHeight = 0;
    ff::FilterGraphPtr Graph;
    AVFilterContext* FilterSource = nullptr;
    AVFilterContext* FilterSink = nullptr;
    int TopFieldFirst = -1;
    float QScale = 0;    // fixed quantiser (0 none)
    int LastQuality = 0; // quality of the last encoded picture (lambda units)

    // Audio set-up.
    ff::AudioFifoPtr Fifo;
    ff::SwrPtr Resampler;
    bool ResampleNeeded = false;
    int ResampleInRate = 0;
    AVSampleFormat ResampleInFormat = AV_SAMPLE_FMT_NONE;
    int ResampleInChannels = 0;
    bool ResampleInit = false;
    bool AudioStarted = false; // the first buffer went through the sync step
    // The encoder's priming (its initial padding, in samples): decoded sound lands that much
    // later than the samples handed over, in every container, since the frames' time stamps
    // are moved by it too (the first packet has time 0; no container needs to know of it).
    // The sound is handed over that much earlier on the output time line instead.
    std::int64_t Priming = 0;

    // Stream copy: a packet was written (the first key frame was seen).
    bool CopyStarted = false;
    std::int64_t LastCopyDts = AV_NOPTS_VALUE;

    // Two-pass log.
    std::FILE* PassLog = nullptr;
    std::string PassLogName;
    std::string StatsIn; // pass 2: the whole log, owned here while the encoder reads it

    // Bitstream filters in chain order.
    std::vector<std::string> BsfNames;
    std::vector<ff::BsfPtr> Bsfs;

    // Subtitles.
    std::vector<std::uint8_t> SubtitleBuffer;
};

class TTranscoderCore {
public:
    explicit TTranscoderCore(TCustomTranscoder& owner);
    ~TTranscoderCore();
    TTranscoderCore(const TTranscoderCore&) = delete;
    TTranscoderCore& operator=(const TTranscoderCore&) = delete;

    // Back to empty (inputs and outputs closed, options at their defaults).
    void Reset();

    // ---- set-up (owner's thread) ----
    void OpenInput(const std::string& fileName);            // raises FFmpegException
    int OpenOutput(const std::string& fileName, bool join); // raises FFmpegException
    void AddStream(AVMediaType kind);                       // raises FFmpegException
    void DiscardLastOutput();
    int InputCount() const { return static_cast<int>(m_inputs.size()); }
    int OutputCount() const { return static_cast<int>(m_outputFiles.size()); }
    std::vector<std::shared_ptr<TOutputFolder>> OutputFolders() const;
    AVFormatContext* InputContext(int index) const;
    std::vector<AVRational> InputVideoFrameRates() const;

    // ---- the run (worker thread) ----
    void Transcode(); // PrepareTranscode, the loop, the end of the loop
    void CloseEncoders();
    void CloseDecoders();
    // Closes every file and frees the rest. Outputs written under a temporary name get their
    // final name when keep (the job finished), else are removed; empty outputs written in
    // place are deleted. Raises FFmpegException when an output could not be renamed.
    void Cleanup(bool keep = false);
    // Outputs created from now on are written under temporary names (TPartialFile).
    bool TemporaryNames = false;
    // Threads of each decoder and encoder (0: as many as the codec likes).
    int CodecThreads = 0;
    // Asked when an output's final name was taken during the run (see TPartialFile::Commit).
    TNameTakenCallback NameTaken;
    // The final names of the outputs kept by the last Cleanup.
    std::vector<std::string> KeptOutputs;

    TOptionState Options;
    std::int64_t TotalDuration = -1; // microseconds
    int Verbosity() const { return Options.Verbose; }
    bool HookActive = false; // the hook is attached (set up by the owner, cleared by StopHook)

private:
    // transcoder_input.cpp (OpenInput's steps)
    std::int64_t SeekInputToStart(AVFormatContext* ic, const std::string& fileName);
    void TakeInputStream(AVStream* st);
    void TakeInputVideoStream(AVStream* st);
    void ClearInputOptions();

    // transcoder_output.cpp (OpenOutput's and AddStream's steps)
    // The files of the outputs marked Deferred (at the start of the run).
    void CreateDeferredFiles();
    void AddDefaultStreams(TOutputFile& file, int fileIndex, const AVOutputFormat* fmt, bool join);
    void TakeOutputDuration(const TOutputFile& file, int fileIndex, bool join);
    void AddStreamTo(TOutputFile& file, int fileIndex, AVMediaType kind);
    void SetUpVideoStream(TOutputStream& ost, bool globalHeader);
    void SetUpAudioStream(TOutputStream& ost, bool globalHeader);
    void SetUpSubtitleStream(TOutputStream& ost, bool globalHeader);

    // transcoder_prepare.cpp
    void PrepareTranscode();
    void BuildInputStreams();
    void MapStreams();
    int DefaultSource(const TOutputStream& ost, int segment);
    void SetUpCopy(TOutputStream& ost, TInputStream& ist);
    void SetUpEncoding(TOutputStream& ost, TInputStream& ist);
    std::string ScalerFlagsText() const;
    void CreateScaler(TOutputStream& ost, int srcW, int srcH, AVPixelFormat srcFmt);
    void SetUpVideoFilters(TOutputStream& ost);
    void SetUpPassLog(TOutputStream& ost, int streamNumber);
    void OpenEncoders();
    void OpenDecoders();
    void SetUpBitstreamFilters(TOutputStream& ost);
    void CopyMetadataAndChapters();
    void WriteHeaders();
    void LogStreamMapping();

    // transcoder_loop.cpp
    void MainLoop();
    int ChooseInput();
    void ProcessPacket(TInputFile& file, AVPacket* packet);
    bool DecodePacket(TInputStream& ist, AVPacket* packet); // null packet: flush
    void HandleDecodedFrame(TInputStream& ist, AVFrame* frame);
    bool DecodeSubtitle(TInputStream& ist, AVPacket* packet);
    void FlushAll();
    void EndSegment();
    void PrintReport(bool isLast);
    void RebuildOutputLists();
    std::int64_t FileSize(const TOutputFile& of) const;
    bool InputDone(int fileIndex) const;

    // transcoder_audio.cpp
    void ApplyVolume(AVFrame* frame);
    void DoAudioOut(TOutputStream& ost, TInputStream& ist, AVFrame* frame);
    void EnsureResampler(TOutputStream& ost, const AVFrame* frame);
    void FeedFifo(TOutputStream& ost, const std::uint8_t* const* data, int count);
    void DrainResampler(TOutputStream& ost);
    void EncodeAudioFromFifo(TOutputStream& ost, bool flushing);
    void FlushAudio(TOutputStream& ost);

    // transcoder_video.cpp
    void DoVideoOut(TOutputStream& ost, TInputStream& ist, AVFrame* frame);
    void PullFiltered(TOutputStream& ost);
    void EmitVideo(TOutputStream& ost, AVFrame* picture, std::int64_t time);
    void EmitHeld(TOutputStream& ost); // the held frame at its slot, repeats before it
    void EncodeVideoFrame(TOutputStream& ost, AVFrame* picture, std::int64_t pts);
    void FlushVideo(TOutputStream& ost);
    bool Deinterlace(AVFrame* frame);

    // transcoder_cover.cpp
    void MarkCoverStreams();
    void KeepCover(TInputStream& ist, const AVFrame* frame, std::int64_t time);
    void FeedCovers(int fileIndex, std::int64_t upTo);
    void EndCovers();

    // transcoder_hook.cpp
    AVFrame* PreProcessVideo(TInputStream& ist, AVFrame* frame);
    void PreviewStep(const AVFrame* picture, std::int64_t ptsMicroseconds, int frameNumber);

    // transcoder_write.cpp
    void ReceivePackets(TOutputStream& ost);
    void CopyPacket(TInputStream& ist, const AVPacket* packet);
    void WritePacket(TOutputStream& ost, AVPacket* packet);
    void FilterAndWrite(TOutputStream& ost, size_t index, AVPacket* packet);
    void WriteToMuxer(TOutputStream& ost, AVPacket* packet);
    void WriteVstats(TOutputStream& ost, const AVPacket* packet, char pictType, double error);
    void DoSubtitleOut(TOutputStream& ost, TInputStream& ist, AVSubtitle* subtitle,
                       std::int64_t pts);

    // Helpers.
    void Log(TLogLevel level, const std::string& text) const;
    void LogFmt(TLogLevel level, const char* format, ...) const
        __attribute__((format(printf, 3, 4)));
    // Output time of a stream in seconds (what the loop compares).
    double OutputTime(const TOutputStream& ost) const;
    // Start position and end of recording of the output an output stream belongs to.
    std::int64_t OutputStart(const TOutputStream& ost) const;
    std::int64_t OutputEnd(const TOutputStream& ost) const;
    bool ShouldStop() const;

    TCustomTranscoder& m_owner;

    std::vector<std::unique_ptr<TInputFile>> m_inputs;
    std::vector<std::unique_ptr<TInputStream>> m_inputStreams;
    std::vector<std::unique_ptr<TOutputFile>> m_outputFiles;
    std::vector<std::unique_ptr<TOutputStream>> m_outputStreams;

    // Join mode: every input is a segment of the one joined output.
    bool m_joinMode = false;
    int m_segment = 0;
    int m_joinedOutput = -1;

    // Run state (worker thread).
    std::int64_t m_startWall = 0;   // microseconds
    std::int64_t m_lastReport = 0;  // microseconds
    std::int64_t m_lastPreview = 0; // microseconds
    int m_wouldBlockCount = 0;
    bool m_sizeLimitReached = false; // "fs": the loop ended at the size limit
    int m_currentInput = 0;
    std::int64_t m_dupFrames = 0;
    std::int64_t m_dropFrames = 0;
    bool m_dupDropLogged = false;
    std::int64_t m_videoSize = 0;
    std::int64_t m_audioSize = 0;
    std::int64_t m_extraSize = 0;
    std::int32_t m_hookFrameNumber = 0;
    std::FILE* m_vstats = nullptr;

    // Per-frame hook and preview pictures, reused for the whole job.
    ff::FramePtr m_hookPicture; // private copy of the decoded picture the hook works on
    TBitmap24 m_hookBitmap;
    TBitmap24 m_hookTurned; // the hook's picture turned (a turned source)
    TBandScaler m_toRgb{SWS_BICUBIC};
    TBandScaler m_fromRgb{SWS_BICUBIC};
    TBitmap24 m_previewBitmap;
    TBandScaler m_previewToRgb{SWS_BICUBIC};
    ff::FramePtr m_decodedFrame;
    ff::FramePtr m_audioFrame;
    ff::PacketPtr m_encodedPacket;
};

} // namespace vantiq::engine
