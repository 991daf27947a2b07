// Texts of the window's second review: burst slots that stop, the optimiser dialog's figures and
// legends, axis units, short tab captions and the keys.
#pragma once

namespace zv::str {

// Burst tabs: stopping a running slot from its status field, the menu of the plot.
inline constexpr const char* BurstStatusStopped = "Стоп";
inline constexpr const char* BurstStopAction = "Остановить расчет";
inline constexpr const char* BurstRestartAction = "Пересчитать";
inline constexpr const char* BurstMenuCsvHint = "Записать показанные отклики в таблицу CSV";
inline constexpr const char* BurstMenuWavHint = "Записать отклик одного слота в звуковой файл WAV";
// The burst plot's pressure axis: pressure in the units of the image sums (amplitude 1 at 1000 mm
// gives 0.001), not pascals.
inline constexpr const char* BurstPressureUnit = "Давление, отн. ед.";

// Optimiser dialog: gains in dB beside the amplitudes, the stop, the seat plots' axes.
inline constexpr const char* OptColGainBefore = "Усиление до, дБ";
inline constexpr const char* OptColGainAfter = "Усиление после, дБ";
inline constexpr const char* OptStoppedProgress = "Остановлено";
inline constexpr const char* OptPlotLevelUnit = "дБ";
inline constexpr const char* OptPlotFreqUnit = "Гц";
inline constexpr const char* OptHintGainDb = "Усиление в дБ: 20·lg амплитуды";

// Tab captions at the smallest width, chosen by hand (the full caption is the tab's hint).
inline constexpr const char* TabShortRoom = "Комната";
inline constexpr const char* TabShortLoudspeakers = "Громкоговорители";
inline constexpr const char* TabShortMicrophones = "Микрофоны";
inline constexpr const char* TabShortAfc = "Вывод: АЧХ";
inline constexpr const char* TabShortInterference = "Вывод: Интерференция";
inline constexpr const char* TabShortBurst1 = "Бурст-тон [ 1 ]";
inline constexpr const char* TabShortBurst2 = "Бурст-тон [ 2 ]";
inline constexpr const char* TabShortSettings = "Настройки";

}  // namespace zv::str
