// The queries' two hot paths: polygon path searches across a 16 x 16 grid of
// 256-polygon tiles, against a plain A* over the same polygons; and height
// queries over a 16,384-triangle height mesh with its tree, against scanning
// every triangle.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <queue>
#include <random>
#include <unordered_map>
#include <vector>

#include "Benchmarks/BenchmarkDataSize.h"
#include "Runtime/Navigation/HeightMeshQuery.h"
#include "Runtime/Navigation/NavGeometry.h"
#include "Runtime/Navigation/NavMeshAllocatorHooks.h"
#include "Runtime/Navigation/NavMeshQuery.h"
#include "Runtime/Navigation/NavTileStore.h"
#include "Runtime/Navigation/Tests/NavTileTestWriter.h"

namespace
{
// Measures path searches and height queries, each against simpler code working on the same data.
// Two function-local statics hold the inputs: one builds the tile store, a flat copy of its
// polygon graph and the start and end pairs, the other a height mesh with its tree and the points
// to lift. The path benchmarks walk the same pairs and report polygons expanded per search, so the
// amount of work can be compared as well as the time. The engine's query and the peer each prove
// that they can solve the first pair before their timing starts. The flat graph's edge order is
// shared state: the peer's portal list is indexed by it.
void InstallQueryHooks()
{
    // A static initialiser runs once, so later calls leave the installed hooks alone.
    static const bool installed = []
    {
        NavMeshAllocatorHooks(&NavMeshLabelledAllocate, &NavMeshLabelledFree, &NavMeshLabelledTempAllocate,
                              &NavMeshLabelledTempFree, &NavMeshLabelledReallocate);
        return true;
    }();
    (void)installed;
}

float Distance(const float* a, const float* b)
{
    const float dx = a[0] - b[0], dy = a[1] - b[1], dz = a[2] - b[2];
    return std::sqrt(dx * dx + dy * dy + dz * dz);
}

// The grid (2 x 2 tiles in the smoke run), its polygons as a plain graph for
// the peer, and the random start and end pairs both searches take.
struct SearchSetup
{
    // Held as a member so that the bytes handed to AddTile live as long as the store does.
    std::vector<std::vector<unsigned char>> blobs;
    NavTileStore* store = nullptr;
    NavMeshQuery* query = nullptr;
    NavQueryFilter filter;

    struct Edge
    {
        int target;
        float midpoint[3];
    };
    // A polygon's position in refs is its node number; verts, vertCounts and firstEdge use the
    // same numbering, as do the searches' arrays.
    std::vector<NavRef> refs;
    std::vector<std::array<float, kNavMaxPolyVerts * 3>> verts;
    std::vector<int> vertCounts;
    std::vector<int> firstEdge;  // per polygon, into edges; one more at the end
    std::vector<Edge> edges;

    struct Pair
    {
        int start, end;
        float startPos[3], endPos[3];
    };
    std::vector<Pair> pairs;

