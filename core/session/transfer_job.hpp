#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "core/session/remote_session.hpp"
#include "core/session/transfer_types.hpp"

namespace tidewell::session {

// "Uploaded 3 item(s)", "Uploaded 2 dropped item(s)", "Downloaded 1 item(s)", "Moved 4 item(s)".
std::string transfer_summary(TransferKind kind, std::size_t count);

// Runs one transfer job to its end: the items in order (the first failure ends the job), then
// for the move kinds the deletion of every source, only once every copy succeeded. `emit`
// receives a Progress event per chunk and per finished file, and exactly one final Done (the
// summary naming `count`) or Failed (the failing step's text).
void run_transfer_job(SessionPtr session, std::vector<TransferItem> items, TransferKind kind,
                      std::size_t count, std::function<void(TransferEvent)> emit);

}  // namespace tidewell::session
