#pragma once
// The `plugin:event|*` page commands, which the window layer serves itself.

#include <string_view>

#include "app_core.hpp"
#include "shell/invoke.hpp"

namespace shell {

// True for the command names served here.
bool is_event_command(std::string_view command);

// Serves one event command from the window labelled `call.window.label()`. Main thread.
void serve_event_command(AppCore& core, PageCall&& call);

// Sends `event` to the page listeners of every window, or of the one labelled `*only`. Main thread.
void deliver_to_pages(AppCore& core, const Event& event, const std::string* only);
// As above, with the payload already written as a script literal (JSON, ASCII only). Main thread.
void deliver_to_pages(AppCore& core, std::string_view event, const std::string& payload_literal,
                      const std::string* only);

// Forgets the page listeners of `view`'s window whenever it commits a new document. Main thread.
void watch_page_listeners(const std::shared_ptr<AppCore>& core, WebKitWebView* view, const std::string& label);

}  // namespace shell
