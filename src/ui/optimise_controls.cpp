// The optimiser dialog's controls: the seats, the loudspeakers that may change, the band and the
// bounds, and the rows of buttons around the results.
#include <QFormLayout>
#include <QGroupBox>
#include <QScreen>
#include <QScrollArea>
#include <QVBoxLayout>

#include "painting/qt_text.h"
#include "strings/string_consts.h"
#include "ui/main_window.h"
#include "ui/optimise_dialog.h"

namespace zv {

// Lays three groups side by side: seats, loudspeakers, and the band with its bounds. The starting
// values come from a default TOptimiseInput, so changing a default there changes the dialog as
// well.
QLayout* TOptimiseDialog::BuildSettings() {
    const TOptimiseInput defaults;
    auto* settings = new QHBoxLayout;

    auto* seats = new QGroupBox(Q(str::OptGroupSeats), this);
    SeatList = new QListWidget(seats);
    SeatList->setObjectName("OptimiseSeatList");
    SeatList->setToolTip(Q(str::OptHintSeats));
    // seatMics_ belongs to the rows of SeatList, and ReadInput needs both to turn ticked rows into
    // seats. Refilling or reordering the list without it would select the wrong microphones.
    seatMics_ = FillSeatList(SeatList, form_);
    (new QVBoxLayout(seats))->addWidget(SeatList);
    settings->addWidget(seats);

    auto* speakers = new QGroupBox(Q(str::OptGroupSpeakers), this);
    SpeakerList = new QListWidget(speakers);
    SpeakerList->setObjectName("OptimiseSpeakerList");
    SpeakerList->setToolTip(Q(str::OptHintSpeakers));
    // speakerSlots_ gives the loudspeaker index behind each row; ReadInput uses it to index Fixed,
    // so it has to keep the order of the rows.
    speakerSlots_ = FillSpeakerList(SpeakerList, form_, group_, true);
    (new QVBoxLayout(speakers))->addWidget(SpeakerList);
    settings->addWidget(speakers);

    auto* band = new QGroupBox(Q(str::OptGroupBand), this);
    auto* fields = new QFormLayout(band);
    const TBandFields bandFields = AddBandRows(fields, band, "Optimise", str::OptHintBand, defaults.Band);
    EditLoHz = bandFields.Lo;
    EditHiHz = bandFields.Hi;
    SpinPoints = bandFields.Points;
    // The number fields hold text that is parsed and checked only when ReadInput runs at the start
    // of a search.
    EditGainLo = AddField(fields, band, "OptimiseGainLo", str::OptLabelGainLo, str::OptHintGain,
                          defaults.Bounds.GainLoDb);
    EditGainHi = AddField(fields, band, "OptimiseGainHi", str::OptLabelGainHi, str::OptHintGain,
                          defaults.Bounds.GainHiDb);
    EditMaxDelay = AddField(fields, band, "OptimiseMaxDelay", str::OptLabelDelay, str::OptHintDelay,
                            defaults.Bounds.MaxDelayMs);
    CheckPolarity = new QCheckBox(Q(str::OptPolarity), band);
    CheckPolarity->setObjectName("OptimisePolarity");
    CheckPolarity->setChecked(defaults.Bounds.AllowPolarity);
    CheckPolarity->setToolTip(Q(str::OptHintPolarity));
    fields->addRow(CheckPolarity);
    EditWeight =
        AddField(fields, band, "OptimiseWeight", str::OptLabelWeight, str::OptHintWeight, defaults.Weight);
    EditDrop =
        AddField(fields, band, "OptimiseDrop", str::OptLabelDrop, str::OptHintDrop, defaults.MaxLevelDropDb);
    settings->addWidget(band);
    return settings;
}

void TOptimiseDialog::BuildControls() {
    // Settings and results scroll when the screen is small; the run and apply rows stay in sight.
    auto* outer = new QVBoxLayout(this);
    auto* scroll = new QScrollArea(this);
    scroll->setObjectName("OptimiseScroll");
    // The body follows the scroll area's width and height, so the results, which have the stretch
    // in its layout, grow with the dialog.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto* body = new QWidget(scroll);
    scroll->setWidget(body);
    outer->addWidget(scroll, 1);
    auto* top = new QVBoxLayout(body);
    top->setContentsMargins(0, 0, 0, 0);
    top->addLayout(BuildSettings());
    // The row is built here but joins the outer layout below, outside the scroll area, which is
    // what keeps it in sight.
    QHBoxLayout* run = BuildRunRow(QStringLiteral("Optimise"), str::OptHintRun, str::OptHintStop);
    top->addWidget(BuildResults(), 1);

    outer->addLayout(run);
    outer->addWidget(Status);
    outer->addLayout(
        BuildApplyRow(QStringLiteral("Optimise"), str::OptHintApply, str::OptHintUndo, str::OptHintClose));
    // The designed size, within the screen's free area (a 1024 x 600 screen holds the dialog).
    QSize size(1000, 700);
    if (const QScreen* screen = form_.screen()) {
        // A free area of 1024 x 600 less the margin is 1008 x 552, so the 1000 x 700 dialog
        // becomes 1000 x 552. Without a screen the designed size stands.
        size = size.boundedTo(screen->availableGeometry().size() - QSize(16, 48));
    }
    resize(size);
}

}  // namespace zv
