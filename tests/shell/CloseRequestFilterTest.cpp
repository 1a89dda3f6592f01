/*
 * Hands hand-built XCB events straight to a CloseRequestFilter and checks two results together:
 * what nativeEventFilter returns, where true keeps the event from Qt, and how often the close
 * callback ran. Message builds the client messages, the parameterized cases vary the window, type,
 * protocol and modal state, and a plain test covers other kinds of event. Without QUORVA_HAVE_XCB
 * no test is compiled here.
 */
#include <gtest/gtest.h>

#include <QByteArray>

#include "shell/CloseRequestFilter.h"

#ifdef QUORVA_HAVE_XCB
#include <xcb/xcb.h>
#endif

namespace quorva {
namespace {

#ifdef QUORVA_HAVE_XCB

constexpr quint32 kWindow = 0x400006;
constexpr CloseRequestFilter::Atoms kAtoms{.protocols = 301, .deleteWindow = 302};
constexpr quint32 kPing = 303;

xcb_client_message_event_t Message(quint32 window, quint32 type, quint32 protocol) {
  xcb_client_message_event_t message{};
  // The added top bit turns the type byte 33 into 161, so a filter comparing the raw byte with
  // XCB_CLIENT_MESSAGE would miss the event.
  message.response_type = XCB_CLIENT_MESSAGE | 0x80;  // as sent by another client
  message.format = 32;
  message.window = window;
  message.type = type;
  message.data.data32[0] = protocol;
  return message;
}

// The field ends is both the expected return value and whether the close callback runs, once or
// not at all.
struct RequestCase {
  const char* name;
  xcb_client_message_event_t message;
  bool modalOpen;
  bool ends;
};

class CloseRequests : public testing::TestWithParam<RequestCase> {};

// Only the close request that Qt would drop ends the program here; everything else goes on to
// Qt as it came.
TEST_P(CloseRequests, EndTheProgramOnlyWhereQtWouldDropThem) {
  const RequestCase& c = GetParam();
  int closes = 0;
  CloseRequestFilter filter(kWindow, kAtoms, [&c] { return c.modalOpen; }, [&closes] { ++closes; });
  xcb_client_message_event_t message = c.message;
  EXPECT_EQ(filter.nativeEventFilter("xcb_generic_event_t", &message, nullptr), c.ends);
  EXPECT_EQ(closes, c.ends ? 1 : 0);
}

// The first row meets every condition; each later row changes exactly one of them, so a failure
// names the check that broke. The names become test name suffixes and must stay unique and
// alphanumeric.
INSTANTIATE_TEST_SUITE_P(
    Messages, CloseRequests,
    testing::Values(
        RequestCase{"CloseWhileAModalWindowIsOpen",
                    Message(kWindow, kAtoms.protocols, kAtoms.deleteWindow), true, true},
        RequestCase{"CloseWithNothingModalGoesToQt",
                    Message(kWindow, kAtoms.protocols, kAtoms.deleteWindow), false, false},
        RequestCase{"AnotherWindowsClose",
                    Message(kWindow + 1, kAtoms.protocols, kAtoms.deleteWindow), true, false},
        RequestCase{"AWindowManagersPing", Message(kWindow, kAtoms.protocols, kPing), true, false},
        RequestCase{"AnotherClientMessage", Message(kWindow, kPing, kAtoms.deleteWindow), true,
                    false}),
    [](const testing::TestParamInfo<RequestCase>& info) { return info.param.name; });

TEST(CloseRequestFilter, OtherEventsGoToQt) {
  int closes = 0;
  CloseRequestFilter filter(kWindow, kAtoms, [] { return true; }, [&closes] { ++closes; });
  xcb_generic_event_t keyPress{};
  keyPress.response_type = XCB_KEY_PRESS;
  EXPECT_FALSE(filter.nativeEventFilter("xcb_generic_event_t", &keyPress, nullptr));
  // This message would end the program if it came as an XCB event, so the refusal rests on the
  // event type string alone.
  xcb_client_message_event_t close = Message(kWindow, kAtoms.protocols, kAtoms.deleteWindow);
  EXPECT_FALSE(filter.nativeEventFilter("windows_generic_MSG", &close, nullptr));
  EXPECT_EQ(closes, 0);
}

#endif

}  // namespace
}  // namespace quorva
