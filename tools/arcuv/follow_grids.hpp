// arcuv command line: grid-layout --follow. The faces that are not quads round the laid
// grids are laid out again to follow their 3D shape (arcuv_follow.hpp), the grids held,
// in place of only having their corners shared with a grid moved.
//
// - The region: the faces with UVs that are not quads and share a vt with a laid grid
//   (ring 0), grown ring by ring through the vts they share, but not through a laid
//   grid's, kFollowRings rings out (as the Blender add-on's Follow Island). Quads are
//   never in it: every quad is a grid's, and an island refused is left as it was. Nor is
//   a face that names one vt twice, or has no area in 3D (it gives no shape to follow,
//   and the header refuses it): such a face is checked as without --follow.
// - Held, their UVs kept bit for bit: every vt of a laid grid; every vt that a face
//   outside the region uses (a quad of an island not laid, a face beyond the rings, one
//   that cannot be followed), so that the region stays joined to what is round it;
//   and every vt whose corners lie at different 3D positions (stacked or
//   mirrored UVs), as the header takes one 3D position per UV. Such a held vt is given
//   to the header once per 3D position its region's corners have, so that each face's
//   shape is its own. The other vts of the region are free; a face with none is only
//   checked.
// - Units: the faces within kFollowMaxRings rings joined through vts that are not a laid
//   grid's, each followed in a call of its own, its UVs numbered in the order its faces
//   (in the file's order) first name them, so that no unit changes a bit of another.
// - The check: beside the header's (a face against its part's orientation, or folded),
//   each face of the region keeps the sign of its UV area, as without --follow (one that
//   had none may take either): a held border the grid turned over turns the whole part
//   over with it, which the header's check, by the part's own orientation, lets through.
// - A unit that does not follow is grown to twice the rings, up to kFollowMaxRings, and
//   followed again; if it still does not, it is left as the grids moved it and checked as
//   without --follow (its island taken back only where one of its faces would flip), so
//   that --follow never lays fewer islands; the caller says which face failed.
#pragma once

#include <stdint.h>
#include <string.h>

#include <algorithm>
#include <new>
#include <vector>

#include "arcuv.h"
#include "arcuv_follow.hpp"

namespace cli {

// The rings of faces round the grids that follow them, as the add-on's Follow Island
// has them: enough for a grid that moved by a few faces' widths to be taken up without a
// flip, few enough that the solve stays round the grids. A unit that will not follow is
// grown to twice the rings, and again, up to the most.
const int32_t kFollowRings = 8;
const int32_t kFollowMaxRings = 64;

// A face that is not a quad, with UVs: its line's offset, and its corners in the lists
// of their vts and 3D positions.
struct OtherFace {
    uint32_t at, first, count;
};

// A unit that would not follow: the face it failed at (an index into the faces, or -1
// when the header names none), and why.
struct FollowRefusal {
    int32_t face = -1;
    arcuv::FollowStatus status = arcuv::FollowStatus::ok;
};

// Twice the signed UV area of a face, as the corners' fan from the first sums it, in
// double.
template <class UV>
inline double face_area2(const int32_t* vt, uint32_t count, UV uv) {
    const arcuv_f2 o = uv(vt[0]);
    const double ox = static_cast<double>(o.x), oy = static_cast<double>(o.y);
    double a = 0;
    for (uint32_t k = 1; k + 1 < count; ++k) {
        const arcuv_f2 p = uv(vt[k]), q = uv(vt[k + 1]);
        a += (static_cast<double>(p.x) - ox) * (static_cast<double>(q.y) - oy) -
             (static_cast<double>(p.y) - oy) * (static_cast<double>(q.x) - ox);
    }
    return a;
}

// Whether a face that had area was against its sign, or has none now.
inline bool flipped(double was, double now) { return was != 0 && !(now != 0 && (now > 0) == (was > 0)); }

class GridFollower {
public:
    // faces, vt, pos: the faces that are not quads and their corners' vts and 3D
    // positions; island_of: per vt its island, or -1 for a vt of no quad; n: the vts.
    GridFollower(const std::vector<OtherFace>& faces, const std::vector<int32_t>& vt, const std::vector<arcuv_f3>& pos,
                 const std::vector<int32_t>& island_of)
        : faces_(faces), vt_(vt), pos_(pos), island_of_(island_of) {
        const size_t n = island_of.size(), corners = vt.size();
        start_.assign(n + 1, 0);
        for (int32_t t : vt) ++start_[static_cast<size_t>(t) + 1];
        for (size_t t = 0; t < n; ++t) start_[t + 1] += start_[t];
        corner_at_.resize(corners);
        face_of_.resize(corners);
        {
            std::vector<uint32_t> fill(start_.begin(), start_.end() - 1);
            for (size_t f = 0; f < faces.size(); ++f)
                for (uint32_t c = faces[f].first; c < faces[f].first + faces[f].count; ++c) {
                    face_of_[c] = static_cast<int32_t>(f);
                    corner_at_[fill[static_cast<size_t>(vt[c])]++] = c;
                }
        }
        // A face naming one vt twice cannot be followed (the header refuses it).
        followable_.assign(faces.size(), 0);
        {
            std::vector<uint32_t> last(n, UINT32_MAX);
            for (uint32_t f = 0; f < faces.size(); ++f)
                for (uint32_t c = faces[f].first; c < faces[f].first + faces[f].count; ++c) {
                    const size_t t = static_cast<size_t>(vt[c]);
                    if (last[t] == f) followable_[f] = kNo;
                    last[t] = f;
                }
        }
        // Held whatever the rings: a vt whose corners disagree in 3D. (A vt of a quad is
        // held anyway; the mesh's own UV border is free, as the re-flattening's conformal
        // energy keeps a free border from shrinking.)
        fixed_.assign(n, 0);
        for (size_t t = 0; t < n; ++t) {
            if (island_of[t] >= 0 || start_[t] == start_[t + 1]) continue;
            const arcuv_f3& p0 = pos[corner_at_[start_[t]]];
            for (uint32_t e = start_[t]; e < start_[t + 1]; ++e)
                if (memcmp(&pos[corner_at_[e]], &p0, sizeof p0) != 0) fixed_[t] = 1;
        }
        stamp_.assign(n, 0);
        uses_.assign(n, 0);
        local_.assign(n, -1);
    }

