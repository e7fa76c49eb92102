// arcuv: a command-line host for every export of the arcuv library. It loads a built
// library at run time, exactly as a host does, and prints what the binary computes.
#include <math.h>
#include <stdio.h>
#include <string.h>

#include <functional>
#include <string>
#include <vector>

#include "arcuv_arc_layout.hpp"
#include "arcuv_loader.hpp"
#include "io.hpp"
#include "svg.hpp"

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#endif

namespace {

using cli::fail;

struct Options {
    std::string lib, out, svg;
    bool hex = false;
    std::vector<std::string> args;                  // positional, after the command
    std::vector<std::pair<std::string, std::string>> named;  // --weight 0.5 and the like
    bool has(const std::string& k) const {
        for (auto& p : named)
            if (p.first == k) return true;
        return false;
    }
    std::string get(const std::string& k) const {
        for (auto& p : named)
            if (p.first == k) return p.second;
        return "";
    }
};

struct Command {
    const char* name;
    const char* synopsis;
    const char* help;
    std::vector<std::string> value_options;  // options that take a value
    std::vector<std::string> flag_options;
    std::function<int(arcuv::Library&, const Options&)> run;
};

std::string fmt(float v, const Options& o) { return cli::format_float(v, o.hex); }

std::string chain_csv(const std::vector<arcuv_f2>& pts, const Options& o) {
    std::string s = "u,v\n";
    for (const arcuv_f2& p : pts) s += fmt(p.x, o) + "," + fmt(p.y, o) + "\n";
    return s;
}

void need_args(const Options& o, size_t n, const char* cmd) {
    if (o.args.size() != n)
        fail(std::string(cmd) + ": expected " + std::to_string(n) + " numbers, found " +
             std::to_string(o.args.size()) + " (see 'arcuv " + cmd + " --help')");
}

arcuv_f2 point_arg(const Options& o, size_t i, const char* what) {
    return {cli::need_float(o.args[i], what), cli::need_float(o.args[i + 1], what)};
}

std::string input_path(const Options& o, const char* cmd) {
    if (o.args.size() > 1) fail(std::string(cmd) + ": expected at most one input file, found " + std::to_string(o.args.size()));
    return o.args.empty() ? "-" : o.args[0];
}

void maybe_svg(const Options& o, const cli::Picture& pic, const std::string& title) {
    if (!o.svg.empty()) cli::write_output(o.svg, pic.render(title));
}

cli::Layer layer(const char* label, const char* color, std::vector<arcuv_f2> pts, bool line = true) {
    cli::Layer l;
    l.label = label;
    l.color = color;
    l.points = std::move(pts);
    l.line = line;
    return l;
}

cli::Layer circle_layer(arcuv_f2 centre, float radius) {
    cli::Layer l = layer("circle", "#e08a00", {centre});
    l.radius = radius;
    l.dashed = true;
    return l;
}

std::string title_of(const char* cmd, const Options& o) {
    std::string t = std::string("arcuv ") + cmd;
    for (auto& p : o.named) t += " --" + p.first + (p.second.empty() ? "" : " " + p.second);
    return t;
}

int run_chain(const Options& o, const char* cmd,
              const std::function<std::vector<arcuv_f2>(const cli::Chain&)>& apply) {
    cli::Chain chain = cli::read_chain(input_path(o, cmd), strcmp(cmd, "smooth") == 0);
    std::vector<arcuv_f2> out = apply(chain);
    cli::write_output(o.out, chain_csv(out, o));
    cli::Picture pic;
    pic.add(layer("input", "#9a9a9a", chain.uv));
    pic.add(layer("result", "#1f6fd1", out));
    maybe_svg(o, pic, title_of(cmd, o));
    return 0;
}

int32_t count_option(const Options& o, size_t chain_size) {
    if (!o.has("count")) return static_cast<int32_t>(chain_size);
    int32_t n = cli::need_int(o.get("count"), "--count");
    if (n < 0) fail("--count: '" + o.get("count") + "' must be 0 or more");
    return n;
}

std::vector<Command> commands() {
    return {
        {"circle", "circle U1 V1 U2 V2 U3 V3",
         "The circle through three points: prints its centre and radius.\n"
         "Refused (exit status 1) when the points share one v, are collinear or nearly so\n"
         "(inverse slopes du/dv closer than 0.002), or coincide.\n"
         "Example: arcuv circle 0 1 1 2 2 1      -> 1,1,1",
         {}, {},
         [](arcuv::Library& L, const Options& o) {
             need_args(o, 6, "circle");
             arcuv_f2 p1 = point_arg(o, 0, "circle"), p2 = point_arg(o, 2, "circle"), p3 = point_arg(o, 4, "circle");
             arcuv_f3 c;
             if (!L.circle(&p1, &p2, &p3, &c)) {
                 fprintf(stderr, "arcuv: circle: no circle through these points (they share one v, are collinear or "
                                 "nearly so, or coincide)\n");
                 return 1;
             }
             cli::write_output(o.out, "centre_u,centre_v,radius\n" + fmt(c.x, o) + "," + fmt(c.y, o) + "," + fmt(c.z, o) + "\n");
             cli::Picture pic;
             pic.add(layer("points", "#222222", {p1, p2, p3}, false));
             pic.add(circle_layer({c.x, c.y}, c.z));
             pic.add(layer("centre", "#d12f1f", {{c.x, c.y}}, false));
             maybe_svg(o, pic, "arcuv circle");
             return 0;
         }},
        {"angle", "angle U1 V1 U2 V2 VERTEX_U VERTEX_V",
         "The angle p1-vertex-p2 in radians, in [0, pi], by the law of cosines.\n"
         "A vertex on p1 or p2 gives nan.\n"
         "Example: arcuv angle 1 0 0 1 0 0      -> 1.57079625",
         {}, {},
         [](arcuv::Library& L, const Options& o) {
             need_args(o, 6, "angle");
             arcuv_f2 p1 = point_arg(o, 0, "angle"), p2 = point_arg(o, 2, "angle"), v = point_arg(o, 4, "angle");
             cli::write_output(o.out, "angle\n" + fmt(L.vertex_angle(&p1, &p2, &v), o) + "\n");
             cli::Picture pic;
             pic.add(layer("p1 - vertex - p2", "#1f6fd1", {p1, v, p2}));
             maybe_svg(o, pic, "arcuv angle");
             return 0;
         }},
        {"add-arc", "add-arc PU PV CENTRE_U CENTRE_V ARC [--negative]",
         "The polar angle of p about the centre plus ARC radians (minus with --negative),\n"
         "folded with 6.2831 and 12.5662 as the library folds it: negative results stay negative.\n"
         "Example: arcuv add-arc 1 0 0 0 1      -> 0.99999994",
         {}, {"negative"},
         [](arcuv::Library& L, const Options& o) {
             need_args(o, 5, "add-arc");
             arcuv_f2 p = point_arg(o, 0, "add-arc"), c = point_arg(o, 2, "add-arc");
             float arc = cli::need_float(o.args[4], "add-arc");
             float r = L.add_arc(&p, &c, arc, o.has("negative") ? 0 : 1);
             cli::write_output(o.out, "angle\n" + fmt(r, o) + "\n");
             float du = p.x - c.x, dv = p.y - c.y, radius = sqrtf(du * du + dv * dv);
             arcuv_f2 q;
             L.point_on_arc(r, radius, &c, &q);
             cli::Picture pic;
             pic.add(circle_layer(c, radius));
             pic.add(layer("centre", "#d12f1f", {c}, false));
             pic.add(layer("p", "#9a9a9a", {p}, false));
             pic.add(layer("after the arc", "#1f6fd1", {q}, false));
             maybe_svg(o, pic, title_of("add-arc", o));
             return 0;
         }},
        {"point-on-arc", "point-on-arc ANGLE RADIUS CENTRE_U CENTRE_V",
         "The point at ANGLE radians and RADIUS from the centre.\n"
         "Example: arcuv point-on-arc 0.5 2 1 1  -> 2.75516534,1.95885098",
         {}, {},
         [](arcuv::Library& L, const Options& o) {
             need_args(o, 4, "point-on-arc");
             float angle = cli::need_float(o.args[0], "point-on-arc"), radius = cli::need_float(o.args[1], "point-on-arc");
             arcuv_f2 c = point_arg(o, 2, "point-on-arc"), q;
             L.point_on_arc(angle, radius, &c, &q);
             cli::write_output(o.out, "u,v\n" + fmt(q.x, o) + "," + fmt(q.y, o) + "\n");
             cli::Picture pic;
             pic.add(circle_layer(c, fabsf(radius)));
             pic.add(layer("centre", "#d12f1f", {c}, false));
             pic.add(layer("point", "#1f6fd1", {q}, false));
             maybe_svg(o, pic, "arcuv point-on-arc");
             return 0;
         }},
        {"clockwise", "clockwise AU AV BU BV CU CV CENTRE_U CENTRE_V",
         "true when the polar angles of a, b and c about the centre rise in cyclic order.\n"
         "Example: arcuv clockwise 1 0 0 1 -1 0 0 0  -> true",
         {}, {},
         [](arcuv::Library& L, const Options& o) {
             need_args(o, 8, "clockwise");
             arcuv_f2 a = point_arg(o, 0, "clockwise"), b = point_arg(o, 2, "clockwise"),
                      c = point_arg(o, 4, "clockwise"), z = point_arg(o, 6, "clockwise");
             bool r = L.clockwise(&a, &b, &c, &z) != 0;
             cli::write_output(o.out, std::string("clockwise\n") + (r ? "true" : "false") + "\n");
             cli::Picture pic;
             pic.add(layer("centre", "#d12f1f", {z}, false));
             pic.add(layer("a -> b -> c", "#1f6fd1", {a, b, c}));
             maybe_svg(o, pic, "arcuv clockwise");
             return 0;
         }},
        {"smooth", "smooth --weight W [FILE]",
         "Slides the interior points of a chain along its own UV polyline to arc lengths that\n"
         "blend even spacing (W = 0) with spacing that follows the 3D edge lengths (W = 1).\n"
         "Input: CSV lines u,v,x,y,z (UV then 3D position), from FILE or standard input.\n"
         "Example: arcuv smooth --weight 1 examples/edge_loop.csv",
         {"weight"}, {},
         [](arcuv::Library& L, const Options& o) {
             if (!o.has("weight")) fail("smooth: --weight W is required (0 = even spacing, 1 = follow 3D lengths)");
             float w = cli::need_float(o.get("weight"), "--weight");
             return run_chain(o, "smooth", [&](const cli::Chain& c) {
                 int32_t n = static_cast<int32_t>(c.uv.size());
                 std::vector<float> cum3d(c.uv.size(), 0.0f), seg2d(c.uv.size()), cum2d(c.uv.size());
                 std::vector<arcuv_f2> out(c.uv.size());
                 L.smooth(n, w, cum3d.data(), c.pos.data(), seg2d.data(), cum2d.data(), c.uv.data(), out.data());
                 return out;
             });
         }},
        {"straighten", "straighten [FILE] [--count N]",
         "Lays N points (default: as many as the chain has) evenly on the straight line from\n"
         "the chain's first point to its last.\n"
         "Example: arcuv straighten examples/nearly_straight.csv",
         {"count"}, {},
         [](arcuv::Library& L, const Options& o) {
             return run_chain(o, "straighten", [&](const cli::Chain& c) {
                 int32_t n = count_option(o, c.uv.size());
                 std::vector<arcuv_f2> out(static_cast<size_t>(n));
                 L.straighten(n, &c.uv.front(), &c.uv.back(), out.data());
                 return out;
             });
         }},
        {"align", "align [FILE] [--count N]",
         "Like straighten, but first flattens the line onto the nearer axis through the\n"
         "midpoint of the chain's ends (a rise of exactly 1 per unit counts as vertical).\n"
         "Example: arcuv align examples/nearly_straight.csv",
         {"count"}, {},
         [](arcuv::Library& L, const Options& o) {
             return run_chain(o, "align", [&](const cli::Chain& c) {
                 int32_t n = count_option(o, c.uv.size());
                 std::vector<arcuv_f2> out(static_cast<size_t>(n));
                 arcuv_f2 a = c.uv.front();
                 L.auto_align(n, &a, &c.uv.back(), out.data());
                 return out;
             });
         }},
        {"propagate", "propagate --steps S --step K --ref U,V [FILE]",
         "Shifts the whole chain towards the reference point by K/S of the reference's distance\n"
         "from the chain's chord (first point to last); K = S lands the chord on the parallel\n"
         "through the reference.\n"
         "Example: arcuv propagate --steps 4 --step 1 --ref 1,2 examples/nearly_straight.csv",
         {"steps", "step", "ref"}, {},
         [](arcuv::Library& L, const Options& o) {
             for (const char* k : {"steps", "step", "ref"})
                 if (!o.has(k)) fail(std::string("propagate: --") + k + " is required (see 'arcuv propagate --help')");
             int32_t steps = cli::need_int(o.get("steps"), "--steps"), step = cli::need_int(o.get("step"), "--step");
             std::vector<std::string> ref = cli::split(o.get("ref"), ',');
             if (ref.size() != 2) fail("--ref: '" + o.get("ref") + "' is not a point U,V");
             arcuv_f2 r = {cli::need_float(ref[0], "--ref"), cli::need_float(ref[1], "--ref")};
             return run_chain(o, "propagate", [&](const cli::Chain& c) {
                 std::vector<arcuv_f2> out(c.uv.size());
                 L.propagate(static_cast<int32_t>(c.uv.size()), steps, step, c.uv.data(), &r, out.data());
                 return out;
             });
         }},
        {"arc-layout", "arc-layout [FILE]",
         "Lays the chain's points evenly on the circular arc through its first, middle and last\n"
         "points, keeping the two ends; the long way round when the middle point says so.\n"
         "Refused (exit status 1) when those three points have no circle.\n"
         "Example: arcuv arc-layout examples/arc_points.csv --svg arc.svg",
         {}, {},
         [](arcuv::Library& L, const Options& o) {
             cli::Chain chain = cli::read_chain(input_path(o, "arc-layout"), false);
             std::vector<arcuv_f2> out(chain.uv.size());
             arcuv::ArcLayout how;
             arcuv::ArcLayoutStatus st =
                 arcuv::layout_on_arc(L, static_cast<int32_t>(chain.uv.size()), chain.uv.data(), out.data(), &how);
             if (st != arcuv::ArcLayoutStatus::ok) {
                 fprintf(stderr, "arcuv: arc-layout: %s\n", arcuv::describe(st));
                 return 1;
             }
             cli::write_output(o.out, chain_csv(out, o));
             cli::Picture pic;
             pic.add(layer("input", "#9a9a9a", chain.uv));
             pic.add(circle_layer({how.circle.x, how.circle.y}, how.circle.z));
             pic.add(layer("centre", "#d12f1f", {{how.circle.x, how.circle.y}}, false));
             pic.add(layer("on the arc", "#1f6fd1", out));
             maybe_svg(o, pic, "arcuv arc-layout");
             return 0;
         }},
    };
}

const char* kGlobalHelp =
    "usage: arcuv [--lib PATH] [--hex] [-o FILE] [--svg FILE] COMMAND [ARGS...]\n"
    "\n"
    "Runs one export of an arcuv library on the numbers or chain you give it.\n"
    "\n"
    "options:\n"
    "  --lib PATH   the arcuv library to load (default: the one next to this program)\n"
    "  --hex        print every float as its exact IEEE bits (0x3f800000) instead of %.9g\n"
    "  -o FILE      write the CSV result to FILE (atomically) instead of standard output\n"
    "  --svg FILE   also draw the input and the result, with axes in UV units\n"
    "  --version    print the version\n"
    "\n"
    "Chains are CSV, one point per line: u,v (or u,v,x,y,z where 3D positions are needed);\n"
    "a header line and blank lines are allowed. FILE '-' or no FILE reads standard input.\n"
    "Exit status: 0 done, 1 no result (no circle through the points), 2 bad input.\n"
    "\n"
    "commands:\n";

// The library of this program's own build: the file beside the executable, or in the
// library folder of an installed tree (ARCUV_LIBDIR_FROM_BIN, from bin/).
std::string default_library() {
#ifdef _WIN32
    const char* name = sizeof(void*) == 8 ? "arcuv64.dll" : "arcuv32.dll";
    wchar_t buf[MAX_PATH];
    DWORD len = GetModuleFileNameW(nullptr, buf, MAX_PATH);
    std::wstring self(buf, len);
    std::wstring dir = self.substr(0, self.find_last_of(L"\\/") + 1);
    int n = WideCharToMultiByte(CP_UTF8, 0, dir.c_str(), -1, nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<size_t>(n > 0 ? n - 1 : 0), '\0');
    if (n > 1) WideCharToMultiByte(CP_UTF8, 0, dir.c_str(), -1, &out[0], n, nullptr, nullptr);
    return out + name;
#else
    const char* name = sizeof(void*) == 8 ? "libarcuv64.so" : "libarcuv32.so";
    char buf[4096];
    ssize_t len = readlink("/proc/self/exe", buf, sizeof buf - 1);
    std::string self = len > 0 ? std::string(buf, static_cast<size_t>(len)) : std::string("./arcuv");
    std::string dir = self.substr(0, self.find_last_of('/') + 1);
    std::string installed = dir + ARCUV_LIBDIR_FROM_BIN + name;
    if (access((dir + name).c_str(), F_OK) != 0 && access(installed.c_str(), F_OK) == 0) return installed;
    return dir + name;
#endif
}

int main_inner(int argc, char** argv) {
    std::vector<Command> cmds = commands();
    Options o;
    const Command* cmd = nullptr;
    bool want_help = false;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        auto value = [&](const std::string& opt) -> std::string {
            if (i + 1 >= argc) fail(opt + " needs a value (see 'arcuv --help')");
            return argv[++i];
        };
        if (a == "--help" || a == "-h") {
            want_help = true;
        } else if (a == "--version") {
            printf("arcuv %s\n", ARCUV_VERSION_STRING);
            return 0;
        } else if (a == "--lib") {
            o.lib = value(a);
        } else if (a == "--hex") {
            o.hex = true;
        } else if (a == "-o") {
            o.out = value(a);
        } else if (a == "--svg") {
            o.svg = value(a);
        } else if (a.size() > 2 && a.compare(0, 2, "--") == 0 && cmd) {
            std::string k = a.substr(2);
            bool known = false;
            for (auto& v : cmd->value_options)
                if (v == k) o.named.emplace_back(k, value(a)), known = true;
            for (auto& f : cmd->flag_options)
                if (f == k) o.named.emplace_back(k, ""), known = true;
            if (!known) fail(std::string(cmd->name) + ": unknown option " + a + " (see 'arcuv " + cmd->name + " --help')");
        } else if (!cmd && a.size() > 1 && a[0] == '-' && !(a[1] >= '0' && a[1] <= '9') && a[1] != '.') {
            fail("unknown option " + a + " (see 'arcuv --help')");
        } else if (!cmd) {
            for (auto& c : cmds)
                if (a == c.name) cmd = &c;
            if (!cmd) fail("unknown command '" + a + "' (see 'arcuv --help' for the list)");
        } else {
            o.args.push_back(a);
        }
    }
    if (want_help || !cmd) {
        if (cmd) {
            printf("usage: arcuv [--lib PATH] [--hex] [-o FILE] [--svg FILE] %s\n\n%s\n", cmd->synopsis, cmd->help);
        } else {
            fputs(kGlobalHelp, stdout);
            for (auto& c : cmds) printf("  %s\n", c.synopsis);
            printf("\n'arcuv COMMAND --help' explains a command, with an example.\n");
        }
        return want_help ? 0 : 2;
    }
    if (o.lib.empty()) o.lib = default_library();
    arcuv::Library lib;
    std::string error;
    if (!lib.open(o.lib.c_str(), &error)) fail(error);
    return cmd->run(lib, o);
}

}  // namespace

int main(int argc, char** argv) {
#ifdef _WIN32
    // The same bytes on every platform: LF line ends, no text-mode translation.
    _setmode(_fileno(stdout), _O_BINARY);
    _setmode(_fileno(stderr), _O_BINARY);
#endif
    try {
        return main_inner(argc, argv);
    } catch (const cli::UsageError& e) {
        fprintf(stderr, "arcuv: %s\n", e.message.c_str());
        return 2;
    }
}
