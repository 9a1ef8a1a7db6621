/*
 * Stores a forest of decision trees that votes on the body part each depth pixel shows, and uses
 * it to find hands away from where the body fit has them. parse_part_forest checks counts, child
 * links and thresholds once, so that classify can walk the trees without checks of its own.
 * lost_hand_targets masks the image to one person, classifies a sample of the pixels, and gathers
 * the hand pixels into at most two points in room coordinates. The installed forest is loaded on
 * first use and shared from then on.
 */
#include "bodytrack/part_forest.h"

#include <algorithm>
#include <cstring>
#include <mutex>

#include "bodytrack/body_fit.h"
#include "platform/program_files.h"
#include "platform/text_reader.h"

namespace bodytrack {
namespace {

constexpr char kMagic[4] = {'P', 'B', 'P', 'F'};
// Size of a node in the file: four 16-bit feature values, a float threshold and two 32-bit
// children, 20 bytes. It has to agree with the reads in read_tree and the writes in
// write_part_forest.
constexpr std::size_t kNodeBytes = 4 * 2 + 4 + 2 * 4;
constexpr float kMaxPush = 0.5f;

// Little-endian reads that name the byte where they fail.
struct Reader {
    // The read functions below do not check the length; a caller first makes sure of the bytes,
    // with need or a size test of its own. That also keeps pos within bytes, without which left
    // would wrap.
    std::string_view bytes;
    const std::string& file;
    std::size_t pos = 0;
    platform::FileError error;

    // Returns false so that a caller can record the error and give up in one statement.
    bool fail(std::size_t at, const std::string& message) {
        error = {file, 0, 0, "at byte " + std::to_string(at) + ": " + message};
        return false;
    }
    std::size_t left() const { return bytes.size() - pos; }
    bool need(std::size_t n, const char* what) {
        if (left() >= n)
            return true;
        return fail(pos, std::string("the file ends inside ") + what);
    }
    // Put together byte by byte, so the result does not depend on the machine's own byte order.
    std::uint32_t u32() {
        std::uint32_t v = 0;
        for (int i = 0; i < 4; ++i)
            v |= static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[pos + static_cast<std::size_t>(i)]))
                 << (8 * i);
        pos += 4;
        return v;
    }
    // Built unsigned and then converted, so negative values survive: the bytes FE FF make 0xFFFE,
    // which is -2.
    std::int16_t i16() {
        const auto v = static_cast<std::uint16_t>(static_cast<unsigned char>(bytes[pos]) |
                                                  static_cast<unsigned char>(bytes[pos + 1]) << 8);
        pos += 2;
        return static_cast<std::int16_t>(v);
    }
    float f32() {
        const std::uint32_t u = u32();
        float f = 0;
        // Copies the bits; reading the integer through a float pointer would break the aliasing
        // rules.
        std::memcpy(&f, &u, sizeof f);
        return f;
    }
};

void put_u32(std::string& out, std::uint32_t v) {
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}
void put_i16(std::string& out, std::int16_t v) {
    const auto u = static_cast<std::uint16_t>(v);
    out.push_back(static_cast<char>(u & 0xFF));
    out.push_back(static_cast<char>(u >> 8));
}
void put_f32(std::string& out, float f) {
    std::uint32_t u = 0;
    std::memcpy(&u, &f, sizeof u);
    put_u32(out, u);
}