    // One pass over the faces, with laid[g] non-zero for each island laid: every unit
    // followed is written into out (in holding the UVs as read; out the grids as laid and
    // the rest as read); returns the units that would not follow. checked(f) then says
    // whether face f was in a unit, and so checked here. reset() puts back what a pass
    // wrote, for the next.
    std::vector<FollowRefusal> pass(const std::vector<arcuv_f2>& in, std::vector<arcuv_f2>& out,
                                    const std::vector<uint8_t>& laid) {
        laid_ = &laid;
        std::vector<FollowRefusal> refusals;
        const size_t nf = faces_.size();
        level_.assign(nf, -1);
        checked_.assign(nf, 0);
        std::vector<int32_t> ring, next;
        for (int32_t f = 0; f < static_cast<int32_t>(nf); ++f) {
            const OtherFace& face = faces_[static_cast<size_t>(f)];
            bool touches = false;
            for (uint32_t c = face.first; c < face.first + face.count; ++c) touches |= is_laid(vt_[c]);
            if (touches && followable(static_cast<size_t>(f))) {
                level_[static_cast<size_t>(f)] = 0;
                ring.push_back(f);
            }
        }
        for (int32_t k = 1; k <= kFollowMaxRings && !ring.empty(); ++k) {
            next.clear();
            for (int32_t f : ring)
                each_beside(f, [&](int32_t g) {
                    if (level_[static_cast<size_t>(g)] >= 0 || !followable(static_cast<size_t>(g))) return;
                    level_[static_cast<size_t>(g)] = k;
                    next.push_back(g);
                });
            ring.swap(next);
        }
        // The units, each from its first face in the file.
        std::vector<int32_t> unit;
        std::vector<uint8_t> in_unit(nf, 0);
        for (size_t f0 = 0; f0 < nf; ++f0) {
            if (level_[f0] < 0 || in_unit[f0]) continue;
            unit.assign(1, static_cast<int32_t>(f0));
            in_unit[f0] = 1;
            for (size_t head = 0; head < unit.size(); ++head)
                each_beside(unit[head], [&](int32_t g) {
                    if (level_[static_cast<size_t>(g)] < 0 || in_unit[static_cast<size_t>(g)]) return;
                    in_unit[static_cast<size_t>(g)] = 1;
                    unit.push_back(g);
                });
            std::sort(unit.begin(), unit.end());
            FollowRefusal r;
            if (follow_unit(unit, in, out, &r))
                for (int32_t f : unit) checked_[static_cast<size_t>(f)] = 1;
            else
                refusals.push_back(std::move(r));  // left to the check, as without --follow
        }
        return refusals;
    }

