// Events from native code: to the pages' listeners first, then to native listeners.

#include "app_core.hpp"
#include "event_commands.hpp"
#include "shell/app.hpp"

namespace shell {
namespace {

Status invalid_event(std::string_view event) {
  return fail_status(ErrorCode::kInvalidEvent, "invalid event name \"" + std::string(event) + "\"");
}

void deliver_native(const AppCore& core, const Event& event) {
  for (const EventHandler& handler : core.native_listeners.for_event(event.name)) {
    try {
      handler(event);
    } catch (...) {
      // No exception may leave the loop's callback; one listener's fault stops no other.
    }
  }
}

void emit_on_main(AppCore& core, const Event& event) {
  deliver_to_pages(core, event, nullptr);
  deliver_native(core, event);
}

}  // namespace

EventId NativeListeners::add(std::string event, EventHandler handler) {
  std::lock_guard lock(mutex_);
  const EventId id = next_++;
  listeners_.emplace(id, std::make_pair(std::move(event), std::move(handler)));
  return id;
}

void NativeListeners::remove(EventId id) {
  std::lock_guard lock(mutex_);
  listeners_.erase(id);
}

std::vector<EventHandler> NativeListeners::for_event(std::string_view event) const {
  std::lock_guard lock(mutex_);
  std::vector<EventHandler> out;
  for (const auto& [id, entry] : listeners_) {
    if (entry.first == event) out.push_back(entry.second);
  }
  return out;
}

Status App::emit(std::string_view event, const nlohmann::json& payload) const {
  if (!is_valid_event_name(event)) return invalid_event(event);
  std::weak_ptr<AppCore> weak = core_;
  return core_->proxy.post([weak, event = Event{std::string(event), payload}] {
    if (auto core = weak.lock()) emit_on_main(*core, event);
  });
}

Status App::emit_ordered(std::string_view event, const nlohmann::ordered_json& payload) const {
  if (!is_valid_event_name(event)) return invalid_event(event);
  std::weak_ptr<AppCore> weak = core_;
  // ASCII only, as every payload literal: it reads the same to any script parser.
  std::string literal = payload.dump(-1, ' ', true, nlohmann::json::error_handler_t::replace);
  return core_->proxy.post([weak, event = Event{std::string(event), nlohmann::json(payload)},
                            literal = std::move(literal)] {
    auto core = weak.lock();
    if (!core) return;
    deliver_to_pages(*core, event.name, literal, nullptr);
    deliver_native(*core, event);
  });
}

Status App::emit_to(std::string_view label, std::string_view event, const nlohmann::json& payload) const {
  if (!is_valid_event_name(event)) return invalid_event(event);
  std::weak_ptr<AppCore> weak = core_;
  return core_->proxy.post([weak, label = std::string(label), event = Event{std::string(event), payload}] {
    if (auto core = weak.lock()) deliver_to_pages(*core, event, &label);
  });
}

LayerResult<EventId> App::listen(std::string_view event, EventHandler handler) const {
  if (!is_valid_event_name(event)) return LayerResult<EventId>::fail(invalid_event(event).error());
  return LayerResult<EventId>::ok(core_->native_listeners.add(std::string(event), std::move(handler)));
}

void App::unlisten(EventId id) const { core_->native_listeners.remove(id); }

}  // namespace shell
