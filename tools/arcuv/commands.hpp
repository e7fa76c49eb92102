// arcuv command line: the command table and the argument parser. Each command is one row:
// its name, help, an example that the tests run, whether it reads a chain (and whether
// that chain needs 3D positions), its options and its handler, which computes a Result;
// main.cpp does everything else the same way for every command.
#pragma once

#include <math.h>
#include <stdio.h>
#include <string.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "arcuv_arc_layout.hpp"
#include "arcuv_circle_layout.hpp"
#include "arcuv_grid_layout.hpp"
#include "arcuv_loader.hpp"
#include "arcuv_smooth_closed.hpp"
#include "follow_grids.hpp"
#include "io.hpp"
#include "obj.hpp"
#include "output.hpp"
#include "platform.hpp"
#include "svg.hpp"

namespace cli {


// Turns a command line into one handler call and the outcome into text. parse_arguments walks the
// words once against the global option table and the rows of commands(), and leaves in a Request
// the chosen row and an Options whose values stay strings until a handler converts them. The
// handler calls the library or a layout header and returns a Result: numbers, points, a word or a
// whole mesh, with a picture; write_csv prints the CSV kinds. Malformed input ends in fail, while
// geometry that has no answer comes back as a Result with status 1.
struct Options {
    std::string cmd;  // the command's name, for its messages
    std::string lib, out, svg;
    bool hex = false, allow_nonfinite = false;
    std::vector<std::string> args;                           // positional, after the command
    // parse_arguments stores a flag such as --closed here too, with an empty value, so has answers
    // for both kinds.
    std::vector<std::pair<std::string, std::string>> named;  // --weight 0.5 and the like
    bool has(const std::string& k) const {
        for (auto& p : named)
            if (p.first == k) return true;
        return false;
    }
    // An absent option and a flag both give an empty string, so a caller that must tell them apart
    // asks has first.
    std::string get(const std::string& k) const {
        for (auto& p : named)
            if (p.first == k) return p.second;
        return "";
    }
    // where opens the error message: the option's name or, for a positional argument, the
    // command's. Going through here is what makes --allow-nonfinite apply to a value.
    float number(const std::string& text, const std::string& where) const {
        return cli::need_float(text, where, allow_nonfinite);
    }
};

// The exit statuses, the same for every command; the help lists them.
const int kDone = 0;        // everything was done
const int kNoResult = 1;    // no result, nothing written: no circle through the points, no island laid
const int kBadInput = 2;    // bad input or usage, nothing written
const int kPartlyDone = 3;  // written, but some islands were refused

// How bad a status is, for the worst of several files: done, partly done, no result,
// bad input.
inline int severity(int status) {
    switch (status) {
    case kDone: return 0;
    case kPartlyDone: return 1;
    case kNoResult: return 2;
    default: return 3;
    }
}

// What a command produced: its CSV (one row of values, or one u,v row per point) and a
// picture; or, with status kNoResult, why there is no result.
struct Result {
    int status = kDone;
    std::string why_none;
    std::vector<std::string> header;
    std::vector<float> values;      // the commands on numbers: their one row
    std::vector<arcuv_f2> points;   // the chain commands: their points, as the export wrote them
    std::string text_value;  // a result that is not a float (clockwise's true/false)
    cli::Picture picture;
    bool has_document = false;  // the output is document (a mesh file), not CSV
    cli::Writer document;
    bool unchanged = false;     // nothing was laid: the mesh is written back byte for byte
    std::string notes;    // what the command did, line by line, for standard error (not with --quiet)
    std::string summary;  // its one-line summary, for standard error
};

// What a command reads: numbers as arguments, a chain whose 3D positions it drops, takes
// where every line gives them, or needs, or a mesh file that the command reads itself.
enum class Input { numbers, chain, chain_maybe_positions, chain_with_positions, mesh };

struct Example {
    const char* args;   // after "arcuv "
    const char* shows;  // the last line it prints
};

struct Command {
    const char* name;
    const char* synopsis;
    const char* help;
    Example example;
    Input input;
    std::vector<std::string> value_options;  // options that take a value
    std::vector<std::string> flag_options;
    std::function<Result(arcuv::Library&, const Options&, cli::Chain&)> run;
    std::vector<std::string> unused_settings = {};  // global settings that mean nothing here, refused
};

// Handlers on numbers call this before anything else, because number_arg and point_arg index args
// without a bounds check. The match is exact: a surplus argument is an error too.
inline void need_args(const Options& o, size_t n) {
    if (o.args.size() != n)
        fail(o.cmd + ": expected " + std::to_string(n) + " numbers, found " + std::to_string(o.args.size()) +
             " (see 'arcuv " + o.cmd + " --help')");
}

inline float number_arg(const Options& o, size_t i) { return o.number(o.args[i], o.cmd); }

// Reads arguments i and i + 1. A braced list is evaluated left to right, so when both are bad the
// message is about u.
inline arcuv_f2 point_arg(const Options& o, size_t i) { return {number_arg(o, i), number_arg(o, i + 1)}; }

inline cli::Layer layer(const std::string& label, const char* color, const std::vector<arcuv_f2>& pts,
                        bool line = true) {
    cli::Layer l;
    l.label = label;
    l.color = color;
    cli::draw_points(l, pts.data(), pts.size());
    l.line = line;
    return l;
}

// The layer holds a single point, the centre; the radius set on it is what makes it a circle.
inline cli::Layer circle_layer(arcuv_f2 centre, float radius) {
    cli::Layer l = layer("circle", cli::colour::circle, {centre});
    l.radius = radius;
    l.dashed = true;
    return l;
}

inline Result points_result(std::vector<arcuv_f2> pts) {
    Result r;
    r.header = {"u", "v"};
    r.points = std::move(pts);
    return r;
}

// The chain commands' common shape: the result chain drawn over the input.
inline Result chain_result(const cli::Chain& chain, std::vector<arcuv_f2> out) {
    Result r;
    r.picture.add(layer("input", cli::colour::input, chain.uv));
    // layer reads the points through a const reference, so this must come before the move below,
    // which leaves out without them.
    r.picture.add(layer("result", cli::colour::result, out));
    r.header = {"u", "v"};
    r.points = std::move(out);
    return r;
}

// No result (exit status 1), and why.
inline Result no_result(const std::string& why) {
    Result r;
    r.status = kNoResult;
    r.why_none = why;
    return r;
}

// A layout onto a circle: the points, drawn as the input, the circle, its centre and the
// points laid on it.
inline Result laid_on_circle(std::vector<arcuv_f2> out, cli::Layer input, const arcuv_f3& circle,
                             cli::Layer laid) {
    // This takes the points over, so a caller must have built the laid layer from them beforehand.
    Result r = points_result(std::move(out));
    r.picture.add(std::move(input));
    r.picture.add(circle_layer({circle.x, circle.y}, circle.z));
    // The last argument turns the joining line off: this is a lone marker.
    r.picture.add(layer("centre", cli::colour::centre, {{circle.x, circle.y}}, false));
    r.picture.add(std::move(laid));
    return r;
}

// A closed loop's points, drawn joined back to the first.
inline cli::Layer loop_layer(const std::string& label, const char* color, const std::vector<arcuv_f2>& pts) {
    cli::Layer l = layer(label, color, pts);
    l.closed = true;
    return l;
}

// The smoothing export on a chain, with its work arrays; returns the smoothed points.
inline std::vector<arcuv_f2> smooth_points(arcuv::Library& L, float w, const std::vector<arcuv_f2>& uv,
                                           const std::vector<arcuv_f3>& pos) {
    // Work arrays for the export, one float per point each. Their contents are dropped on return,
    // since only the points are wanted.
    std::vector<float> cum3d(uv.size(), 0.0f), seg2d(uv.size()), cum2d(uv.size());
    std::vector<arcuv_f2> out(uv.size());
    L.smooth(static_cast<int32_t>(uv.size()), w, cum3d.data(), pos.data(), seg2d.data(), cum2d.data(), uv.data(),
             out.data());
    return out;
}

// Smoothing a closed loop, as arcuv_smooth_closed.hpp does it: the first point stays put
// and the closing edge counts. Returns the n points.
inline std::vector<arcuv_f2> smooth_closed(arcuv::Library& L, float w, const cli::Chain& c) {
    const int32_t n = static_cast<int32_t>(c.uv.size());
    // One element more than there are points: a loop of n points has n edges, so the running
    // lengths go from 0 to the full loop and need n + 1 places. out keeps n, as the first point is
    // not repeated.
    std::vector<float> cum3d(c.uv.size() + 1, 0.0f), seg2d(c.uv.size() + 1), cum2d(c.uv.size() + 1);
    // smooth_closed_scratch gives a size in bytes, hence the division to get a count of floats.
    std::vector<float> scratch(arcuv::smooth_closed_scratch(n) / sizeof(float));
    std::vector<arcuv_f2> out(c.uv.size());
    arcuv::smooth_closed(L, n, w, cum3d.data(), c.pos.data(), seg2d.data(), cum2d.data(), c.uv.data(), out.data(),
                         scratch.data());
    return out;
}

// How many points straighten and align lay down. Without --count it is the chain's own size. A
// given count may be smaller or larger than the chain, and 0 is accepted and gives an empty
// result.
inline int32_t count_option(const Options& o, size_t chain_size) {
    if (!o.has("count")) return static_cast<int32_t>(chain_size);
    int32_t n = cli::need_int(o.get("count"), "--count");
    // Must come before the cast below: a negative count turned into size_t would be huge and get
    // the message about too many points.
    if (n < 0) fail("--count: " + cli::quote(o.get("count")) + " must be 0 or more");
    if (static_cast<size_t>(n) > cli::kMaxPoints)
        fail("--count: " + o.get("count") + " is more than the " + std::to_string(cli::kMaxPoints) + " points arcuv lays out");
    return n;
}

// One island's outcome in the mesh's own numbers (vt indexes from 1).
inline std::string island_words(const arcuv::GridIsland& g) {
    // Two outcomes have their own wording because they carry numbers; the others share the text
    // from describe. A new status therefore needs no case here unless it has figures to show.
    switch (g.status) {
    case arcuv::GridLayoutStatus::ok:
        return "laid on a " + std::to_string(g.columns) + " x " + std::to_string(g.rows) + " grid";
    case arcuv::GridLayoutStatus::pole:
        return "refused: a pole at vt " + std::to_string(g.at + 1) + " (" + std::to_string(g.around) +
               " quads round it)";
    default: break;
    }
    std::string w = std::string("refused: ") + arcuv::describe(g.status);
    // A negative at means there is no single vt to name. Otherwise it counts from 0, so at = 4 is
    // reported as vt 5.
    if (g.at >= 0) w += " (at vt " + std::to_string(g.at + 1) + ")";
    return w;
}

// grid-layout on one OBJ: its quads, island by island, on grids (with --follow, the faces
// round them laid out again to follow them: follow_grids.hpp); the mesh written back
// with only the moved vt lines changed. `label` starts each line it says ("grid-layout: "
// or, for one of several files, "grid-layout: FILE: "). The status is kDone (every
// island laid, or nothing to lay: the file is written unchanged), kPartlyDone (written,
// some islands refused) or kNoResult (no island could be laid; nothing written).
struct GridSettings {
    float weight = 1.0f;
    arcuv::GridOrientation orient = arcuv::GridOrientation::axes;
    bool follow = false;  // the faces round the grids follow them (follow_grids.hpp)
};

// grid-layout's settings, checked once before any file is read.
inline GridSettings grid_settings(const Options& o) {
    GridSettings g;
    if (o.has("weight")) g.weight = o.number(o.get("weight"), "--weight");
    if (!(g.weight >= 0 && g.weight <= 1))
        fail("--weight: " + cli::quote(o.get("weight")) + ": " + arcuv::describe(arcuv::GridLayoutStatus::bad_weight));
    if (o.has("orient")) {
        if (o.get("orient") == "island") g.orient = arcuv::GridOrientation::island;
        else if (o.get("orient") != "axes")
            fail("--orient: " + cli::quote(o.get("orient")) + " is neither axes nor island");
    }
    g.follow = o.has("follow");
    return g;
}

inline Result grid_layout_file(const GridSettings& settings, const std::string& path, const std::string& label,
                               cli::Progress& progress, const std::string& shown) {
    const std::string name = path == "-" ? "<stdin>" : path;
    progress.show(shown + "reading");
    const float w = settings.weight;
    const arcuv::GridOrientation orient = settings.orient;
    auto shared = std::make_shared<cli::Obj>(cli::parse_obj(cli::read_obj_file(path), name));
    cli::Obj& mesh = *shared;
    // The text's pages are read again when it is written; until then the layout's memory
    // takes their place.
    mesh.text.release_pages();
    std::vector<int32_t> quads;
    // One 3D position per vt while every corner on a vt agrees on it (the usual mesh);
    // else each quad's corners' own, so that a vt shared by faces elsewhere in 3D (stacked
    // or mirrored UVs) takes each face's lengths, not its first corner's.
    std::vector<arcuv_f3> pos(mesh.vt.size(), arcuv_f3{0, 0, 0}), corner_pos;
    bool per_corner = false;
    // The faces that are not quads: the layout moves their corners shared with a grid,
    // and they are checked against what it did (and, with --follow, followed round it:
    // their corners' 3D positions are kept for that).
    using Other = cli::OtherFace;
    std::vector<Other> others;
    std::vector<int32_t> other_vt;
    std::vector<arcuv_f3> other_pos;
    std::vector<std::pair<size_t, uint32_t>> repeats;  // quads naming a vt twice: quad, line offset
    size_t without_uvs = 0;
    {
        std::vector<uint8_t> used(mesh.vt.size(), 0);
        size_t q = 0;
        for (const cli::ObjFace& f : mesh.faces) {
            if (!f.has_uv) {
                ++without_uvs;
                continue;
            }
            for (uint32_t c = f.first; c < f.first + f.count; ++c) {
                const size_t t = static_cast<size_t>(mesh.corner_vt[c]);
                const arcuv_f3& p = mesh.v[static_cast<size_t>(mesh.corner_v[c])];
                if (!used[t]) pos[t] = p;
                else if (memcmp(&pos[t], &p, sizeof p) != 0) per_corner = true;
                used[t] = 1;
            }
            if (f.count != 4) {
                others.push_back({f.at, static_cast<uint32_t>(other_vt.size()), f.count});
                other_vt.insert(other_vt.end(), mesh.corner_vt.begin() + f.first, mesh.corner_vt.begin() + f.first + f.count);
                if (settings.follow)
                    for (uint32_t c = f.first; c < f.first + f.count; ++c)
                        other_pos.push_back(mesh.v[static_cast<size_t>(mesh.corner_v[c])]);
                continue;
            }
            const int32_t* c = mesh.corner_vt.data() + f.first;
            if (c[0] == c[1] || c[0] == c[2] || c[0] == c[3] || c[1] == c[2] || c[1] == c[3] || c[2] == c[3])
                repeats.emplace_back(q, f.at);
            ++q;
        }
    }
    // A mesh of quads alone is its own list of quads; what the layout does not need goes
    // before it runs.
    if (per_corner) {
        std::vector<arcuv_f3>().swap(pos);
        corner_pos.reserve(4 * (mesh.faces.size() - others.size() - without_uvs));
        for (const cli::ObjFace& f : mesh.faces)
            if (f.has_uv && f.count == 4)
                for (uint32_t c = f.first; c < f.first + 4; ++c)
                    corner_pos.push_back(mesh.v[static_cast<size_t>(mesh.corner_v[c])]);
    }
    if (others.empty() && without_uvs == 0) {
        quads = std::move(mesh.corner_vt);
    } else {
        quads.reserve(4 * (mesh.faces.size() - others.size() - without_uvs));
        for (const cli::ObjFace& f : mesh.faces)
            if (f.has_uv && f.count == 4)
                quads.insert(quads.end(), mesh.corner_vt.begin() + f.first, mesh.corner_vt.begin() + f.first + 4);
    }
    std::vector<arcuv_f3>().swap(mesh.v);
    std::vector<int32_t>().swap(mesh.corner_v);
    std::vector<int32_t>().swap(mesh.corner_vt);
    std::vector<cli::ObjFace>().swap(mesh.faces);
    auto faces = [](size_t n, const char* what) {
        return std::to_string(n) + (n == 1 ? " face " : " faces ") + what + (n == 1 ? " left as it was" : " left as they were");
    };
    const char* base = mesh.text.data();
    auto line_of = [&mesh, base](uint32_t at) {
        size_t line, column;
        cli::obj_detail::line_and_column(base, base + mesh.text.size(), base + at, &line, &column);
        return line;
    };
    Result r;
    if (quads.empty()) {  // a valid mesh with nothing to lay: done, and written unchanged
        std::string left = others.empty() ? "" : "; " + faces(others.size(), others.size() == 1 ? "that is not a quad" : "that are not quads");
        if (without_uvs) left += "; " + faces(without_uvs, "without UVs");
        r.summary = "arcuv: " + label + "nothing to lay: no face is a quad with UVs" + left + "; written unchanged\n";
        r.has_document = true;
        r.unchanged = true;
        r.document = [shared](FILE* f) { return cli::write_text(f, shared->text); };
        return r;
    }
    if (mesh.vt.size() > static_cast<size_t>(INT32_MAX) || quads.size() / 4 > static_cast<size_t>(INT32_MAX))
        fail(name + ": more UVs or quads than arcuv lays out at once");
    auto laid = std::make_shared<std::vector<arcuv_f2>>(mesh.vt);
    std::vector<arcuv_f2>& out = *laid;
    progress.show(shown + "laying " + std::to_string(quads.size() / 4) + (quads.size() == 4 ? " quad" : " quads"));
    // The layout's work memory and its islands' outcomes are taken uninitialised: it
    // writes what it reads, and a page it never needs (most of the rows and columns it
    // has room for, the islands a mesh does not have) is never touched.
    const int32_t n = static_cast<int32_t>(mesh.vt.size()), m = static_cast<int32_t>(quads.size() / 4);
    const size_t bytes = arcuv::grid_work_bytes(n, m);
    struct Free {
        void operator()(void* p) const { free(p); }
    };
    std::unique_ptr<void, Free> work(bytes ? malloc(bytes) : nullptr);
    std::unique_ptr<arcuv::GridIsland, Free> outcomes(
        static_cast<arcuv::GridIsland*>(malloc(static_cast<size_t>(m) * sizeof(arcuv::GridIsland))));
    if (!work || !outcomes) throw std::bad_alloc();
    // The island of each vt, kept only where faces that are not quads or quads naming a
    // vt twice need it.
    std::vector<int32_t> island_of(others.empty() && repeats.empty() ? 0 : mesh.vt.size());
    arcuv::GridCounts how;
    const arcuv::GridLayoutStatus st = arcuv::layout_on_grid(
        n, mesh.vt.data(), out.data(), m, quads.data(), per_corner ? nullptr : pos.data(), w, orient, nullptr,
        work.get(), outcomes.get(), m, &how, island_of.empty() ? nullptr : island_of.data(),
        per_corner ? corner_pos.data() : nullptr);
    if (how.bad_quad >= 0)  // the reader leaves no vt index outside the file
        fail(name + ": " + arcuv::describe(st));
    work.reset();
    std::vector<arcuv_f3>().swap(corner_pos);
    arcuv::GridIsland* const islands = outcomes.get();
    // The faces that are not quads, against what the grids did to their corners: a face
    // that would flip (its signed UV area changing sign, or going to none) takes back
    // every island that moved a corner of it, named by its line, until none flips.
    std::vector<std::string> took_back(static_cast<size_t>(how.islands));
    auto cross = [&other_vt](const std::vector<arcuv_f2>& uv, const Other& f) {
        return cli::face_area2(other_vt.data() + f.first, f.count,
                               [&uv](int32_t t) { return uv[static_cast<size_t>(t)]; });
    };
    auto moved = [&](const Other& f) {
        for (uint32_t k = 0; k < f.count; ++k) {
            const size_t t = static_cast<size_t>(other_vt[f.first + k]);
            if (memcmp(&out[t], &mesh.vt[t], sizeof out[t]) != 0) return true;
        }
        return false;
    };
    auto shape = [](const Other& f) {
        return f.count == 3 ? std::string(" (a triangle)") : " (" + std::to_string(f.count) + " corners)";
    };
    // Takes island g back, if it is laid, for why() (a face's line is found by reading
    // the text up to it, so only for an island taken back).
    auto take_back = [&](int32_t g, const auto& why) {
        if (g < 0 || islands[g].status != arcuv::GridLayoutStatus::ok) return false;
        islands[g].status = arcuv::GridLayoutStatus::twist;
        took_back[static_cast<size_t>(g)] = why();
        --how.laid;
        ++how.refused;
        return true;
    };
    // One pass of the check over the faces not followed; whether it took an island back.
    auto check = [&](const cli::GridFollower* follower) {
        bool took = false;
        for (size_t i = 0; i < others.size(); ++i) {
            const Other& f = others[i];
            if ((follower && follower->checked(i)) || !moved(f)) continue;
            if (!cli::flipped(cross(mesh.vt, f), cross(out, f))) continue;
            for (uint32_t k = 0; k < f.count; ++k)
                took |= take_back(island_of[static_cast<size_t>(other_vt[f.first + k])], [&] {
                    return "refused: the face at line " + std::to_string(line_of(f.at)) + shape(f) +
                           " shares UVs with it and would flip";
                });
        }
        return took;
    };
    auto restore = [&]() {
        for (size_t t = 0; t < out.size(); ++t)
            if (island_of[t] >= 0 && !took_back[static_cast<size_t>(island_of[t])].empty()) out[t] = mesh.vt[t];
    };
    std::string unfollowed;  // the regions that would not follow, over every pass, for the notes
    if (!settings.follow || others.empty()) {
        while (!others.empty() && check(nullptr)) restore();  // each pass takes back one island or more, or ends
    } else {
        // Following first, then the check of the faces that are not followed (a region
        // that would not follow among them, said so); the passes go on until none takes
        // an island back.
        progress.show(shown + "following the faces round the grids");
        cli::GridFollower follower(others, other_vt, other_pos, island_of);
        std::vector<uint8_t> laid_island(static_cast<size_t>(how.islands));
        for (;;) {
            for (size_t g = 0; g < laid_island.size(); ++g)
                laid_island[g] = islands[g].status == arcuv::GridLayoutStatus::ok;
            follower.reset(mesh.vt, out);
            bool took = false;
            for (const cli::FollowRefusal& no : follower.pass(mesh.vt, out, laid_island)) {
                std::string said = "arcuv: " + label + "not followed round the grids: ";
                if (no.face < 0) {
                    said += arcuv::describe(no.status);
                } else {
                    const Other& f = others[static_cast<size_t>(no.face)];
                    said += "the face at line " + std::to_string(line_of(f.at)) + shape(f);
                    if (no.status == arcuv::FollowStatus::flipped) said += " would flip even when followed";
                    else if (no.status == arcuv::FollowStatus::folded) said += " would fold even when followed";
                    else said += std::string(" would not follow: ") + arcuv::describe(no.status);
                }
                said += "; its faces are left as the grids moved them\n";
                if (unfollowed.find(said) == std::string::npos) unfollowed += said;  // once over the passes
            }
            took |= check(&follower);
            if (!took) break;
            restore();
        }
    }
    // Faces that are not quads whose corners moved, and of those the ones followed: a vt
    // of no quad, their own, moved.
    size_t others_moved = 0, others_followed = 0;
    for (const Other& f : others) {
        others_moved += moved(f) ? 1 : 0;
        bool own = false;
        for (uint32_t k = 0; settings.follow && k < f.count && !own; ++k) {
            const size_t t = static_cast<size_t>(other_vt[f.first + k]);
            own = island_of[t] < 0 && memcmp(&out[t], &mesh.vt[t], sizeof out[t]) != 0;
        }
        others_followed += own ? 1 : 0;
    }
    // What is round a pole's vt beside its quads: the faces that are not quads at each vt,
    // counted once, when a pole is named.
    std::vector<uint32_t> tris_at, ngons_at;
    auto round_pole = [&](int32_t vt, int32_t quads_round) {
        if (tris_at.empty()) {
            tris_at.assign(mesh.vt.size(), 0);
            ngons_at.assign(mesh.vt.size(), 0);
            std::vector<uint32_t> last(mesh.vt.size(), UINT32_MAX);  // the face last counted at each vt
            for (uint32_t fi = 0; fi < others.size(); ++fi)
                for (uint32_t k = 0; k < others[fi].count; ++k) {
                    const size_t t = static_cast<size_t>(other_vt[others[fi].first + k]);
                    if (last[t] == fi) continue;  // a face naming a vt twice counts once
                    last[t] = fi;
                    ++(others[fi].count == 3 ? tris_at : ngons_at)[t];
                }
        }
        const size_t tris = tris_at[static_cast<size_t>(vt)], ngons = ngons_at[static_cast<size_t>(vt)];
        std::string w = std::to_string(quads_round) + (quads_round == 1 ? " quad" : " quads");
        if (tris) w += std::string(ngons ? ", " : " and ") + (tris == 1 ? "a triangle" : std::to_string(tris) + " triangles");
        if (ngons) w += " and " + std::to_string(ngons) + (ngons == 1 ? " other face" : " other faces");
        return w + " round it";
    };
    size_t laid_quads = 0;
    const size_t total = static_cast<size_t>(how.islands);
    for (size_t k = 0; k < total; ++k) {
        const arcuv::GridIsland& g = islands[k];
        std::string words;
        if (!took_back[k].empty()) {
            words = took_back[k];
        } else if (g.status == arcuv::GridLayoutStatus::bad_quad) {
            size_t line = 0;
            for (const auto& rq : repeats) {
                const int32_t* c = quads.data() + 4 * rq.first;
                if (island_of[static_cast<size_t>(c[0])] == static_cast<int32_t>(k) &&
                    std::count(c, c + 4, g.at) > 1) {
                    line = line_of(rq.second);
                    break;
                }
            }
            words = "refused: the quad at line " + std::to_string(line) + " names vt " + std::to_string(g.at + 1) + " twice";
        } else if (g.status == arcuv::GridLayoutStatus::pole) {
            words = "refused: a pole at vt " + std::to_string(g.at + 1) + " (" + round_pole(g.at, g.around) + ")";
        } else {
            words = island_words(g);
        }
        if (g.status == arcuv::GridLayoutStatus::ok) laid_quads += static_cast<size_t>(g.quads);
        r.notes += "arcuv: " + label + "island " + std::to_string(k + 1) + " (" + std::to_string(g.quads) + " quad" +
                   (g.quads == 1 ? "" : "s") + ", from vt " + std::to_string(g.first + 1) + "): " + words + "\n";
    }
    r.notes += unfollowed;
    std::string left;
    {
        // The faces that are not quads by what became of them, the first named as such.
        bool named = false;
        auto count = [&](size_t k, const char* one, const char* many) {
            if (!k) return;
            left += "; " + std::to_string(k) + (named ? "" : k == 1 ? " face that is not a quad" : " faces that are not quads") +
                    " " + (k == 1 ? one : many);
            named = true;
        };
        count(others_followed, "followed the grids", "followed the grids");
        count(others_moved - others_followed, "had corners moved", "had corners moved");
        count(others.size() - others_moved, "left as it was", "left as they were");
    }
    if (without_uvs) left += "; " + faces(without_uvs, "without UVs");
    const std::string summary = "laid " + std::to_string(how.laid) + " of " + std::to_string(total) +
                                " island" + (total == 1 ? "" : "s") + " on grids (" +
                                std::to_string(laid_quads) + (laid_quads == 1 ? " quad)" : " quads)") + left;
    if (how.laid == 0) {
        r.status = kNoResult;
        r.why_none = label + summary + "; nothing written";
        return r;
    }
    if (static_cast<size_t>(how.laid) < total) r.status = kPartlyDone;
    r.summary = "arcuv: " + label + summary + "\n";
    r.has_document = true;
    r.document = [shared, laid](FILE* f) { return cli::write_obj(f, *shared, *laid); };
    cli::Layer before = layer("input quads", cli::colour::input, {}), after = layer("on grids", cli::colour::result, {});
    before.edges = after.edges = true;
    for (size_t q = 0; q < quads.size(); q += 4)
        for (size_t e = 0; e < 4; ++e) {
            const size_t a = static_cast<size_t>(quads[q + e]), b = static_cast<size_t>(quads[q + (e + 1) % 4]);
            before.points.insert(before.points.end(), {mesh.vt[a], mesh.vt[b]});
            after.points.insert(after.points.end(), {out[a], out[b]});
        }
    r.picture.add(std::move(before));
    r.picture.add(std::move(after));
    return r;
}

inline Result grid_layout_command(const Options& o) {
    if (o.args.size() > 1)
        fail(o.cmd + ": " + std::to_string(o.args.size()) +
             " files given; give --output-dir DIR or --in-place to lay several files in one call");
    const std::string path = o.args.empty() ? "-" : o.args[0];
    cli::Progress progress;
    return grid_layout_file(grid_settings(o), path, o.cmd + ": ", progress,
                            o.cmd + ": " + (path == "-" ? "<stdin>" : path) + ": ");
}

inline std::vector<Command> commands() {
    using cli::Chain;
    return {
        {"circle", "circle U1 V1 U2 V2 U3 V3",
         "The circle through three points: prints its centre and radius.\n"
         "Refused (exit status 1) when the points share one v, are collinear or nearly so\n"
         "(inverse slopes du/dv closer than 0.002), or coincide.",
         {"circle 0 1 1 2 2 1", "1,1,1"}, Input::numbers, {}, {},
         [](arcuv::Library& L, const Options& o, const Chain&) {
             need_args(o, 6);
             arcuv_f2 p1 = point_arg(o, 0), p2 = point_arg(o, 2), p3 = point_arg(o, 4);
             arcuv_f3 c;
             if (!L.circle(&p1, &p2, &p3, &c))
                 return no_result(o.cmd + ": no circle through these points (they share one v, are collinear or "
                                  "nearly so, or coincide)");
             Result r;
             r.header = {"centre_u", "centre_v", "radius"};
             r.values = {c.x, c.y, c.z};
             r.picture.add(layer("points", cli::colour::points, {p1, p2, p3}, false));
             r.picture.add(circle_layer({c.x, c.y}, c.z));
             r.picture.add(layer("centre", cli::colour::centre, {{c.x, c.y}}, false));
             return r;
         }},
        {"angle", "angle U1 V1 U2 V2 VERTEX_U VERTEX_V",
         "The angle p1-vertex-p2 in radians, in [0, pi], by the law of cosines.\n"
         "A vertex on p1 or p2 gives nan.",
         {"angle 1 0 -1 0 0 0", "3.1415927"}, Input::numbers, {}, {},
         [](arcuv::Library& L, const Options& o, const Chain&) {
             need_args(o, 6);
             arcuv_f2 p1 = point_arg(o, 0), p2 = point_arg(o, 2), v = point_arg(o, 4);
             Result r;
             r.header = {"angle"};
             r.values = {L.vertex_angle(&p1, &p2, &v)};
             r.picture.add(layer("p1 - vertex - p2", cli::colour::result, {p1, v, p2}));
             return r;
         }},
        {"add-arc", "add-arc PU PV CENTRE_U CENTRE_V ARC [--negative]",
         "The polar angle of p about the centre plus ARC radians (minus with --negative),\n"
         "folded with 6.2831 and 12.5662 as the library folds it: negative results stay negative.",
         {"add-arc 1 0 0 0 1", "0.9999999"}, Input::numbers, {}, {"negative"},
         [](arcuv::Library& L, const Options& o, const Chain&) {
             need_args(o, 5);
             arcuv_f2 p = point_arg(o, 0), c = point_arg(o, 2);
             float arc = number_arg(o, 4);
             float angle = L.add_arc(&p, &c, arc, o.has("negative") ? 0 : 1);
             Result r;
             r.header = {"angle"};
             r.values = {angle};
             float du = p.x - c.x, dv = p.y - c.y, radius = sqrtf(du * du + dv * dv);
             arcuv_f2 q;
             L.point_on_arc(angle, radius, &c, &q);
             r.picture.add(circle_layer(c, radius));
             r.picture.add(layer("centre", cli::colour::centre, {c}, false));
             r.picture.add(layer("p", cli::colour::input, {p}, false));
             r.picture.add(layer("after the arc", cli::colour::result, {q}, false));
             return r;
         }},
        {"point-on-arc", "point-on-arc ANGLE RADIUS CENTRE_U CENTRE_V",
         "The point at ANGLE radians and RADIUS from the centre.",
         {"point-on-arc 0 2 1 1", "3,1"}, Input::numbers, {}, {},
         [](arcuv::Library& L, const Options& o, const Chain&) {
             need_args(o, 4);
             float angle = number_arg(o, 0), radius = number_arg(o, 1);
             arcuv_f2 c = point_arg(o, 2), q;
             L.point_on_arc(angle, radius, &c, &q);
             Result r = points_result({q});
             r.picture.add(circle_layer(c, fabsf(radius)));
             r.picture.add(layer("centre", cli::colour::centre, {c}, false));
             r.picture.add(layer("point", cli::colour::result, {q}, false));
             return r;
         }},
        {"clockwise", "clockwise AU AV BU BV CU CV CENTRE_U CENTRE_V",
         "true when the polar angles of a, b and c about the centre rise in cyclic order.",
         {"clockwise 1 0 0 1 -1 0 0 0", "true"}, Input::numbers, {}, {},
         [](arcuv::Library& L, const Options& o, const Chain&) {
             need_args(o, 8);
             arcuv_f2 a = point_arg(o, 0), b = point_arg(o, 2),
                      c = point_arg(o, 4), z = point_arg(o, 6);
             Result r;
             r.header = {"clockwise"};
             r.text_value = L.clockwise(&a, &b, &c, &z) ? "true" : "false";
             r.picture.add(layer("centre", cli::colour::centre, {z}, false));
             r.picture.add(layer("a -> b -> c", cli::colour::result, {a, b, c}));
             return r;
         }},
        {"smooth", "smooth --weight W [--closed] [FILE]",
         "Slides the interior points of a chain along its own UV polyline to arc lengths that\n"
         "blend even spacing (W = 0) with spacing that follows the 3D edge lengths (W = 1).\n"
         "Input: CSV lines u,v,x,y,z (UV then 3D position), from FILE or standard input.\n"
         "--closed: the points are one closed loop, the first not repeated; it is smoothed\n"
         "along itself, closing edge included, and its first point stays where it is.",
         {"smooth --weight 1 examples/edge_loop.csv", "0.9,0.3206"}, Input::chain_with_positions,
         {"weight"}, {"closed"},
         [](arcuv::Library& L, const Options& o, Chain& c) {
             if (!o.has("weight")) fail(o.cmd + ": --weight W is required (0 = even spacing, 1 = follow 3D lengths)");
             float w = o.number(o.get("weight"), "--weight");
             if (!(w >= 0 && w <= 1))  // as circle-layout and grid-layout refuse it, in the grid's words
                 fail("--weight: " + cli::quote(o.get("weight")) + ": " +
                      arcuv::describe(arcuv::GridLayoutStatus::bad_weight));
             if (o.has("closed")) {
                 if (c.uv.size() + 1 > cli::kMaxPoints)
                     fail(o.cmd + ": more than " + std::to_string(cli::kMaxPoints - 1) + " points in a closed loop");
                 std::vector<arcuv_f2> out = smooth_closed(L, w, c);
                 Result r;
                 r.picture.add(loop_layer("input", cli::colour::input, c.uv));
                 r.picture.add(loop_layer("result", cli::colour::result, out));
                 r.header = {"u", "v"};
                 r.points = std::move(out);
                 return r;
             }
             return chain_result(c, smooth_points(L, w, c.uv, c.pos));
         }},
        {"straighten", "straighten [FILE] [--count N]",
         "Lays N points (default: as many as the chain has) evenly on the straight line from\n"
         "the chain's first point to its last.",
         {"straighten examples/nearly_straight.csv", "0.8831,0.6579"}, Input::chain, {"count"}, {},
         [](arcuv::Library& L, const Options& o, const Chain& c) {
             int32_t n = count_option(o, c.uv.size());
             std::vector<arcuv_f2> out(static_cast<size_t>(n));
             L.straighten(n, &c.uv.front(), &c.uv.back(), out.data());
             return chain_result(c, std::move(out));
         }},
        {"align", "align [FILE] [--count N]",
         "Like straighten, but first flattens the line onto the nearer axis through the\n"
         "midpoint of the chain's ends (a rise of exactly 1 per unit counts as vertical).",
         {"align examples/nearly_straight.csv", "0.8831,0.52195"}, Input::chain, {"count"}, {},
         [](arcuv::Library& L, const Options& o, const Chain& c) {
             int32_t n = count_option(o, c.uv.size());
             std::vector<arcuv_f2> out(static_cast<size_t>(n));
             arcuv_f2 a = c.uv.front();
             L.auto_align(n, &a, &c.uv.back(), out.data());
             return chain_result(c, std::move(out));
         }},
        {"propagate", "propagate --steps S --step K --ref U,V [FILE]",
         "Shifts the whole chain towards the reference point by K/S of the reference's distance\n"
         "from the chain's chord (first point to last); K = S lands the chord on the parallel\n"
         "through the reference. S = 0 gives inf (nan where the perpendicular is 0).",
         {"propagate --steps 4 --step 1 --ref 1,2 examples/nearly_straight.csv", "0.7807282,0.9467924"}, Input::chain,
         {"steps", "step", "ref"}, {},
         [](arcuv::Library& L, const Options& o, const Chain& c) {
             for (const char* k : {"steps", "step", "ref"})
                 if (!o.has(k)) fail(o.cmd + ": --" + k + " is required (see 'arcuv " + o.cmd + " --help')");
             int32_t steps = cli::need_int(o.get("steps"), "--steps"), step = cli::need_int(o.get("step"), "--step");
             std::vector<std::string> ref = cli::split(o.get("ref"), ',');
             if (ref.size() != 2) fail("--ref: " + cli::quote(o.get("ref")) + " is not a point U,V");
             arcuv_f2 r = {o.number(ref[0], "--ref"), o.number(ref[1], "--ref")};
             std::vector<arcuv_f2> out(c.uv.size());
             L.propagate(static_cast<int32_t>(c.uv.size()), steps, step, c.uv.data(), &r, out.data());
             Result res = chain_result(c, std::move(out));
             res.picture.add(layer("reference", cli::colour::centre, {r}, false));
             return res;
         }},
        {"arc-layout", "arc-layout [FILE]",
         "Lays the chain's points evenly on the circular arc through its first, middle and last\n"
         "points, keeping the two ends; the long way round when the middle point says so.\n"
         "Refused (exit status 1) when those three points have no circle; a chain of fewer than\n"
         "three points is bad input (exit status 2).",
         {"arc-layout examples/arc_points.csv", "0.8064,0.4571"}, Input::chain, {}, {},
         [](arcuv::Library& L, const Options& o, const Chain& c) {
             std::vector<arcuv_f2> out(c.uv.size());
             arcuv::ArcLayout how;
             arcuv::ArcLayoutStatus st =
                 arcuv::layout_on_arc(L, static_cast<int32_t>(c.uv.size()), c.uv.data(), out.data(), &how);
             if (st == arcuv::ArcLayoutStatus::too_few_points)
                 fail(o.cmd + ": " + arcuv::describe(st) + ", not " + std::to_string(c.uv.size()));
             if (st != arcuv::ArcLayoutStatus::ok) return no_result(o.cmd + ": " + arcuv::describe(st));
             cli::Layer laid = layer("on the arc", cli::colour::result, out);
             return laid_on_circle(std::move(out), layer("input", cli::colour::input, c.uv), how.circle,
                                   std::move(laid));
         }},
        {"circle-layout", "circle-layout [--weight W] [--radius R] [FILE]",
         "Lays a closed loop on its least-squares circle (or one of radius R about that\n"
         "circle's centre): the points are one loop in travel order, the first not repeated.\n"
         "The loop keeps its direction of travel and its first point its polar angle. With\n"
         "lines u,v,x,y,z the angles blend even spacing (W = 0, the default) with spacing\n"
         "that follows the 3D edge lengths, closing edge included (W = 1); with lines u,v\n"
         "they are even. Refused (exit status 1) when the points coincide or lie on one line,\n"
         "or the first lies on the centre; fewer than three points, W outside 0..1 and R < 0\n"
         "are bad input (exit status 2).",
         {"circle-layout --weight 1 examples/hole_loop.csv", "0.73866934,0.3802887"}, Input::chain_maybe_positions,
         {"weight", "radius"}, {},
         [](arcuv::Library& L, const Options& o, const Chain& c) {
             const float w = o.has("weight") ? o.number(o.get("weight"), "--weight") : 0.0f;
             const float radius = o.has("radius") ? o.number(o.get("radius"), "--radius") : 0.0f;
             std::vector<arcuv_f2> out(c.uv.size());
             arcuv::CircleLayout how;
             const arcuv::CircleLayoutStatus st =
                 arcuv::layout_on_circle(L, static_cast<int32_t>(c.uv.size()), c.uv.data(), out.data(),
                                         c.has_pos ? c.pos.data() : nullptr, w, radius, nullptr, &how);
             switch (st) {
             case arcuv::CircleLayoutStatus::too_few_points:
                 fail(o.cmd + ": " + arcuv::describe(st) + ", not " + std::to_string(c.uv.size()));
             case arcuv::CircleLayoutStatus::bad_weight:
                 fail("--weight: " + cli::quote(o.get("weight")) + ": " + arcuv::describe(st));
             case arcuv::CircleLayoutStatus::bad_radius:
                 fail("--radius: " + cli::quote(o.get("radius")) + ": " + arcuv::describe(st));
             default: break;
             }
             if (st != arcuv::CircleLayoutStatus::ok) return no_result(o.cmd + ": " + arcuv::describe(st));
             cli::Layer laid = loop_layer("on the circle", cli::colour::result, out);
             return laid_on_circle(std::move(out), loop_layer("input", cli::colour::input, c.uv), how.circle,
                                   std::move(laid));
         }},
        {"grid-layout", "grid-layout [--weight W] [--orient axes|island] [--follow] [--quiet] [--output-dir DIR | --in-place] [FILE.obj...]",
         "Lays each island of a Wavefront OBJ's quads (faces joined through shared vt indexes)\n"
         "on a rectangular grid: every row of edges one straight line, every column another,\n"
         "columns and rows spaced by blending even spacing (W = 0) with the mean 3D length of\n"
         "the edges crossing them (W = 1, the default), each island keeping its UV area and\n"
         "centroid. --orient axes (the default) lays rows along u; island, along the island's\n"
         "mean row direction. Faces that are not quads keep their own vts, and are counted; an\n"
         "island whose grid would flip one, moving the corners it shares, is refused.\n"
         "--follow lays the faces that are not quads round each grid (8 rings of faces out\n"
         "from it, through shared vts) out again to follow their 3D shape, holding the grids,\n"
         "every vt a face beyond them uses, the mesh's UV border and every vt whose corners\n"
         "lie at two 3D positions; a face naming a vt twice or flat in 3D is not followed.\n"
         "Where a face would flip or fold even when followed, its region is grown (up to 64\n"
         "rings), then left as the grids moved it, named by its line, and checked as without\n"
         "--follow. Followed again, the file keeps its bytes.\n"
         "The OBJ is written back with only the moved vt lines changed; what each island got\n"
         "goes to standard error (with --quiet only the summary). An island with a pole, closed\n"
         "round on itself (a cylinder with no seam), twisted, or with coincident UVs is refused\n"
         "and left alone: the file is written with the rest laid (exit status 3); when no\n"
         "island can be laid nothing is written (exit status 1). A valid OBJ with no quad\n"
         "with UVs has nothing to lay: it is written unchanged (exit status 0). Bad OBJ input\n"
         "is exit status 2, nothing written.\n"
         "Several files: --output-dir DIR writes each under its own name in DIR, --in-place\n"
         "over itself; each is written on its own, a bad one does not stop the rest, and the\n"
         "exit status is the worst of them (2, then 1, then 3).",
         {"grid-layout examples/bent_strip.obj", "f 25/25/1 28/28/1 26/26/1"},
         Input::mesh, {"weight", "orient", "output-dir"}, {"in-place", "quiet", "follow"},
         [](arcuv::Library&, const Options& o, const Chain&) { return grid_layout_command(o); },
         {"--hex", "--allow-nonfinite"}},
    };
}

// Writes the CSV of a result to out, a block at a time; false on a write error (errno
// says which).
inline bool write_csv(FILE* out, const Result& r, bool hex) {
    std::string head;
    // Commas go between the names only, so {"u", "v"} becomes 'u,v'.
    for (size_t i = 0; i < r.header.size(); ++i) head += (i ? "," : "") + r.header[i];
    head += "\n";
    if (!r.text_value.empty()) head += r.text_value + "\n";
    if (fwrite(head.data(), 1, head.size(), out) != head.size()) return false;
    // The header and the word have already been written together, so no block is needed.
    if (!r.text_value.empty()) return true;
    std::vector<char> block(size_t(1) << 16);
    char* p = block.data();
    // One row is at most two floats, a comma and a newline. While p is not past this mark a whole
    // row fits, so the rows below write without checking, provided write_float stays within
    // kFloatChars. A change to the row's shape must change this sum too.
    char* const full = block.data() + block.size() - 2 * cli::kFloatChars - 2;  // room for one more row
    // Writes what the block holds and rewinds p. The length is taken before the rewind, which
    // would make it 0. An empty block succeeds, since fwrite of 0 bytes returns 0.
    auto flush = [&]() {
        size_t n = static_cast<size_t>(p - block.data());
        p = block.data();
        return fwrite(block.data(), 1, n, out) == n;
    };
    if (!r.values.empty()) {
        for (size_t i = 0; i < r.values.size(); ++i) {
            if (i) *p++ = ',';
            p = cli::write_float(p, r.values[i], hex);
            // This row can have any number of values, so the room is checked after each one; what
            // is left always takes the next comma and float, or the newline.
            if (p > full && !flush()) return false;
        }
        *p++ = '\n';
    }
    for (const arcuv_f2& q : r.points) {
        p = cli::write_float(p, q.x, hex);
        *p++ = ',';
        p = cli::write_float(p, q.y, hex);
        *p++ = '\n';
        if (p > full && !flush()) return false;
    }
    // The last, partly filled block. True means that stdio took the bytes; it may still buffer
    // them, so the caller learns of a late error from fflush or fclose.
    return flush();
}

// What the command line asks for.
struct Request {
    // Points into the command vector given to parse_arguments, and stays null when no command was
    // named, as in 'arcuv --help'.
    const Command* cmd = nullptr;
    Options options;
    bool help = false, version = false;
};

// The options every command takes, in the order the help lists them: this one table
// drives the parser, the usage lines and the help.
struct GlobalOption {
    // A setting may appear once, a request may be repeated without harm, and end_of_options has no
    // apply to call.
    enum Kind { setting, request, end_of_options };
    const char* name;   // as typed: "--lib", "-o"
    const char* alias;  // another spelling, or nullptr
    const char* value;  // the name of its value in the help ("PATH"), nullptr for a flag
    Kind kind;          // a setting is given at most once and shown in the usage lines
    const char* help;   // its lines in the help, '\n' between them
    // Null for '--', so the parser must look at kind before it calls this. A plain function
    // pointer is enough because the handlers capture nothing and write only to the Request.
    void (*apply)(Request&, const std::string& value);
};

inline const std::vector<GlobalOption>& global_options() {
    // Built on the first call and kept for the life of the program, so pointers to its rows stay
    // valid.
    static const std::vector<GlobalOption> table = {
        {"--lib", nullptr, "PATH", GlobalOption::setting,
         "the arcuv library to load (default: the one beside this program, or\n"
         "in the library folder of its install); it must be of this program's\n"
         "platform and bitness",
         [](Request& r, const std::string& v) { r.options.lib = v; }},
        {"--hex", nullptr, nullptr, GlobalOption::setting,
         "print every float as its IEEE bits (0x3f800000) instead of as a decimal;\n"
         "an input of 0x and eight hex digits is read as such bits",
         [](Request& r, const std::string&) { r.options.hex = true; }},
        {"-o", nullptr, "FILE", GlobalOption::setting,
         "write the CSV result to FILE (atomically) instead of standard output",
         [](Request& r, const std::string& v) { r.options.out = v; }},
        {"--svg", nullptr, "FILE", GlobalOption::setting, "also draw the input and the result, with axes in UV units",
         [](Request& r, const std::string& v) { r.options.svg = v; }},
        {"--allow-nonfinite", nullptr, nullptr, GlobalOption::setting,
         "accept nan, inf and out-of-range numbers and give them to the library",
         [](Request& r, const std::string&) { r.options.allow_nonfinite = true; }},
        {"--version", nullptr, nullptr, GlobalOption::request, "print the version, and the library's path and version",
         [](Request& r, const std::string&) { r.version = true; }},
        {"--help", "-h", nullptr, GlobalOption::request,
         "print this help; after a command, that command's help and example",
         [](Request& r, const std::string&) { r.help = true; }},
        {"--", nullptr, nullptr, GlobalOption::end_of_options,
         "end of options: what follows is positional (a file named -x.csv)", nullptr},
    };
    return table;
}

inline bool unused_by(const Command* cmd, const std::string& setting) {
    if (cmd)
        for (const std::string& u : cmd->unused_settings)
            if (u == setting) return true;
    return false;
}

// "[--lib PATH] [--hex] ...": the settings, as every usage line shows them (a command's
// own, those it uses).
inline std::string usage_options(const Command* cmd = nullptr) {
    std::string s;
    for (const GlobalOption& g : global_options()) {
        if (g.kind != GlobalOption::setting || unused_by(cmd, g.name)) continue;
        s += std::string(s.empty() ? "" : " ") + "[" + g.name + (g.value ? std::string(" ") + g.value : "") + "]";
    }
    return s;
}

inline std::string global_help() {
    std::string s = "usage: arcuv " + usage_options() + " COMMAND [ARGS...]\n"
                    "\n"
                    "Runs one export of an arcuv library on the numbers or chain you give it.\n"
                    "\n"
                    "options:\n";
    const size_t column = 21;  // where every option's description starts
    for (const GlobalOption& g : global_options()) {
        std::string head = std::string("  ") + g.name + (g.alias ? std::string(", ") + g.alias : "") +
                           (g.value ? std::string(" ") + g.value : "");
        head += std::string(head.size() + 2 > column ? 2 : column - head.size(), ' ');
        std::string text = g.help;
        for (size_t at = text.find('\n'); at != std::string::npos; at = text.find('\n', at + 1))
            text.insert(at + 1, column, ' ');
        s += head + text + "\n";
    }
    return s + "\n"
               "Chains are CSV, one point per line: u,v (or u,v,x,y,z where 3D positions are needed);\n"
               "blank lines are allowed, and a first line with no number in it is a header.\n"
               "FILE '-' or no FILE reads standard input.\n"
               "Results are CSV, each float the shortest decimal that reads back to its exact\n"
               "bits (0.9, not 0.899999976), so outputs chain exactly; nan, inf and -inf as such.\n"
               "\n"
               "Exit status, the same for every command:\n"
               "  0    done\n"
               "  1    no result, nothing written (no circle through the points; no island laid)\n"
               "  2    bad input or usage, nothing written\n"
               "  3    written, but some islands were refused (grid-layout)\n"
               "  128+N  stopped by signal N (2 Ctrl+C, 15 kill, 1 hang-up), nothing written\n"
               "\n"
               "commands:\n";
}

inline void print_help(const Command* cmd, const std::vector<Command>& cmds) {
    if (cmd) {
        printf("usage: arcuv %s %s\n\n%s\nExample: arcuv %s\n  -> %s\n", usage_options(cmd).c_str(), cmd->synopsis,
               cmd->help, cmd->example.args, cmd->example.shows);
        return;
    }
    fputs(global_help().c_str(), stdout);
    for (auto& c : cmds) printf("  %s\n", c.synopsis);
    printf("\n'arcuv COMMAND --help' explains a command, with an example.\n");
}

// Anything but not_a_number counts, so a number that parse_float finds fault with in some other
// way is still treated as an argument. The handler can then explain what is wrong with it, where
// the parser would only say 'unknown option'.
inline bool looks_like_number(const std::string& a) {
    float ignored;
    return cli::parse_float(a, &ignored) != cli::Parsed::not_a_number;
}

// Parses the arguments against the command table: global options anywhere, the command,
// its own options and positional arguments; "--" ends options; a negative number is an
// argument, not an option; an option given twice, or unknown, is an error.
inline Request parse_arguments(const std::vector<Command>& cmds, const std::vector<std::string>& argv) {
    Request req;
    Options& o = req.options;
    const Command*& cmd = req.cmd;
    bool options_done = false;
    std::vector<std::string> seen;
    auto once = [&](const std::string& opt) {
        for (auto& s : seen)
            if (s == opt) fail(opt + " is given twice; give it once");
        seen.push_back(opt);
    };
    for (size_t i = 0; i < argv.size(); ++i) {
        const std::string& a = argv[i];
        auto value = [&](const std::string& opt) -> std::string {
            if (i + 1 >= argv.size()) fail(opt + " needs a value (see 'arcuv --help')");
            return argv[++i];
        };
        bool option = !options_done && a.size() > 1 && a[0] == '-' && !looks_like_number(a);
        if (!option) {
            if (!cmd && !options_done) {
                for (auto& c : cmds)
                    if (a == c.name) cmd = &c, o.cmd = c.name;
                if (!cmd) fail("unknown command " + cli::quote(a) + " (see 'arcuv --help' for the list)");
            } else if (!cmd) {
                fail("the command comes before '--' (see 'arcuv --help')");
            } else {
                o.args.push_back(a);
            }
            continue;
        }
        const GlobalOption* global = nullptr;
        for (const GlobalOption& g : global_options())
            if (a == g.name || (g.alias && a == g.alias)) global = &g;
        if (global && global->kind == GlobalOption::end_of_options) {
            options_done = true;
        } else if (global) {
            if (global->kind == GlobalOption::setting) once(a);
            global->apply(req, global->value ? value(a) : std::string());
        } else {
            std::string k = a.compare(0, 2, "--") == 0 ? a.substr(2) : "";
            bool known = false;
            if (cmd) {
                for (auto& v : cmd->value_options)
                    if (v == k) once(a), o.named.emplace_back(k, value(a)), known = true;
                for (auto& f : cmd->flag_options)
                    if (f == k) once(a), o.named.emplace_back(k, ""), known = true;
            }
            if (!known)
                fail("unknown option " + cli::quote(a) +
                     (cmd ? " (see 'arcuv " + std::string(cmd->name) + " --help')" : std::string(" (see 'arcuv --help')")));
        }
    }
    if (cmd)
        for (const std::string& opt : seen)
            if (unused_by(cmd, opt))
                fail(std::string(cmd->name) + " does not take " + opt + "\nusage: arcuv " + usage_options(cmd) + " " +
                     cmd->synopsis);
    // An empty name is no file: without this, -o '' would quietly mean standard output.
    for (const auto& named : {std::make_pair("-o", &o.out), std::make_pair("--svg", &o.svg),
                              std::make_pair("--lib", &o.lib)})
        for (const std::string& opt : seen)
            if (opt == named.first && named.second->empty())
                fail(opt + ": an empty file name; name a file" + (opt == std::string("-o") ? " (or - for standard output)" : ""));
    if (o.has("output-dir") && o.get("output-dir").empty()) fail("--output-dir: an empty folder name; name a folder");
    return req;
}

}  // namespace cli
