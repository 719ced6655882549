#pragma once
// Rows of table tests print as their `name`, so that a failure message and the test's own name (as
// gtest_discover_tests spells it) say which row broke instead of dumping the row's bytes.
//
// GoogleTest finds `PrintTo` by argument-dependent lookup, so bring it into the namespace that holds
// the row type:
//
//   namespace {
//   struct Row { const char* name; int input; };
//   using test_support::PrintTo;
//   }

#include <concepts>
#include <ostream>
#include <string_view>

namespace test_support {

template <class Row>
concept NamedRow = requires(const Row& row) {
  { row.name } -> std::convertible_to<std::string_view>;
};

template <NamedRow Row>
void PrintTo(const Row& row, std::ostream* os) {
  *os << std::string_view(row.name);
}

}  // namespace test_support
