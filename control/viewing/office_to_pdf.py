#!/usr/bin/python3
"""Resident office-to-PDF converter of the control.

Usage: office_to_pdf.py <soffice.bin> <profile folder>

Starts one headless LibreOffice with its own profile, connects to it over a private pipe and
then converts one file per request line on standard input: "<input path>\t<output pdf path>".
Each request is answered by one line: "ok" or "error <reason>". Ends with its input, taking
LibreOffice with it.
"""
import os
import subprocess
import sys
import time

import uno
from com.sun.star.beans import PropertyValue
from com.sun.star.connection import NoConnectException

FILTERS = [
    ("com.sun.star.text.TextDocument", "writer_pdf_Export"),
    ("com.sun.star.sheet.SpreadsheetDocument", "calc_pdf_Export"),
    ("com.sun.star.presentation.PresentationDocument", "impress_pdf_Export"),
    ("com.sun.star.drawing.DrawingDocument", "draw_pdf_Export"),
]

PLAIN_TEXT = (".txt", ".csv")


def prop(name, value):
    p = PropertyValue()
    p.Name = name
    p.Value = value
    return p


def start_office(soffice, profile, pipe):
    args = [soffice, "-env:UserInstallation=" + uno.systemPathToFileUrl(profile), "--headless",
            "--invisible", "--norestore", "--nologo", "--nodefault", "--nolockcheck",
            "--accept=pipe,name=%s;urp;" % pipe]
    # A new profile makes LibreOffice stop once with 81 after writing it; start it again then.
    for _ in range(3):
        office = subprocess.Popen(args, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                  stderr=subprocess.DEVNULL)
        try:
            if office.wait(timeout=1) == 81:
                continue
            raise RuntimeError("LibreOffice stopped at start")
        except subprocess.TimeoutExpired:
            return office
    raise RuntimeError("LibreOffice keeps asking to restart")


def connect(office, pipe):
    local = uno.getComponentContext()
    resolver = local.ServiceManager.createInstanceWithContext("com.sun.star.bridge.UnoUrlResolver", local)
    deadline = time.monotonic() + 60
    while True:
        try:
            ctx = resolver.resolve("uno:pipe,name=%s;urp;StarOffice.ComponentContext" % pipe)
            return ctx.ServiceManager.createInstanceWithContext("com.sun.star.frame.Desktop", ctx)
        except NoConnectException:
            if office.poll() is not None or time.monotonic() > deadline:
                raise RuntimeError("LibreOffice does not answer")
            time.sleep(0.05)


def convert(desktop, source, target):
    if not os.path.isfile(source):
        return "error the file does not exist"
    doc = desktop.loadComponentFromURL(uno.systemPathToFileUrl(source), "_blank", 0,
                                       (prop("Hidden", True), prop("ReadOnly", True)))
    if doc is None:
        return "error no converter opens the file"
    try:
        # Anything unknown opens as plain text; only text files are shown that way.
        import_filter = next((a.Value for a in doc.getArgs() if a.Name == "FilterName"), "")
        if import_filter.startswith("Text") and not source.lower().endswith(PLAIN_TEXT):
            return "error no converter opens the file (%s)" % (import_filter or "unknown type")
        for service, pdf_filter in FILTERS:
            if doc.supportsService(service):
                doc.storeToURL(uno.systemPathToFileUrl(target), (prop("FilterName", pdf_filter),))
                return "ok"
        return "error no converter opens the file"
    finally:
        doc.close(True)


def main():
    soffice, profile = sys.argv[1], sys.argv[2]
    pipe = "vellum_office_%d" % os.getpid()
    office = start_office(soffice, profile, pipe)
    try:
        desktop = connect(office, pipe)
        print("ready", flush=True)
        for line in sys.stdin:
            source, _, target = line.rstrip("\n").partition("\t")
            try:
                answer = convert(desktop, source, target)
            except Exception as e:  # a document LibreOffice fails on ends this request only
                answer = "error " + str(e).replace("\n", " ")
            print(answer, flush=True)
    finally:
        try:
            desktop.terminate()
        except Exception:
            pass
        try:
            office.wait(timeout=10)
        except subprocess.TimeoutExpired:
            office.kill()


if __name__ == "__main__":
    try:
        main()
    except RuntimeError as e:
        print("error " + str(e), flush=True)
        sys.exit(1)
