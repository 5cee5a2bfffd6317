/*
 * Puts time limits on IPv4 name lookup, connect, send and receive. A lookup runs on a detached
 * thread that the caller may stop waiting for; socket waits go through poll.
 * ConnectHostWithTimeout resolves first and then connects, spending one time budget on both.
 * Resolving, connecting and closing return 0 for success and 1 for failure, whereas sending and
 * receiving return byte counts. The option setters return 0 whatever the system call reports.
 */
#include "foundation/socket_helpers.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>

#include "port/codepage.h"

namespace {

// poll() that resumes after a signal with the time that is left.
int PollFor(pollfd& fd, int ms) {
    // poll takes a negative timeout as "wait forever"; zero keeps the call bounded.
    if (ms < 0) {
        ms = 0;
    }
    // A fixed deadline stops repeated signals from stretching the wait: with 500 ms given and a
    // signal after 200, the next poll gets about 300.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    for (;;) {
        const int rc = ::poll(&fd, 1, ms);
        if (rc >= 0 || errno != EINTR) {
            return rc;
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline -
                                                                               std::chrono::steady_clock::now());
        ms = left.count() > 0 ? static_cast<int>(left.count()) : 0;
    }
}

}  // namespace

int SocketStartup() { return 0; }

namespace {

// One name lookup, shared between the caller and the thread that runs it: the
// caller may give up waiting while the lookup goes on.
struct Lookup {
    // Guards the fields below. done is separate from found so that a failed lookup also ends the
    // wait.
    std::mutex mu;
    std::condition_variable cv;
    bool done = false;
    bool found = false;
    uint32_t address = 0;
};

// Gathers the answer in locals and locks only to publish it. Holding the mutex during getaddrinfo
// would block the caller's timed wait, which must retake the mutex before it can return.
void RunLookup(const std::string& host, Lookup& lookup) {
    addrinfo hints {};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* result = nullptr;
    uint32_t first = 0;
    bool found = false;
    if (::getaddrinfo(host.c_str(), nullptr, &hints, &result) == 0 && result != nullptr) {
        for (const addrinfo* ai = result; ai != nullptr; ai = ai->ai_next) {
            if (ai->ai_family == AF_INET && ai->ai_addr != nullptr && ai->ai_addrlen >= sizeof(sockaddr_in)) {
                // Already in network byte order, and kept so all the way into the socket address.
                first = reinterpret_cast<const sockaddr_in*>(ai->ai_addr)->sin_addr.s_addr;
                found = true;
                break;
            }
        }
        ::freeaddrinfo(result);
    }
    std::lock_guard g(lookup.mu);
    lookup.found = found;
    lookup.address = first;
    lookup.done = true;
    lookup.cv.notify_all();
}

}  // namespace

int ResolveHostIPv4(const char* host, uint32_t* address, int ms) {
    if (host == nullptr || address == nullptr || host[0] == '\0') {
        return 1;
    }
    in_addr dotted {};
    // A dotted address is settled here without starting a thread.
    if (::inet_pton(AF_INET, host, &dotted) == 1) {
        if (dotted.s_addr == 0) {
            return 1;
        }
        *address = dotted.s_addr;
        return 0;
    }
    // Shared ownership keeps the mutex and result alive for a thread that outlasts this call; the
    // host name is copied into the thread for the same reason.
    auto lookup = std::make_shared<Lookup>();
    try {
        std::thread([lookup, name = std::string(host)] { RunLookup(name, *lookup); }).detach();
    } catch (const std::system_error&) {
        return 1;
    }
    std::unique_lock g(lookup->mu);
    // The predicate is tested under the lock before sleeping, so a lookup that has already
    // finished is not missed and a spurious wake-up does not end the wait.
    if (!lookup->cv.wait_for(g, std::chrono::milliseconds(ms < 0 ? 0 : ms), [&] { return lookup->done; })) {
        return 1;  // given up; the lookup ends by itself
    }
    if (!lookup->found || lookup->address == 0) {
        return 1;
    }
    *address = lookup->address;
    return 0;
}

int ResolveSockAddr(const char* host, uint16_t port, sockaddr_in* address, int ms) {
    if (address == nullptr) {
        return 1;
    }
    *address = sockaddr_in {};
    uint32_t ip = 0;
    if (ResolveHostIPv4(host, &ip, ms) != 0) {
        return 1;
    }
    address->sin_family = AF_INET;
    // Only the port needs converting; ip arrives in network order.
    address->sin_port = htons(port);
    address->sin_addr.s_addr = ip;
    return 0;
}

bool IsResolvableHost(std::wstring_view host) {
    const std::string narrow = port::WideToUtf8(host);
    // The limit counts UTF-8 bytes, not characters: 130 two-byte characters make 260 and are
    // refused.
    if (narrow.size() > 259) {
        return false;  // cutting it would resolve some other name
    }
    uint32_t address = 0;
    return ResolveHostIPv4(narrow.c_str(), &address) == 0;
}

int SetSocketReuseAddr(int sock) {
    const int on = 1;
    ::setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &on, sizeof(on));
    return 0;
}

