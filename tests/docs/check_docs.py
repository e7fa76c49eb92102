"""The documents' examples, run as their readers run them, and their links and pictures.

    check_docs.py SOURCE TREE                 every page of SOURCE, against the build tree TREE
    check_docs.py SOURCE TREE --npm WASM      only the pages whose examples need the npm
                                              package, packed from the wasm tree WASM
    check_docs.py --self-test                 the checks themselves, on planted pages

Every fenced block of README.md and docs/*.md is one of:
  - ```console: "$ " commands, run in bash one block at a time, each followed by the
    output it must print (standard output and error together); numbers compare as
    float32 values, so 0.1 and 0.100000001 are the same output, 0.2 is not;
  - ```pycon: ">>> " examples, run by doctest in one namespace per page, their shown
    results compared the same way; ```python: run in that namespace, printing nothing;
  - a file, whose first line is a comment naming it ("/* circle.c */", "# CMakeLists.txt"):
    written into the page's folder, where a later console command of the page must use it;
  - anything else, preceded by "<!-- not run: why -->" on the line above its fence.
A page holding the line "<!-- examples need: the npm package -->" is run by the wasm
tree's docs-web suite, with the package installed into its folder (its links are checked
here all the same). Commands run in a fresh folder per page, holding examples/ (the
checkout's), with the tree installed into a prefix first on PATH, PKG_CONFIG_PATH and
CMAKE_PREFIX_PATH, and the Python package laid out as its wheel lays it out on PYTHONPATH. A picture an example
writes under the name of one the page shows must be that picture, byte for byte.

Every relative link and image of the project's Markdown files must resolve, anchors
included; no two pictures under docs/ may be the same file twice; the Blender guide quotes
every reason the add-on's catalog gives for leaving a chain alone, and has a section for
every operator; the Python reference names every public name of the package.

ARCUV_DOCS_UPDATE=1 rewrites each shown output that differs from what the example printed,
in value or only in how the numbers are written, and each picture with what it drew (look
at the diff before committing it):
    ARCUV_DOCS_UPDATE=1 ctest --test-dir build/linux-x64 -R '^docs$'
"""
import doctest
import glob
import hashlib
import io
import os
import re
import shutil
import struct
import subprocess
import sys
import tempfile
from contextlib import redirect_stdout

EXAMPLE_PAGES = ["README.md", "docs/*.md"]
LINK_PAGES = ["*.md", "docs/*.md", "tests/README.md", "python/README.md", "web/README.md"]
RUN = {"console", "pycon", "python"}
NOT_RUN = re.compile(r"^<!-- not run: \S.*-->\s*$")
NEEDS_NPM = "<!-- examples need: the npm package -->"
FILE_NAME = re.compile(r"^\s*(?:/\*\s*(\S+)\s*\*/|//\s*(\S+)|#\s*(\S+))\s*$")
NUMBER = re.compile(r"[-+]?(?:\d+\.?\d*|\.\d+)(?:[eE][-+]?\d+)?")
UPDATE_HINT = ("if the new output is right, ARCUV_DOCS_UPDATE=1 ctest --test-dir build/linux-x64 -R '^docs$' "
               "writes it into the page")
UPDATE_HINT_NPM = UPDATE_HINT.replace("build/linux-x64 -R '^docs$'", "build/wasm -R '^docs-web$'")


class Problems(list):
    def add(self, where, text):
        self.append("%s: %s" % (where, text))


# --- Comparing outputs ---------------------------------------------------------------

def _f32(text):
    return struct.unpack("<f", struct.pack("<f", float(text)))[0]


def same_line(shown, printed):
    """One line of output against the page's: equal text between the numbers, and each
    number the same float32 value (or the same text, where it does not fit one)."""
    if shown == printed:
        return True
    a, b = NUMBER.split(shown), NUMBER.split(printed)
    if [s.strip() for s in a] != [s.strip() for s in b]:
        return False
    for x, y in zip(NUMBER.findall(shown), NUMBER.findall(printed)):
        if x == y:
            continue
        try:
            if _f32(x) != _f32(y):
                return False
        except OverflowError:
            return False
    return True


def lines_of(output):
    return [l.rstrip() for l in output.rstrip("\n").split("\n")] if output.strip() else []


