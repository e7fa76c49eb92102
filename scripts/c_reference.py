"""The C reference page from the comments of include/arcuv.h, in Sphinx's C domain.

    c_reference.py HEADER OUT.rst     writes the page
    c_reference.py --self-test        the generator on planted headers

The header's opening comment becomes the overview; each record, type, macro and export
type, the comment above it (or, for a macro, beside it). Every export ARCUV_EXPORTS(X)
lists must have its function-pointer type with a comment, and its name and ordinal
macros: a header that lacks one is refused, naming it, so the reference cannot fall
silently behind the header.
"""
import os
import re
import sys
import tempfile

COMMENT = re.compile(r"/\*(.*?)\*/", re.S)


class HeaderError(Exception):
    pass


def comment_text(body):
    """A /* */ comment's lines without the leading stars, as the author laid them out."""
    lines = body.split("\n")
    out = []
    for line in lines:
        line = re.sub(r"^\s*\* ?", "", line) if line.strip().startswith("*") else line.strip()
        out.append(line.rstrip())
    while out and not out[0].strip():
        out.pop(0)
    while out and not out[-1].strip():
        out.pop()
    return out


def escape(text):
    return re.sub(r"([\\`*_|])", r"\\\1", text)


def rst_text(lines, indent=""):
    """Paragraphs as prose; a paragraph with indented or list lines as a literal block,
    so the header's own layout stays as written."""
    out, para = [], []

    def flush():
        if not para:
            return
        if any(l.startswith((" ", "-")) for l in para):
            out.extend([indent + "::", ""] + [indent + "   " + l for l in para] + [""])
        else:
            out.extend([indent + escape(" ".join(l.strip() for l in para)), ""])
        para.clear()

    for line in lines:
        if line.strip():
            para.append(line)
        else:
            flush()
    flush()
    return out


def parse(text):
    """(overview lines, [(kind, declaration, comment lines)], exports) of a header."""
    first = COMMENT.search(text)
    if not first:
        raise HeaderError("the header has no opening comment")
    overview = comment_text(first.group(1))
    items = []
    # Every declaration that follows a comment (preprocessor lines may sit between).
    for m in COMMENT.finditer(text, first.end()):
        after = text[m.end():]
        body = comment_text(m.group(1))
        if text[m.start() - 1:m.start()] not in ("\n", ""):
            continue  # a comment beside a line, not above a declaration
        guard = re.match(r"\s*#ifdef\s+(\w+)", after)
        if guard:  # a switch: the comment is the macro's
            items.append(("#define " + guard.group(1), body, None, None))
            continue
        decl = re.match(r"\s*(?:#(?!define)[^\n]*\n\s*)*(typedef[^;]*;|#define\s+\w+(?:\([^)]*\))?)", after, re.S)
        if decl:
            items.append((decl.group(1), body, None, None))
    # The records, with or without a comment above them.
    items[:0] = [(m.group(0), [], m.group(1), m.group(2))
                 for m in re.finditer(r"typedef\s+struct\s+(\w+)\s*\{(.*?)\}\s*\w+\s*;", text, re.S)]
    exports = re.findall(r"X\((\w+),\s*(\w+)\)", re.search(r"#define ARCUV_EXPORTS\(X\)(.*?)\n\n", text, re.S).group(1))
    macros = dict(re.findall(r"#define\s+(ARCUV_(?:NAME|ORD)_\w+)\s+(.*)", text))
    return overview, items, exports, macros


