"""Mutation pass over the layouts' refusals: each refusal check of the four layout
headers changed one way at a time, in a copy of the checkout, its linux-x64 tree rebuilt
and the layout suites run on it. A mutant is killed when a suite fails (or hangs);
one that survives is either listed in EXPLAINED, with why it cannot matter, or fails
the pass.

    python3 tests/mutation/mutate.py COPY [--list] [--only TEXT]

COPY is a copy of the checkout whose build/linux-x64 is configured and built
(scripts/mutate.sh makes both). --list prints the mutants and runs nothing; --only runs
those whose header, condition or change holds TEXT (given again, any of the TEXTs).

A refusal check is an `if (COND)` whose statement refuses: returns a status other than
ok, calls refuse(), returns false, or marks the input refused (fine = false, bad = ...),
not counting the ifs nested in a block, which are checks of their own.
Its mutants: COND never true; each operand of an && or || within it dropped; each
comparison in it moved across its boundary (< and <=, > and >=) or turned (== and !=).
"""
import os
import re
import signal
import subprocess
import sys
import time

HEADERS = ["arcuv_arc_layout.hpp", "arcuv_circle_layout.hpp", "arcuv_grid_layout.hpp", "arcuv_smooth_closed.hpp"]
# Fastest first: a mutant is killed by the first stage that fails, and the later ones are
# not run for it.
STAGES = [["arc_cases", "circle_cases", "grid_cases", "batch"], ["cli"], ["python"]]
STAGE_LIMIT = 300  # seconds; a mutant that runs longer has hung, which kills it

# Survivors that cannot matter: (header, condition, mutated condition) -> why.
_WALK = ("step 2's fan check passes only where the quads round every UV are joined through "
         "their edges, so the walk, which crosses edges, reaches every quad of the island; "
         "quads it cannot reach were refused there first, at the same UV "
         "(quads-pinched-at-a-uv kills the fan check's own mutant)")
_PIN_ON_CENTRE = ("every pin starts one piece and ends another, and every span is found before "
                  "anything is written, so a pin on the centre is refused through the other "
                  "test in the same loop, with the same status")
_TURNS = ("the pieces go round the pins cyclically, so their spans add up to a whole number "
          "of turns (0, 2pi, 4pi, ...) within rounding, never to pi or 3pi")
EXPLAINED = {
    ("arcuv_circle_layout.hpp", "!(det > (kCircleLayoutFlat * spread) * spread)",
     "!(det >= (kCircleLayoutFlat * spread) * spread)"):
        "det equals the bound only when both are 0, every UV on one point, where a and b are "
        "0/0 and the finiteness check below refuses the same circle",
    ("arcuv_circle_layout.hpp", "isnan(ti) || isnan(te)", "isnan(te)"): _PIN_ON_CENTRE,
    ("arcuv_circle_layout.hpp", "isnan(ti) || isnan(te)", "isnan(ti)"): _PIN_ON_CENTRE,
    ("arcuv_circle_layout.hpp", "!(spans > 0.5 * kArcTurn && spans < 1.5 * kArcTurn)",
     "!(spans >= 0.5 * kArcTurn && spans < 1.5 * kArcTurn)"): _TURNS,
    ("arcuv_circle_layout.hpp", "!(spans > 0.5 * kArcTurn && spans < 1.5 * kArcTurn)",
     "!(spans > 0.5 * kArcTurn && spans <= 1.5 * kArcTurn)"): _TURNS,
    ("arcuv_grid_layout.hpp", "bad < 0 || v < bad", "bad < 0 || v <= bad"):
        "each UV of the island is met once, so v never equals bad",
    ("arcuv_grid_layout.hpp", "seen > 2", "false && (seen > 2)"):
        "a neighbour met three times or more among a UV's 2k leaves at most (2k - 3) / 2 "
        "pairs, so the fan is open twice or more and the open > 1 check gives the same "
        "not_manifold at the same UV",
    ("arcuv_grid_layout.hpp", "w.walk.size() < qs.size()", "false && (w.walk.size() < qs.size())"): _WALK,
    ("arcuv_grid_layout.hpp", "w.labelled[static_cast<size_t>(v)] && (bad < 0 || before(in, v, bad))",
     "false && (w.labelled[static_cast<size_t>(v)] && (bad < 0 || before(in, v, bad)))"): _WALK,
    ("arcuv_grid_layout.hpp", "w.labelled[static_cast<size_t>(v)] && (bad < 0 || before(in, v, bad))",
     "(bad < 0 || before(in, v, bad))"): _WALK,
    ("arcuv_grid_layout.hpp", "w.labelled[static_cast<size_t>(v)] && (bad < 0 || before(in, v, bad))",
     "w.labelled[static_cast<size_t>(v)]"): _WALK,
    ("arcuv_grid_layout.hpp", "w.labelled[static_cast<size_t>(v)] && (bad < 0 || before(in, v, bad))",
     "w.labelled[static_cast<size_t>(v)] && (before(in, v, bad))"): _WALK,
    ("arcuv_grid_layout.hpp", "w.labelled[static_cast<size_t>(v)] && (bad < 0 || before(in, v, bad))",
     "w.labelled[static_cast<size_t>(v)] && (bad <= 0 || before(in, v, bad))"): _WALK,
    ("arcuv_grid_layout.hpp", "w.labelled[static_cast<size_t>(v)] && (bad < 0 || before(in, v, bad))",
     "w.labelled[static_cast<size_t>(v)] && (bad < 0)"): _WALK,
    ("arcuv_grid_layout.hpp", "w.li[a] == w.li[b] && w.lj[a] == w.lj[b]", "w.li[a] == w.li[b]"):
        "in (j, i) order two UVs side by side with one i are on one row too: every row of "
        "cells puts its columns' i and i + 1 on both its lines, so a row's last i is above "
        "the next row's first",
    ("arcuv_grid_layout.hpp", "!(scale > 0 && isfinite(scale))", "!(scale > 0)"):
        "num / den is NaN when den is 0 (the pins on one lattice point), and otherwise "
        "finite: X and Y come from float32 lengths, whose ratios stay within about 1e83, "
        "so it cannot reach infinity; scale > 0 refuses NaN",
}

