/*
 * The constructor saves the variable's state before changing it, and the destructor restores from
 * what was saved.
 */
#include "support/ScopedEnvironmentVariable.h"

#include <QtGlobal>
#include <utility>

namespace quorva::testing_support {

// qgetenv returns an empty array for an unset variable and for an empty one, so hadValue_ tells
// them apart.
ScopedEnvironmentVariable::ScopedEnvironmentVariable(QByteArray name, const char* value)
    : name_(std::move(name)),
      old_(qgetenv(name_.constData())),
      hadValue_(qEnvironmentVariableIsSet(name_.constData())) {
  if (value == nullptr) {
    qunsetenv(name_.constData());
  } else {
    qputenv(name_.constData(), value);
  }
}

// constData() is never null, so this overload always sets.
ScopedEnvironmentVariable::ScopedEnvironmentVariable(const QByteArray& name,
                                                     const QByteArray& value)
    : ScopedEnvironmentVariable(name, value.constData()) {}

ScopedEnvironmentVariable::~ScopedEnvironmentVariable() {
  if (hadValue_) {
    qputenv(name_.constData(), old_);
  } else {
    qunsetenv(name_.constData());
  }
}

}  // namespace quorva::testing_support
