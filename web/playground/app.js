// The playground: a UV chain to drag, an operation to run through arcuv.wasm, and the
// float32 results as numbers and bits.
import { load } from "../index.js";

const $ = (id) => document.getElementById(id);
const svg = $("canvas");
const W = 600, H = 400, PAD = 30, TOP = 50;  // TOP: the band the legend takes
let lib = null;
let chain = { uv: [], pos: null };   // the input: [u, v] points, and [x, y, z] when the example has them
let lengthsEdited = false;
let result = null;
let reference = [0.5, 0.9];
let view = { lo: [0, 0], scale: 1 };

function message(text, ok = false) {
  $("message").textContent = text;
  $("message").className = ok ? "ok" : "";
}

function parseCsv(text) {
  const uv = [], pos = [];
  for (const line of text.split("\n")) {
    const f = line.trim().split(",").map((s) => s.trim());
    if (f.length < 2 || f.some((s) => s === "" || isNaN(Number(s)))) continue;  // header, blank
    uv.push([Number(f[0]), Number(f[1])]);
    if (f.length === 5) pos.push([Number(f[2]), Number(f[3]), Number(f[4])]);
  }
  return { uv, pos: pos.length === uv.length ? pos : null };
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
  const lengths = $("lengths").value.split(",").map(Number);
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
  // A closed loop's operation draws the input and the result joined back to the first point.
  const closed = $("operation").value === "circle";
  const line = (pts, cls) => el(closed ? "polygon" : "polyline", { class: cls, points: pts.filter((p) => isFinite(p[0]) && isFinite(p[1])).map((p) => `${X(p[0])},${Y(p[1])}`).join(" ") });
  line(chain.uv, "input");
  if (result) line(result, "result");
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
  reference = [U((e.clientX - r.left) * W / r.width), V((e.clientY - r.top) * H / r.height)];
  $("ref").value = `${reference[0]},${reference[1]}`;
  run();
});

function showNumbers(pts) {
  const body = $("numbers").tBodies[0];
  body.replaceChildren();
  pts.forEach((p, i) => {
    const tr = body.insertRow();
    for (const text of [i, f32(p[0]).toPrecision(9), f32(p[1]).toPrecision(9), bits(p[0]), bits(p[1])])
      tr.insertCell().textContent = text;
  });
}

function run() {
  const op = $("operation").value;
  for (const [row, ops] of [["weight-row", ["smooth"]], ["lengths-row", ["smooth"]], ["propagate-row", ["propagate"]],
                            ["radius-row", ["circle"]]])
    $(row).style.display = ops.includes(op) ? "" : "none";
  result = null;
  try {
    if (!lib) throw new Error("arcuv.wasm is still loading");
    const uv = chain.uv, n = uv.length;
    if (n < 2) throw new Error("a chain needs at least two points");
    let pos = null;
    if (op === "smooth") { pos = positions(); result = lib.smooth(uv, pos, Number($("weight").value)); }
    else if (op === "straighten") result = lib.straighten(n, uv[0], uv[n - 1]);
    else if (op === "align") result = lib.autoAlign(n, uv[0], uv[n - 1]).points;
    else if (op === "arc") result = lib.layoutOnArc(uv);
    else if (op === "circle") {
      const radius = Number($("radius").value);
      if (!isFinite(radius) || radius < 0) throw new Error("the radius is 0 (the fitted circle's) or more");
      result = lib.layoutOnCircle(uv, { radius });
    }
    else if (op === "propagate") {
      const r = $("ref").value.split(",").map(Number);
      if (r.length !== 2 || r.some((x) => !isFinite(x))) throw new Error("the reference point is u,v");
      reference = r;
      result = lib.propagate(uv, reference, Number($("steps").value), Number($("step").value));
    }
    window.lastRun = { op, uv: uv.map((p) => p.map(f32)), pos, result };
    message(`${op}: ${result.length} points`, true);
  } catch (e) {
    window.lastRun = { op, error: e.message };
    message(e.message.replace(/^./, (c) => c.toUpperCase()));
  }
  showNumbers(result || []);
  fit();
  draw();
}

async function loadExample(name) {
  const text = await (await fetch(`examples/${name}`)).text();
  chain = parseCsv(text);
  lengthsEdited = false;
  $("lengths").value = segmentLengths().map((x) => f32(x)).join(",");
  run();
}

$("example").addEventListener("change", () => loadExample($("example").value));
$("operation").addEventListener("change", run);
$("run").addEventListener("click", run);
$("weight").addEventListener("input", () => { $("weight-value").textContent = $("weight").value; run(); });
$("lengths").addEventListener("change", () => { lengthsEdited = true; run(); });
$("radius").addEventListener("change", run);

load(new URL("../arcuv.wasm", import.meta.url))
  .then((l) => { lib = l; return loadExample($("example").value); })
  .then(() => { document.body.dataset.ready = "1"; })
  .catch((e) => message(`cannot load arcuv.wasm: ${e.message}`));
