#pragma once

#include <QString>

namespace quorva {

// How the main window shows a machine whose port cannot be opened: a port marker over its icon
// and a warning in red in its description, until the description is next refreshed.
class PortFailureView {
 public:
  virtual ~PortFailureView() = default;
  // Places the marker over the icon of machine and shows or hides it.
  virtual void SetBadPortMarker(int machine, bool visible) = 0;
  // Replaces the machine description with text, in red; details tell the operator who asks what
  // was tried, why it failed and what to do.
  virtual void ShowPortAttention(const QString& text, const QString& details) = 0;
  // Whether machine is the one shown now. A device server can answer after the operator has
  // moved on to another machine: its failure is then not shown over the other one.
  virtual bool ShowsMachine(int machine) const = 0;
};

}  // namespace quorva
