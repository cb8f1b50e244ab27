#!/usr/bin/env python3
"""Writes the seed corpora in fuzz/corpus/<target>/ from the unit tests'
cases (and the URL conformance data), one file per input, named by its
SHA-1 as libFuzzer names its own. Run from anywhere; safe to re-run."""
import hashlib
import json
import os
import re
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
CORPUS = os.path.join(ROOT, "fuzz", "corpus")


def read(path):
    with open(os.path.join(ROOT, path), encoding="utf-8") as f:
        return f.read()


def raw_strings(path):
    """The R"(...)" literals of a C++ file."""
    return re.findall(r'R"\((.*?)\)"', read(path), re.S)


def write(target, seeds):
    folder = os.path.join(CORPUS, target)
    os.makedirs(folder, exist_ok=True)
    count = 0
    for seed in seeds:
        data = seed.encode("utf-8", "surrogateescape") if isinstance(seed, str) else seed
        name = hashlib.sha1(data).hexdigest()
        with open(os.path.join(folder, name), "wb") as f:
            f.write(data)
        count += 1
    print(f"{target}: {count}", file=sys.stderr)


def request(method, url, headers, body=""):
    return "\n".join([method, url] + [f"{k}: {v}" for k, v in headers] + ["", body])


def ipc_request_seeds():
    base = [("Content-Type", "application/json"), ("Tolvane-Callback", "12"),
            ("Tolvane-Error", "+13"), ("Tolvane-Invoke-Key", "fuzz-key"),
            ("Origin", "http://tolvane.localhost")]
    remote = [(k, "https://app.nuvrel.fr" if k == "Origin" else v) for k, v in base]
    out = []
    for cmd in ["plugin%3Aapp%7Cversion", "plugin:app|name", "plugin%3Awindow%7Ctitle",
                "plugin:__TOLVANE_CHANNEL__|fetch", "plugin:nothing|x", "my_command",
                "plugin%3Aapp%7Cversion%7Cextra", "%FF%FE"]:
        url = "http://ipc.localhost/" + cmd
        out.append(request("POST", url, base, '{"a":1}'))
        out.append(request("POST", url, remote, ""))
    fetch = base + [("Tolvane-Channel-Id", "0")]
    out.append(request("POST", "http://ipc.localhost/plugin%3A__TOLVANE_CHANNEL__%7Cfetch", fetch))
    octet = [(k, "application/octet-stream" if k == "Content-Type" else v) for k, v in base]
    out.append(request("POST", "http://ipc.localhost/plugin%3Aapp%7Cversion", octet, "\x00\x01\xff"))
    for ctype in ["json", "application/json; =x", "Text/Plain; charset=utf-8",
                  'application/json; charset="utf\\"8"', "application/json;;"]:
        h = [(k, ctype if k == "Content-Type" else v) for k, v in base]
        out.append(request("POST", "http://ipc.localhost/plugin%3Aapp%7Cname", h, "{}"))
    for name, value in [("Tolvane-Callback", "-1"), ("Tolvane-Callback", "4294967296"),
                        ("Tolvane-Error", "1e3"), ("Origin", "null"), ("Origin", "/page"),
                        ("Tolvane-Invoke-Key", "k\x7f")]:
        h = [(k, value if k == name else v) for k, v in base]
        out.append(request("POST", "http://ipc.localhost/plugin%3Aapp%7Cname", h, "{}"))
    for method in ["OPTIONS", "GET", "PUT", "post", ""]:
        out.append(request(method, "http://ipc.localhost/plugin%3Aapp%7Cname", base, "{}"))
    out.append(request("POST", "http://ipc.localhost/plugin%3Aapp%7Cname", base, "{not json"))
    return out


