// The JavaScript half of tests/wasm/host.cpp: instantiates arcuv.wasm from a path and
// runs its exports on arrays copied from the host's memory. Arrays that overlap in the
// host's memory are copied as one block, so they overlap in arcuv.wasm's memory too.
mergeInto(LibraryManager.library, {
  arcuv_js_open: function (pathPtr) {
    try {
      const bytes = require("fs").readFileSync(UTF8ToString(pathPtr));
      const instance = new WebAssembly.Instance(new WebAssembly.Module(bytes), {});
      Module.arcuvExports = instance.exports;
      Module.arcuvBase = instance.exports.memory.buffer.byteLength;  // free memory starts here
      return 1;
    } catch (e) {
      return 0;
    }
  },
  arcuv_js_getenv__deps: ["malloc"],
  arcuv_js_getenv: function (namePtr) {
    // A copy that lives as long as the program: the harness reads a few names once.
    const value = process.env[UTF8ToString(namePtr)];
    if (value === undefined) return 0;
    const size = lengthBytesUTF8(value) + 1, at = _malloc(size);
    stringToUTF8(value, at, size);
    return at;
  },
  arcuv_js_has: function (namePtr) {
    const e = Module.arcuvExports;
    return e && typeof e[UTF8ToString(namePtr)] === "function" ? 1 : 0;
  },
  arcuv_js_call__deps: ["$arcuvMirror"],
  arcuv_js_call: function (namePtr, record, args) {
    const x = Module.arcuvExports;
    const i32 = (o) => HEAP32[(args + o) >> 2], f32 = (o) => HEAPF32[(args + o) >> 2], u32 = (o) => HEAPU32[(args + o) >> 2];
    // The export's name comes from the forwarder (arcuv.h's ARCUV_NAME_*); the record is
    // how that forwarder laid out its arguments (host.cpp's Record).
    const name = UTF8ToString(namePtr), fn = x[name];
    if (typeof fn !== "function") throw new Error("arcuv_js_call: arcuv.wasm has no export " + name);
    switch (record) {
      case 1: case 2: {  // four points; or three and the circle's f3
        const m = arcuvMirror([[u32(0), 8], [u32(4), 8], [u32(8), 8], [u32(12), record === 2 ? 12 : 8]]);
        const r = fn(m.at[0], m.at[1], m.at[2], m.at[3]);
        m.back();
        return r;
      }
      case 3: {  // add_arc's FloatResult
        const m = arcuvMirror([[u32(0), 8], [u32(4), 8]]);
        HEAPF32[(args + 16) >> 2] = fn(m.at[0], m.at[1], f32(8), i32(12));
        return 0;
      }
      case 4: {  // vertex angle: three points, then the result
        const m = arcuvMirror([[u32(0), 8], [u32(4), 8], [u32(8), 8]]);
        HEAPF32[(args + 12) >> 2] = fn(m.at[0], m.at[1], m.at[2]);
        return 0;
      }
      case 5: {  // smooth
        const n = Math.max(i32(0), 0);
        const m = arcuvMirror([[u32(8), 4 * n], [u32(12), 12 * n], [u32(16), 4 * n], [u32(20), 4 * n],
                               [u32(24), 8 * n], [u32(28), 8 * n]]);
        fn(i32(0), f32(4), m.at[0], m.at[1], m.at[2], m.at[3], m.at[4], m.at[5]);
        m.back();
        return 0;
      }
      case 6: {  // propagate
        const n = Math.max(i32(0), 0);
        const m = arcuvMirror([[u32(12), 8 * n], [u32(16), 8], [u32(20), 8 * n]]);
        fn(i32(0), i32(4), i32(8), m.at[0], m.at[1], m.at[2]);
        m.back();
        return 0;
      }
      case 7: {  // a line: straighten, auto_align
        const n = Math.max(i32(0), 0);
        const m = arcuvMirror([[u32(4), 8], [u32(8), 8], [u32(12), 8 * n]]);
        fn(i32(0), m.at[0], m.at[1], m.at[2]);
        m.back();
        return 0;
      }
      case 8: {  // point on arc
        const m = arcuvMirror([[u32(8), 8], [u32(12), 8]]);
        fn(f32(0), f32(4), m.at[0], m.at[1]);
        m.back();
        return 0;
      }
    }
    throw new Error("arcuv_js_call: no record layout " + record + " (host.cpp's Record and this switch differ)");
  },
  $arcuvMirror: function (regions) {
    // Blocks of overlapping or touching regions, each copied whole into arcuv.wasm's
    // memory past what the module itself uses.
    const order = regions.map((r, i) => i).sort((a, b) => regions[a][0] - regions[b][0]);
    const blocks = [];
    for (const i of order) {
      const [ptr, bytes] = regions[i];
      const last = blocks[blocks.length - 1];
      if (last && ptr <= last.end) { last.end = Math.max(last.end, ptr + bytes); last.members.push(i); }
      else blocks.push({ start: ptr, end: ptr + bytes, members: [i] });
    }
    const x = Module.arcuvExports;
    let free = Module.arcuvBase;
    const need = blocks.reduce((s, b) => s + ((b.end - b.start + 15) & ~15), 0) + free;
    if (need > x.memory.buffer.byteLength) x.memory.grow(Math.ceil((need - x.memory.buffer.byteLength) / 65536));
    const at = new Array(regions.length);
    for (const b of blocks) {
      new Uint8Array(x.memory.buffer, free, b.end - b.start).set(HEAPU8.subarray(b.start, b.end));
      for (const i of b.members) at[i] = free + (regions[i][0] - b.start);
      b.copy = free;
      free += (b.end - b.start + 15) & ~15;
    }
    return {
      at,
      back() {
        for (const b of blocks) HEAPU8.set(new Uint8Array(x.memory.buffer, b.copy, b.end - b.start), b.start);
      },
    };
  },
});
