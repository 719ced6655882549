// What WebKit would do by default for a page, and the shell does not: save downloads into the
// user's folders, and show a modal dialog for every print() or alert() a page asks for.

#include "page_guards.hpp"

#include <cstdio>
#include <optional>
#include <string_view>

#include "asset_paths.hpp"
#include "handles.hpp"
#include "page_guards_policy.hpp"

namespace shell {
namespace {

void write_line(const std::string* label, const char* what) {
  if (label != nullptr) {
    std::fprintf(stderr, "[shell] window \"%s\": %s\n", label->c_str(), what);
  } else {
    std::fprintf(stderr, "[shell] %s\n", what);
  }
}

gboolean on_decide_destination(WebKitDownload*, gchar*, gpointer) {
  // Taken as decided, with no destination: nothing is created.
  return TRUE;
}

void on_download_started(WebKitWebContext*, WebKitDownload* download, gpointer data) {
  // WebKit's default would save it under the suggested name into the download folder or HOME,
  // replacing (or, when that fails, removing) a file of that name; any frame can start one.
  g_signal_connect(download, "decide-destination", G_CALLBACK(on_decide_destination), nullptr);
  webkit_download_cancel(download);
  auto core = static_cast<std::weak_ptr<AppCore>*>(data)->lock();
  WebKitWebView* view = webkit_download_get_web_view(download);
  write_line(core && view != nullptr ? core->label_of(view) : nullptr, "download refused");
}

struct DialogGuard : std::enable_shared_from_this<DialogGuard> {
  std::weak_ptr<AppCore> app;
  std::string label;
  DialogRepeatLimit script_dialogs;
  DialogRepeatLimit prints;
  bool printing = false;
};

struct PrintTask {
  std::shared_ptr<DialogGuard> guard;
  Object<WebKitPrintOperation> operation;
  Object<GtkWidget> window;
};

gboolean run_print_dialog(gpointer data) {
  auto* task = static_cast<PrintTask*>(data);
  webkit_print_operation_run_dialog(task->operation.get(), GTK_WINDOW(task->window.get()));
  task->guard->printing = false;
  task->guard->prints.ended(DialogRepeatLimit::Clock::now());
  return G_SOURCE_REMOVE;
}

gboolean on_print(WebKitWebView*, WebKitPrintOperation* operation, gpointer data) {
  auto* guard = static_cast<DialogGuard*>(data);
  auto core = guard->app.lock();
  WindowEntry* entry = core ? core->find_window(guard->label) : nullptr;
  const std::optional<std::string_view> document =
      entry != nullptr && entry->document_uri ? std::optional<std::string_view>(*entry->document_uri) : std::nullopt;
  // WebKit does not say which frame asks: the window's own document stands for all of them.
  const bool own = entry != nullptr && is_own_document(core->context.capability, guard->label, document, kAssetOrigin);
  if (!own || guard->printing || !guard->prints.admit(DialogRepeatLimit::Clock::now())) {
    write_line(&guard->label, "print refused");
    return TRUE;
  }
  guard->printing = true;
  // Shown once this signal has returned: the page's process, every frame of the panel with it,
  // waits for the signal's answer, so a dialog run in here would freeze the page while it is open.
  // The guard lives as long as the view's connections; the task keeps it for when they have gone.
  auto* task = new PrintTask{guard->shared_from_this(), add_ref(operation), add_ref(entry->window)};
  g_idle_add_full(G_PRIORITY_DEFAULT_IDLE, run_print_dialog, task,
                  [](gpointer data) { delete static_cast<PrintTask*>(data); });
  return TRUE;
}

gboolean on_script_dialog(WebKitWebView*, WebKitScriptDialog* dialog, gpointer data) {
  auto* guard = static_cast<DialogGuard*>(data);
  // The page's process waits while a dialog is open, the panel's own frames with it. WebKit does
  // not say which frame asks, so repetition alone decides.
  if (guard->script_dialogs.admit(DialogRepeatLimit::Clock::now())) return FALSE;  // WebKit shows it
  // Dismissed: alert closed, confirm false, prompt null; a page being left is let go.
  if (webkit_script_dialog_get_dialog_type(dialog) == WEBKIT_SCRIPT_DIALOG_BEFORE_UNLOAD_CONFIRM) {
    webkit_script_dialog_confirm_set_confirmed(dialog, TRUE);
  }
  write_line(&guard->label, "script dialog dismissed");
  return TRUE;
}

}  // namespace

void refuse_downloads(const std::shared_ptr<AppCore>& core) {
  connect_watch(core->web_context, "download-started", G_CALLBACK(on_download_started),
                std::make_shared<std::weak_ptr<AppCore>>(core));
}

void guard_page_dialogs(const std::shared_ptr<AppCore>& core, WebKitWebView* view, const std::string& label) {
  auto guard = std::make_shared<DialogGuard>();
  guard->app = core;
  guard->label = label;
  connect_watch(view, "print", G_CALLBACK(on_print), guard);
  connect_watch(view, "script-dialog", G_CALLBACK(on_script_dialog), guard);
}

}  // namespace shell
