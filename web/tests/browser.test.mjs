// The playground in Debian's Chromium, headless, driven through its own controls: every
// example, every operation; the numbers the page shows against the command line's bits
// on the same input (for the meshes, arcuv grid-layout on the same OBJ; following the 3D
// shape, the package's follow in Node), and a screenshot of each.
import { test } from "node:test";
import assert from "node:assert/strict";
import { createServer } from "node:http";
import { execFileSync } from "node:child_process";
import { readFile, writeFile, mkdir } from "node:fs/promises";
import { extname, join, normalize } from "node:path";
import { fileURLToPath } from "node:url";
import { chromium } from "playwright-core";
import { load, parseFloat32, formatFloat32 } from "arcuv";

const root = fileURLToPath(new URL(".", import.meta.resolve("arcuv")));
const shots = process.env.ARCUV_SCREENSHOTS;
const types = { ".html": "text/html", ".js": "text/javascript", ".css": "text/css", ".wasm": "application/wasm", ".csv": "text/csv", ".obj": "text/plain" };

function serve() {
  const server = createServer(async (req, res) => {
    const path = normalize(join(root, decodeURIComponent(new URL(req.url, "http://x").pathname)));
    if (!path.startsWith(root)) { res.writeHead(403).end(); return; }
    try {
      const body = await readFile(path);
      res.writeHead(200, { "content-type": types[extname(path)] || "application/octet-stream" }).end(body);
    } catch { res.writeHead(404).end(); }
  });
  return new Promise((ok) => server.listen(0, "127.0.0.1", () => ok(server)));
}

// Numbers are compared as the float32 bits they stand for, never as text.
const bitsOf = (h) => parseInt(h, 16) >>> 0;
const fromBits = (u) => new Float32Array(new Uint32Array([u]).buffer)[0];
const hex = (x) => "0x" + (new Uint32Array(new Float32Array([x]).buffer)[0] >>> 0).toString(16).padStart(8, "0");

// The command line's result on the same input: each point's float32 bits.
function cli(args, csv) {
  const file = `${process.env.ARCUV_WORK}/in.csv`;
  execFileSync("sh", ["-c", `cat > '${file}'`], { input: csv });
  const out = execFileSync(process.env.ARCUV_CLI, ["--hex", ...args, file]).toString().trim().split("\n").slice(1);
  return out.map((l) => l.split(",").map(bitsOf));
}

// arcuv grid-layout on an example OBJ: the vt lines of what it writes, as float32 bits
// (it writes the shortest decimal that reads back), or its status and message.
function cliGrid(example, weight, orient) {
  const out = `${process.env.ARCUV_WORK}/grid.obj`;
  try {
    execFileSync(process.env.ARCUV_CLI, ["grid-layout", `${process.env.ARCUV_EXAMPLES}/${example}`, "--weight", weight,
                                         "--orient", orient, "-o", out], { stdio: ["ignore", "ignore", "pipe"] });
  } catch (e) {
    return { status: e.status, stderr: e.stderr.toString() };
  }
  const text = execFileSync("cat", [out]).toString();
  return { status: 0, vt: text.split("\n").filter((l) => /^vt\s/.test(l)).map((l) => l.trim().split(/\s+/).slice(1, 3).map((x) => bitsOf(hex(parseFloat32(x))))) };
}

// An example OBJ as the page takes it: its vt lines (the UVs), its faces as vt indexes and
// each UV's position, the v of the first corner naming it (the examples' f lines are v/vt
// with positive indexes).
async function mesh(example) {
  const v = [], uv = [], corners = [];
  for (const line of (await readFile(`${process.env.ARCUV_EXAMPLES}/${example}`, "utf8")).split("\n")) {
    const [key, ...f] = line.trim().split(/\s+/);
    if (key === "v") v.push(f.map(parseFloat32));
    else if (key === "vt") uv.push(f.slice(0, 2).map(parseFloat32));
    else if (key === "f") corners.push(f.map((c) => c.split("/").slice(0, 2).map((i) => Number(i) - 1)));
  }
  const pos = uv.map(() => null);
  for (const face of corners) for (const [iv, it] of face) pos[it] ??= v[iv];
  return { uv, pos, faces: corners.map((face) => face.map(([, it]) => it)) };
}