def ipc_message_seeds():
    out = []
    for text in raw_strings("tests/unit/bridge/message_transport_test.cpp"):
        if not text.startswith("{"):
            continue
        for page in ["http://tolvane.localhost/", "https://app.nuvrel.fr/x"]:
            out.append(page + "\n" + text)
            out.append(page + "\n" + text.replace('"k"', '"fuzz-key"'))
    for cmd in ["plugin:app|version", "plugin:app|nothing", "plugin:__TOLVANE_CHANNEL__|fetch",
                "plugin:event|listen", "x" * 40]:
        msg = {"cmd": cmd, "callback": 1, "error": 2, "payload": {"a": [1, 2]},
               "options": {"headers": {"Tolvane-Channel-Id": "0"}},
               "__TOLVANE_INVOKE_KEY__": "fuzz-key"}
        out.append("http://tolvane.localhost/\n" + json.dumps(msg))
    out.append("not a url\n{}")
    out.append("http://tolvane.localhost/\n[1,2]")
    return out


def window_config_seeds():
    out = [t for t in raw_strings("tests/unit/context/window_config_test.cpp")
           if t.lstrip()[:1] in "{["]
    out += ["{}", "[]", '{"width": 1e400}', '{"backgroundColor": "#abc"}',
            '{"windowEffects": {"effects": ["mica"], "state": "active", "radius": 2, "color": [1,2,3]}}',
            '{"preventOverflow": {"width": 3, "height": 4}}', '{"dataStoreIdentifier": [' +
            ",".join(["1"] * 16) + "]}"]
    return out


def url_seeds():
    data = json.loads(read("../shared/conformance/wpt-url/urltestdata.json"))
    out = []
    for case in data:
        if not isinstance(case, dict) or "input" not in case:
            continue
        if case.get("base"):
            out.append(case["base"] + "\n" + case["input"])
        else:
            out.append(case["input"])
    return out


def asset_seeds():
    text = read("tests/unit/assets/asset_scheme_test.cpp")
    out = sorted(set(re.findall(r'"((?:tolvane://|http://tolvane)[^"]*)"', text)))
    for path in ["/%", "/%C3", "/%00index.html", "/..%2F..%2Fetc%2Fpasswd", "/\\\\server\\share",
                 "/C:\\Windows", "/" + "../" * 20, "/////", "/index.html?x#y"]:
        out.append("tolvane://localhost" + path)
        out.append("http://tolvane.localhost" + path)
    out.append("default-src 'self'; script-src 'self' 'nonce-1'; ; img-src *")
    return out


def commands_seeds():
    lines = [
        'app|version {}', 'app|bundle_type {}', 'app|name null',
        'event|listen {"event":"a","target":{"kind":"Any"},"handler":77}',
        'event|emit {"event":"a","payload":{"x":[1,"\\u00e9"]}}',
        'event|emit_to {"target":{"kind":"WebviewWindow","label":"main"},"event":"a","payload":1}',
        'event|unlisten {"event":"a","eventId":0}',
        'image|new {"rgba":[1,2,3,4],"width":1,"height":1}', 'image|size {"rid":1}',
        'image|rgba {"rid":1}', 'resources|close {"rid":1}',
        'path|resolve_directory {"directory":14,"path":"a/b"}',
        'path|join {"paths":["a","../b","/c"]}', 'path|resolve {"paths":["x","y"]}',
        'path|normalize {"path":"/a/./b/../c"}', 'path|basename {"path":"/a/b.txt","ext":".txt"}',
        'path|dirname {"path":"/"}', 'path|extname {"path":"a.b.c"}',
        'path|is_absolute {"path":"/x"}',
        'window|title {"label":"main"}', 'window|inner_size {"label":"main"}',
        'window|monitor_from_point {"x":10.5,"y":-3}', 'window|available_monitors {}',
        'window|cursor_position {}', 'window|get_all_windows {}', 'window|theme {"label":"nope"}',
        'window|internal_toggle_maximize {"label":"main"}',
        'webview|get_all_webviews {}', 'webview|webview_position {"label":"main"}',
        'webview|webview_size {"label":"main"}',
        '__TOLVANE_CHANNEL__|fetch 0',
    ]
    out = list(lines)
    # A few sessions that build state: listen then emit, new image then read it.
    out.append("\n".join(lines[3:7]))
    out.append("\n".join(lines[7:11]))
    return out


def main():
    write("ipc_request", ipc_request_seeds())
    write("ipc_message", ipc_message_seeds())
    write("window_config", window_config_seeds())
    write("url", url_seeds())
    write("asset", asset_seeds())
    write("commands", commands_seeds())


if __name__ == "__main__":
    main()
