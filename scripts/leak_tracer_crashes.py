#!/usr/bin/env python3
"""Reads what a failed ctest run left: its console output and its JUnit file.

Prints the names of the failed tests, one a line, when every failure is only a crash of the
leak checker's tracer: the test's own checks passed, the program printed "Tracer caught signal"
and "LeakSanitizer has encountered a fatal error", and nothing else went wrong. Exits 1
when any failure is anything else.

usage: leak_tracer_crashes.py CONSOLE_LOG JUNIT_XML
"""
import re
import sys
import xml.etree.ElementTree as ET

TRACER_CRASH = ("Tracer caught signal", "LeakSanitizer has encountered a fatal error")
PASSED = "[  PASSED  ] 1 test."
# Any of these is a fault of the test or of the code: a failed check, a sanitizer report, a
# leak report, output cut short.
REAL = (
    "[  FAILED  ]",
    "ERROR: AddressSanitizer",
    "ERROR: LeakSanitizer",
    "runtime error:",
    "SUMMARY: ",
    "This part of the test output was removed",
)


def failed_tests(console):
    """(name, reason) of each line of ctest's closing list of failed tests."""
    lines = console.splitlines()
    try:
        start = lines.index("The following tests FAILED:")
    except ValueError:
        return []
    failed = []
    for line in lines[start + 1:]:
        match = re.match(r"^\s+\d+ - (\S+) \((.+)\)", line)
        if not match:
            break
        failed.append((match.group(1), match.group(2)))
    return failed


def why_not(reason, output):
    """Why a failure is not only a crash of the tracer; None when it is."""
    if reason != "Failed":
        return reason
    if output is None:
        return "no output recorded"
    for text in TRACER_CRASH:
        if text not in output:
            return "no tracer crash"
    if PASSED not in output:
        return "its checks did not pass"
    for text in REAL:
        if text in output:
            return '"' + text.strip() + '"'
    return None


def main(argv):
    if len(argv) != 3:
        print("usage: leak_tracer_crashes.py CONSOLE_LOG JUNIT_XML", file=sys.stderr)
        return 2
    with open(argv[1], encoding="utf-8", errors="replace") as f:
        failed = failed_tests(f.read())
    if not failed:
        print("no failed test listed", file=sys.stderr)
        return 1
    try:
        root = ET.parse(argv[2]).getroot()
    except (OSError, ET.ParseError) as e:
        print("the JUnit file cannot be read: %s" % e, file=sys.stderr)
        return 1
    outputs = {}
    for case in root.iter("testcase"):
        out = case.find("system-out")
        outputs[case.get("name")] = (out.text or "") if out is not None else ""
    real, crashed = [], []
    for name, reason in failed:
        why = why_not(reason, outputs.get(name))
        if why is None:
            crashed.append(name)
        else:
            real.append("%s (%s)" % (name, why))
    if real:
        if crashed:
            print("run-ctest: not run again: %s, whose tracer crashed, since other tests failed: %s"
                  % (", ".join(crashed), ", ".join(real)), file=sys.stderr)
        return 1
    for name, _ in failed:
        print(name)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
