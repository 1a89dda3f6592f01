#pragma once

namespace quorva {

// Thrown by a sender's stop check: the operator pressed Stop, and the sender leaves for the end
// of the transfer at once.
struct TransferStopped {};

}  // namespace quorva