REFUSES = re.compile(r"Status::(?!ok\b)\w+|\brefuse\(|\breturn false\b|\bfine = false\b|\bbad = ")


def matching(text, i, open_, close):
    """The index just past the bracket that closes the one at text[i]."""
    depth = 0
    for j in range(i, len(text)):
        if text[j] == open_:
            depth += 1
        elif text[j] == close:
            depth -= 1
            if depth == 0:
                return j + 1
    raise ValueError("unbalanced %s at %d" % (open_, i))


def statement_end(text, i):
    """The end of the statement starting at text[i]: a block, or up to its ; outside brackets."""
    while text[i].isspace():
        i += 1
    if text[i] == "{":
        return matching(text, i, "{", "}")
    depth = 0
    for j in range(i, len(text)):
        c = text[j]
        if c in "([":
            depth += 1
        elif c in ")]":
            depth -= 1
        elif c == ";" and depth == 0:
            return j + 1
    raise ValueError("no end to the statement at %d" % i)


def own_part(statement):
    """A block statement without the if statements nested in it, whose refusals are
    their own checks; any other statement as it is."""
    if not statement.lstrip().startswith("{"):
        return statement
    while True:
        m = re.search(r"\bif \(", statement)
        if not m:
            return statement
        end = statement_end(statement, matching(statement, m.end() - 1, "(", ")"))
        statement = statement[:m.start()] + statement[end:]


def split_top(expr, op):
    """expr's operands of op outside brackets, or [expr]."""
    parts, depth, start, i = [], 0, 0, 0
    while i < len(expr):
        c = expr[i]
        if c in "([":
            depth += 1
        elif c in ")]":
            depth -= 1
        elif depth == 0 and expr.startswith(op, i):
            parts.append(expr[start:i].strip())
            i += len(op)
            start = i
            continue
        i += 1
    parts.append(expr[start:].strip())
    return parts


def wrapped(expr):
    """expr without one pair of brackets round all of it (and a ! before them), as
    (prefix, inside), or None."""
    for prefix in ("!(", "("):
        if expr.startswith(prefix) and matching(expr, len(prefix) - 1, "(", ")") == len(expr):
            return prefix, expr[len(prefix):-1]
    return None


CASTS = re.compile(r"\b\w+_cast<[^<>]*>")
COMPARISON = re.compile(r"<=|>=|==|!=|(?<![<>-])<(?![<=])|(?<![<>-])>(?![>=])")
TURNS = {"<": "<=", "<=": "<", ">": ">=", ">=": ">", "==": "!=", "!=": "=="}


def variants(expr):
    """(mutated expr, what changed) for each operand dropped and each comparison moved."""
    out = []
    inner = wrapped(expr)
    if inner:
        prefix, body = inner
        return [(prefix + v + ")", what) for v, what in variants(body)]
    for op in ("||", "&&"):
        parts = split_top(expr, op)
        if len(parts) > 1:
            for k, part in enumerate(parts):
                rest = (" %s " % op).join(parts[:k] + parts[k + 1:])
                out.append((rest, "drop `%s`" % part))
                for v, what in variants(part):
                    out.append(((" %s " % op).join(parts[:k] + [v] + parts[k + 1:]), what))
            return out
    masked = CASTS.sub(lambda m: "#" * len(m.group()), expr)
    for m in COMPARISON.finditer(masked):
        before = masked[:m.start()]
        if before.count("(") + before.count("[") != before.count(")") + before.count("]"):
            continue  # inside a call's arguments or an index
        turned = TURNS[m.group()]
        out.append((expr[:m.start()] + turned + expr[m.end():],
                    "`%s` for `%s` in `%s`" % (turned, m.group(), expr)))
    return out