// The faces drawn as polygons of one class, each as its corners' canvas points.
const polygons = (page, cls) => page.$$eval(`#canvas polygon.${cls}.face`, (els) => els.map((e) => e.getAttribute("points").split(" ").length));

// What the canvas shows, read from the page: its plot area, the centres of the points
// drawn (input, result, reference), the unit UV square and the legend's labels.
function drawn(page) {
  return page.evaluate(() => {
    const svg = document.querySelector("#canvas");
    const at = (sel) => [...svg.querySelectorAll(sel)].map((c) => [Number(c.getAttribute("cx")), Number(c.getAttribute("cy"))]);
    const square = svg.querySelector("rect.uv-square:not(.key)");
    return {
      plot: svg.dataset.plot.split(" ").map(Number),
      input: at("circle.input:not(.key)"), result: at("circle.result:not(.key)"), reference: at("circle.reference:not(.key)"),
      square: square && ["x", "y", "width", "height"].map((k) => Number(square.getAttribute(k))),
      legend: Object.fromEntries([...svg.querySelectorAll("text.legend")].map((t) => [t.dataset.for, t.textContent])),
    };
  });
}

// The view is fitted to input and result together: their bounding box on the canvas lies
// in the plot area, spans it in one direction, is centred in the other, and has one
// scale for both axes; the unit square is square at that scale; the legend says which
// points are which.
function checkFit(shown, run, reference, what) {
  const [left, top, right, bottom] = shown.plot;
  const uv = run.uv.concat(run.result || [], reference ? [reference] : []).filter((p) => p.every(Number.isFinite));
  const px = shown.input.concat(shown.result, shown.reference);
  assert.equal(px.length, uv.length, `${what}: every finite point is drawn`);
  const box = (pts) => [0, 1].map((k) => [Math.min(...pts.map((p) => p[k])), Math.max(...pts.map((p) => p[k]))]);
  const [[x0, x1], [y0, y1]] = box(px), [[u0, u1], [v0, v1]] = box(uv);
  const eps = 1e-3;
  assert.ok(x0 >= left - eps && x1 <= right + eps && y0 >= top - eps && y1 <= bottom + eps,
            `${what}: the points (${x0}..${x1}, ${y0}..${y1}) stay in the plot area ${shown.plot}`);
  const wide = Math.abs(x1 - x0 - (right - left)) < eps, tall = Math.abs(y1 - y0 - (bottom - top)) < eps;
  assert.ok(wide || tall, `${what}: the points span the plot area in one direction (${x1 - x0} of ${right - left}, ${y1 - y0} of ${bottom - top})`);
  assert.ok(Math.abs((x0 - left) - (right - x1)) < eps && Math.abs((y0 - top) - (bottom - y1)) < eps,
            `${what}: the points are centred in the plot area`);
  const scale = wide ? (x1 - x0) / (u1 - u0) : (y1 - y0) / (v1 - v0);
  if (u1 > u0 && v1 > v0) {
    assert.ok(Math.abs((x1 - x0) / (u1 - u0) - (y1 - y0) / (v1 - v0)) < 1e-6 * scale, `${what}: one scale for both axes`);
  }
  assert.ok(shown.square, `${what}: the unit UV square is drawn`);
  assert.ok(Math.abs(shown.square[2] - scale) < 1e-6 * scale && Math.abs(shown.square[3] - scale) < 1e-6 * scale,
            `${what}: the UV square is one unit on each side (${shown.square[2]} x ${shown.square[3]}, scale ${scale})`);
  assert.match(shown.legend.input ?? "", /input/, `${what}: the legend names the input`);
  assert.match(shown.legend.result ?? "", /result/, `${what}: the legend names the result`);
  if (reference) assert.match(shown.legend.reference ?? "", /reference/, `${what}: the legend names the reference`);
}

