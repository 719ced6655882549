// window.__VANDIK_SHELL__: the page side of the shell's bridge. Installed at document start in
// every shell window, before any other script, so the fetch it keeps is the browser's own.
(function () {
  'use strict';
  if (window.__VANDIK_SHELL__) return;
  var send = window.fetch.bind(window);
  var stringify = JSON.stringify;
  var parse = JSON.parse;
  var escape = encodeURIComponent;
  var replace = String.prototype.replace;
  // What a header cannot carry as it is, and '%' itself; JSON's own punctuation stays as it is.
  var unsafe = /[%\u0000-\u001f\u007f-\u{10ffff}]/gu;
  var toBase64 = window.btoa.bind(window);
  var fromCharCode = String.fromCharCode;
  var base = 'vandik-ipc://localhost/';
  var handlers = new Map();
  var nextId = 1;

  // The call travels in a request header, never in the body, which the shell does not read.
  // One tag says how to read the rest: 'B' raw bytes in base64, 'J' JSON text with every '%',
  // control and non-ASCII character percent-encoded as UTF-8.
  function payload(args) {
    if (args instanceof ArrayBuffer || ArrayBuffer.isView(args)) {
      var view = args instanceof ArrayBuffer ? new Uint8Array(args)
                                             : new Uint8Array(args.buffer, args.byteOffset, args.byteLength);
      var binary = '';
      for (var i = 0; i < view.length; i += 0x8000) {
        binary += fromCharCode.apply(null, view.subarray(i, i + 0x8000));
      }
      return 'B' + toBase64(binary);
    }
    return 'J' + replace.call(stringify(args === undefined ? {} : args), unsafe, escape);
  }

  function invoke(command, args) {
    var call, address;
    try {
      call = payload(args);
      address = base + escape(String(command));
    } catch (e) {
      // Never throw into the caller: a name or value that cannot be sent is a rejection.
      return Promise.reject(String(e));
    }
    return send(address, {method: 'POST', headers: {'Vandik-Call': call}, cache: 'no-store'})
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
