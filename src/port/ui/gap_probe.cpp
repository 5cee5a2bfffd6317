/*
 * Measures how long the GUI thread's event loop is held up, by timing the distance between the
 * beats of a short timer. Beat keeps the longest distance and prints those over the threshold; the
 * functions at the end manage one probe for the whole program.
 */
#include "port/ui/gap_probe.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>

namespace portui {

// Widened before the multiplication: 3000 ms is 3000000000 ns, too much for a 32-bit int.
GapProbe::GapProbe(int printOverMs) : printOverNs_(static_cast<int64_t>(printOverMs) * 1000000) {
    timer_.setInterval(2);
    timer_.setTimerType(Qt::PreciseTimer);
    QObject::connect(&timer_, &QTimer::timeout, [this] { Beat(); });
}

void GapProbe::Start() {
    worst_ = 0;
    clock_.start();
    last_ = 0;
    timer_.start();
}

void GapProbe::Stop() { timer_.stop(); }

double GapProbe::EndPhase() {
    const double worst = WorstMs();
    // `last_` stays, so a gap under way now counts in full for the next phase.
    worst_ = 0;
    return worst;
}

void GapProbe::Beat() {
    const qint64 now = clock_.nsecsElapsed();
    // Includes the timer's own 2 ms interval, so an idle loop does not read as 0.
    const qint64 gap = now - last_;
    if (printOverNs_ > 0 && gap > printOverNs_) {
        ++printed_;
        std::fprintf(stderr, "gap %.1f ms at %.1f ms (monotonic %.3f s)\n", static_cast<double>(gap) / 1e6,
                     static_cast<double>(now) / 1e6,
                     std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count());
    }
    if (gap > worst_) worst_ = gap;
    last_ = now;
}

int GapProbe::ThresholdFromEnv(const char* name) {
    const char* env = std::getenv(name);
    if (!env) return -1;
    const int ms = std::atoi(env);
    return ms > 1 ? ms : 40;
}

namespace {
std::unique_ptr<GapProbe>& ProgramProbe() {
    static std::unique_ptr<GapProbe> probe;
    return probe;
}
}  // namespace

void StartGapProbeFromEnv() {
    const int ms = GapProbe::ThresholdFromEnv("FD_GUI_GAPS");
    if (ms < 0 || ProgramProbe()) return;
    ProgramProbe() = std::make_unique<GapProbe>(ms);
    ProgramProbe()->Start();
    std::fprintf(stderr, "GUI gap probe on: gaps over %d ms are printed\n", ms);
}

void StopGapProbe() {
    if (!ProgramProbe()) return;
    std::fprintf(stderr, "GUI gap probe: the longest gap was %.1f ms\n", ProgramProbe()->WorstMs());
    ProgramProbe().reset();
}

}  // namespace portui
