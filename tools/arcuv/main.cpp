// arcuv: a command-line host for every export of the arcuv library. It loads a built
// library at run time, exactly as a host does, and prints what the binary computes.
#include <math.h>
#include <stdio.h>

#include <string>
#include <vector>

#include "commands.hpp"

namespace {

using namespace cli;

// Several OBJ files in one call, each written on its own (into --output-dir under its
// own name, or over itself with --in-place) through the same atomic writer: one file's
// failure is reported and the rest go on; a summary at the end, and the worst status.
int run_batch(const Options& o) {
    if (o.has("output-dir") && o.has("in-place")) fail(o.cmd + ": give --output-dir DIR or --in-place, not both");
    if (!o.out.empty() || !o.svg.empty())
        fail(o.cmd + ": -o and --svg name one output; with " + (o.has("in-place") ? "--in-place" : "--output-dir") +
             " each file is written on its own");
    if (o.args.empty()) fail(o.cmd + ": no files given; name the OBJ files to lay");
    const std::string dir = o.get("output-dir");
    if (!dir.empty() && cli::kind_of(dir) != cli::Kind::directory)
        fail("--output-dir: " + dir + (cli::kind_of(dir) == cli::Kind::missing ? ": no such folder; make it first"
                                                                               : ": is not a folder"));
    // Every target is known, and checked, before any file is read.
    std::vector<std::string> targets;
    for (const std::string& path : o.args) {
        if (path == "-") fail(o.cmd + ": standard input cannot be one of several files; name the file");
        if (dir.empty()) {
            targets.push_back(path);
            continue;
        }
        const size_t slash = path.find_last_of(cli::kPathSeparators);
        const std::string target = dir + "/" + (slash == std::string::npos ? path : path.substr(slash + 1));
        for (size_t k = 0; k < targets.size(); ++k)
            if (targets[k] == target)
                fail(o.cmd + ": " + o.args[k] + " and " + path + " would both be written to " + target +
                     "; give files of different names, or lay them in two calls");
        if (cli::same_file(path, target))
            fail(o.cmd + ": " + path + " is in --output-dir itself; use --in-place to write over it");
        targets.push_back(target);
    }
    const GridSettings settings = grid_settings(o);
    const bool quiet = o.has("quiet");
    cli::Progress progress;
    size_t counts[4] = {0, 0, 0, 0}, unchanged = 0;  // by severity
    int worst = kDone;
    for (size_t k = 0; k < o.args.size(); ++k) {
        const std::string& path = o.args[k];
        const std::string shown = o.cmd + ": " + std::to_string(k + 1) + " of " + std::to_string(o.args.size()) + ": " +
                                  path + ": ";
        int status;
        std::string notes, summary;
        try {
            Result r = grid_layout_file(settings, path, o.cmd + ": " + path + ": ", progress, shown);
            status = r.status;
            notes = r.notes;
            if (r.status == kNoResult) {
                summary = "arcuv: " + r.why_none + "\n";
            } else {
                summary = r.summary;
                if (r.unchanged) ++unchanged;
                // With --in-place a file with nothing to lay is left alone, not rewritten.
                if (!(r.unchanged && o.has("in-place"))) {
                    progress.show(shown + "writing " + targets[k]);
                    cli::Pending file(targets[k], r.document);
                    file.commit();
                }
            }
        } catch (const cli::UsageError& e) {
            status = kBadInput;
            summary = "arcuv: " + o.cmd + ": " + e.message + "; not written\n";
        } catch (const std::bad_alloc&) {
            status = kBadInput;
            summary = "arcuv: " + o.cmd + ": " + path + ": out of memory; split the mesh into smaller files; not written\n";
        }
        progress.clear();
        if (!quiet) fputs(notes.c_str(), stderr);
        fputs(summary.c_str(), stderr);
        ++counts[cli::severity(status)];
        if (cli::severity(status) > cli::severity(worst)) worst = status;
    }
    std::string line = "arcuv: " + o.cmd + ": " + std::to_string(o.args.size()) + " files: " +
                       std::to_string(counts[0]) + " done";
    if (unchanged) line += " (" + std::to_string(unchanged) + " with nothing to lay)";
    if (counts[1]) line += ", " + std::to_string(counts[1]) + " written with islands refused";
    if (counts[2]) line += ", " + std::to_string(counts[2]) + " with no island laid, not written";
    if (counts[3]) line += ", " + std::to_string(counts[3]) + " refused as bad input, not written";
    fprintf(stderr, "%s\n", line.c_str());
    return worst;
}

int main_inner(const std::vector<std::string>& argv) {
    std::vector<Command> cmds = commands();
    Request req = parse_arguments(cmds, argv);
    Options& o = req.options;
    const Command* cmd = req.cmd;
    bool want_help = req.help, want_version = req.version;
    if (want_help || (!cmd && !want_version)) {
        print_help(cmd, cmds);
        return want_help ? 0 : 2;
    }
    if (o.lib.empty()) o.lib = cli::default_library();
    arcuv::Library lib;
    std::string error;
    if (!lib.open(o.lib.c_str(), &error)) {
        if (!lib.loaded()) error += std::string(" (this arcuv is ") + cli::own_platform() + ")";
        fail(error);
    }
    if (want_version) {
        cli::write_stdout(cli::text_writer(std::string("arcuv ") + ARCUV_VERSION_STRING + "\nlibrary " + o.lib + " " +
                                           cli::library_version(o.lib) + "\n"));
        return 0;
    }
    if (!o.out.empty() && o.out != "-" && !o.svg.empty() && cli::same_file(o.out, o.svg))
        fail("-o and --svg name the same file " + cli::quote(o.out) + "; give them different files");

    // Only a command that takes several files has these options (the parser refuses them elsewhere).
    if (o.has("output-dir") || o.has("in-place")) return run_batch(o);

    cli::Chain chain;
    if (cmd->input != Input::numbers && cmd->input != Input::mesh) {
        if (o.args.size() > 1)
            fail(o.cmd + ": expected at most one input file, found " + std::to_string(o.args.size()));
        std::string path = o.args.empty() ? "-" : o.args[0];
        chain = cli::read_chain_file(path,
                                     cmd->input == Input::chain_with_positions    ? cli::Positions::needed
                                     : cmd->input == Input::chain_maybe_positions ? cli::Positions::kept
                                                                                  : cli::Positions::dropped,
                                     o.allow_nonfinite);
    }
    const bool quiet = o.has("quiet");
    Result r = cmd->run(lib, o, chain);
    if (r.status == kNoResult) {
        if (!quiet) fputs(r.notes.c_str(), stderr);
        fprintf(stderr, "arcuv: %s\n", r.why_none.c_str());
        return r.status;
    }
    size_t nonfinite = 0, total = 0;
    for (float v : r.values) ++total, nonfinite += isfinite(v) ? 0 : 1;
    for (const arcuv_f2& p : r.points) total += 2, nonfinite += (isfinite(p.x) ? 0 : 1) + (isfinite(p.y) ? 0 : 1);
    if (nonfinite)
        fprintf(stderr, "arcuv: warning: %zu of %zu results are not finite (the single-precision arithmetic "
                        "overflowed, or the input was degenerate or not finite)\n", nonfinite, total);

    // All outputs or none: files are written beside their places first, standard output
    // next, and only then are the files put in place. The CSV is written from the result
    // a block at a time, never held whole.
    const bool hex = o.hex;
    cli::Writer csv = [&r, hex](FILE* out) { return write_csv(out, r, hex); };
    if (r.has_document) csv = r.document;
    std::vector<cli::Pending> files;
    if (!o.svg.empty()) {
        std::string title = std::string("arcuv ") + cmd->name;
        for (auto& p : o.named) title += " --" + p.first + (p.second.empty() ? "" : " " + p.second);
        files.emplace_back(o.svg, cli::text_writer(r.picture.render(title)));
    }
    if (!o.out.empty() && o.out != "-") files.emplace_back(o.out, csv);
    else cli::write_stdout(csv);
    for (auto& f : files) f.commit();
    if (!quiet) fputs(r.notes.c_str(), stderr);
    fputs(r.summary.c_str(), stderr);
    return r.status;
}

}  // namespace

int main(int argc, char** argv) {
    // Must precede all reading and writing, or Windows would translate the first bytes.
    cli::binary_stdio();
    try {
        return main_inner(cli::arguments(argc, argv));
    } catch (const cli::UsageError& e) {
        // Catching here also guarantees the unwinding that deletes uncommitted temporary files.
        fprintf(stderr, "arcuv: %s\n", e.message.c_str());
        return 2;
    } catch (const std::bad_alloc&) {
        fprintf(stderr, "arcuv: out of memory; give a shorter chain or a smaller --count\n");
        return 2;
    }
}
