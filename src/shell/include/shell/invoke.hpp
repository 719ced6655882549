#pragma once
// Page calls: what a page's `window.__VANDIK_SHELL__.invoke(command, args)` becomes on the native
// side once the gate has let it through, and the resolver that answers it exactly once.

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "shell/app.hpp"
#include "shell/window.hpp"
#include "shell_appcontext/arguments.hpp"
#include "shell_appcontext/gate.hpp"

namespace shell {

// One answer to a page: a JSON result, or a rejection whose text reaches the page's promise as a
// JSON string.
struct PageAnswer {
  bool resolved = false;
  std::string json;  // serialised result, or the rejection text serialised as a JSON string
};

// Answers one page call, once. Move-only. The first answer wins and later ones do nothing; a
// resolver destroyed unanswered rejects the call with the "no answer" rejection. Answering
// after the page or its window has gone does nothing.
class Resolver {
 public:
  // `deliver` gets the one answer, on the answering thread. The window layer makes resolvers;
  // tests may too.
  Resolver(std::string command, std::function<void(PageAnswer)> deliver);
  Resolver(Resolver&& other) noexcept;
  Resolver& operator=(Resolver&& other) noexcept;
  Resolver(const Resolver&) = delete;
  Resolver& operator=(const Resolver&) = delete;
  ~Resolver();

  // Resolves the page's promise with `value`. Any thread; never blocks.
  void resolve(const nlohmann::json& value);
  // Rejects the page's promise with `text`. Any thread; never blocks.
  void reject(std::string_view text);
  // Rejects with an argument fault's text ("command C: invalid argument K: ..."). Any thread.
  void reject(const InvalidArgument& fault);

  // True until an answer has been given (or the resolver was moved from). Any thread.
  bool pending() const;

 private:
  struct State;
  std::unique_ptr<State> state_;
};

// A call that passed the gate. The caller's identity (window label, origin) comes from the
// window layer's own knowledge of the requesting web view, never from the page.
struct PageCall {
  std::string command;     // matched byte for byte by the handler
  CallArguments arguments;  // the page's JSON value or raw bytes
  WindowHandle window;      // the window whose web view made the call
  Caller caller;            // the calling frame as the gate judged it
  App app;                  // the running application (state, proxy, windows)
  Resolver resolver;        // answers the page once
};

// The window layer's own rejection texts (src/shell/README.md lists them).
enum class Rejection {
  kNotAllowed,      // the gate refused the caller, or the command is not granted at all
  kUnknownCommand,  // granted, but nothing serves it
  kNoAnswer,        // the handler took the call and dropped its resolver unanswered
  kMalformedCall,   // the request is not a well-formed page call (payload, JSON)
  kCallTooLarge,    // the payload is past the bridge's size limit
};

// The text of a rejection of `command`. Pure: any thread.
std::string rejection_text(Rejection rejection, std::string_view command);

// The text for a context value the handler needs but the layer cannot give (e.g. application
// state that was never registered): "command C: missing context: <what>". Pure: any thread.
std::string missing_context_text(std::string_view command, std::string_view what);

}  // namespace shell
