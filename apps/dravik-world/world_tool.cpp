/*
 * Reports on, checks or generates a world folder of region files and a seed file, printing results
 * to standard output and returning 0 or 1 as the exit status. The two reading commands share the
 * same folder, file name and seed helpers; the check passes each region file to a Checker that
 * decodes every chunk record and counts problems. Generation sets the engine's global side length
 * and seed first, then spawns chunks from one template and destroys them in batches, saving each
 * batch before it goes when a world is named.
 */
#include "apps/dravik-world/world_tool.h"

#include "engine/core/application.h"
#include "engine/core/file.h"
#include "engine/core/json.h"
#include "engine/core/scene.h"
#include "engine/core/templates.h"
#include "engine/core/time.h"
#include "world/chunk.h"
#include "world/chunk_data_files.h"
#include "world/chunk_manager.h"
#include "world/engine.h"
#include "world/region_file.h"
#include "world/rle.h"
#include "world/terrain_generator.h"

#include <glm/gtc/quaternion.hpp>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <unordered_set>
#include <vector>

namespace dravik {

namespace {

constexpr std::string_view kRegionSuffix = ",.region";

std::string Folder(const std::string& world) { return world.empty() || world.back() == '/' ? world : world + "/"; }

// The strict comparison refuses a name that is nothing but the suffix, so at least one character
// is left for the index.
bool IsRegionFile(const std::string& name) {
    return name.size() > kRegionSuffix.size() && name.ends_with(kRegionSuffix);
}

// Call this only on a name IsRegionFile accepted, since the subtraction would wrap on a shorter
// one. "1,0,-2,.region" leaves "1,0,-2" to parse; an empty result means the rest is no index.
std::optional<Index> RegionOfName(const std::string& name) {
    return Index::Parse(std::string_view(name).substr(0, name.size() - kRegionSuffix.size()));
}

const char* RleProblem(RleStatus s) {
    switch (s) {
        case RleStatus::RunPastEnd: return "a run reaches past the chunk's last block";
        case RleStatus::ReadPastEnd: return "the data ends before the chunk is full";
        case RleStatus::NotLoadedId: return "a run names id 65535";
        default: return "";
    }
}

// What the seed file says: the seed, or why there is none.
struct SeedState {
    // Present without valid means the file exists but could not be read or parsed; value stays 0
    // then.
    bool present = false;
    bool valid = false;
    long long value = 0;
};

SeedState ReadSeed(const std::string& folder) {
    SeedState s;
    const std::string path = folder + "seed";
    if (!File::Exists(path)) return s;
    s.present = true;
    const auto bytes = File::ReadAll(path);
    if (!bytes) return s;
    // The game's own reading: what it would play with.
    const auto seed = Engine::ParseSeed(*bytes);
    s.valid = seed.has_value();
    s.value = seed.value_or(0);
    return s;
}

// Why a record that decodes whole is not what the game writes, or nullptr.
const char* NotCanonical(std::u16string_view record, std::span<const BlockId> blocks, std::u16string& scratch) {
    // Encodes the decoded blocks again and compares, so the game's own encoder defines the right
    // form. The blocks must come from a successful decode of this same record; scratch is
    // overwritten and only saves allocations.
    RleEncode(blocks, scratch);
    if (scratch == record) return nullptr;
    // Even positions hold run lengths and odd ones block ids. Pairs (3,7)(2,7) have no zero
    // length, so they get the second answer.
    for (size_t p = 0; p + 1 < record.size(); p += 2)
        if (record[p] == 0) return "a run of 0 blocks";
    return "runs that could be one";
}

// A signal handler may portably do little more than set a flag of this type; RunGen's loops poll
// it and end normally, so chunks already made are still saved.
volatile std::sig_atomic_t stopRequested = 0;
void OnStopSignal(int) { stopRequested = 1; }

}  // namespace

std::set<int> StarterBlockIds() {
    std::set<int> ids;
    for (const std::string& name : File::List(File::Join(Application::contentPath(), "blocks"))) {
        int id = -1;
        if (std::sscanf(name.c_str(), "block_%d.json", &id) == 1 && id >= 0) ids.insert(id);
    }
    return ids;
}

// Adds to ids without clearing it. On a bad key it returns false, with the ids read before that
// key already inserted.
bool ReadBlockTable(const std::string& path, std::set<int>& ids, std::string& error) {
    const auto bytes = File::ReadAll(path, &error);
    if (!bytes) return false;
    // With exceptions off, a syntax error yields a discarded value, which is not an object either,
    // so both cases end in the same message.
    const Json doc = Json::parse(*bytes, nullptr, false);
    if (!doc.is_object()) return error = path + ": not a JSON object of block ids", false;
    for (auto it = doc.begin(); it != doc.end(); ++it) {
        char* end = nullptr;
        const long v = std::strtol(it.key().c_str(), &end, 10);
        // The end pointer refuses keys like "12a". An empty key needs its own test because strtol
        // stops at its terminator too, and a number too big for long is clamped and fails the
        // range test.
        if (it.key().empty() || *end != '\0' || v < 0 || v > 65535) return error = path + ": bad id " + it.key(), false;
        ids.insert(static_cast<int>(v));
    }
    return true;
}

int RunInfo(const std::string& world, const ToolOptions& options) {
    const std::string folder = Folder(world);
    if (!File::IsDirectory(folder)) {
        std::printf("%s: no such world folder\n", world.c_str());
        return 1;
    }
    const SeedState seed = ReadSeed(folder);
    if (seed.valid)
        std::printf("seed: %lld\n", seed.value);
    else
        std::printf("seed: %s\n", seed.present ? "unreadable" : "none");
    long total = 0;
    int files = 0;
    for (const std::string& name : File::List(folder)) {
        if (!IsRegionFile(name)) continue;
        const auto bytes = File::ReadAll(folder + name);
        int chunks = 0;
        // An empty record is a slot without a chunk. A file that cannot be read is still listed,
        // with 0 chunks.
        if (bytes)
            for (const auto& r : DecodeRegion(*bytes).records) chunks += !r.empty();
        std::printf("region %s: %d chunks\n", name.c_str(), chunks);
        total += chunks;
        ++files;
    }
    std::printf("region files: %d\nchunks: %ld\n", files, total);
    return 0;
}

namespace {

// Counts and prints the problems of one world folder.
class Checker {
public:
    // The buffer is sized once and reused for every record; side 16 gives 4096 blocks. The cast
    // comes first so the product is computed in size_t. The options are kept by reference and must
    // outlive the checker.
    explicit Checker(const ToolOptions& o)
        : options(o), blocks(static_cast<size_t>(o.side) * o.side * o.side) {}

