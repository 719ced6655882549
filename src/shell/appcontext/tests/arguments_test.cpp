/*
 * Checks how call arguments are decoded, mostly through tables of small JSON texts, with one table
 * for each typed getter. Every row is parsed into a fresh argument object, read under a fixed key,
 * and compared with either the expected value or the expected fault. The plain tests at the end
 * cover what the tables leave out: byte payloads, arbitrary JSON values and the exact wording of
 * messages.
 */
#include "shell_appcontext/arguments.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <ostream>
#include <string>

#include "test_support/print_row.hpp"

namespace {

using test_support::PrintTo;

using shell::ArgumentFault;
using shell::CallArguments;

// The command name matters only for error messages, so the table tests can share one. Malformed
// text makes json::parse throw, which fails the test instead of looking like an argument fault.
CallArguments parsed(const std::string& json) { return CallArguments("tts_speak", nlohmann::json::parse(json)); }

// Serves two suites. A required_string row sets exactly one of value and fault; an optional_string
// row may leave both empty, which means a successful read of an absent argument.
struct StringCase {
  const char* name;
  std::string json;
  std::optional<std::string> value;   // decoded value, when it decodes
  std::optional<ArgumentFault> fault;  // the fault, when it fails
};

class RequiredString : public testing::TestWithParam<StringCase> {};

TEST_P(RequiredString, DecodesOrNamesTheFault) {
  const StringCase& c = GetParam();
  const auto result = parsed(c.json).required_string("text");
  // The row's value selects the branch, so a row without a value must name a fault, or the
  // dereference below would read an empty optional.
  if (c.value) {
    // Stops the test here on failure, since calling value() on an error would trip the assertion
    // inside Result.
    ASSERT_TRUE(result.has_value()) << result.error().message;
    EXPECT_EQ(result.value(), *c.value);
  } else {
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error().fault, *c.fault);
  }
}

// The rows separate the stages of decoding: the array fails as a whole payload, "Text" shows that
// keys are compared with case, null counts as missing, and an empty string is still a value.
INSTANTIATE_TEST_SUITE_P(
    Table, RequiredString,
    testing::Values(StringCase{"present", R"({"text":"hi"})", "hi", std::nullopt},
                    StringCase{"empty_string", R"({"text":""})", "", std::nullopt},
                    StringCase{"unicode", R"({"text":"\u0633\u0644\u0627\u0645"})", "\u0633\u0644\u0627\u0645", std::nullopt},
                    StringCase{"missing", R"({"other":"hi"})", std::nullopt, ArgumentFault::kMissing},
                    StringCase{"null", R"({"text":null})", std::nullopt, ArgumentFault::kMissing},
                    StringCase{"number", R"({"text":1})", std::nullopt, ArgumentFault::kNotString},
                    StringCase{"array", R"({"text":["hi"]})", std::nullopt, ArgumentFault::kNotString},
                    StringCase{"key_case", R"({"Text":"hi"})", std::nullopt, ArgumentFault::kMissing},
                    StringCase{"not_an_object", R"(["text"])", std::nullopt, ArgumentFault::kNotAnObject}),
    [](const auto& info) { return std::string(info.param.name); });

class OptionalString : public testing::TestWithParam<StringCase> {};

// Branches on the fault, not on the value as the required suite does, because here an empty value
// is a legitimate success.
TEST_P(OptionalString, AbsentWhenMissingOrNull) {
  const StringCase& c = GetParam();
  const auto result = parsed(c.json).optional_string("lang");
  if (!c.fault) {
    ASSERT_TRUE(result.has_value()) << result.error().message;
    // Compares whole optionals, so the check covers both presence and content: "" must not come
    // back as an absent argument.
    EXPECT_EQ(result.value(), c.value);
  } else {
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error().fault, *c.fault);
  }
}

// Only missing and null may be absent. A boolean or an object under the key is a caller's mistake
// and has to surface as a fault, not as an empty optional.
INSTANTIATE_TEST_SUITE_P(Table, OptionalString,
                         testing::Values(StringCase{"present", R"({"lang":"fa-IR"})", "fa-IR", std::nullopt},
                                         StringCase{"empty", R"({"lang":""})", "", std::nullopt},
                                         StringCase{"missing", R"({})", std::nullopt, std::nullopt},
                                         StringCase{"null", R"({"lang":null})", std::nullopt, std::nullopt},
                                         StringCase{"boolean", R"({"lang":true})", std::nullopt, ArgumentFault::kNotString},
                                         StringCase{"object", R"({"lang":{}})", std::nullopt, ArgumentFault::kNotString}),
                         [](const auto& info) { return std::string(info.param.name); });

