// The room the seat dialogs (optimiser, placement) are tested in: 5 x 4 x 3 m with walls 0.5,
// three microphones, three loudspeakers in group 1, and AFC slot 1 showing group 1 at
// microphone 2; the project as it stood then is kept to compare against.
#pragma once

#include <QPushButton>
#include <QTest>
#include <algorithm>
#include <array>

#include "platform/worker_thread.h"
#include "tests/ui/ui_fixture.h"
#include "tests/wait_until.h"
#include "tests/wait_worker.h"

namespace zv::testing {

class SeatDialogTest : public WindowTest {
  protected:
    void SetUpRoom(const std::array<TMicrophone, 3>& mics, const std::array<TLoudspeaker, 3>& speakers) {
        TRoomProject& p = form->State().Project;
        p.RoomX = 5000;
        p.RoomY = 4000;
        p.RoomZ = 3000;
        std::fill(std::begin(p.ReflW), std::end(p.ReflW), 0.5);
        form->TabControl1->setCurrentIndex(2);
        form->BitBtn1->click();
        form->BitBtn1->click();
        for (std::size_t i = 0; i < 3; ++i) {
            p.Mic[i] = mics[i];
            p.LS[i][0] = speakers[i];
        }
        start_ = p;
        form->TabControl1->setCurrentIndex(1);
        form->RadioButtonGroupLSClick(0);
        form->GrLSAFCComboBox[0]->UserSelect(1);
        form->MicAFCComboBox[0]->UserSelect(2);
        WaitForSlot();
        ASSERT_TRUE(form->State().OutputValid[0][OutAfc]);
    }

    void WaitForSlot() {
        if (form->AfcWorkerExists(0)) {
            ASSERT_TRUE(test::WorkerEnds(form->AfcWorker(0), "the AFC slot's worker"));
        }
    }

    // Clicks the window's button `buttonName` (after checking its caption and tool tip) and returns
    // the dialog it opened, or null.
    template <class TDialog>
    TDialog* OpenDialog(const char* buttonName, const char* caption, const char* dialogName) {
        auto* button = Find<QPushButton>(buttonName);
        EXPECT_NE(button, nullptr);
        if (!button) {
            return nullptr;
        }
        EXPECT_EQ(button->text(), Q(caption));
        EXPECT_FALSE(button->toolTip().isEmpty());
        QTest::mouseClick(button, Qt::LeftButton);
        auto* dialog = form->findChild<TDialog*>(dialogName);
        EXPECT_NE(dialog, nullptr);
        return dialog;
    }

    // Runs the reports of the dialog's worker until its status text starts with `prefix` or the
    // run has ended.
    template <class TDialog>
    static void WaitForStatus(TDialog* d, const QString& prefix) {
        ASSERT_TRUE(test::WaitUntil([&] { return d->Status->text().startsWith(prefix) || !d->Running(); },
                                    [] { ReportQueue::DrainReports(); }))
            << "no status " << prefix.toStdString();
    }

    TRoomProject start_{};
};

}  // namespace zv::testing
