#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace quorvane::updater {

// Book-keeping of the client download: which items are queued, how far each one is, which failed.
// The network side reports into it; the window reads the weighted completion ratio for its bar.
class DownloadQueue {
public:
    enum class State { Waiting, Loading, Done, Failed };
    struct Item {
        std::string url;
        double weight = 1.0;
        std::int64_t received = 0;
        std::int64_t total = -1; // unknown until the server says
        int tries = 0;
        State state = State::Waiting;
        std::string file; // where the finished download lies
    };

    // A failed request is tried again this many times before the item counts as failed.
    static constexpr int kMaxTries = 3;

    size_t add(std::string url, double weight = 1.0);
    void clear() { items_.clear(); }

    // Starts (or restarts) an item; returns false once its tries are used up.
    bool beginTry(size_t index);
    void progress(size_t index, std::int64_t received, std::int64_t total);
    void complete(size_t index, std::string file, std::int64_t bytes);
    // Returns true when the item should be tried again.
    bool fail(size_t index);
    // Fails the item without further tries (an answer that trying again cannot change).
    void giveUp(size_t index);

    const std::vector<Item>& items() const { return items_; }
    const Item& item(size_t index) const { return items_.at(index); }
    bool empty() const { return items_.empty(); }

    // Σ weight × item completion / Σ weight, between 0 and 1.
    double weightedRatio() const;
    // Every item is done or failed.
    bool settled() const;
    std::vector<std::string> failedUrls() const;

private:
    std::vector<Item> items_;
};

// Width of the visible part of the bar: ratio × bar width, never negative and never wider than the bar.
int barMaskWidth(double ratio, int barWidth);

} // namespace quorvane::updater
