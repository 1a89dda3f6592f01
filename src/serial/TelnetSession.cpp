/*
 * Builds outgoing Telnet bytes and takes the server's stream apart one byte at a time. Receive
 * drives a state machine held in members, so a sequence may be split over calls. Device data goes
 * to the caller's array, while option answers gather in replies_ and COM port messages in
 * messages_ until the Take calls empty them. The tables us_ and him_ link both directions:
 * Greeting marks them, OnVerb updates them, and they decide how a CR is written and read.
 */
#include "serial/TelnetSession.h"

#include <initializer_list>

namespace quorva {

namespace {

constexpr char kCr = 13;
constexpr char kLf = 10;
// A server's subnegotiation longer than this is cut: none this client reads is anywhere near it.
constexpr qsizetype kLongestSubnegotiation = 512;

char Byte(uchar value) {
  return static_cast<char>(value);
}

QByteArray Bytes(std::initializer_list<uchar> values) {
  QByteArray out;
  out.reserve(static_cast<qsizetype>(values.size()));
  for (const uchar value : values) out.append(Byte(value));
  return out;
}

// A 255 inside a value must go out twice, or the server would read it as the start of a command:
// 01 FF becomes 01 FF FF.
void AppendEscaped(QByteArray& out, QByteArrayView bytes) {
  for (const char byte : bytes) {
    out.append(byte);
    if (static_cast<uchar>(byte) == TelnetSession::kIac) out.append(byte);
  }
}

}  // namespace

QByteArray TelnetSession::Greeting() {
  // Marking the requests here lets OnVerb take the server's agreement as an answer and send
  // nothing back.
  us_[kBinary].asked = true;
  him_[kBinary].asked = true;
  us_[kComPort].asked = true;
  return Bytes({kIac, kWill, kBinary, kIac, kDo, kBinary, kIac, kWill, kComPort});
}

QByteArray TelnetSession::Data(QByteArrayView bytes) const {
  QByteArray out;
  out.reserve(bytes.size() + bytes.size() / 16 + 2);
  // Without binary mode a CR that ends bytes counts as lone, as the next call's bytes are unknown
  // here. A CR LF split over two calls goes out as CR NUL LF, which still reads as CR LF once the
  // NUL is dropped.
  const bool binary = BinaryOut();
  for (qsizetype i = 0; i < bytes.size(); ++i) {
    const char byte = bytes[i];
    out.append(byte);
    if (static_cast<uchar>(byte) == kIac) {
      out.append(byte);
    } else if (!binary && byte == kCr && (i + 1 == bytes.size() || bytes[i + 1] != kLf)) {
      // A lone CR of the network virtual terminal.
      out.append('\0');
    }
  }
  return out;
}

QByteArray TelnetSession::Command(uchar command, QByteArrayView value) {
  QByteArray out = Bytes({kIac, kSb, kComPort, command});
  AppendEscaped(out, value);
  out.append(Byte(kIac));
  out.append(Byte(kSe));
  return out;
}

QByteArray TelnetSession::SetBaudRate(quint32 bitsPerSecond) {
  // Highest byte first: 9600 is 0x2580 and goes out as 00 00 25 80.
  const QByteArray value =
      Bytes({static_cast<uchar>(bitsPerSecond >> 24), static_cast<uchar>(bitsPerSecond >> 16),
             static_cast<uchar>(bitsPerSecond >> 8), static_cast<uchar>(bitsPerSecond)});
  return Command(kSetBaudRate, value);
}

QByteArray TelnetSession::SetDataSize(int bits) {
  return Command(kSetDataSize, QByteArray(1, Byte(static_cast<uchar>(bits))));
}

QByteArray TelnetSession::SetParity(int parityCode) {
  // The two numberings differ: 1 (even) becomes 3, 2 (odd) stays 2, and any other code is sent as
  // 1, none.
  const uchar parity = parityCode == 1 ? kParityEven : parityCode == 2 ? kParityOdd : kParityNone;
  return Command(kSetParity, QByteArray(1, Byte(parity)));
}

QByteArray TelnetSession::SetStopSize(int bits) {
  return Command(kSetStopSize, QByteArray(1, Byte(bits == 2 ? 2 : 1)));
}

QByteArray TelnetSession::SetControl(Control value) {
  return Command(kSetControl, QByteArray(1, Byte(value)));
}

void TelnetSession::Receive(QByteArrayView bytes, QByteArray& data) {
  for (const char character : bytes) {
    const auto byte = static_cast<uchar>(character);
    switch (state_) {
      case State::kData:
        if (byte == kIac) {
          state_ = State::kIac;
        } else if (!BinaryIn() && lastWasCr_ && byte == 0) {
          // Cleared so that one NUL is dropped and no more: CR NUL NUL arrives as CR and one NUL.
          lastWasCr_ = false;  // CR NUL is a lone CR
        } else {
          data.append(character);
          lastWasCr_ = character == kCr;
        }
        break;
      case State::kIac:
        AfterIac(byte, data);
        break;
      case State::kVerb:
        OnVerb(verb_, byte);
        state_ = State::kData;
        break;
      case State::kSubOption:
        subOption_ = byte;
        sub_.clear();
        state_ = State::kSubData;
        break;
      case State::kSubData:
        if (byte == kIac) {
          state_ = State::kSubIac;
        } else if (sub_.size() < kLongestSubnegotiation) {
          // Bytes past the limit are dropped but still read, so the IAC that ends the
          // subnegotiation is found.
          sub_.append(character);
        }
        break;
      case State::kSubIac:
        // A doubled IAC is one value byte of 255; IAC with any other byte ends the subnegotiation.
        if (byte == kIac) {
          if (sub_.size() < kLongestSubnegotiation) sub_.append(character);
          state_ = State::kSubData;
          break;
        }
        OnSubnegotiation();
        state_ = State::kData;
        // A command inside a subnegotiation ends it; the command itself still counts.
        if (byte != kSe) AfterIac(byte, data);
        break;
    }
  }
}

void TelnetSession::AfterIac(uchar byte, QByteArray& data) {
  // Set first for commands that stand alone; a verb or SB changes it below, to wait for the option
  // byte.
  state_ = State::kData;
  if (byte == kIac) {
    data.append(Byte(kIac));
    lastWasCr_ = false;
  } else if (byte >= kWill && byte <= kDont) {
    verb_ = byte;
    state_ = State::kVerb;
  } else if (byte == kSb) {
    state_ = State::kSubOption;
  }
  // Any other command (NOP, data mark, go ahead, a stray SE) carries nothing for us.
}

bool TelnetSession::WeOffer(uchar option) {
  return option == kBinary || option == kSuppressGoAhead || option == kComPort;
}

// The COM port option is missing here because it is the client's to do: a server's DO of it is
// agreed to, its WILL is answered with DONT.
bool TelnetSession::WeAccept(uchar option) {
  return option == kBinary || option == kSuppressGoAhead;
}

void TelnetSession::Reply(uchar verb, uchar option) {
  replies_.append(Byte(kIac));
  replies_.append(Byte(verb));
  replies_.append(Byte(option));
}

// The option rules of RFC 1143, without its queue: a request that changes an option's state is
// answered once; an answer to our own request is not answered again, so no two sides can loop.
void TelnetSession::OnVerb(uchar verb, uchar option) {
  // Each table has 256 entries, so any option byte is a valid index.
  OptionState& theirs = him_[option];
  OptionState& ours = us_[option];
  switch (verb) {
    case kWill:
      if (!WeAccept(option)) {
        theirs = {};
        Reply(kDont, option);
      } else if (!theirs.enabled) {
        theirs.enabled = true;
        // WILL binary after Greeting finds asked set and gets no answer; an unasked WILL
        // suppress-go-ahead is answered with DO.
        if (!theirs.asked) Reply(kDo, option);
      }
      theirs.asked = false;
      break;
    case kWont:
      if (theirs.enabled && !theirs.asked) Reply(kDont, option);
      // This clears asked too, so a refused binary request makes BinaryIn false and the NUL after
      // a CR is dropped from then on.
      theirs = {};
      break;
    case kDo:
      if (!WeOffer(option)) {
        ours = {};
        Reply(kWont, option);
      } else if (!ours.enabled) {
        ours.enabled = true;
        if (!ours.asked) Reply(kWill, option);
      }
      ours.asked = false;
      if (option == kComPort) comPortRefused_ = false;
      break;
    case kDont:
      if (ours.enabled && !ours.asked) Reply(kWont, option);
      ours = {};
      if (option == kComPort) comPortRefused_ = true;
      break;
    default:
      break;
  }
}

void TelnetSession::OnSubnegotiation() {
  if (subOption_ != kComPort || sub_.isEmpty()) return;
  const auto command = static_cast<uchar>(sub_[0]);
  const QByteArray value = sub_.mid(1);
  if (command == kServerAnswer + kNotifyModemState && !value.isEmpty()) {
    modemState_ = static_cast<uchar>(value[0]);
    modemStateKnown_ = true;
  } else if (command == kServerAnswer + kFlowControlSuspend) {
    outputSuspended_ = true;
  } else if (command == kServerAnswer + kFlowControlResume) {
    outputSuspended_ = false;
  }
  // Modem state and suspend or resume requests are queued as well; what they set in the members
  // outlasts TakeServerMessages.
  messages_.push_back({command, value});
}

QByteArray TelnetSession::TakeReplies() {
  QByteArray replies;
  // The swap leaves the member empty, so no reply is handed out twice.
  replies.swap(replies_);
  return replies;
}

std::vector<TelnetSession::ServerMessage> TelnetSession::TakeServerMessages() {
  std::vector<ServerMessage> messages;
  messages.swap(messages_);
  return messages;
}

}  // namespace quorva
