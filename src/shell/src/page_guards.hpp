#pragma once
// Keeps pages, framed foreign ones included, from writing the user's files or holding the window
// with modal dialogs. Each refusal writes one stderr line; addresses are never written.

#include <webkit2/webkit2.h>

#include <memory>
#include <string>

#include "app_core.hpp"

namespace shell {

// Refuses every download of the core's web context before it has a destination: the shell has
// no download feature. Main thread; once per process.
void refuse_downloads(const std::shared_ptr<AppCore>& core);

// Limits the print and script-dialog requests of the window `label`'s web view. Main thread.
void guard_page_dialogs(const std::shared_ptr<AppCore>& core, WebKitWebView* view, const std::string& label);

}  // namespace shell
