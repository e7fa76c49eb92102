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
    ("propagate", "Propagate Chain"),
)


def idname(name):
    """The operator's bpy.ops name, "uv.arcuv_smooth"."""
    return "uv.arcuv_" + name


# Why a chain was skipped: its name for one, for several, and what to do about it.
SKIPS = {
    "branching": ("branching selection", "branching selections", "select chains without branches"),
    "closed loop": ("closed loop", "closed loops", "select all but one of its edges to lay it out as an open chain"),
    "pinned UV": ("chain with pinned UVs", "chains with pinned UVs", "unpin them to move the chain"),
    "coinciding ends": ("chain whose ends coincide", "chains whose ends coincide",
                        "the layout would collapse it to a point"),
    "non-finite UV": ("chain holding a UV that is not a number", "chains holding UVs that are not numbers",
                      "give those UVs finite values, or unwrap again"),
    "non-finite result": ("chain with no finite layout", "chains with no finite layout", "left as it was"),
    "no circle": ("chain with no circle through its first, middle and last UVs",
                  "chains with no circle through their first, middle and last UVs", "they are collinear or coincide"),
    "too short": ("chain too short for an arc", "chains too short for an arc", "an arc needs at least three UVs"),
}


def skipped_text(reason, n):
    """"1 closed loop (select all but one of its edges ...)": how the report names n skips."""
    one, many, hint = SKIPS[reason]
    return "%d %s (%s)" % (n, one if n == 1 else many, hint)
