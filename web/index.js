// arcuv for JavaScript: the nine exports of arcuv.wasm as plain functions, in Node and in
// browsers, and the layouts composed from them (the C++ headers' own, compiled into
// arcuvbatch.wasm, which calls arcuv.wasm's exports in its memory). Points are [u, v] pairs
// (and [x, y, z] triples), or Float32Arrays of n x 2 (n x 3) floats; results come back in
// the same form. Every value is float32, passed through unchanged: the modules compute,
// this file only moves numbers.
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

/** arcuv::GridLayoutStatus of arcuv_grid_layout.hpp, its fixed numbers. */
export const GridLayoutStatus = Object.freeze({
  ok: 0,
  noQuads: 1,
  badQuad: 2,
  badWeight: 3,
  badOrientation: 4,
  notFinite: 5,
  coincident: 6,
  noArea: 7,
  pole: 8,
  notManifold: 9,
  closedRound: 10,
  twist: 11,
  pinsDisagree: 12,
});

// describe() of the header, status by status.
const GRID_MESSAGES = {
  [GridLayoutStatus.ok]: "ok",
  [GridLayoutStatus.noQuads]: "a grid layout needs at least one quad",
  [GridLayoutStatus.badQuad]: "a quad's corner is not the index of a UV, or a quad names one UV twice",
  [GridLayoutStatus.badWeight]: "the weight must be from 0 (even spacing) to 1 (spacing follows the 3D edge lengths)",
  [GridLayoutStatus.badOrientation]: "the orientation must be axes or island",
  [GridLayoutStatus.notFinite]: "the island has a UV or a 3D position that is not finite (nan or inf)",
  [GridLayoutStatus.coincident]: "two corners of one quad lie on the same UV point",
  [GridLayoutStatus.noArea]: "the island's quads have no UV area to keep",
  [GridLayoutStatus.pole]: "a pole: a UV with other than 4 quads round it, or more than 3 on a border",
  [GridLayoutStatus.notManifold]: "quads meet where no grid can hold them: an edge in more than two quads, or quads touching only at a UV",
  [GridLayoutStatus.closedRound]: "the quads close round on themselves (a cylinder with no seam) or overlap: cut a seam",
  [GridLayoutStatus.twist]: "the quads' rows and columns contradict themselves (a twist or a fold)",
  [GridLayoutStatus.pinsDisagree]: "the pinned UVs fit no grid of positive size in their order, or would hold a quad folded over",
};

// An island's outcome in words with its place, as explain() of the header words it.
function gridWords({ status, at, around, columns, rows }) {
  if (status === GridLayoutStatus.ok) return `laid on a ${columns} x ${rows} grid`;
  if (status === GridLayoutStatus.pole) return `a pole at UV ${at} (${around} quads round it)`;
  return GRID_MESSAGES[status] + (at >= 0 ? ` (at UV ${at})` : "");
}

// The fields of arcuv_batch_grid_island, in order.
const GRID_ISLAND = ["status", "at", "around", "first", "uvs", "quads", "columns", "rows", "pins"];

/** A refused grid layout, or an island of it refused: status is one of GridLayoutStatus (the
 * call's, or the first refused island's), at the UV where it was refused (or -1), islands
 * every island's outcome and uvs the UVs with the islands that could be laid laid. */
export class GridLayoutError extends RangeError {
  constructor(message, status, at = -1, islands = [], uvs = null) {
    super(message);
    this.name = "GridLayoutError";
    this.status = status;
    this.at = at;
    this.islands = islands;
    this.uvs = uvs;
  }
}

/** arcuv::FollowStatus of arcuv_follow.hpp, its fixed numbers. */
export const FollowStatus = Object.freeze({
  ok: 0,
  noFaces: 1,
  noPositions: 2,
  badFace: 3,
  notFinite: 4,
  flatFace: 5,
  noHeld: 6,
  notConverged: 7,
  flipped: 8,
  folded: 9,
  tooLarge: 10,
});

