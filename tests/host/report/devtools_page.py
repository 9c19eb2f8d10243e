"""Drives one headless Chromium through its DevTools protocol (a minimal websocket client of the
standard library): pages loaded in turn, optionally with scripts disabled, their console
messages, DOM, evaluated checks and screenshots."""
import base64
import json
import os
import re
import socket
import struct
import subprocess
import threading
import urllib.request


class DevToolsError(Exception):
    pass


class WebSocket:
    """Text frames over one connection; client frames are masked as the protocol requires."""

    def __init__(self, url):
        match = re.match(r"ws://([^:/]+):(\d+)(/.*)", url)
        if not match:
            raise DevToolsError("unexpected DevTools address " + url)
        self.socket = socket.create_connection((match.group(1), int(match.group(2))), timeout=60)
        key = base64.b64encode(os.urandom(16)).decode()
        self.socket.sendall(("GET %s HTTP/1.1\r\nHost: %s:%s\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
                             "Sec-WebSocket-Key: %s\r\nSec-WebSocket-Version: 13\r\n\r\n"
                             % (match.group(3), match.group(1), match.group(2), key)).encode())
        response = b""
        while b"\r\n\r\n" not in response:
            chunk = self.socket.recv(4096)
            if not chunk:
                raise DevToolsError("the DevTools connection closed during its handshake")
            response += chunk
        if b" 101 " not in response.split(b"\r\n")[0]:
            raise DevToolsError("DevTools refused the websocket: " + response.split(b"\r\n")[0].decode())
        self.buffer = response.split(b"\r\n\r\n", 1)[1]

    def send(self, text):
        payload = text.encode()
        head = bytes([0x81])
        if len(payload) < 126:
            head += bytes([0x80 | len(payload)])
        elif len(payload) < 65536:
            head += bytes([0x80 | 126]) + struct.pack(">H", len(payload))
        else:
            head += bytes([0x80 | 127]) + struct.pack(">Q", len(payload))
        mask = os.urandom(4)
        self.socket.sendall(head + mask + bytes(b ^ mask[i % 4] for i, b in enumerate(payload)))

    def _read(self, count):
        while len(self.buffer) < count:
            chunk = self.socket.recv(1 << 16)
            if not chunk:
                raise DevToolsError("the DevTools connection closed")
            self.buffer += chunk
        data, self.buffer = self.buffer[:count], self.buffer[count:]
        return data

    def receive(self):
        message = b""
        while True:
            first, second = self._read(2)
            length = second & 0x7F
            if length == 126:
                length = struct.unpack(">H", self._read(2))[0]
            elif length == 127:
                length = struct.unpack(">Q", self._read(8))[0]
            message += self._read(length)
            if first & 0x80:
                return message.decode()


class Page:
    def __init__(self, url):
        self.ws = WebSocket(url)
        self.next_id = 0
        self.events = []

    def call(self, method, **params):
        self.next_id += 1
        self.ws.send(json.dumps({"id": self.next_id, "method": method, "params": params}))
        while True:
            message = json.loads(self.ws.receive())
            if message.get("id") == self.next_id:
                if "error" in message:
                    raise DevToolsError("%s: %s" % (method, message["error"]))
                return message.get("result", {})
            self.events.append(message)

    def wait_for(self, method):
        while not any(event.get("method") == method for event in self.events):
            self.events.append(json.loads(self.ws.receive()))


def console_messages(events):
    texts = []
    for event in events:
        method, params = event.get("method"), event.get("params", {})
        if method == "Runtime.consoleAPICalled":
            texts.append("console.%s: %s" % (params.get("type"), [a.get("value") for a in params.get("args", [])]))
        elif method == "Runtime.exceptionThrown":
            texts.append("exception: %s" % params.get("exceptionDetails", {}).get("text"))
        elif method == "Log.entryAdded":
            entry = params.get("entry", {})
            texts.append("%s: %s" % (entry.get("level"), entry.get("text")))
    return texts


class Browser:
    """One headless Chromium for several pages in turn: each opened at a viewport of the given
    size, with scripts on or off, then evaluated, screenshot or read."""

    def __init__(self, command):
        self.process = subprocess.Popen(command + ["--remote-debugging-port=0", "about:blank"],
                                        stderr=subprocess.PIPE, stdout=subprocess.DEVNULL, text=True)
        try:
            address = None
            for line in self.process.stderr:
                match = re.search(r"DevTools listening on ws://([^/]+)/", line)
                if match:
                    address = match.group(1)
                    break
            if address is None:
                raise DevToolsError("chromium did not open its DevTools port")
            # Its log goes on; read it away so that a full pipe never stops the browser.
            threading.Thread(target=self.process.stderr.read, daemon=True).start()
            with urllib.request.urlopen("http://%s/json/list" % address, timeout=30) as answer:
                targets = json.load(answer)
            self.page = Page(next(t for t in targets if t.get("type") == "page")["webSocketDebuggerUrl"])
            for method in ("Runtime.enable", "Log.enable", "Page.enable"):
                self.page.call(method)
        except Exception:
            self.close()
            raise

    def open(self, page_url, scripts, width=1280, height=800):
        """Loads the page; returns every console message on the way."""
        self.page.events = []
        self.page.call("Emulation.setDeviceMetricsOverride", width=width, height=height, deviceScaleFactor=1,
                       mobile=False)
        self.page.call("Emulation.setScriptExecutionDisabled", value=not scripts)
        self.page.call("Page.navigate", url=page_url)
        self.page.wait_for("Page.loadEventFired")
        return console_messages(self.page.events)

    def html(self):
        root = self.page.call("DOM.getDocument", depth=-1)["root"]
        return self.page.call("DOM.getOuterHTML", nodeId=root["nodeId"])["outerHTML"]

    def evaluate(self, expression):
        """The JSON value of a JavaScript expression in the page (which may have scripts off)."""
        answer = self.page.call("Runtime.evaluate", expression=expression, returnByValue=True)
        if "exceptionDetails" in answer:
            raise DevToolsError("the page's check failed: %s" % answer["exceptionDetails"])
        return answer["result"].get("value")

    def screenshot(self, target):
        """A PNG of the viewport."""
        data = self.page.call("Page.captureScreenshot", format="png")["data"]
        with open(target, "wb") as file:
            file.write(base64.b64decode(data))

    def close(self):
        self.process.kill()
        self.process.wait()
