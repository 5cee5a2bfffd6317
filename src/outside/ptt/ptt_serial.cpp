/*
 * Opens a serial device by path and configures it for raw, non-blocking use. BaudConstant is
 * checked first, so an unsupported rate never touches the device.
 */
#include "ptt_serial.h"

#include <cerrno>
#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

namespace ptt {

unsigned BaudConstant(int baud) {
    switch (baud) {
        case 1200: return B1200;
        case 2400: return B2400;
        case 4800: return B4800;
        case 9600: return B9600;
        case 19200: return B19200;
        case 38400: return B38400;
        case 57600: return B57600;
        case 115200: return B115200;
        case 230400: return B230400;
        default: return 0;
    }
}

int OpenSerial(const std::string& path, int baud) {
    const speed_t speed = BaudConstant(baud);
    if (!speed || path.empty()) {
        errno = EINVAL;
        return -1;
    }
    const int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return -1;
    termios t{};
    // Refuses a path that opens but is not a terminal, such as a plain file.
    if (!::isatty(fd) || ::tcgetattr(fd, &t) != 0) {
        // close may change errno, so the cause is kept and restored for the caller.
        const int e = errno ? errno : ENOTTY;
        ::close(fd);
        errno = e;
        return -1;
    }
    ::cfmakeraw(&t);
    t.c_cflag &= ~tcflag_t(CSIZE | PARENB | CSTOPB | CRTSCTS);
    t.c_cflag |= CS8 | CLOCAL | CREAD;
    t.c_iflag &= ~tcflag_t(IXON | IXOFF | IXANY);
    // With both at 0 a read returns at once with whatever has arrived.
    t.c_cc[VMIN] = 0;
    t.c_cc[VTIME] = 0;
    if (::cfsetispeed(&t, speed) != 0 || ::cfsetospeed(&t, speed) != 0 || ::tcsetattr(fd, TCSANOW, &t) != 0) {
        const int e = errno;
        ::close(fd);
        errno = e;
        return -1;
    }
    ::tcflush(fd, TCIOFLUSH);
    return fd;
}

}  // namespace ptt
