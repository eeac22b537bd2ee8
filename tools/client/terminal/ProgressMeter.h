#pragma once
// ProgressMeter: the download progress as the player reads it, and when to show it.
//
//   meter.Sample(now, 0.4f, 1572864, 6291456);
//   console.Live(meter.Text(true));                     // terminal: redrawn in place
//   if (meter.PlainLineDue(now)) console.Line(meter.Text(false));   // elsewhere: rate-limited
//
// The fraction shown is that of the bytes (doneBytes / totalBytes); the fraction passed in (the
// patch flow's file count) stands only while the total is unknown (0).
// Text: "[########------------]  40%  2.40/6.00 MB  2.1 MB/s  2 s left" (the bar on a terminal
// only). The rate is the bytes since the first sample over the real time since it; the time
// left is the remaining bytes at that rate ("--" before a rate is known). Off a terminal a line
// is due at most once per second or per 10 percent of progress, and once more at completion.
// Pure computation; main thread.
#include <cstdint>
#include <string>

namespace Client {

class ProgressMeter {
public:
    void Sample(double nowSeconds, float fraction, std::int64_t doneBytes, std::int64_t totalBytes);
    std::string Text(bool withBar) const;
    bool PlainLineDue(double nowSeconds);
    bool Started() const { return m_started; }
    void Reset() { *this = ProgressMeter(); }

    static std::string FormatLine(float fraction, std::int64_t doneBytes, std::int64_t totalBytes,
                                  double bytesPerSecond, bool withBar);

private:
    bool m_started = false;
    double m_firstSeconds = 0;
    std::int64_t m_firstBytes = 0;
    double m_nowSeconds = 0;
    float m_fraction = 0;
    std::int64_t m_done = 0;
    std::int64_t m_total = 0;
    bool m_printedAny = false;
    double m_printedSeconds = 0;
    float m_printedFraction = 0;
};

}  // namespace Client
