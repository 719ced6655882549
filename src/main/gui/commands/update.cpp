#include "update.hpp"

#include <sys/stat.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>

#include <nlohmann/json.hpp>

#include "detached_process.hpp"
#include "update_files.hpp"
#include "vandik_core/update_rules.hpp"

namespace vandik {
namespace {

constexpr char kProgressEvent[] = "vandik://update-progress";
constexpr char kPoisoned[] = "state poisoned";
constexpr char kNoDownload[] = "no download in progress";
constexpr auto kExitDelay = std::chrono::milliseconds(900);

void update_begin(const CommandServices& services, shell::PageCall&& call) {
  const auto filename = call.arguments.required_string("filename");
  if (!filename) return call.resolver.reject(filename.error());
  const auto total = call.arguments.optional_unsigned("total");
  if (!total) return call.resolver.reject(total.error());

  const auto clean = clean_installer_name(filename.value());
  if (!clean) return call.resolver.reject(error_text(clean.error()));
  auto directory = open_download_directory(update_base_directory());
  if (!directory) return call.resolver.reject(directory.error());
  const std::string& name = clean.value().name;
  const auto created = create_download_file(*directory.value().fd, name);
  if (!created) return call.resolver.reject(created.error());
  UpdateDownload download{directory.value().path + "/" + name, total.value().value_or(0), 0,
                          std::move(directory.value().fd), name, created.value().device, created.value().inode};
  const std::string path = download.path;
  {
    UpdateSlotLock lock(services.update_slot);
    if (lock.poisoned()) return call.resolver.reject(kPoisoned);
    lock.download() = std::move(download);
  }
  call.resolver.resolve(path);
}

void update_chunk(const CommandServices& services, shell::PageCall&& call) {
  std::uint64_t received = 0;
  std::uint64_t total = 0;
  {
    // Decoded before the lock is taken, into a buffer that lives for this chunk only: nothing
    // of earlier chunks is held.
    const auto data = call.arguments.required_string("data");
    if (!data) return call.resolver.reject(data.error());
    const auto bytes = std::make_unique_for_overwrite<std::uint8_t[]>(base64_decoded_bound(data.value().size()));
    const auto decoded = decode_base64(data.value(), bytes.get());
    if (!decoded) return call.resolver.reject("bad base64");

    UpdateSlotLock lock(services.update_slot);
    if (lock.poisoned()) return call.resolver.reject(kPoisoned);
    std::optional<UpdateDownload>& download = lock.download();
    if (!download) return call.resolver.reject(kNoDownload);
    const auto appended = append_download(*download->directory, download->name, bytes.get(), decoded.value());
    if (!appended) return call.resolver.reject(appended.error());
    download->received += decoded.value();
    received = download->received;
    total = download->total;
  }
  // After the lock is released; a page that cannot be told still gets its answer.
  (void)call.app.emit_ordered(kProgressEvent, progress_payload(received, total));
  call.resolver.resolve(received);
}

shell::Result<shell::Done, std::string> start_installer(const std::string& path) {
  const DetachedOptions detached{.own_session = true, .discard_output = true};
  const std::size_t slash = path.find_last_of('/');
  const std::string file_name = slash == std::string::npos ? std::string() : path.substr(slash + 1);
  switch (installer_start(file_name)) {
    case InstallerStart::kWithSwitches:
      return start_detached(path, {"/S", "/UPDATE", "/R"}, detached);
    case InstallerStart::kExecutable:
      return start_detached(path, {}, detached);
    case InstallerStart::kOpener: {
      const auto opener = find_on_path("xdg-open");
      if (!opener) return shell::Result<shell::Done, std::string>::fail(opener.error());
      return start_detached(opener.value(), {path}, detached);
    }
  }
  return shell::Result<shell::Done, std::string>::fail("no way to start the installer");
}

void update_install(const CommandServices& services, shell::PageCall&& call) {
  UpdateDownload download;
  {
    UpdateSlotLock lock(services.update_slot);
    if (lock.poisoned()) return call.resolver.reject(kPoisoned);
    if (!lock.download()) return call.resolver.reject(kNoDownload);
    download = *lock.download();  // the slot keeps its download
  }
  {
    auto installer = open_checked_installer(download);
    if (!installer) return call.resolver.reject(error_text(installer.error()));
    if (installer_start(download.name) == InstallerStart::kExecutable) {
      // Only our user can reach the directory, so owner-only bits are enough to run it.
      (void)fchmod(installer.value().get(), 0700);
    }
  }  // closed before the start, as a file open for writing anywhere could not be executed
  const auto started = start_installer(download.path);
  if (!started) return call.resolver.reject("Failed to start installer: " + started.error());
  try {
    std::thread(&delayed_exit_thread_body, call.app).detach();
  } catch (...) {
    // The installer is running already: end without the pause rather than not at all. The
    // answer below still goes out first, as the exit is only posted.
    (void)call.app.request_exit(0);
  }
  call.resolver.resolve(download.path);
}

constexpr CommandArm kArms[] = {
    main_thread_arm("vandik_update_begin", &update_begin),
    main_thread_arm("vandik_update_chunk", &update_chunk),
    main_thread_arm("vandik_update_install", &update_install),
};

}  // namespace

void delayed_exit_thread_body(shell::App app) {
  std::this_thread::sleep_for(kExitDelay);
  if (app.request_exit(0)) return;
  // The loop is gone or going: nothing of ours is left to clean up but buffered output.
  std::fflush(nullptr);
  std::_Exit(0);
}

std::span<const CommandArm> update_arms() { return kArms; }

}  // namespace vandik
