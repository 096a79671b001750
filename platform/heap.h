// The process heap: handing freed memory back to the system.
#pragma once

namespace vantiq::platform {

// Hands the free pages of every heap arena back to the system (after a job ended, its
// decoders, encoders and frames are free but their pages stay with the process otherwise).
void ReturnFreeMemory();

} // namespace vantiq::platform
