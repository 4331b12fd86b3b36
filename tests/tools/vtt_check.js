// Parses WebVTT files with the W3C validator's parser and prints the cues as JSON.
// Usage: node vtt_check.js NODE_MODULES_DIR FILE...
// -> one JSON object per file: {"errors": [...], "cues": [[start_ms, end_ms, text], ...]}
'use strict';
const fs = require('fs');
const path = require('path');
const { WebVTTParser } = require(path.join(process.argv[2], 'webvtt-parser'));

for (const file of process.argv.slice(3)) {
    const raw = fs.readFileSync(file);
    const text = new TextDecoder('utf-8', { fatal: true }).decode(raw);
    const tree = new WebVTTParser().parse(text, 'subtitles');
    const cues = tree.cues.map(c => [Math.round(c.startTime * 1000), Math.round(c.endTime * 1000), c.text]);
    const bom = raw.length >= 3 && raw[0] === 0xef && raw[1] === 0xbb && raw[2] === 0xbf;
    const errors = tree.errors.map(e => `line ${e.line}: ${e.message}`);
    if (bom)
        errors.push('byte-order mark');
    console.log(JSON.stringify({ errors, cues }));
}
