// The update slot's lock: a throw while it is held poisons the slot for every later command.

#include "update_slot.hpp"

#include <gtest/gtest.h>

#include <stdexcept>

namespace vandik {
namespace {

TEST(UpdateSlotLock, AThrowWhileHeldPoisonsTheSlot) {
  UpdateSlot slot;
  {
    UpdateSlotLock lock(slot);
    EXPECT_FALSE(lock.poisoned());
    lock.download() = UpdateDownload{"/tmp/vandik-update/a.deb", 0, 0, nullptr, "a.deb"};
  }
  EXPECT_FALSE(slot.poisoned) << "an ordinary release leaves the slot sound";
  EXPECT_THROW(
      {
        UpdateSlotLock lock(slot);
        lock.download()->received = 7;
        throw std::runtime_error("half done");
      },
      std::runtime_error);
  // The throw raised the uncaught count from 0 to 1 while the lock was held, so its destructor set
  // the flag, then freed the mutex; this second lock can therefore be taken.
  UpdateSlotLock lock(slot);
  EXPECT_TRUE(lock.poisoned());
}

TEST(UpdateSlotLock, ALockTakenWhileUnwindingIsNotBlamed) {
  UpdateSlot slot;
  struct ReleasesDuringUnwind {
    UpdateSlot& slot;
    ~ReleasesDuringUnwind() { UpdateSlotLock lock(slot); }
  };
  try {
    // The guard's destructor takes the lock with one exception already in flight, so the count is
    // 1 at both construction and release and the flag stays false.
    ReleasesDuringUnwind guard{slot};
    throw std::runtime_error("elsewhere");
  } catch (const std::runtime_error&) {
  }
  EXPECT_FALSE(slot.poisoned);
}

}  // namespace
}  // namespace vandik