    bool checked(size_t f) const { return checked_[f] != 0; }

    void reset(const std::vector<arcuv_f2>& in, std::vector<arcuv_f2>& out) {
        for (int32_t t : written_) out[static_cast<size_t>(t)] = in[static_cast<size_t>(t)];
        written_.clear();
    }

private:
    static const uint8_t kYes = 1, kNo = 2;  // followable_: 0 until asked

    bool is_laid(int32_t t) const {
        const int32_t g = island_of_[static_cast<size_t>(t)];
        return g >= 0 && (*laid_)[static_cast<size_t>(g)];
    }

    // Whether a face can be followed: it names each vt once and has area in 3D, as the
    // header finds it on the face alone.
    bool followable(size_t f) {
        if (!followable_[f]) {
            const OtherFace& face = faces_[f];
            const int32_t k = static_cast<int32_t>(face.count);
            one_uv_.assign(face.count, arcuv_f2{0, 0});
            one_held_.assign(face.count, 1);
            one_corners_.resize(face.count);
            for (int32_t i = 0; i < k; ++i) one_corners_[static_cast<size_t>(i)] = i;
            const int32_t start[2] = {0, k};
            work_.resize(arcuv::follow_work_bytes(k, 1, k) / 8 + 1);
            arcuv::FollowResult how;
            arcuv::follow_region(k, one_uv_.data(), one_uv_.data(), pos_.data() + face.first, 1, start,
                                 one_corners_.data(), one_held_.data(), work_.data(), &how);
            followable_[f] = how.status == arcuv::FollowStatus::flat_face ? kNo : kYes;
        }
        return followable_[f] == kYes;
    }

    // Calls fn(g) for each face g (g may be f itself) sharing with face f a vt that is
    // not a laid grid's.
    template <class Fn>
    void each_beside(int32_t f, Fn fn) {
        const OtherFace& face = faces_[static_cast<size_t>(f)];
        for (uint32_t c = face.first; c < face.first + face.count; ++c) {
            const int32_t t = vt_[c];
            if (is_laid(t)) continue;
            for (uint32_t e = start_[static_cast<size_t>(t)]; e < start_[static_cast<size_t>(t) + 1]; ++e)
                fn(face_of_[corner_at_[e]]);
        }
    }

    // Follows one unit, growing it as needed; false (and why in *r) when it will not.
    bool follow_unit(const std::vector<int32_t>& unit, const std::vector<arcuv_f2>& in, std::vector<arcuv_f2>& out,
                     FollowRefusal* r) {
        int32_t deepest = 0;
        for (int32_t f : unit) deepest = std::max(deepest, level_[static_cast<size_t>(f)]);
        std::vector<int32_t> region;
        for (int32_t rings = kFollowRings;; rings *= 2) {
            region.clear();
            for (int32_t f : unit)
                if (level_[static_cast<size_t>(f)] <= rings) region.push_back(f);
            if (attempt(region, in, out, r)) return true;
            if (rings >= deepest || rings >= kFollowMaxRings) break;
        }
        return false;
    }

