/** A UV point [u, v] (or any two numbers), float32 when it reaches the module. */
export type Point = readonly [number, number] | Float32Array;
/** n points: [u, v] pairs, or a Float32Array of n x 2 floats. */
export type Points = ReadonlyArray<readonly [number, number]> | Float32Array;
/** n 3D positions: [x, y, z] triples, or a Float32Array of n x 3 floats. */
export type Positions = ReadonlyArray<readonly [number, number, number]> | Float32Array;

export class ArcuvError extends Error {}

/** arcuv::CircleLayoutStatus of arcuv_circle_layout.hpp: the circle layout's outcomes, fixed numbers. */
export const CircleLayoutStatus: {
  readonly ok: 0;
  readonly tooFewPoints: 1;
  readonly noCircle: 2;
  readonly notFinite: 3;
  readonly badRadius: 4;
  readonly badWeight: 5;
  readonly pointAtCentre: 6;
  readonly pinsOutOfOrder: 7;
  readonly missingExport: 8;
};
export type CircleLayoutStatus = (typeof CircleLayoutStatus)[keyof typeof CircleLayoutStatus];

/** A refused circle layout, with the status's message. */
export class CircleLayoutError extends RangeError {
  readonly status: CircleLayoutStatus;
}

/** Options of layoutOnCircle. */
export interface CircleLayoutOptions {
  /** n 3D points of the loop (the closing edge counts); without them the angles are even. */
  positions?: Positions;
  /** 0 (even angles, the default) to 1 (angles that follow the 3D edge lengths). */
  weight?: number;
  /** 0 (the default) for the fitted radius. */
  radius?: number;
  /** n truth values: pinned points never move. */
  pinned?: ArrayLike<boolean | number>;
}

/** arcuv::GridLayoutStatus of arcuv_grid_layout.hpp: the grid layout's outcomes, fixed numbers. */
export const GridLayoutStatus: {
  readonly ok: 0;
  readonly noQuads: 1;
  readonly badQuad: 2;
  readonly badWeight: 3;
  readonly badOrientation: 4;
  readonly notFinite: 5;
  readonly coincident: 6;
  readonly noArea: 7;
  readonly pole: 8;
  readonly notManifold: 9;
  readonly closedRound: 10;
  readonly twist: 11;
  readonly pinsDisagree: 12;
};
export type GridLayoutStatus = (typeof GridLayoutStatus)[keyof typeof GridLayoutStatus];

/** One island's outcome (arcuv::GridIsland), with its words. */
export interface GridIsland {
  readonly status: GridLayoutStatus;
  /** The UV index where the island was refused, or -1. */
  readonly at: number;
  /** For a pole, the quads round it. */
  readonly around: number;
  /** The island's lowest UV index. */
  readonly first: number;
  readonly uvs: number;
  readonly quads: number;
  /** When laid: its columns and rows. */
  readonly columns: number;
  readonly rows: number;
  /** Its pinned UVs, which did not move. */
  readonly pins: number;
  readonly message: string;
}

/** A refused grid layout, or an island of it refused. */
export class GridLayoutError extends RangeError {
  /** The call's status, or the first refused island's. */
  readonly status: GridLayoutStatus;
  /** The UV index where the labelling broke, or -1. */
  readonly at: number;
  readonly islands: GridIsland[];
  /** The UVs with the islands that could be laid laid (the form the UVs were given in). */
  readonly uvs: Float32Array | [number, number][] | null;
}

/** Options of layoutOnGrid. */
export interface GridLayoutOptions {
  /** n 3D points; without them the spacing is even. */
  positions?: Positions;
  /** 0 (even columns and rows) to 1 (the mean 3D lengths of the edges crossing them, the default). */
  weight?: number;
  /** n truth values: pinned UVs never move (one pin holds the grid, two or more fit its scale and place). */
  pinned?: ArrayLike<boolean | number>;
  /** "axes" (rows along u, the default) or "island" (rows along the island's mean row direction). */
  orient?: "axes" | "island";
  /** Receives each island's outcome. */
  islands?: GridIsland[];
}

/** m quads: [a, b, c, d] UV indexes each, in order round the face, or an Int32Array of 4m. */
export type Quads = ReadonlyArray<readonly [number, number, number, number]> | Int32Array;

/** arcuv::FollowStatus of arcuv_follow.hpp: the re-flattening's outcomes, fixed numbers. */
export const FollowStatus: {
  readonly ok: 0;
  readonly noFaces: 1;
  readonly noPositions: 2;
  readonly badFace: 3;
  readonly notFinite: 4;
  readonly flatFace: 5;
  readonly noHeld: 6;
  readonly notConverged: 7;
  readonly flipped: 8;
  readonly folded: 9;
  readonly tooLarge: 10;
};
export type FollowStatus = (typeof FollowStatus)[keyof typeof FollowStatus];

/** A refused re-flattening; nothing was written. The message is the header's, with the place. */
export class FollowError extends RangeError {
  readonly status: FollowStatus;
  /** The face it was refused at, or -1. */
  readonly face: number;
  /** The UV index it was refused at, or -1. */
  readonly uv: number;
  /** Every face that would flip or fold (for flipped and folded; else empty), to hold them all and try again. */
  readonly faces: number[];
}

/** Faces of any number of corners (3 or more): each its corners' UV indexes in order round it; or
 * { starts, corners }, face f being corners[starts[f] .. starts[f + 1] - 1] (starts: faces + 1 offsets, the first 0). */
export type Faces = ReadonlyArray<ReadonlyArray<number>> | { readonly starts: Int32Array; readonly corners: Int32Array };

