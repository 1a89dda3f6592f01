#pragma once

#include "serial/PortFailureView.h"

namespace quorva::testing_support {

// The port-failure display where a test does not look at it: it counts the failures and keeps
// the details of the last.
class QuietPortFailureView : public PortFailureView {
 public:
  int failures = 0;
  QString details;
  void SetBadPortMarker(int, bool) override {}
  bool ShowsMachine(int) const override { return true; }
  void ShowPortAttention(const QString&, const QString& why) override {
    ++failures;
    details = why;
  }
};

}  // namespace quorva::testing_support