// Needs the separate decodes flag because an empty value has two uses: with decodes true it means
// an absent argument, with decodes false it is not looked at.
struct TotalCase {
  const char* name;
  std::string json;
  bool decodes;
  std::optional<std::uint64_t> value;
};

class OptionalUnsigned : public testing::TestWithParam<TotalCase> {};

TEST_P(OptionalUnsigned, TellsIntegersFromFloats) {
  const TotalCase& c = GetParam();
  const auto result = parsed(c.json).optional_unsigned("total");
  // Must be an ASSERT: if the outcome differs from the row, the lines below would ask Result for
  // the side it does not hold.
  ASSERT_EQ(result.has_value(), c.decodes);
  if (c.decodes) EXPECT_EQ(result.value(), c.value);
  else EXPECT_EQ(result.error().fault, ArgumentFault::kNotUnsigned);
}

// The limits sit side by side: 18446744073709551615 is 2^64 - 1 and fits, while one more is parsed
// as a float and refused. 10.0 and 1e3 are whole numbers but are written as floats, so they are
// refused too. -0 takes the signed path and gives 0.
INSTANTIATE_TEST_SUITE_P(
    Table, OptionalUnsigned,
    testing::Values(TotalCase{"zero", R"({"total":0})", true, 0},
                    TotalCase{"plain", R"({"total":1048576})", true, 1048576},
                    TotalCase{"max_u64", R"({"total":18446744073709551615})", true, std::numeric_limits<std::uint64_t>::max()},
                    TotalCase{"above_u64", R"({"total":18446744073709551616})", false, std::nullopt},
                    TotalCase{"missing", R"({})", true, std::nullopt},
                    TotalCase{"null", R"({"total":null})", true, std::nullopt},
                    TotalCase{"minus_one", R"({"total":-1})", false, std::nullopt},
                    TotalCase{"minus_zero", R"({"total":-0})", true, 0},
                    TotalCase{"fraction", R"({"total":10.5})", false, std::nullopt},
                    TotalCase{"whole_fraction", R"({"total":10.0})", false, std::nullopt},
                    TotalCase{"exponent", R"({"total":1e3})", false, std::nullopt},
                    TotalCase{"string_digits", R"({"total":"10"})", false, std::nullopt},
                    TotalCase{"boolean", R"({"total":true})", false, std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

struct RateCase {
  const char* name;
  std::string json;
  bool decodes;
  float value;
};

class NumberOr : public testing::TestWithParam<RateCase> {};

TEST_P(NumberOr, SinglePrecisionWithDefault) {
  const RateCase& c = GetParam();
  // The fallback is 1.0f, so the missing and null rows expect that number.
  const auto result = parsed(c.json).number_or("rate", 1.0f);
  ASSERT_EQ(result.has_value(), c.decodes);
  // Exact equality is intended, because the rounding itself is under test; equal infinities also
  // compare equal.
  if (c.decodes) EXPECT_EQ(result.value(), c.value);
  else EXPECT_EQ(result.error().fault, ArgumentFault::kNotNumber);
}

constexpr float kInf = std::numeric_limits<float>::infinity();

// The large values surround the limits of float. 3.4028234663852886e38 is the largest float and
// takes the ordinary cast, 3.4028235e38 is slightly above it and rounds back down, and
// 3.4028235677973366e38 is the halfway point, from which the result is infinite. The 64-bit
// integer rounds to 2^64 on both sides of the comparison.
INSTANTIATE_TEST_SUITE_P(
    Table, NumberOr,
    testing::Values(RateCase{"missing", R"({})", true, 1.0f}, RateCase{"null", R"({"rate":null})", true, 1.0f},
                    RateCase{"fraction", R"({"rate":1.5})", true, 1.5f},
                    RateCase{"integer", R"({"rate":2})", true, 2.0f},
                    RateCase{"negative", R"({"rate":-3})", true, -3.0f},
                    RateCase{"rounded", R"({"rate":0.1})", true, 0.1f},
                    RateCase{"huge", R"({"rate":1e39})", true, kInf},
                    RateCase{"just_above_float_max", R"({"rate":3.4028235e38})", true, std::numeric_limits<float>::max()},
                    RateCase{"halfway_to_two_pow_128", R"({"rate":3.4028235677973366e38})", true, kInf},
                    RateCase{"huge_negative", R"({"rate":-1e39})", true, -kInf},
                    RateCase{"float_max_stays_finite", R"({"rate":3.4028234663852886e38})", true, std::numeric_limits<float>::max()},
                    RateCase{"big_integer", R"({"rate":18446744073709551615})", true, 18446744073709551615.0f},
                    RateCase{"string", R"({"rate":"1.5"})", false, 0.0f},
                    RateCase{"boolean", R"({"rate":false})", false, 0.0f}),
    [](const auto& info) { return std::string(info.param.name); });

struct SizeCase {
  const char* name;
  std::string json;
  bool decodes;
  std::optional<double> value;
};

class OptionalNumber : public testing::TestWithParam<SizeCase> {};

// Faults are the same as for number_or, but absence stays visible as an empty optional because
// there is no fallback.
TEST_P(OptionalNumber, AnyNumberAsADoubleOrNothing) {
  const SizeCase& c = GetParam();
  const auto result = parsed(c.json).optional_number("width");
  ASSERT_EQ(result.has_value(), c.decodes);
  if (c.decodes) EXPECT_EQ(result.value(), c.value);
  else EXPECT_EQ(result.error().fault, ArgumentFault::kNotNumber);
}

// 1e300 and 640.75 would show a detour through float or an integer: the first would turn infinite,
// the second would lose its fraction. A one-element array is not unwrapped into its number.
INSTANTIATE_TEST_SUITE_P(
    Table, OptionalNumber,
    testing::Values(SizeCase{"missing", R"({})", true, std::nullopt},
                    SizeCase{"null", R"({"width":null})", true, std::nullopt},
                    SizeCase{"integer", R"({"width":1280})", true, 1280.0},
                    SizeCase{"negative", R"({"width":-5})", true, -5.0},
                    SizeCase{"fraction_kept", R"({"width":640.75})", true, 640.75},
                    SizeCase{"beyond_single_precision", R"({"width":1e300})", true, 1e300},
                    SizeCase{"big_unsigned", R"({"width":18446744073709551615})", true, 18446744073709551615.0},
                    SizeCase{"string", R"({"width":"800"})", false, std::nullopt},
                    SizeCase{"boolean", R"({"width":true})", false, std::nullopt},
                    SizeCase{"array", R"({"width":[800]})", false, std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

// The payload type is checked before any key is looked up, so the message says that the arguments
// are bytes, not that "data" is missing.
TEST(CallArguments, BytePayloadNamesCommandAndKey) {
  const CallArguments args("vandik_update_chunk", std::vector<std::uint8_t>{1, 2, 3});
  const auto result = args.required_string("data");
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(result.error().fault, ArgumentFault::kBytePayload);
  EXPECT_EQ(result.error().message,
            "command vandik_update_chunk: invalid argument data: arguments are raw bytes, not a JSON object");
}

// The nested object has to come back whole, because optional_value applies no type check of its
// own.
TEST(CallArguments, OptionalValueIsAnyJsonOrNothing) {
  const CallArguments args("plugin:event|emit", nlohmann::json::parse(R"({"payload":{"a":[1,2]},"gone":null})"));
  const auto payload = args.optional_value("payload");
  ASSERT_TRUE(payload.has_value());
  ASSERT_TRUE(payload.value().has_value());
  EXPECT_EQ(*payload.value(), nlohmann::json::parse(R"({"a":[1,2]})"));
  // "gone" is present with null and "absent" is not there at all; both must read as nothing. The
  // key is streamed so that a failure tells which one broke.
  for (const char* key : {"gone", "absent"}) {
    const auto none = args.optional_value(key);
    ASSERT_TRUE(none.has_value()) << key;
    EXPECT_FALSE(none.value().has_value()) << key;
  }
  // The argument object is a temporary that ends with this statement; the result can still be read
  // because it owns its error.
  const auto bytes = CallArguments("plugin:event|emit", std::vector<std::uint8_t>{1}).optional_value("payload");
  ASSERT_FALSE(bytes.has_value());
  EXPECT_EQ(bytes.error().fault, ArgumentFault::kBytePayload);
}

// Pins the full text, so a change to the wording in fail() or fault_text() has to be made here as
// well.
TEST(CallArguments, MessageNamesKeyCommandAndFault) {
  const CallArguments args("vandik_update_begin", nlohmann::json::parse(R"({"filename":"a","total":-1})"));
  const auto result = args.optional_unsigned("total");
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(result.error().message,
            "command vandik_update_begin: invalid argument total: expected an integer from 0 to 18446744073709551615");
  const auto missing = CallArguments("vandik_open_app_window", nlohmann::json::object()).required_string("url");
  ASSERT_FALSE(missing.has_value());
  EXPECT_EQ(missing.error().message, "command vandik_open_app_window: invalid argument url: missing");
}

}  // namespace
