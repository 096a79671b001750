/*
 * Defines the option state's special members out of line, where TGenericTemplates is a complete
 * type, and a reset that keeps the log sender.
 */
#include "engine/options/option_state.h"

#include "engine/options/generic_templates.h"

namespace vantiq::engine {

TOptionState::TOptionState() = default;
TOptionState::~TOptionState() = default;
TOptionState::TOptionState(TOptionState&&) noexcept = default;
TOptionState& TOptionState::operator=(TOptionState&&) noexcept = default;

void TOptionState::Reset() {
    // Saved so that log lines written after the reset still name the same sender.
    const void* sender = LogSender;
    *this = TOptionState();
    LogSender = sender;
}

} // namespace vantiq::engine
