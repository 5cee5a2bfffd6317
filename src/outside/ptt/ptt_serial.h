#pragma once
// The radio's serial port: opened without becoming the controlling terminal and set
// to raw 8 data bits, no parity, 1 stop bit at the given rate.
#include <string>

namespace ptt {

// The termios speed constant of a rate, 0 when the rate is not a standard one.
unsigned BaudConstant(int baud);
// The open descriptor, or -1 (errno set; EINVAL for a rate that is not standard).
int OpenSerial(const std::string& path, int baud);

}  // namespace ptt