// describe() of the header, status by status.
const FOLLOW_MESSAGES = {
  [FollowStatus.ok]: "ok",
  [FollowStatus.noFaces]: "following the 3D shape needs at least one face",
  [FollowStatus.noPositions]: "following the 3D shape needs the UVs' 3D positions",
  [FollowStatus.badFace]: "a face has fewer than 3 corners, a corner that is not the index of a UV, or one UV twice",
  [FollowStatus.notFinite]: "the region has a UV or a 3D position that is not finite (nan or inf)",
  [FollowStatus.flatFace]: "a face has no area in 3D, so it gives no shape to follow",
  [FollowStatus.noHeld]: "a part of the region holds fewer than two UVs, so nothing fixes where it goes: hold two",
  [FollowStatus.notConverged]: "the re-flattening did not settle within its bound of steps",
  [FollowStatus.flipped]: "re-flattening would flip a face: hold more UVs or grow the region",
  [FollowStatus.folded]: "re-flattening would fold a face: hold more UVs or grow the region",
  [FollowStatus.tooLarge]: "the region is too large for one call",
};

// A refusal in words with its place, as the Python binding words it.
function followWords(status, face, uv) {
  const where = [];
  if (face >= 0) where.push(`face ${face}`);
  if (uv >= 0) where.push(`UV ${uv}`);
  return FOLLOW_MESSAGES[status] + (where.length ? ` (at ${where.join(", ")})` : "");
}

/** A refused re-flattening: status is one of FollowStatus, face the face it was refused at
 * (or -1), uv the UV (or -1). Nothing was written. */
export class FollowError extends RangeError {
  constructor(message, status, face = -1, uv = -1, faces = []) {
    super(message);
    this.name = "FollowError";
    this.status = status;
    this.face = face;
    this.uv = uv;
    // Every face that would flip or fold (for flipped and folded), so that a caller can
    // hold them all and try again.
    this.faces = faces;
  }
}

// arcuv::ArcLayoutStatus of arcuv_arc_layout.hpp, as arcuvbatch.wasm returns it.
const ARC_NO_CIRCLE = 2;

export class ArcuvError extends Error {}

/** A refused circle layout: status is one of CircleLayoutStatus. */
export class CircleLayoutError extends RangeError {
  constructor(status, detail = "") {
    super(CIRCLE_MESSAGES[status] + detail);
    this.name = "CircleLayoutError";
    this.status = status;
  }
}

// The most recently loaded module, for fitCircle().
let latest = null;

/**
 * [centreU, centreV, radius] of a closed loop's best-fit circle, as the circle layout fits
 * it, or null; through the most recently loaded module (load() first).
 */
export function fitCircle(pts) {
  if (!latest) throw new ArcuvError("fitCircle needs arcuvbatch.wasm: await load() first");
  return latest.fitCircle(pts);
}

// Text to float32, read as the command line reads a number (parse_float of
// tools/arcuv/floats.hpp): the whole text and nothing around it, a decimal ("1.5", "+2",
// "-2e-3", ".5", "5."), "inf", "infinity" or "nan" in any case, or 0x and exactly eight
// hex digits, the float's bits (what --hex prints). A decimal is rounded once, to the
// nearest float32 (ties to even), as strtof rounds it: past the largest float it is the
// infinity of its sign, below half the least its signed zero.
//
// Number() rounds to a double first, and rounding that double again to float32
// (Math.fround) is wrong where the double lands on a midpoint between two float32s that
// the decimal itself was not on: the tie then goes to the even float32, whichever side the
// decimal lay. Any other double is on the right side of every midpoint, so only a double
// at (or, from an engine that rounds long decimals loosely, within a few units of) a
// midpoint is settled again, by comparing the decimal's digits with the midpoint exactly.
const DECIMAL = /^([+-]?)(?:(\d+)(?:\.(\d*))?|\.(\d+))(?:[eE]([+-]?\d+))?$/;
const NAMED = /^([+-]?)(inf|infinity|nan)$/i;
const BITS = /^0[xX][0-9a-fA-F]{8}$/;
const f32Cell = new Float32Array(1), u32Cell = new Uint32Array(f32Cell.buffer);
const fromBits32 = (b) => { u32Cell[0] = b; return f32Cell[0]; };
const bits32 = (x) => { f32Cell[0] = x; return u32Cell[0]; };
const INF_BITS = 0x7f800000;
// Digits past the first 200 cannot take a decimal across a midpoint, only off it: every
// float32 midpoint has at most 113 significant decimal digits ((2k + 1) * 2^-150 at the
// least, k < 2^23).
const KEPT_DIGITS = 200;

/**
 * The float32 that text stands for, as the command line reads it (a correctly rounded
 * decimal, inf, nan, or 0x and eight hex digits of bits); NaN when the text is none of these.
 */
