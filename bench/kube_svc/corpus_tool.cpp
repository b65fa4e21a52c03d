// Writes the messages of the benchmark corpus (the lines take_in_bench
// stores, in the same order), one per line, to the file named by argv[1].
#include "log_corpus.h"

#include <cstdio>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s FILE\n", argv[0]);
        return 2;
    }
    std::FILE* out = std::fopen(argv[1], "wb");
    if (out == nullptr) {
        std::perror(argv[1]);
        return 1;
    }
    const auto lines =
        merovan::bench::in_time_order(merovan::bench::CorpusGenerator{}.histories(100, 10000));
    for (const auto& l : lines) {
        std::fwrite(l.message.data(), 1, l.message.size(), out);
        std::fputc('\n', out);
    }
    return std::fclose(out) == 0 ? 0 : 1;
}
