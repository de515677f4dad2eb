// zarvendo-admin: headless work on an installation folder.

#include <cstdio>
#include <cstring>
#include <string>

namespace {

const char kUsage[] = "usage: zarvendo-admin COMMAND [ARGS...]\n"
                      "\n"
                      "Works on a Zarvendo installation folder without the desktop program.\n"
                      "\n"
                      "Commands:\n"
                      "  help            this text\n";

} // namespace

int main(int argc, char *argv[])
{
    if (argc < 2 || !std::strcmp(argv[1], "--help") || !std::strcmp(argv[1], "-h")
        || !std::strcmp(argv[1], "help")) {
        std::fputs(kUsage, argc < 2 ? stderr : stdout);
        return argc < 2 ? 2 : 0;
    }
    std::fprintf(stderr, "zarvendo-admin: unknown command \"%s\" (see --help)\n", argv[1]);
    return 2;
}
