"""Drives a page of the shell through WebKit's own remote inspector (WEBKIT_INSPECTOR_HTTP_SERVER), for
pages that have no script of their own, such as the embedded placeholder page."""
import json
import re
import sys
import urllib.request

import e2e

try:
    import websocket
except ImportError:  # Debian's python3-websocket, under an interpreter that is not Debian's
    sys.path.append("/usr/lib/python3/dist-packages")
    import websocket

INSPECTOR = "127.0.0.1:9222"
PLACEHOLDER = "vandik-app://localhost/index.html"


class PageInspector:
    """Evaluates script in the main window's page through the inspector's page target."""

    def __init__(self, shell):
        def listing():
            try:
                with urllib.request.urlopen("http://%s/" % INSPECTOR, timeout=2) as r:
                    return re.search(r"/socket/\d+/\d+/WebPage", r.read().decode()) and r
            except OSError:
                if shell.popen.poll() is not None:
                    raise AssertionError("the shell ended early: %s" % shell.stderr())
                return None
        e2e.wait_for(listing, 30, what="the inspector's target list")
        with urllib.request.urlopen("http://%s/" % INSPECTOR, timeout=5) as r:
            socket_path = re.search(r"/socket/\d+/\d+/WebPage", r.read().decode()).group(0)
        self.ws = websocket.create_connection("ws://%s%s" % (INSPECTOR, socket_path), timeout=10)
        self.target = None
        while self.target is None:
            message = json.loads(self.ws.recv())
            if message.get("method") == "Target.targetCreated":
                self.target = message["params"]["targetInfo"]["targetId"]
        self.next_id = 1

    def evaluate(self, expression):
        self.next_id += 1
        inner = {"id": self.next_id, "method": "Runtime.evaluate",
                 "params": {"expression": expression, "returnByValue": True}}
        self.ws.send(json.dumps({"id": self.next_id, "method": "Target.sendMessageToTarget",
                                 "params": {"targetId": self.target, "message": json.dumps(inner)}}))
        while True:
            message = json.loads(self.ws.recv())
            if message.get("method") != "Target.dispatchMessageFromTarget":
                continue
            reply = json.loads(message["params"]["message"])
            if reply.get("id") == self.next_id:
                result = reply["result"]
                if result.get("wasThrown"):
                    raise AssertionError("the page threw: %s" % result)
                return result["result"].get("value")

    def close(self):
        self.ws.close()