    SearchSetup()
    {
        InstallQueryHooks();
        // Inverts tiles x 64 to a side length: 16,384 / 64 = 256 tiles gives 16, and a scaled size
        // of 256 gives 4 tiles and a side of 2.
        const int side = int(std::lround(std::sqrt(double(BenchmarkDataSize(16 * 16 * 64)) / 64.0)));
        const NavMeshParams params = {32.0f, 2.0f, 0.5f, 0.5f, 0.3f};
        store = NavTileStore::Create();
        store->Init(params);
        blobs = WriteNavTileSquare(side, 32.0f, 16);
        for (std::vector<unsigned char>& blob : blobs)
            store->AddTile(blob.data(), int(blob.size()), 0, 1, nullptr);
        query = NavMeshQuery::Create(store, 65535);

        // Numbers every polygon before any edge is made, because a link can lead to a polygon in a
        // tile that comes later in the slots.
        std::unordered_map<NavRef, int> index;
        for (int slot = 0; slot < store->GetTileCapacity(); ++slot)
        {
            const NavTile* tile = store->GetTile(slot);
            // Slots without a loaded tile have no header to read a polygon count from.
            if (tile == nullptr || tile->header == nullptr)
                continue;
            for (int i = 0; i < tile->header->polyCount; ++i)
            {
                index[store->TileBaseRef(tile) | NavRef(i)] = int(refs.size());
                refs.push_back(store->TileBaseRef(tile) | NavRef(i));
            }
        }
        for (NavRef ref : refs)
        {
            verts.emplace_back();
            vertCounts.push_back(store->PolyVertsAndNeighbours(ref, verts.back().data(), nullptr, 0));
            firstEdge.push_back(int(edges.size()));
            for (const NavPolyLink* link = store->FirstLink(ref); link != nullptr; link = store->GetLink(link->next))
            {
                float left[3], right[3];
                // A link without a portal gets no edge. FairSearch's constructor walks the links
                // in the same order with the same test, so changing one without the other would
                // pair edges with the wrong portals.
                if (NavMeshStatusFailed(query->PortalPoints(ref, link->ref, left, right)))
                    continue;
                Edge edge{index[link->ref], {}};
                for (int k = 0; k < 3; ++k)
                    edge.midpoint[k] = (left[k] + right[k]) * 0.5f;
                edges.push_back(edge);
            }
        }
        // The closing entry lets node n's edges be read as firstEdge[n] up to firstEdge[n + 1] for
        // the last polygon too.
        firstEdge.push_back(int(edges.size()));

        // The fixed seed gives the same pairs on every run with the same standard library, so
        // results stay comparable.
        std::mt19937 random(11);
        std::uniform_int_distribution<int> pick(0, int(refs.size()) - 1);
        for (uint64_t i = 0; i < BenchmarkDataSize(1000); ++i)
        {
            // The two picks are independent, so a pair may start and end in the same polygon.
            Pair pair{pick(random), pick(random), {}, {}};
            // The centre of each quad: the mean of its vertices.
            for (int which = 0; which < 2; ++which)
            {
                float verts[kNavMaxPolyVerts * 3];
                const int n =
                    store->PolyVertsAndNeighbours(refs[size_t(which == 0 ? pair.start : pair.end)], verts, nullptr, 0);
                float* out = which == 0 ? pair.startPos : pair.endPos;
                out[0] = out[1] = out[2] = 0.0f;
                for (int v = 0; v < n; ++v)
                    for (int k = 0; k < 3; ++k)
                        out[k] += verts[v * 3 + k] / float(n);
            }
            pairs.push_back(pair);
        }
    }
};

SearchSetup& Searches()
{
    static SearchSetup setup;
    return setup;
}

void PathSearch_Ours(benchmark::State& state)
{
    SearchSetup& setup = Searches();
    NavRef path[256];
    {
        // An untimed trial on the first pair: a partial result, a path shorter than two polygons
        // or a wrong first polygon stops the benchmark, so that failed searches are never reported
        // as fast ones.
        const SearchSetup::Pair& pair = setup.pairs.front();
        NavMeshStatus status = setup.query->BeginPathSearch(
            setup.refs[size_t(pair.start)], setup.refs[size_t(pair.end)], pair.startPos, pair.endPos, &setup.filter);
        // A search may take several steps; it is driven until the in-progress bit clears, as a
        // single step may stop at its iteration limit.
        while (status & kNavMeshInProgress)
            status = setup.query->StepPathSearch(1 << 20, nullptr);
        int count = 0;
        const NavMeshStatus ended = setup.query->EndPathSearch(&count);
        setup.query->CopyPathResult(path, &count, 256);
        if ((ended & kNavMeshPartialResult) != 0 || count < 2 || path[0] != setup.refs[size_t(pair.start)])
        {
            state.SkipWithError("the search found no path to the first pair's end");
            return;
        }
    }
    int64_t expanded = 0;
    for (auto _ : state)
    {
        int total = 0;
        for (const SearchSetup::Pair& pair : setup.pairs)
        {
            NavMeshStatus status =
                setup.query->BeginPathSearch(setup.refs[size_t(pair.start)], setup.refs[size_t(pair.end)],
                                             pair.startPos, pair.endPos, &setup.filter);
            int done = 0;
            while (status & kNavMeshInProgress)
                status = setup.query->StepPathSearch(1 << 20, &done);
            expanded += done;
            int count = 0;
            setup.query->EndPathSearch(&count);
            setup.query->CopyPathResult(path, &count, 256);
            // Summing the path lengths gives DoNotOptimize a value that depends on every search.
            total += count;
        }
        benchmark::DoNotOptimize(total);
    }
    // The mean per search: the sum over all iterations divided by iterations times pairs.
    state.counters["expanded"] = double(expanded) / double(state.iterations() * setup.pairs.size());
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(setup.pairs.size()));
}
BENCHMARK(PathSearch_Ours)->Unit(benchmark::kMillisecond);

