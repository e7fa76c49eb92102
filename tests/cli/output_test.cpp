// The command line's writer (tools/arcuv/output.hpp) and its quoting of input text
// (platform.hpp), on this binary's own C library and file system:
// - a new file is created only under a name that is free: whatever lies under a name it
//   tries (a planted link to a victim, a file, a dangling link) is left as it was and
//   never written through, and it gives up after 100 taken names;
// - the new file is private (0600) while it is written; a Pending renamed into place
//   leaves no temporary file, and one never committed removes its own;
// - a write that fails leaves the old output whole;
// - text quoted in messages keeps valid UTF-8 and escapes control bytes and every byte of
//   invalid UTF-8, cut at a character's end.
//
// usage: output_test FOLDER   (it works in a new folder of its own inside FOLDER)
#include <stdio.h>
#include <string.h>

#include <string>
#include <vector>

#include "output.hpp"
#include "platform.hpp"

#ifndef _WIN32
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

long checked = 0, failed = 0;

void check(bool ok, const std::string& what) {
    ++checked;
    if (!ok && ++failed <= 40) printf("  FAIL %s\n", what.c_str());
}

std::string slurp(const std::string& path) {
    FILE* f = cli::open_file(path, "rb");
    if (!f) return "<missing>";
    std::string s;
    char buf[4096];
    for (size_t n; (n = fread(buf, 1, sizeof buf, f)) > 0;) s.append(buf, n);
    fclose(f);
    return s;
}

void put(const std::string& path, const std::string& text) {
    FILE* f = cli::open_file(path, "wb");
    if (f) {
        fwrite(text.data(), 1, text.size(), f);
        fclose(f);
    }
}

std::vector<std::string> names_in(const std::string& dir) {
    std::vector<std::string> out;
#ifndef _WIN32
    std::string cmd = "ls -A '" + dir + "'";
    FILE* p = popen(cmd.c_str(), "r");
    char line[4096];
    while (p && fgets(line, sizeof line, p)) out.push_back(std::string(line, strcspn(line, "\n")));
    if (p) pclose(p);
#else
    (void)dir;
#endif
    return out;
}

void planted_names_are_never_opened(const std::string& dir) {
    const std::string victim = dir + "/victim.txt", file = dir + "/taken-file";
    put(victim, "the victim's own bytes\n");
    put(file, "a file someone else made\n");
    std::vector<std::string> tries = {file};
#ifndef _WIN32
    const std::string link = dir + "/taken-link", dangling = dir + "/taken-dangling";
    check(symlink(victim.c_str(), link.c_str()) == 0, "a link can be planted");
    check(symlink((dir + "/nowhere").c_str(), dangling.c_str()) == 0, "a dangling link can be planted");
    tries = {link, file, dangling};
#endif
    tries.push_back(dir + "/free");
    size_t asked = 0;
    std::string chosen;
    int slot = -1;
    FILE* f = cli::create_new_file([&] { return tries[asked++ % tries.size()]; }, &chosen, &slot);
    check(f != nullptr, "a free name is found after the taken ones");
    check(chosen == dir + "/free", "the free name is the one chosen, not " + chosen);
    check(asked == tries.size(), "each taken name is tried once, then the free one");
    if (f) {
#ifndef _WIN32
        struct stat st;
        check(fstat(fileno(f), &st) == 0 && (st.st_mode & 07777) == 0600, "a new file is private while written");
#endif
        fputs("new\n", f);
        fclose(f);
    }
    cli::output_detail::release(slot);
    check(slurp(victim) == "the victim's own bytes\n", "the planted link's target is untouched");
    check(slurp(file) == "a file someone else made\n", "the planted file is untouched");
#ifndef _WIN32
    check(access((dir + "/nowhere").c_str(), F_OK) != 0, "the dangling link's target is not created");
#endif
    check(slurp(dir + "/free") == "new\n", "the new file holds what was written");

    asked = 0;
    FILE* none = cli::create_new_file(
        [&] {
            ++asked;
            return file;
        },
        &chosen, &slot);
    check(none == nullptr && errno == EEXIST && asked == 100, "only taken names: refused after 100 tries");
    if (none) fclose(none);
}

void pending_leaves_nothing_behind(const std::string& dir) {
    const std::string out = dir + "/out.csv";
    put(out, "old\n");
    {
        cli::Pending p(out, cli::text_writer("never committed\n"));
    }
    check(slurp(out) == "old\n", "a Pending never committed leaves the old output");
    {
        cli::Pending p(out, cli::text_writer("new\n"));
        p.commit();
    }
    check(slurp(out) == "new\n", "a committed Pending is the output");
    bool refused = false;
    try {
        cli::Pending p(out, [](FILE*) {
            errno = ENOSPC;
            return false;
        });
        p.commit();
    } catch (const cli::UsageError& e) {
        refused = e.message.find("No space left") != std::string::npos;
    }
    check(refused, "a failed write is refused with its reason");
    check(slurp(out) == "new\n", "a failed write leaves the old output whole");
    for (const std::string& n : names_in(dir))
        check(n.find(".arcuv-tmp-") == std::string::npos, "no temporary file is left: " + n);
}

void quoting() {
    struct Case {
        std::string text;
        size_t keep;
        std::string quoted;
    };
    const std::vector<Case> cases = {
        {"1.5x", 60, "'1.5x'"},
        {"\xC3\xA9t\xC3\xA9 \xE5\xBC\xA7", 60, "'\xC3\xA9t\xC3\xA9 \xE5\xBC\xA7'"},  // UTF-8 as it is
        {"a\x1b[31mred", 60, "'a\\x1b[31mred'"},                                   // a terminal's escape
        {std::string("nul\0!", 5), 60, "'nul\\x00!'"},
        {"\x7f", 60, "'\\x7f'"},
        {"\xff\xfe", 60, "'\\xff\\xfe'"},                 // never UTF-8
        {"\xC3(", 60, "'\\xc3('"},                         // a lead byte without its continuation
        {"\xE2\x82", 60, "'\\xe2\\x82'"},                 // cut short at the end
        {"\xC0\xAF", 60, "'\\xc0\\xaf'"},                 // overlong
        {"\xED\xA0\x80", 60, "'\\xed\\xa0\\x80'"},        // a UTF-16 surrogate
        {"\xF4\x90\x80\x80", 60, "'\\xf4\\x90\\x80\\x80'"},  // past U+10FFFF
        {"\xF0\x9F\x99\x82", 60, "'\xF0\x9F\x99\x82'"},     // four bytes, valid
        {"abc\xE5\xBC\xA7" "def", 4, "'abc\xE5\xBC\xA7'... (9 bytes)"},  // cut after a whole character
        {"abcdefgh", 3, "'abc'... (8 bytes)"},
    };
    for (const Case& c : cases) {
        const std::string got = cli::quote_text(c.text, c.keep);
        check(got == c.quoted, "quotes " + c.quoted + " as " + got);
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        fprintf(stderr, "usage: output_test FOLDER\n");
        return 2;
    }
    const std::string dir = std::string(argv[1]) + "/run-" + cli::output_detail::random_suffix();
    const std::string a = dir + "/names", b = dir + "/pending";
    for (const std::string& d : {std::string(argv[1]), dir, a, b}) {
#ifdef _WIN32
        CreateDirectoryW(cli::widen(d).c_str(), nullptr);
#else
        mkdir(d.c_str(), 0700);
#endif
    }
    planted_names_are_never_opened(a);
    pending_leaves_nothing_behind(b);
    quoting();
    printf("%ld checked, %ld failed\n", checked, failed);
    return failed || checked == 0 ? 1 : 0;
}