// Reads one tree at the reader's position and leaves the position just after it. parts must equal
// kPartCount, which parse_part_forest has checked, because it also indexes the fixed-size leaves.
bool read_tree(Reader& r, std::uint32_t parts, PartTree& tree) {
    const std::size_t at = r.pos;
    if (!r.need(8, "a tree's counts"))
        return false;
    const std::uint32_t nodes = r.u32(), leaves = r.u32();
    // The smallest tree is a single leaf without nodes.
    if (nodes > kMaxPartNodes || leaves > kMaxPartNodes || leaves == 0 || nodes >= leaves)
        return r.fail(at, "a tree has " + std::to_string(nodes) + " nodes and " + std::to_string(leaves) +
                              " leaves (1 to " + std::to_string(kMaxPartNodes) + " leaves, one node fewer)");
    // Checked against what is left before anything is allocated.
    const std::uint64_t size = std::uint64_t{nodes} * kNodeBytes + std::uint64_t{leaves} * parts;
    // This one test covers all the reads below. For example, 3 nodes and 4 leaves need 60 bytes
    // plus 4 times parts. The sum is 64-bit, so large counts cannot wrap it.
    if (size > r.left())
        return r.fail(at, "a tree of " + std::to_string(nodes) + " nodes and " + std::to_string(leaves) +
                              " leaves needs " + std::to_string(size) + " bytes, the file has " +
                              std::to_string(r.left()) + " left");
    tree.nodes.resize(nodes);
    for (std::uint32_t i = 0; i < nodes; ++i) {
        const std::size_t node_at = r.pos;
        PartNode& n = tree.nodes[i];
        n.ux = r.i16();
        n.uy = r.i16();
        n.vx = r.i16();
        n.vy = r.i16();
        n.threshold = r.f32();
        n.left = static_cast<std::int32_t>(r.u32());
        n.right = static_cast<std::int32_t>(r.u32());
        // Children come after their parent, so every walk ends at a leaf.
        for (std::int32_t child : {n.left, n.right}) {
            // A child from 0 up is a node index; a negative one is the complement of a leaf index,
            // so -1 is leaf 0 and -3 is leaf 2. Both kinds are range-checked here because classify
            // indexes with them directly.
            const bool ok = child < 0
                                ? static_cast<std::uint32_t>(~child) < leaves
                                : static_cast<std::uint32_t>(child) > i && static_cast<std::uint32_t>(child) < nodes;
            if (!ok)
                return r.fail(node_at, "node " + std::to_string(i) + " has child " + std::to_string(child) +
                                           ", which is neither a later node nor a leaf");
        }
        // A NaN threshold would make the comparison in classify false for every pixel, so the node
        // would always go right. The threshold starts 8 bytes into the node, after the four 16-bit
        // values.
        if (!std::isfinite(n.threshold))
            return r.fail(node_at + 8, "node " + std::to_string(i) + " has a threshold that is not a number");
    }
    tree.leaves.assign(leaves, {});
    for (auto& leaf : tree.leaves) {
        for (std::uint32_t p = 0; p < parts; ++p)
            leaf[p] = static_cast<std::uint8_t>(r.bytes[r.pos + p]);
        r.pos += parts;
    }
    return true;
}

}  // namespace

// The two joints a part lies between. The + 1 to + 3 steps rely on the runtime numbering each
// limb's joints in a row: shoulder, elbow, wrist, hand, and hip, knee, ankle, foot. The head names
// its joint twice, so the midpoint in part_centres is the joint itself.
std::array<int, 2> part_joints(Part part) {
    constexpr int SL = NUI_SKELETON_POSITION_SHOULDER_LEFT, SR = NUI_SKELETON_POSITION_SHOULDER_RIGHT;
    constexpr int HL = NUI_SKELETON_POSITION_HIP_LEFT, HR = NUI_SKELETON_POSITION_HIP_RIGHT;
    constexpr int SP = NUI_SKELETON_POSITION_SPINE;
    switch (part) {
    case Part::Head: return {NUI_SKELETON_POSITION_HEAD, NUI_SKELETON_POSITION_HEAD};
    case Part::TorsoUpperLeft: return {SL, SP};
    case Part::TorsoUpperRight: return {SR, SP};
    case Part::TorsoLowerLeft: return {HL, SP};
    case Part::TorsoLowerRight: return {HR, SP};
    case Part::UpperArmLeft: return {SL, SL + 1};
    case Part::ForearmLeft: return {SL + 1, SL + 2};
    case Part::HandLeft: return {SL + 2, SL + 3};
    case Part::UpperArmRight: return {SR, SR + 1};
    case Part::ForearmRight: return {SR + 1, SR + 2};
    case Part::HandRight: return {SR + 2, SR + 3};
    case Part::ThighLeft: return {HL, HL + 1};
    case Part::ShinLeft: return {HL + 1, HL + 2};
    case Part::FootLeft: return {HL + 2, HL + 3};
    case Part::ThighRight: return {HR, HR + 1};
    case Part::ShinRight: return {HR + 1, HR + 2};
    case Part::FootRight: return {HR + 2, HR + 3};
    }
    return {0, 0};
}

