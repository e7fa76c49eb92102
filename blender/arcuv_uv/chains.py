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


class Chain:
    """An open UV chain in order: per UV vertex its mesh vertex, UV, corners and pin."""

    __slots__ = ("verts", "uvs", "loops", "pins")

    def __init__(self, verts, uvs, loops, pins):
        self.verts = verts
        self.uvs = uvs
        self.loops = loops
        self.pins = pins

    def __len__(self):
        return len(self.uvs)

    def pinned(self):
        """Indices of the pinned UVs."""
        return [i for i, p in enumerate(self.pins) if p]


def shown_faces(bm, sync):
    """The faces the UV editor shows: every visible face with UV sync selection on, the
    selected visible ones with it off."""
    if sync:
        return [f for f in bm.faces if not f.hide]
    return [f for f in bm.faces if f.select and not f.hide]


def selected_uv_edges(bm, uv_layer, sync, faces, shown):
    """The selected UV edges as face corners: corner l stands for the UV edge from l to the
    next corner of its face. With UV sync on, every shown side of a selected mesh edge;
    with it off, the corners whose UV edge is selected in the UV editor."""
    if sync:
        return [l for e in bm.edges if e.select and not e.hide for l in e.link_loops
                if shown is None or l.face in shown]
    return [l for f in faces for l in f.loops[:] if l[uv_layer].select_edge]


class _Graph:
    """UV vertices as parallel lists indexed by node number (mesh vertex, UV, corners,
    pin), and the selected UV edges between them."""

    # Reads go through slices (uv[:], link_loops[:]): iterating a bmesh sequence or a
    # Vector element by element costs twice as much, and this runs once per corner.
    def __init__(self, bm, corners, uv_layer, shown):
        verts, uvs, loops, pins, links = [], [], [], [], []
        # The nodes of a mesh vertex: its first node, or a list of them on a seam.
        nodes = {}

        def group(vert):
            """The nodes of a vertex's shown corners, grouped by UV, made when first met."""
            g = len(uvs)
            for c in vert.link_loops[:]:
                if shown is not None and c.face not in shown:
                    continue
                data = c[uv_layer]
                u, v = data.uv[:]
                k, n = g, len(uvs)
                while k < n:
                    ku, kv = uvs[k]
                    if -LIMIT < u - ku < LIMIT and -LIMIT < v - kv < LIMIT:
                        break
                    k += 1
                if k == n:
                    verts.append(vert)
                    uvs.append((u, v))
                    loops.append([c])
                    pins.append(data.pin_uv)
                    links.append([])
                else:
                    loops[k].append(c)
                    if data.pin_uv:
                        pins[k] = True
            found = g if len(uvs) == g + 1 else list(range(g, len(uvs)))
            nodes[vert] = found
            return found

        def on_seam(corner, found):
            """The node of a corner of a vertex on a seam: the one its UV falls in."""
            u, v = corner[uv_layer].uv[:]
            for k in found:
                ku, kv = uvs[k]
                if -LIMIT < u - ku < LIMIT and -LIMIT < v - kv < LIMIT:
                    return k
            return found[-1]

        # One pass over the selected UV edges: each joins the nodes of its two ends. The
        # lookups are written out here: a call per corner was a tenth of the time.
        get = nodes.get
        for loop in corners:
            end = loop.link_loop_next
            vert = loop.vert
            a = get(vert)
            if a is None:
                a = group(vert)
            if a.__class__ is not int:
                a = on_seam(loop, a)
            vert = end.vert
            b = get(vert)
            if b is None:
                b = group(vert)
            if b.__class__ is not int:
                b = on_seam(end, b)
            la = links[a]
            if b not in la:
                la.append(b)
                links[b].append(a)
        self.vert, self.uv, self.loops, self.pin, self.links = verts, uvs, loops, pins, links

    def chain(self, nodes):
        return Chain([self.vert[i] for i in nodes], [self.uv[i] for i in nodes],
                     [self.loops[i] for i in nodes], [self.pin[i] for i in nodes])


def find_chains(bm, uv_layer, sync, active=None):
    """(chains, skipped) for the selection: the open UV chains, each in its documented
    direction, and a count per reason of the selected pieces that are not open chains
    ("branching" or "closed loop")."""
    faces = shown_faces(bm, sync)
    shown = set(faces) if len(faces) != len(bm.faces) else None
    corners = selected_uv_edges(bm, uv_layer, sync, faces, shown)
    skipped = {}
    if not corners:
        return [], skipped
    bm.verts.index_update()
    graph = _Graph(bm, corners, uv_layer, shown)
    links = graph.links
    count = len(links)
    seen = bytearray(count)
    # Pieces that branch are skipped whole.
    for start in range(count):
        if len(links[start]) > 2 and not seen[start]:
            _mark(start, links, seen)
            skipped["branching"] = skipped.get("branching", 0) + 1
    chains = []
    for node in range(count):
        if len(links[node]) == 1 and not seen[node]:
            chains.append(graph.chain(_oriented(_walk(node, links, seen), graph, active)))
    for node in range(count):  # what is left is closed on itself
        if links[node] and not seen[node]:
            _mark(node, links, seen)
            skipped["closed loop"] = skipped.get("closed loop", 0) + 1
    return chains, skipped


def _mark(start, links, seen):
    stack = [start]
    seen[start] = 1
    while stack:
        for m in links[stack.pop()]:
            if not seen[m]:
                seen[m] = 1
                stack.append(m)


def _walk(start, links, seen):
    """The nodes from one end of an open chain to the other."""
    path, prev, node = [start], -1, start
    seen[start] = 1
    while True:
        nxt = links[node]
        if len(nxt) == 1 and prev >= 0:
            return path
        node, prev = (nxt[0] if nxt[0] != prev else nxt[1]) if len(nxt) == 2 else nxt[0], node
        seen[node] = 1
        path.append(node)


def _oriented(path, graph, active):
    """Where a chain starts: at the end the active element touches, else at the end with
    the lower mesh vertex index, then the lower u, then v (the two ends of a ring cut by a
    seam share one mesh vertex)."""
    first, last = path[0], path[-1]
    if active is not None:
        verts = set(active.verts) if hasattr(active, "verts") else {active}
        at_first, at_last = graph.vert[first] in verts, graph.vert[last] in verts
        if at_first != at_last:
            return path if at_first else path[::-1]
    key = lambda n: (graph.vert[n].index, graph.uv[n])
    return path if key(first) <= key(last) else path[::-1]


def pieces(chain):
    """(start, stop) index ranges of a chain between its pinned UVs, ends included, so that
    each piece keeps its two ends."""
    cuts = [0] + [i for i in chain.pinned() if 0 < i < len(chain) - 1] + [len(chain) - 1]
    return [(a, b + 1) for a, b in zip(cuts, cuts[1:]) if b - a >= 2]
