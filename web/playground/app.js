// The playground: a UV chain (or a mesh) to drag, an operation to run through arcuv.wasm,
// and the float32 results as numbers and bits.
import { load, parseFloat32, formatFloat32, GridLayoutError, GridLayoutStatus, FollowError } from "../index.js";

const $ = (id) => document.getElementById(id);
const svg = $("canvas");
const W = 600, H = 400, PAD = 30, TOP = 50;  // TOP: the band the legend takes
let lib = null;
// The input: [u, v] points, [x, y, z] when the example has them and, for a mesh, its faces
// as lists of indexes into uv.
let chain = { uv: [], pos: null, faces: null };
let lengthsEdited = false;
let result = null;
let reference = [0.5, 0.9];
let view = { lo: [0, 0], scale: 1 };

function message(text, ok = false) {
  $("message").textContent = text;
  $("message").className = ok ? "ok" : "";
}

// Every number typed or read is taken as the command line takes it: parseFloat32 rounds
// the decimal once, to the float32 the library gets (Number then Math.fround can be one off).
const floats = (fields) => fields.map((s) => parseFloat32(s.trim()));

function parseCsv(text) {
  const uv = [], pos = [];
  for (const line of text.split("\n")) {
    const f = floats(line.trim().split(","));
    if (f.length < 2 || f.some(Number.isNaN)) continue;  // header, blank
    uv.push([f[0], f[1]]);
    if (f.length === 5) pos.push([f[2], f[3], f[4]]);
  }
  return { uv, pos: pos.length === uv.length ? pos : null, faces: null };
}

