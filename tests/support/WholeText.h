#pragma once

#include <QString>

class QMessageBox;

namespace quorva::testing_support {

// What the operator could not read of text in a message box on the screen: a line cut at the
// label's or the box's edge, a box wider than the screen, a word broken across two lines. Empty
// when the box shows text whole. The box must be shown and laid out.
QString WhatIsNotShown(const QMessageBox& box, const QString& text);

}  // namespace quorva::testing_support
