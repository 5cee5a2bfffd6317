// fleetdesk: the operator's program. Everything but the arguments lives in the
// fdclient_app library.
#include <cstdio>
#include <iostream>
#include <string>
#include <vector>

#include "client/app/client_app.h"

int main(int argc, char** argv) {
    fdapp::AppOptions options;
    std::string error;
    if (!fdapp::ParseAppOptions(std::vector<std::string>(argv + 1, argv + argc), options, error)) {
        std::fprintf(stderr, "fleetdesk: %s\nusage: fleetdesk [--server ADDR] [--port N] [--user NAME] "
                             "[--password-stdin] [--login] [--screenshot FILE]\n", error.c_str());
        return 2;
    }
    if (options.passwordStdin) {
        std::string line;
        std::getline(std::cin, line);
        options.prefill.password = QString::fromStdString(line);
        std::fill(line.begin(), line.end(), '\0');
    }
    fdapp::CTavoClientApp app;
    char* args[] = {argv[0], nullptr};
    int count = 1;
    return app.Run(count, args, options);
}
