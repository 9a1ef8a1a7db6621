#include "runtimes/freenect/skeleton_producer.h"

namespace fnrt {
namespace {

// No tracker yet: frames with every slot not tracked.
class NobodyProducer final : public SkeletonProducer {
public:
    void produce(const DepthFrame&, NUI_SKELETON_FRAME& frame) override { frame = NUI_SKELETON_FRAME{}; }
    const std::uint8_t* players() const override { return nullptr; }
    void set_tracking_flags(DWORD) override {}
    bool tracks_people() const override { return false; }
};

}  // namespace

std::unique_ptr<SkeletonProducer> make_skeleton_producer() { return std::make_unique<NobodyProducer>(); }

}  // namespace fnrt
