#pragma once

#include <QByteArray>
#include <QByteArrayView>

namespace quorva {

// Reads received bytes as a UART driver with software flow control does: Xoff holds the output,
// Xon releases it, and neither is kept. Appends the other bytes to kept and returns whether the
// output is held after them, held being whether it was before.
bool TakeXonXoff(QByteArrayView received, char xon, char xoff, bool held, QByteArray& kept);

}  // namespace quorva