// The distance from the end to the nearest point of a polygon's outline
// (0 inside), scaled as the search scales it.
float Heuristic(const SearchSetup& setup, int node, const float* end)
{
    const float* verts = setup.verts[size_t(node)].data();
    const int count = setup.vertCounts[size_t(node)];
    float dist[kNavMaxPolyVerts], t[kNavMaxPolyVerts];
    // Also fills dist and t for each edge: how far the end is from it, and where along it, as a
    // fraction, the nearest point lies.
    if (PointPolyEdgeDistances(end, verts, count, dist, t))
        return 0.0f;
    int nearest = 0;
    for (int i = 1; i < count; ++i)
        if (dist[i] < dist[nearest])
            nearest = i;
    const float* a = &verts[nearest * 3];
    // The last edge runs back to the first vertex: with 4 vertices and nearest = 3, (3 + 1) % 4 =
    // 0.
    const float* b = &verts[((nearest + 1) % count) * 3];
    const float point[3] = {a[0] + (b[0] - a[0]) * t[nearest], a[1] + (b[1] - a[1]) * t[nearest],
                            a[2] + (b[2] - a[2]) * t[nearest]};
    // A distance of 10 becomes 9.99, so the estimate stays a little under the straight line.
    return Distance(point, end) * 0.999f;
}

