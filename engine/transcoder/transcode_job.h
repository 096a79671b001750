// A conversion job as the engine component keeps it: the transcoder plus the stored option
// records of its inputs and outputs and one probe slot per input.
#pragma once

#include "engine/options/option_records.h"
#include "engine/transcoder/transcoder.h"

#include <array>
#include <memory>

namespace vantiq::engine {

// What the component hangs into an input's probe slot: something that views the opened
// demuxer (the media probe, which lives above the engine, behind an adapter).
class IInputProbe {
public:
    virtual ~IInputProbe() = default;
    // The input's demuxer, owned by the job; valid until the job is cleaned up, when the
    // probe is given nullptr (on the thread that ends the job).
    virtual void AttachContext(AVFormatContext* context) = 0;
};

class TTranscodeJob : public TCustomTranscoder {
public:
    TTranscodeJob() = default;
    ~TTranscodeJob() override;

    // AddTask's part: with a record, an empty FileName becomes fileName, the record is stored
    // in the next input slot and applied; then the input is opened. Without a record the
    // input is opened with the current options. False with LastError() on failure; nothing
    // of a failed input stays in the job.
    bool AddInput(const std::string& fileName, const TInputOptions* options);
    // SetOutputFile's part: the output index, or -1 with LastError() ("max output files %d
    // reached" beyond 20). Nothing of a failed output stays in the job.
    int AddOutput(const std::string& fileName, const TOutputOptions* options);

    const TInputOptions& InputOptions(int index) const;
    const TOutputOptions& OutputOptions(int index) const;

    // Probe slots (the component fills them; the job owns what it is given).
    void SetProbe(int input, std::unique_ptr<IInputProbe> probe);
    IInputProbe* Probe(int input) const;

protected:
    // The probes are told that their demuxers go away.
    void InputsClosing() override;

private:
    std::array<std::unique_ptr<IInputProbe>, kMaxFiles> m_probes;
    std::array<TInputOptions, kMaxFiles> m_inputOptions;
    std::array<TOutputOptions, kMaxFiles> m_outputOptions;
};

} // namespace vantiq::engine
