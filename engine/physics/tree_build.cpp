#include "engine/physics/tree_build.h"

#include <algorithm>
#include <utility>
#include <vector>

namespace dravik {

namespace {

// Bullet's own build widens a flat triangle's box to this, so a floor's
// leaves still have a height to meet (metres).
constexpr float kMinBoxSize = 0.002f;

// Fills the node arrays of the tree it is; a subclass, since they are
// Bullet's protected members.
class TreeBuilder final : public btOptimizedBvh {
public:
    void Build(const glm::vec3* corners, int count, const btVector3& lo, const btVector3& hi) {
        setQuantizationValues(lo, hi);  // with Bullet's own margin of a metre
        leaves.resize(static_cast<size_t>(count));
        centres.resize(static_cast<size_t>(count));
        for (int t = 0; t < count; ++t) {
            const glm::vec3* c = corners + 3 * t;
            btVector3 min(c[0].x, c[0].y, c[0].z), max = min;
            for (int k = 1; k < 3; ++k) {
                min.setMin(btVector3(c[k].x, c[k].y, c[k].z));
                max.setMax(btVector3(c[k].x, c[k].y, c[k].z));
            }
            for (int axis = 0; axis < 3; ++axis)
                if (max[axis] - min[axis] < kMinBoxSize) min[axis] -= kMinBoxSize * 0.5f, max[axis] += kMinBoxSize * 0.5f;
            btQuantizedBvhNode& leaf = leaves[static_cast<size_t>(t)];
            quantizeWithClamp(leaf.m_quantizedAabbMin, min, 0);
            quantizeWithClamp(leaf.m_quantizedAabbMax, max, 1);
            leaf.m_escapeIndexOrTriangleIndex = t;
            centres[static_cast<size_t>(t)] = (min + max) * 0.5f;
        }
        m_quantizedContiguousNodes.resize(2 * count - 1);
        m_curNodeIndex = 0;
        Split(0, count);
        // One subtree, the whole tree, as Bullet keeps for a tree this small.
        m_SubtreeHeaders.clear();
        btBvhSubtreeInfo& all = m_SubtreeHeaders.expand();
        all.setAabbFromQuantizeNode(m_quantizedContiguousNodes[0]);
        all.m_rootNodeIndex = 0;
        all.m_subtreeSize = m_quantizedContiguousNodes[0].isLeafNode() ? 1 : m_quantizedContiguousNodes[0].getEscapeIndex();
        m_subtreeHeaderCount = m_SubtreeHeaders.size();
    }

private:
    // The node for leaves [start, end), then its subtree after it.
    void Split(int start, int end) {
        const int index = m_curNodeIndex++;
        if (end - start == 1) {
            m_quantizedContiguousNodes[index] = leaves[static_cast<size_t>(start)];
            return;
        }
        const int middle = SplitIndex(start, end);
        Split(start, middle);
        const int right = m_curNodeIndex;
        Split(middle, end);
        btQuantizedBvhNode& node = m_quantizedContiguousNodes[index];
        const btQuantizedBvhNode &a = m_quantizedContiguousNodes[index + 1], &b = m_quantizedContiguousNodes[right];
        for (int k = 0; k < 3; ++k) {
            node.m_quantizedAabbMin[k] = std::min(a.m_quantizedAabbMin[k], b.m_quantizedAabbMin[k]);
            node.m_quantizedAabbMax[k] = std::max(a.m_quantizedAabbMax[k], b.m_quantizedAabbMax[k]);
        }
        node.m_escapeIndexOrTriangleIndex = -(m_curNodeIndex - index);
    }

    // Reorders [start, end) so the leaves above the mean centre on the axis
    // of widest spread come first; returns where the second half begins.
    int SplitIndex(int start, int end) {
        const int n = end - start;
        btVector3 mean(0, 0, 0);
        for (int i = start; i < end; ++i) mean += centres[static_cast<size_t>(i)];
        mean *= 1.f / static_cast<float>(n);
        btVector3 spread(0, 0, 0);
        for (int i = start; i < end; ++i) {
            const btVector3 d = centres[static_cast<size_t>(i)] - mean;
            spread += d * d;
        }
        const int axis = spread.maxAxis();
        const float at = mean[axis];
        int split = start;
        for (int i = start; i < end; ++i)
            if (centres[static_cast<size_t>(i)][axis] > at) {
                std::swap(leaves[static_cast<size_t>(i)], leaves[static_cast<size_t>(split)]);
                std::swap(centres[static_cast<size_t>(i)], centres[static_cast<size_t>(split)]);
                ++split;
            }
        // A lopsided split would make a deep tree: take the middle instead.
        const int third = n / 3;
        if (split <= start + third || split >= end - 1 - third) split = start + n / 2;
        return split;
    }

    std::vector<btQuantizedBvhNode> leaves;
    std::vector<btVector3> centres;
};

}  // namespace

std::unique_ptr<btOptimizedBvh> BuildTriangleTree(const glm::vec3* corners, int count, const btVector3& lo,
                                                  const btVector3& hi) {
    auto tree = std::make_unique<TreeBuilder>();
    tree->Build(corners, count, lo, hi);
    return tree;
}

}  // namespace dravik
