#include <gtest/gtest.h>

#include <string>

#include "commands/dispatch.hpp"
#include "vandik_config/app_context.hpp"
#include "vandik_config/page_commands.hpp"

namespace {

// The capability is the outer gate: an arm for a command it does not grant could never run, and
// a name the shell does not declare as a page command would be served outside the manifest.
TEST(ServedCommands, EveryArmServesADeclaredAndGrantedPageCommand) {
  const shell::Capability grant = vandik::config::capability();
  for (const vandik::CommandArm& arm : vandik::command_arms()) {
    SCOPED_TRACE(std::string(arm.name));
    EXPECT_TRUE(grant.contains(arm.name));
    bool declared = false;
    for (vandik::config::PageCommand command : vandik::config::kPageCommands) {
      declared = declared || vandik::config::page_command_name(command) == arm.name;
    }
    EXPECT_TRUE(declared);
  }
}

TEST(ServedCommands, EachNameHasOneArm) {
  for (const vandik::CommandArm& arm : vandik::command_arms()) {
    int count = 0;
    for (const vandik::CommandArm& other : vandik::command_arms()) count += other.name == arm.name ? 1 : 0;
    EXPECT_EQ(count, 1) << arm.name;
  }
}

}  // namespace