// A lower bound: A* over the same polygon graph with fixed edge-midpoint
// costs, the same heuristic, std::priority_queue and a closed set never
// reopened, its arrays reset per search. It skips what the engine's search
// must do (a crossing point per polygon taken from the way it was first
// reached, cheaper routes reopening closed polygons, the filter per link),
// so it expands about half the polygons.
void PathSearch_Bound(benchmark::State& state)
{
    SearchSetup& setup = Searches();
    const size_t count = setup.refs.size();
    // Infinity marks a polygon not yet reached in this search; the relaxation below relies on it
    // to fill touched.
    std::vector<float> cost(count, INFINITY);
    std::vector<int> parent(count, -1);
    std::vector<uint8_t> closed(count, 0);
    std::vector<std::array<float, 3>> position(count);
    // Lists the polygons a search reached, so the next one resets those alone and not the whole
    // graph.
    std::vector<int> touched;
    struct Open
    {
        float total;
        int node;
        // With std::greater this turns the queue into a min-heap, the lowest total on top.
        bool operator>(const Open& other) const { return total > other.total; }
    };
    int64_t expanded = 0;
    for (auto _ : state)
    {
        int total = 0;
        for (const SearchSetup::Pair& pair : setup.pairs)
        {
            for (int node : touched)
            {
                cost[size_t(node)] = INFINITY;
                parent[size_t(node)] = -1;
                closed[size_t(node)] = 0;
            }
            touched.clear();
            std::priority_queue<Open, std::vector<Open>, std::greater<Open>> open;
            cost[size_t(pair.start)] = 0.0f;
            memcpy(position[size_t(pair.start)].data(), pair.startPos, sizeof(float) * 3);
            touched.push_back(pair.start);
            open.push(Open{Distance(pair.startPos, pair.endPos) * 0.999f, pair.start});
            while (!open.empty())
            {
                const int node = open.top().node;
                open.pop();
                // A cheaper route pushes a second entry and leaves the old one in the queue. The
                // cheaper one is popped first and closes the polygon, and the leftover is dropped
                // here.
                if (closed[size_t(node)])
                    continue;
                closed[size_t(node)] = 1;
                ++expanded;
                if (node == pair.end)
                    break;
                for (int e = setup.firstEdge[size_t(node)]; e < setup.firstEdge[size_t(node) + 1]; ++e)
                {
                    const SearchSetup::Edge& edge = setup.edges[size_t(e)];
                    if (closed[size_t(edge.target)])
                        continue;
                    // Travel is measured from the point where this polygon was entered to the
                    // middle of the edge being crossed, with no area cost.
                    const float g = cost[size_t(node)] + Distance(edge.midpoint, position[size_t(node)].data());
                    if (g >= cost[size_t(edge.target)])
                        continue;
                    // Must be tested before the cost is written. Afterwards it would never be
                    // infinite, the polygon would miss the reset, and its old cost would leak into
                    // the next search.
                    if (cost[size_t(edge.target)] == INFINITY)
                        touched.push_back(edge.target);
                    cost[size_t(edge.target)] = g;
                    parent[size_t(edge.target)] = node;
                    // The entry point follows the cheapest route found so far, whereas FairSearch
                    // keeps the first one.
                    memcpy(position[size_t(edge.target)].data(), edge.midpoint, sizeof(float) * 3);
                    open.push(Open{g + Heuristic(setup, edge.target, pair.endPos), edge.target});
                }
            }
            // Counts polygons back from the end; the start's parent is -1, which ends the walk. An
            // end that was never reached counts as 1.
            for (int node = pair.end; node != -1; node = parent[size_t(node)])
                ++total;
        }
        benchmark::DoNotOptimize(total);
    }
    state.counters["expanded"] = double(expanded) / double(state.iterations() * setup.pairs.size());
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(setup.pairs.size()));
}
BENCHMARK(PathSearch_Bound)->Unit(benchmark::kMillisecond);

// A* over the same polygon graph with the rules the engine's search keeps:
// a polygon's crossing point is the point of its portal nearest the point it
// was first reached from (kept 5% inside the ends), travel costs its area's
// cost, the end adds the last stretch to the end position, the filter is
// asked per link, a cheaper route reopens a closed polygon and the polygon
// nearest the end is remembered for a partial path. Dense arrays by
// polygon index, the portals computed once, std::priority_queue with stale
// entries skipped, the path written out like the engine's.
struct FairSearch
{
    struct Portal
    {
        float left[3], right[3];
    };
    struct Open
    {
        float total;
        int node;
        bool operator>(const Open& other) const { return total > other.total; }
    };
    // Emptied per search, its storage kept.
    struct OpenQueue : std::priority_queue<Open, std::vector<Open>, std::greater<Open>>
    {
        // c is the protected container inside std::priority_queue, reachable only from a derived
        // class. An empty vector is a valid heap, so clearing it directly is enough.
        void Clear() { c.clear(); }
    };

    const SearchSetup& setup;
    // Entry e must describe the same link as setup.edges[e].
    std::vector<Portal> portals;  // per edge
    std::vector<float> areaCost;
    std::vector<uint32_t> flags;
    // totals holds the total each polygon was last pushed with, which is how stale queue entries
    // are told apart. All three are meaningful only where visit is not 0.
    std::vector<float> cost, totals, heuristic;
    std::vector<int> parent;
    std::vector<uint8_t> visit;  // 0 unreached, 1 open, 2 closed
    std::vector<std::array<float, 3>> position;
    std::vector<int> touched;
    OpenQueue open;
    int64_t expanded = 0;

