// arcuv for JavaScript: the nine exports of arcuv.wasm as plain functions, in Node and in
// browsers. Points are [u, v] pairs (and [x, y, z] triples), or Float32Arrays of n x 2
// (n x 3) floats; results come back in the same form. Every value is float32, passed
// through unchanged: the module computes, this file only moves numbers.
//
//   import { load } from "arcuv";
//   const lib = await load();                  // the arcuv.wasm beside this file
//   lib.circle([0, 1], [1, 2], [2, 1]);        // [1, 1, 1]

const NAMES = {
  clockwise: "bΔΔ检测总弧是否顺时针",
  circle: "bΔΔ求圆心与半径坐标给f3四",
  addArc: "fΔΔ求加弧正真",
  vertexAngle: "fΔΔ知三点求对角弧",
  smooth: "ΔΔUV平滑给Lf2八",
  propagate: "ΔΔ传播平行点",
  straighten: "ΔΔ拉直UV给Lf2四",
  pointOnArc: "ΔΔ知弧求点给f2四真",
  autoAlign: "ΔΔ自动对齐UV给Lf2四",
};

const MAX_POINTS = 50000000;
// kArcLayoutPi of arcuv_arc_layout.hpp, used as float32; the package test holds it there.
const ARC_LAYOUT_PI = 3.14159265;
const f32 = Math.fround;
// Stepping clear of the arc-stepping export's fold (kArcTurn, kArcFoldGuard, kArcProbe of
// arcuv_arc_layout.hpp; the package test holds them there): a turn, where a step is
// turned back by one, and the arc taken off to read a polar angle.
const ARC_TURN = 6.283185307179586;
const ARC_FOLD_GUARD = 6.0;
const ARC_PROBE = 3.0;
// step_clear_of_fold of the header: the arc (a float32 once it reaches the export) for
// the angle t + offset.
function stepClearOfFold(t, offset) {
  const u = t + offset;
  const turns = u >= ARC_FOLD_GUARD + ARC_TURN ? 2 : u >= ARC_FOLD_GUARD ? 1 : 0;
  return f32(offset - turns * ARC_TURN);
}

// The circle layout's constants (kCircleLayout* of arcuv_circle_layout.hpp; the package
// test holds them there): the smallest radius and the fit's flatness bound.
const CIRCLE_MIN_RADIUS = 5.42101086e-20;
const CIRCLE_FLAT = 1e-12;

/** arcuv::CircleLayoutStatus of arcuv_circle_layout.hpp, its fixed numbers. */
export const CircleLayoutStatus = Object.freeze({
  ok: 0,
  tooFewPoints: 1,
  noCircle: 2,
  notFinite: 3,
  badRadius: 4,
  badWeight: 5,
  pointAtCentre: 6,
  pinsOutOfOrder: 7,
  missingExport: 8,
});

// describe() of the header, status by status.
const CIRCLE_MESSAGES = {
  [CircleLayoutStatus.tooFewPoints]: "a circle layout needs a closed loop of at least three points",
  [CircleLayoutStatus.noCircle]: "the loop's UVs have no circle to lay them on (they coincide or lie on one line, or nearly so)",
  [CircleLayoutStatus.notFinite]: "the loop has a UV or a 3D position that is not finite (nan or inf)",
  [CircleLayoutStatus.badRadius]: "the radius must be 0 (the fitted circle's) or a finite number of at least 2^-64",
  [CircleLayoutStatus.badWeight]: "the weight must be from 0 (even angles) to 1 (angles follow the 3D edge lengths)",
  [CircleLayoutStatus.pointAtCentre]: "the loop's first UV, or a pinned UV, lies on the circle's centre and has no polar angle to keep",
  [CircleLayoutStatus.pinsOutOfOrder]: "the pinned UVs do not go once round the circle in the loop's direction of travel",
};

export class ArcuvError extends Error {}

