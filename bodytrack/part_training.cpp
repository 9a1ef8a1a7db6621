/*
 * Grows the trees one after another, each breadth first over a single array of sample references.
 * A node owns a contiguous range of that array; choosing its split reorders the range so that its
 * two children own the halves. Within a level the ranges do not overlap, so worker threads choose
 * splits side by side. Once they have joined, the calling thread alone appends nodes and leaves in
 * level order, which keeps the indices independent of the thread count.
 */
#include "bodytrack/part_training.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <thread>

namespace bodytrack {
namespace {

using Random = PartRandom;
constexpr auto mix = part_mix;

// One training sample, small because the array is reordered at each split. image indexes the list
// of training images and pixel is row * kWidth + column.
struct Ref {
    std::uint32_t image;
    std::int32_t pixel;
    std::uint8_t part;
};

using Histogram = std::array<double, kPartCount>;

// Entropy in nats of a weighted histogram: 0 for a single part, 0.693 for two equal ones. Bins at
// or below 0 are skipped, which also covers the tiny negative values that subtracting histograms
// can leave.
double entropy(const Histogram& h, double total) {
    if (total <= 0)
        return 0;
    double e = 0;
    for (double v : h)
        if (v > 0) {
            const double p = v / total;
            e -= p * std::log(p);
        }
    return e;
}

// A node still to be decided, with its samples at [begin, end). The id numbers nodes as in a heap,
// root 1 and children 2 * id and 2 * id + 1, so it depends only on the place in the tree and can
// seed the node's random numbers.
struct Task {
    std::size_t begin = 0, end = 0;
    int depth = 0;
    std::uint64_t id = 1;
    std::int32_t parent = -1;  // node index, -1 for the root
    bool right = false;
};

// middle is an index into the whole sample array, not relative to the task, and means something
// only when split is set.
struct Choice {
    bool split = false;
    PartNode node;
    std::size_t middle = 0;
};

// Shared by the worker threads without locks: its methods are const, and choose writes only inside
// its own task's range. Images and settings are held by reference and must outlive it.
class Grower {
public:
    Grower(const std::vector<PartImage>& images, const PartTraining& s, const std::array<double, kPartCount>& weights)
        : images_(images), s_(s), weights_(weights) {}

    float feature(const Ref& r, const PartNode& n) const {
        const float* z = images_[r.image].z.data();
        const int col = r.pixel % WorkImage::kWidth, row = r.pixel / WorkImage::kWidth;
        return part_feature(z, col, row, z[static_cast<std::size_t>(r.pixel)], n);
    }

    // Adds weights rather than counts, and total is the sum of the bins. Relies on part being
    // below kPartCount, which the caller filters for.
    Histogram histogram(const std::vector<Ref>& refs, const Task& t, double& total) const {
        Histogram h{};
        total = 0;
        for (std::size_t i = t.begin; i < t.end; ++i) {
            h[refs[i].part] += weights_[refs[i].part];
            total += weights_[refs[i].part];
        }
        return h;
    }

