#pragma once

#include <QLoggingCategory>

// What happened on a line and why, for support when a program arrives wrong at a machine. Off by
// default; switched on with QT_LOGGING_RULES, e.g. QT_LOGGING_RULES="quorva.*=true".
//   quorva.serial    opening and closing ports, refused settings, Xon/Xoff and RTS holds and
//                    releases, why a line was lost
//   quorva.transfer  why a transfer or a receive started, stopped or ended, and errors that the
//                    program handles without a message
Q_DECLARE_LOGGING_CATEGORY(lcSerial)
Q_DECLARE_LOGGING_CATEGORY(lcTransfer)