    explicit FairSearch(const SearchSetup& searches) : setup(searches)
    {
        const size_t count = setup.refs.size();
        // Repeats the link walk and portal test of SearchSetup, so that the portals come out in
        // edge order.
        for (size_t node = 0; node < count; ++node)
            for (const NavPolyLink* link = setup.store->FirstLink(setup.refs[node]); link != nullptr;
                 link = setup.store->GetLink(link->next))
            {
                Portal portal;
                if (!NavMeshStatusFailed(
                        setup.query->PortalPoints(setup.refs[node], link->ref, portal.left, portal.right)))
                    portals.push_back(portal);
            }
        for (size_t node = 0; node < count; ++node)
        {
            // Looked up once per polygon here, so the timed searches read plain arrays instead of
            // asking the store.
            areaCost.push_back(setup.query->AreaCostOf(setup.filter, setup.refs[node]));
            flags.push_back(setup.store->PolyFlags(setup.refs[node]));
        }
        cost.resize(count);
        totals.resize(count);
        heuristic.resize(count);
        parent.assign(count, -1);
        visit.assign(count, 0);
        position.resize(count);
    }

    // The path's polygons into path (up to maxPath); returns how many.
    int Search(const SearchSetup::Pair& pair, NavRef* path, int maxPath)
    {
        // Resetting visit is enough to void the old cost, totals, heuristic and position. parent
        // needs its own reset because the previous search left its path reversed in it.
        for (int node : touched)
        {
            visit[size_t(node)] = 0;
            parent[size_t(node)] = -1;
        }
        touched.clear();
        open.Clear();
        const float* endPos = pair.endPos;
        const size_t start = size_t(pair.start);
        float closest[3];
        // The start's total is measured from its point nearest the end, not from the start
        // position.
        setup.query->ClosestPointOnPoly(setup.refs[start], endPos, closest);
        memcpy(position[start].data(), pair.startPos, sizeof(float) * 3);
        cost[start] = 0.0f;
        totals[start] = Distance(closest, endPos) * 0.999f;
        // Needed although the start is already queued: a later polygon can look at the start as a
        // neighbour, and first-reach code won't run for it.
        heuristic[start] = Heuristic(setup, pair.start, endPos);
        visit[start] = 1;
        touched.push_back(pair.start);
        open.push(Open{totals[start], pair.start});
        int lastBest = pair.start;
        float lastBestHeuristic = totals[start];
        const float endCost = areaCost[size_t(pair.end)];
        const uint32_t include = setup.filter.includeFlags;
        while (!open.empty())
        {
            const Open top = open.top();
            open.pop();
            const size_t node = size_t(top.node);
            // Drops entries that were overtaken. If a polygon is pushed at 12 and then at 10, the
            // 10 matches totals and closes it, and the 12 is later skipped as closed; had it been
            // reopened at 9, the 12 would differ from totals.
            if (visit[node] != 1 || top.total != totals[node])
                continue;
            visit[node] = 2;
            ++expanded;
            if (top.node == pair.end)
            {
                lastBest = top.node;
                break;
            }
            const float* from = position[node].data();
            for (int e = setup.firstEdge[node]; e < setup.firstEdge[node + 1]; ++e)
            {
                const int target = setup.edges[size_t(e)].target;
                const size_t t = size_t(target);
                // Going straight back to the parent is skipped, and a polygon passes the filter
                // only if it shares at least one bit with includeFlags.
                if (target == parent[node] || (flags[t] & include) == 0)
                    continue;
                // The crossing point and the heuristic are set on first reach and kept when a
                // cheaper route arrives later.
                if (visit[t] == 0)
                {
                    const Portal& portal = portals[size_t(e)];
                    float edge[3], offset[3];
                    for (int k = 0; k < 3; ++k)
                    {
                        edge[k] = portal.right[k] - portal.left[k];
                        offset[k] = from[k] - portal.left[k];
                    }
                    // This is the squared length. Dividing the dot product by it gives the
                    // fraction along the portal: for a portal from x = 0 to x = 2 and a point at x
                    // = 3, 6 / 4 = 1.5 is clamped to 0.95, so the crossing is at x = 1.9.
                    const float length = edge[0] * edge[0] + edge[1] * edge[1] + edge[2] * edge[2];
                    // A portal no longer than 0.01 keeps 0 and is crossed at its left end, which
                    // also avoids a division by zero.
                    float along = 0.0f;
                    if (length > 1e-4f)
                        along = std::clamp((edge[0] * offset[0] + edge[1] * offset[1] + edge[2] * offset[2]) / length,
                                           0.05f, 0.95f);
                    for (int k = 0; k < 3; ++k)
                        position[t][size_t(k)] = portal.left[k] + edge[k] * along;
                    // The end needs no estimate, because its real last stretch is added to g
                    // below.
                    heuristic[t] = target == pair.end ? 0.0f : Heuristic(setup, target, endPos);
                    touched.push_back(target);
                }
                // The segment runs through the polygon being left, so that polygon's area cost
                // applies: 3 units at cost 2 add 6.
                float g = cost[node] + Distance(position[t].data(), from) * areaCost[node];
                if (target == pair.end)
                    g += Distance(endPos, position[t].data()) * endCost;
                const float h = heuristic[t];
                // Runs before the cost test, so even a rejected route can name the best polygon.
                // That is sound because a rejection needs a polygon already reached, which has its
                // parent chain. On a tie the earlier polygon stays.
                if (h < lastBestHeuristic)
                {
                    lastBestHeuristic = h;
                    lastBest = target;
                }
                const float f = g + h;
                // Checks visit first, since totals may hold an earlier search's value for an
                // unreached polygon. The heuristic is fixed per polygon, so comparing totals
                // compares route costs, and closed polygons are compared like open ones.
                if (visit[t] != 0 && f >= totals[t])
                    continue;
                parent[t] = int(node);
                cost[t] = g;
                totals[t] = f;
                // Sets a closed polygon back to open, so that its new queue entry is accepted when
                // popped.
                visit[t] = 1;
                open.push(Open{f, target});
            }
        }
        // Reversed in place, then copied from the start as far as the buffer holds.
        int previous = -1;
        // Parents lead from the best polygon to the start; flipping them lets the path be read
        // forwards. For 9 -> 7 -> 4 the links become 4 -> 7 -> 9, and previous ends on 4. The
        // guard limits the walk to the number of polygons.
        for (int node = lastBest, guard = int(parent.size()); node != -1 && guard-- > 0;)
        {
            // Read before the link is overwritten, or the rest of the chain would be lost.
            const int next = parent[size_t(node)];
            parent[size_t(node)] = previous;
            previous = node;
            node = next;
        }
        int written = 0;
        // A path longer than the buffer loses its far end, never its start.
        for (int node = previous; node != -1 && written < maxPath; node = parent[size_t(node)])
            path[written++] = setup.refs[size_t(node)];
        return written;
    }
};

