#include <malloc.h>

#include <fstream>
#include <iostream>
#include <string>

#include "tests/ui/ui_fixture.h"
#include "tests/wait_worker.h"

namespace zv::testing {
namespace {

// What the process holds: the bytes of live heap blocks (in every allocator arena, mapped blocks
// included), and for information the resident and peak resident size, all in KiB.
struct TMemory {
    long Heap = 0;
    long Rss = 0;
    long Peak = 0;
};

// The resident size alone would not do as a measure: how the freed blocks of the many worker
// threads' arenas happen to lie moves it by tens of megabytes from run to run, even after handing
// free memory back, while the heap in use stays within a few hundred KiB.
TMemory Memory() {
    malloc_trim(0);
    TMemory m;
    const struct mallinfo2 heap = mallinfo2();
    m.Heap = static_cast<long>((heap.uordblks + heap.hblkhd) / 1024);
    std::ifstream status("/proc/self/status");
    std::string key;
    while (status >> key) {
        if (key == "VmRSS:") {
            status >> m.Rss;
        } else if (key == "VmHWM:") {
            status >> m.Peak;
        }
    }
    return m;
}

// Hundreds of recomputations of every AFC and map slot, the maps at the largest point budget:
// workers, grids, sums and images are replaced each time and must not pile up.
TEST_F(WindowTest, ALongSessionKeepsMemoryFlat) {
    TRoomProject& p = form->State().Project;
    p.RoomX = 6000;
    p.RoomY = 4000;
    p.RoomZ = 3000;
    p.LS[0][0] = {1000, 2000, 1500, 1.0, 0.0};
    p.Mic[0] = {3000, 2000, 1500};
    form->ComboBox9->SetItemIndex(form->ComboBox9->count() - 1);  // 100000 points
    ASSERT_EQ(form->ComboBox9->currentText(), "100000");
    auto waitAll = [&] {
        for (int s = 0; s < NumSlots; ++s) {
            if (form->AfcWorker(s)) {
                ASSERT_TRUE(test::WorkerEnds(form->AfcWorker(s), "an AFC slot's worker"));
            }
            if (form->AreaWorker(s)) {
                ASSERT_TRUE(test::WorkerEnds(form->AreaWorker(s), "a map slot's worker"));
            }
        }
    };
    auto cycle = [&](int round) {
        for (int s = 0; s < NumSlots; ++s) {
            form->GrLSAFCComboBox[s]->UserSelect(1);
            form->MicAFCComboBox[s]->UserSelect(1);
            form->GrLSAreaComboBox[s]->UserSelect(1);
            form->TransAreaEdit[s]->setText(QString::number(1000 + round % 7));
            form->FreqAreaEdit[s]->setText(QString::number(50 + s + round % 5));
        }
        waitAll();
    };
    cycle(0);  // the first round allocates what every later round reuses
    cycle(1);
    const TMemory start = Memory();
    constexpr int Rounds = 20;  // 16 AFC and 16 map slots, several restarts each: hundreds of runs
    for (int round = 2; round < Rounds; ++round) {
        cycle(round);
    }
    const TMemory end = Memory();
    std::cout << "[ memory   ] after warm-up: heap " << start.Heap << " KiB, rss " << start.Rss
              << " KiB, peak " << start.Peak << " KiB; after " << Rounds << " rounds: heap " << end.Heap
              << " KiB, rss " << end.Rss << " KiB, peak " << end.Peak << " KiB\n";
    for (int s = 0; s < NumSlots; ++s) {
        EXPECT_EQ(form->OutAFCStatusEdit[s]->text(), Q("Готово")) << s;
        EXPECT_EQ(form->OutAreaStatusEdit[s]->text(), Q("Готово")) << s;
    }
    // A leak of one AFC worker's sums (16 KiB) per run would add about 4.5 MiB here, of one map image
    // far more.
    EXPECT_LT(end.Heap - start.Heap, 2 * 1024);
}

}  // namespace
}  // namespace zv::testing
