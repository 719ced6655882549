#include "vandik_core/window_rules.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "test_support/print_row.hpp"
#include "vandik_config/settings.hpp"

namespace {

using test_support::PrintTo;

using vandik::InnerSize;
using vandik::OpenWindowError;
using vandik::WindowOp;
using vandik::WindowStep;

const vandik::PanelHost kPanel(vandik::config::panel_address());

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

struct CtlSizeCase {
  const char* name;
  std::optional<double> width;
  std::optional<double> height;
  InnerSize size;
};

class WindowCtlSize : public testing::TestWithParam<CtlSizeCase> {};

TEST_P(WindowCtlSize, IsClampedTo320By240Through7680By4320) {
  const CtlSizeCase& c = GetParam();
  const auto plan = vandik::window_ctl_plan("size", c.width, c.height);
  ASSERT_TRUE(plan.has_value());
  EXPECT_EQ(plan->size, c.size);
}

INSTANTIATE_TEST_SUITE_P(
    Table, WindowCtlSize,
    testing::Values(CtlSizeCase{"absent", std::nullopt, std::nullopt, {1280, 800}},
                    CtlSizeCase{"width_only", 900.0, std::nullopt, {900, 800}},
                    CtlSizeCase{"hundred_by_hundred", 100.0, 100.0, {320, 240}},
                    CtlSizeCase{"at_the_lower_bounds", 320.0, 240.0, {320, 240}},
                    CtlSizeCase{"ten_thousand_by_nine_thousand", 10000.0, 9000.0, {7680, 4320}},
                    CtlSizeCase{"at_the_upper_bounds", 7680.0, 4320.0, {7680, 4320}},
                    CtlSizeCase{"negative", -500.0, -1.0, {320, 240}},
                    CtlSizeCase{"fraction_rounds", 640.4, 480.5, {640, 481}},
                    CtlSizeCase{"infinite", kInf, -kInf, {7680, 240}},
                    CtlSizeCase{"not_a_number_is_the_default", kNaN, kNaN, {1280, 800}},
                    CtlSizeCase{"huge", 1e300, 1e300, {7680, 4320}}),
    [](const auto& info) { return std::string(info.param.name); });

struct OpCase {
  const char* name;
  std::string op;
  std::vector<WindowStep> steps;  // empty: unknown op
};

class WindowCtlOps : public testing::TestWithParam<OpCase> {};

TEST_P(WindowCtlOps, MatchByteForByte) {
  const OpCase& c = GetParam();
  const auto plan = vandik::window_ctl_plan(c.op, std::nullopt, std::nullopt);
  if (c.steps.empty()) {
    EXPECT_FALSE(plan.has_value());
    return;
  }
  ASSERT_TRUE(plan.has_value());
  EXPECT_EQ(plan->steps, c.steps);
}

INSTANTIATE_TEST_SUITE_P(
    Table, WindowCtlOps,
    testing::Values(
        // Only the size change reports; centring is skipped when it fails.
        OpCase{"size",
               "size",
               {{WindowOp::kLeaveFullscreen, false},
                {WindowOp::kUnmaximize, false},
                {WindowOp::kSetInnerSize, true},
                {WindowOp::kCenter, false}}},
        OpCase{"close", "close", {{WindowOp::kClose, true}}},
        // A failure to show is not reported; one to focus is.
        OpCase{"front", "front", {{WindowOp::kShow, false}, {WindowOp::kFocus, true}}},
        OpCase{"framed", "framed", {{WindowOp::kFrameOn, true}}},
        OpCase{"frameless", "frameless", {{WindowOp::kFrameOff, true}}},
        OpCase{"maximize", "maximize", {{WindowOp::kMaximize, true}}},
        OpCase{"fullscreen", "fullscreen", {{WindowOp::kEnterFullscreen, true}}},
        OpCase{"upper_case", "SIZE", {}}, OpCase{"capitalised", "Close", {}}, OpCase{"empty", "", {}},
        OpCase{"leading_space", " size", {}}, OpCase{"trailing_space", "size ", {}},
        OpCase{"with_a_nul", std::string("size\0", 5), {}}, OpCase{"unmaximize_is_no_op", "unmaximize", {}},
        OpCase{"minimize_is_no_op", "minimize", {}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(WindowCtl, UnknownOpText) { EXPECT_EQ(vandik::kUnknownWindowOp, "vandik_window_ctl: unknown op"); }

struct LabelCase {
  const char* name;
  std::optional<std::string> label;
  std::string expected;
};

class OpenWindowLabel : public testing::TestWithParam<LabelCase> {};

TEST_P(OpenWindowLabel, KeepsLettersDigitsUnderscoreAndHyphen) {
  const LabelCase& c = GetParam();
  EXPECT_EQ(vandik::open_window_label(c.label), c.expected);
}

const std::string k60Letters = std::string(30, 'a') + std::string(30, 'B');

INSTANTIATE_TEST_SUITE_P(
    Table, OpenWindowLabel,
    testing::Values(LabelCase{"absent", std::nullopt, "vandik-game"}, LabelCase{"empty", "", "vandik-game"},
                    LabelCase{"only_disallowed", " ./:*\xd9\x88", "vandik-game"},
                    LabelCase{"sixty_letters", k60Letters, k60Letters.substr(0, 48)},
                    LabelCase{"forty_eight_kept_after_dropped_ones", "..." + k60Letters, k60Letters.substr(0, 48)},
                    LabelCase{"spaces_and_dots", "vandik battle.x 2", "vandikbattlex2"},
                    LabelCase{"battle", "vandik-battle-x", "vandik-battle-x"},
                    LabelCase{"private_with_underscore", "private-a_1", "private-a_1"},
                    LabelCase{"slash_and_colon_dropped", "private-a/b:c", "private-abc"},
                    LabelCase{"non_ascii_letters_dropped", "private-\xd8\xa7x", "private-x"},
                    LabelCase{"main", "main", "main"}),
    [](const auto& info) { return std::string(info.param.name); });

struct AddressCase {
  const char* name;
  std::string url;
  std::optional<std::string> address;  // the parser's form, or nothing
  OpenWindowError error = OpenWindowError::kForeignHost;
};

class OpenWindowAddress : public testing::TestWithParam<AddressCase> {};

TEST_P(OpenWindowAddress, HttpsOnThePanelHostOnly) {
  const AddressCase& c = GetParam();
  const auto got = vandik::open_window_address(c.url, kPanel);
  ASSERT_EQ(got.has_value(), c.address.has_value()) << (got ? got.value() : std::string(error_text(got.error())));
  if (c.address) {
    EXPECT_EQ(got.value(), *c.address);
  } else {
    EXPECT_EQ(got.error(), c.error);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Table, OpenWindowAddress,
    testing::Values(
        AddressCase{"panel_host", "https://app.vandik.io/app/x?y=1#z", "https://app.vandik.io/app/x?y=1#z"},
        AddressCase{"other_port", "https://app.vandik.io:8443/game", "https://app.vandik.io:8443/game"},
        AddressCase{"user_information", "https://u:p@app.vandik.io/game", "https://u:p@app.vandik.io/game"},
        AddressCase{"upper_case", "HTTPS://APP.VANDIK.IO", "https://app.vandik.io/"},
        AddressCase{"default_port_dropped", "https://app.vandik.io:443/a", "https://app.vandik.io/a"},
        AddressCase{"percent_encoded_dots_in_the_host", "https://app%2evandik%2eio/a", "https://app.vandik.io/a"},
        AddressCase{"backslash_for_a_slash", "https:\\\\app.vandik.io\\a", "https://app.vandik.io/a"},
        AddressCase{"plain_http", "http://app.vandik.io/game", std::nullopt},
        AddressCase{"sub_domain", "https://sub.app.vandik.io/game", std::nullopt},
        AddressCase{"second_host", "https://vandik.io/game", std::nullopt},
        AddressCase{"panel_host_as_user_information", "https://app.vandik.io@evil.test/", std::nullopt},
        AddressCase{"backslash_before_the_at", "https://evil.test\\@app.vandik.io/", std::nullopt},
        AddressCase{"percent_encoded_dot_before_a_foreign_suffix", "https://app.vandik.io%2eevil.test/", std::nullopt},
        AddressCase{"trailing_dot", "https://app.vandik.io./", std::nullopt},
        AddressCase{"wss", "wss://app.vandik.io/", std::nullopt},
        AddressCase{"relative", "/app/game", std::nullopt, OpenWindowError::kBadAddress},
        AddressCase{"no_scheme", "app.vandik.io/game", std::nullopt, OpenWindowError::kBadAddress},
        AddressCase{"https_without_host", "https://", std::nullopt, OpenWindowError::kBadAddress},
        AddressCase{"empty", "", std::nullopt, OpenWindowError::kBadAddress}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(OpenWindowAddress, ABrokenPanelAddressIsNoPanelAddress) {
  const auto got = vandik::open_window_address("https://app.vandik.io/", vandik::PanelHost("not an address"));
  ASSERT_FALSE(got.has_value());
  EXPECT_EQ(got.error(), OpenWindowError::kNoPanelAddress);
}

TEST(OpenWindowAddress, ErrorTexts) {
  EXPECT_EQ(error_text(OpenWindowError::kNoPanelAddress), "vandik_open_window: no panel address");
  EXPECT_EQ(error_text(OpenWindowError::kBadAddress), "vandik_open_window: bad address");
  EXPECT_EQ(error_text(OpenWindowError::kForeignHost), "vandik_open_window: foreign host refused");
}

struct NewSizeCase {
  const char* name;
  std::optional<double> width;
  std::optional<double> height;
  InnerSize size;
};

class OpenWindowSize : public testing::TestWithParam<NewSizeCase> {};

TEST_P(OpenWindowSize, IsClampedTo480By360Through7680By4320) {
  const NewSizeCase& c = GetParam();
  EXPECT_EQ(vandik::open_window_size(c.width, c.height), c.size);
}

INSTANTIATE_TEST_SUITE_P(
    Table, OpenWindowSize,
    testing::Values(NewSizeCase{"absent", std::nullopt, std::nullopt, {1280, 800}},
                    NewSizeCase{"hundred_by_hundred", 100.0, 100.0, {480, 360}},
                    NewSizeCase{"window_ctl_lower_bounds_are_raised", 320.0, 240.0, {480, 360}},
                    NewSizeCase{"hundred_thousand_wide", 100000.0, std::nullopt, {7680, 800}},
                    NewSizeCase{"too_tall", 900.0, 5000.0, {900, 4320}},
                    NewSizeCase{"negative", -1.0, -1.0, {480, 360}},
                    NewSizeCase{"infinite", kInf, kInf, {7680, 4320}}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
