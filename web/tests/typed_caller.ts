// A small caller that tsc --strict checks against the installed package's declarations
// (web/tests/run.sh): typed use compiles, and each @ts-expect-error line is a misuse the
// declarations must refuse (tsc fails on one they let through).
import { load, Arcuv, FollowError, FollowStatus, GridLayoutError, GridLayoutStatus, Faces } from "arcuv";

const lib: Arcuv = await load();

// follow: pairs in, pairs out; a Float32Array in, a Float32Array out; faces as arrays of
// any length or as { starts, corners }; held as booleans or bytes.
const uvs: [number, number][] = [[0, 0], [1, 0], [1, 1], [0, 1], [0.4, 0.6]];
const positions: [number, number, number][] = [[0, 0, 0], [1, 0, 0], [1, 1, 0], [0, 1, 0], [0.5, 0.5, 0.2]];
const fan: Faces = [[0, 1, 4], [1, 2, 4], [2, 3, 4], [3, 0, 4]];
const held = [true, true, true, true, false];
const pairs: [number, number][] = lib.follow(uvs, positions, fan, { held });
const packed: Faces = { starts: Int32Array.of(0, 3, 6, 9, 12), corners: Int32Array.of(0, 1, 4, 1, 2, 4, 2, 3, 4, 3, 0, 4) };
const floats: Float32Array = lib.follow(new Float32Array(uvs.flat()), new Float32Array(positions.flat()), packed,
                                        { held: Uint8Array.of(1, 1, 1, 1, 0) });
const square: [number, number][] = lib.follow(uvs, positions, [[0, 1, 2, 3]]);
console.log(pairs.length + floats.length + square.length);

try {
  lib.follow(uvs, positions, [[0, 1, 4]]);
} catch (e) {
  if (e instanceof FollowError) {
    const status: FollowStatus = e.status;
    const where: number = e.face >= 0 ? e.face : e.uv;
    if (status === FollowStatus.noHeld) console.log(where, e.message);
  }
}

// The grid layout, typed alike.
try {
  lib.layoutOnGrid(uvs.slice(0, 4), [[0, 1, 2, 3]], { weight: 2 });
} catch (e) {
  if (e instanceof GridLayoutError && e.status === GridLayoutStatus.badWeight) console.log(e.at, e.islands.length);
}

// @ts-expect-error: a Float32Array's result is no array of pairs
const wrong: [number, number][] = lib.follow(new Float32Array(4), new Float32Array(6), packed);
// @ts-expect-error: faces are arrays of indexes or { starts, corners }, not a string
lib.follow(uvs, positions, "0,1,4");
// @ts-expect-error: starts and corners are Int32Arrays
lib.follow(uvs, positions, { starts: [0, 3], corners: [0, 1, 4] });
// @ts-expect-error: held is truth values, not one
lib.follow(uvs, positions, fan, { held: true });
// @ts-expect-error: the positions are 3D
lib.follow(uvs, [[0, 0], [1, 0], [1, 1], [0, 1], [0.5, 0.5]], fan);
// @ts-expect-error: FollowStatus has no such status
console.log(FollowStatus.pole, wrong);
