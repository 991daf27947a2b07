/*
 * Enters computed loudspeaker values through the window's own controls, so that they pass the same
 * handlers as keyboard input. For each listed loudspeaker it selects that entry alone, fills the
 * fields that have a value and then writes the full number into the project. Afterwards it puts
 * the earlier selection back and starts the shown slots whose output is no longer valid.
 */
#include "ui/typed_values.h"

#include "platform/numbers.h"
#include "ui/compute_dialog.h"
#include "ui/main_window.h"

namespace zv {

void TypeLoudspeakerValues(TForm1& form, int group, const std::vector<TTypedLoudspeaker>& values) {
    if (form.State().CurrentGrLS != group) {
        form.RadioButtonGroupLS[static_cast<std::size_t>(group)]->click();
    }
    QListWidget* list = form.ListBox1;
    std::vector<int> selected;
    for (int i = 0; i < list->count(); ++i) {
        if (list->item(i)->isSelected()) {
            selected.push_back(i);
        }
    }
    for (const TTypedLoudspeaker& v : values) {
        if (v.Index < 0 || v.Index >= list->count()) {
            continue;
        }
        // EditLSAmpChange writes to every selected loudspeaker, so this one must be the only one
        // selected before a field is filled.
        list->clearSelection();
        list->item(v.Index)->setSelected(true);
        form.ListBox1Click();
        TLoudspeaker& ls = form.State().Project.LS[v.Index][group];
        const struct {
            TEdit* Edit;
            const std::optional<double>& Value;
            double& Stored;
        } fields[] = {{form.EditLSX, v.X, ls.X},
                      {form.EditLSY, v.Y, ls.Y},
                      {form.EditLSZ, v.Z, ls.Z},
                      {form.EditLSAmp, v.Amp, ls.Amp},
                      {form.EditLSDelay, v.Delay, ls.Delay}};
        for (const auto& f : fields) {
            if (!f.Value) {
                continue;
            }
            SetEditText(f.Edit, FieldNumber(*f.Value));
            // The typed text holds 8 significant digits; what it stood for is kept whole. The
            // field accepted it (or refused it and left the project alone).
            if (f.Stored == ParseWithDefault(f.Edit->text().toStdString(), DecimalSeparator(), f.Stored)) {
                f.Stored = *f.Value;
            }
        }
    }
    list->clearSelection();
    for (int i : selected) {
        list->item(i)->setSelected(true);
    }
    form.ListBox1Click();
    // Called once, after the last value, so that no slot is started here on a half-entered set.
    RecomputeShownSlots(form);
}

void RecomputeShownSlots(TForm1& form) {
    const TAppState& st = form.State();
    for (int slot = 0; slot < NumSlots; ++slot) {
        if (form.OutAFCCheckBox[static_cast<std::size_t>(slot)]->isChecked() &&
            !st.OutputValid[slot][OutAfc]) {
            form.StartAfcWorker(slot);
        }
        if (form.OutAreaCheckBox[static_cast<std::size_t>(slot)]->isChecked() &&
            !st.OutputValid[slot][OutArea]) {
            form.StartAreaSlot(slot);
        }
    }
}

}  // namespace zv
