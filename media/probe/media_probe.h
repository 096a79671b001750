// The media probe: opens one media file (or views an input opened elsewhere) and answers
// questions about its container and streams, including a multi-line text report.
//
// Times are signed 64-bit microseconds; the library's no-value time (AV_NOPTS_VALUE) becomes
// -1. File names are UTF-8. The probe never throws to its callers except for the library
// check of LoadFile / AttachContext (FFmpegException "LibAVCodec not loaded." and so on); every
// other failure returns a result, is logged through the engine logger with the probe as
// sender and is kept in LastError().
//
// Threads: a probe is used by one thread at a time (the main window's on the user-interface
// thread, a transcoder's on its worker thread, the player's on its play thread); it has no
// lock of its own. Closing the decoder context of TMediaProbe takes LibraryLock().
#pragma once

#include "engine/av/engine_logger.h"
#include "engine/av/ffmpeg_ptr.h"
#include "engine/av/wide_file.h"

#include <cstdint>
#include <string>
#include <vector>

struct AVFormatContext;
struct AVCodecParameters;
struct AVDictionary;
struct AVStream;

namespace vantiq::media {

// File-level information; -1 means unknown.
struct TFileStreamInfo {
    std::int64_t StartTime = -1; // microseconds; -1 when the container reports none
    std::int64_t Duration = -1;  // microseconds; -1 when unknown
    std::int32_t BitRate = -1;   // bit/s; 0 when the library does not know it
    std::int64_t Timestamp = -1; // creation time, seconds since 1970-01-01 UTC; 0 when absent
    std::int32_t Year = -1;      // 0 when absent
    std::int32_t Track = -1;     // 0 when absent
    std::string Title, Author, Copyright, Comment, Album, Genre;
};

// One audio stream. Numbers are -1 when the call failed.
struct TAudioStreamInfo {
    std::string Language;
    std::string CodecName;
    std::int64_t StreamStartTime = -1; // stream time base, as reported (AV_NOPTS_VALUE kept)
    std::int64_t StartTime = -1;       // microseconds; -1 when the stream has none
    std::int64_t StreamDuration = -1;  // stream time base, as reported
    std::int64_t Duration = -1;        // microseconds; -1 when unknown
    std::int32_t BitRate = -1;
    std::int32_t Channels = -1;
    std::int32_t SampleRate = -1;
    std::int32_t SampleFormat = -1; // AVSampleFormat
};

// One video stream. Numbers are -1 when the call failed.
struct TVideoStreamInfo {
    std::string Language;
    std::string CodecName;
    std::int64_t StreamStartTime = -1;
    std::int64_t StartTime = -1;
    std::int64_t StreamDuration = -1;
    std::int64_t Duration = -1;
    std::int32_t BitRate = -1;
    std::int32_t Height = -1;
    std::int32_t Width = -1;
    float AspectRatio = -1.0f;      // display aspect; 0 when the sample aspect ratio is 0
    std::int32_t PixelFormat = -1;  // AVPixelFormat
    std::int32_t FrameRateNum = -1; // the stream's real base frame rate
    std::int32_t FrameRateDen = -1;
    // How the picture is shown: the pixel aspect (the stream's, else the codec's; 1:1 when
    // neither is known) and the clockwise turn (0, 90, 180, 270) that brings it upright.
    std::int32_t SampleAspectNum = -1;
    std::int32_t SampleAspectDen = -1;
    std::int32_t Rotation = -1;
    bool AttachedPicture = false; // a still picture attached to the file (cover art)
};

// The codec-name rule: "short(long name)" of the decoder (or encoder) for the stream's codec,
// else a name derived from the codec id or the codec tag.
std::string CodecNameText(const AVCodecParameters* codec, bool encoder = false);

// "%d Byte", "%.2f KB", "%.2f MB" or "%.2f GB".
std::string FileSizeText(std::int64_t bytes);

class TCustomMediaProbe {
public:
    TCustomMediaProbe();
    virtual ~TCustomMediaProbe();
    TCustomMediaProbe(const TCustomMediaProbe&) = delete;
    TCustomMediaProbe& operator=(const TCustomMediaProbe&) = delete;

    // Opens a file (UTF-8 name) and analyses its streams. formatName forces an input format;
    // empty detects it. True when the file is open.
    bool LoadFile(const std::string& fileName, const std::string& formatName = std::string());
    // Views a context opened elsewhere; the probe never closes it. Null leaves no file.
    void AttachContext(AVFormatContext* context);
    void CloseFile();

    void GetFileStreamInfo(TFileStreamInfo& info);
    // A negative index means the first stream of that kind.
    void GetAudioStreamInfo(int index, TAudioStreamInfo& info);
    void GetVideoStreamInfo(int index, TVideoStreamInfo& info);
    // The report, lines ended by CR LF; empty with no file.
    std::string GetInfoText();
    std::string GetFileName();
    std::string GetFormatName();
    bool IsAudioStream(int index);
    bool IsVideoStream(int index);