    void Error(const std::string& line) { ++errors, std::printf("error: %s\n", line.c_str()); }
    void Warning(const std::string& line) { ++warnings, std::printf("warning: %s\n", line.c_str()); }

    void Region(const std::string& path, const Index& region) {
        std::string readError;
        const auto bytes = File::ReadAll(path, &readError);
        if (!bytes) return Error(readError);
        const RegionDecode d = DecodeRegion(*bytes);
        if (d.hadBom) Error(path + ": starts with a byte-order mark");
        if (d.recordsFound != kRegionSlots)
            Error(path + ": holds " + std::to_string(d.recordsFound) + " chunk records instead of 1000");
        auto where = [&](int slot) { return path + ": chunk " + ChunkDataFiles::ChunkAtSlot(region, slot).ToString() + ": "; };
        for (int slot : d.badSlots) Error(where(slot) + "not valid UTF-8");
        for (int slot = 0; slot < kRegionSlots; ++slot) {
            const std::u16string& record = d.records[static_cast<size_t>(slot)];
            if (record.empty()) continue;
            ++chunks;
            const RleResult r = RleDecode(record, blocks);
            if (r.status != RleStatus::Ok) {
                Error(where(slot) + RleProblem(r.status) + " (side " + std::to_string(options.side) + ")");
                // After a failed decode the buffer does not hold this whole chunk, so the form and
                // id tests are skipped.
                continue;
            }
            // Tested before the form, because surplus pairs would also make the re-encoded record
            // differ and be reported with the wrong reason.
            if (r.extraPairs) Warning(where(slot) + "pairs after the chunk is full are ignored");
            else if (const char* why = NotCanonical(record, blocks, scratch))
                Warning(where(slot) + "not in the form the game writes: " + why);
            // A set gives one warning per id and chunk, in ascending order, however many blocks
            // carry it.
            std::set<int> unknown;
            for (BlockId b : blocks)
                if (!options.knownIds.count(b)) unknown.insert(b);
            for (int id : unknown) Warning(where(slot) + "unknown block id " + std::to_string(id));
        }
    }