int SetSocketNonBlocking(int sock) {
    // F_SETFL replaces the status flags as a whole, so the present ones are read first and kept.
    const int flags = ::fcntl(sock, F_GETFL, 0);
    if (flags >= 0) {
        ::fcntl(sock, F_SETFL, flags | O_NONBLOCK);
    }
    return 0;
}

int SetSocketLinger(int sock, int on, int seconds) {
    linger value {};
    value.l_onoff = static_cast<uint16_t>(on);
    value.l_linger = static_cast<uint16_t>(seconds);
    ::setsockopt(sock, SOL_SOCKET, SO_LINGER, &value, sizeof(value));
    return 0;
}

int SetSocketSendBuffer(int sock, int bytes) {
    ::setsockopt(sock, SOL_SOCKET, SO_SNDBUF, &bytes, sizeof(bytes));
    return 0;
}

int SetSocketRecvBuffer(int sock, int bytes) {
    ::setsockopt(sock, SOL_SOCKET, SO_RCVBUF, &bytes, sizeof(bytes));
    return 0;
}

// The shutdown ends the connection even if another descriptor still refers to the socket, which
// close alone would not do.
int CloseSocket(int sock) {
    if (sock == kInvalidSocket) {
        return 1;
    }
    ::shutdown(sock, SHUT_RDWR);
    ::close(sock);
    return 0;
}

// Returns poll's result: positive when ready, 0 on timeout, negative on failure. Positive may also
// mean an error or hang-up, which the next socket call then reports.
int WaitSocket(int sock, int write, int ms) {
    pollfd fd {};
    fd.fd = sock;
    // Errors and hang-ups are always reported, like select's exception set.
    fd.events = static_cast<short>((write != 0 ? POLLOUT : POLLIN) | POLLPRI);
    return PollFor(fd, ms);
}

// The time limit applies to each wait, not to the whole transfer, so a slow peer taking many small
// pieces can hold the call much longer than ms. A wait that runs out returns the count sent so
// far; a failed send returns 0 even after earlier pieces went out.
int SendWithTimeout(int sock, const char* data, int length, int ms) {
    if (length <= 0 || data == nullptr) {
        return 0;
    }
    int sent = 0;
    while (sent < length) {
        if (WaitSocket(sock, 1, ms) <= 0) {
            break;
        }
        ssize_t n;
        do {
            // Without MSG_NOSIGNAL, writing to a connection the peer has closed raises SIGPIPE,
            // which by default ends the process.
            n = ::send(sock, data + sent, static_cast<size_t>(length - sent), MSG_NOSIGNAL);
        } while (n < 0 && errno == EINTR);
        if (n <= 0) {
            return 0;
        }
        sent += static_cast<int>(n);
    }
    return sent;
}

int RecvWithTimeout(int sock, char* buffer, int size, int ms) {
    if (WaitSocket(sock, 0, ms) <= 0) {
        return 0;
    }
    if (buffer == nullptr || size <= 0) {
        return -1;
    }
    ssize_t n;
    do {
        n = ::recv(sock, buffer, static_cast<size_t>(size), 0);
    } while (n < 0 && errno == EINTR);
    // recv gives 0 when the peer closes; that becomes -1 here because 0 already stands for a wait
    // that timed out or failed.
    return n > 0 ? static_cast<int>(n) : -1;
}

int ConnectWithTimeout(int* sock, const sockaddr_in* address, int ms) {
    if (sock == nullptr || address == nullptr) {
        return 1;
    }
    *sock = kInvalidSocket;
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        return 1;
    }
    *sock = fd;
    SetSocketReuseAddr(fd);
    // Must precede connect, or connect could block past ms. The socket stays non-blocking when
    // handed to the caller.
    SetSocketNonBlocking(fd);
    // With linger on, a later close may wait up to 2 seconds for unsent data.
    SetSocketLinger(fd, 1, 2);

    if (::connect(fd, reinterpret_cast<const sockaddr*>(address), sizeof(sockaddr_in)) == 0) {
        return 0;
    }
    bool connected = false;
    // EINTR leaves the connection being set up in the background, as EINPROGRESS does.
    if (errno == EINPROGRESS || errno == EINTR) {
        pollfd pfd {};
        pfd.fd = fd;
        pfd.events = POLLOUT;
        if (PollFor(pfd, ms) > 0) {
            int error = 0;
            socklen_t len = sizeof(error);
            // Becoming writable only shows that the attempt has ended; a refused connection does
            // so too, and SO_ERROR tells the two apart.
            connected = ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &len) == 0 && error == 0;
        }
    }
    if (!connected) {
        CloseSocket(fd);
        *sock = kInvalidSocket;
        return 1;
    }
    return 0;
}

int ConnectHostWithTimeout(int* sock, const char* host, uint16_t port, int ms) {
    if (sock == nullptr) {
        return 1;
    }
    *sock = kInvalidSocket;
    const auto start = std::chrono::steady_clock::now();
    sockaddr_in address {};
    if (ResolveSockAddr(host, port, &address, ms) != 0) {
        return 1;  // never 0.0.0.0: an unknown host must not reach this machine
    }
    const auto spent = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
    // With ms 3000 and a lookup of 1200, connecting gets 1800. If nothing is left, the connection
    // is still tried with a zero wait.
    const int left = ms - static_cast<int>(spent.count());
    return ConnectWithTimeout(sock, &address, left > 0 ? left : 0);
}
