#!/usr/bin/python3
"""Parses SRT files with python3-srt in its strict mode and prints the cues as JSON.

Usage: srt_check.py FILE... -> one JSON list per file: [[start_ms, end_ms, index, text], ...]
Exits 1 with the parser's message when a file does not parse.
"""
import json
import sys

import srt

for path in sys.argv[1:]:
    with open(path, "rb") as f:
        raw = f.read()
    if raw.startswith(b"\xef\xbb\xbf"):
        sys.exit(f"{path}: byte-order mark")
    try:
        text = raw.decode("utf-8", errors="strict")
        subs = list(srt.parse(text, ignore_errors=False))
    except Exception as e:  # the parser's own error types and UnicodeDecodeError
        sys.exit(f"{path}: {type(e).__name__}: {e}")
    out = [[round(s.start.total_seconds() * 1000), round(s.end.total_seconds() * 1000), s.index, s.content]
           for s in subs]
    print(json.dumps(out, ensure_ascii=False))
