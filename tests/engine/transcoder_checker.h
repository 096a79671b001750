// Checks of converted files for the transcoder tests: what the container says, and what
// decoding it gives (frame counts, durations, pictures, samples, flash and beep times).
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

struct AVFrame;

namespace vantiq::test {

struct TStreamFacts {
    int Kind = -1; // AVMediaType
    std::string Codec;
    std::string Tag; // four characters, or empty
    int Width = 0;
    int Height = 0;
    int SampleRate = 0;
    int Channels = 0;
    double FrameRate = 0;
    // From decoding: frames (video) or samples (audio), and the covered time in seconds.
    std::int64_t Decoded = 0;
    double DecodedDuration = 0;
};

struct TOutputFacts {
    bool Opened = false;
    std::string Error;
    std::string Format;  // demuxer name
    double Duration = 0; // container, seconds
    std::int64_t FileSize = 0;
    std::vector<TStreamFacts> Streams;
    std::vector<std::pair<std::string, std::string>> Tags; // the container's metadata
    std::string Tag(const std::string& key) const;         // empty when absent
    int Count(int kind) const;
    const TStreamFacts* First(int kind) const; // nullptr when there is none
};

// Opens and probes a file; with decode, also decodes every audio and video stream.
TOutputFacts ProbeOutput(const std::string& path, bool decode = true);

// Decodes the first stream of a kind; fn gets each frame and its time in seconds.
bool DecodeFirst(const std::string& path, int kind,
                 const std::function<void(const AVFrame*, double)>& fn);

// The key-frame flag of every packet of the first stream of a kind, in file order.
std::vector<bool> KeyFlags(const std::string& path, int kind);

// Times (seconds) where a white flash begins (mean luma rises above 128) and where a beep
// begins (the first sample above 0.2 of full scale after at least 0.1 s below 0.05).
std::vector<double> FlashOnsets(const std::string& path);
std::vector<double> BeepOnsets(const std::string& path);

// The luma planes of the first video frames (width x height bytes each).
std::vector<std::vector<std::uint8_t>> LumaFrames(const std::string& path, int maxFrames);

// Every sample of the first channel of the first audio stream, as decoded, scaled to -1..1.
std::vector<float> FirstChannel(const std::string& path, int* sampleRate = nullptr);

// Mean absolute difference of two luma planes.
double MeanDifference(const std::vector<std::uint8_t>& a, const std::vector<std::uint8_t>& b);

} // namespace vantiq::test

#include "engine/av/engine_logger.h"
#include "engine/transcoder/transcode_job.h"

#include <mutex>

namespace vantiq::test {

// Captures the engine log while it lives (verbose level and above).
class TLogCapture {
public:
    TLogCapture();
    ~TLogCapture();
    std::vector<std::string> Lines() const;
    int CountContaining(const std::string& text) const;
    bool Contains(const std::string& text) const { return CountContaining(text) > 0; }

private:
    mutable std::mutex m_lock; // guards m_lines
    std::vector<std::string> m_lines;
};

struct TJobInput {
    std::string File;
    std::string Lines; // free option lines of the input record
};

struct TJobResult {
    bool Added = false; // every input and output was accepted
    std::string AddError;
    int Terminations = 0;
    engine::TTerminateInfo Info;
};

// Makes a job, lets `prepare` set it up (callbacks, flags), adds the inputs and output
// records, runs it on the calling thread and reports how it ended.
TJobResult RunJob(const std::vector<TJobInput>& inputs,
                  const std::vector<engine::TOutputOptions>& outputs,
                  const std::function<void(engine::TTranscodeJob&)>& prepare = {});

// An output record with a file name and free option lines.
engine::TOutputOptions Output(const std::string& file, const std::string& lines);

} // namespace vantiq::test
