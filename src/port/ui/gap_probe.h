#pragma once
// The GUI thread's gaps: a 2 ms timer on that thread notes how long each turn of its
// event loop took to come back; the longest gap since Start() is kept, and every gap
// over a threshold can be printed with the time it ended. The benchmarks measure with
// it; the program starts one at its start when FD_GUI_GAPS is set (FD_GUI_GAPS=<ms>
// prints gaps over that many milliseconds, 40 when it holds no number).
#include <QtCore/QElapsedTimer>
#include <QtCore/QTimer>

#include <cstdint>

#include "port/ui/portui_export.h"

namespace portui {

class PORTUI_EXPORT GapProbe {
public:
    // printOverMs 0: nothing printed, the worst gap only kept
    explicit GapProbe(int printOverMs = 0);
    GapProbe(const GapProbe&) = delete;
    GapProbe& operator=(const GapProbe&) = delete;

    void Start();
    void Stop();
    // The longest gap since Start() in milliseconds; EndPhase() returns it and starts
    // the next phase's count.
    double WorstMs() const { return static_cast<double>(worst_) / 1e6; }
    double EndPhase();
    int GapsPrinted() const { return printed_; }

    // The threshold an environment variable asks for: -1 when unset, its number when
    // above 1 ms, else 40.
    static int ThresholdFromEnv(const char* name);

private:
    void Beat();
    QTimer timer_;
    QElapsedTimer clock_;
    qint64 last_ = 0;
    qint64 worst_ = 0;
    int64_t printOverNs_ = 0;
    int printed_ = 0;
};

// Starts the program's own probe when FD_GUI_GAPS is set (called by the application
// object; once per process, on the GUI thread).
void StartGapProbeFromEnv();
void StopGapProbe();

}  // namespace portui