def same_output(shown, printed):
    shown, printed = lines_of(shown), lines_of(printed)
    return len(shown) == len(printed) and all(same_line(a, b) for a, b in zip(shown, printed))


class NumberChecker(doctest.OutputChecker):
    def check_output(self, want, got, optionflags):
        return same_output(want, got) or super().check_output(want, got, optionflags)


# --- Reading pages --------------------------------------------------------------------

class Block:
    def __init__(self, page, line, lang, lines, marker):
        self.page, self.line, self.lang, self.lines, self.marker = page, line, lang, lines, marker

    @property
    def where(self):
        return "%s:%d" % (self.page, self.line)

    def file_name(self):
        if not self.lines:
            return None
        m = FILE_NAME.match(self.lines[0])
        return next((g for g in m.groups() if g), None) if m else None


def blocks(page, text):
    """The fenced blocks of a page: (line of the opening fence, language, body lines)."""
    found, lines = [], text.split("\n")
    i = 0
    while i < len(lines):
        m = re.match(r"^(```+|~~~+)\s*([\w+-]*)", lines[i])
        if not m:
            i += 1
            continue
        fence, lang, start = m.group(1), m.group(2).lower(), i
        j = i + 1
        while j < len(lines) and not lines[j].startswith(fence):
            j += 1
        marker = start > 0 and NOT_RUN.match(lines[start - 1]) is not None
        found.append(Block(page, start + 1, lang, lines[start + 1:j], marker))
        i = j + 1
    return found


def prose(text, code=False):
    """The page without its fenced blocks, and without inline code unless code, for
    finding links (or, with code, headings)."""
    out, fence = [], None
    for line in text.split("\n"):
        m = re.match(r"^(```+|~~~+)", line)
        if fence is None and m:
            fence = m.group(1)
            out.append("")
            continue
        if fence is not None:
            if line.startswith(fence):
                fence = None
            out.append("")
            continue
        out.append(line if code else re.sub(r"`[^`]*`", "``", line))
    return out


def slug(heading):
    """GitHub's anchor for a heading."""
    text = re.sub(r"`([^`]*)`", r"\1", heading.strip().lower())
    text = re.sub(r"\[([^\]]*)\]\([^)]*\)", r"\1", text)
    text = re.sub(r"[^\w\- ]", "", text)
    return text.replace(" ", "-")


def anchors(text):
    seen, found = {}, set()
    for line in prose(text, code=True):
        m = re.match(r"^#{1,6}\s+(.*?)\s*#*\s*$", line)
        if not m:
            continue
        s = slug(m.group(1))
        n = seen.get(s, 0)
        seen[s] = n + 1
        found.add(s if n == 0 else "%s-%d" % (s, n))
    return found


# --- Links, pictures and the catalog ----------------------------------------------------

def pages_of(source, patterns):
    out = []
    for p in patterns:
        out += sorted(os.path.relpath(f, source) for f in glob.glob(os.path.join(source, p)))
    return list(dict.fromkeys(out))


def check_links(source, problems):
    counted = 0
    texts = {}
    for page in pages_of(source, LINK_PAGES):
        with open(os.path.join(source, page), encoding="utf-8") as f:
            texts[page] = f.read()
    for page, text in texts.items():
        for n, line in enumerate(prose(text), 1):
            targets = re.findall(r"!?\[[^\]]*\]\(\s*<?([^)\s>]+)>?(?:\s+\"[^\"]*\")?\s*\)", line)
            targets += re.findall(r"^\s*\[[^\]]+\]:\s*(\S+)", line)
            for target in targets:
                if re.match(r"^[a-z][a-z0-9+.-]*:", target, re.I):
                    continue  # a URL, not the checkout's
                counted += 1
                path, _, anchor = target.partition("#")
                where = "%s:%d" % (page, n)
                full = os.path.normpath(os.path.join(source, os.path.dirname(page), path)) if path else \
                    os.path.join(source, page)
                rel = os.path.relpath(full, source)
                if rel.startswith(".."):
                    problems.add(where, "the link %s leads out of the project" % target)
                elif not os.path.exists(full):
                    problems.add(where, "the link %s names %s, which does not exist" % (target, rel))
                elif anchor and rel.endswith(".md"):
                    if rel not in texts:
                        with open(full, encoding="utf-8") as f:
                            texts[rel] = f.read()
                    if anchor not in anchors(texts[rel]):
                        problems.add(where, "the link %s names no heading of %s" % (target, rel))
    return counted


