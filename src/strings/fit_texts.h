// Texts of the wall fit dialog beyond its first version: the tie of walls the measurements cannot
// separate, the uncertainty column, the report in words and the band plot.
#pragma once

namespace zv::str {

inline constexpr const char* FitTie = "Общее значение для стен, которые измерения не различают";
inline constexpr const char* HintFitTie =
    "Стены, которые измерения не позволяют разделить (например, левая и правая при симметричной "
    "расстановке), получают одно общее значение. Снимите отметку, чтобы подбирать их по отдельности";
inline constexpr const char* FitColumnUncertainty = "±";
inline constexpr const char* HintFitUnresolved =
    "Какие стены измерения не позволяют разделить и что поможет их разделить";
// "Измерения не различают: правая + левая (общее значение)." then, on its own line, the advice.
inline constexpr const char* FitUnresolved = "Измерения не различают: ";
inline constexpr const char* FitWallsJoin = " + ";
inline constexpr const char* FitTied = " (общее значение)";
inline constexpr const char* FitApart = " (подобраны по отдельности, значения неточны)";
inline constexpr const char* FitSeparateX =
    "Чтобы их разделить, добавьте измерение в точке, смещенной от середины комнаты по ширине (X).";
inline constexpr const char* FitSeparateY =
    "Чтобы их разделить, добавьте измерение в точке, смещенной от середины комнаты по длине (Y).";
inline constexpr const char* FitSeparateZ =
    "Чтобы их разделить, добавьте измерение в точке, смещенной от середины комнаты по высоте (Z).";
inline constexpr const char* FitSeparateOther =
    "Чтобы их разделить, добавьте измерение в точке, иначе расположенной относительно этих стен.";
inline constexpr const char* FitAllResolved = "Измерения позволяют определить каждую стену.";
// Uncertainty of a wall left apart although unresolved.
inline constexpr const char* FitUnknown = "—";
inline constexpr const char* HintFitBandPlot =
    "Отмеченные измерения; затенена полоса частот, в которой сравниваются кривые";

}  // namespace zv::str
