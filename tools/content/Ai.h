#pragma once
// The AI profiles of the demo's characters: base/ai/*.aiconf.

namespace tools {

// Writes them under base/ai/ of the current folder; false when a file could
// not be written (each is reported on standard error).
bool buildAi();

} // namespace tools
