// A program punched at a served line, as the request rule reads it. Whatever a control punches:
//   - a request names only a file of the line's folder (letters, digits, "_", "-", ".", never
//     dots alone), and its name stands in what was punched;
//   - the answer does not depend on how the control ends its blocks (LF, CR or CR LF).
//
// Input: the program as punched.

#include <cstddef>
#include <cstdint>

#include "FuzzCheck.h"
#include "serve/RequestRule.h"
#include "serve/ServeRules.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
  using namespace quorva;
  using namespace quorva::fuzzing;
  const QByteArray program(reinterpret_cast<const char*>(bytes), static_cast<qsizetype>(size));
  const QString extension = QStringLiteral("NC");
  const auto request = ReadRequest(program, 9999, 9998, extension);
  if (request) {
    Check(IsSafeProgramName(request->name), "IsSafeProgramName(request->name)",
          Shown(request->name));
    Check(program.toUpper().contains(request->name.toLatin1().toUpper()),
          "the name stands in the program", Shown(request->name));
  }

  QByteArray crlf = program;
  crlf.replace('\r', "").replace('\n', "\r\n");
  QByteArray lf = program;
  lf.replace('\r', "");
  const auto withCrLf = ReadRequest(crlf, 9999, 9998, extension);
  const auto withLf = ReadRequest(lf, 9999, 9998, extension);
  Check(withCrLf.has_value() == withLf.has_value(), "CR LF and LF read alike");
  if (withCrLf && withLf) {
    Check(withCrLf->name == withLf->name && withCrLf->kind == withLf->kind,
          "CR LF and LF name alike", Shown(withCrLf->name + u'|' + withLf->name));
  }
  return 0;
}
