#include <gtest/gtest.h>

#include <QByteArray>

#include "serial/TelnetSession.h"
#include "support/QtPrinters.h"

namespace quorva {
namespace {

QByteArray Bytes(std::initializer_list<int> values) {
  QByteArray out;
  for (const int value : values) out.append(static_cast<char>(value));
  return out;
}

// What ser2net 4 sends as a Telnet client connects: WILL and DO suppress-go-ahead, WILL ECHO,
// DONT ECHO, DO and WILL binary, DO COM-PORT-OPTION.
const QByteArray kSer2NetGreeting = Bytes(
    {255, 251, 3, 255, 253, 3, 255, 251, 1, 255, 254, 1, 255, 253, 0, 255, 251, 0, 255, 253, 44});

TEST(TelnetSession, AgreesToBinaryAndSuppressGoAheadAndRefusesEchoWithoutLooping) {
  TelnetSession session;
  EXPECT_EQ(session.Greeting(), Bytes({255, 251, 0, 255, 253, 0, 255, 251, 44}));
  QByteArray data;
  session.Receive(kSer2NetGreeting, data);
  EXPECT_TRUE(data.isEmpty());
  // DO SGA, WILL SGA, DONT ECHO; nothing for what answers our own offers.
  EXPECT_EQ(session.TakeReplies(), Bytes({255, 253, 3, 255, 251, 3, 255, 254, 1}));
  EXPECT_TRUE(session.ComPortAgreed());
  // The same requests again change nothing and are not answered again.
  session.Receive(kSer2NetGreeting, data);
  EXPECT_EQ(session.TakeReplies(),
            Bytes({255, 254, 1}));  // echo is refused each time it is offered
  // An option we do not know is refused; a DONT of the COM port option is noted.
  session.Receive(Bytes({255, 253, 24, 255, 254, 44}), data);
  EXPECT_EQ(session.TakeReplies(), Bytes({255, 252, 24, 255, 252, 44}));
  EXPECT_TRUE(session.ComPortRefused());
}

struct StreamCase {
  const char* name;
  QByteArray wire;  // from the server
  QByteArray data;  // what reaches the device's reader
  int modemState;   // -1: none notified
  bool suspended;
};

class TelnetInput : public testing::TestWithParam<StreamCase> {};

INSTANTIATE_TEST_SUITE_P(
    Cases, TelnetInput,
    testing::Values(
        StreamCase{"DoubledIacIsOneByte", Bytes({'A', 255, 255, 'B', 255, 255, 255, 255}),
                   Bytes({'A', 255, 'B', 255, 255}), -1, false},
        StreamCase{"CommandsCarryNoData", Bytes({'N', 255, 241, '1', 255, 249, 255, 242, '0'}),
                   "N10", -1, false},
        StreamCase{"ModemStateWithAnEscapedIacInside",
                   Bytes({'X', 255, 250, 44, 107, 255, 255, 255, 240, 'Y'}), "XY", 255, false},
        StreamCase{"SuspendThenResume",
                   Bytes({255, 250, 44, 108, 255, 240, 'a', 255, 250, 44, 109, 255, 240}), "a", -1,
                   false},
        StreamCase{"SuspendStays", Bytes({255, 250, 44, 108, 255, 240, 'a'}), "a", -1, true},
        StreamCase{"ACommandEndsASubnegotiationAndCounts",
                   Bytes({255, 250, 44, 107, 16, 255, 251, 1, 'Z'}), "Z", 16, false},
        StreamCase{"CrNulIsKeptInBinaryMode", Bytes({13, 0, 0, 13, 10}), Bytes({13, 0, 0, 13, 10}),
                   -1, false}),
    [](const auto& info) { return std::string(info.param.name); });

// However the bytes are cut into pieces, the same data and states come out.
TEST_P(TelnetInput, GivesTheDataAndNotesTheServersStateInAnyPieces) {
  const StreamCase& c = GetParam();
  for (qsizetype cut = 0; cut <= c.wire.size(); ++cut) {
    TelnetSession session;
    session.Greeting();
    QByteArray data;
    session.Receive(c.wire.left(cut), data);
    for (const char byte : c.wire.mid(cut)) session.Receive(QByteArrayView(&byte, 1), data);
    EXPECT_EQ(data, c.data) << "cut at " << cut;
    EXPECT_EQ(session.ModemStateKnown(), c.modemState >= 0);
    if (c.modemState >= 0) {
      EXPECT_EQ(session.ModemState(), c.modemState);
    }
    EXPECT_EQ(session.OutputSuspended(), c.suspended);
  }
}

TEST(TelnetSession, DataAndCommandsGoOutWithIacDoubled) {
  TelnetSession session;
  session.Greeting();
  EXPECT_EQ(session.Data(Bytes({'%', 255, 13, 0, 0, 255})),
            Bytes({'%', 255, 255, 13, 0, 0, 255, 255}));
  EXPECT_EQ(TelnetSession::SetBaudRate(115200), Bytes({255, 250, 44, 1, 0, 1, 0xc2, 0, 255, 240}));
  EXPECT_EQ(TelnetSession::SetBaudRate(0xffff),
            Bytes({255, 250, 44, 1, 0, 0, 255, 255, 255, 255, 255, 240}));
  EXPECT_EQ(TelnetSession::SetParity(1), Bytes({255, 250, 44, 3, 3, 255, 240}));  // even
  EXPECT_EQ(TelnetSession::SetParity(2), Bytes({255, 250, 44, 3, 2, 255, 240}));  // odd
  EXPECT_EQ(TelnetSession::SetStopSize(2), Bytes({255, 250, 44, 4, 2, 255, 240}));
  EXPECT_EQ(TelnetSession::SetControl(TelnetSession::kRtsOff),
            Bytes({255, 250, 44, 5, 12, 255, 240}));
}

// A server that refuses binary mode gets the network virtual terminal's lone CR as CR NUL, and
// the NUL after a CR it sends is not data: every byte still arrives as it was sent.
TEST(TelnetSession, WithoutBinaryModeLoneCrsTravelAsCrNul) {
  TelnetSession client;
  client.Greeting();
  QByteArray ignored;
  client.Receive(Bytes({255, 254, 0, 255, 252, 0}), ignored);  // DONT and WONT binary
  const QByteArray program = Bytes({'N', 13, 0, 0, 13, 10, 13, 13, 10, 13});
  const QByteArray wire = client.Data(program);
  EXPECT_EQ(wire, Bytes({'N', 13, 0, 0, 0, 13, 10, 13, 0, 13, 10, 13, 0}));

  QByteArray back;
  client.Receive(wire, back);
  EXPECT_EQ(back, program);
}

}  // namespace
}  // namespace quorva
