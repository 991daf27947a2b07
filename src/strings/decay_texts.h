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
