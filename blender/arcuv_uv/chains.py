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

import contextlib

import bpy

from .selection import corner_array, corner_test, shown_faces, uses_uv_selection

try:
    import numpy
except ImportError:  # Blender's own builds bundle NumPy; a system Python may lack it
    numpy = None

# Blender's STD_UV_CONNECT_LIMIT.
LIMIT = 0.0001


class Chain:
    """An open UV chain in order: per UV vertex its mesh vertex, UV, corners (a list each,
    or gathered as they are asked for) and pin; and where read from arrays that held
    them, its vertices' positions (co, n x 3 float32). Read from arrays, the UVs are an
    n x 2 float32 array; else a list of pairs."""

    __slots__ = ("verts", "uvs", "loops", "pins", "co")

    def __init__(self, verts, uvs, loops, pins, co=None):
        self.verts = verts
        self.uvs = uvs
        self.loops = loops
        self.pins = pins
        self.co = co

    def __len__(self):
        return len(self.uvs)

    def pinned(self):
        """Indices of the pinned UVs."""
        return [i for i, p in enumerate(self.pins) if p] if any(self.pins) else []


class _LinkLoops:
    """Every corner of each of a chain's vertices, gathered as it is asked for: where no
    corner is left out (no seam, no hidden face), a list made just before its corners are
    written and dropped right after is cheaper than holding them all."""

    __slots__ = ("verts",)

    def __init__(self, verts):
        self.verts = verts

    def __len__(self):
        return len(self.verts)

    def __getitem__(self, i):
        if isinstance(i, slice):
            return _LinkLoops(self.verts[i])
        return self.verts[i].link_loops[:]

    def __iter__(self):
        for v in self.verts:
            yield v.link_loops[:]


def selected_uv_edges(bm, uv_layer, sync, faces, shown):
    """The selected UV edges as face corners: corner l stands for the UV edge from l to the
    next corner of its face. Where the mesh's edges are the selection, every shown side of
    each selected one; else the shown corners whose UV edge is selected in the UV editor."""
    if not uses_uv_selection(bm, sync):
        return [l for e in bm.edges if e.select and not e.hide for l in e.link_loops
                if shown is None or l.face in shown]
    test = corner_test(uv_layer)
    return [l for f in faces for l in f.loops[:] if test(l)]


def _grouper(uv_layer, shown, verts, uvs, loops, pins, links, nodes):
    """group(vert): the nodes of a vertex's shown corners, grouped by UV in the order of
    its link_loops, appended to the node lists and recorded in nodes when first met."""

    def group(vert):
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

    return group


def _on_seam(u, v, found, uvs):
    """The node of a corner of a vertex on a seam: the one its UV falls in."""
    for k in found:
        ku, kv = uvs[k]
        if -LIMIT < u - ku < LIMIT and -LIMIT < v - kv < LIMIT:
            return k
    return found[-1]


class _Graph:
    """UV vertices as parallel lists indexed by node number (mesh vertex, UV, corners,
    pin), and the selected UV edges between them."""

    # Reads go through slices (uv[:], link_loops[:]): iterating a bmesh sequence or a
    # Vector element by element costs twice as much, and this runs once per corner.
    def __init__(self, bm, corners, uv_layer, shown):
        verts, uvs, loops, pins, links = [], [], [], [], []
        # The nodes of a mesh vertex: its first node, or a list of them on a seam.
        nodes = {}
        group = _grouper(uv_layer, shown, verts, uvs, loops, pins, links, nodes)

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
                a = _on_seam(*loop[uv_layer].uv[:], a, uvs)
            vert = end.vert
            b = get(vert)
            if b is None:
                b = group(vert)
            if b.__class__ is not int:
                b = _on_seam(*end[uv_layer].uv[:], b, uvs)
            la = links[a]
            if b not in la:
                la.append(b)
                links[b].append(a)
        self.vert, self.uv, self.loops, self.pin, self.links = verts, uvs, loops, pins, links

    def vertex(self, node):
        return self.vert[node]

    def uv_of(self, node):
        return self.uv[node]

    def paths(self, skipped):
        return _paths(self.links, skipped)

    def chain(self, nodes):
        return Chain([self.vert[i] for i in nodes], [self.uv[i] for i in nodes],
                     [self.loops[i] for i in nodes], [self.pin[i] for i in nodes])