def check_pictures(source, problems):
    """No picture kept twice: one file per figure, which every page shows."""
    seen = {}
    for path in sorted(glob.glob(os.path.join(source, "docs", "*"))):
        if os.path.splitext(path)[1].lower() not in (".png", ".svg", ".jpg", ".gif"):
            continue
        with open(path, "rb") as f:
            digest = hashlib.sha256(f.read()).hexdigest()
        name = os.path.relpath(path, source)
        if digest in seen:
            problems.add(name, "the same picture as %s: keep one file and show it from both pages" % seen[digest])
        seen[digest] = name
    return len(seen)


def check_catalog(source, problems):
    """The Blender guide against the add-on's catalog: a section per operator, and every
    skip reason in the words the report uses."""
    path = os.path.join(source, "docs", "blender.md")
    if not os.path.exists(path):
        problems.add("docs/blender.md", "missing")
        return 0
    sys.path.insert(0, os.path.join(source, "blender", "arcuv_uv"))
    try:
        import catalog
    finally:
        sys.path.pop(0)
    with open(path, encoding="utf-8") as f:
        text = f.read()
    headings = [l for l in prose(text, code=True) if l.startswith("#")]
    words_of_page = " ".join(text.split())
    checked = 0
    for name, label in catalog.OPERATORS:
        checked += 1
        if not any(label in h and catalog.idname(name) in h for h in headings):
            problems.add("docs/blender.md", "no section for %s (a heading naming \"%s\" and `%s`)"
                         % (name, label, catalog.idname(name)))
    for reason in catalog.SKIPS:
        checked += 1
        words = catalog.skipped_text(reason, 1)
        if words not in words_of_page:
            problems.add("docs/blender.md", "the report's words for \"%s\" are not quoted: \"%s\"" % (reason, words))
    return checked


def check_reference(source, problems):
    """The Python reference's page names every public name of the package (the C page is
    generated whole, and its generator refuses a header it cannot cover)."""
    with open(os.path.join(source, "docs", "reference", "python.rst"), encoding="utf-8") as f:
        page = f.read()
    with open(os.path.join(source, "python", "arcuv", "__init__.py"), encoding="utf-8") as f:
        names = re.search(r"__all__ = \[(.*?)\]", f.read(), re.S).group(1)
    checked = 0
    for m in re.finditer(r"^\.\. (?:auto\w+|py:\w+):: (arcuv\._\w+\.\w+)", page, re.M):
        problems.add("docs/reference/python.rst", "%s is shown under a private module's path: name it as the package "
                     "exports it (arcuv.%s)" % (m.group(1), m.group(1).rpartition(".")[2]))
    for name in re.findall(r'"(\w+)"', names):
        if name in ("NAMES", "__version__"):
            continue  # data, shown by the C page's names and the package's metadata
        checked += 1
        if not re.search(r"^\.\. auto\w+:: arcuv\.%s$" % name, page, re.M):
            problems.add("docs/reference/python.rst", "arcuv.%s is public but not in the reference" % name)
    return checked


# --- Running examples -----------------------------------------------------------------

MARK = "\x1e"


def console_commands(block):
    """[(line, command, shown output)] of a console block."""
    out, i, lines = [], 0, block.lines
    while i < len(lines):
        if not lines[i].startswith("$ "):
            if lines[i].strip():
                return None
            i += 1
            continue
        line, cmd = block.line + 1 + i, lines[i][2:]
        while cmd.endswith("\\") and i + 1 < len(lines):
            i += 1
            cmd += "\n" + lines[i]
        i += 1
        shown = []
        while i < len(lines) and not lines[i].startswith("$ "):
            shown.append(lines[i])
            i += 1
        out.append((line, cmd, "\n".join(shown)))
    return out


