// The npm package as a user installs it: the tarball in a scratch project, every export
// called from Node, the layouts (arcuvbatch.wasm) held to the C++ headers' and the command
// line's bits.
import { test } from "node:test";
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { readFileSync } from "node:fs";
import { load, Arcuv, ArcuvError, CircleLayoutError, CircleLayoutStatus, GridLayoutError, GridLayoutStatus, FollowError, FollowStatus, fitCircle, parseFloat32, formatFloat32 } from "arcuv";

const lib = await load();
// What each input of the checks held to the headers, the shared cases and the command
// line names; web/tests/run.sh sets them all. A check whose input is missing fails naming
// it, so that a variable dropped or renamed there cannot turn the check off.
const INPUTS = {
  ARCUV_DEF: "the export table, src/exports/arcuv.def",
  ARCUV_HEADER: "the public header, include/arcuv.h",
  ARCUV_BATCH_HEADER: "the layout helper's header, python/batch/arcuv_batch.h",
  ARCUV_CIRCLE_LAYOUT_HEADER: "the circle layout's header, include/arcuv_circle_layout.hpp",
  ARCUV_GRID_LAYOUT_HEADER: "the grid layout's header, include/arcuv_grid_layout.hpp",
  ARCUV_ARC_CASES: "the arc layout's shared cases, tests/arc_layout_cases.txt",
  ARCUV_ARC_HEADER_BITS: "the bits the C++ header gave on the arc cases on this arcuv.wasm (arc_cases' ARCUV_ARC_CASES_OUT)",
  ARCUV_CIRCLE_CASES: "the circle layout's shared cases, tests/circle_layout_cases.txt",
  ARCUV_CIRCLE_HEADER_BITS: "the bits the C++ header gave on the circle cases on this arcuv.wasm (circle_cases' ARCUV_CIRCLE_CASES_OUT)",
  ARCUV_GRID_CASES: "the grid layout's shared cases, tests/grid_layout_cases.txt",
  ARCUV_FOLLOW_HEADER: "the re-flattening's header, include/arcuv_follow.hpp",
  ARCUV_FOLLOW_CASES: "the re-flattening's shared cases, tests/follow_cases.txt",
  ARCUV_CLI: "the native command line the package is held to",
  ARCUV_EXAMPLES: "the examples folder, examples/",
  ARCUV_WORK: "a scratch folder for the files given to the command line",
  ARCUV_STRTOF: "web/tests/strtof.py, the C library's strtof through ctypes",
  ARCUV_STRTOF_PYTHON: "the Python that runs web/tests/strtof.py",
};
// The values of these inputs, or a failure naming each one missing, what it is and what
// sets it.
const need = (...names) => {
  const missing = names.filter((n) => !process.env[n]);
  if (missing.length) throw new Error(missing.map((n) => `${n} is not set: ${INPUTS[n]}; web/tests/run.sh sets it (ctest --test-dir build/wasm -R '^web$')`).join("\n"));
  return names.map((n) => process.env[n]);
};
const bitsOf = (x) => new Uint32Array(new Float32Array([x]).buffer)[0];
const fromBits = (u) => new Float32Array(new Uint32Array([u]).buffer)[0];
// snake_case, as the header spells its names, to the package's camelCase
const camel = (s) => s.replace(/_(\w)/g, (_, c) => c.toUpperCase());
// A float32 as the command line's --hex prints it.
const hexOf = (x) => "0x" + bitsOf(x).toString(16).padStart(8, "0");
// The package's own source, for the tables the tests hold to the headers.
const packageSource = () => readFileSync(new URL("./index.js", import.meta.resolve("arcuv")), "utf8");

test("the package is the installed one, with its module beside it", async () => {
  const url = import.meta.resolve("arcuv");
  assert.match(url, /node_modules\/arcuv\/index\.js$/);
  assert.ok(lib instanceof Arcuv);
  const names = WebAssembly.Module.exports(new WebAssembly.Module(readFileSync(new URL("./arcuv.wasm", url))));
  assert.equal(names.length, 10, "nine functions and the memory, nothing else");
  assert.ok(names.some((e) => e.name === "ΔΔ知弧求点给f2四真" && e.kind === "function"));
});

// The package's export names against the export table (their values, by ordinal) and the
// public header (their keys, in ARCUV_EXPORTS order, camelCased); and each is required.
test("the export names follow arcuv.def and arcuv.h", () => {
  need("ARCUV_DEF", "ARCUV_HEADER");
  const def = [...readFileSync(process.env.ARCUV_DEF, "utf8").matchAll(/^\s*"([^"]+)"\s*@(\d+)/gm)]
    .sort((a, b) => a[2] - b[2]).map((m) => m[1]);
  const list = readFileSync(process.env.ARCUV_HEADER, "utf8").match(/#define ARCUV_EXPORTS\(X\)((?:.*\\\n)*.*)/);
  assert.ok(list, "no ARCUV_EXPORTS in arcuv.h");
  const keys = [...list[1].matchAll(/X\(\w+, (\w+)\)/g)].map((m) => camel(m[1]));
  const source = packageSource().match(/const NAMES = \{([^}]*)\}/);
  assert.ok(source, "no NAMES table in the package's index.js");
  const names = [...source[1].matchAll(/(\w+): "([^"]+)"/g)].map((m) => [m[1], m[2]]);
  assert.equal(def.length, 9);
  assert.deepEqual(names.map(([, n]) => n), def, "the names, in ordinal order");
  assert.deepEqual(names.map(([k]) => k), keys, "the keys, as the header lists its exports");
  for (const name of def) {
    const { [name]: _, ...rest } = lib.exports;
    assert.throws(() => new Arcuv(rest), new RegExp(`lacks the export\\(s\\): ${name}$`), name);
  }
});

test("every export, once, with the argument order a host would get wrong", () => {
  assert.deepEqual(lib.circle([0, 1], [1, 2], [2, 1]), [1, 1, 1]);
  assert.equal(lib.circle([0, 0], [1, 1], [2, 2]), null);
  assert.equal(lib.vertexAngle([1, 0], [2, 0], [0, 0]), 0, "the vertex is the third argument");
  assert.equal(lib.addArc([1, 0], [0, 0], 1), Math.fround(0.999999881));
  assert.ok(lib.addArc([1, 0], [0, 0], 1, false) < 0, "positive = false subtracts");
  assert.deepEqual(lib.pointOnArc(0, 2, [1, 1]), [3, 1], "angle, then radius, then centre");
  assert.equal(lib.clockwise([1, 0], [0, 1], [-1, 0], [0, 0]), true);
  assert.equal(lib.clockwise([-1, 0], [0, 1], [1, 0], [0, 0]), false);
  const uv = [[0, 0], [1, 0], [3, 0], [4, 0]], pos = [[0, 0, 0], [2, 0, 0], [3, 0, 0], [4, 0, 0]];
  assert.deepEqual(lib.smooth(uv, pos, 1), [[0, 0], [2, 0], [3, 0], [4, 0]]);
  assert.deepEqual(lib.straighten(3, [0, 0], [4, 2]), [[0, 0], [2, 1], [4, 2]]);
  const aligned = lib.autoAlign(3, [0, 0], [4, 1]);
  assert.deepEqual(aligned, { points: [[0, 0.5], [2, 0.5], [4, 0.5]], a: [0, 0.5] });
  const shifted = lib.propagate([[0, 0], [1, 0], [2, 0]], [1, 2], 4, 1);
  assert.deepEqual(shifted.map((p) => p[1]), [0.5, 0.5, 0.5]);
});

