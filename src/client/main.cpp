// fleetdesk: the operator's program. Everything but the arguments lives in the
// fdclient_app library.
#include <cstdio>
#include <iostream>
#include <string>
#include <vector>

#include "client/app/client_app.h"
#include "port/paths.h"

int main(int argc, char** argv) {
    fdapp::AppOptions options;
    std::string error;
    if (!fdapp::ParseAppOptions(std::vector<std::string>(argv + 1, argv + argc), options, error)) {
        std::fprintf(stderr, "fleetdesk: %s\nusage: fleetdesk [--server ADDR] [--port N] [--user NAME] "
                             "[--password-stdin | --password-fd N] [--login] [--screenshot FILE]\n", error.c_str());
        return 2;
    }
    // a relative data root would follow whatever folder the program was started in
    if (const auto refused = port::RefusedDataRoot()) {
        std::fprintf(stderr, "fleetdesk: FLEETDESK_HOME must be an absolute folder, not \"%s\"\n", refused->c_str());
        return 2;
    }
    if (options.passwordStdin) {
        std::string line;
        std::getline(std::cin, line);
        options.prefill.password = QString::fromStdString(line);
        std::fill(line.begin(), line.end(), '\0');
    }
    if (options.passwordFd >= 0 && !fdapp::ReadPasswordFd(options.passwordFd, options.prefill.password)) {
        // the login dialog waits for the password
        std::fprintf(stderr, "fleetdesk: the password cannot be read from descriptor %d\n", options.passwordFd);
        options.prefill.autoLogin = false;
    }
    fdapp::CTavoClientApp app;
    char* args[] = {argv[0], nullptr};
    int count = 1;
    const int code = app.Run(count, args, options);
    // a restart: the program starts again in this process (returns when it cannot)
    if (app.restart()) app.RestartInPlace();
    return code;
}
