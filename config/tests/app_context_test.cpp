#include <gtest/gtest.h>

#include <vector>

#include "vandik_config/app_context.hpp"

namespace {

TEST(AppContext, BuildsEveryPart) {
  const shell::AppContext context = vandik::config::build_app_context(vandik::config::embedded_assets());
  ASSERT_NE(context.assets, nullptr);
  EXPECT_EQ(context.assets->entries().size(), 1u);
  EXPECT_EQ(context.access.size(), 11u);
  EXPECT_EQ(context.capability.size(), 112u);
  EXPECT_EQ(context.default_icon.rgba.size(), 4096u);
  EXPECT_EQ(context.global_scripts, std::vector<shell::GlobalScript>{shell::GlobalScript::kInvokeInterface});
  EXPECT_EQ(context.config.product_name, "Vandik-teralune");
  EXPECT_EQ(context.package.package_name, "vandik_teralune");
}

}  // namespace
