// The media probe on arbitrary bytes: the input is read from memory through a custom
// AVIOContext (seekable, so demuxers that seek are exercised too), the streams are analysed
// as LoadFile does, and every report of the probe is produced.
#include "engine/av/ffmpeg_api.h"
#include "engine/av/ffmpeg_headers.h"
#include "engine/av/library_lock.h"
#include "fuzz/fuzz_support.h"
#include "media/probe/media_probe.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <mutex>

namespace {

using namespace vantiq;

struct TMemoryInput {
    const std::uint8_t* Data;
    std::int64_t Size;
    std::int64_t Position = 0;
};

int ReadMemory(void* opaque, std::uint8_t* buffer, int size) {
    auto* input = static_cast<TMemoryInput*>(opaque);
    const std::int64_t left = input->Size - input->Position;
    if (left <= 0)
        return AVERROR_EOF;
    const int count = static_cast<int>(std::min<std::int64_t>(left, size));
    std::memcpy(buffer, input->Data + input->Position, count);
    input->Position += count;
    return count;
}

std::int64_t SeekMemory(void* opaque, std::int64_t offset, int whence) {
    auto* input = static_cast<TMemoryInput*>(opaque);
    if (whence & AVSEEK_SIZE)
        return input->Size;
    std::int64_t target;
    switch (whence & ~AVSEEK_FORCE) {
    case SEEK_SET:
        target = offset;
        break;
    case SEEK_CUR:
        target = input->Position + offset;
        break;
    case SEEK_END:
        target = input->Size + offset;
        break;
    default:
        return AVERROR(EINVAL);
    }
    if (target < 0 || target > input->Size)
        return AVERROR(EINVAL);
    input->Position = target;
    return target;
}

struct TAvioDeleter {
    void operator()(AVIOContext* context) const {
        if (!context)
            return;
        ff::av_freep(&context->buffer);
        ff::avio_context_free(&context);
    }
};

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::LoadEngineLibrariesOrDie();
    ff::av_log_set_level(AV_LOG_QUIET);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    TMemoryInput input{data, static_cast<std::int64_t>(size)};
    constexpr int kBufferSize = 4096;
    auto* buffer = static_cast<std::uint8_t*>(ff::av_malloc(kBufferSize));
    if (!buffer)
        return 0;
    std::unique_ptr<AVIOContext, TAvioDeleter> io(
        ff::avio_alloc_context(buffer, kBufferSize, 0, &input, ReadMemory, nullptr, SeekMemory));
    if (!io) {
        ff::av_free(buffer);
        return 0;
    }
    AVFormatContext* context = ff::avformat_alloc_context();
    if (!context)
        return 0;
    context->pb = io.get();
    context->flags |= AVFMT_FLAG_CUSTOM_IO;
    // Keep a single input cheap: the probe's own defaults are for real files.
    context->probesize = 1 << 16;
    context->max_analyze_duration = 2 * AV_TIME_BASE;
    if (ff::avformat_open_input(&context, "memory", nullptr, nullptr) < 0)
        return 0; // the library has freed the context
    ff::InputContextPtr owned(context);
    {
        std::lock_guard<std::mutex> guard(engine::LibraryLock());
        if (ff::avformat_find_stream_info(context, nullptr) < 0)
            return 0;
    }

    media::TCustomMediaProbe probe;
    probe.AttachContext(context);
    media::TFileStreamInfo fileInfo;
    probe.GetFileStreamInfo(fileInfo);
    for (int i = 0; i < probe.StreamCount(); ++i) {
        if (probe.IsAudioStream(i)) {
            media::TAudioStreamInfo info;
            probe.GetAudioStreamInfo(i, info);
        }
        if (probe.IsVideoStream(i)) {
            media::TVideoStreamInfo info;
            probe.GetVideoStreamInfo(i, info);
        }
    }
    (void)probe.GetInfoText();
    (void)probe.GetFormatName();
    probe.CloseFile(); // a view: the context is still ours and closed by owned
    return 0;
}
