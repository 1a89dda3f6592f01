#pragma once

#include <QByteArray>

namespace quorva::testing_support {

// Sets or clears one environment variable for as long as it lives, and puts back what was there
// (or its absence) however the test ends: an early ASSERT returns past any restoring by hand.
class ScopedEnvironmentVariable {
 public:
  // A null value clears the variable.
  ScopedEnvironmentVariable(QByteArray name, const char* value);
  ScopedEnvironmentVariable(const QByteArray& name, const QByteArray& value);
  ~ScopedEnvironmentVariable();
  ScopedEnvironmentVariable(const ScopedEnvironmentVariable&) = delete;
  ScopedEnvironmentVariable& operator=(const ScopedEnvironmentVariable&) = delete;

 private:
  QByteArray name_;
  QByteArray old_;
  bool hadValue_ = false;
};

}  // namespace quorva::testing_support