std::array<TVector3f, kPartCount> part_centres(const body::Joints& joints) {
    std::array<TVector3f, kPartCount> out{};
    for (int p = 0; p < kPartCount; ++p) {
        const auto [a, b] = part_joints(static_cast<Part>(p));
        out[static_cast<std::size_t>(p)] =
            (joints[static_cast<std::size_t>(a)] + joints[static_cast<std::size_t>(b)]) * 0.5f;
    }
    return out;
}

// Averages the trees' votes into shares from 0 to 1, overwriting out. Each tree is walked from
// node 0 until the index turns negative, which marks a leaf.
void PartForest::classify(const float* z, int col, int row, std::array<float, kPartCount>& out) const {
    out.fill(0);
    const float depth = part_depth(z, col, row);
    for (const PartTree& tree : trees) {
        // The complement of 0 is -1, which is leaf 0, so a tree without nodes skips the walk.
        std::int32_t at = tree.nodes.empty() ? ~0 : 0;  // a tree may be one leaf
        while (at >= 0) {
            const PartNode& n = tree.nodes[static_cast<std::size_t>(at)];
            at = part_feature(z, col, row, depth, n) < n.threshold ? n.left : n.right;
        }
        const auto& leaf = tree.leaves[static_cast<std::size_t>(~at)];
        for (std::size_t p = 0; p < out.size(); ++p)
            out[p] += leaf[p];
    }
    // Leaf values are bytes, with 255 for certainty. Two trees giving a part 255 and 51 make 306 /
    // 510 = 0.6. A forest without trees leaves zeros instead of dividing by zero.
    const float scale = trees.empty() ? 0.0f : 1.0f / (255.0f * static_cast<float>(trees.size()));
    for (float& v : out)
        v *= scale;
}

platform::Parsed<PartForest> parse_part_forest(std::string_view bytes, const std::string& file_name) {
    using Result = platform::Parsed<PartForest>;
    Reader r{bytes, file_name, 0, {}};
    // The 16 bytes are the magic and three 32-bit numbers, so the reads up to the tree count need
    // no further length check.
    if (bytes.size() < 16 || std::memcmp(bytes.data(), kMagic, 4) != 0)
        return Result::fail({file_name, 0, 0, "at byte 0: not a body-part forest (no \"PBPF\" header)"});
    r.pos = 4;
    const std::uint32_t version = r.u32();
    if (version != kPartForestVersion)
        return Result::fail({file_name, 0, 0,
                             "at byte 4: version " + std::to_string(version) + ", this program reads version " +
                                 std::to_string(kPartForestVersion)});
    const std::uint32_t parts = r.u32();
    // The pushes and the leaves are arrays of kPartCount entries, so a file with another count
    // cannot be laid into them.
    if (parts != kPartCount)
        return Result::fail(
            {file_name, 0, 0,
             "at byte 8: " + std::to_string(parts) + " parts, this program knows " + std::to_string(kPartCount)});
    const std::uint32_t trees = r.u32();
    if (trees == 0 || trees > kMaxPartTrees)
        return Result::fail(
            {file_name, 0, 0,
             "at byte 12: " + std::to_string(trees) + " trees (1 to " + std::to_string(kMaxPartTrees) + ")"});
    PartForest forest;
    if (!r.need(4 * parts, "the parts' depths"))
        return Result::fail(r.error);
    for (float& push : forest.push) {
        const std::size_t at = r.pos;
        push = r.f32();
        // Written as a negated comparison so that NaN, for which <= is false, is refused as well.
        if (!(std::abs(push) <= kMaxPush))
            return Result::fail(
                {file_name, 0, 0, "at byte " + std::to_string(at) + ": a part's depth is not 0 to 0.5 m"});
    }
    forest.trees.resize(trees);
    // Trees follow each other without an index, so each one starts where the last ended and they
    // must be read in order.
    for (PartTree& tree : forest.trees)
        if (!read_tree(r, parts, tree))
            return Result::fail(r.error);
    if (r.left() != 0)
        return Result::fail({file_name, 0, 0, "at byte " + std::to_string(r.pos) + ": bytes after the last tree"});
    return Result::ok(std::move(forest));
}

