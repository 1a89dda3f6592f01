#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QtGlobal>
#include <array>
#include <vector>

namespace quorva {

// The client's side of a Telnet connection to a serial device server with the COM port option
// (RFC 2217), as bytes: what goes out and what comes in, with no socket of its own, so that every
// byte of it can be tried without a network.
//
// Data go both ways in Telnet's binary mode, with the byte 255 (IAC) doubled. The client offers
// binary in both directions and the COM port option as it opens, agrees to suppress-go-ahead, and
// refuses every other option (echo above all: the server would send the program back as input).
// Should the server refuse binary, its network virtual terminal rules apply: a CR goes out as CR
// NUL unless LF follows, and the NUL after a received CR is dropped, so each byte still arrives as
// it was sent.
//
// Port settings and lines go to the server as COM port commands; its answers, the line and modem
// states it notifies and its requests to suspend or resume our output are kept for the driver.
class TelnetSession {
 public:
  // Telnet's bytes (RFC 854) and the options this client knows.
  static constexpr uchar kIac = 255;
  static constexpr uchar kDont = 254;
  static constexpr uchar kDo = 253;
  static constexpr uchar kWont = 252;
  static constexpr uchar kWill = 251;
  static constexpr uchar kSb = 250;
  static constexpr uchar kSe = 240;
  static constexpr uchar kBinary = 0;
  static constexpr uchar kEcho = 1;
  static constexpr uchar kSuppressGoAhead = 3;
  static constexpr uchar kComPort = 44;

  // COM port commands, client to server; the server answers a command c with c + 100.
  enum ComPortCommand : uchar {
    kSignature = 0,
    kSetBaudRate = 1,
    kSetDataSize = 2,
    kSetParity = 3,
    kSetStopSize = 4,
    kSetControl = 5,
    kNotifyLineState = 6,
    kNotifyModemState = 7,
    kFlowControlSuspend = 8,
    kFlowControlResume = 9,
    kSetLineStateMask = 10,
    kSetModemStateMask = 11,
    kPurgeData = 12,
  };
  static constexpr uchar kServerAnswer = 100;

  // Values of SET-CONTROL.
  enum Control : uchar {
    kOutboundNoFlow = 1,
    kOutboundHardwareFlow = 3,
    kDtrOn = 8,
    kDtrOff = 9,
    kRtsOn = 11,
    kRtsOff = 12,
    kInboundNoFlow = 14,
    kInboundHardwareFlow = 16,
  };
  // Values of SET-PARITY and SET-STOPSIZE.
  static constexpr uchar kParityNone = 1;
  static constexpr uchar kParityOdd = 2;
  static constexpr uchar kParityEven = 3;
  // Bits of the modem state.
  static constexpr uchar kModemCts = 0x10;
  static constexpr uchar kModemDsr = 0x20;
  static constexpr uchar kModemCd = 0x80;
  // PURGE-DATA: the server's buffer of data on its way to the device.
  static constexpr uchar kPurgeTowardsDevice = 2;

  // A COM port message from the server: an answer to a command (command + 100) and its value.
  struct ServerMessage {
    uchar command = 0;
    QByteArray value;
  };

  // What the client sends as the connection opens: its offers of binary mode both ways and of
  // the COM port option. Until the server refuses binary mode, it is taken as agreed.
  QByteArray Greeting();

  // Data for the device, with IAC doubled (and a lone CR as CR NUL without binary mode).
  QByteArray Data(QByteArrayView bytes) const;
  // A COM port command with its value, IAC doubled inside it.
  static QByteArray Command(uchar command, QByteArrayView value);
  static QByteArray SetBaudRate(quint32 bitsPerSecond);
  static QByteArray SetDataSize(int bits);
  // The serial component's parity code: 0 none, 1 even, 2 odd.
  static QByteArray SetParity(int parityCode);
  static QByteArray SetStopSize(int bits);
  static QByteArray SetControl(Control value);

  // Takes bytes from the server: appends the device's data to data and keeps the rest (option
  // requests, COM port messages) for the calls below. Any split of the input gives the same.
  void Receive(QByteArrayView bytes, QByteArray& data);

  // The client's answers to the server's option requests, to send now.
  QByteArray TakeReplies();
  // The COM port messages received since the last call.
  std::vector<ServerMessage> TakeServerMessages();

  // Whether the server has agreed to the COM port option, or refused it.
  bool ComPortAgreed() const { return us_[kComPort].enabled; }
  bool ComPortRefused() const { return comPortRefused_; }
  // The last modem state the server notified, and whether it notified any.
  uchar ModemState() const { return modemState_; }
  bool ModemStateKnown() const { return modemStateKnown_; }
  // The server asked to suspend the data we send (its buffer is full) and has not resumed it.
  bool OutputSuspended() const { return outputSuspended_; }

 private:
  struct OptionState {
    bool enabled = false;
    bool asked = false;  // we asked for a change and await the answer
  };
  enum class State { kData, kIac, kVerb, kSubOption, kSubData, kSubIac };

  bool BinaryOut() const { return us_[kBinary].enabled || us_[kBinary].asked; }
  bool BinaryIn() const { return him_[kBinary].enabled || him_[kBinary].asked; }
  // The byte after an IAC.
  void AfterIac(uchar byte, QByteArray& data);
  void OnVerb(uchar verb, uchar option);
  void OnSubnegotiation();
  void Reply(uchar verb, uchar option);
  static bool WeOffer(uchar option);
  static bool WeAccept(uchar option);

  State state_ = State::kData;
  uchar verb_ = 0;
  uchar subOption_ = 0;
  QByteArray sub_;
  bool lastWasCr_ = false;  // without binary mode: the NUL after a CR is not data
  QByteArray replies_;
  std::vector<ServerMessage> messages_;
  std::array<OptionState, 256> us_{};   // options we do
  std::array<OptionState, 256> him_{};  // options the server does
  bool comPortRefused_ = false;
  uchar modemState_ = 0;
  bool modemStateKnown_ = false;
  bool outputSuspended_ = false;
};

}  // namespace quorva
