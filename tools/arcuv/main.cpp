// arcuv: a command-line host for every export of the arcuv library. It loads a built
// library at run time, exactly as a host does, and prints what the binary computes.
#include <math.h>
#include <stdio.h>

#include <string>
#include <vector>

#include "commands.hpp"

namespace {

using namespace cli;

// Returns the process exit status: 0, 2 for a missing command, or the command's own non-zero
// status. Failures raised through fail() skip the return and reach main as a UsageError.
int main_inner(const std::vector<std::string>& argv) {
    std::vector<Command> cmds = commands();
    Request req = parse_arguments(cmds, argv);
    Options& o = req.options;
    const Command* cmd = req.cmd;
    bool want_help = req.help, want_version = req.version;
    // Help is answered before a library is looked for, so it works without one. Asked for, it
    // exits 0; printed because no command was given, 2. A version request alone passes through
    // with cmd null and returns below, so cmd is non-null from there on.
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
    // Two spellings of one path would share a temporary name, whose suffix is just the process id:
    // the second write would replace the first's bytes, and the second rename would find nothing
    // to move.
    if (!o.out.empty() && o.out != "-" && !o.svg.empty() && cli::same_file(o.out, o.svg))
        fail("-o and --svg name the same file " + cli::quote(o.out) + "; give them different files");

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
    Result r = cmd->run(lib, o, chain);
    // Returning here, before an output is opened, leaves existing files untouched.
    if (r.status != 0) {
        fprintf(stderr, "arcuv: %s\n", r.why_none.c_str());
        return r.status;
    }
    size_t nonfinite = 0, total = 0;
    for (float v : r.values) ++total, nonfinite += isfinite(v) ? 0 : 1;
    // A point counts as two results: three points with one NaN x report 1 of 6. This only warns;
    // the exit status stays 0.
    for (const arcuv_f2& p : r.points) total += 2, nonfinite += (isfinite(p.x) ? 0 : 1) + (isfinite(p.y) ? 0 : 1);
    if (nonfinite)
        fprintf(stderr, "arcuv: warning: %zu of %zu results are not finite (the single-precision arithmetic "
                        "overflowed, or the input was degenerate or not finite)\n", nonfinite, total);

    // All outputs or none: files are written beside their places first, standard output
    // next, and only then are the files put in place. The CSV is written from the result
    // a block at a time, never held whole.
    const bool hex = o.hex;
    // The lambda holds r by reference, so r must outlive each call of csv.
    cli::Writer csv = [&r, hex](FILE* out) { return write_csv(out, r, hex); };
    if (r.has_document) csv = cli::text_writer(std::move(r.document));
    std::vector<cli::Pending> files;
    if (!o.svg.empty()) {
        std::string title = std::string("arcuv ") + cmd->name;
        for (auto& p : o.named) title += " --" + p.first + (p.second.empty() ? "" : " " + p.second);
        // The constructor writes the temporary file now. If a later step throws, unwinding
        // destroys the vector and removes it.
        files.emplace_back(o.svg, cli::text_writer(r.picture.render(title)));
    }
    if (!o.out.empty() && o.out != "-") files.emplace_back(o.out, csv);
    else cli::write_stdout(csv);
    for (auto& f : files) f.commit();
    // Notes come last, so a failed write or commit prints none.
    fputs(r.notes.c_str(), stderr);
    return 0;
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
