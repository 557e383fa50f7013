// bench/saves/saves_bench.cpp
//
// One character's record into a real SQLite preference file, as the host
// writes it every save interval for each player: the eleven keys in one
// transaction, durable when it returns.
#include "engine/core/application.h"
#include "engine/core/file.h"
#include "engine/storage/player_prefs.h"
#include "saves/player_save.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace dravik {
namespace {

void BM_WriteSaveRecord(benchmark::State& state) {
    char folder[] = "/tmp/dravik-saves-bench-XXXXXX";
    if (!mkdtemp(folder)) {
        state.SkipWithError("no temporary folder");
        return;
    }
    Application::SetDataPath(folder);
    PlayerPrefs::Open(File::Join(folder, PlayerPrefs::kFileName));
    PlayerSaveData record;
    record.UID = "6A1B2C3D-FFFF-3B9AC9FF";
    record.PlayerName = "Ana";
    record.CharacterKey = "6A1B2C40-1E8480-2A";
    record.ItemData = "DK1,12,|DK4,1,|DK7,30,|DK9,2,|DK12,1,|DK3,64,|DK5,5,|DK8,1,|";
    record.EquipData = "DK2,DK6,";
    record.FPSItemIndex = 3;
    record.LevelName = "sandbox";
    record.Food = 80;
    record.Water = 75;
    int64_t n = 0;
    for (auto _ : state) {
        // A moving character: every record differs from the last.
        record.Position = std::to_string(n % 1000) + ".25,64.5,-" + std::to_string(n % 777) + ".75";
        record.Health = static_cast<int>(n % 100);
        benchmark::DoNotOptimize(PlayerSave::WriteData(record));
        ++n;
    }
    state.SetItemsProcessed(state.iterations());
    PlayerPrefs::Close();
    std::filesystem::remove_all(folder);
}
BENCHMARK(BM_WriteSaveRecord)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace dravik
