// A recorder host in miniature, built against an installed copy of the library: it
// configures the log, constructs the facade and asks for an error text.
#include <quorvex/quorvex.h>

#include <cstdio>
#include <cstring>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: host LOG_DIR\n");
        return 2;
    }
    // The folder must exist: the logger creates files, not folders.
    const int logged = CQuorvex::MetaLoggerInitialize(argv[1], 512, 3, 3);
    if (logged != 1) {
        std::fprintf(stderr, "MetaLoggerInitialize: %s\n", CQuorvex::GetErrorDesc(logged));
        return 1;
    }
    CQuorvex quorvex;
    char text[128];
    CQuorvex::GetMetaApiErrMsg(-1006, text, sizeof(text));
    std::printf("%s\n", text);
    return std::strcmp(text, "Timeout.") == 0 ? 0 : 1;
}