/** A refused circle layout: status is one of CircleLayoutStatus. */
export class CircleLayoutError extends RangeError {
  constructor(status, detail = "") {
    super(CIRCLE_MESSAGES[status] + detail);
    this.name = "CircleLayoutError";
    this.status = status;
  }
}

/**
 * The least-squares circle of a closed loop's n points (floats u, v, u, v, ...) as
 * arcuv_circle_layout.hpp fits it: [centreU, centreV, radius, twiceSignedArea], or null.
 */
function fitLoop(fl, n) {
  let su = 0, sv = 0;
  for (let i = 0; i < n; i++) { su += fl[2 * i]; sv += fl[2 * i + 1]; }
  const mu = su / n, mv = sv / n;
  let suu = 0, svv = 0, suv = 0, suuu = 0, svvv = 0, suvv = 0, svuu = 0, area = 0;
  for (let i = 0; i < n; i++) {
    const x = fl[2 * i] - mu, y = fl[2 * i + 1] - mv;
    const k = i + 1 < n ? 2 * (i + 1) : 0;
    const xn = fl[k] - mu, yn = fl[k + 1] - mv;
    area += x * yn - xn * y;
    const xx = x * x, yy = y * y;
    suu += xx; svv += yy; suv += x * y;
    suuu += xx * x; svvv += yy * y; suvv += x * yy; svuu += y * xx;
  }
  const r1 = (suuu + suvv) * 0.5, r2 = (svvv + svuu) * 0.5;
  const det = suu * svv - suv * suv, spread = suu + svv;
  if (!(det > (CIRCLE_FLAT * spread) * spread)) return null;
  const a = (r1 * svv - r2 * suv) / det, b = (r2 * suu - r1 * suv) / det;
  const cu = f32(mu + a), cv = f32(mv + b), radius = f32(Math.sqrt((a * a + b * b) + spread / n));
  if (!Number.isFinite(cu) || !Number.isFinite(cv) || !Number.isFinite(radius)) return null;
  return [cu, cv, radius, area];
}

/** [centreU, centreV, radius] of a closed loop's best-fit circle, as the circle layout fits it; null when there is none. */
export function fitCircle(pts) {
  const fl = points(pts, 2, "pts");
  const n = fl.length / 2;
  if (n === 0 || !fl.every(Number.isFinite)) return null;
  const fit = fitLoop(fl, n);
  return fit && fit.slice(0, 3);
}

async function wasmBytes(source) {
  if (source instanceof ArrayBuffer || ArrayBuffer.isView(source)) return source;
  const url = source ?? new URL("./arcuv.wasm", import.meta.url);
  const isNode = typeof process !== "undefined" && process.versions && process.versions.node;
  if (isNode && (typeof url === "string" ? !/^https?:/.test(url) : url.protocol === "file:")) {
    const { readFile } = await import("node:fs/promises");
    return readFile(url);
  }
  const response = await fetch(url);
  if (!response.ok) throw new ArcuvError(`cannot fetch arcuv.wasm from ${url}: HTTP ${response.status}`);
  return response.arrayBuffer();
}

/** Instantiates arcuv.wasm (by default the one beside this module) and returns an Arcuv. */
export async function load(source) {
  let instance;
  try {
    ({ instance } = await WebAssembly.instantiate(await wasmBytes(source), {}));
  } catch (e) {
    throw new ArcuvError(`cannot instantiate arcuv.wasm: ${e.message}`);
  }
  return new Arcuv(instance.exports);
}

function points(value, width, what) {
  if (value instanceof Float32Array) {
    if (value.length % width) throw new RangeError(`${what}: a Float32Array of ${value.length} floats does not hold whole ${width === 2 ? "[u, v] pairs" : "[x, y, z] triples"}`);
    return value;
  }
  if (!Array.isArray(value)) throw new TypeError(`${what} must be an array of points or a Float32Array, not ${typeof value}`);
  if (value.length > MAX_POINTS) throw new RangeError(`${what}: more than ${MAX_POINTS} points`);
  const out = new Float32Array(value.length * width);
  value.forEach((p, i) => {
    if (!Array.isArray(p) || p.length !== width) throw new TypeError(`${what}[${i}] must be an array of ${width} numbers`);
    for (let k = 0; k < width; k++) {
      if (typeof p[k] !== "number") throw new TypeError(`${what}[${i}][${k}] must be a number, not ${typeof p[k]}`);
      out[i * width + k] = p[k];
    }
  });
  return out;
}

