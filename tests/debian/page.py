"""The Debian guide's commands, taken from the page itself for the debian suite to run
word for word in its fresh Debian root, so that the page and the test cannot drift.

    page.py PAGE DIR

Every block of PAGE marked "<!-- not run: ...; the debian suite runs it word for word
... -->" (the docs suite leaves them out: they need the packages installed) is taken as
tests/docs/check_docs.py reads a page: a named file is written into DIR; a console
block's "$ " commands, in order, become DIR/commands.sh, to be run in DIR/folder (where
the files are), each in the one shell, as a reader types them one after another, its
output (standard output and error together) into DIR/out.N and its exit status into
DIR/status.N. DIR/expected.N holds the
output the page shows and DIR/where.N the page's line and the command, for in_root.sh to
compare. Fails when the page has no such command, or none that builds for 32 bits.
"""
import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "docs"))
import check_docs  # noqa: E402

TAG = "the debian suite runs it word for word"


def main():
    page, out = sys.argv[1], sys.argv[2]
    with open(page, encoding="utf-8") as f:
        text = f.read()
    lines = text.split("\n")
    out = os.path.abspath(out)
    folder = os.path.join(out, "folder")
    os.makedirs(folder, exist_ok=True)
    name = os.path.relpath(page, os.path.join(HERE, "..", ".."))
    script, n, files = ["# %s's commands, in one shell, as its reader types them" % name], 0, []
    for block in check_docs.blocks(name, text):
        if not (block.marker and TAG in lines[block.line - 2]):
            continue
        if block.lang == "console":
            commands = check_docs.console_commands(block)
            if not commands:
                sys.exit("%s: a console block holds lines before its first \"$ \" command" % block.where)
            for line, cmd, shown in commands:
                n += 1
                script += ["{", cmd, "} >%s/out.%d 2>&1 </dev/null; echo $? >%s/status.%d" % (out, n, out, n)]
                with open(os.path.join(out, "expected.%d" % n), "w", encoding="utf-8") as f:
                    f.write("".join(l + "\n" for l in check_docs.lines_of(shown)))
                with open(os.path.join(out, "where.%d" % n), "w", encoding="utf-8") as f:
                    f.write("%s:%d: $ %s\n" % (name, line, cmd))
        elif block.file_name():
            files.append(block.file_name())
            with open(os.path.join(folder, block.file_name()), "w", encoding="utf-8") as f:
                f.write("\n".join(block.lines) + "\n")
        else:
            sys.exit("%s: a block the debian suite is to run that is neither a console block nor a named file"
                     % block.where)
    if n == 0:
        sys.exit("%s: no console block marked \"%s\"" % (name, TAG))
    if "-m32" not in "\n".join(script):
        sys.exit("%s: none of the commands the debian suite runs builds for 32 bits (-m32)" % name)
    with open(os.path.join(out, "commands.sh"), "w", encoding="utf-8") as f:
        f.write("\n".join(script) + "\n")
    print("%s: %d commands and %s, to run word for word" % (name, n, ", ".join(files) or "no files"))


if __name__ == "__main__":
    main()
