#pragma once
// The scores of one board as an ordered multiset that counts: how many scores lie below or above a
// value, in O(log n) however many scores there are and however they are spread.
//
// The scores are kept sorted in blocks of at most kBlockCapacity values; a Fenwick tree over the blocks'
// sizes gives the number of scores before any block, and the blocks' last values find the block a
// value belongs in. A count is two binary searches and a tree walk; an insert or erase moves at most
// one block's values and updates the tree. Each score takes 8 bytes in a block, about 9–12 bytes with
// the room blocks keep for inserts. Not thread-safe: the board that owns it locks.
#include <cstddef>
#include <vector>

namespace service {

class ScoreIndex {
public:
    static constexpr size_t kBlockCapacity = 512;

    ScoreIndex() = default;
    // Replaces the contents with SCORES (sorted here unless already in ascending order).
    void assign(std::vector<double> scores);
    // Filling in one go from a stream, with no copy of it beside the index: append every score (in
    // ascending order best, as the storage hands them), then seal before anything else.
    void append(double scr);
    // A board read in several runs at once fills one index per run, each with append; the runs are then
    // appended in order (each run's scores at or above the last one's best, or seal sorts) and sealed.
    void append(ScoreIndex&& run);
    void seal();

    void insert(double scr);
    // Removes one score equal to SCR; false when there is none.
    bool erase(double scr);

    long long size() const { return size_; }
    // Scores strictly below, and strictly above, SCR.
    long long countBelow(double scr) const;
    long long countAbove(double scr) const;
    // The memory the index holds, in bytes.
    size_t bytes() const;

private:
    // The number of scores in the blocks before block K.
    long long before(size_t k) const;
    void add(size_t k, long long delta);
    // Makes the block list and the tree again after blocks were split, merged or removed.
    void reindex();
    void split(size_t k);
    void mergeAround(size_t k);

    std::vector<std::vector<double>> blocks_;  // each sorted, non-empty, capacity kBlockCapacity
    std::vector<double> last_;                 // each block's largest value
    std::vector<long long> tree_;              // Fenwick tree over the blocks' sizes, 1-based
    long long size_ = 0;
    bool unsorted_ = false;  // an append came out of order: seal sorts
};

}  // namespace service
