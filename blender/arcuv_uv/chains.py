"""UV chains from the UV editor's selection, the way Blender's UV tools see them.

A UV vertex is the set of face corners of one mesh vertex that Blender's UV tools treat as
one UV: corners whose UVs differ from the group's first corner by less than LIMIT on each
axis, the connection limit of Blender's UV select-linked and islands (the corners of a
vertex whose UV is not a number are one UV too). Only corners of the faces the UV editor
shows count. A UV edge is a mesh edge as seen from one face; a mesh edge on a seam is two
UV edges, one per side.

What the selection touches is read once into MeshArrays, and nothing else of the mesh
(which of its corners the UV editor shows and has selected is the selection module's to
say, per Blender generation); ChainGraph turns them into UV vertices and the selected UV
edges between them, and is walked once: each connected piece is an open chain, a loop
closed in UV (given back in its order of travel to the operators that take loops, skipped
by the others), or branches and is skipped. A ring closed in 3D but cut by a seam is open
in UV, so it is an open chain.
"""

import itertools
import math
import operator

import bpy

from . import selection
from .mesh import Reader, numpy, shown_test, written

# Blender's STD_UV_CONNECT_LIMIT.
LIMIT = 0.0001

# Arrays of a chain's size become Python values this many at a time, not all at once.
BLOCK = 1 << 16


def close(p, q):
    """Whether two UVs coincide within LIMIT, in Python floats as Blender's UV tools
    compare them (a chain read from the mesh's arrays holds float32, whose arithmetic
    must not stand in for Python's); a UV that is not a number is close to nothing."""
    (pu, pv), (qu, qv) = map(float, p), map(float, q)
    return abs(pu - qu) < LIMIT and abs(pv - qv) < LIMIT


def finite(points):
    """Whether every coordinate is a finite number."""
    return bool(numpy.isfinite(points).all())


class Chain:
    """A UV chain in order: per UV vertex its mesh vertex, UV (uvs: n x 2 float32),
    corners (a list each, or gathered as they are asked for) and pin, and its vertices'
    object-space positions where they were read (co: n x 3 float32). The mesh vertices
    are made as they are asked for. closed: a loop closed in UV, its first UV vertex
    not repeated at the end."""

    __slots__ = ("_verts", "uvs", "loops", "pins", "co", "closed")

    def __init__(self, verts, uvs, loops, pins, co=None, closed=False):
        self._verts = verts  # a list, or (the mesh's verts, their indices)
        self.uvs = uvs
        self.loops = loops
        self.pins = pins
        self.co = co
        self.closed = closed

    @property
    def verts(self):
        if isinstance(self._verts, tuple):
            seq, index = self._verts
            self._verts = list(map(seq.__getitem__, index))
        return self._verts

    def __len__(self):
        return len(self.uvs)

    def pinned(self):
        """Indices of the pinned UVs."""
        return [i for i, p in enumerate(self.pins) if p] if any(self.pins) else []

    def finite(self):
        return finite(self.uvs)


class _LinkLoops:
    """Every corner of each of a chain's vertices (given by index into the mesh's verts),
    gathered as it is asked for: where no corner is left out (no seam, no hidden face), a
    list made just before its corners are written and dropped right after is cheaper
    than holding them all."""

    __slots__ = ("seq", "index")

    def __init__(self, seq, index):
        self.seq, self.index = seq, index

    def __len__(self):
        return len(self.index)

    def __getitem__(self, i):
        if isinstance(i, slice):
            return _LinkLoops(self.seq, self.index[i])
        return self.seq[int(self.index[i])].link_loops[:]

    def __iter__(self):
        # The indices (a NumPy array) become Python ints a block at a time.
        seq, index = self.seq, self.index
        for at in range(0, len(index), BLOCK):
            for i in index[at:at + BLOCK].tolist():
                yield seq[i].link_loops[:]