    const ToolOptions& options;
    std::vector<BlockId> blocks;
    std::u16string scratch;
    int errors = 0, warnings = 0;
    long chunks = 0;
};

}  // namespace

int RunCheck(const std::string& world, const ToolOptions& options) {
    const std::string folder = Folder(world);
    if (!File::IsDirectory(folder)) {
        std::printf("%s: no such world folder\n", world.c_str());
        return 1;
    }
    Checker check(options);
    int files = 0;
    for (const std::string& name : File::List(folder)) {
        const std::string path = folder + name;
        // Tested before the suffix, so a leftover is never decoded or counted as a region file.
        if (name.find(".tmp-") != std::string::npos) {
            check.Warning(path + ": a temporary file left by an interrupted save");
        } else if (IsRegionFile(name)) {
            ++files;
            if (const auto region = RegionOfName(name))
                check.Region(path, *region);
            else
                check.Warning(path + ": not named like a region file");
        }
    }
    const SeedState seed = ReadSeed(folder);
    if (seed.present && !seed.valid) check.Error(folder + "seed: not a non-zero decimal integer");
    // A folder with neither seed nor region files passes as an empty world.
    if (!seed.present && files > 0) check.Error(folder + "seed: missing, but the world has region files");
    std::printf("%s: %ld chunks in %d region files, %d errors, %d warnings\n", world.c_str(), check.chunks, files,
                check.errors, check.warnings);
    // Warnings alone leave the status at 0.
    return check.errors ? 1 : 0;
}

int RunGen(int seed, long count, const std::string& saveWorld, const ToolOptions& options) {
    std::signal(SIGINT, OnStopSignal);
    std::signal(SIGTERM, OnStopSignal);
    // These globals are set before any chunk is instantiated, as the side and seed apply to the
    // whole run.
    Engine::ChunkSideLength = options.side;
    Engine::SquaredSideLength = options.side * options.side;
    Engine::WorldSeed = seed;
    const bool save = !saveWorld.empty();
    if (save) {
        Engine::WorldPath = Folder(saveWorld);
        Engine::SaveVoxelData = true;
        std::string error;
        // The seed is written before any chunk, so an interrupted run does not leave region files
        // without one, which RunCheck reports as an error.
        if (!File::CreateDirectories(Engine::WorldPath, &error) ||
            !File::WriteAtomic(Engine::WorldPath + "seed", std::to_string(seed), &error)) {
            std::printf("cannot write %sseed: %s\n", Engine::WorldPath.c_str(), error.c_str());
            return 1;
        }
    }
    GameObject* chunkTemplate = Templates::Create("generated_chunk");
    chunkTemplate->AddComponent<Chunk>();
    chunkTemplate->AddComponent<ChunkDataFiles>();
    chunkTemplate->AddComponent<ExampleTerrainGeneratorWithTrees>();

    // Spawn order: rings around the origin, each ring the whole cube of side 2n + 1.
    std::unordered_set<Index, IndexHash> done;
    std::vector<GameObject*> batch;
    double generateSeconds = 0, saveSeconds = 0;
    long made = 0;
    bool saveOk = true;
    auto flush = [&] {
        if (save) {
            const double t0 = Time::WallClock();
            // The save call stands left of the && so that later batches are still saved after one
            // fails, while the failure is remembered.
            saveOk = ChunkDataFiles::SaveAllChunksInstant() && saveOk;
            saveSeconds += Time::WallClock() - t0;
        }
        // Destroying comes after the save, which works on the chunks still alive.
        for (GameObject* go : batch) Scene::DestroyImmediate(go);
        batch.clear();
    };
    // The stop flag is read once per x slab, so a signal in ring 2 lets the current slab of up to
    // 25 cells finish.
    for (int n = 0; made < count && !stopRequested; ++n)
        for (int x = -n; x <= n && made < count && !stopRequested; ++x)
            for (int y = -n; y <= n && made < count; ++y)
                for (int z = -n; z <= n && made < count; ++z) {
                    const Index at(x, y, z);
                    // Each ring walks its whole cube again, and this skips what inner rings made:
                    // ring 1 visits 27 cells and makes 26.
                    if (!done.insert(at).second) continue;
                    GameObject* go = Instantiate(chunkTemplate, at.ToVector3(), glm::quat(1.f, 0.f, 0.f, 0.f));
                    // Only the generator is timed; instantiating the chunk is left out.
                    const double t0 = Time::WallClock();
                    go->GetComponent<ExampleTerrainGeneratorWithTrees>()->InitializeGenerator();
                    generateSeconds += Time::WallClock() - t0;
                    batch.push_back(go);
                    ++made;
                    // Caps the live chunks at 64, which bounds memory on long runs.
                    if (batch.size() >= 64) flush();
                }
    // Handles the last partial batch: 100 chunks go as 64 and then 36.
    flush();
    std::printf("generated %ld chunks of side %d in %.3f ms (%.2f us per chunk)\n", made, options.side,
                generateSeconds * 1e3, made ? generateSeconds * 1e6 / static_cast<double>(made) : 0.0);
    if (save) std::printf("saved to %s in %.3f ms\n", Engine::WorldPath.c_str(), saveSeconds * 1e3);
    return save && !saveOk ? 1 : 0;
}

}  // namespace dravik
