// Program text in a real text box, through the control the buffers and the receive editor use,
// against the plain string of bytes it stands for. Any series of the control's operations must
// leave the same text, length, caret and selection as the string, with positions counted in raw
// characters, a position inside a CR LF pair landing before its CR, and every line end of the
// text one line of the box.
//
// Input: a series of operations, each an operation byte followed by what it needs.

#include <fuzzer/FuzzedDataProvider.h>

#include <QApplication>
#include <QPlainTextEdit>
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "FuzzCheck.h"
#include "common/LineEnds.h"
#include "common/PlainTextControl.h"

namespace quorva::fuzzing {
namespace {

// The text as a plain string, with the caret and the selection as the control promises them.
class TextModel {
 public:
  const QString& Text() const { return text_; }
  qsizetype Caret() const { return caret_; }
  qsizetype SelectionStart() const { return std::min(anchor_, caret_); }
  qsizetype SelectionLength() const { return std::abs(caret_ - anchor_); }

  // Where a raw position lands: within the text, and before the CR of a pair it would split.
  qsizetype Place(qsizetype raw) const {
    const qsizetype p = std::clamp<qsizetype>(raw, 0, text_.size());
    const bool splitsPair = p > 0 && p < text_.size() && text_[p - 1] == u'\r' && text_[p] == u'\n';
    return splitsPair ? p - 1 : p;
  }

  void SetText(const QString& text) {
    text_ = text;
    anchor_ = caret_ = 0;
  }
  void Append(const QString& text) {
    text_ += text;
    anchor_ = caret_ = text_.size();
  }
  void SetCaret(qsizetype raw) { anchor_ = caret_ = Place(raw); }
  void Select(qsizetype start, qsizetype length) {
    anchor_ = Place(start);
    caret_ = Place(start + std::max<qsizetype>(length, 0));
  }
  void Insert(const QString& text) {
    const qsizetype start = SelectionStart();
    text_.replace(start, SelectionLength(), text);
    anchor_ = caret_ = Place(start + text.size());
  }

 private:
  QString text_;
  qsizetype anchor_ = 0;
  qsizetype caret_ = 0;
};

// Program text rich in line ends: each character is CR, LF or a letter, or any byte at all.
QString SomeText(FuzzedDataProvider& input) {
  const auto length = input.ConsumeIntegralInRange<int>(0, 12);
  QString text;
  for (int n = 0; n < length; ++n) {
    const auto pick = input.ConsumeIntegral<std::uint8_t>();
    text += (pick & 1) != 0 ? QChar(u"\r\nN"[(pick >> 1) % 3])
                            : QChar(input.ConsumeIntegral<std::uint8_t>());
  }
  return text;
}

qsizetype SomePosition(FuzzedDataProvider& input, const TextModel& model) {
  return input.ConsumeIntegralInRange<qsizetype>(-2, model.Text().size() + 2);
}

void CheckAgrees(const PlainTextControl& control, const QPlainTextEdit& box, const TextModel& model,
                 const QByteArray& done) {
  const QString text = control.Text();
  Check(text == model.Text(), "the text reads back as the bytes it stands for",
        done + Expected(Shown(model.Text()), Shown(text)));
  Check(control.Length() == model.Text().size(), "the length counts raw characters",
        done + QByteArray::number(control.Length()));
  Check(control.Caret() == model.Caret(), "the caret is where the raw text puts it",
        done + "  expected " + QByteArray::number(model.Caret()) + ", actual " +
            QByteArray::number(control.Caret()) + " in \"" + Shown(text) + "\"");
  Check(control.SelectionStart() == model.SelectionStart() &&
            control.SelectionLength() == model.SelectionLength(),
        "the selection is the raw characters chosen",
        done + "  expected " + QByteArray::number(model.SelectionStart()) + "+" +
            QByteArray::number(model.SelectionLength()) + ", actual " +
            QByteArray::number(control.SelectionStart()) + "+" +
            QByteArray::number(control.SelectionLength()));
  const auto lineEnds = static_cast<int>(SplitAtLineEnds(model.Text()).ends.size());
  Check(box.blockCount() == lineEnds + 1, "every line end of the text is one line of the box",
        done + "  " + QByteArray::number(lineEnds) + " line ends in \"" + Shown(text) + "\", " +
            QByteArray::number(box.blockCount()) + " lines");
}

}  // namespace
}  // namespace quorva::fuzzing

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  static QApplication app(*argc, *argv);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace quorva;
  using namespace quorva::fuzzing;
  FuzzedDataProvider input(data, size);
  QPlainTextEdit box;
  PlainTextControl control(&box);
  TextModel model;
  QByteArray done;  // the operations so far, for the report
  for (int step = 0; step < 64 && input.remaining_bytes() > 0; ++step) {
    switch (input.ConsumeIntegralInRange<int>(0, 6)) {
      case 0: {
        const QString text = SomeText(input);
        done += "SetText(\"" + Shown(text) + "\")\n";
        control.SetText(text);
        model.SetText(text);
        break;
      }
      case 1: {
        const QString text = SomeText(input);
        done += "AppendText(\"" + Shown(text) + "\")\n";
        control.AppendText(text);
        model.Append(text);
        break;
      }
      case 2: {
        const qsizetype at = SomePosition(input, model);
        done += "SetCaret(" + QByteArray::number(at) + ")\n";
        control.SetCaret(at);
        model.SetCaret(at);
        break;
      }
      case 3: {
        const qsizetype start = SomePosition(input, model);
        const qsizetype length = SomePosition(input, model);
        done += "Select(" + QByteArray::number(start) + ", " + QByteArray::number(length) + ")\n";
        control.Select(start, length);
        model.Select(start, length);
        break;
      }
      case 4: {
        const QString text = SomeText(input);
        done += "InsertAtCaret(\"" + Shown(text) + "\")\n";
        control.InsertAtCaret(text);
        model.Insert(text);
        break;
      }
      case 5: {
        const bool readOnly = input.ConsumeBool();
        done += readOnly ? "SetReadOnly(true)\n" : "SetReadOnly(false)\n";
        control.SetReadOnly(readOnly);
        break;
      }
      default: {
        // Window events run: appended text reaches the box on its own.
        done += "events\n";
        QCoreApplication::processEvents();
        const qsizetype at = SomePosition(input, model);
        Check(control.RawPosition(control.WidgetPosition(at)) == model.Place(at),
              "a raw position maps into the box and back to where it lands",
              done + "  position " + QByteArray::number(at));
        break;
      }
    }
    // Reading flushes appended text into the box: some series go on without reading.
    if (input.ConsumeBool()) CheckAgrees(control, box, model, done);
  }
  CheckAgrees(control, box, model, done);
  return 0;
}
