// The initialization script of every teralune shell window.
//
// The web view runs it at the start of every document of the window's top frame, before any
// script of the page, after a short prefix that sets window.__VD_PANEL_URL (and, in the main
// window, window.__VD_BOOT_LANG). It has two parts:
//
//  1. The speech bridge. Panel code written for the mobile shells posts vandik.tts.* messages to
//     window.parent; in a top-level window that is the window itself, so the bridge listens here
//     and answers them through the shell's native speech commands. The page needs no change.
//  2. The launcher scope guard. Applications under a path of the platform host sometimes send the
//     window to the host's root, which shows the launcher of the whole platform instead of the
//     panel; the guard sends the main window back to its start address.
//
// Neither part may ever break a page: every failure ends silently.
//
// The platform domain below is a build setting, written in when the program is built.
(function () {
  "use strict";

  var PLATFORM_DOMAIN = "@VANDIK_PLATFORM_DOMAIN@";

  // ---------------------------------------------------------------------------------------------
  // 1. Speech bridge

  var TEXT_LIMIT = 400;      // UTF-16 code units of the page's text; the shell cuts again
  var DEFAULT_LANG = "fa-IR";
  var DEFAULT_RATE = 1.0;
  var MESSAGE_PREFIX = "vandik.tts.";

  function installSpeechBridge() {
    // A second run in the same document (the script evaluated again) must not add a second
    // listener, or every message would be spoken twice.
    if (window.__VANDIK_DESKTOP_BRIDGE_INSTALLED__) return;
    window.__VANDIK_DESKTOP_BRIDGE_INSTALLED__ = true;
    window.__VANDIK_DESKTOP__ = true;

    // Whether native speech is there is asked once per document, and the answer stays.
    var probed = false;
    var available = false;

    // The shell's invoke function is looked up at each call, not now: the order of the window's
    // start-up scripts is then of no matter. A missing function, or one that throws, is a call
    // that gave no promise.
    function invoke(command, args) {
      try {
        var shell = window.__VANDIK_SHELL__;
        if (!shell || typeof shell.invoke !== "function") return null;
        var promise = shell.invoke(command, args);
        return promise && typeof promise.then === "function" ? promise : null;
      } catch (e) {
        return null;
      }
    }

    // For commands whose answer nobody reads: a rejection must not surface as an unhandled one.
    function fire(command, args) {
      var promise = invoke(command, args);
      if (promise) promise.then(null, function () {});
    }

    // Answers with the value known now to every caller after the first, even while the first
    // probe still waits: a message that arrives meanwhile is treated as "not available".
    function probe() {
      if (probed) return Promise.resolve(available);
      probed = true;
      var promise = invoke("tts_available", {});
      if (!promise) {
        available = false;
        return Promise.resolve(false);
      }
      return promise.then(
        function (value) {
          available = !!value;
          return available;
        },
        function () {
          available = false;
          return false;
        });
    }

    function endsWith(text, tail) {
      return text.length >= tail.length && text.slice(text.length - tail.length) === tail;
    }

    // Scheme and port are not looked at: a page of the platform on any port, or a local
    // development server, may drive the bridge.
    function isAcceptedSender(origin) {
      if (origin === location.origin) return true;
      var host;
      try {
        host = new URL(origin).hostname;
      } catch (e) {
        return false;  // the opaque origin "null" among them
      }
      return host === PLATFORM_DOMAIN || endsWith(host, "." + PLATFORM_DOMAIN) ||
          host === "localhost" || host === "127.0.0.1";
    }

    // The first TEXT_LIMIT code units, less the first half of a pair cut in two: a lone
    // surrogate cannot travel as text, and the shell would refuse the whole call.
    function cutText(text) {
      var cut = text.slice(0, TEXT_LIMIT);
      var last = cut.charCodeAt(cut.length - 1);
      return last >= 0xd800 && last <= 0xdbff ? cut.slice(0, -1) : cut;
    }

    function onSpeak(data) {
      var text = typeof data.text === "string" ? cutText(data.text) : "";
      text = text.trim();
      if (text === "") return;
      var lang = typeof data.lang === "string" ? data.lang : DEFAULT_LANG;
      var rate = typeof data.rate === "number" && data.rate > 0 && data.rate <= 2 ? data.rate : DEFAULT_RATE;
      // Without native speech the page, which never got a pong, keeps its own web speech.
      probe().then(function (ok) {
        if (ok) fire("tts_speak", {text: text, lang: lang, rate: rate});
      });
    }

    function onStop() {
      // A stop starts no probe: with nothing known to be speaking there is nothing to stop.
      if (available) fire("tts_stop", {});
    }

    function onPing(event) {
      var source = event.source || window;
      var target = event.origin === "null" ? "*" : event.origin;
      probe().then(function (ok) {
        if (!ok) return;
        try {
          source.postMessage({type: "vandik.tts.pong"}, target);
        } catch (e) {
          // The sender has gone, or its origin changed: nobody to answer.
        }
      });
    }

    function onMessage(event) {
      var data = event.data;
      if (data === null || typeof data !== "object") return;
      var type = data.type;
      if (typeof type !== "string" || type.indexOf(MESSAGE_PREFIX) !== 0) return;
      if (!isAcceptedSender(event.origin)) return;
      if (type === "vandik.tts.speak") onSpeak(data);
      else if (type === "vandik.tts.stop") onStop();
      else if (type === "vandik.tts.ping") onPing(event);
      // vandik.tts.pong (our own answer coming back) and any other type: nothing to do.
    }

    window.addEventListener("message", function (event) {
      try {
        onMessage(event);
      } catch (e) {
        // A message the bridge cannot read is not the bridge's.
      }
    });
  }

  // ---------------------------------------------------------------------------------------------
  // 2. Launcher scope guard

  // The platform's launcher page: the host's root and its aliases.
  var LAUNCHER_PATHS = ["", "/", "/index.html", "/index.htm", "/home"];
  // Sign-in and hand-off routes find their way back to the panel by themselves.
  var HANDOFF_KEYS = ["auth", "next", "redirect", "share", "vandik_sso", "signin", "login", "ticket"];
  // The platform's browser panel may open any address of the host.
  var EXEMPT_PANEL = "/app/browser";
  var BOUNCE_KEY = "vandik.scope.bounce";
  var BOUNCE_WINDOW_MS = 15000;
  var MAX_BOUNCES = 3;
  // Counted in the address only when session storage fails; fewer, as nothing expires them.
  var MAX_ADDRESS_BOUNCES = 2;

  function isLauncherPath(path) {
    return LAUNCHER_PATHS.indexOf(path) >= 0;
  }

  function hasHandoffKey(url) {
    for (var i = 0; i < HANDOFF_KEYS.length; i++) {
      if (url.searchParams.has(HANDOFF_KEYS[i])) return true;
    }
    return false;
  }

  // Where a window that started at `start` and now shows `here` (reached from `referrer`) must
  // go back to, or "" to leave it alone. Reads and changes nothing, so page code may call it.
  function scopeTarget(start, here, referrer) {
    try {
      var startUrl = new URL(String(start));
      var hereUrl = new URL(String(here));
      // Another host, scheme or port is not the guard's business.
      if (hereUrl.origin !== startUrl.origin) return "";
      var panel = /^\/app\/([^\/]+)/.exec(startUrl.pathname);
      if (!panel) return "";
      var ownPath = "/app/" + panel[1];
      if (ownPath === EXEMPT_PANEL) return "";
      var path = hereUrl.pathname;
      if (path === ownPath || path.indexOf(ownPath + "/") === 0) return "";
      if (hasHandoffKey(hereUrl)) return "";
      if (isLauncherPath(path)) return startUrl.href;
      // The launcher sends visitors of a shell on to another panel: a document that came from
      // the launcher belongs to it, whatever panel it names.
      if (referrer) {
        var from = new URL(String(referrer));
        if (from.origin === startUrl.origin && isLauncherPath(from.pathname)) return startUrl.href;
      }
      return "";
    } catch (e) {
      return "";
    }
  }

  function storedBounceCount(now) {
    var stored = window.sessionStorage.getItem(BOUNCE_KEY);
    if (!stored) return 0;
    var record = JSON.parse(stored);
    // A time in the future counts as recent.
    if (record && typeof record.t === "number" && now - record.t < BOUNCE_WINDOW_MS && typeof record.n === "number") {
      return record.n | 0;
    }
    return 0;
  }

  function addressBounceCount(here) {
    var found = /[?&]vdb=([0-9]+)/.exec(here);
    return found ? Number(found[1]) | 0 : 0;
  }

  function runScopeGuard() {
    try {
      if (window.__VD_SCOPE_GUARD__) return;
      window.__VD_SCOPE_GUARD__ = true;
      window.__vdScopeTarget = scopeTarget;
      if (window.top !== window) return;
      var start = window.__VD_PANEL_URL;
      if (typeof start !== "string" || start === "") return;
      var here = location.href;
      var referrer = "";
      try {
        referrer = document.referrer ? String(document.referrer) : "";
      } catch (e) {
        referrer = "";
      }
      var target = scopeTarget(start, here, referrer);
      if (!target) return;

      // The bounce record stops a loop with a launcher that sends the window straight back.
      var now = Date.now();
      try {
        var count = storedBounceCount(now);
        if (count >= MAX_BOUNCES) return;
        window.sessionStorage.setItem(BOUNCE_KEY, JSON.stringify({n: count + 1, t: now}));
      } catch (e) {
        var addressCount = addressBounceCount(here);
        if (addressCount >= MAX_ADDRESS_BOUNCES) return;
        var marked = new URL(target);
        marked.searchParams.set("vdb", String(addressCount + 1));
        try {
          location.replace(marked.href);
        } catch (e2) {
          // Navigation refused: the window stays where it is.
        }
        return;
      }
      // The launcher page leaves no history entry to come back to.
      location.replace(target);
    } catch (e) {
      // The guard never breaks a page.
    }
  }

  installSpeechBridge();
  runScopeGuard();
})();