function point(value, what) {
  if (!(Array.isArray(value) || value instanceof Float32Array) || value.length !== 2 ||
      typeof value[0] !== "number" || typeof value[1] !== "number")
    throw new TypeError(`${what} must be a [u, v] pair of numbers`);
  return value;
}

function count(n, what) {
  if (!Number.isInteger(n) || n < 0 || n > MAX_POINTS) throw new RangeError(`${what} = ${n}: a whole number from 0 to ${MAX_POINTS}`);
  return n;
}

function int32(n, what) {
  if (!Number.isInteger(n) || n < -2147483648 || n > 2147483647) throw new RangeError(`${what} = ${n} is not a 32-bit whole number`);
  return n;
}

function pairs(floats) {
  const out = new Array(floats.length / 2);
  for (let i = 0; i < out.length; i++) out[i] = [floats[2 * i], floats[2 * i + 1]];
  return out;
}

export class Arcuv {
  constructor(exports) {
    const missing = Object.values(NAMES).filter((n) => typeof exports[n] !== "function");
    if (missing.length) throw new ArcuvError(`arcuv.wasm lacks the export(s): ${missing.join(", ")}`);
    this.exports = exports;
    this.fn = Object.fromEntries(Object.entries(NAMES).map(([k, n]) => [k, exports[n]]));
    // Past everything the module itself uses: the arrays alloc() hands out, then the
    // scratch of each call.
    this.top = exports.memory.buffer.byteLength;
    this.reserve = 0;
    this.views = new WeakSet();  // what alloc() handed out, to tell a detached one
  }

  /**
   * Float32Arrays that live in the module's memory, one per count: pass them (and as
   * { out }) and a call reads and writes them in place, with no copy. Growing the memory
   * detaches every earlier view, so take all the views you need in one call; calls on
   * them never grow it.
   */
  alloc(...counts) {
    const memory = this.exports.memory;
    const offsets = counts.map((n) => { count(n, "alloc"); const at = this.top; this.top += (4 * n + 15) & ~15; return at; });
    // Room for a call's work arrays on these views, so that such a call never grows the
    // memory and detaches them.
    this.reserve = Math.max(this.reserve, 4 * counts.reduce((a, b) => a + b, 0) + 4096);
    const need = this.top + this.reserve;
    if (need > memory.buffer.byteLength) memory.grow(Math.ceil((need - memory.buffer.byteLength) / 65536));
    const views = offsets.map((at, i) => new Float32Array(memory.buffer, at, counts[i]));
    for (const v of views) this.views.add(v);
    return views.length === 1 ? views[0] : views;
  }

  // A live view of the module's memory (its offset is passed as it is), or null.
  inPlace(value) {
    if (!(value instanceof Float32Array)) return null;
    if (value.buffer === this.exports.memory.buffer) return value.byteOffset;
    this.live(value);
    return null;
  }

  live(value) {
    if (this.views.has(value) && value.buffer !== this.exports.memory.buffer)
      throw new ArcuvError("this Float32Array from alloc() was detached when the module's memory grew; take all views in one alloc() call");
    return value;
  }

  // Lays the arrays of one call out in the module's memory: returns their offsets.
  scratch(sizes) {
    const memory = this.exports.memory;
    const need = this.top + sizes.reduce((s, b) => s + ((b + 15) & ~15), 0);
    if (need > memory.buffer.byteLength) memory.grow(Math.ceil((need - memory.buffer.byteLength) / 65536));
    let at = this.top;
    return sizes.map((b) => { const here = at; at += (b + 15) & ~15; return here; });
  }

