#!/usr/bin/python3
"""Writes the import test's fixtures with real writers (python3-docx, python3-odf, python3-srt) plus a few
hostile files made by hand. Usage: make_import_fixtures.py DIR. Prints the SubRip cue times as JSON."""
import datetime
import io
import json
import os
import sys
import zipfile

import docx
import srt
from odf.opendocument import OpenDocumentText
from odf import text as odftext

out = sys.argv[1]
os.makedirs(out, exist_ok=True)


def path(name):
    return os.path.join(out, name)


# Word: a heading, runs split by formatting, an empty paragraph, a tab, a table cell.
d = docx.Document()
d.add_heading("开场白", level=1)
p = d.add_paragraph("大家好，")
p.add_run("欢迎").bold = True
p.add_run("来到本期视频。")
d.add_paragraph("")
d.add_paragraph("Second\tparagraph   with spaces.")
t = d.add_table(rows=1, cols=1)
t.cell(0, 0).text = "In a table"
d.save(path("talk.docx"))

# OpenDocument: heading, span, repeated spaces, an empty paragraph, a footnote that is not read aloud.
o = OpenDocumentText()
o.text.addElement(odftext.H(outlinelevel=1, text="Intro"))
para = odftext.P(text="Hello ")
para.addElement(odftext.Span(text="odt"))
para.addElement(odftext.S(c=3))
para.addText("world.")
note = odftext.Note(id="n1", noteclass="footnote")
note.addElement(odftext.NoteCitation(text="1"))
body = odftext.NoteBody()
body.addElement(odftext.P(text="A footnote"))
note.addElement(body)
para.addElement(note)
o.text.addElement(para)
o.text.addElement(odftext.P(text=""))
o.text.addElement(odftext.P(text="日本語の段落です。"))
o.save(path("notes.odt"))

# SubRip from the strict library.
subs = [
    srt.Subtitle(1, datetime.timedelta(seconds=1.25), datetime.timedelta(seconds=3.5), "Hello, <i>this</i> is\na take."),
    srt.Subtitle(2, datetime.timedelta(seconds=4), datetime.timedelta(seconds=6.125), "第二句字幕"),
    srt.Subtitle(3, datetime.timedelta(hours=1, seconds=2), datetime.timedelta(hours=1, seconds=3), "Late"),
]
with open(path("captions.srt"), "w", encoding="utf-8") as f:
    f.write(srt.compose(subs))

# Hostile and odd files, made by hand.
with open(path("broken-times.srt"), "w", encoding="utf-8") as f:
    f.write("1\n00:00:01,000 --> 00:00:xx,000\nFirst line\n\n2\n00:00:03,000 --> 00:00:04,000\nSecond line\n")
buffer = io.BytesIO()
with zipfile.ZipFile(buffer, "w", zipfile.ZIP_DEFLATED) as z:
    # 60 MB of paragraphs inflate from well under a megabyte.
    chunk = b"<w:p><w:r><w:t>" + b"a" * 1000 + b"</w:t></w:r></w:p>"
    z.writestr("word/document.xml", b'<w:document xmlns:w="http://schemas.openxmlformats.org/wordprocessingml/2006/main"><w:body>'
               + chunk * 60000 + b"</w:body></w:document>")
with open(path("bomb.docx"), "wb") as f:
    f.write(buffer.getvalue())
with open(path("talk.docx"), "rb") as f:
    whole = f.read()
with open(path("truncated.docx"), "wb") as f:
    f.write(whole[: len(whole) // 2])
with open(path("not-a-zip.docx"), "wb") as f:
    f.write(b"PK\x03\x04 this is not really a zip archive")
buffer = io.BytesIO()
with zipfile.ZipFile(buffer, "w") as z:
    z.writestr("word/other.xml", "<x/>")
with open(path("no-document.docx"), "wb") as f:
    f.write(buffer.getvalue())
buffer = io.BytesIO()
with zipfile.ZipFile(buffer, "w") as z:
    z.writestr("word/document.xml", '<w:document xmlns:w="http://schemas.openxmlformats.org/wordprocessingml/2006/main"><w:p><w:t>open')
with open(path("bad-xml.docx"), "wb") as f:
    f.write(buffer.getvalue())

print(json.dumps([[round(s.start.total_seconds() * 1000), round(s.end.total_seconds() * 1000)] for s in subs]))
