#include "common/Logging.h"

// Only warnings show by default; everything these categories say is debug or info.
Q_LOGGING_CATEGORY(lcSerial, "quorva.serial", QtWarningMsg)
Q_LOGGING_CATEGORY(lcTransfer, "quorva.transfer", QtWarningMsg)
