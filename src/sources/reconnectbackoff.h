#pragma once
// How long a live client waits before it tries a lost connection again: the
// first delay, doubling with every try that fails, up to the last delay. A
// connection that held starts the sequence again.

namespace orv {

class ReconnectBackoff {
  public:
    static constexpr int FirstDelayMs = 1000;
    static constexpr int LastDelayMs = 30000;

    // Delays of at least 1 ms; a last delay below the first is the first.
    explicit ReconnectBackoff(int firstMs = FirstDelayMs, int lastMs = LastDelayMs);

    // The delay before the next try; the one after it is twice as long, up to
    // the last delay.
    int NextDelayMs();
    // The connection came up. That counts as a connection that held, however
    // soon it ends: the next loss waits the first delay again.
    void ConnectionUp() { Restart(); }
    // The next try waits the first delay (a new start).
    void Restart() { next_ = first_; }

    int FirstMs() const { return first_; }
    int LastMs() const { return last_; }

  private:
    int first_;
    int last_;
    int next_;
};

} // namespace orv
