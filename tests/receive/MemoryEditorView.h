/*
 * Keeps the state of the receive editor window in plain members, so tests can run a receive or a
 * port scan without a screen. The code under test goes through the overridden accessors, the tests
 * through the public fields behind them. ShowModal blocks in virtual time until something the
 * clock runs calls Close.
 */
#pragma once

#include <functional>

#include "common/Clock.h"
#include "receive/ReceiveEditorView.h"
#include "support/MemoryControls.h"

namespace quorva::testing_support {

// The receive editor window in memory. Shown "modally", it lets time pass until something closes
// it, as the real window's own event loop does.
class MemoryEditorView : public ReceiveEditorView {
 public:
  void ShowModal() override {
    // Set before onShowing runs, so a Close from in there holds and the loop is skipped.
    shown = true;
    ++showings;
    if (onShowing) onShowing();
    while (shown) TheClock().Idle();
    // Runs after the loop, once for each showing. The check is needed because calling an empty
    // std::function throws.
    if (onClosed) onClosed();
  }
  bool IsShown() const override { return shown; }
  // Only clears the flag: ShowModal goes on when the callback that called this has returned.
  void Close() override { shown = false; }
  int Width() const override { return 8535; }
  TextControl& FileNameBox() override { return fileName; }
  TextControl& TextArea() override { return text; }
  LabelControl& MachineName() override { return machineName; }
  void SetAddressEnabled(bool enabled) override { addressEnabled = enabled; }
  void SetBusyCursor(bool b) override { busy = b; }
  Control& OverflowNote() override { return overflowNote; }
  Control& ScanNote() override { return scanNote; }
  Control& AutoScanPanel() override { return autoScan; }
  ToggleControl& FlowDetected() override { return flowDetected; }
  ToggleControl& RateDetected() override { return rateDetected; }
  ToggleControl& WordLengthDetected() override { return wordLengthDetected; }
  ToggleControl& ParityDetected() override { return parityDetected; }
  LabelControl& FlowResult() override { return flowResult; }
  LabelControl& ScanPortNumber() override { return portNumber; }
  LabelControl& ScanSetting() override { return setting; }
  void SetBandVisible(bool visible) override { bandVisible = visible; }
  // Pictures are numbered from 1: picture 1 is band[0], picture 2 is band[1], and no other number
  // is valid.
  int BandLeft(int picture) const override { return band[picture - 1]; }
  void SetBandLeft(int picture, int left) override { band[picture - 1] = left; }

  std::function<void()> onShowing;
  std::function<void()> onClosed;
  bool shown = false;
  int showings = 0;
  MemoryText fileName;
  MemoryText text;
  MemoryLabel machineName;
  bool addressEnabled = true;
  bool busy = false;
  MemoryControl overflowNote;
  MemoryControl scanNote;
  MemoryControl autoScan;
  MemoryToggle flowDetected, rateDetected, wordLengthDetected, parityDetected;
  MemoryLabel flowResult, portNumber, setting;
  bool bandVisible = false;
  int band[2] = {8520, 0};
};

}  // namespace quorva::testing_support
