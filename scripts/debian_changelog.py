"""debian/changelog from CHANGELOG.md: one entry per released version, newest first.

Each section "## [VERSION] - YYYY-MM-DD" becomes "arcuv (VERSION) unstable", its
paragraphs and "###" headings items ("  * "), its list items sub-items under them
("    - "), signed by the source's Maintainer (debian/control) and dated that day at
midnight UTC (dpkg-buildpackage takes SOURCE_DATE_EPOCH from it, so every file of the
packages carries that time).

    debian_changelog.py SOURCE_DIR           writes SOURCE_DIR/debian/changelog
    debian_changelog.py SOURCE_DIR --check   fails, saying how to mend it, when the file differs
"""
import datetime
import re
import sys
import textwrap

SECTION = re.compile(r"^## \[(\d+\.\d+\.\d+)\] - (\d{4})-(\d{2})-(\d{2})$")


def maintainer(source_dir):
    with open(source_dir + "/debian/control", encoding="utf-8") as f:
        for line in f:
            if line.startswith("Maintainer:"):
                return line.split(":", 1)[1].strip()
    sys.exit("error: %s/debian/control has no Maintainer field" % source_dir)


def items(lines):
    """(kind, text) for each paragraph (P), heading (H) and list item (B) of a section."""
    kind, text = None, ""
    for line in lines + [""]:
        line = line.replace("`", "")
        if line.startswith("### ") or line.startswith("- ") or not line.strip():
            if text:
                yield kind, text
            kind, text = None, ""
            if line.startswith("### "):
                yield "H", line[4:] + ":"
            elif line.startswith("- "):
                kind, text = "B", line[2:]
        else:
            kind, text = kind or "P", (text + " " + line.strip()).strip()


def changelog(source_dir):
    with open(source_dir + "/CHANGELOG.md", encoding="utf-8") as f:
        lines = f.read().splitlines()
    signer = maintainer(source_dir)
    out, i = [], 0
    while i < len(lines):
        m = SECTION.match(lines[i])
        i += 1
        if not m:
            continue
        body = []
        while i < len(lines) and not lines[i].startswith("## "):
            body.append(lines[i])
            i += 1
        out.append("arcuv (%s) unstable; urgency=medium\n" % m.group(1))
        for kind, text in items(body):
            if kind == "B":
                out.append(textwrap.fill(text, 76, break_on_hyphens=False, break_long_words=False, initial_indent="    - ", subsequent_indent="      "))
            else:
                out.append(textwrap.fill(text, 76, break_on_hyphens=False, break_long_words=False, initial_indent="  * ", subsequent_indent="    "))
        day = datetime.datetime(int(m.group(2)), int(m.group(3)), int(m.group(4)), tzinfo=datetime.timezone.utc)
        # RFC 5322's English names, whatever the locale.
        date = "%s, %02d %s %d 00:00:00 +0000" % ("Mon Tue Wed Thu Fri Sat Sun".split()[day.weekday()], day.day,
                                                   "Jan Feb Mar Apr May Jun Jul Aug Sep Oct Nov Dec".split()[day.month - 1],
                                                   day.year)
        out.append("\n -- %s  %s\n" % (signer, date))
    if not out:
        sys.exit("error: %s/CHANGELOG.md has no released section (## [VERSION] - YYYY-MM-DD)" % source_dir)
    return "\n".join(out)


def main():
    source_dir = sys.argv[1]
    text = changelog(source_dir)
    path = source_dir + "/debian/changelog"
    if sys.argv[2:] == ["--check"]:
        try:
            with open(path, encoding="utf-8") as f:
                current = f.read()
        except FileNotFoundError:
            current = ""
        if current != text:
            sys.exit("error: %s is not CHANGELOG.md's released sections; run python3 scripts/debian_changelog.py %s"
                     % (path, source_dir))
        print("ok: debian/changelog holds CHANGELOG.md's %d released version(s)" % text.count(") unstable;"))
    else:
        with open(path, "w", encoding="utf-8") as f:
            f.write(text)


main()