    // Chooses the task's split and partitions its range by it.
    Choice choose(std::vector<Ref>& refs, const Task& t, std::uint64_t tree_seed) const {
        Choice out;
        const std::size_t n = t.end - t.begin;
        double total = 0;
        const Histogram all = histogram(refs, t, total);
        const int present = static_cast<int>(std::count_if(all.begin(), all.end(), [](double v) { return v > 0; }));
        // The depth test comes before any split, so the deepest leaves lie at s_.depth and a tree
        // has at most s_.depth + 1 levels. With a single part present no split can gain anything.
        if (t.depth >= s_.depth || n < static_cast<std::size_t>(s_.min_samples) || present < 2)
            return out;
        // Seeded by tree and node, not by thread or order of work, so a node draws the same
        // numbers whichever thread takes it.
        Random rng{mix(tree_seed ^ mix(t.id))};
        // An even stride through the range picks the samples that judge the splits. The outer max
        // keeps the stride at 1 when the node has fewer samples than split_samples.
        const std::size_t step = std::max<std::size_t>(1, n / static_cast<std::size_t>(std::max(1, s_.split_samples)));
        std::vector<const Ref*> chosen;
        for (std::size_t i = t.begin; i < t.end; i += step)
            chosen.push_back(&refs[i]);
        double chosen_total = 0;
        Histogram chosen_all{};
        for (const Ref* r : chosen) {
            chosen_all[r->part] += weights_[r->part];
            chosen_total += weights_[r->part];
        }
        const double parent = entropy(chosen_all, chosen_total);
        // In quarter pixel-metres: a max_offset of 160 gives 640, so offsets run from -640 to 640.
        // At 2 m an offset of 640 reaches 80 pixels.
        const auto limit = static_cast<int>(std::lround(s_.max_offset / kOffsetUnit));
        auto offset = [&] {
            return static_cast<std::int16_t>(static_cast<int>(rng.below(static_cast<std::size_t>(2 * limit + 1))) -
                                             limit);
        };
        std::vector<float> values(chosen.size());
        std::vector<float> cuts(static_cast<std::size_t>(s_.thresholds));
        std::vector<Histogram> bins(cuts.size() + 1);
        // Starts just above 0 so that a gain made of rounding error does not split a node.
        double best_gain = 1e-6;
        for (int f = 0; f < s_.features; ++f) {
            PartNode node;
            node.ux = offset();
            node.uy = offset();
            // Half the features compare one offset with the pixel itself.
            if (rng.uniform() < 0.5f) {
                node.vx = offset();
                node.vy = offset();
            }
            for (std::size_t i = 0; i < chosen.size(); ++i)
                values[i] = feature(*chosen[i], node);
            // Thresholds are drawn from the values the samples really have, so they fall where the
            // data lies. The same value can be drawn more than once.
            for (float& c : cuts)
                c = values[rng.below(values.size())];
            std::sort(cuts.begin(), cuts.end());
            for (Histogram& h : bins)
                h.fill(0);
            // upper_bound counts the cuts at or below the value, so a value equal to a cut lands
            // to its right, as the strict comparison in the partition does. With cuts 1, 2, 2 the
            // value 1.5 goes to bin 1 and 2 goes to bin 3.
            for (std::size_t i = 0; i < chosen.size(); ++i) {
                const auto bin =
                    static_cast<std::size_t>(std::upper_bound(cuts.begin(), cuts.end(), values[i]) - cuts.begin());
                bins[bin][chosen[i]->part] += weights_[chosen[i]->part];
            }
            // Left of cut k: the values below it, bins 0..k.
            Histogram left{};
            double left_total = 0;
            for (std::size_t k = 0; k < cuts.size(); ++k) {
                for (std::size_t p = 0; p < left.size(); ++p) {
                    left[p] += bins[k][p];
                    left_total += bins[k][p];
                }
                // The bin between two equal cuts is empty, so only the last of a run of equal cuts
                // needs scoring.
                if (k + 1 < cuts.size() && cuts[k + 1] == cuts[k])
                    continue;
                Histogram right{};
                for (std::size_t p = 0; p < right.size(); ++p)
                    right[p] = chosen_all[p] - left[p];
                const double right_total = chosen_total - left_total;
                if (left_total <= 0 || right_total <= 0)
                    continue;
                // Information gain: the parent's entropy less the children's, weighted by their
                // share. Two equal parts separated completely gain 0.693.
                const double gain =
                    parent -
                    (left_total * entropy(left, left_total) + right_total * entropy(right, right_total)) / chosen_total;
                if (gain > best_gain) {
                    best_gain = gain;
                    node.threshold = cuts[k];
                    out.node = node;
                    out.split = true;
                }
            }
        }
        if (!out.split)
            return out;
        const PartNode& node = out.node;
        // Partitions the whole range, not just the chosen samples. The stable form fixes the order
        // within each side, on which the children's strides depend.
        const auto middle = std::stable_partition(refs.begin() + static_cast<std::ptrdiff_t>(t.begin),
                                                  refs.begin() + static_cast<std::ptrdiff_t>(t.end),
                                                  [&](const Ref& r) { return feature(r, node) < node.threshold; });
        out.middle = static_cast<std::size_t>(middle - refs.begin());
        if (out.middle == t.begin || out.middle == t.end)
            out.split = false;
        return out;
    }

