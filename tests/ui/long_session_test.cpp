#include <malloc.h>

#include <fstream>
#include <iostream>
#include <string>

#include "tests/ui/ui_fixture.h"

namespace zv::testing {
namespace {

// Resident and peak resident size of this process, in KiB.
struct TMemory {
    long Rss = 0;
    long Peak = 0;
};

// Freed memory is first handed back to the system, so that what stays resident is what is still
// in use: how freed blocks of the many worker threads' allocator arenas happen to lie would
// otherwise move the resident size by tens of megabytes from run to run.
TMemory Memory() {
    malloc_trim(0);
    TMemory m;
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
                form->AfcWorker(s)->WaitFor();
            }
            if (form->AreaWorker(s)) {
                form->AreaWorker(s)->WaitFor();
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
    std::cout << "[ memory   ] after warm-up: rss " << start.Rss << " KiB, peak " << start.Peak
              << " KiB; after " << Rounds << " rounds: rss " << end.Rss << " KiB, peak " << end.Peak
              << " KiB\n";
    for (int s = 0; s < NumSlots; ++s) {
        EXPECT_EQ(form->OutAFCStatusEdit[s]->text(), Q("Готово")) << s;
        EXPECT_EQ(form->OutAreaStatusEdit[s]->text(), Q("Готово")) << s;
    }
    // A leak of one worker's sums or one map image per run would add tens of megabytes here.
    EXPECT_LT(end.Rss - start.Rss, 16 * 1024);
}

}  // namespace
}  // namespace zv::testing