def _bmesh_graph(bm, uv_layer, sync):
    faces = shown_faces(bm, sync)
    shown = set(faces) if len(faces) != len(bm.faces) else None
    corners = selected_uv_edges(bm, uv_layer, sync, faces, shown)
    return _Graph(bm, corners, uv_layer, shown) if corners else None


class _ShownFaces:
    """`face in shown` for BMFaces, from a flag per face index."""

    __slots__ = ("flags",)

    def __init__(self, flags):
        self.flags = flags

    def __contains__(self, face):
        return self.flags[face.index]


class MeshArrays:
    """The edit mesh as arrays, read in bulk: the edit mesh is written to the object's mesh
    (as on leaving edit mode) and a copy's arrays are read with foreach_get, so that Python
    need touch only the elements an operator works on. Per corner (face loop): vertex,
    following (the next corner of its face), shown, selected (its UV edge), uv, pin, and
    with edges, edge; face() on demand; per face: start, total, face_shown, and (with
    edges, or with UV sync off) face_select."""

    @classmethod
    def read(cls, obj, bm, uv_layer, sync, edges=False, positions=False):
        """The arrays, or None without NumPy or when the mesh read does not match the edit
        mesh (read it through bmesh then). With positions, co: every vertex's position."""
        if numpy is None:
            return None
        with _written_copy(obj) as mesh:
            return cls()._read(bm, mesh, uv_layer, sync, uses_uv_selection(bm, sync), edges, positions)

    def _read(self, bm, mesh, uv_layer, sync, uv_selection, edges, positions):
        np = numpy
        layer = mesh.uv_layers.get(uv_layer.name)
        nl, nf, nv = len(mesh.loops), len(mesh.polygons), len(mesh.vertices)
        if layer is None or nf != len(bm.faces) or nv != len(bm.verts) or len(layer.data) != nl:
            return None
        get = _get
        self.vertex = get(mesh.loops, "vertex_index", nl, np.int32)
        self.total = total = get(mesh.polygons, "loop_total", nf, np.int32)
        self.start = start = get(mesh.polygons, "loop_start", nf, np.int32)
        face_shown = ~get(mesh.polygons, "hide", nf, bool)
        self.face_select = get(mesh.polygons, "select", nf, bool) if edges or not sync else None
        if not sync:
            face_shown &= self.face_select
        self.face_shown = face_shown
        self.shown = shown = np.repeat(face_shown, total)
        self.edge = get(mesh.loops, "edge_index", nl, np.int32) if not uv_selection or edges else None
        if not uv_selection:
            ne = len(mesh.edges)
            edge_on = get(mesh.edges, "select", ne, bool) & ~get(mesh.edges, "hide", ne, bool)
            self.selected = shown & edge_on[self.edge]
        else:
            self.selected = shown & corner_array(mesh, layer.name, nl, get)
        following = np.arange(1, nl + 1, dtype=np.int32)
        following[start + total - 1] = start
        self.following = following
        self.uv = get(layer.data, "uv", nl, np.float32, 2).reshape(nl, 2)
        self.pin = get(layer.data, "pin_uv", nl, bool)
        self.co = get(mesh.vertices, "co", nv, np.float32, 3).reshape(nv, 3) if positions else None
        self.nl, self.nf, self.nv = nl, nf, nv
        return self

    def face(self):
        """The face of every corner."""
        return numpy.repeat(numpy.arange(self.nf), self.total)


@contextlib.contextmanager
def _written_copy(obj):
    """The edit mesh written to the object's mesh, and a copy of that to read: in edit mode
    a mesh's UV maps read as empty, and a copy is not in edit mode. Removed afterwards."""
    obj.update_from_editmode()
    mesh = obj.data.copy()
    try:
        yield mesh
    finally:
        bpy.data.meshes.remove(mesh)


