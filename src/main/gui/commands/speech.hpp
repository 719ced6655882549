#pragma once
// Native speech through the desktop's speech client: tts_available, tts_speak, tts_stop.

#include <span>

#include "command_arm.hpp"

namespace vandik {

// The arms of the speech commands; all three run on the main thread. Any thread.
std::span<const CommandArm> speech_arms();

}  // namespace vandik