test("the playground in headless Chromium", async () => {
  const server = await serve();
  const port = server.address().port;
  const args = ["--headless", "--disable-gpu", "--no-first-run", "--disable-background-networking",
                "--disable-component-update", "--disable-sync", "--disable-quic"];
  if (process.getuid?.() === 0) args.push("--no-sandbox");
  const browser = await chromium.launch({ executablePath: process.env.CHROMIUM || "/usr/bin/chromium", args });
  try {
    const page = await browser.newPage({ viewport: { width: 1300, height: 900 } });
    const errors = [];
    page.on("pageerror", (e) => errors.push(e.message));
    await page.goto(`http://127.0.0.1:${port}/playground/index.html`);
    await page.waitForSelector("body[data-ready='1']");
    if (shots) await mkdir(shots, { recursive: true });
    let compared = 0, near = 0;
    for (const example of ["edge_loop.csv", "arc_points.csv", "nearly_straight.csv", "hole_loop.csv"]) {
      await page.selectOption("#example", example);
      await page.waitForFunction((name) => document.body.dataset.example === name, example);
      // The circle layout takes the points as one closed loop: the closed example, and an
      // open chain closed by its last edge.
      const ops = ["smooth", "straighten", "align", "arc", "propagate"];
      if (example === "hole_loop.csv" || example === "arc_points.csv") ops.push("circle");
      for (const op of ops) {
        await page.selectOption("#operation", op);
        if (op === "propagate") { await page.fill("#steps", "3"); await page.fill("#step", "1"); await page.fill("#ref", "0.5,0.9"); }
        await page.click("#run");
        const run = await page.evaluate(() => window.lastRun);
        assert.equal(run.op, op);
        checkFit(await drawn(page), run, op === "propagate" ? [0.5, 0.9] : null, `${example} ${op}`);
        const shown = (await page.$$eval("#numbers tbody tr", (rows) => rows.map((r) => [r.cells[3].textContent, r.cells[4].textContent])))
          .map((row) => row.map(bitsOf));
        // The decimals shown are the command line's: the shortest that read back as the bits.
        const decimals = await page.$$eval("#numbers tbody tr", (rows) => rows.map((r) => [r.cells[1].textContent, r.cells[2].textContent]));
        decimals.forEach((row, i) => row.forEach((text, k) => {
          assert.equal(text, formatFloat32(fromBits(shown[i][k])), `${example} ${op} point ${i}: the decimal shown`);
          assert.equal(bitsOf(hex(parseFloat32(text))), shown[i][k], `${example} ${op} point ${i}: ${text} reads back as the bits shown`);
        }));
        if (op === "smooth" && example === "edge_loop.csv")
          assert.deepEqual(decimals.at(-1), ["0.9", "0.3206"], "the chain's last point shown as the command line prints it");
        if (shots) await page.screenshot({ path: `${shots}/${example.replace(".csv", "")}-${op}.png`, fullPage: true });
        const uvCsv = run.uv.map((p) => p.map(hex).join(",")).join("\n") + "\n";
        const want = {
          smooth: () => cli(["smooth", "--weight", "1"], run.uv.map((p, i) => [...p, ...run.pos[i]].map((x) => hex(Math.fround(x))).join(",")).join("\n") + "\n"),
          straighten: () => cli(["straighten"], uvCsv),
          align: () => cli(["align"], uvCsv),
          arc: () => cli(["arc-layout"], uvCsv),
          propagate: () => cli(["propagate", "--steps", "3", "--step", "1", "--ref", "0.5,0.9"], uvCsv),
          circle: () => cli(["circle-layout"], uvCsv),
        }[op]();
        if (op === "circle") {
          // Drawn closed, the input and the result.
          const shapes = await page.$$eval("#canvas polygon", (els) => els.map((e) => e.getAttribute("class")));
          assert.deepEqual(shapes, ["input", "result"], `${example} circle: the loop is drawn closed`);
        }
        if (op === "arc" || op === "propagate" || op === "circle") {
          // acos, cos and sin lie on these paths, and each platform's C library rounds
          // their last place its own way (musl here, glibc natively): within 1e-6 of the
          // chain's size. Everything else is the same arithmetic: the same bits.
          const size = Math.max(...run.uv.flat().map(Math.abs), 1);
          assert.equal(shown.length, want.length);
          shown.forEach((row, i) => row.forEach((u, k) => {
            const a = fromBits(u), b = fromBits(want[i][k]);
            assert.ok(Math.abs(a - b) <= 1e-6 * size, `${example} ${op} point ${i}: ${a} against ${b}`);
          }));
          near += shown.filter((row, i) => row.some((u, k) => u !== want[i][k])).length;
        } else {
          assert.deepEqual(shown, want, `${example} ${op}: the page's bits against the command line's`);
        }
        compared += shown.length;
      }
    }
    // The meshes: the grid layout's bits against arcuv grid-layout's on the same OBJ, at
    // each weight and orientation, every face drawn as its polygon before and after.
    let grids = 0;
    for (const example of ["distorted_patch.obj", "bent_strip.obj"]) {
      await page.selectOption("#example", example);
      await page.waitForFunction((name) => document.body.dataset.example === name, example);
      assert.equal(await page.inputValue("#operation"), "grid", `${example}: a mesh's operation is the grid layout`);
      const faces = (await readFile(`${process.env.ARCUV_EXAMPLES}/${example}`, "utf8")).split("\n").filter((l) => /^f\s/.test(l))
        .map((l) => l.trim().split(/\s+/).length - 1);
      for (const orient of ["axes", "island"]) {
        for (const weight of ["1", "0.5", "0"]) {
          const what = `${example} grid --weight ${weight} --orient ${orient}`;
          await page.selectOption("#orient", orient);
          await page.$eval("#weight", (e, w) => { e.value = w; e.dispatchEvent(new Event("input")); }, weight);
          await page.click("#run");
          const run = await page.evaluate(() => window.lastRun);
          assert.equal(run.op, "grid");
          assert.equal(run.error, null, `${what}: ${run.error}`);
          assert.equal([run.weight, run.orient].join(" "), `${weight} ${orient}`, `${what}: the controls reach the layout`);
          checkFit(await drawn(page), run, null, what);
          for (const cls of ["input", "result"])
            assert.deepEqual(await polygons(page, cls), faces, `${what}: each face is drawn as its polygon (${cls})`);
          const shown = (await page.$$eval("#numbers tbody tr", (rows) => rows.map((r) => [r.cells[3].textContent, r.cells[4].textContent])))
            .map((row) => row.map(bitsOf));
          const want = cliGrid(example, weight, orient);
          assert.equal(want.status, 0, `${what}: the command line refused it: ${want.stderr}`);
          assert.deepEqual(shown, want.vt, `${what}: the page's bits against arcuv grid-layout's`);
          assert.notDeepEqual(shown, run.uv.map((p) => p.map((x) => bitsOf(hex(x)))), `${what}: the UVs moved`);
          assert.match(await page.textContent("#message"), /laid 1 of 1 island on grids/, `${what}: the page says what was laid`);
          if (shots) await page.screenshot({ path: `${shots}/${example.replace(".obj", "")}-grid-${orient}-${weight}.png`, fullPage: true });
          grids += shown.length;
        }
      }
    }
    // A chain operation on a mesh says what it takes.
    await page.selectOption("#operation", "smooth");
    assert.match(await page.textContent("#message"), /takes a chain of points/, "a chain operation on a mesh says so");
    // A pole is refused, in the page as on the command line, at the same UV.
    await page.selectOption("#example", "pole_patch.obj");
    await page.waitForFunction(() => document.body.dataset.example === "pole_patch.obj");
    const pole = cliGrid("pole_patch.obj", "1", "axes");
    const [, vt, around] = pole.stderr.match(/a pole at vt (\d+) \((\d+) quads round it\)/) || [];
    assert.ok(pole.status === 1 && vt, `the command line refuses the pole: status ${pole.status}, ${pole.stderr}`);
    const refused = await page.textContent("#message");
    assert.match(refused, new RegExp(`^A pole at UV ${vt - 1} \\(${around} quads round it\\); nothing moved$`), "the page names the pole");
    assert.equal((await page.evaluate(() => window.lastRun)).result, null, "a refused patch has no result");
    assert.deepEqual(await polygons(page, "result"), [], "a refused patch draws no result");
    if (shots) await page.screenshot({ path: `${shots}/pole_patch-grid.png`, fullPage: true });
    // Following the 3D shape on a grid with triangles beside it: the UVs of the quads and of
    // the border held (here all but the triangles' four inner ones), the others laid out
    // again; the page's bits against the package's follow on the same OBJ in Node, and
    // every face drawn before and after.
    {
      const example = "grid_and_triangles.obj", what = `${example} follow`;
      await page.selectOption("#example", example);
      await page.waitForFunction((name) => document.body.dataset.example === name, example);
      assert.equal(await page.inputValue("#operation"), "follow", `${example}: the example's operation`);
      const run = await page.evaluate(() => window.lastRun);
      assert.equal(run.op, "follow");
      assert.equal(run.error, null, `${what}: ${run.error}`);
      const given = await mesh(example);
      assert.deepEqual(run.uv.map((p) => p.map(hex)), given.uv.map((p) => p.map(hex)), `${what}: the UVs the page read`);
      assert.deepEqual(run.faces, given.faces, `${what}: the faces the page read`);
      assert.deepEqual(run.pos.map((p) => p.map(hex)), given.pos.map((p) => p.map(hex)), `${what}: the positions the page read`);
      const free = run.held.flatMap((h, i) => (h ? [] : [i]));
      assert.deepEqual(free, [11, 12, 18, 19], `${what}: the triangles' inner UVs are the free ones`);
      checkFit(await drawn(page), run, null, what);
      for (const cls of ["input", "result"])
        assert.deepEqual(await polygons(page, cls), given.faces.map((f) => f.length), `${what}: each face is drawn as its polygon (${cls})`);
      const shown = (await page.$$eval("#numbers tbody tr", (rows) => rows.map((r) => [r.cells[3].textContent, r.cells[4].textContent])))
        .map((row) => row.map(bitsOf));
      const node = (await load()).follow(given.uv, given.pos, given.faces, { held: run.held });
      assert.deepEqual(shown, node.map((p) => p.map((x) => bitsOf(hex(x)))), `${what}: the page's bits against follow's in Node`);
      run.uv.forEach((p, i) => (free.includes(i) ? assert.notDeepEqual : assert.deepEqual)(
        shown[i], p.map((x) => bitsOf(hex(x))), `${what}: UV ${i} ${free.includes(i) ? "moved" : "held"}`));
      assert.match(await page.textContent("#message"), /^follow: 4 free UVs laid out again to follow the 3D shape, 24 held/, `${what}: the page says what moved`);
      if (shots) await page.screenshot({ path: `${shots}/grid_and_triangles-follow.png`, fullPage: true });
      // A closed mesh of triangles has no border and no quad: nothing held, and the page
      // says so in the header's words.
      await page.route("**/examples/pole_patch.obj", (route) => route.fulfill({ contentType: "text/plain",
        body: "v 0 0 0\nv 1 0 0\nv 0 1 0\nv 0 0 1\nvt 0.1 0.1\nvt 0.9 0.1\nvt 0.1 0.9\nvt 0.5 0.5\n" +
              "f 1/1 3/3 2/2\nf 1/1 2/2 4/4\nf 2/2 3/3 4/4\nf 3/3 1/1 4/4\n" }));
      await page.selectOption("#example", "pole_patch.obj");
      await page.waitForFunction(() => document.body.dataset.example === "pole_patch.obj");
      assert.equal(await page.inputValue("#operation"), "follow", "a mesh keeps following the 3D shape");
      const refused = await page.evaluate(() => window.lastRun);
      assert.equal(refused.result, null, "a refused region has no result");
      assert.equal(await page.textContent("#message"),
        "A part of the region holds fewer than two UVs, so nothing fixes where it goes: hold two (at UV 0); nothing moved", "the page says why");
      await page.unroute("**/examples/pole_patch.obj");
    }
    // A chain with no circle through its ends says so in the page.
    await page.selectOption("#example", "straight_line.csv");
    await page.waitForFunction(() => document.body.dataset.example === "straight_line.csv");
    await page.selectOption("#operation", "arc");
    await page.click("#run");
    assert.deepEqual(errors, []);
    const note = await page.textContent("#message");
    assert.match(note, /no circle through them/, "a chain with no circle says so");
    // So does a loop on one line, laid on a circle; and a negative radius is refused.
    await page.selectOption("#operation", "circle");
    await page.click("#run");
    assert.match(await page.textContent("#message"), /no circle to lay them on/, "a loop on one line says so");
    await page.selectOption("#example", "hole_loop.csv");
    await page.waitForFunction(() => document.body.dataset.example === "hole_loop.csv");
    await page.fill("#radius", "-1");
    await page.click("#run");
    assert.match(await page.textContent("#message"), /radius is 0/, "a negative radius is refused");
    // Numbers typed or read are rounded once, to strtof's float32: decimals beside float32
    // midpoints, where Number then Math.fround goes to the wrong side, in an example's
    // CSV (as the page fetches it), the 3D lengths and the reference point.
    const traps = ["1.00000005960464477539062500001", "1.00000017881393432617187499999", "16777217.000000000001",
                   "7.00649232162408535461864791644958065640130970938257885878534141944895541342930300743319094181060791015626e-46"];
    const want = execFileSync(process.env.ARCUV_STRTOF_PYTHON, [process.env.ARCUV_STRTOF], { input: traps.join("\n") + "\n" })
      .toString().trim().split("\n").map((h) => "0x" + h);
    assert.ok(traps.every((s, i) => hex(Math.fround(Number(s))) !== want[i]), "each decimal is one Number then Math.fround misses");
    await page.route("**/examples/straight_line.csv", (route) => route.fulfill({ contentType: "text/csv",
      body: `u,v\n${traps[0]},${traps[1]}\n${traps[2]},${traps[3]}\n0.5,0.25\n` }));
    await page.selectOption("#example", "straight_line.csv");
    await page.waitForFunction(() => document.body.dataset.example === "straight_line.csv");
    await page.selectOption("#operation", "smooth");
    assert.deepEqual((await page.evaluate(() => window.lastRun)).uv.flat().slice(0, 4).map(hex), want, "the CSV's UVs");
    await page.$eval("#lengths", (e, text) => { e.value = text; e.dispatchEvent(new Event("change")); }, `${traps[1]},1`);
    assert.equal(hex((await page.evaluate(() => window.lastRun)).pos[1][0]), want[1], "the first 3D length");
    await page.selectOption("#operation", "propagate");
    await page.fill("#ref", `${traps[2]},${traps[0]}`);
    await page.click("#run");
    assert.deepEqual((await page.evaluate(() => window.lastRun)).ref.map(hex), [want[2], want[0]], "the reference point");
    await page.unroute("**/examples/straight_line.csv");
    assert.deepEqual(errors, []);
    console.log(`compared ${compared} points with the command line; ${near} differ in the last places of acos, cos or sin`);
    console.log(`compared ${grids} grid-laid UVs with arcuv grid-layout, bit for bit`);
  } finally {
    await browser.close();
    server.close();
  }
});
