// The burst tabs: slot rows, signal fields, job control, stale marking and the plot.
#include "ui/burst_panel.h"

#include <algorithm>
#include <cmath>

#include <QContextMenuEvent>
#include <QEvent>
#include <QLabel>
#include <QSignalBlocker>

#include "formats/burst.h"
#include "painting/burst_plot.h"
#include "painting/qt_text.h"
#include "platform/numbers.h"
#include "strings/string_consts.h"
#include "strings/window_texts.h"
#include "ui/main_window.h"

namespace zv {
namespace {

// Rows follow every 20 pixels, so slot 3 begins at 236.
constexpr int RowTop = 176;  // the first slot row, on both panels (as on the AFC panel)
constexpr int HeaderTop = 156;

}  // namespace

// Both limits are allowed values. Unreadable text and numbers out of range alike give nothing, so
// callers need a single test.
std::optional<double> ParseBurstFreq(const QString& text, char decimalSeparator) {
    const auto v = ParseNumber(text.toStdString(), decimalSeparator);
    if (v && *v >= BurstMinFreqHz && *v <= BurstMaxFreqHz) {
        return v;
    }
    return std::nullopt;
}

// Accepts whole numbers only: 5 and 5.0 pass, 5.5 does not. The range is checked before the
// conversion to int, which therefore cannot overflow.
std::optional<int> ParseBurstPeriods(const QString& text, char decimalSeparator) {
    const auto v = ParseNumber(text.toStdString(), decimalSeparator);
    if (v && *v == std::floor(*v) && *v >= BurstMinPeriods && *v <= BurstMaxPeriods) {
        return static_cast<int>(*v);
    }
    return std::nullopt;
}

TBurstPanel::TBurstPanel(TForm1& form) : form_(form) {
    for (int tab = 0; tab < BurstTabs; ++tab) {
        AttachControls(tab);
        BuildRows(tab);
    }
    // Lets eventFilter offer the plot's context menu on the shared image.
    form_.Image1->installEventFilter(this);
}

TBurstPanel::~TBurstPanel() {
    // The workers hold a reference to this panel, so they must have ended before its members go.
    // After an earlier Close this does nothing.
    Close();
}

// Finds a tab's shared controls by object name and connects them. On tab 0 all slots share one
// signal and each picks its group and microphone; on tab 1 they share group and microphone and
// each has its own signal. The names must match the form's, as the pointers are used at once.
void TBurstPanel::AttachControls(int tab) {
    QWidget* panel = form_.Panels[FirstBurstTab + tab];
    const QString n = QString::number(tab + 1);
    TBurstTabControls& c = controls_[tab];
    c.Wave = panel->findChild<TComboBox*>("ComboBoxWaveform" + n);
    c.Recalc = panel->findChild<QPushButton*>("ButtonBurstRecalc" + n);
    c.Samples = panel->findChild<TComboBox*>("ComboBoxBurstSamples" + n);
    for (TComboBox* list : {c.Wave, c.Samples}) {
        list->OnChange = [this, tab](TComboBox*) { RestartTab(tab); };
    }
    c.Wave->setToolTip(Q(str::BurstWaveHint));
    c.Samples->setToolTip(Q(str::BurstSamplesHint));
    c.Recalc->setToolTip(Q(str::BurstRecalcHint));
    connect(c.Recalc, &QPushButton::clicked, this, [this, tab] { RecalcStale(tab); });
    auto decimal = [this](TEdit* e, QKeyEvent* k) { return form_.EditDecimalSeparatorKeyPress(e, k); };
    if (tab == 0) {
        c.Freq = panel->findChild<TEdit*>("EditBurstFreq1");
        c.Periods = panel->findChild<TEdit*>("EditBurstPeriods1");
        c.Freq->OnChange = [this](TEdit* e) {
            // Emptying the field while retyping neither recolours it nor restarts the slots; they
            // keep the last valid signal's results.
            if (!e->text().isEmpty() &&
                JudgeField(e, ParseBurstFreq(e->text(), DecimalSeparator()).has_value())) {
                RestartTab(0);
            }
        };
        c.Periods->OnChange = [this](TEdit* e) {
            if (!e->text().isEmpty() &&
                JudgeField(e, ParseBurstPeriods(e->text(), DecimalSeparator()).has_value())) {
                RestartTab(0);
            }
        };
        c.Freq->OnExit = [this](TEdit* e) {
            ReportField(e, ParseBurstFreq(e->text(), DecimalSeparator()).has_value(), str::BurstFreqRule);
        };
        c.Periods->OnExit = [this](TEdit* e) {
            ReportField(e, ParseBurstPeriods(e->text(), DecimalSeparator()).has_value(),
                        str::BurstPeriodsRule);
        };
        for (TEdit* e : {c.Freq, c.Periods}) {
            e->OnKeyPress = decimal;
            e->OnClick = [this](TEdit* f) { form_.EditClickSelectAll(f); };
            connect(e, &TEdit::Entered, this, &TBurstPanel::FieldEntered);
        }
        c.Freq->setToolTip(Q(str::BurstFreqRule));
        c.Periods->setToolTip(Q(str::BurstPeriodsRule));
        return;
    }
    c.Group = panel->findChild<TComboBox*>("ComboBoxBurstGroup2");
    c.Mic = panel->findChild<TComboBox*>("ComboBoxBurstMic2");
    {
        // Signals are blocked while the list is rebuilt, so that nothing connected to them sees it
        // without its entries.
        const QSignalBlocker block(c.Group);
        c.Group->clear();
        c.Group->addItem(Q(str::NoChoice));
        // Group g stands at entry g behind the "no choice" line; SlotInput subtracts 1 again.
        for (int g = 1; g <= NumGroups; ++g) {
            c.Group->addItem(Q(str::GrLSPrefix) + QString::number(g));
        }
        c.Group->SetItemIndex(0);
    }
    c.Group->OnChange = [this](TComboBox*) { RestartTab(1); };
    c.Mic->OnChange = [this](TComboBox*) { RestartTab(1); };
    c.Group->setToolTip(Q(str::BurstGroupHint));
    c.Mic->setToolTip(Q(str::BurstMicHint));
}

// Creates a tab's header and its slot rows. The second and third columns hold what the slots do
// not share: group and microphone on tab 0, frequency and periods on tab 1. Each control carries
// the slot number, which the shared handlers read back from Tag.
void TBurstPanel::BuildRows(int tab) {
    QWidget* panel = form_.Panels[FirstBurstTab + tab];
    const QString n = QString::number(tab + 1);
    const bool second = tab == 1;
    // The x positions are the panel's and equal those of the row controls below.
    const std::pair<int, const char*> header[] = {
        {13, "+"},
        {30, second ? str::ColumnFreq : str::ColumnGroup},
        {92, second ? str::BurstColumnPeriods : str::BurstColumnMic},
        {154, str::BurstColumnColor},
        {192, str::StatusComputing}};
    auto* strip = new QWidget(panel);
    strip->setObjectName("BurstHeader" + n);
    strip->setGeometry(9, HeaderTop, 231, 20);
    for (const auto& [x, text] : header) {
        auto* label = new QLabel(Q(text), strip);
        // The strip itself begins at x 9, so a column at 30 puts its label at 21 within the strip.
        label->move(x - 9, 3);
        label->adjustSize();
    }
    auto decimal = [this](TEdit* e, QKeyEvent* k) { return form_.EditDecimalSeparatorKeyPress(e, k); };
    for (int i = 0; i < NumSlots; ++i) {
        const int y = RowTop + 20 * i;
        TBurstSlot& s = slots_[tab][i];
        s.Check = new TCheckBox(panel, QStringLiteral("OutBurst%1CheckBox_%2").arg(n).arg(i), QString(), i);
        s.Check->setGeometry(13, y + 2, 15, 17);
        s.Check->setToolTip(Q(str::BurstShowHint));
        s.Check->OnClick = [this](TCheckBox*) { DrawPlot(); };
        if (!second) {
            s.Group = new TComboBox(panel, QStringLiteral("GrLSBurst1ComboBox_%1").arg(i), i, true);
            s.Group->setGeometry(30, y, 62, 21);
            s.Group->addItem(Q(str::NoChoice));
            for (int g = 1; g <= NumGroups; ++g) {
                s.Group->addItem(Q(str::GrLSPrefix) + QString::number(g));
            }
            s.Group->SetItemIndex(0);
            s.Group->setToolTip(Q(str::BurstGroupHint));
            // The microphone list starts without entries; RefillMicSelectors and MicAdded fill it.
            s.Mic = new TComboBox(panel, QStringLiteral("MicBurst1ComboBox_%1").arg(i), i, true);
            s.Mic->setGeometry(92, y, 62, 21);
            s.Mic->setToolTip(Q(str::BurstMicHint));
            for (TComboBox* combo : {s.Group, s.Mic}) {
                combo->OnChange = [this](TComboBox* c) { StartBurstWorker(0, c->Tag); };
            }
        } else {
            s.Freq = new TEdit(panel, QStringLiteral("FreqBurst2Edit_%1").arg(i), i);
            s.Freq->setGeometry(30, y, 62, 21);
            s.Freq->setToolTip(Q(str::BurstFreqRule));
            s.Periods = new TEdit(panel, QStringLiteral("PeriodsBurst2Edit_%1").arg(i), i);
            s.Periods->setGeometry(92, y, 62, 21);
            s.Periods->setToolTip(Q(str::BurstPeriodsRule));
            s.Freq->OnChange = [this](TEdit* e) {
                // One valid field is enough to call the start; SlotInput then reads both again and
                // leaves the slot idle if the other is unusable.
                if (JudgeField(e, ParseBurstFreq(e->text(), DecimalSeparator()).has_value())) {
                    StartBurstWorker(1, e->Tag);
                }
            };
            s.Periods->OnChange = [this](TEdit* e) {
                if (JudgeField(e, ParseBurstPeriods(e->text(), DecimalSeparator()).has_value())) {
                    StartBurstWorker(1, e->Tag);
                }
            };
            s.Freq->OnExit = [this](TEdit* e) {
                ReportField(e, ParseBurstFreq(e->text(), DecimalSeparator()).has_value(), str::BurstFreqRule);
            };
            s.Periods->OnExit = [this](TEdit* e) {
                ReportField(e, ParseBurstPeriods(e->text(), DecimalSeparator()).has_value(),
                            str::BurstPeriodsRule);
            };
            for (TEdit* e : {s.Freq, s.Periods}) {
                e->OnKeyPress = decimal;
                e->OnClick = [this](TEdit* f) { form_.EditClickSelectAll(f); };
                connect(e, &TEdit::Entered, this, &TBurstPanel::FieldEntered);
            }
        }
        s.Color =
            new TColorBox(panel, QStringLiteral("OutBurst%1ColorBox_%2").arg(n).arg(i), i, form_.Dialogs());
        s.Color->setGeometry(154, y, 38, 20);
        // Set before OnChange is assigned, so that building the rows draws nothing.
        s.Color->SetSelected(DefaultSlotColors[i]);
        s.Color->setToolTip(Q(str::BurstColorHint));
        s.Color->OnChange = [this](TColorBox*) { DrawPlot(); };
        s.Status = new TEdit(panel, QStringLiteral("OutBurst%1StatusEdit_%2").arg(n).arg(i), i);
        s.Status->setGeometry(192, y, 49, 21);
        s.Status->setReadOnly(true);
        s.Status->setFocusPolicy(Qt::NoFocus);
        s.Status->setToolTip(Q(str::BurstStatusHint));
        // Brings double clicks and context menu requests on the status to eventFilter.
        s.Status->installEventFilter(this);
        s.Status->OnChange = [this, tab](TEdit* e) { StatusChanged(e, tab); };
    }
    // Qt stacks later children above earlier ones, so without this the new rows and header could
    // cover the button.
    controls_[tab].Recalc->raise();
}

// Colours the field and hands the verdict back, so that a change handler can judge and decide on a
// restart in one condition.
bool TBurstPanel::JudgeField(TEdit* field, bool valid) {
    field->SetFontColor(valid ? ColorBlack : ColorRed);
    return valid;
}

// Warns about bad text on leaving a field. If it is the field last entered, its earlier text comes
// back and the message mentions it; otherwise the bad text stays, red and selected for retyping.
// Empty fields draw no warning, and neither do fields left after Close.
void TBurstPanel::ReportField(TEdit* field, bool valid, const char* rule) {
    if (valid || field->text().isEmpty() || closed_) {
        return;
    }
    std::string text = std::string(str::BadNumber) + str::LineBreak + rule;
    if (entryField_ == field) {
        // Its change handler judges the text put back and restarts what it feeds.
        field->setText(entryText_);
        text += str::LineBreak + EntryRestoredNote(entryText_);
        form_.Dialogs().MessageBox(str::CaptionWarning, text, TMsgIcon::Warning, TMsgButtons::Ok);
        form_.EditClickSelectAll(field);
        return;
    }
    field->SetFontColor(ColorRed);
    form_.Dialogs().MessageBox(str::CaptionWarning, text, TMsgIcon::Warning, TMsgButtons::Ok);
    field->selectAll();
}

// Keeps the text that ReportField puts back. One field and text suffice, because keyboard focus is
// in one field at a time.
void TBurstPanel::FieldEntered(TEdit* field) {
    entryField_ = field;
    entryText_ = field->text();
}

// Collects what a slot's job needs, taking each value from the row or from the tab's shared
// controls, whichever holds it. Nothing is returned unless group, microphone, frequency and
// periods are all usable, so the result also tells whether a start is possible, as BuildStatusMenu
// uses it.
std::optional<TBurstInput> TBurstPanel::SlotInput(int tab, int slot) const {
    const TBurstSlot& s = slots_[tab][slot];
    const TBurstTabControls& c = controls_[tab];
    const char sep = DecimalSeparator();
    const bool first = tab == 0;
    const int g = first ? s.Group->ItemIndex() : c.Group->ItemIndex();
    const int m = first ? s.Mic->ItemIndex() : c.Mic->ItemIndex();
    const auto freq = ParseBurstFreq(first ? c.Freq->text() : s.Freq->text(), sep);
    const auto periods = ParseBurstPeriods(first ? c.Periods->text() : s.Periods->text(), sep);
    // Entry 0 and a missing selection (-1) both fall below 1.
    if (g < 1 || m < 1 || m > MaxMicrophones || !freq || !periods) {
        return std::nullopt;
    }
    TBurstInput in;
    in.Project = form_.State().Project;
    in.SpeedSound = form_.State().SpeedSound;
    in.GrLS = g - 1;
    in.SelMic = m - 1;
    in.FreqHz = *freq;
    in.Periods = *periods;
    in.Wave = c.Wave->ItemIndex() == 1 ? TBurstWave::Square : TBurstWave::Sine;
    // An unreadable choice converts to 0 and is lifted to the minimum.
    const int perPeriod = std::max(BurstSamplesPerPeriod, c.Samples->currentText().toInt());
    // Rounding up keeps at least the chosen samples per period: 64 at 31.3 Hz is 2003.2, which
    // becomes 2004 Hz.
    in.RateHz = std::ceil(perPeriod * in.FreqHz);
    return in;
}

// Restarts one slot: clears the status, ends the old job, reads the controls and, if they are
// complete, starts a worker. The previous Result stays stored but is not drawn while the box is
// unticked. StatusChanged ticks it again at the done text.
void TBurstPanel::StartBurstWorker(int tab, int slot) {
    if (form_.State().ProjectLoading || closed_) {
        return;
    }
    TBurstSlot& s = slots_[tab][slot];
    s.Status->SetFontColor(ColorBlack);
    s.Status->setText(QString());
    if (s.Worker) {
        s.Worker->Terminate();
        s.Worker->WaitFor();  // services pending reports, which may still write the status
    }
    // Read after the wait, so that the job gets the controls as they stand when it starts.
    const auto input = SlotInput(tab, slot);
    if (!input) {
        s.Check->setChecked(false);
        DrawPlot();
        return;  // the ended worker object stays until the next start or shutdown
    }
    // Destroys the ended worker before the slot's texts are set for the next one.
    s.Worker.reset();
    s.Check->setChecked(false);
    s.Status->setText(Q(str::StatusComputing));
    // Must be set before the worker starts, since StoreBurstResult copies it as the description of
    // the finished curve.
    s.PendingSignal = BurstSignalText(input->Wave, input->FreqHz, input->Periods);
    s.Worker = std::make_unique<TBurstThread>(*this, tab, slot, *input);
    s.Worker->SetLowestPriority(true);
    s.Worker->Start();
}

void TBurstPanel::RestartTab(int tab) {
    // Checked before stopping anything: StartBurstWorker refuses under the same conditions, and
    // the slots would be left stopped with no successor.
    if (form_.State().ProjectLoading || closed_) {
        return;
    }
    // Every running job belongs to the old signal: stop them all before any restarts, so that none
    // finishes with the old signal while an earlier slot's restart waits.
    for (TBurstSlot& s : slots_[tab]) {
        if (s.Worker) {
            s.Worker->Terminate();
        }
    }
    for (int i = 0; i < NumSlots; ++i) {
        StartBurstWorker(tab, i);
    }
}

// An ended worker stays in its slot, so its mere existence does not mean that it runs. One asked
// to terminate no longer counts as running either.
bool TBurstPanel::SlotRunning(int tab, int slot) const {
    const TBurstSlot& s = slots_[tab][slot];
    return s.Worker && !s.Worker->Finished() && !s.Worker->Terminated();
}

// Ends a running job at the user's wish and leaves the slot restartable. The check is repeated
// here because a job may finish while its menu is still open.
void TBurstPanel::StopBurstSlot(int tab, int slot) {
    if (closed_ || !SlotRunning(tab, slot)) {
        return;
    }
    TBurstSlot& s = slots_[tab][slot];
    s.Worker->Terminate();
    s.Worker->WaitFor();  // its last reports run here; the completion report does nothing now
    // With the flag down, RecalcStale picks the slot up again.
    s.Valid = false;
    s.Status->SetFontColor(ColorBlack);
    // Written after the wait, as reports handled during it could otherwise overwrite the text.
    s.Status->setText(Q(str::BurstStatusStopped));
}

// Builds the context menu of one status field. The entries are enabled by the state at this
// moment: stopping needs a running job, restarting an idle slot with complete input.
QMenu* TBurstPanel::BuildStatusMenu(int tab, int slot, QWidget* parent) {
    auto* menu = new QMenu(parent);
    QAction* stop = menu->addAction(Q(str::BurstStopAction));
    stop->setObjectName("ActionBurstStop");
    stop->setEnabled(SlotRunning(tab, slot));
    connect(stop, &QAction::triggered, this, [this, tab, slot] { StopBurstSlot(tab, slot); });
    QAction* again = menu->addAction(Q(str::BurstRestartAction));
    again->setObjectName("ActionBurstRestart");
    again->setEnabled(!SlotRunning(tab, slot) && SlotInput(tab, slot).has_value());
    connect(again, &QAction::triggered, this, [this, tab, slot] { StartBurstWorker(tab, slot); });
    return menu;
}

// Starts the slots without a valid result, among them stopped and never computed ones; incomplete
// slots stay idle.
void TBurstPanel::RecalcStale(int tab) {
    for (int i = 0; i < NumSlots; ++i) {
        if (!slots_[tab][i].Valid) {
            StartBurstWorker(tab, i);
        }
    }
}

// Marks the slots touched by a change, with the same meaning of kind and mic as in
// TForm1::MarkOutputsStale. Results are kept and stay drawable; only the flag and the status
// colour change, and nothing is restarted.
void TBurstPanel::MarkStale(TStaleKind kind, int mic) {
    const int group = form_.State().CurrentGrLS;
    auto mark = [](TBurstSlot& s) {
        s.Valid = false;
        s.Status->SetFontColor(ColorRed);
    };
    const TBurstTabControls& second = controls_[1];
    // Tab 1 has one group and one microphone for all its slots, so they turn stale together or not
    // at all. Group 2 matches entry 3, because of the "no choice" line.
    const bool secondHit = kind == StaleAll ||
                           (kind == StaleGroup && second.Group->ItemIndex() - 1 == group) ||
                           (kind == StaleMic && second.Mic->ItemIndex() - 1 == mic);
    for (int i = 0; i < NumSlots; ++i) {
        TBurstSlot& s = slots_[0][i];
        // On tab 0 each row has its own selectors and is judged alone.
        if (kind == StaleAll || (kind == StaleGroup && s.Group->ItemIndex() - 1 == group) ||
            (kind == StaleMic && s.Mic->ItemIndex() - 1 == mic)) {
            mark(s);
        }
        if (secondHit) {
            mark(slots_[1][i]);
        }
    }
}

// Rebuilds tab 1's shared microphone list and the list in each row of tab 0 from ListBox2.
// Microphone i lands at entry i + 1, and all selections go back to "no choice".
void TBurstPanel::RefillMicSelectors() {
    std::vector<TComboBox*> combos{controls_[1].Mic};
    for (TBurstSlot& s : slots_[0]) {
        combos.push_back(s.Mic);
    }
    for (TComboBox* combo : combos) {
        const QSignalBlocker block(combo);
        combo->clear();
        combo->addItem(Q(str::NoChoice));
        for (int i = 0; i < form_.ListBox2->count(); ++i) {
            combo->addItem(form_.ListBox2->item(i)->text());
        }
        combo->SetItemIndex(0);
    }
    // The choices now name microphones of another project (or none): no result is current.
    MarkStale(StaleAll, -1);
}

// Appending leaves the existing entries at their places, so current choices stay correct and no
// slot turns stale.
void TBurstPanel::MicAdded(const QString& name) {
    controls_[1].Mic->addItem(name);
    for (TBurstSlot& s : slots_[0]) {
        s.Mic->addItem(name);
    }
}

void TBurstPanel::MicDeleted(int index) {
    // As the AFC selectors: a choice of the deleted microphone falls back to "-" with its status
    // cleared, later ones move down with their microphones.
    auto adjust = [index](TComboBox* combo) {
        const int chosen = combo->ItemIndex();
        bool cleared = false;
        if (chosen == index + 1) {
            combo->SetItemIndex(0);
            cleared = true;
        } else if (chosen > index + 1) {
            combo->SetItemIndex(chosen - 1);
        }
        // The selection has been moved by now, so shortening the list cannot cut off a chosen last
        // entry. The list loses its last line whichever microphone went, and it keeps at least the
        // "no choice" line and one more.
        if (combo->count() > 2) {
            const QSignalBlocker block(combo);
            combo->removeItem(combo->count() - 1);
        }
        return cleared;
    };
    for (TBurstSlot& s : slots_[0]) {
        if (adjust(s.Mic)) {
            s.Status->setText(QString());
        }
    }
    if (adjust(controls_[1].Mic)) {
        // The microphone is shared here, so its loss empties the status of every slot on the tab.
        for (TBurstSlot& s : slots_[1]) {
            s.Status->setText(QString());
        }
    }
}

void TBurstPanel::SetBurstStatusText(int tab, int slot, const std::string& text) {
    // Close waits for its workers with closed_ set, so a report arriving during that wait writes
    // nothing.
    if (!closed_) {
        slots_[tab][slot].Status->setText(QString::fromStdString(text));
    }
}

// Takes over a finished curve along with the signal text noted at the job's start. It has to come
// before the done text, because that text ticks the box and DrawPlot then reads Result.
void TBurstPanel::StoreBurstResult(int tab, int slot, TBurstResult&& result) {
    TBurstSlot& s = slots_[tab][slot];
    s.Result = std::move(result);
    s.ResultSignal = s.PendingSignal;
    s.Valid = true;
}

// The done text ticks the slot's box, which brings its curve into the plot. Other texts just end
// the bold type.
void TBurstPanel::StatusChanged(TEdit* status, int tab) {
    if (status->text() == Q(str::StatusDone)) {
        slots_[tab][status->Tag].Check->setChecked(true);
        status->SetBold(true);
    } else {
        status->SetBold(false);
    }
}

// Gives 0 or 1 for a burst tab in front and -1 for other tabs, which keeps DrawPlot off their
// pictures.
int TBurstPanel::CurrentBurstTab() const {
    const int tab = form_.TabControl1->currentIndex() - FirstBurstTab;
    return tab >= 0 && tab < BurstTabs ? tab : -1;
}

// Asks for a stored result, ticked or not. With all boxes unticked the tab therefore keeps its
// plot, without curves, and does not fall back to the room view.
bool TBurstPanel::ShowsPlot(int windowTab) const {
    const int tab = windowTab - FirstBurstTab;
    if (tab < 0 || tab >= BurstTabs) {
        return false;
    }
    for (const TBurstSlot& s : slots_[tab]) {
        if (s.Result) {
            return true;
        }
    }
    return false;
}

// Paints the burst tab in front: the room view as long as no slot has a result, afterwards the
// ticked curves in slot order. It is called on tick, colour and start changes, so it must cope
// with any mix of empty and filled slots.
void TBurstPanel::DrawPlot() {
    const int tab = CurrentBurstTab();
    if (closed_ || tab < 0) {
        return;
    }
    if (!ShowsPlot(FirstBurstTab + tab)) {
        form_.DrawRoomView();
        return;
    }
    std::vector<TBurstPlotCurve> curves;
    for (const TBurstSlot& s : slots_[tab]) {
        if (s.Check->isChecked() && s.Result) {
            const TBurstResult& r = *s.Result;
            // The curve points into the stored pressures without copying them, so Result must stay
            // unchanged until DrawBurstPlot returns.
            curves.push_back(
                {r.Pressure.data(), r.Pressure.size(), r.FirstIndex, r.StepMs, r.Peak, s.Color->Selected()});
        }
    }
    QImage& picture = form_.Image1->Picture();
    // The image is reused until Image1 changes size.
    if (picture.size() != form_.Image1->size()) {
        picture = QImage(form_.Image1->size(), QImage::Format_RGB32);
    }
    DrawBurstPlot(picture, curves, form_.font(), DecimalSeparator());
    form_.Image1->update();
}

// Ends the panel's jobs for good; a second call returns at once.
void TBurstPanel::Close() {
    if (closed_) {
        return;
    }
    // Set before the waits, so that reports handled meanwhile write no status and no handler can
    // start a new job.
    closed_ = true;
    // All workers are asked to stop before the first wait, so they wind down side by side and the
    // total wait is not the sum of their endings.
    for (auto& tab : slots_) {
        for (TBurstSlot& s : tab) {
            if (s.Worker) {
                s.Worker->Terminate();
            }
        }
    }
    for (auto& tab : slots_) {
        for (TBurstSlot& s : tab) {
            if (s.Worker) {
                s.Worker->WaitFor();
                s.Worker.reset();
            }
        }
    }
}

bool TBurstPanel::eventFilter(QObject* watched, QEvent* event) {
    // A status field: a double click stops its running slot, the right button opens its menu.
    const QEvent::Type type = event->type();
    if (!closed_ && (type == QEvent::MouseButtonDblClick || type == QEvent::ContextMenu)) {
        for (int tab = 0; tab < BurstTabs; ++tab) {
            for (int i = 0; i < NumSlots; ++i) {
                if (watched != slots_[tab][i].Status) {
                    continue;
                }
                if (type == QEvent::MouseButtonDblClick) {
                    StopBurstSlot(tab, i);
                } else {
                    // The pointer deletes the menu once it closes; left to its parent alone, a
                    // menu would remain for each right click.
                    std::unique_ptr<QMenu> menu(BuildStatusMenu(tab, i, slots_[tab][i].Status));
                    menu->exec(static_cast<QContextMenuEvent*>(event)->globalPos());
                }
                // Consumes the event, so the text field's own double click selection and context
                // menu do not appear.
                return true;
            }
        }
    }
    // Without a result on the tab in front, the request passes on to the normal handling of the
    // image.
    if (watched == form_.Image1 && event->type() == QEvent::ContextMenu && !closed_ &&
        ShowsPlot(form_.TabControl1->currentIndex())) {
        ShowPlotMenu(static_cast<QContextMenuEvent*>(event)->globalPos());
        return true;
    }
    return QObject::eventFilter(watched, event);
}

}  // namespace zv
