#include "speech.hpp"

#include <chrono>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "child_process.hpp"
#include "vandik_core/speech.hpp"

namespace vandik {
namespace {

constexpr const char* kSpeechTool = "spd-say";

// `which` and `spd-say -C` are waited for on the main loop; one that hangs may hold the window
// this long, and is then taken as ended.
constexpr std::chrono::milliseconds kHelperLimit{3000};

// Whether the speech tool is on PATH now. Only the answer of `which` counts; the path it
// prints is not used, the tool is always started by its bare name.
bool find_tts_backend() {
  const ChildProgram probe{"which", {kSpeechTool}, /*inherit_output=*/false};
  return run_within(probe, kHelperLimit) == 0;
}

// Cancels all speech under way, of every client; its outcome does not matter.
void cancel_speech() {
  const ChildProgram cancel{kSpeechTool, {"-C"}, /*inherit_output=*/true};
  (void)run_within(cancel, kHelperLimit);
}

// Probed once per process: a tool installed or removed later is not noticed here. Touched only
// on the main thread, where all three commands run.
struct AvailabilityCache {
  bool done = false;
  bool available = false;
};

AvailabilityCache& availability_cache() {
  static AvailabilityCache cache;
  return cache;
}

void tts_available(const CommandServices&, shell::PageCall&& call) {
  AvailabilityCache& cache = availability_cache();
  if (!cache.done) {
    cache.available = find_tts_backend();
    cache.done = true;
  }
  call.resolver.resolve(cache.available);
}

void tts_stop(const CommandServices&, shell::PageCall&& call) {
  if (find_tts_backend()) cancel_speech();
  call.resolver.resolve(nullptr);
}

void tts_speak(const CommandServices&, shell::PageCall&& call) {
  const auto text = call.arguments.required_string("text");
  if (!text) return call.resolver.reject(text.error());
  const auto lang = call.arguments.optional_string("lang");
  if (!lang) return call.resolver.reject(lang.error());
  const auto rate = call.arguments.number_or("rate", 1.0f);
  if (!rate) return call.resolver.reject(rate.error());

  if (!find_tts_backend()) return call.resolver.reject("no tts backend");
  const std::string spoken = cut_speech_text(text.value());
  if (is_blank_speech(spoken)) return call.resolver.resolve(nullptr);
  cancel_speech();
  // Speech goes on after the answer; the process is not waited for, only reaped when it ends.
  const ChildProgram speech{kSpeechTool, speech_arguments(spoken, lang.value(), rate.value()),
                            /*inherit_output=*/false};
  const auto started = start_and_reap(speech);
  if (!started) return call.resolver.reject(started.error());
  call.resolver.resolve(nullptr);
}

constexpr CommandArm kArms[] = {
    main_thread_arm("tts_stop", &tts_stop),
    main_thread_arm("tts_speak", &tts_speak),
    main_thread_arm("tts_available", &tts_available),
};

}  // namespace

std::span<const CommandArm> speech_arms() { return kArms; }

}  // namespace vandik
