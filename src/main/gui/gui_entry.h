#pragma once
// The one entry point of the windowed shell's library, opened with dlopen() after the flag scan
// so that the one-shot modes never load GTK or WebKit.

#ifdef __cplusplus
extern "C" {
#endif

#define VANDIK_GUI_ABI 1

struct VandikGuiStart {
  unsigned abi;               // VANDIK_GUI_ABI
  const char* display_name;   // UTF-8; copied by the callee
  const char* start_address;  // lives for the rest of the process
};

// Runs the windowed shell on the calling (main) thread; blocks until the main loop ends and
// gives the process's exit status. Fatal start-up errors end the process inside.
typedef int (*VandikGuiRun)(const struct VandikGuiStart* start);

#define VANDIK_GUI_RUN_SYMBOL "vandik_gui_run"

#ifdef __cplusplus
}
#endif
