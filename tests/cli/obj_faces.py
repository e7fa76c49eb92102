"""Faces of an OBJ as the grid tests judge them: a face's signed UV area, and the way
each face must face once laid."""


def signed_area(uv, corners):
    (ox, oy), a = uv[corners[0]], 0.0
    for p, q in zip(corners[1:], corners[2:]):
        a += (uv[p][0] - ox) * (uv[q][1] - oy) - (uv[p][1] - oy) * (uv[q][0] - ox)
    return a


def quad_islands(faces, n):
    """The island of each of n vts as a function (a root vt): quads, each naming four vts,
    joined through the vts they share."""
    parent = list(range(n))

    def root(x):
        while parent[x] != x:
            parent[x] = parent[parent[x]]
            x = parent[x]
        return x
    for c in faces:
        if len(c) == 4 and len(set(c)) == 4:
            for t in c[1:]:
                a, b = root(c[0]), root(t)
                parent[max(a, b)] = min(a, b)
    return root


def facing(faces, uv, after):
    """The way each face must face in after, the vts laid from uv (the sign of its signed
    UV area): as it faced, but for a quad of a cell folded over against its island (quads
    joined through shared vts) when the island moved, which is laid the island's way. A
    cell is its four vts, stacked faces one cell, measured in the order of a face of it
    turning anticlockwise when it has one, else of its first."""
    root = quad_islands(faces, len(uv))
    quads = [c for c in faces if len(c) == 4 and len(set(c)) == 4]
    cells = {}  # cell: its area, a face turning anticlockwise if any (a stack facing both ways)
    for c in quads:
        cell, area = frozenset(c), signed_area(uv, c)
        if cell not in cells or cells[cell] <= 0 < area:
            cells[cell] = area
    moved = {root(c[0]) for c in quads if any(uv[t] != after[t] for t in c)}
    turn = {}
    for cell, area in cells.items():
        r = root(next(iter(cell)))
        turn[r] = turn.get(r, 0.0) + area
    want = []
    for c in faces:
        was = signed_area(uv, c)
        if len(c) == 4 and frozenset(c) in cells and root(c[0]) in moved and cells[frozenset(c)] * turn[root(c[0])] < 0:
            was = -was
        want.append(was)
    return want
