// Writing computed loudspeaker values into the project the way the user types them: each
// loudspeaker alone in the list, its values typed into its fields (so the fields' checks, the
// stale marking and the redraws run as for typing), the user's selection given back, and the
// shown outputs that became stale computed again. For dialogs that apply a result ("Применить")
// and take it back ("Отменить применение"). UI thread only.
#pragma once

#include <optional>
#include <vector>

namespace zv {

class TForm1;

// The values of one loudspeaker to type; a value left empty is not typed.
struct TTypedLoudspeaker {
    int Index = 0;  // loudspeaker number 0..31 (its entry in the loudspeaker list)
    std::optional<double> X, Y, Z;
    std::optional<double> Amp, Delay;
};

// Types `values` into group `group` (made the current group first when it is not). A field shows
// at most 8 significant digits; the project then receives each value exactly, so that a value
// typed back restores the project bit for bit. Loudspeakers that are not in the list are skipped.
void TypeLoudspeakerValues(TForm1& form, int group, const std::vector<TTypedLoudspeaker>& values);

// Starts the computation of every shown AFC and map slot whose output is stale.
void RecomputeShownSlots(TForm1& form);

}  // namespace zv
