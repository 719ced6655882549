// The event commands pages reach through `listen` and `emit`, served by the window layer.

#include "event_commands.hpp"

#include <string>

#include "handles.hpp"

namespace shell {

namespace {

constexpr std::string_view kListen = "plugin:event|listen";
constexpr std::string_view kUnlisten = "plugin:event|unlisten";
constexpr std::string_view kEmit = "plugin:event|emit";
constexpr std::string_view kEmitTo = "plugin:event|emit_to";

InvalidArgument bad(std::string_view command, std::string_view key, ArgumentFault fault) {
  return InvalidArgument{fault, "command " + std::string(command) + ": invalid argument " + std::string(key) + ": " +
                                    std::string(fault_text(fault))};
}

// The event name under "event": a string of the event-name characters.
Result<std::string, InvalidArgument> event_name(const PageCall& call) {
  auto name = call.arguments.required_string("event");
  if (!name) return name;
  if (!is_valid_event_name(name.value())) {
    return Result<std::string, InvalidArgument>::fail(
        InvalidArgument{ArgumentFault::kNotString,
                        "command " + call.command + ": invalid argument event: not an event name"});
  }
  return name;
}

// A listener id the page chose; required.
Result<std::uint64_t, InvalidArgument> listener_id(const PageCall& call, std::string_view key) {
  auto id = call.arguments.optional_unsigned(key);
  if (!id) return Result<std::uint64_t, InvalidArgument>::fail(id.error());
  if (!id.value()) return Result<std::uint64_t, InvalidArgument>::fail(bad(call.command, key, ArgumentFault::kMissing));
  return Result<std::uint64_t, InvalidArgument>::ok(*id.value());
}

// The label `emit_to` names: a string, or an object with a string "label".
Result<std::string, InvalidArgument> target_label(const PageCall& call) {
  auto target = call.arguments.optional_value("target");
  if (!target) return Result<std::string, InvalidArgument>::fail(target.error());
  const std::optional<nlohmann::json>& value = target.value();
  if (!value) return Result<std::string, InvalidArgument>::fail(bad(call.command, "target", ArgumentFault::kMissing));
  if (value->is_string()) return Result<std::string, InvalidArgument>::ok(value->get<std::string>());
  if (value->is_object()) {
    auto label = value->find("label");
    if (label != value->end() && label->is_string()) return Result<std::string, InvalidArgument>::ok(label->get<std::string>());
  }
  return Result<std::string, InvalidArgument>::fail(bad(call.command, "target", ArgumentFault::kNotString));
}

std::string script_literal(const nlohmann::json& value) {
  // ASCII only: the literal reads the same to any script parser, U+2028 and broken UTF-8 included.
  return value.dump(-1, ' ', true, nlohmann::json::error_handler_t::replace);
}

}  // namespace

bool is_event_command(std::string_view command) {
  return command == kListen || command == kUnlisten || command == kEmit || command == kEmitTo;
}

void serve_event_command(AppCore& core, PageCall&& call) {
  Resolver& resolver = call.resolver;
  if (call.command == kListen || call.command == kUnlisten) {
    auto name = event_name(call);
    if (!name) return resolver.reject(name.error());
    auto id = listener_id(call, call.command == kListen ? "handler" : "eventId");
    if (!id) return resolver.reject(id.error());
    WindowEntry* entry = core.find_window(call.window.label());
    if (entry == nullptr) return resolver.reject(missing_context_text(call.command, "the calling window"));
    if (call.command == kListen) {
      entry->page_listeners[name.value()].insert(id.value());
      return resolver.resolve(id.value());
    }
    auto listeners = entry->page_listeners.find(name.value());
    if (listeners != entry->page_listeners.end()) {
      listeners->second.erase(id.value());
      if (listeners->second.empty()) entry->page_listeners.erase(listeners);
    }
    return resolver.resolve(nullptr);
  }

  std::optional<std::string> target;
  if (call.command == kEmitTo) {
    auto label = target_label(call);
    if (!label) return resolver.reject(label.error());
    target = label.value();
  }
  auto name = event_name(call);
  if (!name) return resolver.reject(name.error());
  // Bounded by the bridge's limit on the call, of which it is a part.
  auto payload = call.arguments.optional_value("payload");
  if (!payload) return resolver.reject(payload.error());
  const nlohmann::json value = payload.value() ? std::move(*payload.value()) : nlohmann::json(nullptr);
  // Posted like a native emit: no listener runs inside the emitting call.
  Status posted = target ? call.app.emit_to(*target, name.value(), value) : call.app.emit(name.value(), value);
  if (!posted) return resolver.reject(posted.error().message);
  resolver.resolve(nullptr);
}

void deliver_to_pages(AppCore& core, const Event& event, const std::string* only) {
  deliver_to_pages(core, event.name, script_literal(event.payload), only);
}

void deliver_to_pages(AppCore& core, std::string_view event, const std::string& payload_literal,
                      const std::string* only) {
  std::string prefix;
  for (auto& [label, entry] : core.windows) {
    if (only != nullptr && label != *only) continue;
    auto listeners = entry.page_listeners.find(event);
    if (listeners == entry.page_listeners.end() || listeners->second.empty()) continue;
    if (prefix.empty()) {
      prefix = "window.__VANDIK_SHELL__&&window.__VANDIK_SHELL__.__emit(" + script_literal(std::string(event)) +
               "," + payload_literal + ",";
    }
    const std::string script = prefix + script_literal(nlohmann::json(listeners->second)) + ");";
    webkit_web_view_evaluate_javascript(entry.view, script.c_str(), static_cast<gssize>(script.size()), nullptr,
                                        nullptr, nullptr, nullptr, nullptr);
  }
}

namespace {

struct ListenerWatch {
  std::weak_ptr<AppCore> app;
  std::string label;
};

void on_document_committed(WebKitWebView*, WebKitLoadEvent event, gpointer data) {
  if (event != WEBKIT_LOAD_COMMITTED) return;
  auto* watch = static_cast<ListenerWatch*>(data);
  auto core = watch->app.lock();
  if (!core) return;
  // A new document has none of the old one's handlers.
  if (WindowEntry* entry = core->find_window(watch->label)) entry->page_listeners.clear();
}

}  // namespace

void watch_page_listeners(const std::shared_ptr<AppCore>& core, WebKitWebView* view, const std::string& label) {
  connect_watch(view, "load-changed", G_CALLBACK(on_document_committed),
                std::make_shared<ListenerWatch>(ListenerWatch{core, label}));
}

}  // namespace shell