  // An array argument: its own offset when it lives in the module's memory, else a copy.
  input(value, offset) {
    const own = this.inPlace(value);
    if (own !== null) return own;
    this.put(offset, value);
    return offset;
  }

  // out, when given, must be a view from alloc() of floats floats; returns its offset, or null.
  checkOut(out, floats) {
    const own = this.inPlace(out);
    if (out !== undefined && own === null) throw new TypeError("out must be a Float32Array from alloc()");
    if (own !== null && out.length !== floats) throw new RangeError(`out holds ${out.length} floats where ${floats} are needed`);
    return own;
  }

  // The result array: written in place into a view given as out, else copied out.
  output(out, offset, floats, asPairs) {
    const own = this.checkOut(out, floats);
    return own !== null ? [own, () => out] : [offset, () => { const r = this.get(offset, floats); return asPairs ? pairs(r) : r; }];
  }

  put(offset, floats) { new Float32Array(this.exports.memory.buffer, offset, floats.length).set(floats); }
  get(offset, n) { return new Float32Array(this.exports.memory.buffer, offset, n).slice(); }

  pointsAt(offset, p) { this.put(offset, [p[0], p[1]]); return offset; }

  /** [centreU, centreV, radius] of the circle through three points, or null when there is none. */
  circle(p1, p2, p3) {
    const [a, b, c, o] = this.scratch([8, 8, 8, 12]);
    this.pointsAt(a, point(p1, "p1")); this.pointsAt(b, point(p2, "p2")); this.pointsAt(c, point(p3, "p3"));
    return this.fn.circle(a, b, c, o) ? Array.from(this.get(o, 3)) : null;
  }

  /** The angle p1-vertex-p2 in radians, in [0, pi]; NaN when the vertex is p1 or p2. */
  vertexAngle(p1, p2, vertex) {
    const [a, b, v] = this.scratch([8, 8, 8]);
    this.pointsAt(a, point(p1, "p1")); this.pointsAt(b, point(p2, "p2")); this.pointsAt(v, point(vertex, "vertex"));
    return this.fn.vertexAngle(a, b, v);
  }

  /** p's polar angle about centre plus (or, positive = false, minus) arc, folded as the library folds. */
  addArc(p, centre, arc, positive = true) {
    if (typeof arc !== "number") throw new TypeError("arc must be a number");
    const [a, c] = this.scratch([8, 8]);
    this.pointsAt(a, point(p, "p")); this.pointsAt(c, point(centre, "centre"));
    return this.fn.addArc(a, c, arc, positive ? 1 : 0);
  }

  /** [u, v] at angle radians and radius from centre. */
  pointOnArc(angle, radius, centre) {
    if (typeof angle !== "number" || typeof radius !== "number") throw new TypeError("angle and radius must be numbers");
    const [c, o] = this.scratch([8, 8]);
    this.pointsAt(c, point(centre, "centre"));
    this.fn.pointOnArc(angle, radius, c, o);
    return Array.from(this.get(o, 2));
  }

  /** true when the polar angles of a, b, c about centre rise in cyclic order. */
  clockwise(a, b, c, centre) {
    const [pa, pb, pc, o] = this.scratch([8, 8, 8, 8]);
    this.pointsAt(pa, point(a, "a")); this.pointsAt(pb, point(b, "b")); this.pointsAt(pc, point(c, "c"));
    this.pointsAt(o, point(centre, "centre"));
    return this.fn.clockwise(pa, pb, pc, o) !== 0;
  }