    // Shares are rounded one by one, so they need not add up to exactly 255: weights of 3 to 1
    // give 191 and 64. An empty range gives zeros.
    std::array<std::uint8_t, kPartCount> leaf(const std::vector<Ref>& refs, const Task& t) const {
        double total = 0;
        const Histogram h = histogram(refs, t, total);
        std::array<std::uint8_t, kPartCount> out{};
        for (std::size_t p = 0; p < out.size(); ++p)
            out[p] = static_cast<std::uint8_t>(std::lround(total > 0 ? 255.0 * h[p] / total : 0.0));
        return out;
    }

private:
    const std::vector<PartImage>& images_;
    const PartTraining& s_;
    std::array<double, kPartCount> weights_;
};

}  // namespace

PartForest train_part_forest(const std::vector<PartImage>& images, const PartTraining& s,
                             const std::function<void(int, int)>& progress) {
    // Every part counts alike, however few of its pixels there are.
    std::array<double, kPartCount> counts{};
    for (const PartImage& image : images)
        for (const PartImage::Sample& sample : image.samples)
            if (sample.part < kPartCount)
                counts[sample.part] += 1;
    // A part with 1000 samples gets 0.001 for each and one with 10 gets 0.1, so both weigh 1 in
    // total. The counts cover the whole image list, not one tree's selection.
    std::array<double, kPartCount> weights{};
    for (std::size_t p = 0; p < weights.size(); ++p)
        weights[p] = counts[p] > 0 ? 1.0 / counts[p] : 0.0;

    const Grower grower(images, s, weights);
    PartForest forest;
    const int threads = std::max(1, s.threads);
    int done = 0;
    const int total = s.trees * (s.depth + 1);
    for (int t = 0; t < s.trees; ++t) {
        const std::uint64_t tree_seed = mix(s.seed ^ mix(0x7265657400ull + static_cast<std::uint64_t>(t)));
        // Each tree sees its own two thirds of the images.
        std::vector<Ref> refs;
        Random pick{tree_seed};
        for (std::size_t i = 0; i < images.size(); ++i) {
            // Whole images are left out, not single pixels. A lone tree keeps them all.
            if (s.trees > 1 && pick.uniform() > 2.0f / 3.0f)
                continue;
            for (const PartImage::Sample& sample : images[i].samples)
                if (sample.part < kPartCount)
                    refs.push_back({static_cast<std::uint32_t>(i), sample.pixel, sample.part});
        }
        PartTree tree;
        std::vector<Task> level{{0, refs.size(), 0, 1, -1, false}};
        // Writes a finished child into its parent's slot. The root has no parent, so a root that
        // becomes a leaf leaves a tree with one leaf and no nodes. The node is looked up anew on
        // each call because push_back may move the array.
        auto attach = [&tree](const Task& task, std::int32_t child) {
            if (task.parent < 0)
                return;
            PartNode& parent = tree.nodes[static_cast<std::size_t>(task.parent)];
            (task.right ? parent.right : parent.left) = child;
        };
        while (!level.empty()) {
            std::vector<Choice> choices(level.size());
            // Hands out the level's tasks one at a time, so a thread that finishes a small node
            // takes the next. Each index goes to one thread, which alone writes that choice.
            std::atomic<std::size_t> next{0};
            auto work = [&] {
                for (std::size_t i = next++; i < level.size(); i = next++)
                    choices[i] = grower.choose(refs, level[i], tree_seed);
            };
            std::vector<std::thread> pool;
            for (int k = 1; k < threads && static_cast<std::size_t>(k) < level.size(); ++k)
                pool.emplace_back(work);
            work();
            for (std::thread& th : pool)
                th.join();
            std::vector<Task> next_level;
            for (std::size_t i = 0; i < level.size(); ++i) {
                const Task& task = level[i];
                if (!choices[i].split) {
                    // The complement keeps leaves apart from nodes: leaf 0 is stored as -1 and
                    // leaf 5 as -6.
                    attach(task, ~static_cast<std::int32_t>(tree.leaves.size()));
                    tree.leaves.push_back(grower.leaf(refs, task));
                    continue;
                }
                const auto index = static_cast<std::int32_t>(tree.nodes.size());
                attach(task, index);
                tree.nodes.push_back(choices[i].node);
                next_level.push_back({task.begin, choices[i].middle, task.depth + 1, task.id * 2, index, false});
                next_level.push_back({choices[i].middle, task.end, task.depth + 1, task.id * 2 + 1, index, true});
            }
            level = std::move(next_level);
            if (progress)
                progress(++done, total);
        }
        // A tree that runs out of nodes early still uses up its share of the steps. At depth 20 a
        // first tree ending after 15 levels moves done to 21, and the next report is 22.
        done = (t + 1) * (s.depth + 1);
        forest.trees.push_back(std::move(tree));
    }
    return forest;
}

}  // namespace bodytrack
