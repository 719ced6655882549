// window.__VANDIK_SHELL__: the page side of the shell's bridge. Installed at document start in
// every shell window, before any other script, so the fetch it keeps is the browser's own.
(function () {
  'use strict';
  if (window.__VANDIK_SHELL__) return;
  var send = window.fetch.bind(window);
  var stringify = JSON.stringify;
  var parse = JSON.parse;
  var base = 'vandik-ipc://localhost/';
  var handlers = new Map();
  var nextId = 1;

  function body(args) {
    // One tag byte says how to read the rest: 'B' raw bytes, 'J' JSON text.
    if (args instanceof ArrayBuffer || ArrayBuffer.isView(args)) {
      var view = args instanceof ArrayBuffer ? new Uint8Array(args)
                                             : new Uint8Array(args.buffer, args.byteOffset, args.byteLength);
      var out = new Uint8Array(view.byteLength + 1);
      out[0] = 0x42;
      out.set(view, 1);
      return out;
    }
    return 'J' + stringify(args === undefined ? {} : args);
  }

  function invoke(command, args) {
    var payload;
    try {
      payload = body(args);
    } catch (e) {
      return Promise.reject(String(e));
    }
    return send(base + encodeURIComponent(String(command)), {method: 'POST', body: payload, cache: 'no-store'})
      .then(function (response) {
        return response.text().then(function (text) {
          var value = parse(text);
          if (!response.ok) throw value;
          return value;
        });
      });
  }

  function listen(event, handler) {
    if (typeof handler !== 'function') return Promise.reject('listen: the handler is not a function');
    var id = nextId++;
    handlers.set(id, {event: String(event), handler: handler});
    return invoke('plugin:event|listen', {event: String(event), handler: id}).then(function () {
      return function unlisten() {
        if (!handlers.delete(id)) return Promise.resolve();
        return invoke('plugin:event|unlisten', {event: String(event), eventId: id}).catch(function () {});
      };
    }, function (error) {
      handlers.delete(id);
      throw error;
    });
  }

  // Called by the shell with the ids this document registered for the event.
  function deliver(event, payload, ids) {
    for (var i = 0; i < ids.length; i++) {
      var entry = handlers.get(ids[i]);
      if (!entry || entry.event !== event) continue;
      try {
        entry.handler({event: event, id: ids[i], payload: payload});
      } catch (e) {
        setTimeout(function () { throw e; });
      }
    }
  }

  Object.defineProperty(window, '__VANDIK_SHELL__', {
    value: Object.freeze({invoke: invoke, listen: listen, __emit: deliver}),
    writable: false, enumerable: false, configurable: false
  });
})();
