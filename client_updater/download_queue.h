#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace quorvane::updater {

// Book-keeping of the client download: which items are queued, how far each one is, which failed.
// The network side reports into it; the window reads the weighted completion ratio for its bar.
class DownloadQueue {
public:
    enum class State { kWaiting, kLoading, kDone, kFailed };
    struct Item {
        std::string url;
        double weight = 1.0;
        std::int64_t received = 0;
        std::int64_t total = -1; // unknown until the server says
        int tries = 0;
        State state = State::kWaiting;
        std::string file; // where the finished download lies
    };

    // A failed request is tried again this many times before the item counts as failed.
    static constexpr int kMaxTries = 3;

    size_t Add(std::string url, double weight = 1.0);
    void Clear() { items_.clear(); }

    // Starts (or restarts) an item; returns false once its tries are used up.
    bool BeginTry(size_t index);
    void Progress(size_t index, std::int64_t received, std::int64_t total);
    void Complete(size_t index, std::string file, std::int64_t bytes);
    // Returns true when the item should be tried again.
    bool Fail(size_t index);
    // Fails the item without further tries (an answer that trying again cannot change).
    void GiveUp(size_t index);
    // The item from another address (another host), with all its tries again.
    void MoveTo(size_t index, std::string url);

    const std::vector<Item>& Items() const { return items_; }
    const Item& ItemAt(size_t index) const { return items_.at(index); }
    bool Empty() const { return items_.empty(); }

    // Σ weight × item completion / Σ weight, between 0 and 1.
    double WeightedRatio() const;
    // Every item is done or failed.
    bool Settled() const;
    std::vector<std::string> FailedUrls() const;

private:
    std::vector<Item> items_;
};

// Width of the visible part of the bar: ratio × bar width, never negative and never wider than the bar.
int BarMaskWidth(double ratio, int barWidth);

} // namespace quorvane::updater