def run_console(block, commands, folder, env):
    """[(output, exit status)] of each command of a console block, run in one bash."""
    script = "exec 2>&1\n" + "".join("%s\nprintf '\\n%s%%d\\n' $?\n" % (cmd, MARK) for _, cmd, _ in commands)
    r = subprocess.run(["bash", "-c", script], cwd=folder, env=env, stdout=subprocess.PIPE,
                       stdin=subprocess.DEVNULL, timeout=120)
    # Output, then for each command a line "\n<MARK><status>" and the next one's output.
    parts = r.stdout.decode("utf-8", "replace").split("\n" + MARK)
    outputs = [parts[0]] + [p.partition("\n")[2] for p in parts[1:len(commands)]]
    statuses = [p.partition("\n")[0] for p in parts[1:len(commands) + 1]]
    n = len(commands)
    return list(zip(outputs + [""] * (n - len(outputs)), statuses + ["missing"] * (n - len(statuses))))


def replace_output(lines, block, commands, printed):
    """The page's lines with the block's shown outputs replaced by what was printed."""
    body = []
    for (line, cmd, _), out in zip(commands, printed):
        body += ["$ " + cmd.split("\n")[0]] + cmd.split("\n")[1:]
        body += [l.rstrip() for l in out.rstrip("\n").split("\n")] if out.strip() else []
    start = block.line  # index of the first body line
    return lines[:start] + body + lines[start + len(block.lines):]


class PythonPage:
    """One page's Python examples: one namespace, run in order."""

    def __init__(self, folder):
        self.globs = {"__name__": "__docs__"}
        self.folder = folder

    def run(self, block, problems, updates):
        here = os.getcwd()
        os.chdir(self.folder)
        try:
            if block.lang == "python":
                buf = io.StringIO()
                try:
                    with redirect_stdout(buf):
                        exec(compile("\n".join(block.lines) + "\n", block.where, "exec"), self.globs)
                except Exception as e:
                    problems.add(block.where, "the example raised %s: %s" % (type(e).__name__, e))
                if buf.getvalue():
                    problems.add(block.where, "a python block printed %r: show output in a pycon block" % buf.getvalue())
                return 1
            text = "\n".join(block.lines) + "\n"
            test = doctest.DocTestParser().get_doctest(text, self.globs, block.where, block.page, block.line)
            failures = []

            class Runner(doctest.DocTestRunner):
                def report_failure(self, out, test, example, got):
                    failures.append((example, got, None))

                def report_unexpected_exception(self, out, test, example, exc_info):
                    failures.append((example, None, exc_info[1]))

            Runner(checker=NumberChecker(), optionflags=doctest.ELLIPSIS).run(test, out=lambda s: None,
                                                                              clear_globs=False)
            self.globs.update(test.globs)  # the test ran on a copy: later blocks see its names
            fixes = []
            for example, got, exc in failures:
                where = "%s:%d" % (block.page, block.line + 1 + example.lineno)
                if exc is not None:
                    problems.add(where, "%s raised %s: %s" % (example.source.strip(), type(exc).__name__, exc))
                    continue
                problems.add(where, "%s printed\n%s  but the page shows\n%s  %s"
                             % (example.source.strip(), indent(got), indent(example.want), UPDATE_HINT))
                fixes.append((example, got))
            if fixes and updates is not None:
                updates.append((block, fixes))
            return len(test.examples)
        finally:
            os.chdir(here)


def indent(text):
    return "".join("    " + l + "\n" for l in text.rstrip("\n").split("\n"))


def replace_pycon(lines, block, fixes):
    body = list(block.lines)
    # Later examples first, so earlier line numbers stay right.
    for example, got in sorted(fixes, key=lambda f: -f[0].lineno):
        first = example.lineno + len(example.source.rstrip("\n").split("\n"))
        count = len(example.want.rstrip("\n").split("\n")) if example.want else 0
        got = got.rstrip("\n").split("\n") if got.strip() else []
        if got[:1] == ["Traceback (most recent call last):"]:
            # As doctest shows a raised exception: the header and the exception alone.
            last = max(i for i, l in enumerate(got) if l.startswith(" "))
            got = got[:1] + got[last + 1:]
        new = [" " * example.indent + l for l in got]
        body[first:first + count] = new
    start = block.line
    return lines[:start] + body + lines[start + len(block.lines):]