    // The open (or attached) input, or null. Owned by the probe only when OwnsContext().
    AVFormatContext* FormatContext() const { return m_context; }
    bool OwnsContext() const { return m_ownedContext != nullptr; }
    bool IsLoaded() const { return m_context != nullptr; }
    // The input format name forced at LoadFile (empty when detected).
    const std::string& ForcedFormatName() const { return m_forcedFormat; }

    const std::string& LastError() const { return m_lastError; }
    std::int64_t FileSize() const { return m_fileSize; }
    int StreamCount() const { return m_streamCount; }
    int ProgramCount() const { return m_programCount; }
    int AudioStreamCount() const { return m_audioStreamCount; }
    int VideoStreamCount() const { return m_videoStreamCount; }
    int SubtitleStreamCount() const { return m_subtitleStreamCount; }
    int FirstAudioStream() const { return m_firstAudioStream; }
    int FirstVideoStream() const { return m_firstVideoStream; }
    int FirstSubtitleStream() const { return m_firstSubtitleStream; }

protected:
    // Called first by CloseFile (the component form releases its decoder state here).
    virtual void BeforeClose() {}
    // Recomputes the size, counters and first-stream indexes from the context.
    virtual void Refresh();

    // Keeps message in LastError() and, when log is set, writes it to the engine logger.
    void Fail(bool log, engine::TLogLevel level, const std::string& message);

private:
    std::string StreamLine(int index) const;
    std::string MetadataBlock(const AVDictionary* metadata, const std::string& prefix) const;
    // Resolves a negative index to the first stream of the kind and checks the stream;
    // false (logged) when there is no usable stream.
    bool ResolveStream(int& index, int wantedType);

    // Member order matters: m_wideIO must outlive the context reading through it.
    std::unique_ptr<engine::TWideIO> m_wideIO; // I/O of a "unicode:utf8:" input we opened
    AVFormatContext* m_context = nullptr;      // the open or attached input (a view)
    ff::InputContextPtr m_ownedContext;        // the same context when LoadFile opened it
    std::string m_fileName;                    // UTF-8 name of the input
    std::string m_forcedFormat;
    std::string m_lastError;
    std::int64_t m_fileSize = -1;
    int m_streamCount = -1;
    int m_programCount = -1;
    int m_audioStreamCount = -1;
    int m_videoStreamCount = -1;
    int m_subtitleStreamCount = -1;
    int m_firstAudioStream = -1;
    int m_firstVideoStream = -1;
    int m_firstSubtitleStream = -1;
};

// The component form: adds the decoder state of the transcoder or player input this probe
// stands for. No probe operation reads it; CloseFile releases it.
class TMediaProbe : public TCustomMediaProbe {
public:
    TMediaProbe() = default;
    ~TMediaProbe() override;

    // The decoder of the default stream, owned by the probe and closed on CloseFile while
    // holding LibraryLock(). Open it under LibraryLock() too.
    AVCodecContext* DecoderContext() const { return m_decoder.get(); }
    void SetDecoderContext(ff::CodecContextPtr decoder);

    // Picture conversion: a 24-bit BGR bitmap (rows top-down, padded to 4 bytes), a pixel
    // buffer and a scaler; all released on CloseFile and on destruction.
    struct TPictureConversion {
        std::vector<std::uint8_t> Bitmap;
        int BitmapWidth = 0;
        int BitmapHeight = 0;
        int BitmapStride = 0;
        ff::AvMemoryPtr<std::uint8_t> PixelBuffer;
        ff::SwsPtr Scaler;
    };
    TPictureConversion& PictureConversion() { return m_picture; }

    // First video stream, else first audio stream, else -1.
    int DefaultStreamIndex() const { return m_defaultStream; }
    // The default stream's start time in its own time base (the container start time in
    // microseconds when there is no such stream); 0 when unknown.
    std::int64_t DefaultStartTime() const { return m_defaultStartTime; }

    // Where decoding stands, for the transcoder or player; reset to -1 (unknown) on close.
    struct TDecodePosition {
        std::int64_t Pts = -1;          // last decoded time stamp, stream time base
        std::int64_t Time = -1;         // the same in microseconds
        std::int64_t BytePosition = -1; // byte position of the last packet read
    };
    TDecodePosition& DecodePosition() { return m_position; }

protected:
    void BeforeClose() override;
    void Refresh() override;

private:
    void ReleaseDecoderState();

    ff::CodecContextPtr m_decoder;
    TPictureConversion m_picture;
    int m_defaultStream = -1;
    std::int64_t m_defaultStartTime = 0;
    TDecodePosition m_position;
};

} // namespace vantiq::media
