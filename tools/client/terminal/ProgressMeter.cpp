/*
 * Turns download samples into a line of text and decides when a plain line is worth printing.
 * Sample stores the newest numbers and, on its first call, a baseline; Text derives the average
 * rate from the two and hands everything to the static FormatLine. PlainLineDue compares the
 * stored fraction with the last printed one, so Sample has to run before either.
 */
#include "terminal/ProgressMeter.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace Client {

namespace {
constexpr double kBytesPerMB = 1048576.0;
constexpr int kBarCells = 20;
}  // namespace

void ProgressMeter::Sample(double nowSeconds, float fraction, std::int64_t doneBytes,
                           std::int64_t totalBytes) {
    if (!m_started) {
        m_started = true;
        m_firstSeconds = nowSeconds;
        m_firstBytes = doneBytes;
    }
    m_nowSeconds = nowSeconds;
    // The bar and the percentage follow the bytes; the file count is the in-game display's.
    if (totalBytes > 0)
        fraction = static_cast<float>(static_cast<double>(doneBytes) / static_cast<double>(totalBytes));
    m_fraction = std::clamp(fraction, 0.0f, 1.0f);
    m_done = doneBytes;
    m_total = totalBytes;
}

std::string ProgressMeter::FormatLine(float fraction, std::int64_t doneBytes, std::int64_t totalBytes,
                                      double bytesPerSecond, bool withBar) {
    fraction = std::clamp(fraction, 0.0f, 1.0f);
    std::string line;
    if (withBar) {
        // Rounded to the nearest cell, while the percentage below is floored: 0.99 fills all 20
        // cells yet reads 99%.
        const int filled = static_cast<int>(std::lround(fraction * kBarCells));
        line.reserve(kBarCells + 3);
        line += '[';
        line.append(static_cast<std::size_t>(filled), '#');
        line.append(static_cast<std::size_t>(kBarCells - filled), '-');
        line += "] ";
    }
    char text[160];
    std::snprintf(text, sizeof text, "%3d%%  %.2f/%.2f MB  ", static_cast<int>(std::floor(fraction * 100.0f)),
                  static_cast<double>(doneBytes) / kBytesPerMB,
                  static_cast<double>(totalBytes) / kBytesPerMB);
    line += text;
    if (bytesPerSecond > 0) {
        const double left =
            static_cast<double>(std::max<std::int64_t>(0, totalBytes - doneBytes)) / bytesPerSecond;
        std::snprintf(text, sizeof text, "%.1f MB/s  %.0f s left", bytesPerSecond / kBytesPerMB,
                      std::ceil(left));
    } else {
        std::snprintf(text, sizeof text, "-- MB/s  -- s left");
    }
    return line + text;
}

std::string ProgressMeter::Text(bool withBar) const {
    const double elapsed = m_nowSeconds - m_firstSeconds;
    // At the first sample no time has passed, so the rate is 0, which FormatLine shows as dashes
    // instead of dividing by it.
    const double rate = elapsed > 0 ? static_cast<double>(m_done - m_firstBytes) / elapsed : 0;
    return FormatLine(m_fraction, m_done, m_total, rate, withBar);
}

bool ProgressMeter::PlainLineDue(double nowSeconds) {
    // A true result records this time and fraction as printed, so ask once per line. A step from
    // 0.95 to 1.0 within a second is below 0.1; the last clause still makes it due.
    const bool due = !m_printedAny || nowSeconds - m_printedSeconds >= 1.0 ||
                     m_fraction - m_printedFraction >= 0.1f ||
                     (m_fraction >= 1.0f && m_printedFraction < 1.0f);
    if (due) {
        m_printedAny = true;
        m_printedSeconds = nowSeconds;
        m_printedFraction = m_fraction;
    }
    return due;
}

}  // namespace Client
