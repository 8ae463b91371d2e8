#!/usr/bin/python3
"""skipped-tests.py JUNIT-FILE: prints what CTest skipped and why, from its JUnit report
(ctest --output-junit), one line a reason with the tests that skipped for it.

The reason is the test's "SKIP: ..." line (the scripts' word for a skip), or the message that
follows GoogleTest's "Skipped"; else CTest's own note.
"""
import sys
import xml.etree.ElementTree as ElementTree


def reason(case):
    lines = (case.findtext("system-out") or "").splitlines()
    said = [line[len("SKIP:"):].strip() for line in lines if line.startswith("SKIP:")]
    if said:
        return said[-1]
    for i, line in enumerate(lines[:-1]):
        if line.endswith(": Skipped") and lines[i + 1].strip():
            return lines[i + 1].strip()
    skipped = case.find("skipped")
    return skipped.get("message", "no reason given") if skipped is not None else "not run"


def main():
    if len(sys.argv) != 2:
        print(__doc__.strip().splitlines()[0], file=sys.stderr)
        return 2
    try:
        cases = ElementTree.parse(sys.argv[1]).getroot().iter("testcase")
    except (OSError, ElementTree.ParseError) as error:
        print(f"no report of the tests to read: {error}", file=sys.stderr)
        return 1
    by_reason = {}
    for case in cases:
        if case.get("status") in ("notrun", "disabled"):
            by_reason.setdefault(reason(case), []).append(case.get("name"))
    if not by_reason:
        print("Nothing skipped.")
        return 0
    print("Skipped, and why:")
    for why, names in sorted(by_reason.items(), key=lambda item: -len(item[1])):
        shown = ", ".join(names[:3]) + (f" and {len(names) - 3} more" if len(names) > 3 else "")
        print(f"  {why}: {shown}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