  /**
   * Slides the interior UVs (n x 2) along their polyline to arc lengths blending even
   * spacing (weight 0) with the 3D edge lengths of positions (n x 3, weight 1).
   */
  smooth(uvs, positions, weight, { cum3dStart = 0, out, closed = false } = {}) {
    const uv = points(this.live(uvs), 2, "uvs"), pos = points(this.live(positions), 3, "positions");
    const n = uv.length / 2;
    if (pos.length / 3 !== n) throw new RangeError(`positions holds ${pos.length / 3} points where ${n} are needed`);
    if (typeof weight !== "number") throw new TypeError("weight must be a number");
    if (n === 0) return out ?? (uvs instanceof Float32Array ? new Float32Array(0) : []);
    if (closed) return this.smoothClosed(uvs, uv, pos, n, weight, cum3dStart, out);
    const [cum3d, p, seg2d, cum2d, inp, o] = this.scratch([4 * n, 12 * n, 4 * n, 4 * n, 8 * n, 8 * n]);
    this.put(cum3d, [cum3dStart]);
    const [dst, result] = this.output(out, o, 2 * n, !(uvs instanceof Float32Array));
    this.fn.smooth(n, weight, cum3d, this.input(pos, p), seg2d, cum2d, this.input(uv, inp), dst);
    return result();
  }

  // A closed loop smoothed along itself: the export on the loop cut open at its first
  // point, which it is given at both ends (n + 1 points, positions likewise).
  smoothClosed(uvs, uv, pos, n, weight, cum3dStart, out) {
    const m = n + 1;
    if (m > MAX_POINTS) throw new RangeError(`uvs: more than ${MAX_POINTS - 1} points in a closed loop`);
    const ring = new Float32Array(2 * m), ringPos = new Float32Array(3 * m);
    ring.set(uv); ring.set(uv.subarray(0, 2), 2 * n);
    ringPos.set(pos); ringPos.set(pos.subarray(0, 3), 3 * n);
    this.checkOut(out, 2 * n);
    const [cum3d, p, seg2d, cum2d, inp, o] = this.scratch([4 * m, 12 * m, 4 * m, 4 * m, 8 * m, 8 * m]);
    this.put(cum3d, [cum3dStart]); this.put(p, ringPos); this.put(inp, ring);
    this.fn.smooth(m, weight, cum3d, p, seg2d, cum2d, inp, o);
    const result = this.get(o, 2 * n);
    if (out !== undefined) { out.set(result); return out; }
    return uvs instanceof Float32Array ? result : pairs(result);
  }