class MeshArrays:
    """The selection's corners, as arrays: the shown corners of every mesh vertex a
    selected UV edge touches (the local corners), and nothing of the rest of the mesh.
    Per local corner: vertex (its mesh vertex index), uv, pin, selected (its UV edge is),
    following (the local corner after it in its face, -1 where that is not local),
    complete (its vertex has no corner in a face the UV editor hides) and, with positions,
    co (its vertex's object-space position). loose_selected: selected edges in no face,
    where the mesh's edges are the selection; shown(face): whether the UV editor shows it.

    How they are found depends on where the selection lives. The mesh's selected edges
    (UV sync on, before 5.0, or from 5.0 a selection made in the 3D viewport) are found
    from the selected vertices, which a selected edge always has, and their corners read
    through bmesh: the cost follows the selection. A selection kept per face corner has no
    such way in: every shown corner's flag must be read, and an edit mesh's flags cannot
    be read in bulk. From 4.0 reading them one corner at a time through bmesh costs many
    times writing the mesh out, so there it, and a mesh-edge selection holding more than
    a sixteenth of the mesh, is read from the mesh written out (mesh.written), one array
    at a time in its smallest type, each reduced to the local corners and dropped at
    once; the written mesh is removed before the layout. Before 4.0 the scan through
    bmesh is the cheaper (see SCAN_UV_SELECTION). bench/blender_bench.py times each
    reading on each generation; docs/maintaining.md says what it found."""

    @classmethod
    def read(cls, obj, bm, uv_layer, sync, positions=False):
        """The arrays; with positions, co."""
        self = cls()
        self.shown = shown_test(sync)
        uv_selection = selection.uses_uv_selection(bm, sync)
        if not uv_selection:
            verts = _selected_vertices(bm)
            if verts is not None:
                return self._from_bmesh(bm, uv_layer, *_selected_edge_corners(verts), positions)
        elif SCAN_UV_SELECTION:
            picked = _selected_uv_corners(bm, uv_layer, sync)
            if picked is not None:
                return self._from_bmesh(bm, uv_layer, picked, 0, positions)
        with written(bm) as mesh:
            return self._from_written(bm, mesh, uv_layer, sync, uv_selection, positions)

    def _from_bmesh(self, bm, uv_layer, picked, loose, positions):
        """From the selected UV edges' corners, through bmesh."""
        np = numpy
        shown = self.shown
        bm.verts.index_update()
        self.loose_selected = loose
        at, vertex, uv, pin, complete, co, seen = {}, [], [], [], [], [], set()
        for l in picked:
            for v in (l.vert, l.link_loop_next.vert):
                if v in seen:
                    continue
                seen.add(v)
                corners = v.link_loops[:]
                mine = [c for c in corners if shown(c.face)]
                whole = len(mine) == len(corners)
                p = v.co[:] if positions else None
                for c in mine:
                    at[c] = len(vertex)
                    data = c[uv_layer]
                    vertex.append(v.index)
                    uv.append(data.uv[:])
                    pin.append(data.pin_uv)
                    complete.append(whole)
                    if positions:
                        co.append(p)
        k = len(vertex)
        self.vertex = np.array(vertex, np.int32)
        self.uv = np.array(uv, np.float32).reshape(k, 2)
        self.pin = np.array(pin, bool)
        self.complete = np.array(complete, bool)
        self.co = np.array(co, np.float32).reshape(k, 3) if positions else None
        self.selected = np.zeros(k, bool)
        self.following = np.full(k, -1, np.int32)
        for l in picked:
            i = at[l]
            self.selected[i] = True
            self.following[i] = at[l.link_loop_next]
        return self

    def _from_written(self, bm, mesh, uv_layer, sync, uv_selection, positions):
        np = numpy
        read = Reader(mesh)
        layer = read.uv_layer_of(bm, uv_layer)
        nl, nf, nv = len(mesh.loops), len(mesh.polygons), len(mesh.vertices)
        start, total = read.face_runs()
        face_shown = ~read.flags(".hide_poly", mesh.polygons, "hide", nf)
        if not sync:
            face_shown &= read.flags(".select_poly", mesh.polygons, "select", nf)
        self.loose_selected = 0
        if not uv_selection:
            ne = len(mesh.edges)
            edge_on = read.flags(".select_edge", mesh.edges, "select", ne)
            edge_on &= ~read.flags(".hide_edge", mesh.edges, "hide", ne)
            corner_edge = read.ints(".corner_edge", mesh.loops, "edge_index", nl)
            used = np.zeros(ne, bool)
            used[corner_edge] = True
            self.loose_selected = int((edge_on & ~used).sum())
            del used
            picked = np.flatnonzero(edge_on[corner_edge])
            del corner_edge, edge_on
        else:
            picked = np.flatnonzero(selection.corner_array(read, layer, nl))
        # Corners lie in face order (a written mesh's faces take their corners in turn),
        # so a corner's face is found among the starts, with no array per corner.
        face = np.searchsorted(start, picked, side="right") - 1
        keep = face_shown[face]
        picked, face = picked[keep], face[keep]
        ends = picked + 1
        last = start[face] + total[face] - 1
        ends[picked == last] = start[face][picked == last]
        vertex = read.ints(".corner_vert", mesh.loops, "vertex_index", nl)
        in_chain = np.zeros(nv, bool)
        in_chain[vertex[picked]] = True
        in_chain[vertex[ends]] = True
        mine = np.flatnonzero(in_chain[vertex])
        del in_chain
        owner = vertex[mine]
        del vertex
        if face_shown.all():  # the usual case: every corner is local, every vertex complete
            local, self.complete = mine, np.ones(len(mine), bool)
        else:
            on = face_shown[np.searchsorted(start, mine, side="right") - 1]
            hidden = np.zeros(nv, bool)
            hidden[owner[~on]] = True
            local, owner = mine[on], owner[on]
            self.complete = ~hidden[owner]
            del hidden
        del mine
        self.vertex = owner
        k = len(local)
        self.selected = np.zeros(k, bool)
        self.following = np.full(k, -1, np.int32)
        here = np.searchsorted(local, picked)
        self.selected[here] = True
        self.following[here] = np.searchsorted(local, ends)
        self.uv = read.uvs(layer)[local]
        self.pin = read.pins(layer)[local]
        self.co = read.positions()[owner] if positions else None
        return self