def _get(seq, name, n, dtype, width=1):
    if dtype is numpy.int32:
        # Blender copies int properties (indices, counts: never negative) ten times faster
        # into an unsigned buffer than into a signed one; the bits are the same.
        out = numpy.empty(n * width, numpy.uint32)
        seq.foreach_get(name, out)
        return out.view(numpy.int32)
    out = numpy.empty(n * width, dtype)
    seq.foreach_get(name, out)
    return out


def world_positions(co, matrix):
    """Object-space positions (n x 3 float32) through an object's matrix, bit for bit as
    mathutils' Matrix @ Vector gives them: float products summed in double, rounded once."""
    np = numpy
    m = np.array(matrix, np.float32)
    out = np.empty((len(co), 3), np.float32)
    x, y, z = co[:, 0], co[:, 1], co[:, 2]
    for i in range(3):
        out[:, i] = (m[i, 0] * x).astype(np.float64) + m[i, 1] * y + m[i, 2] * z + np.float64(m[i, 3])
    return out


def read_uvs(obj, uv_layer):
    """Every corner's UV in one UV map as an (n, 2) float32 array, read in bulk as
    MeshArrays does (call it only with NumPy at hand)."""
    with _written_copy(obj) as mesh:
        return _get(mesh.uv_layers[uv_layer.name].data, "uv", len(mesh.loops), numpy.float32, 2).reshape(-1, 2)


