/*
 * Keeps sorted scores in a list of blocks, with last_ to pick a block and tree_ to count what lies
 * before it. Bulk filling touches only the blocks, so last_ and tree_ are stale until seal
 * rebuilds them. After that, insert and erase patch both in place, and reindex runs whenever the
 * number of blocks changes, as every later block then shifts by one.
 */
#include "service/ScoreIndex.h"

#include <algorithm>
#include <iterator>

namespace service {

namespace {

// A block filled in one go keeps an eighth of its room for the inserts that follow.
constexpr size_t kFill = ScoreIndex::kBlockCapacity - ScoreIndex::kBlockCapacity / 8;

std::vector<double> newBlock() {
    std::vector<double> block;
    block.reserve(ScoreIndex::kBlockCapacity);
    return block;
}

}  // namespace

void ScoreIndex::assign(std::vector<double> scores) {
    if (!std::is_sorted(scores.begin(), scores.end())) std::sort(scores.begin(), scores.end());
    blocks_.clear();
    // Blocks take 448 of their 512 places: 1000 scores become blocks of 448, 448 and 104.
    for (size_t at = 0; at < scores.size(); at += kFill) {
        blocks_.push_back(newBlock());
        const size_t end = std::min(scores.size(), at + kFill);
        blocks_.back().assign(scores.begin() + static_cast<std::ptrdiff_t>(at),
                              scores.begin() + static_cast<std::ptrdiff_t>(end));
    }
    size_ = static_cast<long long>(scores.size());
    reindex();
}

void ScoreIndex::append(double scr) {
    // While unsorted_ is false the last value is the largest so far, so one comparison is enough
    // to notice a score out of order.
    if (!blocks_.empty() && scr < blocks_.back().back()) unsorted_ = true;
    if (blocks_.empty() || blocks_.back().size() >= kFill) blocks_.push_back(newBlock());
    blocks_.back().push_back(scr);
    ++size_;
}

void ScoreIndex::append(ScoreIndex&& run) {
    if (run.blocks_.empty()) return;
    if (run.unsorted_ || (!blocks_.empty() && run.blocks_.front().front() < blocks_.back().back()))
        unsorted_ = true;
    blocks_.insert(blocks_.end(), std::make_move_iterator(run.blocks_.begin()),
                   std::make_move_iterator(run.blocks_.end()));
    size_ += run.size_;
    // Moving the blocks out leaves empty vectors in run's list, so run is reset to a valid empty
    // index.
    run = ScoreIndex();
}

void ScoreIndex::seal() {
    if (unsorted_) {
        // Cleared here because assign does not touch the flag.
        unsorted_ = false;
        std::vector<double> all;
        all.reserve(static_cast<size_t>(size_));
        for (auto& block : blocks_) {
            all.insert(all.end(), block.begin(), block.end());
            // Frees each block once it is copied, so the index is not held twice in full.
            std::vector<double>().swap(block);
        }
        assign(std::move(all));
        return;
    }
    reindex();
}

void ScoreIndex::reindex() {
    const size_t n = blocks_.size();
    last_.resize(n);
    tree_.assign(n + 1, 0);
    for (size_t k = 0; k < n; ++k) {
        last_[k] = blocks_[k].back();
        tree_[k + 1] += static_cast<long long>(blocks_[k].size());
        // x & (~x + 1) is the lowest set bit of x; adding it gives the next node that covers x, so
        // 6 passes its sum on to 8. Parents come later than their children, which makes one pass
        // enough.
        const size_t parent = (k + 1) + ((k + 1) & (~(k + 1) + 1));
        if (parent <= n) tree_[parent] += tree_[k + 1];
    }
}

long long ScoreIndex::before(size_t k) const {
    long long sum = 0;
    // Clearing the lowest bit steps to the range before: for k = 6, tree_[6] holds blocks 4 and 5,
    // and tree_[4] holds blocks 0 to 3.
    for (size_t i = k; i > 0; i &= i - 1) sum += tree_[i];
    return sum;
}

void ScoreIndex::add(size_t k, long long delta) {
    for (size_t i = k + 1; i < tree_.size(); i += i & (~i + 1)) tree_[i] += delta;
}

void ScoreIndex::insert(double scr) {
    ++size_;
    if (blocks_.empty()) {
        blocks_.push_back(newBlock());
        blocks_.back().push_back(scr);
        reindex();
        return;
    }
    // The first block whose values reach SCR, or the last one for a new largest score.
    size_t k = static_cast<size_t>(std::lower_bound(last_.begin(), last_.end(), scr) - last_.begin());
    if (k == blocks_.size()) k = blocks_.size() - 1;
    auto& block = blocks_[k];
    // Blocks are split on reaching kBlockCapacity, so there is room for one more value here
    // without reallocating.
    block.insert(std::upper_bound(block.begin(), block.end(), scr), scr);
    last_[k] = block.back();
    add(k, 1);
    if (block.size() == kBlockCapacity) split(k);
}

void ScoreIndex::split(size_t k) {
    std::vector<double> upper = newBlock();
    auto& block = blocks_[k];
    const auto middle = block.begin() + static_cast<std::ptrdiff_t>(block.size() / 2);
    upper.assign(middle, block.end());
    block.erase(middle, block.end());
    // This may move the block list and invalidate the reference block, so the lower half is
    // trimmed first.
    blocks_.insert(blocks_.begin() + static_cast<std::ptrdiff_t>(k + 1), std::move(upper));
    reindex();
}

bool ScoreIndex::erase(double scr) {
    // Equal scores may span blocks. This finds the first block that ends at or above scr, and if
    // scr is not in it, no later block has it either.
    const size_t k = static_cast<size_t>(std::lower_bound(last_.begin(), last_.end(), scr) - last_.begin());
    if (k == blocks_.size()) return false;
    auto& block = blocks_[k];
    const auto at = std::lower_bound(block.begin(), block.end(), scr);
    if (at == block.end() || *at != scr) return false;
    block.erase(at);
    --size_;
    // An empty block must go, since reindex reads back() of each one.
    if (block.empty()) {
        blocks_.erase(blocks_.begin() + static_cast<std::ptrdiff_t>(k));
        reindex();
        return true;
    }
    last_[k] = block.back();
    add(k, -1);
    if (block.size() < kBlockCapacity / 4) mergeAround(k);
    return true;
}

// A block that lost most of its values joins a neighbour that has the room, so removals cannot leave
// the index as many nearly empty blocks.
void ScoreIndex::mergeAround(size_t k) {
    const auto fits = [this](size_t a) {
        return a + 1 < blocks_.size() && blocks_[a].size() + blocks_[a + 1].size() <= kFill;
    };
    // Tries the right neighbour, then the left; blocks_.size() stands for neither. Sizes 127 and
    // 321 merge into 448, while 127 and 322 stay apart.
    const size_t a = fits(k) ? k : (k > 0 && fits(k - 1) ? k - 1 : blocks_.size());
    if (a == blocks_.size()) return;
    blocks_[a].insert(blocks_[a].end(), blocks_[a + 1].begin(), blocks_[a + 1].end());
    blocks_.erase(blocks_.begin() + static_cast<std::ptrdiff_t>(a + 1));
    reindex();
}

long long ScoreIndex::countBelow(double scr) const {
    // With blocks [1, 3] and [3, 5], countBelow(3) stops at the first block and gives 0 + 1 = 1.
    const size_t k = static_cast<size_t>(std::lower_bound(last_.begin(), last_.end(), scr) - last_.begin());
    if (k == blocks_.size()) return size_;
    const auto& block = blocks_[k];
    return before(k) + (std::lower_bound(block.begin(), block.end(), scr) - block.begin());
}

long long ScoreIndex::countAbove(double scr) const {
    // upper_bound passes over blocks that end in scr itself. In the same example countAbove(3)
    // picks the second block: 2 + 1 scores are at most 3, which leaves 4 - 3 = 1.
    const size_t k = static_cast<size_t>(std::upper_bound(last_.begin(), last_.end(), scr) - last_.begin());
    if (k == blocks_.size()) return 0;
    const auto& block = blocks_[k];
    const long long atMost = before(k) + (std::upper_bound(block.begin(), block.end(), scr) - block.begin());
    return size_ - atMost;
}

size_t ScoreIndex::bytes() const {
    size_t total = sizeof *this + blocks_.capacity() * sizeof(std::vector<double>) +
                   last_.capacity() * sizeof(double) + tree_.capacity() * sizeof(long long);
    for (const auto& block : blocks_) total += block.capacity() * sizeof(double);
    return total;
}

}  // namespace service