export function parseFloat32(text) {
  if (typeof text !== "string") throw new TypeError(`parseFloat32 takes a string, not ${typeof text}`);
  if (!DECIMAL.test(text)) {
    if (BITS.test(text)) return fromBits32(parseInt(text.slice(2), 16));
    const named = NAMED.exec(text);
    return named === null || named[2].toLowerCase() === "nan" ? NaN : named[1] === "-" ? -Infinity : Infinity;
  }
  const r = roundToFloat32(Math.abs(Number(text)), text);
  return text.charCodeAt(0) === 45 /* - */ ? -r : r;
}

/**
 * The shortest decimal that reads back as the float32 nearest x, written as the command
 * line writes it (C++'s std::to_chars): "0.9" for Math.fround(0.9), "1e-05", "123456792",
 * "-0", "inf", "-inf", "nan". Fixed or scientific, whichever takes fewer characters
 * (fixed when they tie), and of those the one nearest to x.
 */
export function formatFloat32(x) {
  if (typeof x !== "number") throw new TypeError(`formatFloat32 takes a number, not ${typeof x}`);
  const f = Math.fround(x);
  if (Number.isNaN(f)) return "nan";
  if (f === Infinity) return "inf";
  if (f === -Infinity) return "-inf";
  if (f === 0) return Object.is(f, -0) ? "-0" : "0";
  const sign = f < 0 ? "-" : "", a = Math.abs(f);
  // The nearest decimal of p digits to a (a double holds a float32 exactly): the first p
  // at which it reads back as a is the shortest, and no other of p digits is nearer.
  let digits = "", exp = 0;
  for (let p = 1; p <= 9; p++) {
    const s = a.toExponential(p - 1);
    if (parseFloat32(s) !== a) continue;
    [digits, exp] = [s.split("e")[0].replace(".", ""), Number(s.split("e")[1])];
    // a exactly halfway between two decimals of p digits (its exact digits are p + 1, the
    // last a 5): toExponential takes the larger, std::to_chars the one whose last digit is
    // even, as round-to-nearest-even does.
    // (Its exact digits, up to 100 of them: a halfway case has at most 10.)
    const exact = a.toPrecision(100).split("e")[0].replace(".", "").replace(/^0+/, "");
    if (exact[p] === "5" && /^0*$/.test(exact.slice(p + 1))) {
      const low = exact.slice(0, p), e = a.toExponential(p).split("e")[1];
      if (Number(low[p - 1]) % 2 === 0 && parseFloat32(`${low[0]}.${low.slice(1)}e${e}`) === a) [digits, exp] = [low, Number(e)];
    }
    break;
  }
  digits = digits.replace(/(.)0+$/, "$1");
  const scientific = digits[0] + (digits.length > 1 ? "." + digits.slice(1) : "") + "e" + (exp < 0 ? "-" : "+") +
    String(Math.abs(exp)).padStart(2, "0");
  // Fixed, a whole number: of the decimals of its length the nearest is a itself, rounded
  // (exact below 2^53; from 10^15 on, fixed is longer than any scientific form).
  const fixed = exp < 0 ? "0." + "0".repeat(-exp - 1) + digits
    : digits.length > exp + 1 ? digits.slice(0, exp + 1) + "." + digits.slice(exp + 1)
    : exp < 15 ? String(Math.round(a)) : digits + "0".repeat(exp + 1 - digits.length);
  return sign + (scientific.length < fixed.length ? scientific : fixed);
}

// The float32 nearest to the decimal text, whose magnitude's nearest double is a.
function roundToFloat32(a, text) {
  const f = Math.fround(a);
  if (a === f) return f;  // a float32 itself: half a float32 step from any midpoint
  // a lies between f and the midpoint on its side: the one below f, or above it (where
  // 2^128 stands above the largest float: a decimal at or past that midpoint is infinite).
  const low = a < f ? bits32(f) - 1 : bits32(f), high = low + 1;
  const mid = (fromBits32(low) + (high === INF_BITS ? 2 ** 128 : fromBits32(high))) / 2;  // exact in double
  if (!(Math.abs(a - mid) <= mid * 2 ** -50)) return f;
  const [, , whole = "", point, bare, exp] = DECIMAL.exec(text), frac = point ?? bare ?? "";
  const side = compareWithMidpoint(whole + frac, (exp ? Number(exp) : 0) - frac.length, low);
  return fromBits32(side > 0 ? high : side < 0 ? low : low % 2 ? high : low);
}

