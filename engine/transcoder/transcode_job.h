// A conversion job as the engine component keeps it: the transcoder plus the stored option
// records of its inputs and outputs and one probe slot per input.
#pragma once

#include "engine/options/option_records.h"
#include "engine/transcoder/transcoder.h"

#include <array>
#include <memory>
#include <vector>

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

    // Lets go of the opened inputs and the outputs (their files are made only at the start
    // anyway), keeping the records: the job then holds no open file and little memory until
    // it starts, when its worker opens everything again from the records, so that a batch of
    // any size keeps the same files open and the same memory. Only a job whose every input
    // and output came with a record can be parked (false otherwise). The input probes see no
    // demuxer while parked. Adding an input or an output opens the job again first. A parked
    // job is parked again when its run is over.
    bool Park();
    bool Parked() const { return m_parked; }

protected:
    // The probes are told that their demuxers go away.
    void InputsClosing() override;
    // A parked job opens its inputs and outputs again (on the worker thread).
    void BeforeRun() override;
    // A job that was parked lets go of its option state once its run is over and is parked
    // again, so that the ended jobs of a batch hold no more than the waiting ones.
    void AfterRun() override;
    int PlannedInputCount() const override;
    int PlannedOutputCount() const override;

private:
    // Opens the inputs and outputs of a parked job again from the records; raises
    // FFmpegException with the reason.
    void Unpark();
    // The record of a slot, made room for.
    TInputOptions& StoredInput(int slot);
    TOutputOptions& StoredOutput(int slot);

    std::array<std::unique_ptr<IInputProbe>, kMaxFiles> m_probes;
    // The records, slot by slot, as many as were given (a batch keeps a job per file: no
    // room is held for slots never used).
    std::vector<TInputOptions> m_inputOptions;
    std::vector<TOutputOptions> m_outputOptions;
    std::array<bool, kMaxFiles> m_inputRecorded{};  // the input came with a record
    std::array<bool, kMaxFiles> m_outputRecorded{}; // the output came with a record
    // Parked: counts of the inputs and outputs to open again; owner's thread until Start,
    // then the run's thread until it ends.
    bool m_parked = false;
    bool m_ranParked = false; // the running job was parked when it started (run's thread)
    int m_parkedInputs = 0;
    int m_parkedOutputs = 0;
    int m_verbosity = 0; // the option state's verbosity, which a reset clears
    // The outputs' folders, held while parked: the outputs are made where they were planned,
    // even when the folder was moved meanwhile (shared with the other jobs of that folder).
    std::vector<std::shared_ptr<TOutputFolder>> m_parkedFolders;
};

} // namespace vantiq::engine
