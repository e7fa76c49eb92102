// A fuzz target for the command line's input handling, in process: the argument parser
// against the real command table, and the CSV reader. An input is arguments separated
// by NUL bytes, then 0xFF, then CSV text. Beyond not crashing, it checks what the user
// relies on: a refusal is a readable message, a chain that parses has whole records of
// finite values (unless non-finite ones were allowed), the text handed over a few bytes
// at a time gives the same chain or the same message, and both the decimal output and
// the --hex output read back as the same bits.
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include "commands.hpp"
#include "report.hpp"

namespace {

[[noreturn]] void broken(const char* what) {
    fprintf(stderr, "arcuv cli fuzz: %s\n", what);
    abort();
}

void check_message(const cli::UsageError& e) {
    if (e.message.empty()) broken("an empty message");
    if (e.message.size() > 600) broken("a message longer than 600 bytes");
}

void check_round_trip(float v) {
    for (bool hex : {true, false}) {
        float back = 0;
        std::string text = cli::format_float(v, hex);
        cli::Parsed p = cli::parse_float(text, &back);
        if (p == cli::Parsed::not_a_number || ((hex || !isnan(v)) && memcmp(&back, &v, 4) != 0))
            broken(hex ? "--hex output does not read back" : "decimal output does not read back");
    }
}

// A chain's outcome, to hold two readings of one text to each other: its bits, or its
// refusal's message.
std::string outcome(const std::string& text, cli::Positions positions, bool allow, size_t block) {
    try {
        cli::Chain c = cli::parse_chain(text, "fuzz.csv", positions, allow, block);
        std::string bits(reinterpret_cast<const char*>(c.uv.data()), c.uv.size() * sizeof(arcuv_f2));
        return bits + std::string(reinterpret_cast<const char*>(c.pos.data()), c.pos.size() * sizeof(arcuv_f3));
    } catch (const cli::UsageError& e) {
        return "refused: " + e.message;
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) { return 0; }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string s(reinterpret_cast<const char*>(data), size);
    size_t cut = s.find('\xff');
    std::string args = s.substr(0, cut), text = cut == std::string::npos ? std::string() : s.substr(cut + 1);
    std::vector<std::string> argv;
    for (size_t at = 0; !args.empty() && at <= args.size();) {
        size_t nul = args.find('\0', at);
        argv.push_back(args.substr(at, nul == std::string::npos ? std::string::npos : nul - at));
        at = nul == std::string::npos ? args.size() + 1 : nul + 1;
    }
    static const std::vector<cli::Command> cmds = cli::commands();
    fuzz::Report report;
    bool allow = false;
    try {
        cli::Request r = cli::parse_arguments(cmds, argv);
        allow = r.options.allow_nonfinite;
        report.text("parse", "ok");
        report.text("command", r.cmd ? r.cmd->name : "-");
        std::string positional;
        for (const std::string& a : r.options.args) positional += (positional.empty() ? "" : ";") + a;
        report.text("args", positional);
        report.integer("allow", allow);
        if (r.cmd && (r.cmd < cmds.data() || r.cmd >= cmds.data() + cmds.size())) broken("a command outside the table");
    } catch (const cli::UsageError& e) {
        check_message(e);
        report.text("parse", "refused");
    }
    for (bool need_pos : {false, true}) {
        const char* key = need_pos ? "chain_with_positions" : "chain";
        try {
            const cli::Positions positions = need_pos ? cli::Positions::needed : cli::Positions::kept;
            // A block larger than any input here reads it whole, as a file read in large blocks.
            const size_t whole = text.size() + 1;
            if (outcome(text, positions, allow, 1 + size % 7) != outcome(text, positions, allow, whole))
                broken("the text read a few bytes at a time reads otherwise");
            cli::Chain c = cli::parse_chain(text, "fuzz.csv", positions, allow, whole);
            report.text(key, "ok");
            if (!need_pos) report.points("uv", c.uv.data(), c.uv.size());
            if (c.uv.empty()) broken("an empty chain accepted");
            if ((need_pos || c.has_pos) && c.pos.size() != c.uv.size()) broken("positions and UVs differ in count");
            for (const arcuv_f2& p : c.uv) {
                if (!allow && (!isfinite(p.x) || !isfinite(p.y))) broken("a non-finite value accepted");
                check_round_trip(p.x);
                check_round_trip(p.y);
            }
        } catch (const cli::UsageError& e) {
            check_message(e);
            report.text(key, "refused");
        }
    }
    return 0;
}
