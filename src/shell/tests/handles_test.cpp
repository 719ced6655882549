// The owning types of the layer's C handles, on real GObjects.

#include "handles.hpp"

#include <gio/gio.h>
#include <gtest/gtest.h>

#include <memory>

namespace shell {
namespace {

// Counts finalizations of an object through a weak-reference notification.
struct Finalized {
  int count = 0;
  // The object is already going away when GLib calls this, so its pointer is left unused and only
  // the counter is touched.
  static void on_finalized(gpointer self, GObject*) { ++static_cast<Finalized*>(self)->count; }
};

Object<GSimpleAction> watched_action(Finalized& finalized) {
  Object<GSimpleAction> action(g_simple_action_new("act", nullptr));
  // GLib keeps the bare address of the counter, so the counter must outlive the object. The tests
  // declare it first, and locals are destroyed in reverse order.
  g_object_weak_ref(G_OBJECT(action.get()), &Finalized::on_finalized, &finalized);
  return action;
}

struct Hits {
  int count = 0;
};

// The user data arrives as a plain pointer to the watch; the callback neither takes nor drops a
// share in it.
void on_activate(GSimpleAction*, GVariant*, gpointer data) { ++static_cast<Hits*>(data)->count; }

TEST(ObjectOwnership, AnExtraReferenceKeepsTheObjectAndEachIsReleasedOnce) {
  Finalized finalized;
  Object<GSimpleAction> first = watched_action(finalized);
  // There are now two references, so the first reset leaves one and triggers no notification, and
  // the second releases the last.
  Object<GSimpleAction> second = add_ref(first.get());
  first.reset();
  EXPECT_EQ(finalized.count, 0);
  second.reset();
  EXPECT_EQ(finalized.count, 1);
}

TEST(ObjectOwnership, AWeakReferenceSeesTheObjectOnlyWhileItLives) {
  Finalized finalized;
  Object<GSimpleAction> action = watched_action(finalized);
  WeakObject<GSimpleAction> weak(action.get());
  // lock() hands out a temporary owner that is gone at the end of this statement. If its reference
  // were kept, the reset below would not finalize the object and the count would stay 0.
  EXPECT_EQ(weak.lock().get(), action.get());
  EXPECT_EQ(finalized.count, 0);  // the lock's reference was given back
  action.reset();
  EXPECT_EQ(finalized.count, 1);
  EXPECT_EQ(weak.lock(), nullptr);
}

TEST(OutArgument, AnErrorComesBackOwned) {
  ErrorPtr error;
  GlibMemory<> contents;
  // The file does not exist, so GLib returns FALSE, leaves the contents null and allocates an
  // error that the caller must free; ErrorPtr takes over that duty.
  const gboolean read = g_file_get_contents("/nonexistent/handles-test", out_arg(contents), nullptr, out_arg(error));
  EXPECT_FALSE(read);
  EXPECT_EQ(contents, nullptr);
  ASSERT_NE(error, nullptr);
  EXPECT_TRUE(g_error_matches(error.get(), G_FILE_ERROR, G_FILE_ERROR_NOENT));
}

// Which connections are left when the watch is looked at; one row per way of ending them.
struct WatchCase {
  const char* name;
  bool disconnect_first;
  bool disconnect_second;
  bool finalize_object;
  bool watch_alive;
};

class SharedWatch : public ::testing::TestWithParam<WatchCase> {};

TEST_P(SharedWatch, LivesAsLongAsAConnectionHoldsIt) {
  const WatchCase& row = GetParam();
  Finalized finalized;
  Object<GSimpleAction> action = watched_action(finalized);
  auto watch = std::make_shared<Hits>();
  // The weak pointer observes the watch without keeping it alive.
  const std::weak_ptr<Hits> seen = watch;
  const gulong first = connect_watch(action.get(), "activate", G_CALLBACK(on_activate), watch);
  const gulong second = connect_watch(action.get(), "activate", G_CALLBACK(on_activate), watch);
  // Dropping the test's own share leaves the connections as the only holders; otherwise the watch
  // could never expire below.
  watch.reset();

  g_action_activate(G_ACTION(action.get()), nullptr);
  ASSERT_FALSE(seen.expired());
  EXPECT_EQ(seen.lock()->count, 2);  // both connections call with the one watch

  if (row.disconnect_first) g_signal_handler_disconnect(action.get(), first);
  if (row.disconnect_second) g_signal_handler_disconnect(action.get(), second);
  // Finalizing the object disconnects its remaining handlers, which has to release their shares as
  // well.
  if (row.finalize_object) action.reset();
  EXPECT_EQ(!seen.expired(), row.watch_alive);
  if (auto alive = seen.lock()) {
    g_action_activate(G_ACTION(action.get()), nullptr);
    // With the first connection gone, left is 2 - 1 - 0 = 1, so the second activation raises the
    // count from 2 to 3.
    const int left = 2 - int{row.disconnect_first} - int{row.disconnect_second};
    EXPECT_EQ(alive->count, 2 + left);  // only the connections left call
  }
}

INSTANTIATE_TEST_SUITE_P(Table, SharedWatch,
                         ::testing::Values(WatchCase{"both_connected", false, false, false, true},
                                           WatchCase{"first_disconnected", true, false, false, true},
                                           WatchCase{"second_disconnected", false, true, false, true},
                                           WatchCase{"both_disconnected", true, true, false, false},
                                           WatchCase{"object_finalized", false, false, true, false}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace shell