void PathSearch_Peer(benchmark::State& state)
{
    SearchSetup& setup = Searches();
    // Builds the portals, costs and flags before the loop, so none of that is timed.
    FairSearch search(setup);
    NavRef path[256];
    const SearchSetup::Pair& first = setup.pairs.front();
    const int found = search.Search(first, path, 256);
    if (found < 2 || path[0] != setup.refs[size_t(first.start)])
    {
        state.SkipWithError("the search found no path to the first pair's end");
        return;
    }
    // Removes the trial search's expansions from the reported average.
    search.expanded = 0;
    for (auto _ : state)
    {
        int total = 0;
        for (const SearchSetup::Pair& pair : setup.pairs)
            total += search.Search(pair, path, 256);
        benchmark::DoNotOptimize(total);
        benchmark::DoNotOptimize(path);
    }
    state.counters["expanded"] = double(search.expanded) / double(state.iterations() * setup.pairs.size());
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(setup.pairs.size()));
}
BENCHMARK(PathSearch_Peer)->Unit(benchmark::kMillisecond);

// A 128 x 64 grid of rolling quads, two triangles each, with a tree whose
// leaves hold up to four triangles, and the points to lift.
struct HeightSetup
{
    HeightMeshData mesh;
    HeightMeshQuery query;
    std::vector<Vector3f> points;

