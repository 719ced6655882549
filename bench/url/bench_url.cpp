// Prints the median time of one parse over the web-platform-tests inputs without a base.
// Usage: bench_url [urltestdata.json]

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "weburl/url.hpp"

namespace {

// An odd number of rounds gives a true middle value, index 150 after sorting.
constexpr int kRounds = 301;
constexpr int kRepeatsPerInput = 32;

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

double percentile(std::vector<double> values, double p) {
  std::sort(values.begin(), values.end());
  // The position is cut down to a whole index: for 10 values, 0.9 gives 8.1 and so index 8, while
  // 1.0 gives the last value, the maximum. The list must not be empty.
  return values[static_cast<size_t>(p * static_cast<double>(values.size() - 1))];
}

}  // namespace

int main(int argc, char** argv) {
  const char* path = argc > 1 ? argv[1] : WEBURL_WPT_DATA;
  std::ifstream file(path, std::ios::binary);
  std::stringstream text;
  text << file.rdbuf();
  // With exceptions turned off, bad JSON comes back as a discarded value, which the check below
  // turns into an error message.
  nlohmann::json data = nlohmann::json::parse(text.str(), nullptr, false);
  if (!file || data.is_discarded() || !data.is_array()) {
    std::fprintf(stderr, "bench_url: cannot read %s\n", path);
    return 1;
  }
  std::vector<std::string> inputs;
  for (const auto& item : data) {
    // Entries that are not objects are passed over, as are those that need a base address to be
    // parsed.
    if (item.is_object() && item.contains("input") && (!item.contains("base") || item["base"].is_null())) {
      inputs.push_back(item["input"].get<std::string>());
    }
  }

  using Clock = std::chrono::steady_clock;
  // Adding up the successes and printing the sum keeps the compiler from dropping the parses as
  // unused. An input that parses counts 301 + 32 = 333 times.
  size_t parsed = 0;
  // Round figure: the mean over every input of one pass; its median over the rounds is the headline.
  std::vector<double> round_ns;
  for (int round = 0; round < kRounds; ++round) {
    auto start = Clock::now();
    for (const std::string& input : inputs) parsed += weburl::parse(input).has_value();
    auto ns = std::chrono::duration<double, std::nano>(Clock::now() - start).count();
    // A pass of 100000 ns over 500 inputs counts as 200 ns per parse. The clock is read only twice
    // per pass, so its cost hardly shows.
    round_ns.push_back(ns / static_cast<double>(inputs.size()));
  }
  // Per-input figure: the median over inputs of each input's own best-of-repeats time.
  std::vector<double> input_ns;
  for (const std::string& input : inputs) {
    std::vector<double> samples;
    for (int i = 0; i < kRepeatsPerInput; ++i) {
      auto start = Clock::now();
      parsed += weburl::parse(input).has_value();
      samples.push_back(std::chrono::duration<double, std::nano>(Clock::now() - start).count());
    }
    // The middle of the 32 sorted samples, index 16, stands for this input. Each sample includes
    // the cost of reading the clock around a single parse.
    input_ns.push_back(median(samples));
  }

  std::printf("bench_url: %zu inputs, %d rounds (checksum %zu)\n", inputs.size(), kRounds, parsed);
  std::printf("median ns per parse (mean over all inputs, median of rounds): %.1f\n", median(round_ns));
  std::printf("per-input median ns: median %.1f, p90 %.1f, max %.1f\n", median(input_ns),
              percentile(input_ns, 0.9), percentile(input_ns, 1.0));
  return 0;
}