  /**
   * The closed loop pts (n >= 3 points in travel order, the first not repeated) laid on
   * its least-squares circle: the circle layout of arcuv_circle_layout.hpp, composed from
   * the exports the same way, operation by operation. positions: n 3D points (the closing
   * edge counts) or none for even angles; weight 0 (even) to 1 (the 3D edge lengths);
   * radius 0 for the fitted one; pinned: n truth values, pinned points never move.
   * Returns [u, v] pairs, or a Float32Array when pts is one. Throws CircleLayoutError.
   */
  layoutOnCircle(pts, { positions, weight = 0, radius = 0, pinned } = {}) {
    const S = CircleLayoutStatus;
    // Copies: the scratch records below may grow the memory under a view from alloc().
    const fl = Float32Array.from(points(this.live(pts), 2, "pts"));
    const n = fl.length / 2;
    const pos = positions === undefined || positions === null ? null : Float32Array.from(points(this.live(positions), 3, "positions"));
    if (pos && pos.length / 3 !== n) throw new RangeError(`positions holds ${pos.length / 3} points where ${n} are needed`);
    if (pinned !== undefined && pinned !== null && (typeof pinned.length !== "number" || pinned.length !== n))
      throw new RangeError(`pinned holds ${pinned.length} values where ${n} are needed`);
    if (typeof weight !== "number") throw new TypeError("weight must be a number");
    if (typeof radius !== "number") throw new TypeError("radius must be a number");
    const w = f32(weight), given = f32(radius);
    if (n < 3) throw new CircleLayoutError(S.tooFewPoints, `, not ${n}`);
    if (!fl.every(Number.isFinite) || (pos && !pos.every(Number.isFinite))) throw new CircleLayoutError(S.notFinite);
    if (!(w >= 0 && w <= 1)) throw new CircleLayoutError(S.badWeight);
    if (!(given === 0 || (given >= CIRCLE_MIN_RADIUS && Number.isFinite(given)))) throw new CircleLayoutError(S.badRadius);
    const fit = fitLoop(fl, n);
    if (!fit) throw new CircleLayoutError(S.noCircle);
    const [cu, cv, fitted, area] = fit;
    let r = fitted;
    if (given !== 0) r = given;
    else if (!(r >= CIRCLE_MIN_RADIUS)) throw new CircleLayoutError(S.noCircle);
    const biggest = 3.4028234663852886e38;
    if (Math.abs(cu) + r > biggest || Math.abs(cv) + r > biggest)
      throw new CircleLayoutError(given !== 0 ? S.badRadius : S.noCircle);
    const centre = [cu, cv];
    const at = (i) => [fl[2 * i], fl[2 * i + 1]];
    const positive = area !== 0 ? area > 0
      : this.clockwise(at(0), at(Math.floor(n / 3)), at(Math.floor(2 * n / 3)), centre);
    const sign = positive ? 1 : -1;
    const pins = [];
    if (pinned) for (let i = 0; i < n; i++) if (pinned[i]) pins.push(i);
    const out = new Float32Array(fl);
    if (pins.length === n) return pts instanceof Float32Array ? out : pairs(out);

    // The two exports per point, called on scratch records of the module's memory.
    const [start, c, o] = this.scratch([8, 8, 8]);
    this.pointsAt(c, centre);
    const polar = (i) => { this.pointsAt(start, at(i)); return this.fn.addArc(start, c, -ARC_PROBE, 1) + ARC_PROBE; };
    const edge = (k) => {
      const i = 3 * ((k + 1) % n), j = 3 * (k % n);
      const dx = pos[i] - pos[j], dy = pos[i + 1] - pos[j + 1], dz = pos[i + 2] - pos[j + 2];
      return Math.sqrt((dx * dx + dy * dy) + dz * dz);
    };
    const lay = (a, steps, span, t, placeStart) => {
      let total = 0;
      if (pos) for (let k = a; k < a + steps; k++) total += edge(k);
      this.pointsAt(start, at(a));
      let run = 0;
      for (let j = placeStart ? 0 : 1; j < steps; j++) {
        if (j > 0 && pos) run += edge(a + j - 1);
        const e = j / steps;
        const p = pos && total > 0 ? run / total : e;
        const f = e + (p - e) * w;
        const offset = sign * f * span;
        this.fn.pointOnArc(this.fn.addArc(start, c, stepClearOfFold(t, offset), 1), r, c, o);
        const q = new Float32Array(this.exports.memory.buffer, o, 2);
        out[2 * ((a + j) % n)] = q[0]; out[2 * ((a + j) % n) + 1] = q[1];
      }
    };
    if (pins.length <= 1) {
      const a = pins.length ? pins[0] : 0;
      const t = polar(a);
      if (Number.isNaN(t)) throw new CircleLayoutError(S.pointAtCentre);
      lay(a, n, ARC_TURN, t, pins.length === 0);
    } else {
      const pieces = [];
      let spans = 0;
      pins.forEach((i, k) => {
        const last = k + 1 === pins.length, end = last ? pins[0] : pins[k + 1];
        const ti = polar(i), te = polar(end);
        if (Number.isNaN(ti) || Number.isNaN(te)) throw new CircleLayoutError(S.pointAtCentre);
        let d = sign * (te - ti);
        if (d < 0) d += ARC_TURN;
        spans += d;
        pieces.push([i, last ? n - i + pins[0] : end - i, d, ti]);
      });
      if (!(spans > 0.5 * ARC_TURN && spans < 1.5 * ARC_TURN)) throw new CircleLayoutError(S.pinsOutOfOrder);
      for (const [i, steps, d, ti] of pieces) lay(i, steps, d, ti, false);
    }
    return pts instanceof Float32Array ? out : pairs(out);
  }