test("Float32Arrays in, Float32Arrays out, values unchanged", () => {
  const uv = new Float32Array([0, 0, 1, 0, 3, 0, 4, 0]), pos = new Float32Array([0, 0, 0, 2, 0, 0, 3, 0, 0, 4, 0, 0]);
  const out = lib.smooth(uv, pos, 0);
  assert.ok(out instanceof Float32Array);
  assert.equal(out[2], Math.fround(4 / 3));
  assert.ok(lib.straighten(4, [0, 0], [1, 1], { float32: true }) instanceof Float32Array);
  const p = lib.propagate(new Float32Array([0.1, 0.2, 0.3, 0.4]), [0.1, 0.2], 1, 0);
  assert.deepEqual(Array.from(p), [Math.fround(0.1), Math.fround(0.2), Math.fround(0.3), Math.fround(0.4)]);
});

test("arrays from alloc() are read and written in place", () => {
  const [uv, pos, out, chain] = lib.alloc(8, 12, 8, 6);
  uv.set([0, 0, 1, 0, 3, 0, 4, 0]);
  pos.set([0, 0, 0, 2, 0, 0, 3, 0, 0, 4, 0, 0]);
  const buffer = lib.exports.memory.buffer;
  assert.equal(lib.smooth(uv, pos, 1, { out }), out, "the result is out itself");
  assert.deepEqual(Array.from(out), [0, 0, 2, 0, 3, 0, 4, 0]);
  chain.set([0, 0, 1, 0, 2, 0]);
  lib.propagate(chain, [1, 2], 4, 1, { out: chain });
  assert.deepEqual(Array.from(chain).filter((_, i) => i % 2), [0.5, 0.5, 0.5], "in place, as the library allows");
  assert.equal(lib.exports.memory.buffer, buffer, "calls on the views did not grow the memory");
  assert.throws(() => lib.straighten(3, [0, 0], [1, 1], { out: new Float32Array(6) }), /out must be a Float32Array from alloc/);
  lib.alloc(1 << 20);  // grows the memory: earlier views are detached, and say so
  assert.throws(() => lib.smooth(uv, pos, 1), /detached/);
});

test("bad input is refused with what was wrong", async () => {
  assert.throws(() => lib.smooth([[0, 0]], [[0, 0, 0], [1, 1, 1]], 1), /positions holds 2 points where 1/);
  assert.throws(() => lib.smooth([[0, "a"]], [[0, 0, 0]], 1), /uvs\[0\]\[1\] must be a number/);
  assert.throws(() => lib.straighten(-1, [0, 0], [1, 1]), RangeError);
  assert.throws(() => lib.circle([0, 1], [1, 2], 3), /p3 must be a \[u, v\] pair/);
  assert.throws(() => lib.layoutOnArc([[0, 0], [1, 1]]), /at least three points/);
  assert.throws(() => lib.layoutOnArc([[0, 0], [1, 1], [2, 2]]), /no circle/);
  await assert.rejects(load(new Uint8Array([0, 1, 2, 3])), ArcuvError);
});

// The arc layout's shared cases: the C++ header's results on this same arcuv.wasm (from
// the test harness's arc_cases suite), to be matched bit for bit or refused alike.
test("the arc layout gives the header's bits on every shared case", () => {
  need("ARCUV_ARC_CASES", "ARCUV_ARC_HEADER_BITS");
  const rows = (path) => readFileSync(path, "utf8").split("\n").filter((l) => l.trim() && !l.startsWith("#")).map((l) => l.trim().split(/\s+/));
  const header = new Map(rows(process.env.ARCUV_ARC_HEADER_BITS).map(([name, outcome, ...pts]) => [name, { outcome, pts }]));
  const refusals = { no_circle: /no circle/, too_few_points: /at least three points/ };
  const table = rows(process.env.ARCUV_ARC_CASES);
  assert.ok(table.length >= 10, `only ${table.length} cases`);
  for (const [name, expect, , , ...pts] of table) {
    const want = header.get(name);
    assert.ok(want, `${name}: the header's results lack this case`);
    assert.equal(want.outcome, expect, `${name}: the header reaches ${want.outcome}`);
    const input = pts.map((p) => p.split(",").map(parseFloat32));
    if (expect === "ok") {
      const got = lib.layoutOnArc(input).map((p) => p.map(hexOf).join(","));
      assert.deepEqual(got, want.pts, name);
    } else {
      assert.throws(() => lib.layoutOnArc(input), refusals[expect], name);
    }
  }
});

