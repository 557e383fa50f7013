// world/engine.h
//
// The settings of the voxel world and the identity of the world being played
// (name, folder, seed). The scene sets the l-prefixed fields; start-up checks
// them once and copies them into the class-wide fields everything else reads.
// Also the class-wide look-ups: block types, texture tiles, position to chunk
// and voxel, the voxel ray cast and the two world saves.
#pragma once

#include "engine/core/component.h"
#include "engine/core/game_object.h"
#include "engine/core/ray.h"
#include "world/index.h"
#include "world/voxel_info.h"

#include <glm/vec2.hpp>
#include <glm/vec3.hpp>

#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace dravik {

class ChunkManager;
class Transform;
class Voxel;
enum class Facing : uint8_t;

// The block-type table: entry i is the template of block id i, or missing.
// Scenes write it as {"0": "blocks/block_0", "2": "blocks/block_2", ...}.
struct BlockTable {
    std::vector<Ref<GameObject>> entries;
    size_t size() const { return entries.size(); }
    bool empty() const { return entries.empty(); }

    // The templates "blocks/block_<id>" of the ids (tools, tests and benchmarks
    // that build a world without a scene); a missing one is left missing.
    static BlockTable FromBlockTemplates(std::initializer_list<int> ids);
};

// The shipped starter set of content/blocks.
inline constexpr std::initializer_list<int> kStarterBlockIds = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 70, 100};

class Engine : public Component {
    DRAVIK_COMPONENT(Engine, Component)
public:
    // Settings as the scene gives them; the constructor sets nothing that matters.
    std::string lBlocksPath;
    BlockTable lBlocks;
    int lHeightRange = 0;           // chunks
    int lChunkSpawnDistance = 0;    // chunks
    int lChunkSideLength = 0;       // blocks
    int lChunkDespawnDistance = 0;  // chunks
    float lTextureUnit = 0.f;       // fraction of the atlas
    float lTexturePadding = 0.f;    // fraction of a tile
    int lTargetFPS = 0;
    int lMaxChunkSaves = 0;
    int lMaxChunkDataRequests = 0;
    bool lShowBorderFaces = false;
    bool lGenerateColliders = false;
    bool lSendCameraLookEvents = false;
    bool lSendCursorEvents = false;
    bool lEnableMultiplayer = false;
    bool lMultiplayerTrackPosition = false;
    bool lSaveVoxelData = false;
    bool lGenerateMeshes = false;
    float lChunkTimeout = 0.f;  // seconds

    // What the world runs on.
    static inline std::string BlocksPath;
    static inline BlockTable Blocks;
    static inline int HeightRange = 0;
    static inline int ChunkSpawnDistance = 0;
    static inline int ChunkSideLength = 0;
    static inline int ChunkDespawnDistance = 0;
    static inline float TextureUnit = 0.f;
    static inline float TexturePadding = 0.f;
    static inline int TargetFPS = 0;
    static inline int MaxChunkSaves = 0;
    static inline int MaxChunkDataRequests = 0;
    static inline bool ShowBorderFaces = false;
    static inline bool GenerateColliders = false;
    static inline bool SendCameraLookEvents = false;
    static inline bool SendCursorEvents = false;
    static inline bool EnableMultiplayer = false;
    static inline bool MultiplayerTrackPosition = false;
    static inline bool SaveVoxelData = false;
    static inline bool GenerateMeshes = false;
    static inline float ChunkTimeout = 0.f;

    static inline std::string WorldName;
    static inline std::string WorldPath;  // ends in "/"
    static inline int WorldSeed = 0;      // 0: not read or drawn yet
    static inline bool EnableChunkTimeout = false;
    static inline int SquaredSideLength = 0;
    static inline Ref<GameObject> KubrelNetwork;  // carries KubrelServer and KubrelClient when networked
    static inline Ref<Engine> EngineInstance;
    static inline Ref<ChunkManager> ChunkManagerInstance;
    static inline glm::vec3 ChunkScale{1.f, 1.f, 1.f};
    static inline bool Initialized = false;
    // Debug pauses asked for since start-up; a debugger or editor hooks the log line.
    static inline int DebugPauseRequests = 0;

    static void Reflect(Reflector<Engine>& r);
    void Awake() override;
    void OnDestroy() override;
    void OnApplicationQuit() override;

    // Multiplayer on and a network running: the host owns every block. The
    // same level played offline generates and edits locally.
    static bool IsShared();

    static void UpdateWorldPath();
    static void NewWorldName();
    static void GetSeed();
    // The text of a seed file: the whole of it a non-zero decimal int.
    static std::optional<int> ParseSeed(std::string_view text);
    static void SaveWorld();
    static bool SaveWorldInstant();  // false when a file could not be written

    static Voxel* GetVoxelType(BlockId voxelId);
    static GameObject* GetVoxelGameObject(BlockId voxelId);
    static glm::vec2 GetTextureOffset(BlockId voxel, Facing facing);

    static Index PositionToChunkIndex(const glm::vec3& position);
    static GameObject* PositionToChunk(const glm::vec3& position);
    static std::optional<VoxelInfo> PositionToVoxelInfo(const glm::vec3& position);
    static glm::vec3 VoxelInfoToPosition(const VoxelInfo& info);

    // The block the ray meets first, or none when something else is in the
    // way. Colliders of `ignoring`'s hierarchy (the player looking) are seen
    // through; none sees through nothing.
    static std::optional<VoxelInfo> VoxelRaycast(const glm::vec3& origin, const glm::vec3& direction, float range,
                                                 bool ignoreTransparent, const Transform* ignoring = nullptr);
    static std::optional<VoxelInfo> VoxelRaycast(const Ray& ray, float range, bool ignoreTransparent,
                                                 const Transform* ignoring = nullptr);

    static void RequestDebugPause();

private:
    static inline std::string playedWorldPath;  // the folder saved into when the world ends
    static void SaveOwnWorldOnLeaving();
    void CopySettings();
    bool CheckBlockTable();
    void CheckRanges();
    bool CheckMaterials();  // false when the chunk template or its renderer is missing
};

}  // namespace dravik
