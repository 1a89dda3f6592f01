#include <gtest/gtest.h>

#include <QString>

#include "config/KeyRules.h"

namespace quorva {
namespace {

using Rule = std::optional<QChar> (*)(QChar, int, int);

// Each row: a rule, the key typed into a box of length characters with selected of them
// selected, and what arrives (0 when the key is refused).
TEST(KeyRulesTest, WhatEachBoxTakes) {
  const struct {
    const char* rule;
    Rule apply;
    char16_t typed;
    int length;
    int selected;
    char16_t arrives;
  } cases[] = {
      {"name", MachineNameKey, u'A', 0, 0, u'A'},
      {"name", MachineNameKey, u'z', 3, 0, u'z'},
      {"name", MachineNameKey, u'7', 3, 0, u'7'},
      {"name", MachineNameKey, u' ', 3, 0, u' '},
      {"name", MachineNameKey, u'-', 3, 0, u'-'},
      {"name", MachineNameKey, u'_', 3, 0, u'_'},
      {"name", MachineNameKey, u'/', 3, 0, 0},
      {"name", MachineNameKey, u'.', 3, 0, 0},
      {"name", MachineNameKey, u'\u00e9', 3, 0, 0},  // accented letters are refused
      {"name", MachineNameKey, u'A', 7, 0, u'A'},
      {"name", MachineNameKey, u'A', 8, 0, 0},  // a ninth character
      {"name", MachineNameKey, u'A', 8, 8, 0},  // eight, even when all are selected
      {"prefix", PrefixKey, u'!', 0, 0, u'!'},
      {"prefix", PrefixKey, u'&', 0, 0, u'&'},
      {"prefix", PrefixKey, u'\'', 0, 0, 0},
      {"prefix", PrefixKey, u'*', 0, 0, 0},
      {"prefix", PrefixKey, u'q', 0, 0, u'Q'},
      {"prefix", PrefixKey, u'Q', 0, 0, u'Q'},
      {"prefix", PrefixKey, u'5', 0, 0, 0},
      {"prefix", PrefixKey, u'Q', 1, 0, 0},     // at most one character
      {"prefix", PrefixKey, u'Q', 1, 1, u'Q'},  // replacing the selected one
      {"extension", ExtensionKey, u'n', 0, 0, u'n'},
      {"extension", ExtensionKey, u'9', 2, 0, u'9'},
      {"extension", ExtensionKey, u'.', 0, 0, 0},
      {"extension", ExtensionKey, u'C', 3, 0, 0},
      {"extension", ExtensionKey, u'C', 3, 2, u'C'},
  };
  for (const auto& c : cases) {
    const std::optional<QChar> result = c.apply(QChar(c.typed), c.length, c.selected);
    const std::optional<QChar> expected =
        c.arrives == 0 ? std::nullopt : std::optional<QChar>(QChar(c.arrives));
    EXPECT_EQ(result, expected) << c.rule << " '" << QString(QChar(c.typed)).toStdString()
                                << "' at length " << c.length;
  }
}

}  // namespace
}  // namespace quorva