    // Gives the height for both the mesh vertices and the query points, so the points follow the
    // same surface.
    static float Ground(float x, float z) { return 0.5f * std::sin(x * 0.3f) + 0.3f * std::cos(z * 0.2f); }

    // Builds the tree over triangles[lo, hi), reordering that range as it goes. Nodes are appended
    // parent first, then the whole lower half, then the upper half. Indices are appended only at
    // leaves, so each leaf's triangles end up next to each other in mesh.indices. With 16,384
    // triangles, halving ends at 4,096 leaves of four and 8,191 nodes in total.
    void Build(std::vector<int>& triangles, int lo, int hi, const std::vector<int32_t>& source, int depth)
    {
        Vector3f bmin(INFINITY, INFINITY, INFINITY), bmax(-INFINITY, -INFINITY, -INFINITY);
        for (int t = lo; t < hi; ++t)
            for (int k = 0; k < 3; ++k)
            {
                const Vector3f& v = mesh.vertices[size_t(source[size_t(triangles[size_t(t)]) * 3 + size_t(k)])];
                for (int a = 0; a < 3; ++a)
                {
                    bmin[a] = std::min(bmin[a], v[a]);
                    bmax[a] = std::max(bmax[a], v[a]);
                }
            }
        if (hi - lo <= 4)
        {
            // Taken before the push, as the number of triangles already written: this is where the
            // leaf's run begins.
            const int first = int(mesh.indices.size() / 3);
            for (int t = lo; t < hi; ++t)
                for (int k = 0; k < 3; ++k)
                    mesh.indices.push_back(source[size_t(triangles[size_t(t)]) * 3 + size_t(k)]);
            mesh.nodes.push_back(HeightMeshBVNode{bmin, bmax, first, hi - lo});
            return;
        }
        // Kept as an index, not a reference, because the recursive calls grow the vector and may
        // move its storage.
        const size_t at = mesh.nodes.size();
        mesh.nodes.push_back(HeightMeshBVNode{bmin, bmax, 0, 0});
        // Splits along the wider of x and z, with x on a tie; height plays no part.
        const int axis = (bmax.x - bmin.x) >= (bmax.z - bmin.z) ? 0 : 2;
        auto centre = [&](int t)
        {
            float sum = 0.0f;
            for (int k = 0; k < 3; ++k)
                sum += mesh.vertices[size_t(source[size_t(t) * 3 + size_t(k)])][axis];
            // The sum of the three coordinates orders triangles just as their mean would, so the
            // division by 3 is left out.
            return sum;
        };
        const int mid = (lo + hi) / 2;
        // Only the split matters, not the order within each half, so a partial sort will do.
        std::nth_element(triangles.begin() + lo, triangles.begin() + mid, triangles.begin() + hi,
                         [&](int a, int b) { return centre(a) < centre(b); });
        Build(triangles, lo, mid, source, depth + 1);
        Build(triangles, mid, hi, source, depth + 1);
        // Known only once both halves are written: minus the number of nodes in this subtree,
        // itself included. A node over 8 triangles has two leaves, so it stores -3, and at + 3 is
        // the first node after the subtree.
        mesh.nodes[at].i = -int(mesh.nodes.size() - at);
    }

