#pragma once
// The window's clock: whole frames of one fixed length from the time it measures.

namespace engine {

// Whole frames of a fixed length from measured time: the window's loop adds the time it measured
// since the last frame and runs as many frames as are due. After a stall (a debugger, a suspended
// machine) at most maxBacklog frames run at once and the rest of the backlog is dropped, so the game
// slows down instead of leaping ahead.
class FixedStep {
public:
    explicit FixedStep(double step, int maxBacklog = 5);
    // Adds SECONDS (negative or not a number counts as 0) and returns the number of frames due now.
    int advance(double seconds);
    // Measured time not yet run as a frame, from 0 to below one step.
    double lag() const { return pending_; }
    double step() const { return step_; }
    // Forgets the time measured so far.
    void reset() { pending_ = 0; }
    // Makes one frame due at once (the first frame of a run).
    void primeOneFrame() { pending_ = step_; }

private:
    double step_;
    int maxBacklog_;
    double pending_ = 0;
};

}  // namespace engine
