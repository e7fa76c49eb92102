// arcuv.wasm's smoothing in Node at 10^5 points (the shape of bench/workloads.hpp's chain:
// UVs along a gentle curve with uneven spacing, uneven 3D edges), best of 20 calls:
//   node bench/wasm_bench.mjs build/wasm/arcuv.wasm [NATIVE_NS_PER_POINT]
// With the native x86-64 figure from the same run, prints the ratio.
import { readFileSync } from "node:fs";

const [path, native] = process.argv.slice(2);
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
