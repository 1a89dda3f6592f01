#pragma once

#include "serial/PortFailureView.h"

namespace quorva::testing_support {

// The port-failure display where a test does not look at it: it only counts the failures.
class QuietPortFailureView : public PortFailureView {
 public:
  int failures = 0;
  void SetBadPortMarker(int, bool) override {}
  void ShowPortAttention(const QString&, const QString&) override { ++failures; }
};

}  // namespace quorva::testing_support
