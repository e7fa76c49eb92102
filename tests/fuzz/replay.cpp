// Replays fuzz inputs through a fuzz target without libFuzzer, as an ordinary test:
//   replay_EXPORT LIBRARY FILE-OR-DIRECTORY ...
#include <dirent.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <algorithm>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv);
extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, size_t size);

namespace {

void collect(const std::string& path, std::vector<std::string>* files) {
    struct stat st;
    if (stat(path.c_str(), &st) != 0) {
        fprintf(stderr, "replay: cannot read %s\n", path.c_str());
        exit(2);
    }
    if (!S_ISDIR(st.st_mode)) {
        files->push_back(path);
        return;
    }
    DIR* d = opendir(path.c_str());
    while (dirent* e = d ? readdir(d) : nullptr)
        if (e->d_name[0] != '.') collect(path + "/" + e->d_name, files);
    if (d) closedir(d);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        fprintf(stderr, "usage: %s LIBRARY FILE-OR-DIRECTORY ...\n", argv[0]);
        return 2;
    }
#ifdef _WIN32
    _putenv_s("ARCUV_LIBRARY", argv[1]);
#else
    setenv("ARCUV_LIBRARY", argv[1], 1);
#endif
    LLVMFuzzerInitialize(&argc, &argv);
    std::vector<std::string> files;
    for (int i = 2; i < argc; ++i) collect(argv[i], &files);
    std::sort(files.begin(), files.end());
    if (files.empty()) {
        fprintf(stderr, "replay: no inputs under %s\n", argv[2]);
        return 2;
    }
    for (const std::string& f : files) {
        FILE* in = fopen(f.c_str(), "rb");
        std::vector<unsigned char> data;
        for (int c; in && (c = fgetc(in)) != EOF;) data.push_back(static_cast<unsigned char>(c));
        if (in) fclose(in);
        LLVMFuzzerTestOneInput(data.data(), data.size());
    }
    // A target aborts on its first failed check (an output that differs from the model,
    // a broken promise of the command line), so reaching this line means all passed.
    printf("replay: %zu inputs, every check passed\n", files.size());
    return 0;
}