// The sign of digits * 10^exp10 minus the midpoint between the float32s of bits low and
// low + 1 (the float past the largest being 2^128), exactly.
function compareWithMidpoint(digits, exp10, low) {
  let s = digits.replace(/^0+/, "");
  if (!s) return -1;
  const trimmed = s.replace(/0+$/, "");
  exp10 += s.length - trimmed.length;
  s = trimmed;
  // Past KEPT_DIGITS the digits (nonzero, the last one being so) only say "a little more".
  const more = s.length > KEPT_DIGITS;
  if (more) { exp10 += s.length - KEPT_DIGITS; s = s.slice(0, KEPT_DIGITS); }
  // Far past either end of the float32s (from an engine that rounds loosely): no need to count.
  if (exp10 > 400) return 1;
  if (exp10 + s.length < -400) return -1;
  // The midpoint is low's significand and a half, in steps of low's last place: (2 * m + 1)
  // * 2^exp2, also across a power of two and past the largest float.
  const field = low >>> 23, m = (low & 0x7fffff) + (field ? 0x800000 : 0), exp2 = (field || 1) - 151;
  const mantissa = 2n * BigInt(m) + 1n;
  // digits * 10^exp10 against mantissa * 2^exp2, both sides made whole.
  const lhs = BigInt(s) * 10n ** BigInt(Math.max(exp10, 0)) * 2n ** BigInt(Math.max(-exp2, 0));
  const rhs = mantissa * 2n ** BigInt(Math.max(exp2, 0)) * 10n ** BigInt(Math.max(-exp10, 0));
  return lhs > rhs ? 1 : lhs < rhs ? -1 : more ? 1 : 0;
}

async function wasmBytes(source, name) {
  if (source instanceof ArrayBuffer || ArrayBuffer.isView(source)) return source;
  const url = source ?? new URL(`./${name}`, import.meta.url);
  const isNode = typeof process !== "undefined" && process.versions && process.versions.node;
  if (isNode && (typeof url === "string" ? !/^https?:/.test(url) : url.protocol === "file:")) {
    const { readFile } = await import("node:fs/promises");
    return readFile(url);
  }
  const response = await fetch(url);
  if (!response.ok) throw new ArcuvError(`cannot fetch ${name} from ${url}: HTTP ${response.status}`);
  return response.arrayBuffer();
}

/**
 * Instantiates arcuv.wasm (by default the one beside this module) and, on its exports and
 * memory, the layout module arcuvbatch.wasm (likewise), and returns an Arcuv. Without the
 * layout module the nine exports still work, and the layouts throw ArcuvError saying why.
 */