// arcuvbatch.wasm, the layout module: the headers' layouts compiled, calling arcuv.wasm's
// exports in arcuv.wasm's memory, where it keeps nothing of its own.
test("the layout module imports only arcuv.wasm's exports and memory, and writes nothing there unasked", async () => {
  const url = import.meta.resolve("arcuv");
  const bytes = readFileSync(new URL("./arcuvbatch.wasm", url));
  const module = new WebAssembly.Module(bytes);
  const library = new WebAssembly.Module(readFileSync(new URL("./arcuv.wasm", url)));
  const functions = WebAssembly.Module.exports(library).filter((e) => e.kind === "function").map((e) => e.name);
  const imports = WebAssembly.Module.imports(module);
  assert.deepEqual(imports.filter((i) => i.kind === "memory").map((i) => `${i.module}.${i.name}`), ["env.memory"]);
  for (const i of imports.filter((i) => i.kind !== "memory")) {
    assert.equal(i.module, "arcuv", i.name);
    assert.ok(functions.includes(i.name), `${i.name} is no export of arcuv.wasm`);
  }
  // Its exports: the helper's functions, as arcuv_batch.h lists them, its table and its stack.
  const exported = WebAssembly.Module.exports(module).map((e) => e.name).sort();
  const [batchHeader] = need("ARCUV_BATCH_HEADER");
  const listed = [...readFileSync(batchHeader, "utf8").matchAll(/#define ARCUV_BATCH_\w+ "(\w+)"/g)].map((m) => m[1]);
  assert.ok(listed.length >= 4);
  assert.deepEqual(exported, ["__stack_pointer", "arcuv_batch_borrow", ...listed].sort());
  // Instantiated on a fresh arcuv.wasm, it leaves every byte of the memory as it was; a
  // layout called before the host has placed its stack traps rather than writing there.
  const { exports } = await WebAssembly.instantiate(library, {});
  const before = new Uint8Array(exports.memory.buffer).slice();
  const batch = (await WebAssembly.instantiate(module, { env: { memory: exports.memory }, arcuv: exports })).exports;
  assert.deepEqual(new Uint8Array(exports.memory.buffer), before);
  assert.equal(batch.__stack_pointer.value, 0);
  const table = exports.memory.buffer.byteLength;
  exports.memory.grow(1);
  batch.arcuv_batch_borrow(table);
  new Float32Array(exports.memory.buffer, table + 64, 6).set([1, 0, 0, 1, -1, 0]);
  const written = new Uint8Array(exports.memory.buffer).slice();
  assert.throws(() => batch.arcuv_batch_layout_on_arc(table, 3, table + 64, table + 128, 0), /out of bounds/);
  assert.deepEqual(new Uint8Array(exports.memory.buffer), written);
});

test("without the layout module the exports work and the layouts say what is missing", async () => {
  const url = import.meta.resolve("arcuv");
  const alone = await load(readFileSync(new URL("./arcuv.wasm", url)), new Uint8Array([0, 1, 2, 3]));
  assert.deepEqual(alone.circle([0, 1], [1, 2], [2, 1]), [1, 1, 1]);
  const loop = [[1, 0], [0, 1], [-1, 0], [0, -1]];
  const missing = /cannot load arcuvbatch\.wasm, the layout module .*layoutOnArc, layoutOnCircle, layoutOnGrid, follow, fitCircle and smooth with closed need it/;
  assert.throws(() => alone.layoutOnArc(loop), (e) => e instanceof ArcuvError && missing.test(e.message));
  assert.throws(() => alone.layoutOnCircle(loop), (e) => e instanceof ArcuvError && missing.test(e.message));
  assert.throws(() => alone.layoutOnGrid(loop, [[0, 1, 2, 3]]), (e) => e instanceof ArcuvError && missing.test(e.message));
  assert.throws(() => alone.follow(loop, loop.map(([u, v]) => [u, v, 0]), [[0, 1, 2, 3]], { held: [true, true, false, false] }),
    (e) => e instanceof ArcuvError && missing.test(e.message));
  assert.throws(() => alone.fitCircle(loop), ArcuvError);
  assert.throws(() => alone.smooth(loop, loop.map(([u, v]) => [u, v, 0]), 0, { closed: true }), ArcuvError);
  assert.throws(() => fitCircle(loop), ArcuvError, "fitCircle goes through the module loaded last");
  assert.deepEqual(alone.smooth(loop, loop.map(([u, v]) => [u, v, 0]), 0).length, 4, "open smoothing is an export");
  await load();  // the package's own again, for the tests after this one
  assert.deepEqual(fitCircle(loop).map(Math.round), [0, 0, 1]);
});

test("the arc layout gives the command line's bits, both ways round", () => {
  need("ARCUV_CLI", "ARCUV_EXAMPLES", "ARCUV_WORK");
  const path = `${process.env.ARCUV_EXAMPLES}/arc_points.csv`;
  const long = `${process.env.ARCUV_WORK}/long.csv`;
  const pts = [[1, 0], [0.3, -0.9], [Math.cos(200 / 180 * Math.PI), Math.sin(200 / 180 * Math.PI)], [-0.2, 0.9], [0, 1]];
  execFileSync("sh", ["-c", `printf '${pts.map((p) => p.join(",")).join("\\n")}\\n' > '${long}'`]);
  for (const file of [path, long]) {
    const hex = execFileSync(process.env.ARCUV_CLI, ["--hex", "arc-layout", file]).toString().trim().split("\n").slice(1);
    const input = readFileSync(file, "utf8").trim().split("\n").filter((l) => /\d/.test(l)).map((l) => l.split(",").map((x) => parseFloat32(x.trim())));
    const got = lib.layoutOnArc(input);
    assert.deepEqual(got.map((p) => p.map(hexOf).join(",")), hex, file);
  }
  assert.equal(fromBits(bitsOf(0.5)), 0.5);
});

// The circle layout's shared cases: the C++ header's results on this same arcuv.wasm (the
// harness's circle_cases suite), matched bit for bit from arrays and Float32Arrays, or
// refused with the header's status; and the package's fit gives the table's circle.
test("the circle layout gives the header's bits on every shared case", () => {
  need("ARCUV_CIRCLE_CASES", "ARCUV_CIRCLE_HEADER_BITS");
  const rows = (path) => readFileSync(path, "utf8").split("\n").filter((l) => l.trim() && !l.startsWith("#")).map((l) => l.trim().split(/\s+/));
  const header = new Map(rows(process.env.ARCUV_CIRCLE_HEADER_BITS).map(([name, outcome, ...pts]) => [name, { outcome, pts }]));
  const table = rows(process.env.ARCUV_CIRCLE_CASES);
  assert.ok(table.length >= 25, `only ${table.length} cases`);
  let compared = 0;
  for (const [name, expect, , weight, radius, pins, circle, ...pts] of table) {
    const want = header.get(name);
    assert.ok(want, `${name}: the header's results lack this case`);
    assert.equal(want.outcome, expect, `${name}: the header reaches ${want.outcome}`);
    const numbers = pts.map((p) => p.split(",").map(parseFloat32));
    const uv = numbers.map((p) => p.slice(0, 2));
    const positions = numbers[0].length === 5 ? numbers.map((p) => p.slice(2)) : undefined;
    const pinned = pins === "-" ? undefined : uv.map((_, i) => pins.split(",").map(Number).includes(i));
    const options = { positions, weight: parseFloat32(weight), radius: parseFloat32(radius), pinned };
    for (const form of [uv, new Float32Array(uv.flat())]) {
      if (expect === "ok") {
        const got = lib.layoutOnCircle(form, options);
        const flat = got instanceof Float32Array ? got : got.flat();
        const hex = [];
        for (let i = 0; i < flat.length; i += 2) hex.push(hexOf(flat[i]) + "," + hexOf(flat[i + 1]));
        assert.deepEqual(hex, want.pts, name);
      } else {
        assert.throws(() => lib.layoutOnCircle(form, options),
          (e) => e instanceof CircleLayoutError && e.status === CircleLayoutStatus[camel(expect)], name);
      }
      compared++;
    }
    if (expect === "ok") {
      const fit = fitCircle(uv);
      const r = parseFloat32(radius) || fit[2];
      assert.equal([fit[0], fit[1], r].map(hexOf).join(","), circle, `${name}: the package's fit`);
    }
  }
  assert.equal(compared, 2 * table.length);
});

// FNV-1a, 64 bits, over float32 bits, as tests/grid_layout_cases.txt and
// tests/follow_cases.txt list their digests.
const gridDigest = (floats) => {
  let h = 0xcbf29ce484222325n;
  for (const byte of new Uint8Array(new Float32Array(floats).buffer)) h = ((h ^ BigInt(byte)) * 0x100000001b3n) & 0xffffffffffffffffn;
  return h.toString(16).padStart(16, "0");
};

test("the grid layout gives the table's digest on every shared case", () => {
  need("ARCUV_GRID_CASES");
  const table = readFileSync(process.env.ARCUV_GRID_CASES, "utf8").split("\n").filter((l) => l.trim() && !l.startsWith("#")).map((l) => l.trim().split(/\s+/));
  assert.ok(table.length >= 39, `only ${table.length} cases`);
  let compared = 0;
  for (const [name, expect, at, weight, orient, pins, digest, ...rest] of table) {
    const cut = rest.indexOf("/");
    const numbers = rest.slice(0, cut).map((p) => p.split(",").map(parseFloat32));
    const uv = numbers.map((p) => p.slice(0, 2));
    const positions = numbers.length && numbers[0].length === 5 ? numbers.map((p) => p.slice(2)) : undefined;
    const quads = rest.slice(cut + 1).map((q) => q.split(",").map(Number));
    const pinned = pins === "-" ? undefined : uv.map((_, i) => pins.split(",").map(Number).includes(i));
    const options = { positions, weight: parseFloat32(weight), pinned, orient };
    for (const form of [uv, new Float32Array(uv.flat())]) {
      let got;
      if (expect === "ok") {
        got = lib.layoutOnGrid(form, quads, options);
      } else {
        try {
          lib.layoutOnGrid(form, quads, options);
          assert.fail(`${name}: laid, where the table says ${expect}`);
        } catch (e) {
          assert.ok(e instanceof GridLayoutError, `${name}: ${e}`);
          assert.equal(e.status, GridLayoutStatus[camel(expect)], name);
          if (at.startsWith("quad")) assert.match(e.message, new RegExp(`\\(quad ${at.slice(4)}\\)$`), name);
          else assert.equal(e.at, at === "-" ? -1 : Number(at), name);
          got = e.uvs;
        }
      }
      assert.equal(gridDigest(got instanceof Float32Array ? got : got.flat()), digest, name);
      compared++;
    }
  }
  assert.equal(compared, 2 * table.length);
});

test("the grid layout's statuses and messages are the header's", () => {
  need("ARCUV_GRID_LAYOUT_HEADER");
  const header = readFileSync(process.env.ARCUV_GRID_LAYOUT_HEADER, "utf8");
  const body = header.match(/enum class GridLayoutStatus[^{]*\{([^}]*)\};/);
  assert.ok(body, "no GridLayoutStatus in the grid layout header");
  const values = Object.fromEntries([...body[1].matchAll(/(\w+)\s*=\s*(\d+)/g)].map(([, k, v]) => [camel(k), Number(v)]));
  assert.deepEqual(values, { ...GridLayoutStatus });
  const describe = header.match(/inline const char\* describe\(GridLayoutStatus s\) \{([\s\S]*?)\n\}/);
  assert.ok(describe, "no describe(GridLayoutStatus) in the header");
  let checked = 0;
  for (const [, name, text] of describe[1].matchAll(/case GridLayoutStatus::(\w+):\s*return ((?:\s*"[^"]*")+);/g)) {
    const message = [...text.matchAll(/"([^"]*)"/g)].map((m) => m[1]).join("");
    const status = GridLayoutStatus[camel(name)];
    if (status === GridLayoutStatus.ok || status === GridLayoutStatus.pole) continue;  // worded with their numbers
    // A call refused as a whole carries describe()'s words as they stand.
    const refusal = { badWeight: [{ weight: 2 }], badOrientation: [{ orient: "diagonal" }], noQuads: [{}, []] }[camel(name)];
    if (refusal) {
      const [options, quads = [[0, 1, 2, 3]]] = refusal;
      assert.throws(() => lib.layoutOnGrid([[0, 0], [1, 0], [1, 1], [0, 1]], quads, options),
        (e) => e instanceof GridLayoutError && e.status === status && e.message === message, name);
    }
    assert.ok(packageSource().includes(JSON.stringify(message)), `${name}: the package's message differs from the header's`);
    checked++;
  }
  assert.equal(checked, 11);
  // Two islands, one a pole: the other laid, the pole's named, its island left alone.
  const fan = [[0.5, 0.5]];
  for (let t = 0; t < 10; t++) fan.push([0.5 + (t % 2 ? 0.4 : 0.3) * Math.cos(Math.PI * t / 5), 0.5 + (t % 2 ? 0.4 : 0.3) * Math.sin(Math.PI * t / 5)]);
  const square = [[2, 0], [3, 0.1], [3.1, 1], [2, 0.9]];
  const quads = [0, 1, 2, 3, 4].map((t) => [0, 1 + 2 * t, 1 + (2 * t + 1) % 10, 1 + (2 * t + 2) % 10]).concat([[11, 12, 13, 14]]);
  const islands = [];
  assert.throws(() => lib.layoutOnGrid(fan.concat(square), quads, { islands }),
    (e) => e instanceof GridLayoutError && e.status === GridLayoutStatus.pole && e.at === 0 &&
      e.message === "1 of 2 islands refused; the island of UV 0: a pole at UV 0 (5 quads round it)" &&
      e.uvs[11][1] === e.uvs[12][1] && e.uvs[0][0] === Math.fround(0.5));
  assert.deepEqual(islands.map((i) => i.message), ["a pole at UV 0 (5 quads round it)", "laid on a 1 x 1 grid"]);
});

// describe(FollowStatus) of arcuv_follow.hpp: the message of each status, by its number.
const followMessages = () => {
  const [path] = need("ARCUV_FOLLOW_HEADER");
  const header = readFileSync(path, "utf8");
  const describe = header.match(/inline const char\* describe\(FollowStatus s\) \{([\s\S]*?)\n\}/);
  assert.ok(describe, "no describe(FollowStatus) in the re-flattening's header");
  const messages = {};
  for (const [, name, text] of describe[1].matchAll(/case FollowStatus::(\w+):\s*return ((?:\s*"[^"]*")+);/g))
    messages[FollowStatus[camel(name)]] = [...text.matchAll(/"([^"]*)"/g)].map((m) => m[1]).join("");
  return messages;
};
// A refusal's place as the shared cases write it: faceN, uvN or -.
const followPlace = (e) => (e.face >= 0 ? `face${e.face}` : e.uv >= 0 ? `uv${e.uv}` : "-");

// The re-flattening's shared cases: from arrays (pairs, triples, faces as arrays, held as
// booleans) and from typed arrays (Float32Arrays, { starts, corners }, held as a
// Uint8Array), the table's digest, or its refusal at its face or UV, worded as the
// header's describe() with the place, and the UVs given left as they were.
test("follow gives the table's digest on every shared case, from both forms", () => {
  const [path] = need("ARCUV_FOLLOW_CASES");
  const messages = followMessages();
  const table = readFileSync(path, "utf8").split("\n").filter((l) => l.trim() && !l.startsWith("#")).map((l) => l.trim().split(/\s+/));
  assert.ok(table.length >= 21, `only ${table.length} cases`);
  let compared = 0;
  for (const [name, expect, at, heldList, digest, ...rest] of table) {
    const cut = rest.indexOf("/");
    const numbers = rest.slice(0, cut).map((p) => p.split(",").map(parseFloat32));
    const uv = numbers.map((p) => p.slice(0, 2)), pos = numbers.map((p) => p.slice(2));
    const faces = rest.slice(cut + 1).map((f) => f.split(",").map(Number));
    const held = heldList === "-" ? undefined : uv.map((_, i) => heldList.split(",").map(Number).includes(i));
    const starts = Int32Array.from([0, ...faces.map((f) => f.length)].map((_, k, a) => a.slice(0, k + 1).reduce((x, y) => x + y)));
    const packed = { starts, corners: Int32Array.from(faces.flat()) };
    const forms = [["arrays", uv, pos, faces, held],
      ["typed arrays", new Float32Array(uv.flat()), new Float32Array(pos.flat()), packed, held && Uint8Array.from(held, Number)]];
    for (const [form, uvs, positions, f, h] of forms) {
      const what = `${name} (${form})`;
      const before = gridDigest(uvs instanceof Float32Array ? uvs : uvs.flat());
      let got = uvs;
      if (expect === "ok") {
        got = lib.follow(uvs, positions, f, { held: h });
        assert.equal(got instanceof Float32Array, uvs instanceof Float32Array, `${what}: the UVs' form`);
      } else {
        assert.throws(() => lib.follow(uvs, positions, f, { held: h }), (e) => {
          assert.ok(e instanceof FollowError, `${what}: ${e}`);
          assert.equal(e.status, FollowStatus[camel(expect)], what);
          assert.equal(followPlace(e), at, what);
          const where = [e.face >= 0 && `face ${e.face}`, e.uv >= 0 && `UV ${e.uv}`].filter(Boolean);
          assert.equal(e.message, messages[e.status] + (where.length ? ` (at ${where.join(", ")})` : ""), what);
          // Every face that flips or folds, the one named among them; none for another refusal.
          const bad = e.status === FollowStatus.flipped || e.status === FollowStatus.folded;
          assert.equal(e.faces.includes(e.face), bad, `${what}: the faces marked bad`);
          if (!bad) assert.deepEqual(e.faces, [], what);
          return true;
        }, what);
      }
      assert.equal(gridDigest(got instanceof Float32Array ? got : got.flat()), digest, what);
      assert.equal(gridDigest(uvs instanceof Float32Array ? uvs : uvs.flat()), before, `${what}: the UVs given are not written`);
      compared++;
    }
  }
  assert.equal(compared, 2 * table.length);
});

test("follow's statuses and messages are the header's", () => {
  const [path] = need("ARCUV_FOLLOW_HEADER");
  const body = readFileSync(path, "utf8").match(/enum class FollowStatus[^{]*\{([^}]*)\};/);
  assert.ok(body, "no FollowStatus in the re-flattening's header");
  const values = Object.fromEntries([...body[1].matchAll(/(\w+)\s*=\s*(\d+)/g)].map(([, k, v]) => [camel(k), Number(v)]));
  assert.deepEqual(values, { ...FollowStatus });
  const messages = followMessages();
  assert.equal(Object.keys(messages).length, 11);
  for (const [status, message] of Object.entries(messages))
    assert.ok(packageSource().includes(JSON.stringify(message)), `status ${status}: the package's message differs from the header's`);
  // A call refused as a whole carries describe()'s words as they stand; a FollowError is a RangeError.
  assert.throws(() => lib.follow([[0, 0]], [[0, 0, 0]], []), (e) => e instanceof FollowError && e instanceof RangeError &&
    e.name === "FollowError" && e.status === FollowStatus.noFaces && e.face === -1 && e.uv === -1 && e.message === messages[FollowStatus.noFaces]);
});

// A 4 x 2 patch of quads bent in 3D: its border held, the three inner UVs free (and moved
// off their places), and a UV in no face (-0 and NaN, which no face's check looks at).
const PATCH = (() => {
  const uv = [], pos = [], held = [], faces = [];
  for (let j = 0; j < 3; j++)
    for (let i = 0; i < 5; i++) {
      const free = j === 1 && i > 0 && i < 4;
      uv.push([Math.fround(0.1 * i + (free ? 0.03 : 0)), Math.fround(0.1 * j)]);
      pos.push([0.1 * i, 0.1 * j, 0.05 * (i - 2) ** 2]);
      held.push(!free);
    }
  for (let j = 0; j < 2; j++) for (let i = 0; i < 4; i++) faces.push([j * 5 + i, j * 5 + i + 1, j * 5 + i + 6, j * 5 + i + 5]);
  uv.push([-0, NaN]); pos.push([9, 9, 9]); held.push(false);
  return { uv, pos, held, faces, n: uv.length };
})();
// Each float's bits; a Float32Array's read as they lie, through no number.
const hexes = (floats) => floats instanceof Float32Array
  ? Array.from(new Uint32Array(floats.buffer, floats.byteOffset, floats.length), (b) => "0x" + b.toString(16).padStart(8, "0"))
  : Array.from(floats, hexOf);

test("follow: held UVs keep their bits, free ones follow the 3D, UVs in no face and the input are left alone", () => {
  const { uv, pos, held, faces, n } = PATCH;
  const flat = new Float32Array(uv.flat());
  new Uint32Array(flat.buffer)[2 * n - 1] = 0x7fc00abc;  // the NaN's payload, set where no number can round it
  const got = lib.follow(flat, new Float32Array(pos.flat()), faces, { held });
  assert.ok(got instanceof Float32Array && got !== flat && got.length === 2 * n);
  for (let k = 0; k < n; k++) {
    const pair = hexes(got.subarray(2 * k, 2 * k + 2)), given = hexes(flat.subarray(2 * k, 2 * k + 2));
    if (held[k] || k === n - 1) assert.deepEqual(pair, given, `UV ${k} keeps its bits`);
    else assert.notDeepEqual(pair, given, `free UV ${k} moved`);
  }
  // The patch and its held border are mirrored about its middle column and its middle row:
  // the middle row comes out in order along u, level in v, and mirrored about u = 0.2.
  const row = [5, 6, 7, 8, 9].map((k) => got[2 * k]);
  assert.ok(row.every((u, i) => i === 0 || u > row[i - 1]), `the row in order: ${row}`);
  assert.ok(Math.abs(got[2 * 7] - 0.2) < 1e-6 && Math.abs(got[2 * 6] + got[2 * 8] - 0.4) < 1e-6, `the row mirrored: ${row}`);
  for (const k of [6, 7, 8]) assert.ok(Math.abs(got[2 * k + 1] - 0.1) < 1e-6, `UV ${k} level: ${got[2 * k + 1]}`);
  // The same bits from pairs, from { starts, corners } and from held as bytes (any non-zero held).
  const starts = Int32Array.from(faces.map((_, f) => 4 * f).concat(4 * faces.length));
  const packed = { starts, corners: Int32Array.from(faces.flat()) };
  const heldBytes = Uint8Array.from(held, (h) => (h ? 2 : 0));
  const pairs = lib.follow(uv, pos, packed, { held: heldBytes });
  assert.ok(Array.isArray(pairs) && pairs.every((p) => Array.isArray(p) && p.length === 2));
  assert.deepEqual(hexes(pairs.flat().slice(0, -2)), hexes(got.subarray(0, -2)));
  assert.ok(Object.is(pairs[n - 1][0], -0) && Number.isNaN(pairs[n - 1][1]), `the UV in no face: ${pairs[n - 1]}`);
  // Views from alloc(): read where they live, and neither written nor detached.
  const [inUv, inPos] = lib.alloc(2 * n, 3 * n);
  inUv.set(flat); inPos.set(pos.flat());
  const fromViews = lib.follow(inUv, inPos, packed, { held });
  assert.ok(fromViews !== inUv && inUv.length === 2 * n, "a new array; the view is still live");
  assert.deepEqual(hexes(fromViews), hexes(got));
  assert.deepEqual(hexes(inUv), hexes(flat), "the view given is not written");
  // Triangles and n-gons are faces as quads are: the quads split in two, and the lower row
  // as one hexagon and two quads, each gives a layout that keeps the held bits.
  const triangles = faces.flatMap(([a, b, c, d]) => [[a, b, c], [a, c, d]]);
  const hexagon = [[0, 1, 2, 7, 6, 5], [2, 3, 8, 7], [3, 4, 9, 8], ...faces.slice(4)];
  for (const [what, f] of [["triangles", triangles], ["a hexagon", hexagon]]) {
    const other = lib.follow(uv, pos, f, { held });
    held.forEach((h, k) => h && assert.deepEqual(hexes(other[k]), hexes(uv[k]), `${what}: UV ${k}`));
    assert.ok(other[6][0] < other[7][0] && other[7][0] < other[8][0], `${what}: the row in order`);
  }
});

test("follow: a refusal says what and where, and writes nothing", () => {
  const { uv, pos, held, faces, n } = PATCH;
  const [inUv, inPos] = lib.alloc(2 * n, 3 * n);
  inUv.set(uv.flat()); inPos.set(pos.flat());
  const before = hexes(inUv);
  const flatPos = pos.map(([x, y]) => [x, y, 0]);
  flatPos[1] = flatPos[5] = flatPos[6] = [0.1, 0, 0];  // face 0's corners on one 3D point but one: no area
  // The free UVs held too, one of them below the row beneath it: a little way, and face 1's
  // edges cross; further, and face 1 turns over.
  const moved = (v) => uv.map((p, k) => (k === 7 ? [0.2, v] : p));
  const all = held.map(() => true);
  for (const [what, args, status, face, uvAt] of [
    ["no UV held", [inUv, inPos, faces, {}], FollowStatus.noHeld, -1, 0],
    ["a face of two corners", [inUv, inPos, [...faces, [1, 2]], { held }], FollowStatus.badFace, 8, -1],
    ["a corner past the UVs", [inUv, inPos, [[0, 1, n]], { held }], FollowStatus.badFace, 0, -1],
    ["starts running backwards", [inUv, inPos, { starts: Int32Array.of(0, 9, 6), corners: Int32Array.of(0, 1, 6, 5, 1, 2) }, { held }],
      FollowStatus.badFace, 1, -1],
    ["a NaN UV of a face", [inUv, inPos, [[0, 1, 6, 5], [14, 15, 9]], { held }], FollowStatus.notFinite, -1, 15],
    ["a face flat in 3D", [inUv, flatPos, faces, { held }], FollowStatus.flatFace, 0, -1],
    ["a held UV past its row", [moved(-0.1), pos, faces, { held: all }], FollowStatus.folded, 1, -1],
    ["a held UV far past its row", [moved(-0.3), pos, faces, { held: all }], FollowStatus.flipped, 1, -1],
  ]) {
    assert.throws(() => lib.follow(...args), (e) => e instanceof FollowError && e.status === status && e.face === face && e.uv === uvAt &&
      e.message.endsWith(face >= 0 ? ` (at face ${face})` : ` (at UV ${uvAt})`), what);
    assert.deepEqual(hexes(inUv), before, `${what}: the UVs given are not written`);
  }
});

test("follow: bad arguments throw, naming the argument", () => {
  const { uv, pos, held, faces, n } = PATCH;
  const corners = Int32Array.from(faces.flat());
  for (const [args, type, words] of [
    [["uvs", pos, faces], TypeError, /^uvs must be an array of points or a Float32Array, not string$/],
    [[new Float32Array(3), pos, faces], RangeError, /^uvs: a Float32Array of 3 floats does not hold whole \[u, v\] pairs$/],
    [[uv, undefined, faces], TypeError, /^positions must be an array of points or a Float32Array, not undefined$/],
    [[uv, pos.slice(3), faces], RangeError, new RegExp(`^positions holds ${n - 3} points where ${n} are needed$`)],
    [[uv, pos, 7], TypeError, /^faces must be an array of faces \(each an array of its corners' UV indexes\) or \{ starts, corners \} Int32Arrays, not number$/],
    [[uv, pos, [[0, 1, 2], 5]], TypeError, /^faces\[1\] must be an array of its corners' UV indexes, not number$/],
    [[uv, pos, [[0, 1.5, 2]]], RangeError, /^faces\[0\]\[1\] = 1\.5 is not a 32-bit whole number$/],
    [[uv, pos, [[0, 1, 2 ** 31]]], RangeError, /^faces\[0\]\[2\] = 2147483648 is not a 32-bit whole number$/],
    [[uv, pos, { starts: [0, 4], corners }], TypeError, /^faces\.starts must be an Int32Array, not an Array$/],
    [[uv, pos, { starts: Int32Array.of(0, 4), corners: new Uint32Array(4) }], TypeError, /^faces\.corners must be an Int32Array, not Uint32Array$/],
    [[uv, pos, { starts: new Int32Array(0), corners }], RangeError, /^faces\.starts is empty/],
    [[uv, pos, { starts: Int32Array.of(0, 4), corners }], RangeError, new RegExp(`^faces\\.starts ends at 4 where faces\\.corners holds ${corners.length} indexes`)],
    [[uv, pos, faces, { held: held.slice(1) }], RangeError, new RegExp(`^held holds ${n - 1} values where ${n} are needed$`)],
    [[uv, pos, faces, { held: true }], TypeError, new RegExp(`^held must be an array of ${n} truth values or a Uint8Array, not boolean$`)],
  ])
    assert.throws(() => lib.follow(...args), (e) => e.constructor === type && words.test(e.message), String(words));
});

test("the circle layout's statuses and messages are the header's", () => {
  need("ARCUV_CIRCLE_LAYOUT_HEADER");
  const header = readFileSync(process.env.ARCUV_CIRCLE_LAYOUT_HEADER, "utf8");
  const body = header.match(/enum class CircleLayoutStatus[^{]*\{([^}]*)\};/);
  assert.ok(body, "no CircleLayoutStatus in the circle layout header");
  const values = Object.fromEntries([...body[1].matchAll(/(\w+)\s*=\s*(\d+)/g)]
    .map(([, k, v]) => [camel(k), Number(v)]));
  assert.deepEqual(values, { ...CircleLayoutStatus });
  const describe = header.match(/inline const char\* describe\(CircleLayoutStatus s\) \{([\s\S]*?)\n\}/);
  assert.ok(describe, "no describe(CircleLayoutStatus) in the header");
  for (const [, name, text] of describe[1].matchAll(/case CircleLayoutStatus::(\w+):\s*return ((?:\s*"[^"]*")+);/g)) {
    const message = [...text.matchAll(/"([^"]*)"/g)].map((m) => m[1]).join("");
    const status = CircleLayoutStatus[camel(name)];
    if (status === CircleLayoutStatus.ok || status === CircleLayoutStatus.missingExport) continue;  // never thrown here
    assert.equal(new CircleLayoutError(status).message, message, name);
  }
});

test("the circle layout: on the circle, evenly, the first UV's angle kept; refusals say why", () => {
  const n = 10, loop = [];
  for (let i = 0; i < n; i++) loop.push([0.5 + 0.3 * Math.cos(0.4 + 2 * Math.PI * i / n), 0.5 + 0.15 * Math.sin(0.4 + 2 * Math.PI * i / n)]);
  const [cu, cv, r] = fitCircle(loop);
  const out = lib.layoutOnCircle(loop);
  const angle = ([u, v]) => Math.atan2(v - cv, u - cu);
  out.forEach((p, i) => {
    assert.ok(Math.abs(Math.hypot(p[0] - cu, p[1] - cv) - r) < 1e-6, `point ${i} on the circle`);
    const step = ((angle(out[(i + 1) % n]) - angle(p)) % (2 * Math.PI) + 2 * Math.PI) % (2 * Math.PI);
    assert.ok(Math.abs(step - 2 * Math.PI / n) < 2e-5, `step ${i}: ${step}`);
  });
  assert.ok(Math.abs(angle(out[0]) - angle(loop[0])) < 2e-5, "the first UV keeps its polar angle");
  const pinned = loop.map((_, i) => i === 3);
  assert.deepEqual(lib.layoutOnCircle(loop, { pinned })[3], loop[3].map(Math.fround), "a pin stays");
  for (const [pts, options, status] of [
    [[[0, 0], [1, 1]], {}, CircleLayoutStatus.tooFewPoints],
    [[[0, 0], [1, 1], [2, 2]], {}, CircleLayoutStatus.noCircle],
    [loop, { weight: 2 }, CircleLayoutStatus.badWeight],
    [loop, { radius: -0.5 }, CircleLayoutStatus.badRadius],
    [[[0, 0], [NaN, 1], [1, 0]], {}, CircleLayoutStatus.notFinite],
  ])
    assert.throws(() => lib.layoutOnCircle(pts, options), (e) => e instanceof RangeError && e.status === status, String(status));
  assert.throws(() => lib.layoutOnCircle(loop, { pinned: [true] }), /pinned holds 1 values where 10/);
  assert.throws(() => lib.layoutOnCircle(loop, { positions: [[0, 0, 0]] }), /positions holds 1 points where 10/);
});

test("smooth, closed: the loop cut open at its first point, which stays", () => {
  const uv = [[0, 0], [0.9, 0], [1, 0.2], [1, 1], [0, 1]], pos = [[0, 0, 0], [1, 0, 0], [1, 1, 0], [1, 2, 0], [0, 2, 0]];
  for (const w of [0, 0.5, 1]) {
    const got = lib.smooth(uv, pos, w, { closed: true });
    const cut = lib.smooth([...uv, uv[0]], [...pos, pos[0]], w);
    assert.deepEqual(got, cut.slice(0, 5), `weight ${w}`);
    assert.deepEqual(got[0], [0, 0]);
  }
  const f = lib.smooth(new Float32Array(uv.flat()), pos, 0, { closed: true });
  assert.ok(f instanceof Float32Array && f.length === 10);
  const [inUv, inPos, out] = lib.alloc(10, 15, 10);
  inUv.set(uv.flat()); inPos.set(pos.flat());
  assert.equal(lib.smooth(inUv, inPos, 0, { closed: true, out }), out);
  assert.deepEqual(Array.from(out), Array.from(f));
});

// parseFloat32 against the C library's strtof (web/tests/strtof.py reads each line with
// it and prints the float's bits).
const strtof = (strings) => execFileSync(process.env.ARCUV_STRTOF_PYTHON, [process.env.ARCUV_STRTOF],
  { input: strings.join("\n") + "\n", maxBuffer: 1 << 28 }).toString().split("\n").slice(0, -1).map((h) => parseInt(h, 16) >>> 0);
// What Number then Math.fround gives: the double rounded again.
const twice = (s) => bitsOf(Math.fround(Number(s)));

// Decimals a double rounding gets wrong, each built beside a float32 midpoint (ties to
// even), and decimals that test the reading's corners. twice: Number then Math.fround
// misses strtof's float32 on it (held, so that no case loses the trap it was built as;
// null: not a question of rounding).
const ROUNDED_ONCE = [
  // just above 1 + 2^-24, between 1 and 1 + 2^-23: the double is the midpoint, its tie goes down
  ["1.00000005960464477539062500001", true],
  ["-1.00000005960464477539062500001", true],
  // just below 1 + 3 * 2^-24: the double's tie goes up, to the even 1 + 2^-22
  ["1.00000017881393432617187499999", true],
  // the same decimals written other ways round
  ["0.000100000005960464477539062500001e4", true],
  ["100000005960464477539062500001E-29", true],
  ["+1.00000017881393432617187499999e+0", true],
  // past the 200 digits compared: the rest still says "above"
  ["1.000000059604644775390625" + "0".repeat(250) + "1", true],
  // the midpoints themselves, ties to even
  ["1.000000059604644775390625", false],
  ["1.000000178813934326171875", false],
  ["1.000000059604644775390625" + "0".repeat(250), false],
  // whole numbers: 2^24 + 1 and 2^24 + 3 are midpoints
  ["16777217.000000000001", true],
  ["16777218.99999999999", true],
  ["16777217", false],
  // subnormal: just above 2^-150 (half the least float), just below 3 * 2^-150
  ["7.00649232162408535461864791644958065640130970938257885878534141944895541342930300743319094181060791015626e-46", true],
  ["2.101947696487225606385594374934874196920392912814773657635602425834686624028790902229957282543182373046874e-45", true],
  ["7.00649232162408535461864791644958065640130970938257885878534141944895541342930300743319094181060791015625e-46", false],
  ["7e-46", false], ["1e-45", false], ["1.4e-45", false], ["1.17549435e-38", false], ["1.1754942e-38", false],
  // just below the midpoint past the largest float (2^128 - 2^103): the largest; at it, infinity
  ["340282356779733661637539395458142568447", true],
  ["3.40282356779733661637539395458142568447e38", true],
  ["-3.4028235677973366e38", true],
  ["340282356779733661637539395458142568448", false],
  ["3.4028235e38", false], ["3.4028236e38", false], ["1e39", false], ["-1e39", false], ["1e400", false],
  // signs, zeros and plain decimals
  ["0", false], ["-0", false], ["0e100", false], ["-0.0e-5", false], ["1e-50", false], ["-1e-50", false],
  ["0.1", false], [".5", false], ["5.", false], ["+2", false], ["-2e-3", false], ["1E5", false], ["0.9", false],
  ["3.14159265358979323846", false], ["0000123.4500", false],
  // named as strtof names them (Number knows only "Infinity")
  ["inf", null], ["-Infinity", null], ["INF", null], ["infinity", null],
];

test("parseFloat32 rounds a decimal once, to strtof's float32", () => {
  need("ARCUV_STRTOF", "ARCUV_STRTOF_PYTHON");
  const want = strtof(ROUNDED_ONCE.map(([s]) => s));
  assert.equal(want.length, ROUNDED_ONCE.length);
  ROUNDED_ONCE.forEach(([s, trap], i) => {
    const what = `${s.length > 60 ? s.slice(0, 40) + "..." : s}`;
    assert.equal(hexOf(parseFloat32(s)), hexOf(fromBits(want[i])), what);
    if (trap !== null) assert.equal(twice(s) !== want[i], trap, `${what}: Number then Math.fround ${trap ? "rounds it right, no trap" : "misses it"}`);
  });
  // NaN (strtof's and the command line's "nan"), and the float's bits as --hex prints them.
  for (const s of ["nan", "NaN", "-nan", "0x7fc00000"]) assert.ok(Number.isNaN(parseFloat32(s)), s);
  for (const [s, bits] of [["0x3f800000", 0x3f800000], ["0x00000001", 1], ["0X80000000", 0x80000000], ["0xff800000", 0xff800000], ["0x3F666666", 0x3f666666]])
    assert.equal(bitsOf(parseFloat32(s)), bits, s);
  assert.throws(() => parseFloat32(1.5), TypeError);
});

// A seeded stream of 32-bit numbers (mulberry32), so that a failure can be replayed.
function random(seed) {
  return () => {
    seed = (seed + 0x6d2b79f5) | 0;
    let t = Math.imul(seed ^ (seed >>> 15), 1 | seed);
    t = (t + Math.imul(t ^ (t >>> 7), 61 | t)) ^ t;
    return (t ^ (t >>> 14)) >>> 0;
  };
}

// Decimals of every kind: beside float32 midpoints (exactly on one, or a little above or
// below, at any depth), random digits at any exponent (subnormal, past the largest float,
// under the least), and float32s written short; each in one of the ways people write a number.
function decimals(count, seed) {
  const next = random(seed), below = (n) => next() % n;
  const written = (digits, exp) => {  // the value digits * 10^exp, written some way
    const sign = ["", "", "-", "+"][below(4)], e = ["e", "E"][below(2)];
    const point = digits.length - 1 + exp;  // exponent of the first digit
    switch (below(3)) {
      case 0: return `${sign}${digits}${e}${exp}`;
      case 1: return `${sign}${digits[0]}.${digits.slice(1)}${e}${point >= 0 && below(2) ? "+" : ""}${point}`;
      default:
        if (exp >= 0) return `${sign}${digits}${"0".repeat(exp)}${below(2) ? "." : ""}`;
        if (-exp >= digits.length) return `${sign}${below(2) ? "0" : ""}.${"0".repeat(-exp - digits.length)}${digits}`;
        return `${sign}${digits.slice(0, digits.length + exp)}.${digits.slice(digits.length + exp)}`;
    }
  };
  const out = [];
  const f64 = new Float64Array(1), u64 = new BigUint64Array(f64.buffer);
  while (out.length < count) {
    const kind = below(3);
    if (kind === 0) {
      // A midpoint between float32 bits b and b + 1 (the last one's above is 2^128), subnormal
      // for one in eight, as exact decimal digits.
      const b = below(8) ? below(0x7f7fffff) : below(0x00800000);
      const mid = (fromBits(b) + (b + 1 === 0x7f800000 ? 2 ** 128 : fromBits(b + 1))) / 2;
      f64[0] = mid;
      const raw = u64[0], field = Number(raw >> 52n);
      const m = (raw & 0xfffffffffffffn) | (field ? 1n << 52n : 0n), p = (field || 1) - 1075;
      let digits = p >= 0 ? m << BigInt(p) : m * 5n ** BigInt(-p), exp = Math.min(p, 0);
      const deeper = 1 + below(30), side = below(3);  // on it, above it or below it
      if (side) { digits = digits * 10n ** BigInt(deeper) + (side === 1 ? 1n : -1n); exp -= deeper; }
      out.push(written(digits.toString(), exp));
    } else if (kind === 1) {
      const n = 1 + below(25);
      let digits = String(1 + below(9));
      while (digits.length < n) digits += below(10);
      out.push(written(digits, below(110) - 70 - n));
    } else {
      const x = Math.abs(fromBits(below(0x7f800000)));
      const text = x.toPrecision(1 + below(9)).replace(/e\+?/, "e");
      const [mant, exp = "0"] = text.split("e"), [whole, frac = ""] = mant.split(".");
      out.push(written((whole + frac).replace(/^0+(?=\d)/, ""), Number(exp) - frac.length));
    }
  }
  return out;
}

test("parseFloat32 gives strtof's float32 on many decimals of every kind", () => {
  need("ARCUV_STRTOF", "ARCUV_STRTOF_PYTHON");
  const seed = 0x35f10a7;
  const strings = decimals(150000, seed);
  const want = strtof(strings);
  assert.equal(want.length, strings.length);
  let traps = 0, subnormal = 0, infinite = 0;
  strings.forEach((s, i) => {
    const got = bitsOf(parseFloat32(s));
    if (got !== want[i]) assert.fail(`seed ${seed}, string ${i}: ${s} reads as 0x${got.toString(16)}, strtof gives 0x${want[i].toString(16)}`);
    if (twice(s) !== want[i]) traps++;
    const magnitude = want[i] & 0x7fffffff;
    if (magnitude > 0 && magnitude < 0x00800000) subnormal++;
    if (magnitude === 0x7f800000) infinite++;
  });
  console.log(`parseFloat32: ${strings.length} decimals as strtof reads them; ${traps} of them Number then Math.fround misses, ${subnormal} subnormal, ${infinite} infinite`);
  assert.ok(traps > 1000 && subnormal > 1000 && infinite > 100, `the decimals reach too few of the cases: ${traps} traps, ${subnormal} subnormal, ${infinite} infinite`);
});

// What the command line takes as a number, the package takes, as the same float32; what it
// refuses as no number is NaN here (each as a chain's first field, read by arcuv straighten,
// whose first point is that field).
test("parseFloat32 reads what the command line reads", () => {
  need("ARCUV_CLI", "ARCUV_WORK");
  const file = `${process.env.ARCUV_WORK}/number.csv`;
  let numbers = 0, refused = 0;
  for (const s of ["1.00000005960464477539062500001", "1.00000017881393432617187499999", "16777217.000000000001", "-2e-3",
                   "+1.5", ".5", "5.", "1E5", "0x3f800000", "0x3F666666", "0x00000001", "1e-45", "1234567890123456789.5",
                   "", "+", "-", "++1", "+-1", "-+1", ".", "e5", "1e", "1e+", "1.5.", "0x1p3", "0x10", "0x3f80000g", "+0x3f800000",
                   "-0x3f800000", "0x3f8000001", "nan(1)", "1_000", "infinit", "0b101", "1d5", "½",
                   "nan", "-nan", "inf", "-Infinity", "1e39", "-1e39", "0x7f800000"]) {
    execFileSync("sh", ["-c", `cat > '${file}'`], { input: `${s},0.5\n1,1\n` });
    let out = null, err = "";
    try {
      out = execFileSync(process.env.ARCUV_CLI, ["--hex", "straighten", file], { stdio: ["ignore", "pipe", "pipe"] }).toString();
    } catch (e) {
      assert.equal(e.status, 2, `${s}: ${e.stderr}`);
      err = e.stderr.toString();
    }
    const got = parseFloat32(s);
    if (out !== null) {
      assert.equal(hexOf(got), out.split("\n")[1].split(",")[0], `'${s}': the command line's first point`);
      numbers++;
    } else if (/is not a number/.test(err)) {
      assert.ok(Number.isNaN(got), `'${s}' is no number to the command line, ${got} here`);
      refused++;
    } else {
      assert.match(err, /is not finite|out of single-precision range/, s);
      assert.ok(!Number.isFinite(got), `'${s}' is not finite to the command line, ${got} here`);
    }
  }
  assert.ok(numbers >= 13 && refused >= 20, `${numbers} read, ${refused} refused`);
});

// formatFloat32 writes each float32 as the command line writes it (the shortest decimal
// that reads back, std::to_chars's choice of form and of halfway digits): on seeded bit
// patterns of every exponent, on whole numbers and short decimals (where fixed and
// scientific forms compete and halfway cases lie), and at the ends of the range. Each is
// echoed by arcuv propagate --step 0, which moves no point.
test("formatFloat32 writes what the command line writes", { skip: !process.env.ARCUV_CLI && "ARCUV_CLI is not set" }, () => {
  const f = new Float32Array(1), u = new Uint32Array(f.buffer);
  let seed = 47;
  const next = () => (seed = (Math.imul(seed, 1103515245) + 12345) >>> 0);
  const bits = [0x3f666666, 0x00000001, 0x007fffff, 0x00800000, 0x7f7fffff, 0x4b800000, 0x4cebc20b, 0x46d0bc20, 0x3f800000];
  for (let i = 0; i < 100000; i++) bits.push(((next() >>> 8) | ((next() >>> 8) << 24)) >>> 0);
  for (let i = 0; i < 30000; i++) {
    f[0] = next() % 100000000; bits.push(u[0]);
    f[0] = (next() % 1000000) / 1000; bits.push(u[0]);
    f[0] = (next() % 65536) / 16; bits.push(u[0]);
  }
  for (let e = -45; e <= 38; e++) for (const m of [1, 2, 5, 9.5]) { f[0] = m * 10 ** e; bits.push(u[0]); }
  const finite = bits.filter((b) => (b & 0x7f800000) !== 0x7f800000);
  const file = `${process.env.ARCUV_WORK}/format.csv`;
  execFileSync("sh", ["-c", `cat > '${file}'`], { input: finite.map((b) => "0x" + b.toString(16).padStart(8, "0") + ",0").join("\n") + "\n" });
  const out = execFileSync(process.env.ARCUV_CLI, ["propagate", "--steps", "1", "--step", "0", "--ref", "0,0", file], { maxBuffer: 1 << 28 })
    .toString().trim().split("\n").slice(1);
  assert.equal(out.length, finite.length);
  finite.forEach((b, i) => {
    u[0] = b;
    const want = out[i].split(",")[0], got = formatFloat32(f[0]);
    if (got !== want) assert.fail(`0x${b.toString(16)}: formatFloat32 writes ${got}, the command line ${want}`);
    if (hexOf(parseFloat32(got)) !== "0x" + b.toString(16).padStart(8, "0")) assert.fail(`${got} does not read back as 0x${b.toString(16)}`);
  });
  for (const [x, text] of [[0.9, "0.9"], [NaN, "nan"], [Infinity, "inf"], [-Infinity, "-inf"], [-0, "-0"], [0, "0"], [1e5, "1e+05"], [123456789, "123456792"]])
    assert.equal(formatFloat32(x), text, `formatFloat32(${x})`);
  assert.throws(() => formatFloat32("0.9"), TypeError);
  console.log(`formatFloat32: ${finite.length} float32s written as the command line writes them`);
});
