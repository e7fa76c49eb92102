// arcuv.wasm in Node: its smoothing at 10^5 points (the shape of bench/workloads.hpp's
// chain: UVs along a gentle curve with uneven spacing, uneven 3D edges), best of 20 calls;
// then the npm package's whole-chain calls at 10^3 and 10^5 points (layoutOnArc from
// pairs, layoutOnCircle and closed smoothing from Float32Arrays, which go through
// arcuvbatch.wasm), best of several calls each.
//   node bench/wasm_bench.mjs build/wasm/arcuv.wasm [NATIVE_NS_PER_POINT] [--package DIR] [--batch FILE]
// With the native x86-64 figure from the same run, prints the ratio. --package: the folder
// holding the package's index.js (default: web/ of this checkout); --batch: its layout
// module (default: arcuvbatch.wasm beside arcuv.wasm).
import { readFileSync, existsSync } from "node:fs";
import { dirname, join } from "node:path";
import { fileURLToPath, pathToFileURL } from "node:url";

const args = process.argv.slice(2);
const option = (name, fallback) => {
  const i = args.indexOf(name);
  if (i < 0) return fallback;
  const [, value] = args.splice(i, 2);
  return value;
};
const pkg = option("--package", join(dirname(fileURLToPath(import.meta.url)), "..", "web"));
const [path, native] = args;
const batchPath = option("--batch", join(dirname(path), "arcuvbatch.wasm"));
const { instance } = await WebAssembly.instantiate(readFileSync(path), {});
const x = instance.exports;
const n = 100000;
const base = x.memory.buffer.byteLength;
const bytes = n * (4 + 12 + 4 + 4 + 8 + 8);
x.memory.grow(Math.ceil(bytes / 65536) + 1);
const [cum3d, pos, seg2d, cum2d, uv, out] = [4 * n, 12 * n, 4 * n, 4 * n, 8 * n, 8 * n]
  .reduce((acc, b) => { acc.offsets.push(acc.at); acc.at += b; return acc; }, { at: base, offsets: [] }).offsets;
const F = new Float32Array(x.memory.buffer);
let s = 12345;
const rnd = () => ((s = (s * 1103515245 + 12345) >>> 0) / 2 ** 31) - 1;
let u = 0, px = 0;
for (let i = 0; i < n; i++) {
  u += 0.75 + 0.25 * rnd();
  px += 1 + 0.5 * rnd();
  F[uv / 4 + 2 * i] = u; F[uv / 4 + 2 * i + 1] = 0.1 * Math.sin(u * 0.01);
  F[pos / 4 + 3 * i] = px; F[pos / 4 + 3 * i + 1] = 0.2 * rnd(); F[pos / 4 + 3 * i + 2] = 0;
}
F[cum3d / 4] = 0;
const smooth = x["ΔΔUV平滑给Lf2八"];
let best = Infinity;
for (let k = 0; k < 20; k++) {
  const t = process.hrtime.bigint();
  smooth(n, 0.5, cum3d, pos, seg2d, cum2d, uv, out);
  best = Math.min(best, Number(process.hrtime.bigint() - t));
}
if (!Number.isFinite(F[out / 4 + 2 * (n >> 1)])) throw new Error("smoothing gave a non-finite point");
const ns = best / n;
console.log(`arcuv.wasm in Node ${process.version}: smoothing at 10^5 points, ${ns.toFixed(2)} ns per point` +
            (native ? ` (${(ns / Number(native)).toFixed(2)} x the native x86-64 build's ${native})` : ""));

// The package's whole-chain calls, as a user makes them.
const { load } = await import(pathToFileURL(join(pkg, "index.js")).href);
const lib = await load(readFileSync(path), existsSync(batchPath) ? readFileSync(batchPath) : undefined);
const timed = (fn, rounds) => {
  let t = Infinity;
  for (let k = 0; k < rounds; k++) {
    const t0 = process.hrtime.bigint();
    fn();
    t = Math.min(t, Number(process.hrtime.bigint() - t0));
  }
  return t / 1e6;
};
console.log(`the npm package (${pkg}): whole-chain calls, best of 7 (10^3) or 3 (10^5) calls`);
console.log(`${"call".padEnd(42)} ${"10^3 ms".padStart(10)} ${"10^5 ms".padStart(10)} ${"10^5 ns/point".padStart(14)}`);
const cases = (count) => {
  const arc = [], loop = new Float32Array(2 * count), where = new Float32Array(3 * count);
  for (let i = 0; i < count; i++) {
    const a = 2.5 * i / (count - 1), b = 2 * Math.PI * i / count;
    arc.push([2 + 3 * Math.cos(a), -1 + 3 * Math.sin(a)]);
    loop[2 * i] = 0.5 + 0.3 * Math.cos(b) * (1 + 0.02 * Math.sin(7 * i)); loop[2 * i + 1] = 0.5 + 0.25 * Math.sin(b);
    where[3 * i] = Math.cos(b) * (1 + 0.3 * Math.sin(3 * i)); where[3 * i + 1] = Math.sin(b); where[3 * i + 2] = 0;
  }
  return [
    ["layoutOnArc, pairs", () => lib.layoutOnArc(arc)],
    ["layoutOnCircle, weight 0.5, Float32Array", () => lib.layoutOnCircle(loop, { positions: where, weight: 0.5 })],
    ["smooth closed, weight 0.5, Float32Array", () => lib.smooth(loop, where, 0.5, { closed: true })],
  ];
};
const small = cases(1000), large = cases(n);
small.forEach(([name, fn], i) => {
  const a = timed(fn, 7), b = timed(large[i][1], 3);
  console.log(`${name.padEnd(42)} ${a.toFixed(3).padStart(10)} ${b.toFixed(2).padStart(10)} ${(b * 1e6 / n).toFixed(1).padStart(14)}`);
});