def shown_pictures(page, text, source):
    """{file name: path in the checkout} of the page's pictures."""
    out = {}
    for line in prose(text):
        for target in re.findall(r"!\[[^\]]*\]\(\s*([^)\s]+)", line):
            if not re.match(r"^[a-z]+:", target):
                out[os.path.basename(target)] = os.path.normpath(os.path.join(source, os.path.dirname(page), target))
    return out


def check_page(source, page, env, work, problems, update, npm=None):
    """Runs one page's examples; returns (commands, Python examples, files, not run)."""
    with open(os.path.join(source, page), encoding="utf-8") as f:
        text = f.read()
    folder = os.path.join(work, "pages", page.replace("/", "_"))
    os.makedirs(folder)
    os.symlink(os.path.join(source, "examples"), os.path.join(folder, "examples"))
    if npm:
        # As a user's project installs it: offline, from the tarball (it has no dependencies).
        with open(os.path.join(folder, "package.json"), "w") as f:
            f.write('{ "name": "docs-example", "private": true, "type": "module" }\n')
        r = subprocess.run(["npm", "install", "--silent", "--no-audit", "--no-fund", "--offline", npm], cwd=folder,
                           env=env, stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
        if r.returncode:
            problems.add(page, "npm install %s failed:\n%s" % (npm, indent(r.stdout.decode())))
            return [0, 0, 0, 0]
    python = PythonPage(folder)
    counts = [0, 0, 0, 0]
    files, used = [], set()
    updates = [] if update else None
    console_updates = []
    for block in blocks(page, text):
        if block.marker:
            counts[3] += 1
            continue
        name = block.file_name()
        if block.lang == "console":
            commands = console_commands(block)
            if not commands:
                problems.add(block.where, "a console block holds lines before its first \"$ \" command")
                continue
            results = run_console(block, commands, folder, env)
            printed, differs = [], False
            for (line, cmd, shown), (out, status) in zip(commands, results):
                counts[0] += 1
                used.update(f for f in files if f in cmd or (f == "CMakeLists.txt" and cmd.startswith("cmake ")))
                printed.append(out)
                where = "%s:%d" % (page, line)
                if status != "0":
                    problems.add(where, "`%s` exited with status %s, printing\n%s" % (cmd, status, indent(out)))
                elif not same_output(shown, out):
                    problems.add(where, "`%s` printed\n%s  but the page shows\n%s  %s"
                                 % (cmd, indent(out), indent(shown), UPDATE_HINT))
                    differs = True
                elif update and lines_of(shown) != lines_of(out):
                    differs = True  # the same values written another way: shown as printed
            if differs:
                console_updates.append((block, commands, printed))
        elif block.lang in ("pycon", "python"):
            counts[1] += python.run(block, problems, updates)
        elif name:
            with open(os.path.join(folder, name), "w", encoding="utf-8") as f:
                f.write("\n".join(block.lines) + "\n")
            files.append(name)
            counts[2] += 1
        else:
            problems.add(block.where, "a ```%s block that is not run: make it a console, pycon or python block or a "
                         "named file, or say why above its fence (<!-- not run: why -->)" % (block.lang or ""))
    for name in files:
        if name not in used:
            problems.add(page, "the file %s is written but no command of the page uses it" % name)
    for name, picture in shown_pictures(page, text, source).items():
        made = os.path.join(folder, name)
        if os.path.exists(made) and os.path.exists(picture):
            with open(made, "rb") as a, open(picture, "rb") as b:
                drawn = a.read()
                if drawn != b.read():
                    problems.add(page, "an example writes %s, which is not the picture the page shows (%s); %s"
                                 % (name, os.path.relpath(picture, source), UPDATE_HINT.replace("it into the page",
                                                                                                "it there")))
                    if update:
                        with open(picture, "wb") as f:
                            f.write(drawn)
                        print("updated %s" % os.path.relpath(picture, source))
    if update:
        lines = text.split("\n")
        edits = [(u[0].line, "console", u) for u in console_updates]
        edits += [(b.line, "pycon", (b, fixes)) for b, fixes in updates]
        for _, kind, args in sorted(edits, key=lambda e: -e[0]):
            lines = replace_output(lines, *args) if kind == "console" else replace_pycon(lines, *args)
        new = "\n".join(lines)
        if new != text:
            with open(os.path.join(source, page), "w", encoding="utf-8") as f:
                f.write(new)
            print("updated the shown output in %s" % page)
    return counts


def environment(source, tree, work):
    """The tree installed into a prefix, and the Python package as its wheel lays it out."""
    prefix = os.path.join(work, "prefix")
    r = subprocess.run(["cmake", "--install", tree, "--prefix", prefix], stdout=subprocess.PIPE,
                       stderr=subprocess.STDOUT)
    if r.returncode:
        sys.exit("error: cmake --install %s failed:\n%s" % (tree, r.stdout.decode()))
    with open(os.path.join(tree, "arcuv_tree.txt"), encoding="utf-8") as f:
        facts = dict(l.rstrip("\n").split("=", 1) for l in f if "=" in l)
    site = os.path.join(work, "site")
    shutil.copytree(os.path.join(source, "python", "arcuv"), os.path.join(site, "arcuv"),
                    ignore=shutil.ignore_patterns("__pycache__"))
    for name in (facts["library"], facts["batch"]):
        shutil.copy(os.path.join(tree, name), os.path.join(site, "arcuv", name))
    libdir = os.path.join(prefix, "lib", facts["multiarch"])
    env = {k: v for k, v in os.environ.items() if not k.startswith("ARCUV_")}
    env.update(PATH=os.path.join(prefix, "bin") + os.pathsep + env.get("PATH", "/usr/bin:/bin"),
               PKG_CONFIG_PATH=os.path.join(libdir, "pkgconfig"), CMAKE_PREFIX_PATH=prefix, PYTHONPATH=site,
               LC_ALL="C.UTF-8", PYTHONDONTWRITEBYTECODE="1")
    return env, site


def needs_npm(source, page):
    with open(os.path.join(source, page), encoding="utf-8") as f:
        return NEEDS_NPM in f.read().split("\n")


def check_all(source, tree, update=False, wasm=None):
    """Every page's examples (or, with wasm, those of the pages that need the npm package),
    and with them the links, pictures, catalog and reference."""
    global UPDATE_HINT
    if wasm:
        UPDATE_HINT = UPDATE_HINT_NPM
    problems = Problems()
    work = tempfile.mkdtemp(prefix="arcuv-docs.")
    try:
        env, site = environment(source, tree, work)
        # The Python examples run in this process: the same environment as the commands'.
        for k in [k for k in os.environ if k.startswith("ARCUV_")]:
            del os.environ[k]
        sys.path.insert(0, site)
        os.environ["PYTHONPATH"] = site
        npm = None
        if wasm:
            r = subprocess.run(["bash", os.path.join(source, "scripts", "npm.sh"), wasm, os.path.join(work, "npm")],
                               stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
            if r.returncode:
                sys.exit("error: packing the npm package from %s failed:\n%s" % (wasm, r.stdout.decode()))
            npm = r.stdout.decode().strip().split("\n")[-1]
        totals = [0, 0, 0, 0]
        for page in pages_of(source, EXAMPLE_PAGES):
            if needs_npm(source, page) != bool(wasm):
                if not wasm:
                    print("%s: its examples need the npm package; the wasm tree's docs-web suite runs them" % page)
                continue
            counts = check_page(source, page, env, work, problems, update, npm)
            totals = [a + b for a, b in zip(totals, counts)]
        links = pictures = catalog = 0
        if not wasm:
            links = check_links(source, problems)
            pictures = check_pictures(source, problems)
            catalog = check_catalog(source, problems) + check_reference(source, problems)
    finally:
        shutil.rmtree(work, ignore_errors=True)
    print("%d commands, %d Python examples and %d files run and compared; %d blocks not run (each says why); "
          "%d links, %d pictures, %d catalog and reference entries checked"
          % (totals[0], totals[1], totals[2], totals[3], links, pictures, catalog))
    return problems, totals[0] + totals[1] + links


# --- The checks themselves ------------------------------------------------------------

def self_test():
    """Planted faults the checks must find, and a clean page they must pass."""
    failed = []

    def expect(cond, what):
        print(("ok: " if cond else "FAILED: ") + what)
        if not cond:
            failed.append(what)

    expect(same_line("0.1,0.3", "0.100000001,0.300000012"), "a float32 printed longer is the same value")
    expect(not same_line("0.1,0.3", "0.100000001,0.300000042"), "another float32 is not")
    expect(not same_line("u,v", "u;v"), "text between numbers compares as text")
    expect(not same_output("1\n2", "1"), "a missing line is a difference")
    expect(same_output("(1.0, 1.0)", "(1, 1)"), "1.0 and 1 are one value")
    with tempfile.TemporaryDirectory() as src:
        os.makedirs(os.path.join(src, "docs"))
        os.makedirs(os.path.join(src, "examples"))
        with open(os.path.join(src, "docs", "a.png"), "wb") as f:
            f.write(b"one")
        shutil.copy(os.path.join(src, "docs", "a.png"), os.path.join(src, "docs", "b.png"))
        page = "\n".join([
            "# Page", "", "## A heading", "",
            "[fine](#a-heading) [anchor](#no-such) [file](docs/missing.md) ![pic](docs/a.png)", "",
            "```console", "$ echo 0.100000001", "0.1", "$ echo 2", "3", "$ printf two > a.png", "$ false", "```", "",
            "```c", "/* unused.c */", "int main(void) { return 0; }", "```", "",
            "```sh", "rm -rf /", "```", "",
            "<!-- not run: an install step -->", "```sh", "sudo true", "```", "",
            "```pycon", ">>> 1 + 1", "3", ">>> 2 * 0.1", "0.2", "```", ""])
        with open(os.path.join(src, "README.md"), "w") as f:
            f.write(page)
        problems = Problems()
        env = dict(os.environ, LC_ALL="C.UTF-8")
        work = tempfile.mkdtemp()
        try:
            counts = check_page(src, "README.md", env, work, problems, update=False)
        finally:
            shutil.rmtree(work)
        check_links(src, problems)
        check_pictures(src, problems)
        text = "\n".join(problems)
        expect("`echo 2` printed" in text, "a wrong shown output is found: " + repr([p for p in problems if "echo" in p]))
        expect("`false` exited with status 1" in text, "a command that fails is found")
        expect("echo 0.100000001" not in text, "the same value printed longer passes")
        expect("docs/missing.md, which does not exist" in text, "a broken link is found")
        expect("#no-such names no heading" in text, "a broken anchor is found")
        expect("#a-heading" not in text, "a good anchor passes")
        expect("unused.c is written but no command" in text, "a C file no command compiles is found")
        expect("```sh block that is not run" in text, "an unmarked shell block is found")
        expect(counts[3] == 1, "a marked block is counted as not run")
        expect("1 + 1 printed" in text, "a wrong Python result is found")
        expect("2 * 0.1" not in text, "a Python result the same value passes")
        expect("docs/b.png: the same picture as docs/a.png" in text, "a picture kept twice is found")
        expect("an example writes a.png, which is not the picture the page shows" in text,
               "a picture an example draws differently is found")
        # Updating writes what was printed, and the page then passes.
        problems = Problems()
        work = tempfile.mkdtemp()
        try:
            check_page(src, "README.md", env, work, problems, update=True)
            shutil.rmtree(work)
            work = tempfile.mkdtemp()
            again = Problems()
            check_page(src, "README.md", env, work, again, update=False)
        finally:
            shutil.rmtree(work)
        with open(os.path.join(src, "README.md")) as f:
            updated = f.read()
        expect("$ echo 2\n2\n" in updated and ">>> 1 + 1\n2\n" in updated, "updating writes the printed outputs")
        expect(not [p for p in again if "printed" in p], "the updated page passes: %s" % list(again))
    print("%d of the checks' own checks failed" % len(failed))
    return not failed


def main():
    if sys.argv[1:] == ["--self-test"]:
        sys.exit(0 if self_test() else 1)
    args = sys.argv[1:]
    wasm = None
    if len(args) == 4 and args[2] == "--npm":
        wasm = os.path.abspath(args.pop())
        args.pop()
    if len(args) != 2:
        sys.exit(__doc__)
    source, tree = (os.path.abspath(a) for a in args)
    update = os.environ.get("ARCUV_DOCS_UPDATE") == "1"
    problems, counted = check_all(source, tree, update, wasm)
    for p in problems:
        print("error: " + p)
    if counted == 0:
        print("error: nothing was checked")
    sys.exit(1 if problems or counted == 0 else 0)


if __name__ == "__main__":
    main()
