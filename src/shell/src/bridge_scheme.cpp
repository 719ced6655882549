// The page bridge: every page call arrives here as a POST on the bridge scheme, is judged by
// the gate with what the layer itself knows about the caller, and is answered once.

#include "bridge_scheme.hpp"

#include <libsoup/soup.h>

#include <string>

#include "asset_paths.hpp"
#include "bridge_request.hpp"
#include "event_commands.hpp"
#include "handles.hpp"
#include "scheme_response.hpp"
#include "shell/invoke.hpp"

namespace shell {
namespace {

std::string as_json_string(const std::string& text) {
  return nlohmann::json(text).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

// A call waiting for its answer. The web view is held weakly: once it has gone, the answer is
// dropped. Created and destroyed on the main thread.
struct PendingRequest {
  // What must be released on the main thread.
  struct Handles {
    Object<WebKitURISchemeRequest> request;
    WeakObject<WebKitWebView> view;
  };

  PendingRequest(WebKitURISchemeRequest* r, WebKitWebView* view, std::string o, Proxy p)
      : handles(new Handles{add_ref(r), WeakObject<WebKitWebView>(view)}), origin(std::move(o)), proxy(std::move(p)) {}
  ~PendingRequest() {
    // GObjects are released on the main thread only; a request stranded elsewhere when the
    // loop has ended is left to the process's exit.
    if (!proxy.on_main_thread()) (void)handles.release();
  }
  PendingRequest(const PendingRequest&) = delete;
  PendingRequest& operator=(const PendingRequest&) = delete;

  void answer(const PageAnswer& answer) {
    if (!handles->view.lock()) return;  // the window and its page are gone
    finish_scheme_request(handles->request.get(), answer.resolved ? 200 : 400, "application/json", answer.json, &origin);
  }

  std::unique_ptr<Handles> handles;
  std::string origin;
  Proxy proxy;
};

Resolver resolver_for(const std::string& command, std::shared_ptr<PendingRequest> pending) {
  return Resolver(command, [pending = std::move(pending)](PageAnswer answer) mutable {
    std::shared_ptr<PendingRequest> owned = std::move(pending);
    if (!owned) return;
    if (owned->proxy.on_main_thread()) {
      owned->answer(answer);
      return;
    }
    // The last reference must go on the main thread too, so it travels with the task.
    Proxy proxy = owned->proxy;
    auto box = std::make_shared<std::shared_ptr<PendingRequest>>(std::move(owned));
    (void)proxy.post([box, answer = std::move(answer)] {
      (*box)->answer(answer);
      box->reset();
    });
  });
}

BridgeRequest describe(WebKitURISchemeRequest* request, const AppCore& core, WebKitWebView* view) {
  BridgeRequest out;
  if (const char* method = webkit_uri_scheme_request_get_http_method(request)) out.method = method;
  if (SoupMessageHeaders* headers = webkit_uri_scheme_request_get_http_headers(request)) {
    if (const char* origin = soup_message_headers_get_one(headers, "Origin")) out.origin = origin;
    // Viewed, not copied: admission looks at its size before decoding any of it. The body is
    // never touched (see kCallHeader).
    const std::string name(kCallHeader);
    if (const char* call = soup_message_headers_get_one(headers, name.c_str())) out.call = call;
  }
  if (const char* path = webkit_uri_scheme_request_get_path(request)) out.path = path;
  if (const std::string* label = view != nullptr ? core.label_of(view) : nullptr) out.label = *label;
  return out;
}

void dispatch(AppCore& core, const std::shared_ptr<AppCore>& owner, AdmittedCall admitted, WebKitURISchemeRequest* request,
              WebKitWebView* view, const std::string& label) {
  auto pending = std::make_shared<PendingRequest>(request, view, *admitted.caller.origin, core.proxy);
  PageCall call{admitted.command, std::move(admitted.arguments), WindowHandle(owner, label),
                std::move(admitted.caller), App(owner), resolver_for(admitted.command, std::move(pending))};
  if (is_event_command(call.command)) {
    serve_event_command(core, std::move(call));
    return;
  }
  bool handled = false;
  if (core.invoke) {
    try {
      handled = core.invoke(std::move(call));
    } catch (...) {
      handled = false;  // a throwing handler counts as not knowing the command
    }
  }
  if (!handled && call.resolver.pending()) {
    call.resolver.reject(rejection_text(Rejection::kUnknownCommand, call.command));
  }
}

void serve(WebKitURISchemeRequest* request, const std::shared_ptr<AppCore>& core) {
  WebKitWebView* view = webkit_uri_scheme_request_get_web_view(request);
  BridgeRequest described = describe(request, *core, view);
  auto admitted = admit_bridge_request(described, core->context.capability, kAssetOrigin);
  if (!admitted) {
    const BridgeRefusal& refusal = admitted.error();
    finish_scheme_request(request, static_cast<guint>(refusal.status), "application/json",
                          as_json_string(refusal.text), described.origin ? &*described.origin : nullptr);
    return;
  }
  dispatch(*core, core, std::move(admitted).value(), request, view, *described.label);
}

void on_bridge_request(WebKitURISchemeRequest* request, gpointer data) {
  auto core = static_cast<std::weak_ptr<AppCore>*>(data)->lock();
  try {
    if (core) {
      serve(request, core);
      return;
    }
  } catch (...) {
    // Only allocation can throw on the way in; the request must still end.
  }
  fail_scheme_request(request, "bridge unavailable");
}

}  // namespace

void register_bridge_scheme(const std::shared_ptr<AppCore>& core) {
  const std::string scheme(kBridgeScheme);
  webkit_web_context_register_uri_scheme(
      core->web_context, scheme.c_str(), &on_bridge_request, new std::weak_ptr<AppCore>(core),
      [](gpointer data) { delete static_cast<std::weak_ptr<AppCore>*>(data); });
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(core->web_context);
  // Secure, or an https page's fetch is blocked as mixed content; CORS-enabled, so that the
  // answer's Access-Control-Allow-Origin lets the calling page read it.
  webkit_security_manager_register_uri_scheme_as_secure(security, scheme.c_str());
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme.c_str());
}

}  // namespace shell