def mutants(root):
    """Every mutant of the headers: (header, line, cond, mutated cond, what, new text)."""
    found = []
    for header in HEADERS:
        path = os.path.join(root, "include", header)
        with open(path, encoding="utf-8") as f:
            text = f.read()
        for m in re.finditer(r"\bif \(", text):
            if text[text.rfind("\n", 0, m.start()) + 1:m.start()].lstrip().startswith("//"):
                continue
            open_at = m.end() - 1
            close = matching(text, open_at, "(", ")")
            end = statement_end(text, close)
            if not REFUSES.search(own_part(text[close:end])):
                continue
            cond = text[open_at + 1:close - 1]
            line = text.count("\n", 0, m.start()) + 1
            flat = " ".join(cond.split())
            changes = [("false && (%s)" % cond, "never refuses")] + variants(cond)
            for new, what in changes:
                found.append((header, line, flat, " ".join(new.split()), what,
                              text[:open_at + 1] + new + text[close - 1:]))
    return found


def run_stage(build, suites):
    """None if the suites pass; else what failed."""
    command = ["ctest", "--test-dir", build, "--output-on-failure", "-R", "^(%s)$" % "|".join(suites)]
    p = subprocess.Popen(command, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True,
                         start_new_session=True)
    try:
        out, _ = p.communicate(timeout=STAGE_LIMIT)
    except subprocess.TimeoutExpired:
        os.killpg(p.pid, signal.SIGKILL)
        p.communicate()
        return "hung (over %d s)" % STAGE_LIMIT
    if p.returncode == 0:
        ran = re.search(r"tests passed, 0 tests failed out of (\d+)", out)
        if not ran or int(ran.group(1)) != len(suites):
            raise SystemExit("error: ctest ran %s of the suites %s:\n%s" % (ran and ran.group(1), suites, out))
        return None
    failed = re.findall(r"^\s*\d+ - (\S+) \(", out, re.M)
    return ", ".join(failed) or "ctest failed:\n" + out[-2000:]


def main(argv):
    if not argv or argv[0].startswith("-"):
        raise SystemExit(__doc__)
    root, listing = argv[0], "--list" in argv
    only = [argv[k + 1] for k, a in enumerate(argv[:-1]) if a == "--only"]
    build = os.path.join(root, "build", "linux-x64")
    found = mutants(root)
    if only:
        found = [f for f in found if any(t in "%s %s %s" % (f[0], f[2], f[4]) for t in only)]
    if listing:
        for header, line, cond, new, what, _ in found:
            print("%s:%d: %s" % (header, line, what if what == "never refuses" or "`" in what else new))
        print("%d mutants" % len(found))
        return 0
    originals = {}
    for header in HEADERS:
        with open(os.path.join(root, "include", header), encoding="utf-8") as f:
            originals[header] = f.read()
    counts = {"killed": 0, "explained": 0, "survived": 0, "stillborn": 0}
    survivors, used = [], set()
    started = time.time()
    try:
        for k, (header, line, cond, new, what, text) in enumerate(found, 1):
            path = os.path.join(root, "include", header)
            with open(path, "w", encoding="utf-8") as f:
                f.write(text)
            built = subprocess.run(["cmake", "--build", build], capture_output=True, text=True)
            label = "%s:%d: if (%s): %s" % (header, line, cond, what)
            if built.returncode != 0:
                counts["stillborn"] += 1
                print("[%d/%d] does not build: %s" % (k, len(found), label), flush=True)
                continue
            verdict = None
            for suites in STAGES:
                verdict = run_stage(build, suites)
                if verdict:
                    break
            if verdict:
                counts["killed"] += 1
                print("[%d/%d] killed by %s: %s" % (k, len(found), verdict, label), flush=True)
                continue
            key = (header, cond, new)
            if key in EXPLAINED:
                used.add(key)
                counts["explained"] += 1
                print("[%d/%d] survives, explained (%s): %s" % (k, len(found), EXPLAINED[key], label), flush=True)
            else:
                counts["survived"] += 1
                survivors.append((label, key))
                print("[%d/%d] SURVIVES: %s" % (k, len(found), label), flush=True)
    finally:
        for header, text in originals.items():
            with open(os.path.join(root, "include", header), "w", encoding="utf-8") as f:
                f.write(text)
        subprocess.run(["cmake", "--build", build], capture_output=True)
    print()
    print("%d mutants of %d headers in %.0f s: %d killed, %d survive explained, %d survive unexplained, "
          "%d do not build" % (len(found), len(HEADERS), time.time() - started, counts["killed"],
                               counts["explained"], counts["survived"], counts["stillborn"]))
    stale = [key for key in EXPLAINED if key not in used and not only]
    for key in stale:
        print("error: EXPLAINED holds a mutant that no longer survives or no longer exists: %r" % (key,))
    for label, key in survivors:
        print("error: unexplained survivor: %s\n  key: %r" % (label, key))
    return 1 if survivors or stale else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
