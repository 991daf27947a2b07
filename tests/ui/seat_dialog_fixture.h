// The room the seat dialogs (optimiser, placement) are tested in: 5 x 4 x 3 m with walls 0.5,
// three microphones, three loudspeakers in group 1, and AFC slot 1 showing group 1 at
// microphone 2; the project as it stood then is kept to compare against.
#pragma once

#include <QApplication>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <algorithm>
#include <array>
#include <cstring>
#include <initializer_list>

#include "platform/worker_thread.h"
#include "tests/ui/ui_fixture.h"
#include "tests/wait_until.h"
#include "tests/wait_worker.h"
#include "ui/compute_dialog.h"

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

    using TLevel = std::array<double, FreqTableSize>;

    // Shows the window and walks its history with the keys: Ctrl+Z to `applied`, Ctrl+Z to the
    // start, Ctrl+Y to `applied` and Ctrl+Shift+Z to the start, each byte for byte. With `levels`
    // (applied, start), slot 1 is computed again after each key and shows that level.
    void WalkHistory(const TRoomProject& applied, const std::array<const TLevel*, 2>* levels = nullptr) {
        form->show();
        QApplication::setActiveWindow(form.get());
        ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
        const struct {
            Qt::KeyboardModifiers mods;
            Qt::Key key;
            const TRoomProject* expected;
            int level;  // index into `levels`
        } keys[] = {{Qt::ControlModifier, Qt::Key_Z, &applied, 0},
                    {Qt::ControlModifier, Qt::Key_Z, &start_, 1},
                    {Qt::ControlModifier, Qt::Key_Y, &applied, 0},
                    {Qt::ControlModifier | Qt::ShiftModifier, Qt::Key_Z, &start_, 1}};
        for (const auto& k : keys) {
            QTest::keyClick(form.get(), k.key, k.mods);
            EXPECT_EQ(std::memcmp(&form->State().Project, k.expected, sizeof start_), 0);
            WaitForSlot();
            if (levels) {
                EXPECT_TRUE(form->State().OutputValid[0][OutAfc]);
                EXPECT_EQ(form->State().AfcLevel[0], *(*levels)[static_cast<std::size_t>(k.level)]);
            }
        }
    }

    // After "Отменить применение": the project as at the start, slot 1 computed again to `level`,
    // and the result may be applied again.
    void ExpectRestored(const TComputeDialog& d, const TLevel& level) {
        EXPECT_EQ(std::memcmp(&form->State().Project, &start_, sizeof start_), 0);
        WaitForSlot();
        EXPECT_TRUE(form->State().OutputValid[0][OutAfc]);
        EXPECT_EQ(form->State().AfcLevel[0], level);
        EXPECT_TRUE(d.ButtonApply->isEnabled());
        EXPECT_FALSE(d.ButtonUndo->isEnabled());
    }

    // Closing the dialog during its run ends the worker at once and the dialog goes; the project
    // stays as at the start.
    void CloseDuringRun(QPointer<TComputeDialog> d) {
        QTest::mouseClick(d->ButtonRun, Qt::LeftButton);
        EXPECT_TRUE(d->Running());
        d->close();
        EXPECT_FALSE(d->Running());
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_TRUE(d.isNull());
        EXPECT_EQ(std::memcmp(&form->State().Project, &start_, sizeof start_), 0);
    }

    // A field's text that the dialog refuses, and the status it shows then.
    struct TFieldCase {
        QLineEdit* Edit;
        QString Text;
        const char* Status;
    };
    // Each case in turn: "Рассчитать" runs nothing and shows the case's status; the field gets its
    // good text back afterwards.
    static void ExpectRefused(TComputeDialog& d, std::initializer_list<TFieldCase> cases) {
        for (const TFieldCase& c : cases) {
            SCOPED_TRACE(c.Edit->objectName().toStdString() + " " + c.Text.toStdString());
            const QString good = c.Edit->text();
            c.Edit->setText(c.Text);
            QTest::mouseClick(d.ButtonRun, Qt::LeftButton);
            EXPECT_FALSE(d.Running());
            EXPECT_EQ(d.Status->text(), Q(c.Status));
            c.Edit->setText(good);
        }
    }

    TRoomProject start_{};
};

}  // namespace zv::testing
