/*
 * Builds the reverberation figures as one JSON object, then extends that same object with the
 * frequency limit, optional decay figures and the mode list before turning it into text. The
 * project JSON uses the object builder too, so a key changed there changes both outputs.
 */
#include "formats/modes_json.h"

#include "formats/decay_text.h"

namespace zv {

TJson ReverberationJson(const TReverbEstimate& r) {
    return TJson::Object({{"note", ReflectionNote},
                          {"volume_m3", r.VolumeM3},
                          {"surface_m2", r.SurfaceM2},
                          {"absorption_m2", r.AbsorptionM2},
                          {"rt60_sabine_s", r.SabineS},
                          {"rt60_eyring_s", r.EyringS},
                          {"schroeder_hz", r.SchroederHz}});
}

std::string ModesJson(const TReverbEstimate& reverb, double topHz, const std::optional<TDecayFigures>& decay,
                      const TModeList& modes) {
    TJson root = ReverberationJson(reverb);
    root["hi_hz"] = topHz;
    // Without decay figures the key is left out altogether, not written as null.
    if (decay) {
        root["decay"] = DecayFiguresJson(*decay);
    }
    TJson list = TJson::Array();
    for (const TRoomMode& m : modes.Modes) {
        list.Append(TJson::Object({{"nx", m.Nx},
                                   {"ny", m.Ny},
                                   {"nz", m.Nz},
                                   {"kind", std::string(ModeKindName(m.Kind))},
                                   {"freq_hz", m.FreqHz}}));
    }
    root["modes"] = list;
    return JsonText(root);
}

}  // namespace zv