platform::Parsed<PartForest> load_part_forest(const std::string& path) {
    return platform::parse_text_file<PartForest>(
        path, "body-part forest", kMaxPartForestBytes,
        [](const std::string& bytes, const std::string& name) { return parse_part_forest(bytes, name); });
}

// Mirrors the field order of parse_part_forest and read_tree; a change to one needs the same
// change in the others. Nothing is validated here, so limits the forest breaks show up only on
// reading.
std::string write_part_forest(const PartForest& forest) {
    std::string out(kMagic, 4);
    put_u32(out, kPartForestVersion);
    put_u32(out, kPartCount);
    put_u32(out, static_cast<std::uint32_t>(forest.trees.size()));
    for (float push : forest.push)
        put_f32(out, push);
    for (const PartTree& tree : forest.trees) {
        put_u32(out, static_cast<std::uint32_t>(tree.nodes.size()));
        put_u32(out, static_cast<std::uint32_t>(tree.leaves.size()));
        for (const PartNode& n : tree.nodes) {
            for (std::int16_t v : {n.ux, n.uy, n.vx, n.vy})
                put_i16(out, v);
            put_f32(out, n.threshold);
            put_u32(out, static_cast<std::uint32_t>(n.left));
            put_u32(out, static_cast<std::uint32_t>(n.right));
        }
        for (const auto& leaf : tree.leaves)
            out.append(reinterpret_cast<const char*>(leaf.data()), leaf.size());
    }
    return out;
}

const InstalledForest& installed_part_forest() {
    static const InstalledForest installed = [] {
        InstalledForest out;
        const std::string path =
            platform::find_file(platform::library_dirs(platform::program_dir()), kPartForestFileName).string();
        // Static because out.forest points into it and is handed to callers who keep the pointer;
        // a local would be gone when the lambda returns.
        static std::optional<PartForest> kept;
        auto read = load_part_forest(path);
        if (read) {
            kept = std::move(*read.value);
            out.forest = &*kept;
        } else {
            // A failed load is kept too: the file is not tried again while the program runs, and
            // callers find the reason in error.
            out.error = read.error.text();
        }
        return out;
    }();
    return installed;
}

namespace {

void mask_person(const WorkImage& image, const std::vector<std::uint8_t>& labels, std::uint8_t label,
                 const std::vector<int>& pixels, std::vector<float>& masked) {
    // Everything outside the person becomes background, so the features compare the pixel with
    // this person's depths only. Pixels without a reading stay background as well.
    masked.assign(image.z.size(), kPartBackground);
    for (int p : pixels) {
        const auto i = static_cast<std::size_t>(p);
        if (labels[i] == label && image.z[i] > 0)
            masked[i] = image.z[i];
    }
}

// The centre of the points within radius of a start, moved there a few times.
TVector3f mean_shift(const std::vector<TVector3f>& points, TVector3f centre, float radius, int& count) {
    // On a line, with radius 0.15 and points at 0, 0.10 and 0.18, a start at 0.02 reaches the
    // first two and moves to 0.05; from there all three are in reach and it settles near 0.093.
    // count belongs to the last pass, and 0 means that nothing was in reach.
    for (int pass = 0; pass < 4; ++pass) {
        TVector3f sum{};
        count = 0;
        for (const TVector3f& p : points)
            if (geometry::distancef(p, centre) < radius) {
                sum = sum + p;
                ++count;
            }
        if (count == 0)
            return centre;
        centre = sum * (1.0f / static_cast<float>(count));
    }
    return centre;
}

}  // namespace

