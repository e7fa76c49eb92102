"""What a call says in the status bar: what it laid out, what it skipped and why, what
followed, and what to do when it found nothing."""

from . import grid
from .catalog import skipped_text

NO_UV_MAP = "arcuv: the mesh has no UV map; add one (UV Maps panel) or unwrap first"


class Tally:
    """What one call did, for its report."""

    def __init__(self, noun=("chain", "chains")):
        self.noun = noun
        self.chains = 0  # laid out, and moved
        self.uvs = 0  # UVs moved
        self.unchanged = 0  # laid out where they already were
        self.skipped = {}
        self.notes = []  # what the artist must look at: the report is a warning
        self.info = []  # what else was done, said after the notes

    def skip(self, reason, count=1):
        self.skipped[reason] = self.skipped.get(reason, 0) + count


def counted(n, one, many):
    """"1 chain", "3 chains"."""
    return "%d %s" % (n, one if n == 1 else many)


def summary(verb, tally):
    """The status-bar line: "straightened 3 chains, 412 UVs; skipped 1 closed loop (...)"."""
    one, many = tally.noun
    if tally.chains:
        text = verb.format(chains=counted(tally.chains, one, many), uvs=counted(tally.uvs, "UV", "UVs"))
        if tally.unchanged:
            text += "; %s already laid out" % counted(tally.unchanged, one, many)
    elif tally.unchanged:
        text = "nothing to move: " + ("the %s is" % one if tally.unchanged == 1 else "the %d %s are" % (
            tally.unchanged, many)) + " already laid out"
    else:
        text = "nothing " + verb.replace(" {chains}", "").replace(", {uvs}", "")
    if tally.skipped:
        text += "; skipped " + ", ".join(skipped_text(reason, n) for reason, n in sorted(tally.skipped.items()))
    for note in tally.notes + tally.info:
        text += "; " + note
    return text


def grid_summary(out, notes=()):
    """The status-bar line: "laid 2 islands on grids (480 quads); skipped 1: a pole at
    vertex 57 (5 quads around it)"."""
    if out.laid:
        text = "laid %s on grids (%s)" % (counted(out.laid, "island", "islands"), counted(out.quads, "quad", "quads"))
        if out.unchanged:
            text += "; %s already laid out" % counted(out.unchanged, "island", "islands")
    elif out.unchanged:
        text = "nothing to move: " + ("the island is" if out.unchanged == 1 else "the %d islands are"
                                      % out.unchanged) + " already laid out"
    elif not out.refused and out.not_quads:
        text = "nothing to move: no quads are selected"
    else:
        text = "nothing laid on grids"
    if out.refused:
        text += "; skipped %d: %s" % (len(out.refused), ", ".join(
            grid.refusal_text(*r) for r in sorted(out.refused, key=lambda r: r[1])))
    if out.not_quads:
        text += "; skipped " + skipped_text("not a quad", out.not_quads)
    for note in notes:
        text += "; " + note
    return text


def outside_note(n):
    """The islands a layout took out of the 0-1 square, and what puts them back."""
    return "%s now %s the 0-1 square (UV > Pack Islands packs %s back)" % (
        counted(n, "laid island", "laid islands"), "leaves" if n == 1 else "leave", "it" if n == 1 else "them")


def follow_notes(around, whole, bounded, not_followed, rings):
    """What following did, in the report's words: whole islands, or the faces within the
    rings (which doubled where fewer would flip a face) of what was laid out (around:
    "chains", "grids"); as (what followed, what was not): only the second makes the
    report a warning."""
    notes = []
    if whole:
        notes.append("the rest of %s followed" % counted(whole, "island", "islands"))
    if bounded:
        notes.append("the faces within %s of the %s followed on %s"
                     % (counted(rings, "ring", "rings"), around, counted(bounded, "island", "islands")))
    warned = []
    if not_followed:
        warned.append("%s not followed (re-flattening would flip or fold faces, or had nothing to move; left as "
                      "laid out)" % counted(not_followed, "island", "islands"))
    return notes, warned


def no_chains(no_uv_map, loose, sync, selecting):
    """The error of a call of a chain operator that found nothing to lay out: the mesh
    has no UV map, the selected edges are in no face, or nothing is selected (with UV
    sync on or off); selecting: what to select, "chains" or "closed loops"."""
    if no_uv_map:
        return NO_UV_MAP
    if loose:
        return "arcuv: the selected edges belong to no face, so they have no UVs; select edges of faces"
    if sync:
        return ("arcuv: no mesh edges are selected; with UV sync selection on, select one or more %s of edges"
                % selecting)
    return ("arcuv: no UV edges are selected; select one or more %s of UV edges in the UV editor (edge select "
            "mode), or turn on UV sync selection to use the mesh's selected edges" % selecting)


def no_faces(no_uv_map, sync):
    """The error of a call of Lay Quads on Grid that found no faces selected."""
    if no_uv_map:
        return NO_UV_MAP
    if sync:
        return "arcuv: no faces are selected; select the quads to lay out"
    return ("arcuv: no faces are selected in the UV editor; select the quads to lay out (all of a face's UVs), "
            "or turn on UV sync selection to use the mesh's selected faces")


def no_uvs(no_uv_map, sync):
    """The error of a call of Relax UVs that found no UV selected."""
    if no_uv_map:
        return NO_UV_MAP
    if sync:
        return "arcuv: no vertices are selected; select the vertices whose UVs to relax"
    return ("arcuv: no UVs are selected in the UV editor; select the UVs to relax, or turn on UV sync selection "
            "to use the mesh's selected vertices")


def not_relaxed(n):
    return ("%s not relaxed (re-flattening would flip or fold faces, or the island holds fewer than two UVs: "
            "leave some UVs unselected or pin two; left as it was)" % counted(n, "island", "islands"))


DRIFT_NOTE = ("a chain of %d UVs is longer than %d, past which single-precision smoothing drifts by more than one "
              "UV spacing: split it with pins for an exact result")
