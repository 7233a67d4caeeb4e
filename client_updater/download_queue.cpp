#include "client_updater/download_queue.h"

#include <algorithm>
#include <cmath>

namespace quorvane::updater {

size_t DownloadQueue::Add(std::string url, double weight) {
    Item item;
    item.url = std::move(url);
    item.weight = weight > 0 ? weight : 1.0;
    items_.push_back(std::move(item));
    return items_.size() - 1;
}

bool DownloadQueue::BeginTry(size_t index) {
    Item& item = items_.at(index);
    if (item.tries >= kMaxTries)
        return false;
    ++item.tries;
    item.state = State::kLoading;
    item.received = 0;
    item.total = -1;
    return true;
}

void DownloadQueue::Progress(size_t index, std::int64_t received, std::int64_t total) {
    Item& item = items_.at(index);
    item.received = std::max<std::int64_t>(received, 0);
    item.total = total;
}

void DownloadQueue::Complete(size_t index, std::string file, std::int64_t bytes) {
    Item& item = items_.at(index);
    item.state = State::kDone;
    item.received = bytes;
    item.total = item.received;
    item.file = std::move(file);
}

bool DownloadQueue::Fail(size_t index) {
    Item& item = items_.at(index);
    if (item.tries < kMaxTries) {
        item.state = State::kWaiting;
        item.received = 0;
        return true;
    }
    item.state = State::kFailed;
    return false;
}

void DownloadQueue::GiveUp(size_t index) {
    Item& item = items_.at(index);
    item.state = State::kFailed;
    item.received = 0;
}

void DownloadQueue::MoveTo(size_t index, std::string url) {
    Item& item = items_.at(index);
    Item moved;
    moved.url = std::move(url);
    moved.weight = item.weight;
    item = std::move(moved);
}

double DownloadQueue::WeightedRatio() const {
    double weights = 0;
    double done = 0;
    for (const auto& item : items_) {
        weights += item.weight;
        double part = 0;
        if (item.state == State::kDone)
            part = 1;
        else if (item.total > 0)
            part = std::clamp(static_cast<double>(item.received) / static_cast<double>(item.total), 0.0, 1.0);
        done += item.weight * part;
    }
    return weights > 0 ? std::clamp(done / weights, 0.0, 1.0) : 0.0;
}

bool DownloadQueue::Settled() const {
    return std::all_of(items_.begin(), items_.end(),
                       [](const Item& i) { return i.state == State::kDone || i.state == State::kFailed; });
}

std::vector<std::string> DownloadQueue::FailedUrls() const {
    std::vector<std::string> urls;
    for (const auto& item : items_) {
        if (item.state == State::kFailed)
            urls.push_back(item.url);
    }
    return urls;
}

int BarMaskWidth(double ratio, int barWidth) {
    if (barWidth <= 0 || !(ratio > 0))
        return 0;
    return std::min(barWidth, static_cast<int>(std::floor(ratio * barWidth)));
}

} // namespace quorvane::updater