std::vector<TVector3f> lost_hand_targets(const PartForest& forest, const WorkImage& image,
                                         const std::vector<std::uint8_t>& labels, std::uint8_t label,
                                         const std::vector<int>& pixels, int stride, const RoomFrame& room,
                                         const std::array<TVector3f, 2>& hands, float away,
                                         std::vector<float>& masked) {
    // kHand is the least summed share of both hands: 0.30 left and 0.25 right pass together.
    // kWindow is the cluster radius in metres.
    constexpr float kHand = 0.5f, kWindow = 0.15f;
    // Counts sampled pixels, so at a stride of 4 a cluster needs about 20 listed ones.
    constexpr int kMinPixels = 5;
    mask_person(image, labels, label, pixels, masked);
    std::array<float, kPartCount> prob{};
    std::vector<TVector3f> loose;
    // A stride of 0 would never advance the loop, hence at least 1.
    const auto step = static_cast<std::size_t>(std::max(1, stride));
    for (std::size_t k = 0; k < pixels.size(); k += step) {
        const int p = pixels[k];
        const int col = p % WorkImage::kWidth, row = p / WorkImage::kWidth;
        if (masked[static_cast<std::size_t>(p)] >= kPartBackground)
            continue;
        forest.classify(masked.data(), col, row, prob);
        // Left and right look much alike in depth: either hand will do.
        if (prob[static_cast<std::size_t>(Part::HandLeft)] + prob[static_cast<std::size_t>(Part::HandRight)] < kHand)
            continue;
        const TVector3f at = room.to_room(image.point(col, row));
        // Only pixels far from both given hands count; one near either is already accounted for by
        // the fit.
        if (geometry::distancef(at, hands[0]) > away && geometry::distancef(at, hands[1]) > away)
            loose.push_back(at);
    }
    std::vector<TVector3f> out;
    const float push = 0.5f * (forest.push[static_cast<std::size_t>(Part::HandLeft)] +
                               forest.push[static_cast<std::size_t>(Part::HandRight)]);
    // The sensor is the origin of its own coordinates; it is needed in room coordinates, like the
    // cluster centres.
    const TVector3f sensor = room.to_room({0, 0, 0});
    // The size test also keeps the division for the mean start from meeting an empty list.
    for (int cluster = 0; cluster < 2 && static_cast<int>(loose.size()) >= kMinPixels; ++cluster) {
        TVector3f start{};
        for (const TVector3f& p : loose)
            start = start + p;
        int count = 0;
        TVector3f centre = mean_shift(loose, start * (1.0f / static_cast<float>(loose.size())), kWindow, count);
        if (count < kMinPixels)
            break;
        // Takes this cluster's points out so that the second turn can find another hand. It has to
        // come before the push, while centre still lies among the points.
        std::erase_if(loose, [&](const TVector3f& p) { return geometry::distancef(p, centre) < kWindow; });
        // The depth shows the hand's near surface, so the centre is moved along the line of sight
        // by push metres: with a push of 0.04 at a range of 2 m, the ray is scaled by 0.02. The
        // range test avoids dividing by zero.
        const TVector3f ray = centre - sensor;
        const float range = geometry::lengthf(ray);
        if (range > 1e-3f)
            centre = centre + ray * (push / range);
        out.push_back(centre);
    }
    return out;
}

}  // namespace bodytrack
