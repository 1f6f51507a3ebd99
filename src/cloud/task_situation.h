// The outcome of one asynchronous cloud operation as a routine waits for it: None while it
// runs, then how it ended. A completion handler writes it last, after everything the routine
// reads afterwards.
#pragma once

#include <cstdint>

namespace lapdash {

enum class TaskSituation : std::int32_t {
  None = 0,      // not finished yet: a waiting routine goes on waiting
  Success = 1,   // finished with success
  Failed = 2,    // finished with an error
  Canceled = 3,  // canceled
  Other = 4,     // finished another way that counts as done (the player's record was there)
};

}  // namespace lapdash
