/*
 * Checks that the update slot look-up hands back the very object the state registry holds, and
 * that an empty registry gives an error text that quotes the caller's command name.
 */
#include "commands/context_values.hpp"

#include <gtest/gtest.h>

namespace vandik {
namespace {

TEST(UpdateSlotIn, GivesTheRegisteredSlot) {
  shell::StateRegistry state;
  ASSERT_TRUE(state.manage<UpdateSlot>());
  const auto slot = update_slot_in(state, "vandik_update_begin");
  ASSERT_TRUE(slot);
  EXPECT_EQ(slot.value(), state.lookup<UpdateSlot>());
}

TEST(UpdateSlotIn, WithoutOneRejectsNamingTheCommand) {
  const shell::StateRegistry state;
  const auto slot = update_slot_in(state, "vandik_update_chunk");
  ASSERT_FALSE(slot);
  EXPECT_EQ(slot.error(), "command vandik_update_chunk: missing context: update slot");
}

}  // namespace
}  // namespace vandik