def page(text):
    overview, items, exports, macros = parse(text)
    out = ["C: ``arcuv.h``", "==============", "", ".. highlight:: none", "",
           "Generated from the comments of ``include/arcuv.h``.", "", "Overview", "--------", ""]
    out += rst_text(overview)
    documented = set()
    out += ["Records and types", "-----------------", ""]
    for decl, body, struct, members in items:
        if struct:
            out += [".. c:struct:: " + struct, ""] + rst_text(body, "   ")
            for member in re.finditer(r"(\w+)\s+(\w+)\s*;\s*(?:/\*(.*?)\*/)?", members):
                out += ["   .. c:member:: %s %s" % (member.group(1), member.group(2)), ""]
                if member.group(3):
                    out += ["      " + escape(member.group(3).strip()), ""]
            documented.add(struct)
        elif decl.startswith("typedef") and "(*" not in decl and "struct" not in decl:
            name = re.search(r"(\w+)\s*;$", decl).group(1)
            out += [".. c:type:: " + name, ""] + rst_text(body, "   ")
            documented.add(name)
    out += ["The exports", "-----------", ""]
    names = {}
    for key, value in macros.items():
        m = re.search(r"/\*\s*(.*?)\s*\*/", value)
        names[key] = m.group(1) if m else value.strip()
    for decl, body, _, _ in items:
        m = re.match(r"typedef\s+(.*?)\(\s*\*\s*(\w+)\s*\)\s*\((.*)\)\s*;", decl, re.S)
        if not m:
            continue
        ret, name, args = m.group(1).strip(), m.group(2), " ".join(m.group(3).split())
        key = next((k for k, k2 in exports if "arcuv_%s_fn" % k2 == name), None)
        if key is None:
            continue
        title = "``%s``" % name
        out += [title, "~" * len(title), "",
                ".. c:type:: %s (*%s)(%s)" % (ret, name, args), ""] + rst_text(body, "   ")
        out += ["   Resolved by :c:macro:`ARCUV_NAME_%s` (%s) or, in the DLLs, ordinal :c:macro:`ARCUV_ORD_%s` (%s)."
                % (key, escape(names.get("ARCUV_NAME_" + key, "")), key, escape(names.get("ARCUV_ORD_" + key, ""))),
                ""]
        documented.add(name)
    out += ["Names and ordinals", "------------------", ""]
    for decl, body, _, _ in items:
        if decl.startswith("#define ARCUV_NAME_"):
            out += rst_text(body)
    for key, value in macros.items():
        out += [".. c:macro:: " + key, "", "   " + escape(names[key]), ""]
    for decl, body, _, _ in items:
        m = re.match(r"#define\s+(\w+)", decl)
        if m and not m.group(1).startswith(("ARCUV_NAME_", "ARCUV_ORD_")):
            out += [".. c:macro:: " + m.group(1), ""] + rst_text(body, "   ")
            documented.add(m.group(1))
    missing = ["arcuv_%s_fn" % k2 for _, k2 in exports if "arcuv_%s_fn" % k2 not in documented]
    missing += [p + k for k, _ in exports for p in ("ARCUV_NAME_", "ARCUV_ORD_") if p + k not in macros]
    if not exports:
        raise HeaderError("ARCUV_EXPORTS lists no export")
    if missing:
        raise HeaderError("no documented declaration for: " + ", ".join(missing)
                          + " (each export needs its commented function-pointer type, name and ordinal)")
    return "\n".join(out) + "\n", len(exports)


def self_test(header):
    with open(header, encoding="utf-8") as f:
        text = f.read()
    failed = []

    def expect(cond, what):
        print(("ok: " if cond else "FAILED: ") + what)
        if not cond:
            failed.append(what)

    rst, n = page(text)
    expect(n == 9 and rst.count(".. c:type:: ") >= 9 + 1, "the header's nine export types are documented")
    expect("arcuv_smooth_fn" in rst and "Aliasing" in rst, "an export's comment reaches its entry")
    # The smooth type's comment taken away: refused, naming it.
    planted = re.sub(r"/\*\n \* \S+ \(ARCUV_NAME_SMOOTH.*?\*/\n", "", text, flags=re.S)
    expect(planted != text, "the planted header lacks the smooth comment")
    try:
        page(planted)
        expect(False, "a header without the smooth comment is refused")
    except HeaderError as e:
        expect("arcuv_smooth_fn" in str(e), "a header without the smooth comment is refused: %s" % e)
    planted = text.replace("#define ARCUV_ORD_CIRCLE       2\n", "")
    try:
        page(planted)
        expect(False, "a header without ARCUV_ORD_CIRCLE is refused")
    except HeaderError as e:
        expect("ARCUV_ORD_CIRCLE" in str(e), "a header without ARCUV_ORD_CIRCLE is refused: %s" % e)
    print("%d of the generator's checks failed" % len(failed))
    return not failed


def main():
    args = sys.argv[1:]
    if args[:1] == ["--self-test"] and len(args) == 2:
        sys.exit(0 if self_test(args[1]) else 1)
    if len(args) != 2:
        sys.exit(__doc__)
    with open(args[0], encoding="utf-8") as f:
        text = f.read()
    try:
        rst, n = page(text)
    except HeaderError as e:
        sys.exit("error: %s: %s" % (args[0], e))
    with open(args[1], "w", encoding="utf-8") as f:
        f.write(rst)
    print("%s: %d exports documented" % (args[1], n))


if __name__ == "__main__":
    main()
