#include "cli/commands.hpp"

namespace tidewall::cli {

// Not part of this build yet: says so plainly instead of pretending to run.
Outcome run_init_command(const Args&, util::Streams, const model::Environment&) {
  return util::CoreError::plain("init is not available in this build of tidewall");
}

}  // namespace tidewall::cli
