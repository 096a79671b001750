/*
 * Adds option records and parking to the transcoder. AddInput and AddOutput store each input's and
 * output's record in its slot before applying it. Park closes everything through ResetCore while
 * keeping the records, the counts, the verbosity and the outputs' folder handles. Unpark replays
 * the records in slot order, inputs before outputs; it runs before any later add and, through
 * BeforeRun, before a run, and AfterRun parks again only a job that started parked. Probes view
 * demuxers the transcoder owns and are detached through InputsClosing before those go.
 */
#include "engine/transcoder/transcode_job.h"

#include "engine/av/ffmpeg_exception.h"
#include "engine/options/option_apply.h"
#include "platform/heap.h"

#include <stdexcept>

namespace vantiq::engine {

TTranscodeJob::~TTranscodeJob() {
    // No thread may be inside the job while its probes go; the probes view demuxers the
    // transcoder owns, so they go before them.
    Shutdown();
    InputsClosing();
    for (auto& probe : m_probes)
        probe.reset();
}

bool TTranscodeJob::AddInput(const std::string& fileName, const TInputOptions* options) {
    if (m_parked) {
        try {
            // Unparking first reopens the recorded inputs, so InputCount() below gives the next
            // free slot rather than 0.
            Unpark();
        } catch (const std::exception& e) {
            SetLastError(e.what());
            return false;
        }
    }
    const int slot = InputCount();
    try {
        if (slot >= kMaxFiles)
            throw FFmpegException(Format("max input files %d reached", kMaxFiles));
        std::string name = fileName;
        if (options) {
            TInputOptions record = *options;
            if (record.FileName.empty())
                record.FileName = fileName;
            name = record.FileName;
            // Stored before opening, so the slot already holds the record that was applied; a
            // failure resets it below.
            StoredInput(slot) = record;
            ApplyInputOptions(Options(), *this, record);
        }
        if (OpenInput(name)) {
            // Park refuses a job with any slot marked false here.
            m_inputRecorded[static_cast<size_t>(slot)] = options != nullptr;
            return true;
        }
    } catch (const std::exception& e) {
        SetLastError(e.what());
    }
    // The vector keeps its size; the slot is reset to defaults and InputCount() is unchanged, so
    // the next add reuses it.
    if (slot < static_cast<int>(m_inputOptions.size()))
        InitInputOptions(m_inputOptions[static_cast<size_t>(slot)]);
    return false;
}

int TTranscodeJob::AddOutput(const std::string& fileName, const TOutputOptions* options) {
    if (m_parked) {
        try {
            Unpark();
        } catch (const std::exception& e) {
            SetLastError(e.what());
            return -1;
        }
    }
    const int slot = OutputCount();
    if (slot >= kMaxFiles) {
        SetLastError(Format("max output files %d reached", kMaxFiles));
        return -1;
    }
    // StoredOutput grows the vector to the slot before the record is copied in.
    TOutputOptions& stored = StoredOutput(slot);
    int index = -1;
    try {
        if (options) {
            stored = *options;
            if (stored.FileName.empty())
                stored.FileName = fileName;
            // With a record, the apply step yields the output index itself.
            index = ApplyOutputOptions(Options(), *this, stored);
        } else {
            InitOutputOptions(stored);
            index = OpenOutput(fileName, false);
        }
    } catch (const std::exception& e) {
        SetLastError(e.what());
        // The output may have been created before a later option failed.
        if (OutputCount() > slot)
            DiscardLastOutput();
        index = -1;
    }
    // A failed output leaves its record at the defaults, so a later Park or Unpark never replays
    // it.
    if (index < 0)
        InitOutputOptions(stored);
    else
        m_outputRecorded[static_cast<size_t>(slot)] = options != nullptr;
    return index;
}

bool TTranscodeJob::Park() {
    if (m_parked)
        return true;
    // A running or terminated job, or one with no inputs, cannot be parked.
    if (Running() || Terminated() || InputCount() == 0)
        return false;
    for (int i = 0; i < InputCount(); ++i)
        if (!m_inputRecorded[static_cast<size_t>(i)])
            return false;
    for (int i = 0; i < OutputCount(); ++i)
        if (!m_outputRecorded[static_cast<size_t>(i)])
            return false;
    // The counts are kept because ResetCore drops the opened inputs and outputs; PlannedInputCount
    // and PlannedOutputCount report them meanwhile.
    m_parkedInputs = InputCount();
    m_parkedOutputs = OutputCount();
    m_verbosity = Options().Verbose;
    // Taken before ResetCore, while the outputs still hold their folders, so the handles stay
    // alive.
    m_parkedFolders = OutputFolders();
    ResetCore(); // closes the inputs (the probes let go first) and the outputs
    m_parked = true;
    return true;
}

void TTranscodeJob::Unpark() {
    if (!m_parked)
        return;
    // Cleared before the replay: a throw below leaves the job unparked with whatever was reopened
    // so far.
    m_parked = false;
    // Starts the replay from an empty state.
    ResetCore();
    // Restored because the reset clears it and the replayed records are applied under it.
    Options().Verbose = m_verbosity;
    for (int i = 0; i < m_parkedInputs; ++i) {
        const TInputOptions& record = m_inputOptions[static_cast<size_t>(i)];
        ApplyInputOptions(Options(), *this, record);
        if (!OpenInput(record.FileName))
            throw FFmpegException(LastError());
    }
    for (int i = 0; i < m_parkedOutputs; ++i) {
        // A copy is applied, so the stored record stays as it was given.
        TOutputOptions record = m_outputOptions[static_cast<size_t>(i)];
        if (ApplyOutputOptions(Options(), *this, record) < 0)
            throw FFmpegException(LastError());
    }
    // Dropped only after the outputs are reopened and hold their folders again.
    m_parkedFolders.clear(); // the outputs hold them again
}

void TTranscodeJob::BeforeRun() {
    // Remembered so that AfterRun parks again only a job that was parked when its run started.
    m_ranParked = m_parked;
    Unpark();
}

void TTranscodeJob::AfterRun() {
    if (!m_ranParked)
        return;
    m_ranParked = false;
    // The run's clean-up closed everything; the option state still holds the scaler and
    // codec templates of the records (tens of kilobytes a job).
    ResetCore();
    m_parked = true;
    // What the run freed goes back to the system rather than staying with the process, so
    // that a long batch keeps the memory of the jobs running, not of the largest ever run.
    platform::ReturnFreeMemory();
}

int TTranscodeJob::PlannedInputCount() const {
    // While parked the transcoder holds nothing open, so the saved counts stand in.
    return m_parked ? m_parkedInputs : InputCount();
}

int TTranscodeJob::PlannedOutputCount() const {
    return m_parked ? m_parkedOutputs : OutputCount();
}

void TTranscodeJob::InputsClosing() {
    // Each probe is given nullptr before its demuxer goes away.
    for (auto& probe : m_probes)
        if (probe)
            probe->AttachContext(nullptr);
}

namespace {
// What a slot that was never given a record holds.
const TInputOptions kNoInputRecord{};
const TOutputOptions kNoOutputRecord{};
} // namespace

// An index beyond kMaxFiles throws; an index in range that was never given a record returns the
// default record.
const TInputOptions& TTranscodeJob::InputOptions(int index) const {
    if (index < 0 || index >= kMaxFiles)
        throw std::out_of_range("input record index");
    return index < static_cast<int>(m_inputOptions.size())
               ? m_inputOptions[static_cast<size_t>(index)]
               : kNoInputRecord;
}

const TOutputOptions& TTranscodeJob::OutputOptions(int index) const {
    if (index < 0 || index >= kMaxFiles)
        throw std::out_of_range("output record index");
    return index < static_cast<int>(m_outputOptions.size())
               ? m_outputOptions[static_cast<size_t>(index)]
               : kNoOutputRecord;
}

// Example: slot 2 on an empty vector resizes it to 3, and slots 0 and 1 get default records.
TInputOptions& TTranscodeJob::StoredInput(int slot) {
    if (static_cast<int>(m_inputOptions.size()) <= slot)
        m_inputOptions.resize(static_cast<size_t>(slot) + 1);
    return m_inputOptions[static_cast<size_t>(slot)];
}

TOutputOptions& TTranscodeJob::StoredOutput(int slot) {
    if (static_cast<int>(m_outputOptions.size()) <= slot)
        m_outputOptions.resize(static_cast<size_t>(slot) + 1);
    return m_outputOptions[static_cast<size_t>(slot)];
}

// Out-of-range inputs are ignored; a probe that is set is attached at once to that input's current
// demuxer.
void TTranscodeJob::SetProbe(int input, std::unique_ptr<IInputProbe> probe) {
    if (input < 0 || input >= kMaxFiles)
        return;
    m_probes[static_cast<size_t>(input)] = std::move(probe);
    if (auto* p = m_probes[static_cast<size_t>(input)].get())
        p->AttachContext(InputContext(input));
}

// nullptr for an index out of range or an empty slot.
IInputProbe* TTranscodeJob::Probe(int input) const {
    if (input < 0 || input >= kMaxFiles)
        return nullptr;
    return m_probes[static_cast<size_t>(input)].get();
}

} // namespace vantiq::engine