def _selected_edge_corners(verts):
    """(the shown corners of the selected mesh edges, how many of those edges are in no
    face), from the selected vertices (a selected edge's are selected too), with UV sync
    on: every face not hidden is shown."""
    edges, loose = set(), 0
    for v in verts:
        for e in v.link_edges:
            if e.select and not e.hide and e not in edges:
                edges.add(e)
                if e.is_wire:
                    loose += 1
    return [l for e in edges for l in e.link_loops if not l.face.hide], loose


# Before 4.0 a written mesh's UV flags copy out element by element and writing the mesh
# out is slow, while scanning the shown corners' flags through bmesh costs less than both
# and holds nothing (bench/blender_bench.py's grid cases time it): there, the UV editor's
# selection is scanned for, and read through bmesh while it is small. (RNA properties are
# not attributes of their Python classes: they are looked up in bl_rna.)
SCAN_UV_SELECTION = "uv" not in bpy.types.MeshUVLoopLayer.bl_rna.properties


def _selected_uv_corners(bm, uv_layer, sync):
    """The shown corners whose UV edge is selected in the UV editor, scanned for through
    bmesh, if few enough to read through bmesh (as _selected_vertices), else None."""
    faces = bm.faces
    limit = max(len(faces) // 16, BMESH_READ_LEAST)
    faces = filter(shown_test(sync), faces)
    if selection.PER_CORNER:
        found = (l for f in faces for l in f.loops if l.uv_select_edge)
    else:
        found = (l for f in faces for l in f.loops if l[uv_layer].select_edge)
    picked = list(itertools.islice(found, limit + 1))
    return None if len(picked) > limit else picked


# Up to this many selected vertices, a mesh-edge selection is read through bmesh on any
# mesh (a small mesh costs little either way).
BMESH_READ_LEAST = 4096


def _selected_vertices(bm):
    """The selected vertices, if few enough to read the selection through bmesh (at most
    a sixteenth of the mesh's, or BMESH_READ_LEAST), else None."""
    verts = bm.verts
    limit = max(len(verts) // 16, BMESH_READ_LEAST)
    picked = list(itertools.islice(filter(operator.attrgetter("select"), verts), limit + 1))
    return None if len(picked) > limit else picked


def _node_of(u, v, first, uvs):
    """The node among uvs[first:] that a corner's UV falls in, or None: the first within
    LIMIT on each axis; a UV that is not a number falls in the one such node."""
    k, n = first, len(uvs)
    while k < n:
        ku, kv = uvs[k]
        if -LIMIT < u - ku < LIMIT and -LIMIT < v - kv < LIMIT:
            return k
        k += 1
    if math.isfinite(u) and math.isfinite(v):
        return None
    for k in range(first, n):
        ku, kv = uvs[k]
        if not (math.isfinite(ku) and math.isfinite(kv)):
            return k
    return None


class ChainGraph:
    """The UV vertices the selected UV edges touch, as nodes, and those edges between
    them, from MeshArrays. A vertex whose shown corners all hold the same finite UV bits
    is one node, found in the arrays; any other (on a seam, with corners apart by less
    than LIMIT, or not a number) is grouped from its bmesh corners in their link_loops
    order, as Blender's UV tools meet them. The edges are kept as each node's neighbours
    (others[offsets[i]:offsets[i + 1]])."""

    def __init__(self, bm, arrays, uv_layer):
        """Only with something selected."""
        np = numpy
        corners = np.flatnonzero(arrays.selected)
        vertex, uv, pin = arrays.vertex, arrays.uv, arrays.pin
        ends = arrays.following[corners]

        # The local corners, gathered by vertex.
        mine = np.argsort(vertex, kind="stable")
        owner = vertex[mine]
        starts = np.r_[True, owner[1:] != owner[:-1]]
        first = np.flatnonzero(starts)
        verts = owner[first]
        # Per vertex, by the group each of its corners is in (reduceat over the two UV
        # columns was a tenth of the time): whether all hold the same UV bits (each corner
        # as its u and v bits in one word, the same as its next one's), finite (then the
        # first's say so for all), and any pinned.
        group = np.cumsum(starts) - 1
        words = uv[mine].view(np.uint64).ravel()
        same = np.ones(len(first), bool)
        same[group[1:][(words[1:] != words[:-1]) & ~starts[1:]]] = False
        single = same & np.isfinite(uv[mine[first]]).all(axis=1)
        pins = np.zeros(len(first), bool)
        pins[group[pin[mine]]] = True
        count = int(single.sum())

        self.bm, self.count = bm, count
        # The node of every local corner of a single vertex (-1: grouped through bmesh).
        node_of_group = np.full(len(first), -1, np.int64)
        node_of_group[single] = np.arange(count)
        node = np.empty(len(vertex), np.int64)
        node[mine] = node_of_group[group]
        # The array-found nodes' mesh vertices, pins and whether some of their corners
        # lie in faces the editor hides (to keep out); the grouped ones' (after them,
        # node - count in each) in lists: mesh vertex, UV, corners, pin.
        self.index_array = verts[single]
        self.pin_array = pins[single]
        partial = ~arrays.complete[mine[first]]
        self.partial_array = partial[single]
        self.shown = arrays.shown if partial.any() else None
        self.x_vert, self.x_uv, self.x_loops, self.x_pin = [], [], [], []
        # A local corner of each node's vertex, for its position.
        rep = [mine[first[single]]]

        # The other vertices, grouped through bmesh; their nodes come after.
        bm.verts.ensure_lookup_table()
        grouped = {}
        for g in np.flatnonzero(~single).tolist():
            i = int(verts[g])
            grouped[i] = found = self._group(bm.verts[i], uv_layer)
            rep.append(np.full(found[1], mine[first[g]]))
        # Every node's UV in one array, so that a chain's come out in one step; the float32
        # values are the corners' own, so nothing is rounded.
        self.uv_array = np.concatenate([uv[mine[first[single]]], np.array(self.x_uv, np.float32).reshape(-1, 2)])
        self.co = None if arrays.co is None else arrays.co[np.concatenate(rep)]

        # Each selected UV edge joins the nodes of its two ends.
        a, b = node[corners], node[ends]
        for k in np.flatnonzero((a < 0) | (b < 0)).tolist():
            for side, corner in ((a, corners[k]), (b, ends[k])):
                if side[k] < 0:
                    g, n = grouped[int(vertex[corner])]
                    u, v = uv[corner].tolist()
                    k_node = g if n == 1 else _node_of(u, v, g - count, self.x_uv)
                    side[k] = g + n - 1 if k_node is None else k_node + (0 if n == 1 else count)
        self.n = n = count + len(self.x_uv)
        pairs = np.unique(np.minimum(a, b) * n + np.maximum(a, b))
        # One open chain whose nodes are numbered along it (a grid's row or column: its
        # vertex indices rise along it), the usual selection: its edges are exactly those
        # of i and i + 1, so it is in order as it stands, with no walk. Anything else is
        # walked.
        self.in_order = n >= 2 and len(pairs) == n - 1 and bool((pairs == np.arange(1, n * n, n + 1)).all())
        # Likewise one loop closed in UV whose nodes are numbered along it (a ring of a
        # cylinder or a sphere): the edges of i and i + 1, and of the last and the first.
        self.ring_in_order = (not self.in_order and n >= 3 and len(pairs) == n and
                              bool((pairs == np.r_[1, n - 1, np.arange(n + 2, n * n, n + 1)]).all()))
        if self.in_order or self.ring_in_order:
            return
        ends_of = np.r_[pairs // n, pairs % n]
        order = np.argsort(ends_of, kind="stable")
        self.others = np.r_[pairs % n, pairs // n][order]
        self.degree = np.bincount(ends_of, minlength=n)
        self.offsets = np.r_[0, np.cumsum(self.degree)]

    def _group(self, vert, uv_layer):
        """Appends the nodes of one vertex's shown corners, grouped by UV; (its first node,
        how many)."""
        uvs, loops, pins, shown = self.x_uv, self.x_loops, self.x_pin, self.shown
        g = len(uvs)
        for c in vert.link_loops[:]:
            if shown is not None and not shown(c.face):
                continue
            data = c[uv_layer]
            u, v = data.uv[:]
            k = _node_of(u, v, g, uvs)
            if k is None:
                self.x_vert.append(vert)
                uvs.append((u, v))
                loops.append([c])
                pins.append(data.pin_uv)
            else:
                loops[k].append(c)
                if data.pin_uv:
                    pins[k] = True
        return self.count + g, len(uvs) - g

    def walk(self, loops=False):
        """(paths, skipped, rings): the node paths of the open chains, end to end (a range
        for one in order as it stands), a count per reason of the pieces that are not
        ("branching": skipped whole; "closed loop", unless loops), and with loops the
        nodes of each loop closed in UV in an order of travel, from any node."""
        np = numpy
        if self.in_order:
            return [range(self.n)], {}, []
        if self.ring_in_order:
            return ([], {}, [range(self.n)]) if loops else ([], {"closed loop": 1}, [])
        skipped = {}
        degree, others, offsets = self.degree, self.others, self.offsets
        done = np.zeros(len(degree), bool)
        if degree.max() > 2:
            done = self._spread(np.flatnonzero(degree > 2), done, skipped, "branching")
        # What is left has no node of more than two links: open paths and closed loops,
        # walked from each node's first and second neighbours (-1: none).
        first = np.full(len(degree), -1, np.int64)
        second = first.copy()
        linked = np.flatnonzero(degree)
        first[linked] = others[offsets[linked]]
        two = np.flatnonzero(degree == 2)
        second[two] = others[offsets[two] + 1]
        first, second = first.tolist(), second.tolist()
        ended = done.tolist()
        paths = []
        for start in np.flatnonzero((degree == 1) & ~done).tolist():
            if ended[start]:
                continue
            path = [start]
            append = path.append
            prev, node = start, first[start]
            while node >= 0:  # an end's second neighbour is none
                append(node)
                a = first[node]
                prev, node = node, (second[node] if a == prev else a)
            ended[path[-1]] = True
            paths.append(path)
        on_path = done
        if paths:
            on_path = done.copy()
            on_path[np.concatenate(paths)] = True
        rest = np.flatnonzero((degree == 2) & ~on_path)
        rings = []
        if len(rest) and loops:
            # What is left is loops: each walked round from its first node met.
            marked = on_path.tolist()
            for start in rest.tolist():
                if marked[start]:
                    continue
                ring = [start]
                append = ring.append
                marked[start] = True
                prev, node = start, first[start]
                while node != start:
                    append(node)
                    marked[node] = True
                    a = first[node]
                    prev, node = node, (second[node] if a == prev else a)
                rings.append(ring)
        elif len(rest):
            self._spread(rest, on_path, skipped, "closed loop")
        return paths, skipped, rings

    def _spread(self, starts, done, skipped, reason):
        """Marks in done the pieces holding these nodes, counting each under reason."""
        others, offsets = self.others.tolist(), self.offsets.tolist()
        marked = done.tolist()
        for start in starts.tolist():
            if marked[start]:
                continue
            skipped[reason] = skipped.get(reason, 0) + 1
            stack = [start]
            marked[start] = True
            while stack:
                i = stack.pop()
                for m in others[offsets[i]:offsets[i + 1]]:
                    if not marked[m]:
                        marked[m] = True
                        stack.append(m)
        return numpy.array(marked, bool)

    def vertex(self, node):
        count = self.count
        return self.x_vert[node - count] if node >= count else self.bm.verts[int(self.index_array[node])]

    def indices(self):
        """Every node's mesh vertex index, as an array."""
        return numpy.r_[self.index_array, numpy.array([v.index for v in self.x_vert], numpy.int64)]

    def uv_of(self, node):
        return tuple(self.uv_array[node].tolist())

    # Written out as comprehensions: a call per UV vertex was a fifth of the time.
    def chain(self, nodes):
        count, bmv = self.count, self.bm.verts
        if self.shown is None:
            # A range is a chain in order as it stands (see in_order).
            ids = (numpy.arange(nodes.start, nodes.stop, nodes.step) if isinstance(nodes, range)
                   else numpy.array(nodes, numpy.int64))
            if ids.max() < count:
                # No seam on the chain, no face hidden: each vertex is one UV with every
                # corner of it, taken in whole arrays; the UVs stay float32, which the
                # library takes as they are, without a copy.
                at = self.index_array[ids]
                co = None if self.co is None else self.co[ids]
                return Chain((bmv, at), self.uv_array[ids], _LinkLoops(bmv, at), self.pin_array[ids].tolist(), co)
        nodes = list(nodes)
        x_vert, x_loops, x_pin = self.x_vert, self.x_loops, self.x_pin
        index, pin, partial = self.index_array, self.pin_array, self.partial_array
        co = None if self.co is None else self.co[nodes]
        pins = [bool(pin[i]) if i < count else x_pin[i - count] for i in nodes]
        verts = [bmv[int(index[i])] if i < count else x_vert[i - count] for i in nodes]
        if self.shown is None:
            corners = [v.link_loops[:] if i < count else x_loops[i - count] for i, v in zip(nodes, verts)]
        else:
            shown = self.shown
            corners = [x_loops[i - count] if i >= count else [c for c in v.link_loops if shown(c.face)]
                       if partial[i] else v.link_loops[:] for i, v in zip(nodes, verts)]
        return Chain(verts, self.uv_array[nodes], corners, pins, co)


def find_chains(bm, uv_layer, arrays, active=None, loops=False):
    """(chains, skipped) for the selection in the mesh's MeshArrays: the open UV chains,
    each in its documented direction, then with loops the loops closed in UV (closed),
    each from its documented first UV; and a count per reason of the selected pieces
    left out ("branching", or without loops "closed loop")."""
    bm.verts.index_update()
    if not arrays.selected.any():
        return [], {}
    graph = ChainGraph(bm, arrays, uv_layer)
    paths, skipped, rings = graph.walk(loops)
    found = [graph.chain(_oriented(path, graph, active)) for path in paths]
    for ring in rings:
        chain = graph.chain(_ring_oriented(ring, graph, active))
        chain.closed = True
        found.append(chain)
    return found, skipped


def _ring_oriented(ring, graph, active):
    """A loop's nodes from its first UV: the active vertex's when it lies on the loop,
    else the one of the lowest mesh vertex index (then the lower u, then v); on towards
    whichever of that UV's two neighbours has the lower (vertex index, u, v)."""
    np = numpy
    ids = np.arange(ring.start, ring.stop, dtype=np.int64) if isinstance(ring, range) else np.asarray(ring, np.int64)
    # The array-found nodes' vertex indices are in an array already; the list of them
    # all would take as long to convert as the rest of this.
    index = graph.index_array[ids] if ids.max() < graph.count else graph.indices()[ids]
    at = None
    if active is not None and not hasattr(active, "verts"):  # a vertex
        at = np.flatnonzero(index == active.index)
    if at is None or not len(at):
        at = np.flatnonzero(index == index.min())
    key = lambda k: (int(index[k]), graph.uv_of(int(ids[k])))
    start = min(at.tolist(), key=key) if len(at) > 1 else int(at[0])
    n = len(ids)
    if key((start + 1) % n) <= key(start - 1):
        return np.roll(ids, -start)
    return np.r_[ids[start::-1], ids[:start:-1]]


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
