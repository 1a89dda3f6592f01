/*
 * Holds the full wording of the help texts shown for the machine settings and compares
 * ExplanationText with it character by character. The expected texts are raw strings in a table,
 * one row per Explanation; the loop converts their line breaks to CR LF before comparing. Changing
 * a text in the program therefore means changing its row here too, down to spaces and punctuation.
 */
#include <gtest/gtest.h>

#include <QString>

#include "config/Explanations.h"

namespace quorva {
namespace {

// The texts as the operator must read them, one line of the source per line of the text.
TEST(ExplanationsTest, TextsAreExactWithCrLfBetweenLines) {
  // Inside a raw string everything counts. Where the text starts on the line after the opening
  // parenthesis, as for FlowControl, the expected text begins with an empty line; BlockDelay and
  // BlockSpace start right behind the parenthesis and so have none. Double spaces and the blank
  // that opens the second line of ForceCrLf are compared as well, so an editor that reflows or
  // tidies these lines makes the test fail.
  const struct {
    Explanation which;
    // The closing parenthesis directly followed by a quote ends the raw string, so parentheses
    // within a text, as in "(CRLF)", need no escaping. It stands right behind the last character,
    // which keeps a final line break out of the expected text.
    const char* lines;
  } cases[] = {
      {Explanation::FlowControl, R"(
Flow Control, also referred to as 'HandShaking', allows the transfer of data to be controlled efficiently without data errors or CNC buffer overflows. Quorva offers a wide selection of flow control options to suit most CNC Machines.

RTS/CTS
Often referred to as 'Hardware FlowControl' uses specific pins of the CNC's RS232 port to send and receive the hand-shake signals. Your cable obviously needs to carry those signals otherwise this method of flow control won't work.

Xon/Xoff
This is often referred to as 'Software Flow Control' or 'DC Control Codes'. Basically the Hand-Shake signals are inserted into the data stream as special control codes.

Xon/Xoff Wait....
When using XonXoff you might wish to prepare the computer for transmission and then initiate the data transfer using the CNC console. When this option is selected Quorva will wait for a start signal from the CNC before sending data. As a bonus, Quorva will also automatically repeat the transmission without further user intervention so if your CNC is a distance away from the computer and you're repeating a DNC job a number of times you can complete one job, prepare the next workpiece and repeat the DNC operation without leaving the CNC.

The are two 'Wait' options. 'Wait Xon' means Quorva will only accept a valid DC/Xon control code as the start signal. 'Wait Any' means any start code is accepted. The wait option only affects the start signal; once data transfer is underway the DC Control - Xon/Xoff protocol takes over.

Note - Your CNC Control might not be able to send such a start signal or you may need to select such an option within your CNC. If your CNC can not send such a start signal then you won't be able to use this feature)"},
      {Explanation::BlockEnd, R"(
In most cases you can leave this set as default CRLF and only change it if your CNC reports data errors relating to incorrect End of Block or Line feed characters

Most computer text editors, such as Windows Notepad, terminate each line of text with CarriageReturn/Line Feed (CRLF) codes. In most case this is accepted by CNC controls. However, some CNC controls may require each line/block of text to be terminated with a single Line feed code instead. There are a number of variations on this theme and your CNC documentation will explain which is required by your machine.

This setting will instruct Quorva to strip out the Windows standard codes and replace them with whatever option you select here but, as mentioned above, changing this setting isn't required in 99% of cases.)"},
      {Explanation::BlockDelay,
       R"(When a CNC device receives data too quickly it will lose data or abort and report an RS232 or data I/O error.

Reliability may be improved by having Quorva pause between each block or line of program text. These pauses give the CNC processor time to catch up especially on very old  CNC or while drip feeding.

The length of delay is selectable.

We've selected a default of 5 which is fine in most cases. Selecting a lower delay may increase performance while a higher setting improves reliability if you experience loss of data or machine buffer overflow.)"},
      {Explanation::BlockSpace,
       R"(When a CNC device receives data too quickly it will loss data or abort and report an RS232 or data I/O error.

Reliability seems to be improved if special BLANK characters are inserted after every line of program text. This simulates blank punch tape which gives the CNC processor time to clear its receive buffers before the next block of data arrives.

Placing a Tick in the BlockSpace checkbox will instruct Quorva to simulate 'blank characters' after every line/block of program text during file transfer to the machine

In most cases you can leave this unset although we have found it to be useful on many older Siemens derivative controls)"},
      {Explanation::ForceCrLf, R"(
Some CNC machines send or punch out data in a format that makes it incompatible with standard PC editors. This usually relates to the CarriageReturn/Linefeed control codes. where you might see CNC data with additional empty lines, strange squares or symbols or the program text stretches out across a single line or scrolls strangely across the screen.
 If you notice this happening then you can enable this option and incoming data will be modified so that it appears correctly when viewed in normal text editors.)"},
      {Explanation::MachineName, R"(
Each Machine must have a name

You must enter a short abbreviated machine name For example 'FANUC1', KTM4 etc (up to 8 characters) is what you will see in the Quorva icon window and some error messages or log files.)"},
  };
  for (const auto& c : cases) {
    // A line break in a raw string is a single LF, whereas the program's text has CR LF. Each LF
    // is replaced once, so an empty line, two LFs in a row, becomes CR LF CR LF. The raw strings
    // hold no CR of their own that could be doubled by this.
    const QString expected = QString::fromUtf8(c.lines).replace(u'\n', QStringLiteral("\r\n"));
    const QString text = ExplanationText(c.which);
    // The number printed on a failure is the enumerator's value, which tells which of the rows
    // went wrong.
    EXPECT_EQ(text, expected) << static_cast<int>(c.which);
    // The comparison above would still pass if the program's text and the row here both gained a
    // final line break; this check would not.
    EXPECT_FALSE(text.endsWith(u'\n'));
  }
}

}  // namespace
}  // namespace quorva
