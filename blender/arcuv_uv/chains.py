"""UV chains from the UV editor's selection, the way Blender's UV tools see them.

A UV vertex is the set of face corners of one mesh vertex that Blender's UV tools treat as
one UV: corners whose UVs differ from the group's first corner by less than LIMIT on each
axis, the connection limit of Blender's UV select-linked and islands. Only corners of the
faces the UV editor shows count. A UV edge is a mesh edge as seen from one face; a mesh
edge on a seam is two UV edges, one per side.

Each connected set of selected UV edges is one candidate chain: an open chain is laid out,
one that branches or closes on itself in UV is skipped. A ring closed in 3D but cut by a
seam is open in UV, so it is an open chain.
"""

# Blender's STD_UV_CONNECT_LIMIT.
LIMIT = 0.0001


class UVVert:
    """One UV of one mesh vertex, with every shown corner that carries it."""

    __slots__ = ("vert", "u", "v", "loops", "pinned", "links")

    def __init__(self, vert, u, v, loop, pinned):
        self.vert = vert
        self.u = u
        self.v = v
        self.loops = [loop]
        self.pinned = pinned
        self.links = []


class Chain:
    """An open UV chain in order: its UV vertices, their UVs and mesh vertices."""

    __slots__ = ("nodes",)

    def __init__(self, nodes):
        self.nodes = nodes

    def __len__(self):
        return len(self.nodes)

    def uvs(self):
        return [(n.u, n.v) for n in self.nodes]

    def pinned(self):
        """Indices of the pinned UVs."""
        return [i for i, n in enumerate(self.nodes) if n.pinned]


def shown_faces(bm, sync):
    """The faces the UV editor shows: every visible face with UV sync selection on, the
    selected visible ones with it off."""
    if sync:
        return [f for f in bm.faces if not f.hide]
    return [f for f in bm.faces if f.select and not f.hide]


def selected_uv_edges(bm, uv_layer, sync, faces):
    """The selected UV edges as face corners: corner l stands for the UV edge from l to the
    next corner of its face. With UV sync on, every shown side of a selected mesh edge;
    with it off, the corners whose UV edge is selected in the UV editor."""
    if sync:
        shown = set(faces) if len(faces) != len(bm.faces) else None
        return [l for e in bm.edges if e.select and not e.hide for l in e.link_loops
                if shown is None or l.face in shown]
    return [l for f in faces for l in f.loops if l[uv_layer].select_edge]


def _uv_vertices(vert, uv_layer, shown, owner):
    """Groups a mesh vertex's shown corners into UV vertices; owner maps corner to group."""
    groups = []
    for loop in vert.link_loops:
        if shown is not None and loop.face not in shown:
            continue
        data = loop[uv_layer]
        u, v = data.uv
        for g in groups:
            if abs(u - g.u) < LIMIT and abs(v - g.v) < LIMIT:
                g.loops.append(loop)
                if data.pin_uv:
                    g.pinned = True
                break
        else:
            g = UVVert(vert, u, v, loop, data.pin_uv)
            groups.append(g)
        owner[loop] = g
    return groups


def find_chains(bm, uv_layer, sync, active=None):
    """(chains, skipped) for the selection: the open UV chains, each in its documented
    direction, and a count per reason of the selected pieces that are not open chains
    ("branching" or "closed loop")."""
    faces = shown_faces(bm, sync)
    corners = selected_uv_edges(bm, uv_layer, sync, faces)
    skipped = {}
    if not corners:
        return [], skipped
    shown = set(faces) if len(faces) != len(bm.faces) else None
    owner = {}
    done = set()
    for loop in corners:
        for c in (loop, loop.link_loop_next):
            vert = c.vert
            if vert not in done:
                done.add(vert)
                _uv_vertices(vert, uv_layer, shown, owner)
    pairs = set()
    for loop in corners:
        a, b = owner[loop], owner[loop.link_loop_next]
        key = (id(a), id(b)) if id(a) < id(b) else (id(b), id(a))
        if key not in pairs:
            pairs.add(key)
            a.links.append(b)
            b.links.append(a)
    chains = []
    seen = set()
    for start in owner.values():
        if not start.links or id(start) in seen:
            continue
        component = _component(start, seen)
        if any(len(n.links) > 2 for n in component):
            skipped["branching"] = skipped.get("branching", 0) + 1
            continue
        ends = [n for n in component if len(n.links) == 1]
        if not ends:
            skipped["closed loop"] = skipped.get("closed loop", 0) + 1
            continue
        chains.append(Chain(_walk(_first_end(ends, active))))
    for n in owner.values():
        n.links = []  # drop the cycles between nodes
    return chains, skipped


def _component(start, seen):
    out, stack = [], [start]
    seen.add(id(start))
    while stack:
        n = stack.pop()
        out.append(n)
        for m in n.links:
            if id(m) not in seen:
                seen.add(id(m))
                stack.append(m)
    return out


def _first_end(ends, active):
    """Where a chain starts: at the end the active element touches, else at the end with
    the lower mesh vertex index, then the lower u, then v (the two ends of a ring cut by a
    seam share one mesh vertex)."""
    if active is not None:
        verts = set(active.verts) if hasattr(active, "verts") else {active}
        touching = [n for n in ends if n.vert in verts]
        if len(touching) == 1:
            return touching[0]
    return min(ends, key=lambda n: (n.vert.index, n.u, n.v))


def _walk(start):
    nodes, prev, node = [start], None, start
    while True:
        nxt = [m for m in node.links if m is not prev]
        if not nxt:
            return nodes
        prev, node = node, nxt[0]
        nodes.append(node)


def pieces(chain):
    """(start, stop) index ranges of a chain between its pinned UVs, ends included, so that
    each piece keeps its two ends."""
    cuts = [0] + [i for i in chain.pinned() if 0 < i < len(chain) - 1] + [len(chain) - 1]
    return [(a, b + 1) for a, b in zip(cuts, cuts[1:]) if b - a >= 2]
