"""What the add-on offers and why it leaves a chain alone, in one place: the operators,
the reports and the tests and the bench all take them from here. Nothing here needs
Blender, so any script can import it."""

# The operators, in menu order: (name, label); each is uv.arcuv_<name>, class
# UV_OT_arcuv_<name>.
OPERATORS = (
    ("smooth", "Smooth Chain"),
    ("straighten", "Straighten Chain"),
    ("align", "Align Chain to Axis"),
    ("arc", "Lay Chain on Arc"),
    ("circle", "Lay Loop on Circle"),
    ("propagate", "Propagate Chain"),
    ("grid", "Lay Quads on Grid"),
    ("relax", "Relax UVs"),
)

# What each operator lays out: open chains, loops closed in UV, or both; the rest it
# skips, naming the operator for them.
CLOSED_ONLY = ("circle",)
ALSO_CLOSED = ("smooth",)
# Operators of selected faces, not chains.
FACES = ("grid",)
# Operators of selected UVs.
UVS = ("relax",)

# The operators of chains, in menu order.
CHAIN_OPERATORS = tuple(op for op in OPERATORS if op[0] not in FACES + UVS)


def takes(name):
    """{"open"}, {"closed"} or both: the chains the operator lays out; {"faces"} for one
    that lays out the selected faces, {"uvs"} for one that moves the selected UVs."""
    if name in FACES:
        return {"faces"}
    if name in UVS:
        return {"uvs"}
    if name in CLOSED_ONLY:
        return {"closed"}
    return {"open", "closed"} if name in ALSO_CLOSED else {"open"}


def label(name):
    return dict(OPERATORS)[name]


def idname(name):
    """The operator's bpy.ops name, "uv.arcuv_smooth"."""
    return "uv.arcuv_" + name


# Why a chain was skipped: its name for one, for several, and what to do about it.
SKIPS = {
    "branching": ("branching selection", "branching selections", "select chains without branches"),
    "closed loop": ("closed loop", "closed loops", "use %s, or select all but one of a loop's edges to lay it out "
                    "as an open chain" % label("circle")),
    "open chain": ("open chain", "open chains", "%s lays out loops closed in UV; use %s for open chains"
                   % (label("circle"), label("arc"))),
    "pinned UV": ("chain with pinned UVs", "chains with pinned UVs", "unpin them to move the chain"),
    "coinciding ends": ("chain whose ends coincide", "chains whose ends coincide",
                        "the layout would collapse it to a point"),
    "non-finite UV": ("chain holding a UV that is not a number", "chains holding UVs that are not numbers",
                      "give those UVs finite values, or unwrap again"),
    "non-finite result": ("chain with no finite layout", "chains with no finite layout", "left as it was"),
    "no circle": ("chain with no circle through its first, middle and last UVs",
                  "chains with no circle through their first, middle and last UVs", "they are collinear or coincide"),
    "too short": ("chain too short for an arc", "chains too short for an arc", "an arc needs at least three UVs"),
    "loop too short": ("loop of fewer than three UVs", "loops of fewer than three UVs",
                       "a circle needs at least three UVs"),
    "no circle fit": ("loop with no circle through its UVs", "loops with no circle through their UVs",
                      "they coincide or lie on one line"),
    "non-finite position": ("loop with a 3D position that is not a number",
                            "loops with 3D positions that are not numbers",
                            "space them at Weight 0, or mend the mesh"),
    "radius too small": ("loop for a radius too small", "loops for a radius too small",
                         "give 0 for the fitted circle, or a radius of at least 2^-64"),
    "UV at the centre": ("loop whose first or pinned UV lies on its circle's centre",
                         "loops whose first or pinned UVs lie on their circles' centres",
                         "such a UV has no angle to keep: move it, or make another vertex active"),
    "pins out of order": ("loop whose pinned UVs do not go once round its circle in its direction",
                          "loops whose pinned UVs do not go once round their circles in their direction",
                          "unpin those out of order"),
    "not a quad": ("selected face that is not a quad", "selected faces that are not quads",
                   "left as they were: a grid is laid out of quads"),
}


def skipped_text(reason, n):
    """"1 closed loop (select all but one of its edges ...)": how the report names n skips."""
    one, many, hint = SKIPS[reason]
    return "%d %s (%s)" % (n, one if n == 1 else many, hint)