    HeightSetup()
    {
        const int nx = 128, nz = 64;
        // Both bounds are inclusive: 129 x 65 vertices enclose 128 x 64 quads.
        for (int z = 0; z <= nz; ++z)
            for (int x = 0; x <= nx; ++x)
                mesh.vertices.push_back(Vector3f(float(x), Ground(float(x), float(z)), float(z)));
        std::vector<int32_t> source;
        for (int z = 0; z < nz; ++z)
            for (int x = 0; x < nx; ++x)
            {
                // a and b lie on row z, c and d on the next row. For x = 2, z = 1: a = 131, b =
                // 132, c = 260, d = 261. The two triangles share the diagonal a-d.
                const int32_t a = z * (nx + 1) + x, b = a + 1, c = a + nx + 1, d = c + 1;
                source.insert(source.end(), {a, c, d, a, d, b});
            }
        std::vector<int> triangles(source.size() / 3);
        for (size_t i = 0; i < triangles.size(); ++i)
            triangles[i] = int(i);
        Build(triangles, 0, int(triangles.size()), source, 0);
        mesh.bounds.m_Center = Vector3f(nx / 2.0f, 0.0f, nz / 2.0f);
        // Half sizes around the centre. Ground stays within 0.8 of zero, so a half height of 1
        // covers it.
        mesh.bounds.m_Extent = Vector3f(nx / 2.0f, 1.0f, nz / 2.0f);
        // The same two numbers appear as offset and r in HeightQuery_Peer; change them together,
        // or the two benchmarks no longer do the same query.
        query.Init(0.525f, 0.3f);
        query.SetData(1, &mesh, 1, nullptr, 0);
        std::mt19937 random(3);
        // Staying 0.5 inside the border keeps the whole 0.3 square around each point over the
        // mesh.
        std::uniform_real_distribution<float> x(0.5f, nx - 0.5f), z(0.5f, nz - 0.5f);
        for (int i = 0; i < 10000; ++i)
        {
            const float px = x(random), pz = z(random);
            points.push_back(Vector3f(px, Ground(px, pz) + 0.1f, pz));
        }
    }
};

HeightSetup& Heights()
{
    static HeightSetup setup;
    return setup;
}

void HeightQuery_Ours(benchmark::State& state)
{
    HeightSetup& setup = Heights();
    const size_t count = size_t(BenchmarkDataSize(10000));
    for (auto _ : state)
    {
        float sum = 0.0f;
        for (size_t i = 0; i < count; ++i)
        {
            // GetHeight changes the point in place, so a copy keeps the shared points the same for
            // every iteration.
            Vector3f p = setup.points[i];
            setup.query.GetHeight(p);
            sum += p.y;
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(count));
}
BENCHMARK(HeightQuery_Ours)->Unit(benchmark::kMicrosecond);

// Every triangle: its xz bounds against the square, then the same clip.
void HeightQuery_Peer(benchmark::State& state)
{
    HeightSetup& setup = Heights();
    const HeightMeshData& mesh = setup.mesh;
    const size_t count = size_t(BenchmarkDataSize(10000));
    const float r = 0.3f, offset = 0.525f;
    for (auto _ : state)
    {
        float sum = 0.0f;
        for (size_t i = 0; i < count; ++i)
        {
            // The query starts above the point, and only surfaces below this raised height count.
            const Vector3f q(setup.points[i].x, setup.points[i].y + offset, setup.points[i].z);
            float best = -INFINITY;
            for (size_t t = 0; t + 2 < mesh.indices.size(); t += 3)
            {
                const Vector3f& a = mesh.vertices[size_t(mesh.indices[t])];
                const Vector3f& b = mesh.vertices[size_t(mesh.indices[t + 1])];
                const Vector3f& c = mesh.vertices[size_t(mesh.indices[t + 2])];
                // A triangle that just touches the square is not rejected, and the clip decides.
                if (std::min({a.x, b.x, c.x}) > q.x + r || std::max({a.x, b.x, c.x}) < q.x - r ||
                    std::min({a.z, b.z, c.z}) > q.z + r || std::max({a.z, b.z, c.z}) < q.z - r)
                    continue;
                float y;
                // y is read only after the clip has succeeded. The highest surface under the
                // raised point wins: with q.y = 1.6 and hits at 0.4, 1.0 and 2.0, best ends at
                // 1.0.
                if (ClipTriangleHeight(q, a, b, c, r, y) && best < y && y < q.y)
                    best = y;
            }
            // A point with no surface under it adds its own unraised height.
            sum += best > -INFINITY ? best : setup.points[i].y;
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(count));
}
BENCHMARK(HeightQuery_Peer)->Unit(benchmark::kMicrosecond);
}  // namespace
