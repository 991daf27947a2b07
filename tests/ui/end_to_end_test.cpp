/*
 * Works the main window as a user would: values are typed into the room, loudspeaker and
 * microphone fields, then a group and a microphone are chosen in the first curve slot. Those
 * choices start a worker, and the test waits for it before reading the status, the levels and the
 * picture. The typed values are checked in the project first, so wrong input can be told from a
 * wrong curve.
 */
#include <QTest>

#include <cmath>

#include "tests/ui/ui_fixture.h"
#include "tests/wait_worker.h"

namespace zv::testing {
namespace {

using EndToEnd = WindowTest;

// A user sets up a room by typing, places a loudspeaker and a microphone, and computes the
// frequency response at the microphone.
TEST_F(EndToEnd, TypingARoomAndPickingASlotDrawsItsCurve) {
    auto type = [](TEdit* edit, const QString& text) {
        edit->selectAll();
        QTest::keyClicks(edit, text);
    };
    type(form->EditSRX, "5000");
    type(form->EditSRY, "4000");
    type(form->EditSRZ, "3000");
    type(form->EditSRReflect, Dec("0.5"));
    type(form->findChild<TEdit*>("EditSRFront"), Dec("0.2"));

    form->TabControl1->setCurrentIndex(1);
    form->ListBox1->item(0)->setSelected(true);
    type(form->EditLSX, "1000");
    // A leading slash means a share of the room's size: 0.5 of 4000 gives the 2000 checked below,
    // so the room comes first.
    type(form->EditLSY, Dec("/0.5"));
    type(form->EditLSZ, "1500");
    type(form->EditLSAmp, "2");

    form->TabControl1->setCurrentIndex(2);
    form->ListBox2->item(0)->setSelected(true);
    type(form->EditMicX, "2000");
    type(form->EditMicY, "2000");
    type(form->EditMicZ, "1500");
    EXPECT_TRUE(dialogs->Calls.empty());

    const TRoomProject& p = form->State().Project;
    EXPECT_EQ(p.LS[0][0].Y, 2000.0);
    EXPECT_EQ(p.LS[0][0].Amp, 2.0);
    EXPECT_EQ(p.ReflW[WallFront], 0.2);
    // One wall at 0.2 and five at 0.5 average 2.7 / 6 = 0.45.
    EXPECT_DOUBLE_EQ(p.Reflect, (0.2 + 5 * 0.5) / 6);

    form->TabControl1->setCurrentIndex(3);
    form->GrLSAFCComboBox[0]->UserSelect(1);
    form->MicAFCComboBox[0]->UserSelect(1);
    ASSERT_TRUE(test::WorkerEnds(form->AfcWorker(0), "the AFC slot's worker"));
    EXPECT_EQ(form->OutAFCStatusEdit[0]->text(), Q("Готово"));
    EXPECT_TRUE(form->OutAFCCheckBox[0]->isChecked());
    // Reflections make the response uneven, around the direct sound's 20 log10 2 dB.
    const TAppState& s = form->State();
    EXPECT_GT(s.AfcMax[1] - s.AfcMin[1], 3.0);
    EXPECT_LT(std::fabs((s.AfcMax[1] + s.AfcMin[1]) / 2 - 20 * std::log10(2.0)), 20.0);
    const QImage& img = form->Image1->Picture();
    int curve = 0;
    for (int y = 0; y < img.height(); ++y) {
        for (int x = 0; x < img.width(); ++x) {
            // The mask drops alpha before the colours are compared.
            curve += (img.pixel(x, y) & 0xFFFFFF) == DefaultSlotColors[0];
        }
    }
    EXPECT_GT(curve, 500);
}

}  // namespace
}  // namespace zv::testing