  /** n points evenly spaced from a to b. */
  straighten(n, a, b, { float32 = false, out } = {}) {
    count(n, "n");
    const [pa, pb, o] = this.scratch([8, 8, 8 * n]);
    this.pointsAt(pa, point(a, "a")); this.pointsAt(pb, point(b, "b"));
    const [dst, result] = this.output(out, o, 2 * n, !float32);
    this.fn.straighten(n, pa, pb, dst);
    return result();
  }

  /** The segment a->b flattened onto the nearer axis through its midpoint, n points along
   * it: { points, a } with a as the library moved it. */
  autoAlign(n, a, b, { float32 = false, out } = {}) {
    count(n, "n");
    const [pa, pb, o] = this.scratch([8, 8, 8 * n]);
    this.pointsAt(pa, point(a, "a")); this.pointsAt(pb, point(b, "b"));
    const [dst, result] = this.output(out, o, 2 * n, !float32);
    this.fn.autoAlign(n, pa, pb, dst);
    return { points: result(), a: Array.from(this.get(pa, 2)) };
  }

  /** The chain pts (n x 2) shifted towards ref by step/steps of ref's distance from its chord. */
  propagate(pts, ref, steps, step, { out } = {}) {
    const src = points(this.live(pts), 2, "pts");
    const n = src.length / 2;
    int32(steps, "steps"); int32(step, "step");
    if (n === 0) return out ?? (pts instanceof Float32Array ? new Float32Array(0) : []);
    const [p, r, o] = this.scratch([8 * n, 8, 8 * n]);
    this.pointsAt(r, point(ref, "ref"));
    const [dst, result] = this.output(out, o, 2 * n, !(pts instanceof Float32Array));
    this.fn.propagate(n, steps, step, this.input(src, p), r, dst);  // out may be pts: in place
    return result();
  }

  /**
   * The chain laid evenly on the circular arc through its first, middle and last points,
   * ends kept (the long way round when the middle point says so): the arc layout of the
   * command line, composed from the exports the same way. Throws RangeError for fewer
   * than three points or when those three have no circle.
   */
  layoutOnArc(pts) {
    const chain = pairs(points(pts, 2, "pts"));
    const n = chain.length;
    if (n < 3) throw new RangeError(`an arc layout needs at least three points, not ${n}`);
    const first = chain[0], middle = chain[n >> 1], last = chain[n - 1];
    const none = "the first, middle and last points have no circle through them (they are collinear, nearly so, or coincide)";
    const circle = this.circle(first, middle, last);
    if (!circle) throw new RangeError(none);
    const centre = [circle[0], circle[1]], radius = circle[2];
    const positive = this.clockwise(first, middle, last, centre);
    const opening = this.vertexAngle(first, last, centre);
    if (!(opening >= 0)) throw new RangeError(none);
    const ahead = this.pointOnArc(this.addArc(first, centre, opening, positive), radius, centre);
    const behind = this.pointOnArc(this.addArc(first, centre, opening, !positive), radius, centre);
    const sq = (x) => f32(x * x);
    const da = f32(sq(f32(ahead[0] - last[0])) + sq(f32(ahead[1] - last[1])));
    const db = f32(sq(f32(behind[0] - last[0])) + sq(f32(behind[1] - last[1])));
    const sweep = da <= db ? opening : f32(f32(2 * f32(ARC_LAYOUT_PI)) - opening);
    const out = [first];
    const t = this.addArc(first, centre, -ARC_PROBE, true) + ARC_PROBE;
    for (let i = 1; i < n - 1; i++) {
      const along = f32(f32(sweep * i) / (n - 1));
      out.push(this.pointOnArc(this.addArc(first, centre, stepClearOfFold(t, positive ? along : -along), true), radius, centre));
    }
    out.push(last);
    return out;
  }
}
