// The yardstick of the second-window benchmark: a bare WebKitGTK program that, once its first
// window has loaded, opens one second window after another on the same web context.
// Usage: bench_bare_second_window <first address> <second address> <runs>. For each run it writes
// "open <run> <epoch ms>" to stdout as it starts building the window, and closes the window once
// its page has loaded; the page itself reports when its load event came.

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

struct Bench {
  std::string second;
  int runs = 0;
  int run = 0;
  GtkWidget* window = nullptr;
};

gboolean open_next(gpointer data);

gboolean close_second(gpointer data) {
  auto* bench = static_cast<Bench*>(data);
  gtk_widget_destroy(bench->window);
  bench->window = nullptr;
  if (bench->run < bench->runs) {
    g_timeout_add(500, &open_next, bench);
  } else {
    gtk_main_quit();
  }
  return G_SOURCE_REMOVE;
}

void on_second_loaded(WebKitWebView*, WebKitLoadEvent event, gpointer data) {
  if (event == WEBKIT_LOAD_FINISHED) g_timeout_add(300, &close_second, data);
}

gboolean open_next(gpointer data) {
  auto* bench = static_cast<Bench*>(data);
  ++bench->run;
  std::printf("open %d %.3f\n", bench->run, static_cast<double>(g_get_real_time()) / 1000.0);
  std::fflush(stdout);
  // As the shell builds a second window: a toplevel of 1280 x 800 with one view, focused.
  bench->window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(bench->window), "second");
  gtk_window_set_default_size(GTK_WINDOW(bench->window), 1280, 800);
  GtkWidget* view = webkit_web_view_new();
  gtk_container_add(GTK_CONTAINER(bench->window), view);
  g_signal_connect(view, "load-changed", G_CALLBACK(on_second_loaded), bench);
  const std::string address = bench->second + "&run=" + std::to_string(bench->run);
  webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), address.c_str());
  gtk_widget_show_all(bench->window);
  gtk_window_present(GTK_WINDOW(bench->window));
  return G_SOURCE_REMOVE;
}

void on_first_loaded(WebKitWebView* view, WebKitLoadEvent event, gpointer data) {
  if (event != WEBKIT_LOAD_FINISHED) return;
  g_signal_handlers_disconnect_by_func(view, reinterpret_cast<gpointer>(&on_first_loaded), data);
  g_timeout_add(500, &open_next, data);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fputs("usage: bench_bare_second_window <first address> <second address> <runs>\n", stderr);
    return 2;
  }
  gtk_init(&argc, &argv);
  Bench bench{argv[2], std::atoi(argv[3])};
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_default_size(GTK_WINDOW(window), 1280, 800);
  GtkWidget* view = webkit_web_view_new();
  gtk_container_add(GTK_CONTAINER(window), view);
  g_signal_connect(view, "load-changed", G_CALLBACK(on_first_loaded), &bench);
  webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), argv[1]);
  gtk_widget_show_all(window);
  gtk_main();
  return 0;
}