// A Wavefront OBJ's UVs and faces: its vt lines (the points), its f lines (corners v/vt or
// v/vt/vn, negative indexes counting back) and, for the 3D lengths, each UV's position: the
// v of the first corner that names it, as the command line takes it. Other lines are skipped.
function parseObj(text) {
  const v = [], uv = [], faces = [];
  const bad = (n, what) => { throw new Error(`line ${n} of the OBJ: ${what}`); };
  text.split("\n").forEach((raw, k) => {
    const f = raw.replace(/#.*/, "").trim().split(/\s+/);
    const nums = (count) => {
      const x = floats(f.slice(1, 1 + count));
      if (x.length < count || x.some((c) => !isFinite(c))) bad(k + 1, `${f[0]} needs ${count} finite numbers`);
      return x;
    };
    if (f[0] === "v") v.push(nums(3));
    else if (f[0] === "vt") uv.push(f.length > 2 ? nums(2) : [...nums(1), 0]);
    else if (f[0] === "f") {
      if (f.length < 4) bad(k + 1, "a face needs at least three corners");
      faces.push(f.slice(1).map((corner) => {
        const [iv, it] = corner.split("/").map((s) => (s === "" ? NaN : Number(s)));
        if (it === undefined || Number.isNaN(it)) bad(k + 1, `the corner ${corner} has no vt index; every face needs UVs (v/vt or v/vt/vn)`);
        // Negative indexes count back from the elements read so far; positive ones are
        // checked once the whole file is read.
        const index = (i, count) => (Number.isInteger(i) && i < 0 ? count + i : i - 1);
        return [index(iv, v.length), index(it, uv.length), corner, k + 1];
      }));
    }
  });
  for (const face of faces)
    for (const [iv, it, corner, line] of face)
      for (const [i, count, what] of [[iv, v.length, "v"], [it, uv.length, "vt"]])
        if (!Number.isInteger(i) || i < 0 || i >= count) bad(line, `the corner ${corner} names a ${what} that is not there (the file has ${count})`);
  const pos = uv.map(() => [0, 0, 0]), seen = uv.map(() => false);
  for (const face of faces) for (const [iv, it] of face) if (!seen[it]) { seen[it] = true; pos[it] = v[iv]; }
  return { uv, pos, faces: faces.map((face) => face.map((c) => c[1])) };
}

const bits = (x) => "0x" + (new Uint32Array(new Float32Array([x]).buffer)[0] >>> 0).toString(16).padStart(8, "0");
const f32 = Math.fround;

// The 3D lengths shown: from the positions, or from the UVs when there are none.
function segmentLengths() {
  const out = [];
  for (let i = 1; i < chain.uv.length; i++) {
    const a = chain.pos ? chain.pos[i - 1] : chain.uv[i - 1], b = chain.pos ? chain.pos[i] : chain.uv[i];
    out.push(Math.hypot(...a.map((c, k) => b[k] - c)));
  }
  return out;
}

// The positions smoothing gets: the example's own, or, once the lengths are edited (or
// where the example has none), points along x at the running sum of the lengths.
function positions() {
  if (chain.pos && !lengthsEdited) return chain.pos;
  const lengths = floats($("lengths").value.split(","));
  if (lengths.length !== chain.uv.length - 1 || lengths.some((x) => !isFinite(x) || x < 0))
    throw new Error(`give ${chain.uv.length - 1} 3D lengths, each 0 or more, separated by commas`);
  const out = [[0, 0, 0]];
  let sum = 0;
  for (const d of lengths) { sum += d; out.push([f32(sum), 0, 0]); }
  return out;
}

// The plot area, in the canvas's own units; the page says where it is for its tests.
const PLOT = { left: PAD, top: TOP, right: W - PAD, bottom: H - PAD };
svg.dataset.plot = [PLOT.left, PLOT.top, PLOT.right, PLOT.bottom].join(" ");

// Fits the view to what is drawn: the input, the result and, when propagating, the
// reference point, with one scale for both axes so that arcs stay round, centred.
function fit() {
  const pts = chain.uv.concat(result || [], $("operation").value === "propagate" ? [reference] : []);
  const us = pts.map((p) => p[0]).filter(isFinite), vs = pts.map((p) => p[1]).filter(isFinite);
  if (!us.length || !vs.length) { view = { lo: [0, 0], scale: (PLOT.bottom - PLOT.top) }; return; }
  const lo = [Math.min(...us), Math.min(...vs)], hi = [Math.max(...us), Math.max(...vs)];
  let su = hi[0] - lo[0], sv = hi[1] - lo[1];
  if (Math.max(su, sv) < 1e-6) su = sv = 1;  // one point, or all in one place: a unit around it
  const w = PLOT.right - PLOT.left, h = PLOT.bottom - PLOT.top;
  const scale = Math.min(w / Math.max(su, 1e-12), h / Math.max(sv, 1e-12));
  view = { lo: [lo[0] - (w / scale - su) / 2, lo[1] - (h / scale - sv) / 2], scale };
}
const X = (u) => PLOT.left + (u - view.lo[0]) * view.scale;
const Y = (v) => PLOT.bottom - (v - view.lo[1]) * view.scale;
const U = (x) => view.lo[0] + (x - PLOT.left) / view.scale;
const V = (y) => view.lo[1] + (PLOT.bottom - y) / view.scale;

function draw() {
  const el = (name, attrs, parent = svg) => {
    const e = document.createElementNS("http://www.w3.org/2000/svg", name);
    for (const [k, v] of Object.entries(attrs)) e.setAttribute(k, v);
    parent.appendChild(e);
    return e;
  };
  svg.replaceChildren();
  const propagating = $("operation").value === "propagate";
  // The unit UV square, behind everything, clipped to the plot area.
  const area = el("clipPath", { id: "plot-area" }, el("defs", {}));
  el("rect", { x: PLOT.left - 8, y: PLOT.top - 8, width: PLOT.right - PLOT.left + 16, height: PLOT.bottom - PLOT.top + 16 }, area);
  el("rect", { class: "uv-square", x: X(0), y: Y(1), width: view.scale, height: view.scale, "clip-path": "url(#plot-area)" });
  // A closed loop's operation draws the input and the result joined back to the first point;
  // a mesh draws the edges of each face, before and after.
  const closed = $("operation").value === "circle";
  const line = (pts, cls, shape = closed ? "polygon" : "polyline") => el(shape, { class: cls, points: pts.filter((p) => isFinite(p[0]) && isFinite(p[1])).map((p) => `${X(p[0])},${Y(p[1])}`).join(" ") });
  if (chain.faces) {
    for (const [pts, cls] of [[chain.uv, "input"], [result, "result"]])
      if (pts) for (const face of chain.faces) line(face.map((i) => pts[i]), `${cls} face`, "polygon");
  } else {
    line(chain.uv, "input");
    if (result) line(result, "result");
  }
  chain.uv.forEach((p, i) => {
    const c = el("circle", { class: "input", cx: X(p[0]), cy: Y(p[1]), r: 6 });
    c.addEventListener("pointerdown", (e) => drag(e, i));
  });
  if (result) result.forEach((p) => isFinite(p[0]) && isFinite(p[1]) && el("circle", { class: "result", cx: X(p[0]), cy: Y(p[1]), r: 3.5 }));
  if (propagating) el("circle", { class: "reference", cx: X(reference[0]), cy: Y(reference[1]), r: 5 });
  // The legend, in its own band above the plot area.
  const legend = [["input", "circle", "input (drag the points)"], ["result", "circle", "result"]];
  if (propagating) legend.push(["reference", "circle", "reference (click to move)"]);
  legend.push(["uv-square", "rect", "UV square 0..1"]);
  let x = PAD;
  for (const [cls, shape, text] of legend) {
    if (shape === "circle") el("circle", { class: `${cls} key`, cx: x + 6, cy: 22, r: 5 });
    else el("rect", { class: `${cls} key`, x: x, y: 16, width: 12, height: 12 });
    const label = el("text", { class: "legend", x: x + 18, y: 27, "data-for": cls });
    label.textContent = text;
    x += 18 + (label.getComputedTextLength?.() || 7 * text.length) + 24;
  }
}

function drag(event, i) {
  event.stopPropagation();
  svg.setPointerCapture(event.pointerId);
  const move = (e) => {
    const r = svg.getBoundingClientRect();
    chain.uv[i] = [U((e.clientX - r.left) * W / r.width), V((e.clientY - r.top) * H / r.height)];
    draw();
  };
  const up = () => { svg.removeEventListener("pointermove", move); svg.removeEventListener("pointerup", up); run(); };
  svg.addEventListener("pointermove", move);
  svg.addEventListener("pointerup", up);
}

svg.addEventListener("pointerdown", (e) => {
  if ($("operation").value !== "propagate") return;
  const r = svg.getBoundingClientRect();
  // As float32s, so that the field's text reads back as the very point clicked.
  reference = [f32(U((e.clientX - r.left) * W / r.width)), f32(V((e.clientY - r.top) * H / r.height))];
  $("ref").value = `${reference[0]},${reference[1]}`;
  run();
});

function showNumbers(pts) {
  const body = $("numbers").tBodies[0];
  body.replaceChildren();
  pts.forEach((p, i) => {
    const tr = body.insertRow();
    for (const text of [i, formatFloat32(p[0]), formatFloat32(p[1]), bits(p[0]), bits(p[1])])  // as the command line prints them
      tr.insertCell().textContent = text;
  });
}

function run() {
  const op = $("operation").value;
  for (const [row, ops] of [["weight-row", ["smooth", "grid"]], ["lengths-row", ["smooth"]], ["propagate-row", ["propagate"]],
                            ["radius-row", ["circle"]], ["orient-row", ["grid"]]])
    $(row).style.display = ops.includes(op) ? "" : "none";
  result = null;
  try {
    if (!lib) throw new Error("arcuv.wasm is still loading");
    const uv = chain.uv, n = uv.length;
    if (op === "grid") return runGrid(op);
    if (op === "follow") return runFollow(op);
    if (chain.faces) throw new Error("this operation takes a chain of points: pick a .csv example, or Lay quads on grid or Follow the 3D shape");
    if (n < 2) throw new Error("a chain needs at least two points");
    let pos = null;
    if (op === "smooth") { pos = positions(); result = lib.smooth(uv, pos, parseFloat32($("weight").value)); }
    else if (op === "straighten") result = lib.straighten(n, uv[0], uv[n - 1]);
    else if (op === "align") result = lib.autoAlign(n, uv[0], uv[n - 1]).points;
    else if (op === "arc") result = lib.layoutOnArc(uv);
    else if (op === "circle") {
      const typed = $("radius").value.trim(), radius = typed === "" ? 0 : parseFloat32(typed);  // empty: the fitted one
      if (!isFinite(radius) || radius < 0) throw new Error("the radius is 0 (the fitted circle's) or more");
      result = lib.layoutOnCircle(uv, { radius });
    }
    else if (op === "propagate") {
      const r = floats($("ref").value.split(","));
      if (r.length !== 2 || r.some((x) => !isFinite(x))) throw new Error("the reference point is u,v");
      reference = r;
      result = lib.propagate(uv, reference, Number($("steps").value), Number($("step").value));
    }
    window.lastRun = { op, uv: uv.map((p) => p.map(f32)), pos, ref: op === "propagate" ? reference : null, result };
    message(`${op}: ${result.length} points`, true);
  } catch (e) {
    window.lastRun = { op, error: e.message };
    message(e.message.replace(/^./, (c) => c.toUpperCase()));
  }
  shown();
}

function shown() {
  showNumbers(result || []);
  fit();
  draw();
}

// The grid layout on the mesh's quads (other faces are left as they were and counted), with
// its weight and orientation. An island refused says why; the islands laid are drawn still.
function runGrid(op) {
  if (!chain.faces) throw new Error("the grid layout takes a mesh of quads: pick an .obj example");
  const quads = chain.faces.filter((face) => face.length === 4);
  const others = chain.faces.length - quads.length;
  const left = others === 0 ? "" : others === 1 ? "; 1 face that is not a quad left as it was"
    : `; ${others} faces that are not quads left as they were`;
  if (!quads.length) throw new Error(`the mesh has no quads to lay on a grid${left}`);
  const weight = parseFloat32($("weight").value), orient = $("orient").value;
  const islands = [];
  let refusal = null;
  try {
    result = lib.layoutOnGrid(chain.uv, quads, { positions: chain.pos, weight, orient, islands });
  } catch (e) {
    if (!(e instanceof GridLayoutError)) throw e;
    refusal = e;
    result = islands.some((i) => i.status === GridLayoutStatus.ok) ? e.uvs : null;
  }
  const laid = islands.filter((i) => i.status === GridLayoutStatus.ok);
  const summary = `laid ${laid.length} of ${islands.length} island${islands.length === 1 ? "" : "s"} on grids ` +
    `(${laid.reduce((s, i) => s + i.quads, 0)} quads)${laid.length === 1 ? `, ${laid[0].message}` : ""}${left}`;
  window.lastRun = { op, uv: chain.uv.map((p) => p.map(f32)), weight, orient, islands, result,
                     error: refusal && refusal.message };
  if (refusal) message(`${refusal.message.replace(/^./, (c) => c.toUpperCase())}; ${result ? summary : "nothing moved"}`);
  else message(`${op}: ${summary}`, true);
  shown();
}

// Following the 3D shape on a mesh: the UVs of its quads (a laid grid) and of its border
// (an edge of one face) are held, and the other UVs of its faces are laid out again.
function heldUvs(mesh) {
  const held = mesh.uv.map(() => false), edges = new Map();
  for (const face of mesh.faces) {
    if (face.length === 4) for (const i of face) held[i] = true;
    face.forEach((a, k) => {
      const b = face[(k + 1) % face.length], key = a < b ? `${a},${b}` : `${b},${a}`;
      edges.set(key, (edges.get(key) || 0) + 1);
    });
  }
  for (const [key, faces] of edges) if (faces === 1) for (const i of key.split(",")) held[Number(i)] = true;
  return held;
}

function runFollow(op) {
  if (!chain.faces) throw new Error("following the 3D shape takes a mesh: pick an .obj example");
  const held = heldUvs(chain);
  const inFace = chain.uv.map(() => false);
  for (const face of chain.faces) for (const i of face) inFace[i] = true;
  const free = held.filter((h, i) => !h && inFace[i]).length;
  let refusal = null;
  try {
    result = lib.follow(chain.uv, chain.pos, chain.faces, { held });
  } catch (e) {
    if (!(e instanceof FollowError)) throw e;
    refusal = e;
  }
  window.lastRun = { op, uv: chain.uv.map((p) => p.map(f32)), pos: chain.pos, faces: chain.faces, held, result,
                     error: refusal && refusal.message };
  if (refusal) message(`${refusal.message.replace(/^./, (c) => c.toUpperCase())}; nothing moved`);
  else message(`${op}: ${free} free UV${free === 1 ? "" : "s"} laid out again to follow the 3D shape, ` +
               `${held.filter(Boolean).length} held (the quads' and the border's)`, true);
  shown();
}

async function loadExample(name) {
  const text = await (await fetch(`examples/${name}`)).text();
  try {
    chain = name.endsWith(".obj") ? parseObj(text) : parseCsv(text);
  } catch (e) {
    chain = { uv: [], pos: null, faces: null };
    message(`${name}: ${e.message}`);
  }
  // The operation follows the input: a mesh's is the grid layout (or the one its example
  // names), or following the 3D shape; a chain's any other.
  const meshOps = ["grid", "follow"], named = [...$("example").options].find((o) => o.value === name)?.dataset.operation;
  if (chain.faces && named) $("operation").value = named;
  else if (chain.faces && !meshOps.includes($("operation").value)) $("operation").value = "grid";
  if (!chain.faces && meshOps.includes($("operation").value)) $("operation").value = "smooth";
  lengthsEdited = false;
  $("lengths").value = chain.faces ? "" : segmentLengths().map((x) => f32(x)).join(",");
  run();
  document.body.dataset.example = name;  // loaded and run: for the page's tests
}

$("example").addEventListener("change", () => loadExample($("example").value));
$("operation").addEventListener("change", run);
$("run").addEventListener("click", run);
$("weight").addEventListener("input", () => { $("weight-value").textContent = $("weight").value; run(); });
$("lengths").addEventListener("change", () => { lengthsEdited = true; run(); });
$("radius").addEventListener("change", run);
$("orient").addEventListener("change", run);

load(new URL("../arcuv.wasm", import.meta.url))
  .then((l) => { lib = l; return loadExample($("example").value); })
  .then(() => { document.body.dataset.ready = "1"; })
  .catch((e) => message(`cannot load arcuv.wasm: ${e.message}`));
