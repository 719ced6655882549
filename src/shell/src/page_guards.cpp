// What WebKit would do by default for a page, and the shell does not: save downloads into the
// user's folders, and show a modal dialog for every print() or alert() a page asks for.

#include "page_guards.hpp"

#include <cstdio>
#include <optional>
#include <string_view>

#include "asset_paths.hpp"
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

struct DialogGuard {
  std::weak_ptr<AppCore> app;
  std::string label;
  DialogRepeatLimit script_dialogs;
  DialogRepeatLimit prints;
  bool printing = false;
};
using GuardRef = std::shared_ptr<DialogGuard>;

struct PrintTask {
  GuardRef guard;
  WebKitPrintOperation* operation;  // owned
  GtkWidget* window;                // owned
};

gboolean run_print_dialog(gpointer data) {
  auto* task = static_cast<PrintTask*>(data);
  webkit_print_operation_run_dialog(task->operation, GTK_WINDOW(task->window));
  task->guard->printing = false;
  task->guard->prints.ended(DialogRepeatLimit::Clock::now());
  g_object_unref(task->operation);
  g_object_unref(task->window);
  delete task;
  return G_SOURCE_REMOVE;
}

gboolean on_print(WebKitWebView*, WebKitPrintOperation* operation, gpointer data) {
  const GuardRef& guard = *static_cast<GuardRef*>(data);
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
  auto* task = new PrintTask{guard, WEBKIT_PRINT_OPERATION(g_object_ref(operation)),
                             GTK_WIDGET(g_object_ref(entry->window))};
  g_idle_add(run_print_dialog, task);
  return TRUE;
}

gboolean on_script_dialog(WebKitWebView*, WebKitScriptDialog* dialog, gpointer data) {
  const GuardRef& guard = *static_cast<GuardRef*>(data);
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
  g_signal_connect_data(core->web_context, "download-started", G_CALLBACK(on_download_started),
                        new std::weak_ptr<AppCore>(core),
                        [](gpointer data, GClosure*) { delete static_cast<std::weak_ptr<AppCore>*>(data); },
                        static_cast<GConnectFlags>(0));
}

void guard_page_dialogs(const std::shared_ptr<AppCore>& core, WebKitWebView* view, const std::string& label) {
  auto guard = std::make_shared<DialogGuard>();
  guard->app = core;
  guard->label = label;
  const auto release = [](gpointer data, GClosure*) { delete static_cast<GuardRef*>(data); };
  g_signal_connect_data(view, "print", G_CALLBACK(on_print), new GuardRef(guard), release,
                        static_cast<GConnectFlags>(0));
  g_signal_connect_data(view, "script-dialog", G_CALLBACK(on_script_dialog), new GuardRef(guard), release,
                        static_cast<GConnectFlags>(0));
}

}  // namespace shell