/** Options of follow. */
export interface FollowOptions {
  /** n truth values: held UVs keep their bits and fix where the free ones go (hold at least one in each part). */
  held?: ArrayLike<boolean | number>;
}

/** [centreU, centreV, radius] of a closed loop's least-squares circle as the circle layout fits it, or null;
 * through the most recently loaded module (throws ArcuvError before load()). */
export function fitCircle(pts: Points): [number, number, number] | null;

/**
 * The float32 that text stands for, read as the command line reads a number: a decimal
 * rounded once to the nearest float32 (as strtof rounds it; Number and Math.fround round
 * twice and can be one off), "inf", "infinity" or "nan" in any case, or 0x and eight hex
 * digits of bits. NaN when the text is none of these (no blanks around it).
 */
export function parseFloat32(text: string): number;

/**
 * The shortest decimal that reads back (with parseFloat32, strtof or the command line) as
 * the float32 nearest x, written as the command line writes its numbers: "0.9" for
 * Math.fround(0.9), "1e-05", "123456792", "-0", "inf", "-inf", "nan".
 */
export function formatFloat32(x: number): string;

/** Instantiates arcuv.wasm and, on it, the layout module arcuvbatch.wasm: by default the ones beside this
 * module; or give their bytes or URLs. Without the layout module the layouts throw ArcuvError. */
export function load(source?: string | URL | ArrayBuffer | ArrayBufferView,
                     batch?: string | URL | ArrayBuffer | ArrayBufferView): Promise<Arcuv>;

export class Arcuv {
  /** The module's own exports, under their UTF-8 names, and its memory. */
  readonly exports: WebAssembly.Exports;
  /** Float32Arrays in the module's memory, read and written in place by the calls (pass them,
   * and as out). Growing the memory detaches earlier views: take all you need in one call. */
  alloc(count: number): Float32Array;
  alloc(...counts: number[]): Float32Array[];
  /** [centreU, centreV, radius], or null when the points share one v, are (nearly) collinear or coincide. */
  circle(p1: Point, p2: Point, p3: Point): [number, number, number] | null;
  /** The angle p1-vertex-p2 in radians, in [0, pi]; NaN when the vertex is p1 or p2. */
  vertexAngle(p1: Point, p2: Point, vertex: Point): number;
  /** p's polar angle about centre plus (positive) or minus arc, folded with 6.2831 and 12.5662. */
  addArc(p: Point, centre: Point, arc: number, positive?: boolean): number;
  /** [u, v] at angle radians and radius from centre. */
  pointOnArc(angle: number, radius: number, centre: Point): [number, number];
  /** true when the polar angles of a, b, c about centre rise in cyclic order. */
  clockwise(a: Point, b: Point, c: Point, centre: Point): boolean;
  /** Slides the interior UVs along their polyline: weight 0 even spacing, 1 the 3D edge lengths. */
  /** closed: the points are one closed loop, the first not repeated, smoothed along itself (the first stays). */
  smooth(uvs: Float32Array, positions: Positions, weight: number,
         options?: { cum3dStart?: number; out?: Float32Array; closed?: boolean }): Float32Array;
  smooth(uvs: ReadonlyArray<readonly [number, number]>, positions: Positions, weight: number,
         options?: { cum3dStart?: number; closed?: boolean }): [number, number][];
  /** n points evenly spaced from a to b. */
  straighten(n: number, a: Point, b: Point, options: { float32: true; out?: Float32Array }): Float32Array;
  straighten(n: number, a: Point, b: Point, options?: { float32?: false }): [number, number][];
  /** The segment flattened onto the nearer axis through its midpoint; a as the library moved it. */
  autoAlign(n: number, a: Point, b: Point, options: { float32: true; out?: Float32Array }): { points: Float32Array; a: [number, number] };
  autoAlign(n: number, a: Point, b: Point, options?: { float32?: false }): { points: [number, number][]; a: [number, number] };
  /** The chain shifted towards ref by step/steps of ref's distance from its chord. */
  propagate(pts: Float32Array, ref: Point, steps: number, step: number, options?: { out?: Float32Array }): Float32Array;
  propagate(pts: ReadonlyArray<readonly [number, number]>, ref: Point, steps: number, step: number): [number, number][];
  /** The chain laid evenly on the arc through its first, middle and last points (the CLI's arc-layout). */
  layoutOnArc(pts: Points): [number, number][];
  /** [centreU, centreV, radius] of a closed loop's least-squares circle as the circle layout fits it, or null. */
  fitCircle(pts: Points): [number, number, number] | null;
  /** Each island of quads laid on a rectangular grid (arcuv_grid_layout.hpp); throws GridLayoutError. */
  layoutOnGrid(uvs: Float32Array, quads: Quads, options?: GridLayoutOptions): Float32Array;
  layoutOnGrid(uvs: ReadonlyArray<readonly [number, number]>, quads: Quads, options?: GridLayoutOptions): [number, number][];
  /** The free UVs of the faces laid out again to follow positions, the held ones kept bit for bit (arcuv_follow.hpp);
   * UVs in no face keep their values. Throws FollowError. */
  follow(uvs: Float32Array, positions: Positions, faces: Faces, options?: FollowOptions): Float32Array;
  follow(uvs: ReadonlyArray<readonly [number, number]>, positions: Positions, faces: Faces, options?: FollowOptions): [number, number][];
  /** The closed loop (first point not repeated) laid on its least-squares circle (arcuv_circle_layout.hpp). */
  layoutOnCircle(pts: Float32Array, options?: CircleLayoutOptions): Float32Array;
  layoutOnCircle(pts: ReadonlyArray<readonly [number, number]>, options?: CircleLayoutOptions): [number, number][];
}
