#pragma once
// Turns fractional wheel movement (smooth scrolling) into whole notches: the remainder is kept
// for the next movement, so slow scrolling still steps.
#include <cmath>
#include <cstdint>

class XGWheelAccumulator {
public:
    // delta in notches, positive away from the user; returns the whole notches now due.
    std::int32_t Add(double delta) {
        m_pending += delta;
        // A hair of tolerance so that ten 0.1 steps make a notch despite rounding.
        const double whole = std::trunc(m_pending + std::copysign(1e-9, m_pending));
        m_pending -= whole;
        return static_cast<std::int32_t>(whole);
    }
    void Reset() { m_pending = 0.0; }
    double GetPending() const { return m_pending; }

private:
    double m_pending = 0.0;
};