class _ArrayGraph:
    """The same graph as _Graph, from MeshArrays. A vertex whose shown corners all hold
    the same UV bits is one node, found in the arrays; any other (on a seam, or with
    corners apart by less than LIMIT) is grouped from its bmesh corners exactly as _Graph
    does, since that grouping depends on their order."""

    @classmethod
    def read(cls, bm, arrays, uv_layer):
        """The graph, or None when nothing is selected."""
        np = numpy
        corners = np.flatnonzero(arrays.selected)
        if not len(corners):
            return None
        vertex, uv, pin, shown, face_shown = arrays.vertex, arrays.uv, arrays.pin, arrays.shown, arrays.face_shown
        nv = arrays.nv
        ends = arrays.following[corners]

        # The shown corners of every chain vertex, gathered by vertex.
        in_chain = np.zeros(nv, bool)
        in_chain[vertex[corners]] = True
        in_chain[vertex[ends]] = True
        mine = np.flatnonzero(shown & in_chain[vertex])
        mine = mine[np.argsort(vertex[mine], kind="stable")]
        owner = vertex[mine]
        first = np.flatnonzero(np.r_[True, owner[1:] != owner[:-1]])
        verts = owner[first]
        bits = uv[mine].view(np.uint32)
        same = (np.minimum.reduceat(bits, first) == np.maximum.reduceat(bits, first)).all(axis=1)
        finite = np.logical_and.reduceat(np.isfinite(uv[mine]).all(axis=1), first)
        single = same & finite
        count = int(single.sum())

        self = cls()
        self.bm, self.co = bm, arrays.co
        node = np.full(nv, -1, np.int64)
        node[verts[single]] = np.arange(count)
        self.index = verts[single].tolist()
        # UVs of the nodes met through bmesh; None for the others, which are in uv_array.
        self.uv = [None] * count
        self.pin = np.logical_or.reduceat(pin[mine], first)[single].tolist()
        # Corners to keep out when a vertex also has corners in faces the editor hides.
        if face_shown.all():
            partial = np.zeros(len(verts), bool)
        else:
            partial = np.diff(np.r_[first, len(mine)]) != np.bincount(vertex, minlength=nv)[verts]
        self.partial = partial[single].tolist()
        self.loops = [None] * count
        self.faces = _ShownFaces(face_shown.tolist()) if partial.any() else None
        if self.faces is not None:
            bm.faces.index_update()

        # The other vertices, grouped through bmesh; their nodes come after.
        bm.verts.ensure_lookup_table()
        vert_list = [None] * count
        seams = {}
        group = _grouper(uv_layer, self.faces, vert_list, self.uv, self.loops, self.pin, [], seams)
        for i in verts[~single].tolist():
            group(bm.verts[i])
        for i in range(count, len(self.uv)):
            self.index.append(vert_list[i].index)
            self.partial.append(False)
        # Every node's UV in one array, so that a chain's come out in one step; the float32
        # values are the corners' own, so nothing is rounded.
        self.uv_array = np.concatenate([uv[mine[first[single]]], np.array(self.uv[count:], np.float32).reshape(-1, 2)])

        # Each selected UV edge joins the nodes of its two ends.
        a, b = node[vertex[corners]], node[vertex[ends]]
        for k in np.flatnonzero((a < 0) | (b < 0)).tolist():
            for side, corner in ((a, corners[k]), (b, ends[k])):
                if side[k] < 0:
                    found = seams[bm.verts[int(vertex[corner])]]
                    side[k] = found if found.__class__ is int else _on_seam(*uv[corner].tolist(), found, self.uv)
        n = len(self.uv)
        pairs = np.unique(np.minimum(a, b) * n + np.maximum(a, b))
        ends_of = np.r_[pairs // n, pairs % n]
        order = np.argsort(ends_of, kind="stable")
        self.others = np.r_[pairs % n, pairs // n][order]
        self.degree = np.bincount(ends_of, minlength=n)
        self.offsets = np.r_[0, np.cumsum(self.degree)]
        self.vert = vert_list
        self.count = count
        return self

    def links(self):
        """The links of every node, as _Graph.links."""
        others, offsets = self.others.tolist(), self.offsets.tolist()
        return [others[offsets[i]:offsets[i + 1]] for i in range(len(offsets) - 1)]

    def paths(self, skipped):
        """As _Graph.paths. Where nothing branches, every piece is an open chain or a closed
        loop, walked from its two neighbour arrays without building the links."""
        np = numpy
        degree = self.degree
        if not len(degree) or degree.max() > 2:
            return _paths(self.links(), skipped)
        first = np.full(len(degree), -1, np.int64)
        second = first.copy()
        linked = np.flatnonzero(degree)
        first[linked] = self.others[self.offsets[linked]]
        both = np.flatnonzero(degree == 2)
        second[both] = self.others[self.offsets[both] + 1]
        first, second = first.tolist(), second.tolist()
        paths, done = [], bytearray(len(degree))
        for start in np.flatnonzero(degree == 1).tolist():
            if done[start]:
                continue
            path, prev, node = [start], start, first[start]
            while True:
                path.append(node)
                other = second[node]
                if other < 0:
                    break
                prev, node = node, (other if first[node] == prev else first[node])
            done[node] = 1
            paths.append(path)
        on_path = np.zeros(len(degree), bool)
        if paths:
            on_path[np.concatenate(paths)] = True
        loops = np.flatnonzero((degree == 2) & ~on_path).tolist()
        for node in loops:  # each loop is walked round once, from its first node met
            if done[node]:
                continue
            skipped["closed loop"] = skipped.get("closed loop", 0) + 1
            prev = -1
            while not done[node]:
                done[node] = 1
                prev, node = node, (first[node] if first[node] != prev else second[node])
        return paths

    def vertex(self, node):
        return self.vert[node] if node >= self.count else self.bm.verts[self.index[node]]

    def uv_of(self, node):
        return tuple(self.uv_array[node].tolist())

    # Written out as comprehensions: a call per UV vertex was a fifth of the time.
    def chain(self, nodes):
        count, vert, index, loops, bmv = self.count, self.vert, self.index, self.loops, self.bm.verts
        plain = max(nodes) < count  # no seam on the chain: each vertex is one UV
        at = list(map(index.__getitem__, nodes))
        if plain:
            verts = list(map(bmv.__getitem__, at))
        else:
            verts = [bmv[index[i]] if i < count else vert[i] for i in nodes]
        if self.faces is None:
            if plain:
                corners = _LinkLoops(verts)
            else:
                corners = [v.link_loops[:] if i < count else loops[i] for i, v in zip(nodes, verts)]
        else:
            shown, partial = self.faces, self.partial
            corners = [loops[i] if i >= count else [c for c in v.link_loops if c.face in shown] if partial[i]
                       else v.link_loops[:] for i, v in zip(nodes, verts)]
        co = None if self.co is None else self.co[at]
        # The UVs stay float32, which the library takes as they are, without a copy.
        return Chain(verts, self.uv_array[nodes], corners, list(map(self.pin.__getitem__, nodes)), co)


def find_chains(bm, uv_layer, sync, active=None, arrays=None):
    """(chains, skipped) for the selection: the open UV chains, each in its documented
    direction, and a count per reason of the selected pieces that are not open chains
    ("branching" or "closed loop"). Given the mesh's MeshArrays, they are read instead of
    the bmesh wherever they can be; the result is the same."""
    skipped = {}
    bm.verts.index_update()
    if arrays is not None:
        graph = _ArrayGraph.read(bm, arrays, uv_layer)
    else:
        graph = _bmesh_graph(bm, uv_layer, sync)
    if graph is None:
        return [], skipped
    paths = graph.paths(skipped)
    return [graph.chain(_oriented(path, graph, active)) for path in paths], skipped


def _paths(links, skipped):
    """The node paths of the open chains, end to end, from each node's links; pieces that
    branch or close on themselves are counted in skipped."""
    degree = list(map(len, links))
    seen = bytearray(len(links))
    # Pieces that branch are skipped whole.
    for start in [i for i, d in enumerate(degree) if d > 2]:
        if not seen[start]:
            _mark(start, links, seen)
            skipped["branching"] = skipped.get("branching", 0) + 1
    paths = [_walk(node, links, seen) for node in [i for i, d in enumerate(degree) if d == 1] if not seen[node]]
    for node in [i for i, d in enumerate(degree) if d and not seen[i]]:  # what is left is closed on itself
        if not seen[node]:
            _mark(node, links, seen)
            skipped["closed loop"] = skipped.get("closed loop", 0) + 1
    return paths


def _mark(start, links, seen):
    stack = [start]
    seen[start] = 1
    while stack:
        for m in links[stack.pop()]:
            if not seen[m]:
                seen[m] = 1
                stack.append(m)


def _walk(start, links, seen):
    """The nodes from one end of an open chain to the other. Only called on pieces that do
    not branch, so every node past the start has one or two links."""
    path = [start]
    seen[start] = 1
    prev, node = start, links[start][0]
    while True:
        seen[node] = 1
        path.append(node)
        nxt = links[node]
        if len(nxt) == 1:
            return path
        a, b = nxt
        prev, node = node, (b if a == prev else a)


def _oriented(path, graph, active):
    """Where a chain starts: at the end the active element touches, else at the end with
    the lower mesh vertex index, then the lower u, then v (the two ends of a ring cut by a
    seam share one mesh vertex)."""
    first, last = path[0], path[-1]
    if active is not None:
        verts = set(active.verts) if hasattr(active, "verts") else {active}
        at_first, at_last = graph.vertex(first) in verts, graph.vertex(last) in verts
        if at_first != at_last:
            return path if at_first else path[::-1]
    key = lambda n: (graph.vertex(n).index, graph.uv_of(n))
    return path if key(first) <= key(last) else path[::-1]


def pieces(chain):
    """(start, stop) index ranges of a chain between its pinned UVs, ends included, so that
    each piece keeps its two ends."""
    cuts = [0] + [i for i in chain.pinned() if 0 < i < len(chain) - 1] + [len(chain) - 1]
    return [(a, b + 1) for a, b in zip(cuts, cuts[1:]) if b - a >= 2]
