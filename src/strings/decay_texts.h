// Texts of impulse responses and decay figures.
#pragma once

namespace zv::str {

// The signal in an impulse response file's comment: "impulse response, cutoff 500 Hz".
inline constexpr const char* IrSignalPrefix = "impulse response, cutoff ";
inline constexpr const char* IrSignalHz = " Hz";

// Why a measured impulse response is refused.
inline constexpr const char* IrWavNotSound = "Файл не читается как звук WAV";
inline constexpr const char* IrWavNotWav = "Это звуковой файл, но не WAV";
inline constexpr const char* IrWavNotMono =
    "Импульсная характеристика должна быть моно (один канал), а в файле каналов: ";
inline constexpr const char* IrWavEmpty = "В файле нет ни одного отсчета";
inline constexpr const char* IrWavNotFinite =
    "В файле есть отсчеты, не являющиеся числом (NaN или бесконечность), первый из них — номер ";
inline constexpr const char* IrWavTooLong = "Файл слишком длинный: больше 2^23 отсчетов";

inline constexpr const char* IrWavNotAFile = "Это не файл (папка, устройство или канал)";

}  // namespace zv::str

namespace zv::str {

// The decay window, opened from the AFC view's context menu for a slot.
inline constexpr const char* MenuDecay = "Затухание…";
inline constexpr const char* MenuDecayHint =
    "Импульсная характеристика слота, спад Шрёдера по октавам с EDT, T20 и T30 и водопад";
inline constexpr const char* DecayTitle = "Затухание: ";
inline constexpr const char* DecayComputing = "Расчет импульсной характеристики… ";
inline constexpr const char* DecayDone = "Готово";
inline constexpr const char* DecayStopped = "Остановлено";
inline constexpr const char* DecayRefused =
    "Расчет невозможен: нет комнаты, громкоговорителей или слишком длинный отклик";
inline constexpr const char* DecayStop = "Стоп";
inline constexpr const char* DecayStopHint = "Остановить расчет";
inline constexpr const char* DecayLoad = "Загрузить измеренную ИХ (WAV)…";
inline constexpr const char* DecayLoadHint = "Наложить спад измеренной импульсной характеристики (WAV, моно)";
inline constexpr const char* DecaySaveWav = "Сохранить ИХ как WAV…";
inline constexpr const char* DecaySaveCsv = "Сохранить показатели как CSV…";
inline constexpr const char* DecaySavePng = "Сохранить рисунки как PNG…";
inline constexpr const char* DecayMenu = "Файл";
inline constexpr const char* DecaySaveWavHint =
    "Импульсная характеристика: WAV, 32-бит с плавающей точкой, моно; множитель масштаба в комментарии файла";
inline constexpr const char* DecaySaveCsvHint = "EDT, T20 и T30 по полосам с коэффициентами корреляции";
inline constexpr const char* DecaySavePngHint = "Три рисунка окна одним файлом PNG";
inline constexpr const char* DecayWavFilter = "Звук WAV|*.wav";
inline constexpr const char* DecayCsvFilter = "Таблица CSV|*.csv";
inline constexpr const char* DecayPngFilter = "Рисунок PNG|*.png";
inline constexpr const char* DecayIrAxis = "Импульсная характеристика; время, мс";
inline constexpr const char* DecayCurveAxis = "Спад Шрёдера, дБ; время, мс (пунктир — измерение)";
inline constexpr const char* DecayWaterfallAxis =
    "Водопад, дБ (0 … −60); частота 20–300 Гц по горизонтали, время, мс, вниз";
inline constexpr const char* DecayBandWhole = "вся полоса";
inline constexpr const char* DecayColumns[] = {"Полоса", "EDT, с", "r", "T20, с", "r", "T30, с", "r"};
inline constexpr const char* DecayMeasured = " (измерение)";

}  // namespace zv::str