export async function load(source, batch) {
  let instance;
  try {
    ({ instance } = await WebAssembly.instantiate(await wasmBytes(source, "arcuv.wasm"), {}));
  } catch (e) {
    throw new ArcuvError(`cannot instantiate arcuv.wasm: ${e.message}`);
  }
  let layouts;
  try {
    const bytes = await wasmBytes(batch, "arcuvbatch.wasm");
    const imports = { env: { memory: instance.exports.memory }, arcuv: instance.exports };
    layouts = (await WebAssembly.instantiate(bytes, imports)).instance.exports;
  } catch (e) {
    layouts = new ArcuvError(`cannot load arcuvbatch.wasm, the layout module (${e.message}): layoutOnArc, ` +
                             "layoutOnCircle, layoutOnGrid, follow, fitCircle and smooth with closed need it; put it beside arcuv.wasm");
  }
  latest = new Arcuv(instance.exports, layouts);
  return latest;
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

// What a value is, for a message: "null", "an Array", a class's name, or its type.
function kindOf(value) {
  if (value === null) return "null";
  if (Array.isArray(value)) return "an Array";
  if (typeof value === "object") return value.constructor?.name ?? "an object";
  return typeof value;
}

// Faces as { starts, corners } Int32Arrays (face f is corners[starts[f] .. starts[f + 1] - 1]),
// from arrays of UV indexes or from such a pair. The module checks the faces themselves
// (too few corners, an index out of range, a start running backwards); only what it
// cannot check, that starts ends at the corners it is given, is checked here.
function packFaces(faces) {
  if (Array.isArray(faces)) {
    let total = 0;
    faces.forEach((f, i) => {
      if (!Array.isArray(f)) throw new TypeError(`faces[${i}] must be an array of its corners' UV indexes, not ${kindOf(f)}`);
      total += f.length;
    });
    const starts = new Int32Array(faces.length + 1), corners = new Int32Array(total);
    let at = 0;
    faces.forEach((f, i) => {
      for (let k = 0; k < f.length; k++) corners[at++] = int32(f[k], `faces[${i}][${k}]`);
      starts[i + 1] = at;
    });
    return { starts, corners };
  }
  if (faces === null || typeof faces !== "object" || !("starts" in faces || "corners" in faces))
    throw new TypeError(`faces must be an array of faces (each an array of its corners' UV indexes) or { starts, corners } Int32Arrays, not ${kindOf(faces)}`);
  const { starts, corners } = faces;
  for (const [name, value] of [["starts", starts], ["corners", corners]])
    if (!(value instanceof Int32Array)) throw new TypeError(`faces.${name} must be an Int32Array, not ${kindOf(value)}`);
  if (starts.length < 1) throw new RangeError("faces.starts is empty: it holds the faces + 1 offsets into faces.corners, the first 0");
  if (starts[starts.length - 1] !== corners.length)
    throw new RangeError(`faces.starts ends at ${starts[starts.length - 1]} where faces.corners holds ${corners.length} indexes: its last offset is the corners' count`);
  return { starts, corners };
}

// n truth values (an array, a Uint8Array) as bytes, 1 for true; null for none.
function truthBytes(value, n, what) {
  if (value === undefined || value === null) return null;
  if (typeof value !== "object" || typeof value.length !== "number")
    throw new TypeError(`${what} must be an array of ${n} truth values or a Uint8Array, not ${kindOf(value)}`);
  if (value.length !== n) throw new RangeError(`${what} holds ${value.length} values where ${n} are needed`);
  return Uint8Array.from(value, (v) => (v ? 1 : 0));
}

function pairs(floats) {
  const out = new Array(floats.length / 2);
  for (let i = 0; i < out.length; i++) out[i] = [floats[2 * i], floats[2 * i + 1]];
  return out;
}

// The stack arcuvbatch.wasm's layouts run on, in the shared memory.
const LAYOUT_STACK = 65536;

export class Arcuv {
  // layouts: arcuvbatch.wasm's exports, instantiated on these exports, or the ArcuvError
  // that says why there are none.
  constructor(exports, layouts = new ArcuvError("this Arcuv has no layout module: make it with load()")) {
    const missing = Object.values(NAMES).filter((n) => typeof exports[n] !== "function");
    if (missing.length) throw new ArcuvError(`arcuv.wasm lacks the export(s): ${missing.join(", ")}`);
    this.exports = exports;
    this.fn = Object.fromEntries(Object.entries(NAMES).map(([k, n]) => [k, exports[n]]));
    // Past everything the module itself uses: the layout module's stack and its table of
    // the exports, the arrays alloc() hands out, then the scratch of each call.
    this.top = exports.memory.buffer.byteLength;
    this.reserve = 0;
    this.views = new WeakSet();  // what alloc() handed out, to tell a detached one
    this.batch = layouts;
    if (!(layouts instanceof Error)) {
      // The module keeps nothing of its own in the memory: its stack goes here (it grows
      // down from the top), then the table of pointers its layouts take, as the native
      // helper takes the host's.
      const [stack, table] = this.scratch([LAYOUT_STACK, 4 * Object.keys(NAMES).length]);
      this.top = table + ((4 * Object.keys(NAMES).length + 15) & ~15);
      layouts.__stack_pointer.value = stack + LAYOUT_STACK;
      layouts.arcuv_batch_borrow(table);
      this.table = table;
    }
  }

  // arcuvbatch.wasm's exports, or the reason there are none, thrown.
  layouts() {
    if (this.batch instanceof Error) throw this.batch;
    return this.batch;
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

  // The arrays of one call, [value, bytes] each: a value that lives in the module's memory
  // is passed as it is, any other is copied into scratch, and a null value gets room (for
  // a result). Offsets are taken before the scratch grows the memory, which moves nothing.
  stage(items) {
    const own = items.map(([v]) => (v === null ? null : this.inPlace(v)));
    const at = this.scratch(items.map(([, bytes], i) => (own[i] === null ? bytes : 0)));
    return items.map(([v], i) => {
      if (own[i] !== null) return own[i];
      if (v !== null) this.put(at[i], v);
      return at[i];
    });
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

  // A closed loop smoothed along itself: arcuv_smooth_closed.hpp, through the layout
  // module (the export on the loop cut open at its first point, given at both ends).
  smoothClosed(uvs, uv, pos, n, weight, cum3dStart, out) {
    const layouts = this.layouts();
    const m = n + 1;
    if (m > MAX_POINTS) throw new RangeError(`uvs: more than ${MAX_POINTS - 1} points in a closed loop`);
    const own = this.checkOut(out, 2 * n);
    const [p, inp, cum3d, seg2d, cum2d, o, ring] =
      this.stage([[pos, 12 * n], [uv, 8 * n], [null, 4 * m], [null, 4 * m], [null, 4 * m], [null, own === null ? 8 * n : 0], [null, 28 * m]]);
    this.put(cum3d, [cum3dStart]);
    const dst = own ?? o;
    if (layouts.arcuv_batch_smooth_closed(this.table, n, weight, cum3d, p, seg2d, cum2d, inp, dst, ring) !== 0)
      throw new ArcuvError("arcuvbatch.wasm refused to smooth a closed loop");
    if (own !== null) return out;
    const result = this.get(o, 2 * n);
    return uvs instanceof Float32Array ? result : pairs(result);
  }

  /**
   * The closed loop pts (n >= 3 points in travel order, the first not repeated) laid on
   * its least-squares circle: arcuv_circle_layout.hpp's layout, compiled into the layout
   * module. positions: n 3D points (the closing edge counts) or none for even angles;
   * weight 0 (even) to 1 (the 3D edge lengths); radius 0 for the fitted one; pinned: n
   * truth values, pinned points never move. Returns [u, v] pairs, or a Float32Array when
   * pts is one. Throws CircleLayoutError.
   */
  layoutOnCircle(pts, { positions, weight = 0, radius = 0, pinned } = {}) {
    const S = CircleLayoutStatus;
    const fl = points(this.live(pts), 2, "pts");
    const n = fl.length / 2;
    const pos = positions === undefined || positions === null ? null : points(this.live(positions), 3, "positions");
    if (pos && pos.length / 3 !== n) throw new RangeError(`positions holds ${pos.length / 3} points where ${n} are needed`);
    if (pinned !== undefined && pinned !== null && (typeof pinned.length !== "number" || pinned.length !== n))
      throw new RangeError(`pinned holds ${pinned.length} values where ${n} are needed`);
    if (typeof weight !== "number") throw new TypeError("weight must be a number");
    if (typeof radius !== "number") throw new TypeError("radius must be a number");
    if (n < 3) throw new CircleLayoutError(S.tooFewPoints, `, not ${n}`);
    const layouts = this.layouts();
    const flags = pinned === undefined || pinned === null ? null : Uint8Array.from(pinned, (v) => (v ? 1 : 0));
    const [inp, p, o, f] = this.stage([[fl, 8 * n], [pos, pos ? 12 * n : 0], [null, 8 * n], [null, flags ? n : 0]]);
    if (flags) new Uint8Array(this.exports.memory.buffer, f, n).set(flags);
    const status = layouts.arcuv_batch_layout_on_circle(this.table, n, inp, o, pos ? p : 0, weight, radius, flags ? f : 0, 0);
    if (status === S.missingExport) throw new ArcuvError("arcuvbatch.wasm refused a circle layout: an export is missing");
    if (status !== S.ok) throw new CircleLayoutError(status);
    const out = this.get(o, 2 * n);
    return pts instanceof Float32Array ? out : pairs(out);
  }

  /**
   * Each island of quads laid on a rectangular grid: arcuv_grid_layout.hpp's layout,
   * compiled into the layout module. uvs: n UVs; quads: m quads of four UV indexes each, in
   * order round the face ([a, b, c, d] arrays, or an Int32Array of 4m); quads sharing a UV
   * are one island. positions: n 3D points, or none for even spacing; weight 0 (even) to 1
   * (the mean 3D lengths of the edges crossing each column and row, the default); pinned:
   * n truth values, pinned UVs never move; orient "axes" (rows along u, the default) or
   * "island". Returns [u, v] pairs, or a Float32Array when uvs is one; UVs in no laid
   * island keep their values; islands, when an array, receives each island's outcome.
   * Throws GridLayoutError.
   */
  layoutOnGrid(uvs, quads, { positions, weight = 1, pinned, orient = "axes", islands } = {}) {
    const S = GridLayoutStatus;
    const fl = points(this.live(uvs), 2, "uvs");
    const n = fl.length / 2;
    let q;
    if (quads instanceof Int32Array) {
      q = quads;
    } else {
      if (!Array.isArray(quads)) throw new TypeError(`quads must be an array of quads or an Int32Array, not ${typeof quads}`);
      q = new Int32Array(4 * quads.length);
      quads.forEach((c, i) => {
        if (!Array.isArray(c) || c.length !== 4) throw new TypeError(`quads[${i}] must be an array of 4 UV indexes`);
        for (let k = 0; k < 4; k++) q[4 * i + k] = int32(c[k], `quads[${i}][${k}]`);
      });
    }
    if (q.length % 4) throw new RangeError(`quads: ${q.length} indexes are not whole quads of four`);
    const m = q.length / 4;
    const pos = positions === undefined || positions === null ? null : points(this.live(positions), 3, "positions");
    if (pos && pos.length / 3 !== n) throw new RangeError(`positions holds ${pos.length / 3} points where ${n} are needed`);
    if (pinned !== undefined && pinned !== null && (typeof pinned.length !== "number" || pinned.length !== n))
      throw new RangeError(`pinned holds ${pinned.length} values where ${n} are needed`);
    if (typeof weight !== "number") throw new TypeError("weight must be a number");
    const orientation = orient === "axes" ? 0 : orient === "island" ? 1 : -1;
    const layouts = this.layouts();
    const bytes = Number(layouts.arcuv_batch_grid_work_bytes(n, m));
    if (!(bytes > 0)) throw new RangeError(`uvs and quads: ${n} UVs and ${m} quads need more memory than the module has`);
    const room = Math.max(1, Math.min(m, Math.floor(n / 4) + 1));
    const flags = pinned === undefined || pinned === null ? null : Uint8Array.from(pinned, (v) => (v ? 1 : 0));
    const [inp, o, p, f, qq, work, isl, cnt] = this.stage([[fl, 8 * n], [null, 8 * n], [pos, pos ? 12 * n : 0],
      [null, flags ? n : 0], [null, 16 * m], [null, bytes], [null, 4 * GRID_ISLAND.length * room], [null, 16]]);
    const buffer = this.exports.memory.buffer;
    this.put(o, fl);  // UVs in no laid island keep their values
    new Int32Array(buffer, qq, 4 * m).set(q);
    if (flags) new Uint8Array(buffer, f, n).set(flags);
    const status = layouts.arcuv_batch_layout_on_grid(n, inp, o, m, qq, pos ? p : 0, weight, orientation, flags ? f : 0,
                                                      work, isl, room, cnt, 0, 0);
    const [found, , , badQuad] = new Int32Array(this.exports.memory.buffer, cnt, 4);
    const records = new Int32Array(this.exports.memory.buffer, isl, GRID_ISLAND.length * room);
    const outcomes = [];
    for (let k = 0; k < Math.min(found, room); k++) {
      const island = Object.fromEntries(GRID_ISLAND.map((name, i) => [name, records[GRID_ISLAND.length * k + i]]));
      island.message = gridWords(island);
      outcomes.push(island);
    }
    if (Array.isArray(islands)) islands.push(...outcomes);
    const got = this.get(o, 2 * n);
    const result = uvs instanceof Float32Array ? got : pairs(got);
    if (status === S.ok) return result;
    const refused = outcomes.filter((i) => i.status !== S.ok);
    if (refused.length) {
      const first = refused[0];
      const words = outcomes.length === 1 ? first.message
        : `${refused.length} of ${outcomes.length} islands refused; the island of UV ${first.first}: ${first.message}`;
      throw new GridLayoutError(words, status, first.at, outcomes, result);
    }
    throw new GridLayoutError(GRID_MESSAGES[status] + (status === S.badQuad ? ` (quad ${badQuad})` : ""), status, -1, [], result);
  }

  /**
   * The free UVs of the faces laid out again to follow their 3D shape, the held ones kept
   * bit for bit: arcuv_follow.hpp's re-flattening, compiled into the layout module. uvs: n
   * UVs; positions: their n 3D points; faces: each face's corners' UV indexes in order
   * round it (3 or more: triangles, quads and n-gons alike), or { starts, corners }
   * Int32Arrays, face f being corners[starts[f] .. starts[f + 1] - 1]; held: n truth
   * values (the laid chains or grids, the pins, the region's border: what fixes where the
   * rest goes). Returns [u, v] pairs, or a Float32Array when uvs is one; UVs in no face
   * keep their values. Throws FollowError, with nothing written.
   */
  follow(uvs, positions, faces, { held } = {}) {
    const fl = points(this.live(uvs), 2, "uvs");
    const n = fl.length / 2;
    const pos = points(this.live(positions), 3, "positions");
    if (pos.length / 3 !== n) throw new RangeError(`positions holds ${pos.length / 3} points where ${n} are needed`);
    let { starts, corners } = packFaces(faces);
    const bytesHeld = truthBytes(held, n, "held");
    const layouts = this.layouts();
    const m = starts.length - 1, total = corners.length;
    const bytes = Number(layouts.arcuv_batch_follow_work_bytes(n, m, total));
    if (!(bytes > 0)) throw new RangeError(`uvs and faces: ${n} UVs and ${m} faces need more memory than the module has; follow smaller regions`);
    // Views of the module's own memory would be detached if the scratch grows it.
    const memory = this.exports.memory;
    if (starts.buffer === memory.buffer) starts = starts.slice();
    if (corners.buffer === memory.buffer) corners = corners.slice();
    const [inp, o, p, h, st, co, work, how, bad] = this.stage([[fl, 8 * n], [null, 8 * n], [pos, 12 * n],
      [null, bytesHeld ? n : 0], [null, 4 * (m + 1)], [null, 4 * total], [null, bytes], [null, 16], [null, m]]);
    const buffer = memory.buffer;
    // From the module's copy of uvs (the caller's view may be detached by now): UVs in no
    // face keep their values.
    new Uint8Array(buffer).copyWithin(o, inp, inp + 8 * n);
    new Int32Array(buffer, st, m + 1).set(starts);
    new Int32Array(buffer, co, total).set(corners);
    if (bytesHeld) new Uint8Array(buffer, h, n).set(bytesHeld);
    const status = layouts.arcuv_batch_follow_region(n, inp, o, p, m, st, co, bytesHeld ? h : 0, work, how, bad);
    if (status !== FollowStatus.ok) {
      const [face, uv] = new Int32Array(memory.buffer, how, 2);
      if (!(status in FOLLOW_MESSAGES))
        throw new ArcuvError(`arcuvbatch.wasm refused to follow with status ${status}, which this index.js does not know: use the two from one package`);
      const marked = status === FollowStatus.flipped || status === FollowStatus.folded ? new Uint8Array(memory.buffer, bad, m) : [];
      const faces = [];
      for (let f = 0; f < marked.length; f++) if (marked[f]) faces.push(f);
      throw new FollowError(followWords(status, face, uv), status, face, uv, faces);
    }
    const got = this.get(o, 2 * n);
    return uvs instanceof Float32Array ? got : pairs(got);
  }

  /** [centreU, centreV, radius] of a closed loop's best-fit circle, as the circle layout fits it; null when there is none. */
  fitCircle(pts) {
    const fl = points(this.live(pts), 2, "pts");
    const n = fl.length / 2;
    const layouts = this.layouts();
    const [inp, o] = this.stage([[fl, 8 * n], [null, 12]]);
    return layouts.arcuv_batch_fit_circle(n, inp, o) ? Array.from(this.get(o, 3)) : null;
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
   * ends kept (the long way round when the middle point says so): arcuv_arc_layout.hpp's
   * layout, compiled into the layout module. Throws RangeError for fewer than three
   * points or when those three have no circle.
   */
  layoutOnArc(pts) {
    const src = points(this.live(pts), 2, "pts");
    const n = src.length / 2;
    if (n < 3) throw new RangeError(`an arc layout needs at least three points, not ${n}`);
    const layouts = this.layouts();
    const [inp, o] = this.stage([[src, 8 * n], [null, 8 * n]]);
    new Uint8Array(this.exports.memory.buffer).copyWithin(o, inp, inp + 8 * n);  // a point not written keeps the input
    const status = layouts.arcuv_batch_layout_on_arc(this.table, n, inp, o, 0);
    if (status === ARC_NO_CIRCLE)
      throw new RangeError("the first, middle and last points have no circle through them (they are collinear, nearly so, or coincide)");
    if (status !== 0) throw new ArcuvError(`arcuvbatch.wasm refused an arc layout (status ${status})`);
    return pairs(this.get(o, 2 * n));
  }
}