    // One call of the header on the region's faces that have a free vt, then the check
    // of every face of the region; writes the free vts into out when both pass.
    bool attempt(const std::vector<int32_t>& region, const std::vector<arcuv_f2>& in, std::vector<arcuv_f2>& out,
                 FollowRefusal* r) {
        const uint32_t s = ++stamp_count_;
        for (int32_t f : region) {
            const OtherFace& face = faces_[static_cast<size_t>(f)];
            for (uint32_t c = face.first; c < face.first + face.count; ++c) {
                const size_t t = static_cast<size_t>(vt_[c]);
                if (stamp_[t] != s) {
                    stamp_[t] = s;
                    uses_[t] = 0;
                    local_[t] = -1;
                }
                ++uses_[t];
            }
        }
        auto is_free = [&](size_t t) {
            return island_of_[t] < 0 && !fixed_[t] && uses_[t] == start_[t + 1] - start_[t];
        };
        // The header's UVs: each free vt once, each held vt once per 3D position.
        struct Copy {
            arcuv_f3 p;
            int32_t local, next;
        };
        std::vector<Copy> copies;
        std::vector<arcuv_f2> uv, placed;
        std::vector<arcuv_f3> where;
        std::vector<uint8_t> held;
        std::vector<int32_t> corners, start = {0}, called;
        for (int32_t f : region) {
            const OtherFace& face = faces_[static_cast<size_t>(f)];
            bool any = false;
            for (uint32_t c = face.first; c < face.first + face.count; ++c) any |= is_free(static_cast<size_t>(vt_[c]));
            if (!any) continue;
            for (uint32_t c = face.first; c < face.first + face.count; ++c) {
                const size_t t = static_cast<size_t>(vt_[c]);
                int32_t at = -1;
                if (is_free(t)) {
                    at = local_[t];
                } else {  // local_ heads the held vt's copies
                    for (int32_t k = local_[t]; k >= 0 && at < 0; k = copies[static_cast<size_t>(k)].next)
                        if (memcmp(&copies[static_cast<size_t>(k)].p, &pos_[c], sizeof pos_[c]) == 0)
                            at = copies[static_cast<size_t>(k)].local;
                }
                if (at < 0) {
                    at = static_cast<int32_t>(uv.size());
                    const bool free = is_free(t);
                    uv.push_back(free ? in[t] : out[t]);
                    where.push_back(pos_[c]);
                    held.push_back(free ? 0 : 1);
                    if (free) {
                        local_[t] = at;
                    } else {
                        copies.push_back({pos_[c], at, local_[t]});
                        local_[t] = static_cast<int32_t>(copies.size() - 1);
                    }
                }
                corners.push_back(at);
            }
            const int32_t end = static_cast<int32_t>(corners.size());
            start.push_back(end);
            called.push_back(f);
        }
        if (!called.empty()) {
            placed.resize(uv.size());
            const int32_t n = static_cast<int32_t>(uv.size()), faces = static_cast<int32_t>(called.size());
            const size_t bytes = arcuv::follow_work_bytes(n, faces, start.back());
            if (!bytes) throw std::bad_alloc();
            work_.resize(bytes / 8 + 1);
            arcuv::FollowResult how;
            const arcuv::FollowStatus st = arcuv::follow_region(n, uv.data(), placed.data(), where.data(), faces,
                                                                start.data(), corners.data(), held.data(),
                                                                work_.data(), &how);
            if (st != arcuv::FollowStatus::ok) {
                r->status = st;
                r->face = how.face >= 0 ? called[static_cast<size_t>(how.face)] : -1;
                return false;
            }
        }
        auto now = [&](int32_t t) {
            return is_free(static_cast<size_t>(t)) ? placed[static_cast<size_t>(local_[static_cast<size_t>(t)])]
                                                   : out[static_cast<size_t>(t)];
        };
        auto was = [&](int32_t t) { return in[static_cast<size_t>(t)]; };
        for (int32_t f : region) {
            const OtherFace& face = faces_[static_cast<size_t>(f)];
            const int32_t* c = vt_.data() + face.first;
            if (!flipped(face_area2(c, face.count, was), face_area2(c, face.count, now))) continue;
            r->status = arcuv::FollowStatus::flipped;
            r->face = f;
            return false;
        }
        for (int32_t f : called) {
            const OtherFace& face = faces_[static_cast<size_t>(f)];
            for (uint32_t c = face.first; c < face.first + face.count; ++c) {
                const size_t t = static_cast<size_t>(vt_[c]);
                if (!is_free(t) || stamp_[t] != s) continue;
                stamp_[t] = 0;  // written once
                out[t] = placed[static_cast<size_t>(local_[t])];
                written_.push_back(vt_[c]);
            }
        }
        return true;
    }

    const std::vector<OtherFace>& faces_;
    const std::vector<int32_t>& vt_;
    const std::vector<arcuv_f3>& pos_;
    const std::vector<int32_t>& island_of_;
    const std::vector<uint8_t>* laid_ = nullptr;
    std::vector<uint32_t> start_, corner_at_;  // per vt, the corners naming it
    std::vector<int32_t> face_of_;             // per corner, its face
    std::vector<uint8_t> followable_, fixed_, checked_;
    std::vector<int32_t> level_;               // per face, its ring, or -1 outside the rings
    std::vector<uint32_t> stamp_, uses_;
    uint32_t stamp_count_ = 0;
    std::vector<int32_t> local_;
    std::vector<int32_t> written_;
    std::vector<uint64_t> work_;
    std::vector<arcuv_f2> one_uv_;  // a face alone, for followable()
    std::vector<uint8_t> one_held_;
    std::vector<int32_t> one_corners_;
};

}  // namespace cli
